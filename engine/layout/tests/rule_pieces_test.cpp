// Rule pieces in text lines: an underline apart from its letters, a short flat piece, the cut-off
// edge of a picture above a line (no underline), a rule that joined some letters and is analysed
// again, the lines of a table's cells; and the column gaps of
// an attached mark.
#include "engine/interface/pipeline_steps.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

class RulePiecesTest : public PassTest {
 protected:
  void SetUp() override {
    PassTest::SetUp();
    lines_ = keep(pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(TextLine)));
    cells_ = keep(pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(LayoutBlock)));
    members_ = components();
    page_ = BilevelImage(800, 300);
  }
  // A new line holding the given members, typical height `height`.
  int line(const std::vector<int> &members, int height) {
    const int l = pool_take(lines_, POOL_APPEND);
    clear_record(static_cast<TextLine *>(pool_record(lines_, l)));
    for (int m : members) line_insert_member(lines_, members_, l, m);
    static_cast<TextLine *>(pool_record(lines_, l))->typical_height = static_cast<int16_t>(height);
    return l;
  }
  int split(int zone_index) {
    return line_split_rule_members(const_cast<AnalysisContext *>(context()), page_.data(), page_.stride(),
                                   zone(zone_index), cells_, lines_, members_);
  }
  std::vector<int> members_of(int l) {
    return member_chain(members_, static_cast<TextLine *>(pool_record(lines_, l))->first_member);
  }
  int cls(int m) { return comp_at(members_, m)->component_class; }

  RecordPool *lines_ = nullptr, *cells_ = nullptr, *members_ = nullptr;
  BilevelImage page_;
};

TEST_F(RulePiecesTest, UnderlineApartFromItsLettersLeavesAndMarksTheLettersOverIt) {
  std::vector<int> letters;
  for (int k = 0; k < 10; ++k) letters.push_back(add_component(members_, 100 + 30 * k, 125 + 30 * k, 100, 130));
  const int beyond = add_component(members_, 420, 440, 100, 130);
  const int underline = add_component(members_, 100, 400, 134, 137);
  std::vector<int> all = letters;
  all.push_back(beyond);
  all.push_back(underline);
  const int l = line(all, 30);
  const int z = rect_zone(0, 800, 0, 300);
  zone(z)->first_line = static_cast<int16_t>(l);
  ASSERT_EQ(split(z), 0);
  std::vector<int> expected = letters;
  expected.push_back(beyond);
  EXPECT_EQ(members_of(l), expected);
  for (int m : letters) EXPECT_EQ(cls(m), COMPONENT_UNDERLINED);
  EXPECT_EQ(cls(beyond), COMPONENT_ORDINARY);
  EXPECT_EQ(pool_count(members_), 11);
  const TextLine *t = static_cast<TextLine *>(pool_record(lines_, l));
  EXPECT_EQ(t->bottom, 130);
  EXPECT_EQ(t->member_count, 11);
}

TEST_F(RulePiecesTest, ShortFlatPieceUnderLettersIsARulePiece) {
  // 60 wide and 6 high: not analysed again (it must exceed 64), taken as it stands.
  const int a = add_component(members_, 100, 125, 100, 130);
  const int b = add_component(members_, 130, 155, 100, 130);
  const int flat = add_component(members_, 100, 160, 132, 138);
  const int alone = add_component(members_, 300, 360, 132, 138);  // nothing over it
  const int l = line({a, b, flat, alone}, 30);
  const int z = rect_zone(0, 800, 0, 300);
  zone(z)->first_line = static_cast<int16_t>(l);
  ASSERT_EQ(split(z), 0);
  EXPECT_EQ(members_of(l), (std::vector<int>{a, b, alone}));
  EXPECT_EQ(cls(a), COMPONENT_UNDERLINED);
  EXPECT_EQ(cls(alone), COMPONENT_ORDINARY);
}

// The zone's top cut into a picture just above the line: the picture's rows inside the zone are
// a flat member over the letters, which leaves the line but underlines nothing; the same member
// with paper above it (a rule over the print) still marks the letters it overlaps. Short pieces
// are taken as they stand, wide ones analysed again first.
TEST_F(RulePiecesTest, CutOffEdgeOfAPictureAboveTheLineUnderlinesNothing) {
  const struct {
    const char *what;
    int right;
    bool picture_above;
  } cases[] = {{"short piece, picture above", 160, true},
               {"wide piece, picture above", 400, true},
               {"short piece, paper above", 160, false},
               {"wide piece, paper above", 400, false}};
  for (const auto &c : cases) {
    page_ = BilevelImage(800, 300);
    std::vector<int> letters;
    for (int x = 100; x + 25 <= c.right; x += 30) letters.push_back(add_component(members_, x, x + 25, 100, 130));
    const int edge = add_component(members_, 100, c.right, 92, 97);
    page_.fill(PixelBox{100, c.right, 92, 97});
    if (c.picture_above) page_.fill(PixelBox{100, c.right, 40, 92});
    std::vector<int> all = letters;
    all.push_back(edge);
    const int l = line(all, 30);
    const int z = rect_zone(0, 800, 92, 300);
    zone(z)->first_line = static_cast<int16_t>(l);
    ASSERT_EQ(split(z), 0) << c.what;
    const auto after = members_of(l);
    EXPECT_EQ(std::count(after.begin(), after.end(), edge), 0) << c.what << ": the edge stayed in the line";
    for (int m : letters)
      EXPECT_EQ(cls(m), c.picture_above ? COMPONENT_ORDINARY : COMPONENT_UNDERLINED) << c.what << " at " << comp_at(members_, m)->left;
  }
}

TEST_F(RulePiecesTest, RuleThatJoinedSomeLettersIsAnalysedAgain) {
  // "un" stands on the underline and is one component with it; "derstand" floats above it.
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSans.ttf"), 40);
  ASSERT_TRUE(r.ok());
  std::vector<quillora_test::GlyphInk> touching, floating;
  const int pen = r.draw(page_, 100, 100, "un", &touching);
  r.draw(page_, pen, 94, "derstand", &floating);
  PixelBox word;
  for (const auto &g : touching) word.add(g.box);
  page_.fill(PixelBox{95, word.left + r.advance("understand") + 5, word.bottom - 1, word.bottom + 3});
  ImageRecord record = page_.record();
  RecordPool *found = keep(area_rect_components(context(), 0, 0, &record, 0, 800, 0, 300, nullptr));
  ASSERT_EQ(pool_count(found), 1 + static_cast<int>(floating.size()));
  std::vector<int> start;
  int joined = -1;
  for (int i : pool_indexes(found)) {
    const int m = pool_take(members_, POOL_APPEND);
    AreaComponent *d = comp_at(members_, m);
    const int16_t prev = d->prev, next = d->next;
    *d = *comp_at(found, i);
    d->prev = prev;
    d->next = next;
    if (d->left == 95) joined = m;
    start.push_back(m);
  }
  ASSERT_GE(joined, 0);
  const int l = line(start, 30);
  // A line of a ruled block: the rectangle is still read as black print on white.
  static_cast<TextLine *>(pool_record(lines_, l))->framed = 1;
  const int z = rect_zone(0, 800, 0, 300);
  zone(z)->first_line = static_cast<int16_t>(l);
  zone(z)->skew = 20;
  ASSERT_EQ(split(z), 0);
  const auto after = members_of(l);
  EXPECT_EQ(std::count(after.begin(), after.end(), joined), 0);
  int underlined = 0, rule_pieces = 0;
  for (int m : after) {
    underlined += cls(m) == COMPONENT_UNDERLINED;
    rule_pieces += cls(m) == COMPONENT_ATTACHED;
    EXPECT_NE(cls(m), COMPONENT_RULE_PIECE);
    EXPECT_NE(cls(m), COMPONENT_ORDINARY);
  }
  // Every letter is underlined; a letter whose foot the rule took may come apart in two.
  EXPECT_GE(underlined, static_cast<int>(touching.size() + floating.size()));
  EXPECT_LE(underlined, static_cast<int>(touching.size() + floating.size()) + 2);
  EXPECT_EQ(rule_pieces, 1);
  // The new letters keep their own rows (moved by the slope only while they enter the line).
  for (const auto &g : touching) {
    bool seen = false;
    for (int m : after) {
      const AreaComponent *c = comp_at(members_, m);
      seen |= c->component_class == COMPONENT_UNDERLINED && c->top == g.box.top && c->left >= g.box.left &&
              c->right <= g.box.right;
    }
    EXPECT_TRUE(seen) << static_cast<char>(g.code);
  }
}

TEST_F(RulePiecesTest, TableZonesAreWalkedCellByCell) {
  const int a = add_component(members_, 100, 125, 100, 130);
  const int b = add_component(members_, 130, 155, 100, 130);
  const int flat = add_component(members_, 100, 160, 132, 138);
  const int l = line({a, b, flat}, 30);
  const int first = pool_take(cells_, POOL_APPEND);
  const int second = pool_take(cells_, POOL_APPEND);
  for (int c : {first, second}) {
    LayoutBlock *cell = static_cast<LayoutBlock *>(pool_record(cells_, c));
    cell->first_line = -1;
    cell->next_cell = -1;
  }
  static_cast<LayoutBlock *>(pool_record(cells_, first))->next_cell = static_cast<int16_t>(second);
  static_cast<LayoutBlock *>(pool_record(cells_, second))->first_line = static_cast<int16_t>(l);
  const int z = rect_zone(0, 800, 0, 300, ZONE_TABLE);
  zone(z)->first_line = static_cast<int16_t>(first);
  ASSERT_EQ(split(z), 0);
  EXPECT_EQ(members_of(l), (std::vector<int>{a, b}));
}

TEST_F(RulePiecesTest, MarkBandKeepsOnlyTheStrokesThatCrossIt) {
  BilevelImage image(64, 40);
  image.fill(PixelBox{10, 12, 0, 40});  // a stem through the band
  image.fill(PixelBox{30, 37, 5, 10});  // an accent alone in the band
  for (int k = 0; k < 20; ++k) image.fill(PixelBox{40 + k, 42 + k, k, k + 1});  // a diagonal stroke
  const BilevelImage before = image;
  ASSERT_EQ(area_fill_column_gaps(Heap::ops(), image.data(), image.stride(), 40, 8, 62, 5, 10), 0);
  EXPECT_EQ(image.black_count(), before.black_count() - 7 * 5);
  ImageRecord r = image.record();
  EXPECT_EQ(black_in(&r, PixelBox{30, 37, 5, 10}), 0);
  EXPECT_EQ(black_in(&r, PixelBox{10, 12, 0, 40}), 2 * 40);
  // Outside the band nothing changes.
  ImageRecord b = const_cast<BilevelImage &>(before).record();
  EXPECT_EQ(black_in(&r, PixelBox{0, 64, 10, 40}), black_in(&b, PixelBox{0, 64, 10, 40}));
}

TEST_F(RulePiecesTest, MarkBandMemoryFailureIsReported) {
  BilevelImage image(64, 40);
  image.fill(PixelBox{10, 12, 0, 40});
  const int live = Heap::live;
  Heap::calls = 0;
  Heap::fail_at = 1;
  EXPECT_EQ(area_fill_column_gaps(Heap::ops(), image.data(), image.stride(), 40, 8, 40, 5, 10), -1);
  Heap::fail_at = 0;
  EXPECT_EQ(Heap::live, live);
  ASSERT_FALSE(zone_codes().empty());
  EXPECT_EQ(zone_codes().back(), LAYOUT_ERR_MEMORY);
}

}  // namespace
}  // namespace layout_test
