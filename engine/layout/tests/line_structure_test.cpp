// Lines of blocks: accents stay with their letters, close and separate lines, specks (and a stop
// past a line's end), table blocks, attached marks, the line-member operations, typical heights,
// and failures of the structure pass.
#include <algorithm>

#include "engine/interface/engine_error.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {
namespace {

class LineStructureTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
    cells_ = pool_create(Heap::ops(), 16, sizeof(LayoutBlock));
    lines_ = pool_create(Heap::ops(), 16, sizeof(TextLine));
  }
  void TearDown() override {
    for (RecordPool *p : {comps_, blocks_, cells_, lines_}) {
      if (p != nullptr) pool_destroy(p);
    }
    LayoutTest::TearDown();
  }
  AreaComponent *c(int i) { return static_cast<AreaComponent *>(pool_record(comps_, i)); }
  LayoutComponent *b(int i) { return static_cast<LayoutComponent *>(pool_record(blocks_, i)); }
  const TextLine *l(int i) { return static_cast<const TextLine *>(pool_record(lines_, i)); }

  // A block holding the given components (all of the store when empty).
  int make_block(std::vector<int> members = {}, int type = BLOCK_TEXT) {
    if (members.empty()) members = pool_indexes(comps_);
    const int k = pool_take(blocks_, POOL_APPEND);
    LayoutComponent *blk = b(k);
    const int16_t prev = blk->prev, next = blk->next;
    *blk = LayoutComponent{};
    blk->prev = prev;
    blk->next = next;
    blk->left = blk->top = 32767;
    blk->right = blk->bottom = -32768;
    blk->parent = blk->next_sibling = -1;
    blk->type = static_cast<int16_t>(type);
    blk->first_member = blk->last_member = -1;
    for (int m : members) {
      AreaComponent *a = c(m);
      blk->left = std::min(blk->left, a->left);
      blk->right = std::max(blk->right, a->right);
      blk->top = std::min(blk->top, a->top);
      blk->bottom = std::max(blk->bottom, a->bottom);
      a->owner = static_cast<int16_t>(k);
      a->next_member = -1;
      if (blk->last_member >= 0) c(blk->last_member)->next_member = static_cast<int16_t>(m);
      else blk->first_member = static_cast<int16_t>(m);
      blk->last_member = static_cast<int16_t>(m);
      ++blk->member_count;
    }
    return k;
  }
  // A row of n letters of the given rows, starting at x, 20 wide with gaps of 6.
  std::vector<int> letters(int n, int x, int top, int bottom) {
    std::vector<int> out;
    for (int k = 0; k < n; ++k) out.push_back(add_component(comps_, x + 26 * k, x + 26 * k + 20, top, bottom));
    return out;
  }
  std::vector<int> block_lines(int block) { return line_chain(lines_, b(block)->first_member); }

  RecordPool *comps_ = nullptr, *blocks_ = nullptr, *cells_ = nullptr, *lines_ = nullptr;
};

TEST_F(LineStructureTest, AccentsStayInTheLineOfTheirLetters) {
  TextPage page = text_page("DejaVuSans.ttf", 44, {"élève à côté du marché"}, 700, 120, 20, 80, 0);
  const int z = rect_zone(0, 700, 0, 120);
  ImageRecord rec = page.image.record();
  pool_destroy(comps_);
  comps_ = zone_components(context(), 0, 0, &rec, zone(z), edges_, nullptr, nullptr);
  ASSERT_NE(comps_, nullptr);
  const int total = pool_count(comps_);
  const int blk = make_block();
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  const std::vector<int> lines = block_lines(blk);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(l(lines[0])->member_count, total);
  EXPECT_EQ(l(lines[0])->top, page.lines[0].top);
  EXPECT_EQ(l(lines[0])->bottom, page.lines[0].bottom);
  // The core lies in the letters' body, not up in the accents: it ends near the baseline (80).
  EXPECT_NEAR(l(lines[0])->core_bottom, 80, 8);
  EXPECT_LE(l(lines[0])->core_bottom, l(lines[0])->bottom);
  EXPECT_EQ(b(blk)->member_count, 1);
  EXPECT_EQ(l(lines[0])->block, blk);
}

TEST_F(LineStructureTest, CloseLinesMergeOnlyWhenOneReachesIntoTheOtherCore) {
  // Two lines of 20-high letters 2 rows apart: two lines.
  letters(8, 10, 100, 120);
  letters(6, 10, 122, 142);
  int blk = make_block();
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  std::vector<int> lines = block_lines(blk);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(l(lines[0])->member_count, 8);
  EXPECT_EQ(l(lines[0])->prev_line, -1);
  EXPECT_EQ(l(lines[1])->prev_line, lines[0]);
  // A tall letter of the second line reaching above the first line's core bottom: one line.
  pool_destroy(comps_);
  pool_destroy(blocks_);
  comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
  blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  letters(8, 10, 100, 120);
  letters(6, 10, 122, 142);
  add_component(comps_, 300, 306, 112, 142);
  blk = make_block();
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  lines = block_lines(blk);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(l(lines[0])->member_count, 15);
  // Small print set close (14-row letters, lines 22 apart): a descender of the first line reaches
  // a row into the second line's core, and an ascender of the second rises above it. Their cores
  // stand 8 rows apart: two lines.
  pool_destroy(comps_);
  pool_destroy(blocks_);
  comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
  blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  letters(8, 10, 100, 114);
  add_component(comps_, 218, 232, 100, 123);  // p
  letters(6, 10, 122, 136);
  add_component(comps_, 166, 180, 115, 136);  // h
  blk = make_block();
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  lines = block_lines(blk);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(l(lines[0])->member_count, 9);
  EXPECT_EQ(l(lines[1])->member_count, 7);
}

TEST_F(LineStructureTest, LoneDotBetweenLinesDisappearsWithItsComponent) {
  letters(8, 10, 100, 130);
  const int dot = add_component(comps_, 100, 104, 148, 152);
  letters(8, 10, 170, 200);
  const int blk = make_block();
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(block_lines(blk).size(), 2u);
  const std::vector<int> left = pool_indexes(comps_);
  EXPECT_EQ(std::find(left.begin(), left.end(), dot), left.end());
  EXPECT_EQ(left.size(), 16u);
}

TEST_F(LineStructureTest, SpeckPastTheLineEndIsKeptOnlyAsAStopOnTheBaseline) {
  // Small print: letters 8 wide and 12 high standing on row 112, the last one a descender down
  // to 116 ending at x 216. A speck of 3 pixels (too few to open a band) is kept as the line's
  // last member only where a stop stands: on the baseline, within a letter gap of the end.
  struct Case {
    const char *what;
    int left, right, top, bottom;
    bool kept;
  };
  const Case cases[] = {
      {"stop on the baseline 2 past the end", 218, 220, 110, 112, true},
      {"stop a pixel below the baseline", 219, 221, 111, 113, true},
      {"speck at mid-height", 218, 220, 104, 106, false},
      {"speck level with the descender", 218, 220, 114, 116, false},
      {"speck on the baseline a word gap past the end", 226, 228, 110, 112, false},
      {"speck on the baseline before the first letter", 6, 8, 110, 112, false},
      {"speck on the baseline, its box as tall as a letter's half", 218, 220, 106, 112, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (RecordPool **p : {&comps_, &blocks_, &lines_}) pool_destroy(*p);
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
    lines_ = pool_create(Heap::ops(), 16, sizeof(TextLine));
    for (int x = 10; x < 200; x += 10) add_component(comps_, x, x + 8, 100, 112);
    add_component(comps_, 208, 216, 104, 116);
    const int speck = add_component(comps_, k.left, k.right, k.top, k.bottom, 3);
    const int blk = make_block();
    ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
    const std::vector<int> lines = block_lines(blk);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<int> left = pool_indexes(comps_);
    EXPECT_EQ(std::find(left.begin(), left.end(), speck) != left.end(), k.kept);
    EXPECT_EQ(l(lines[0])->member_count, k.kept ? 21 : 20);
    if (k.kept) {
      EXPECT_EQ(l(lines[0])->last_member, speck);
      EXPECT_EQ(l(lines[0])->right, k.right);
    }
  }
}

TEST_F(LineStructureTest, TallLinesAndTableBlocksGetNoLines) {
  letters(4, 10, 100, 130);
  const int table = make_block({}, BLOCK_TABLE | BLOCK_TEXT | BLOCK_COMPOUND);
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(pool_count(lines_), 0);
  EXPECT_EQ(b(table)->member_count, 4);  // its members untouched
  settings_.max_line_height = 20;
  b(table)->type = BLOCK_TEXT;
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(pool_count(lines_), 0);
  EXPECT_EQ(pool_count(blocks_), 0);  // a block left without lines is released
  EXPECT_EQ(pool_count(comps_), 0);   // the tall line's members went with it
}

TEST_F(LineStructureTest, AttachedMarksFollowTheirBase) {
  const std::vector<int> row = letters(6, 10, 100, 130);
  const int mark = add_component(comps_, 12, 28, 90, 96, -1, COMPONENT_ATTACHED);
  c(mark)->attached_to = static_cast<int16_t>(row[0]);
  const int blk = make_block();
  ASSERT_EQ(block_build_lines(context(), blocks_, lines_, comps_), 0);
  const std::vector<int> lines = block_lines(blk);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(c(mark)->owner, lines[0]);
  // A mark whose base is not in the block has no line to follow: the pass fails.
  const int stray = add_component(comps_, 400, 410, 90, 96, -1, COMPONENT_ATTACHED);
  const int base = add_component(comps_, 400, 410, 100, 130);
  c(stray)->attached_to = static_cast<int16_t>(base);
  make_block({stray});
  EXPECT_EQ(block_build_lines(context(), blocks_, lines_, comps_), -1);
}

TEST_F(LineStructureTest, LineMembersStayOrderedByLeftAndTheBoxFollows) {
  const int line = pool_take(lines_, POOL_APPEND);
  clear_record(static_cast<TextLine *>(pool_record(lines_, line)));
  const int a = add_component(comps_, 50, 60, 10, 40);
  const int bb = add_component(comps_, 10, 20, 20, 30);
  const int cc = add_component(comps_, 50, 55, 5, 25);  // same left as a: after it
  for (int m : {a, bb, cc}) line_insert_member(lines_, comps_, line, m);
  EXPECT_EQ(member_chain(comps_, l(line)->first_member), (std::vector<int>{bb, a, cc}));
  EXPECT_EQ(l(line)->last_member, cc);
  EXPECT_EQ(l(line)->left, 10);
  EXPECT_EQ(l(line)->top, 5);
  EXPECT_EQ(l(line)->bottom, 40);
  EXPECT_EQ(l(line)->largest_height, 30);
  EXPECT_EQ(l(line)->member_count, 3);
  EXPECT_EQ(l(line)->sum_pixels, c(a)->pixel_count + c(bb)->pixel_count + c(cc)->pixel_count);
  line_remove_member(lines_, comps_, line, bb, a);
  EXPECT_EQ(member_chain(comps_, l(line)->first_member), (std::vector<int>{bb, cc}));
  EXPECT_EQ(l(line)->bottom, 30);
  EXPECT_EQ(l(line)->largest_height, 20);
  EXPECT_EQ(l(line)->sum_pixels, c(bb)->pixel_count + c(cc)->pixel_count);
  EXPECT_EQ(c(a)->owner, -1);
}

TEST_F(LineStructureTest, TypicalHeightKeepsTheLettersAndDropsSpecksAndPictures) {
  const int line = pool_take(lines_, POOL_APPEND);
  clear_record(static_cast<TextLine *>(pool_record(lines_, line)));
  for (int h : {30, 30, 30, 30, 8, 100}) line_insert_member(lines_, comps_, line, add_component(comps_, 0, 10, 0, h));
  line_measure_heights(lines_, comps_, line);
  EXPECT_EQ(l(line)->typical_height, 30);
  EXPECT_EQ(l(line)->largest_height, 100);
}

TEST_F(LineStructureTest, StructureFailuresReportTheirTrailAndLeaveNoLeaks) {
  letters(8, 10, 100, 130);
  letters(8, 10, 170, 200);
  make_block();
  const int start = Heap::calls;
  ASSERT_EQ(layout_build_structure(context(), 30, blocks_, cells_, lines_, comps_, nullptr, nullptr), 0);
  const int needed = Heap::calls - start;
  ASSERT_GT(needed, 0);
  int failures = 0;
  for (int fail = 1; fail <= needed; ++fail) {
    pool_destroy(comps_);
    pool_destroy(blocks_);
    pool_destroy(lines_);
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
    lines_ = pool_create(Heap::ops(), 16, sizeof(TextLine));
    letters(8, 10, 100, 130);
    letters(8, 10, 170, 200);
    make_block();
    ErrorLog::clear();
    Heap::fail_at = Heap::calls + fail;
    const int r = layout_build_structure(context(), 30, blocks_, cells_, lines_, comps_, nullptr, nullptr);
    Heap::fail_at = 0;
    if (r != 0) {
      ++failures;
      const std::vector<int> codes = zone_codes();
      ASSERT_GE(codes.size(), 2u) << "failure " << fail;
      const int last = codes.back();
      EXPECT_TRUE(last == LAYOUT_ERR_BLOCK_SORT || last == LAYOUT_ERR_BUILD_LINES || last == LAYOUT_ERR_PITCH ||
                  last == LAYOUT_ERR_MERGE_PASS2 || last == LAYOUT_ERR_MERGE_TYPE1)
          << last;
    }
  }
  EXPECT_EQ(failures, needed);
}

}  // namespace
}  // namespace layout_test
