// Zone segmentation: the lines of rendered text zones, blank and table zones, white print on
// black, the one-line alternative, failures that leave the zone without lines.
#include <algorithm>

#include "engine/interface/engine_error.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/page_analysis.h"
#include "engine/layout/tests/layout_test_support.h"
#include "engine/layout/zone_segment.h"

namespace layout_test {
namespace {

// Renders text whose ink boxes are known, lays a zone around it, segments the zone and compares
// the lines found with the ink. The result is read from the zone: first_line leads to a chain in
// the line store, and each line's first_member leads to a chain in the member store. The
// segmentation call itself creates the member store and hands it back through a pointer, so it
// must be destroyed and set to null before a further call. Other tests cover blank zones, refused
// allocations and the release of a block with its contents.
const std::vector<std::string> kThreeLines = {"The quick brown fox jumps over", "lazy dogs while packing boxes",
                                              "of liquor with six dozen jugs."};

class ZoneSegmentTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    cells_ = pool_create(Heap::ops(), 256, sizeof(LayoutBlock));
    lines_ = pool_create(Heap::ops(), 1024, sizeof(TextLine));
  }
  void TearDown() override {
    // Blank zones and failed calls leave no member store, so there may be nothing to destroy.
    if (members_ != nullptr) pool_destroy(members_);
    pool_destroy(cells_);
    pool_destroy(lines_);
    LayoutTest::TearDown();
  }
  // The same page record serves as both images of the call. A dense value of 1 asks for white
  // print on black.
  int segment(BilevelImage &image, int z, int dense = 0) {
    ImageRecord page = image.record();
    return zone_segment(context(), dense, &page, &page, zone(z), edges_, cells_, lines_, &members_);
  }
  const TextLine *line(int i) const { return static_cast<const TextLine *>(pool_record(lines_, i)); }
  const AreaComponent *member(int i) const { return static_cast<const AreaComponent *>(pool_record(members_, i)); }

  RecordPool *cells_ = nullptr;
  RecordPool *lines_ = nullptr;
  // Null until a segmentation creates the store; the tests also use null as the sign that nothing
  // was kept.
  RecordPool *members_ = nullptr;
};

TEST_F(ZoneSegmentTest, ThreeRenderedLinesGiveThreeLinesWithTheirBoxesAndBodyBands) {
  // The page has its first baseline at row 80 and a step of 80, so the lines stand at 80, 160 and
  // 240, well inside the zone's rows 20 to 300.
  TextPage page = text_page("DejaVuSans.ttf", 42, kThreeLines, 1400, 320, 40, 80, 80);
  const int z = rect_zone(20, 1380, 20, 300);
  ASSERT_EQ(segment(page.image, z), 0);
  ASSERT_NE(members_, nullptr);
  EXPECT_EQ(zone(z)->kind, ZONE_TEXT);
  EXPECT_EQ(zone(z)->skew, 0);
  const std::vector<int> chain = line_chain(lines_, zone(z)->first_line);
  // The chain length is asserted first because the loop uses the same index for the rendered
  // boxes.
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(zone(z)->line_count, 3);
  for (size_t i = 0; i < chain.size(); ++i) {
    const TextLine *l = line(chain[i]);
    const PixelBox &ink = page.lines[i];
    // The box must fit the ink exactly, with no margin, so ascenders, descenders and full stops
    // count towards it.
    EXPECT_EQ(l->left, ink.left) << "line " << i;
    EXPECT_EQ(l->right, ink.right) << "line " << i;
    EXPECT_EQ(l->top, ink.top) << "line " << i;
    EXPECT_EQ(l->bottom, ink.bottom) << "line " << i;
    // The core is the body band: inside the box, at least 8 rows, around the x-height rows just
    // above the baseline (baseline 80 + 80 i; x-height of DejaVu Sans at 42 px about 23 rows).
    const int baseline = 80 + 80 * static_cast<int>(i);
    EXPECT_GE(l->core_top, l->top);
    EXPECT_LE(l->core_bottom, l->bottom);
    EXPECT_GE(l->core_bottom - l->core_top, 8);
    // For the second line the baseline is 160, so the core must begin at row 140 or above and
    // reach at least row 158.
    EXPECT_LE(l->core_top, baseline - 20) << "line " << i;
    EXPECT_GE(l->core_bottom, baseline - 2) << "line " << i;
    // Members left to right, each owned by the line, inside its box.
    const std::vector<int> members = member_chain(members_, l->first_member);
    EXPECT_EQ(static_cast<int>(members.size()), l->member_count);
    for (size_t k = 0; k < members.size(); ++k) {
      const AreaComponent *c = member(members[k]);
      // The owner is the line's index in the store, not its position in the chain.
      EXPECT_EQ(c->owner, chain[i]);
      EXPECT_GE(c->left, l->left);
      EXPECT_LE(c->right, l->right);
      if (k > 0) {
        // Equal left sides are allowed, since parts of a character that stand above each other can
        // begin at the same column.
        EXPECT_LE(member(members[k - 1])->left, c->left);
      }
    }
  }
}

TEST_F(ZoneSegmentTest, BlankZoneAnswersZeroAndKeepsNoLines) {
  BilevelImage image(600, 300);
  image.set(100, 100);  // a lone pixel is noise
  const int z = rect_zone(10, 590, 10, 290);
  ASSERT_EQ(segment(image, z), 0);
  // A blank zone is a valid result: the answer is 0, no member store is handed over and no error
  // is logged, which sets it apart from a failure.
  EXPECT_EQ(members_, nullptr);
  EXPECT_EQ(zone(z)->first_line, -1);
  EXPECT_EQ(zone(z)->line_count, 0);
  // Lines taken on the way must be back in the store, not merely unhooked from the zone.
  EXPECT_EQ(pool_count(lines_), 0);
  EXPECT_TRUE(zone_codes().empty());
}

TEST_F(ZoneSegmentTest, SeparateBlocksOfAZoneBecomeOneChainOfLines) {
  // Two paragraphs far apart and a third beside them: one block, lines from top to bottom.
  BilevelImage image(1800, 700);
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSans.ttf"), 40);
  ASSERT_TRUE(r.ok());
  r.draw(image, 40, 80, "first paragraph line one");
  r.draw(image, 40, 130, "first paragraph line two");
  r.draw(image, 40, 560, "second paragraph at the foot");
  // Drawn last, but its baseline of 330 lies between 130 and 560, so it must come third in the
  // chain. Order of drawing and column play no part.
  r.draw(image, 1000, 330, "a side note in between");
  const int z = rect_zone(0, 1800, 0, 700);
  ASSERT_EQ(segment(image, z), 0);
  const std::vector<int> chain = line_chain(lines_, zone(z)->first_line);
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(zone(z)->line_count, 4);
  // Strictly increasing tops prove the order over the whole zone, across the separate blocks.
  for (size_t i = 1; i < chain.size(); ++i) EXPECT_LT(line(chain[i - 1])->top, line(chain[i])->top);
  EXPECT_GT(line(chain[2])->left, 900);  // the side note, between the paragraphs
}

TEST_F(ZoneSegmentTest, TableZoneWithoutCellsIsRecognisedAsText) {
  TextPage page = text_page("DejaVuSans.ttf", 40, {"Item  Price", "Apples  3.50"}, 800, 220, 40, 80, 70);
  const int z = rect_zone(0, 800, 0, 220, ZONE_TABLE);
  ASSERT_EQ(segment(page.image, z), 0);
  // With no cells to go by, the zone changes its kind from table to text, keeps its two lines and
  // adds nothing to the cell store.
  EXPECT_EQ(zone(z)->kind, ZONE_TEXT);
  EXPECT_EQ(line_chain(lines_, zone(z)->first_line).size(), 2u);
  EXPECT_EQ(pool_count(cells_), 0);
}

TEST_F(ZoneSegmentTest, DenseZoneIsReadAsWhitePrintOnBlack) {
  TextPage page = text_page("DejaVuSans.ttf", 42, {"white on black", "second line"}, 700, 200, 40, 80, 70);
  for (int y = 0; y < 200; ++y) {
    // Each pixel is flipped in place, so page.lines still holds the right boxes: the letters are
    // now the white areas at the same coordinates.
    for (int x = 0; x < 700; ++x) page.image.set(x, y, !page.image.pixel(x, y));
  }
  const int z = rect_zone(0, 700, 0, 200);
  ASSERT_EQ(segment(page.image, z, 1), 0);
  const std::vector<int> chain = line_chain(lines_, zone(z)->first_line);
  ASSERT_EQ(chain.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(line(chain[i])->left, page.lines[i].left);
    EXPECT_EQ(line(chain[i])->right, page.lines[i].right);
    // Members taken from white print carry colour 1.
    EXPECT_EQ(member(line(chain[i])->first_member)->colour, 1);
  }
}

TEST_F(ZoneSegmentTest, SlantedZoneGivesLinesInPageCoordinates) {
  TextPage page = text_page("DejaVuSans.ttf", 40, {"this zone was scanned a little", "crooked so its lines fall to",
                                                   "the right by eight in five hundred"},
                            1400, 420, 40, 90, 100, 8);
  const int z = rect_zone(0, 1400, 0, 420);
  ASSERT_EQ(segment(page.image, z), 0);
  // The page is rendered with a slant of 8, and the zone records it with the opposite sign, within
  // one unit.
  EXPECT_NEAR(zone(z)->skew, -8, 1);
  const std::vector<int> chain = line_chain(lines_, zone(z)->first_line);
  ASSERT_EQ(chain.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const TextLine *l = line(chain[i]);
    // Columns must match the rendered ink exactly, while the rows below are allowed two either
    // way.
    EXPECT_EQ(l->left, page.lines[i].left);
    EXPECT_EQ(l->right, page.lines[i].right);
    EXPECT_NEAR(l->top, page.lines[i].top, 2);
    EXPECT_NEAR(l->bottom, page.lines[i].bottom, 2);
    EXPECT_GE(l->core_top, l->top);
    EXPECT_LE(l->core_bottom, l->bottom);
    // Every member lies on its own ink again.
    for (int m : member_chain(members_, l->first_member)) {
      // One ink pixel inside the member's box is enough, and both loops stop at it. A box left in
      // levelled coordinates could land on white paper, far from its ink.
      bool ink = false;
      for (int y = member(m)->top; y < member(m)->bottom && !ink; ++y) {
        for (int x = member(m)->left; x < member(m)->right && !ink; ++x) ink = page.image.pixel(x, y);
      }
      EXPECT_TRUE(ink);
    }
  }
}

TEST_F(ZoneSegmentTest, AlternativePathMakesTheWholeZoneOneLine) {
  TextPage page = text_page("DejaVuSans.ttf", 40, {"two visual", "lines here"}, 500, 200, 40, 80, 70);
  const int z = rect_zone(0, 500, 0, 200);
  ImageRecord rec = page.image.record();
  // This path takes no cell store and is given the same page record for both images.
  ASSERT_EQ(zone_segment_alt(context(), 1, &rec, &rec, zone(z), edges_, lines_, &members_), 0);
  EXPECT_EQ(zone(z)->line_count, 1);
  const TextLine *l = line(zone(z)->first_line);
  EXPECT_EQ(l->framed, 1);
  // As many members in the line as in the store: none is left outside the chain.
  EXPECT_EQ(l->member_count, pool_count(members_));
  EXPECT_EQ(l->top, page.lines[0].top);
  // The single line reaches from the top of the first visual line to the bottom of the second.
  EXPECT_EQ(l->bottom, page.lines[1].bottom);
  const std::vector<int> members = member_chain(members_, l->first_member);
  // Members are ordered by left side across the whole zone, so those of the two visual lines are
  // mixed in the chain.
  for (size_t k = 1; k < members.size(); ++k) EXPECT_LE(member(members[k - 1])->left, member(members[k])->left);
}

TEST_F(ZoneSegmentTest, EveryMemoryFailureLeavesTheZoneWithoutLinesAndNothingAllocated) {
  TextPage page = text_page("DejaVuSans.ttf", 36, {"short text", "in two lines"}, 420, 180, 20, 60, 60);
  const int z = rect_zone(0, 420, 0, 180);
  ImageRecord rec = page.image.record();
  // A first run without failures counts the allocations a segmentation needs, and that count sets
  // the number of rounds below.
  const int before = Heap::calls;
  ASSERT_EQ(segment(page.image, z), 0);
  const int needed = Heap::calls - before;
  pool_destroy(members_);
  members_ = nullptr;
  int failures = 0;
  for (int fail = 1; fail <= needed; ++fail) {
    // Each round gets a new line store and a zone without lines, so it starts like the counted run
    // and nothing from an earlier round can satisfy the checks.
    pool_destroy(lines_);
    lines_ = pool_create(Heap::ops(), 1024, sizeof(TextLine));  // room enough: the store never grows
    zone(z)->first_line = -1;
    zone(z)->line_count = 0;
    ErrorLog::clear();
    // The failing call is given as an absolute number: with 200 calls made so far and fail at 3,
    // call 203 is refused. It is set after the line store is created, so that store's own
    // allocations do not shift the count.
    Heap::fail_at = Heap::calls + fail;
    const int r = zone_segment(context(), 0, &rec, &rec, zone(z), edges_, cells_, lines_, &members_);
    Heap::fail_at = 0;
    if (r != 0) {
      ++failures;
      // On failure the caller owns no member store and has nothing to destroy.
      EXPECT_EQ(members_, nullptr);
      EXPECT_EQ(zone(z)->first_line, -1);
      const std::vector<int> codes = zone_codes();
      ASSERT_GE(codes.size(), 2u) << "failure " << fail << ": the failing pass and the step report";
      // The most recent code must name one of the segmentation's steps; the pass that ran out of
      // memory reported before it.
      const int last = codes.back();
      EXPECT_TRUE(last == LAYOUT_ERR_AREA || last == LAYOUT_ERR_STRUCTURE || last == LAYOUT_ERR_MERGE_ZONE ||
                  last == LAYOUT_ERR_RECORD)
          << last;
    } else if (members_ != nullptr) {
      // A refused allocation need not fail the whole call. After a success the store belongs to
      // the test and has to go before the next round.
      pool_destroy(members_);
      members_ = nullptr;
    }
  }
  // Guards against refusals that are swallowed: with 41 allocations, 41 / 2 is 20, so at least 21
  // rounds must report failure.
  EXPECT_GT(failures, needed / 2);
}

TEST_F(ZoneSegmentTest, ZoneReachingOutsideThePageOrWithABrokenOutlineIsReadSafely) {
  TextPage page = text_page("DejaVuSans.ttf", 40, {"text near the edge"}, 500, 120, 10, 70, 0);
  // Far beyond the right and the bottom of the page: only the page's pixels are read.
  const int wide = rect_zone(0, 3000, 0, 900);
  // The page is 500 by 120, while the zone claims 3000 by 900. The text must still come out as one
  // line starting at its own ink.
  ASSERT_EQ(segment(page.image, wide), 0);
  ASSERT_EQ(zone(wide)->line_count, 1);
  EXPECT_EQ(line(zone(wide)->first_line)->left, page.lines[0].left);
  // The second segmentation below creates its own member store, so the first one is released here.
  pool_destroy(members_);
  members_ = nullptr;
  // An outline that never closes (three edges) ends at the last edge's row.
  int16_t z = -1;
  ASSERT_EQ(zone_create(zones_, ZONE_TEXT, 1, &z), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 0, 0, 500), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 60, 500, 250), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 110, 250, 0), 0);
  ASSERT_EQ(segment(page.image, z), 0);
}

TEST_F(ZoneSegmentTest, FreeContentsReleasesLinesAndMembers) {
  RecordPool *blocks = pool_create(Heap::ops(), 4, sizeof(LayoutComponent));
  members_ = pool_create(Heap::ops(), 16, sizeof(AreaComponent));
  const int b = pool_take(blocks, POOL_APPEND);
  clear_record(static_cast<LayoutComponent *>(pool_record(blocks, b)));
  auto *blk = static_cast<LayoutComponent *>(pool_record(blocks, b));
  blk->type = BLOCK_TEXT;
  int prev = -1;
  for (int k = 0; k < 2; ++k) {
    const int l = pool_take(lines_, POOL_APPEND);
    clear_record(const_cast<TextLine *>(line(l)));
    // Each line gets members at 10 * m, which are 0..8, 10..18 and 20..28, in rows 0..20 for the
    // first line and 40..60 for the second. That makes six members to be released.
    for (int m = 0; m < 3; ++m) line_insert_member(lines_, members_, l, add_component(members_, 10 * m, 10 * m + 8, 40 * k, 40 * k + 20));
    // The lines are chained by hand, and the block refers only to the first; the second can be
    // reached through next_line alone.
    if (prev >= 0) const_cast<TextLine *>(line(prev))->next_line = static_cast<int16_t>(l);
    else blk->first_member = static_cast<int16_t>(l);
    prev = l;
  }
  EXPECT_EQ(zone_free_contents(blocks, b, cells_, lines_, members_), 0);
  // The block record itself goes too, along with both lines and their six members.
  EXPECT_EQ(pool_count(blocks), 0);
  EXPECT_EQ(pool_count(lines_), 0);
  EXPECT_EQ(pool_count(members_), 0);
  // This store is local to the test, so TearDown does not know it; the other three are destroyed
  // there.
  pool_destroy(blocks);
}

}  // namespace
}  // namespace layout_test
