// Filters over area components: nested and oversized components, noise, merging close boxes,
// dotted rules, ordering by bottom, grouping, the typical character height and the row scan.
#include "engine/interface/engine_error.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {
namespace {

class ComponentFiltersTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
  }
  void TearDown() override {
    for (RecordPool *p : {comps_, groups_, lines_}) {
      if (p != nullptr) pool_destroy(p);
    }
    LayoutTest::TearDown();
  }
  AreaComponent *c(int i) { return static_cast<AreaComponent *>(pool_record(comps_, i)); }
  // A component with its forks and boundary.
  int add_piece(int left, int right, int top, int bottom, int pixels, int forks, int boundary) {
    const int i = add_component(comps_, left, right, top, bottom, pixels);
    c(i)->split_count = static_cast<int16_t>(forks);
    c(i)->perimeter = boundary;
    return i;
  }
  // Classifies the store's components, expects `pieces` of the class `noise` gives and `specks`
  // noise, and starts an empty store for the next case.
  void classify_expecting(const std::vector<int> &pieces, bool noise, const std::vector<int> &specks = {}) {
    ASSERT_EQ(pool_sort_by_bottom(Heap::ops(), comps_), 0);
    ASSERT_EQ(layout_classify_components(context(), comps_), 0);
    for (int p : pieces) EXPECT_EQ(c(p)->component_class, noise ? COMPONENT_NOISE : COMPONENT_ORDINARY) << p;
    for (int p : specks) EXPECT_EQ(c(p)->component_class, COMPONENT_NOISE) << p;
    pool_destroy(comps_);
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
  }
  RecordPool *comps_ = nullptr;
  RecordPool *groups_ = nullptr;
  RecordPool *lines_ = nullptr;
};

TEST_F(ComponentFiltersTest, NestedAndOversizedComponentsGo) {
  // Store order by bottom, largest first.
  const int tall = add_component(comps_, 0, 20, 0, 300);            // taller than max_char_size
  const int thin = add_component(comps_, 30, 35, 0, 200);           // 200 high, 5 wide
  const int frame = add_component(comps_, 100, 400, 10, 190, 2000); // encloses 40 letters
  const int picture = add_component(comps_, 500, 700, 10, 150);     // holds a mask block
  std::vector<int> letters;
  for (int k = 0; k < 40; ++k) {
    const int x = 110 + (k % 10) * 25, y = 20 + (k / 10) * 40;
    letters.push_back(add_component(comps_, x, x + 15, y, y + 20));
  }
  // The letters end above the frame's bottom: move them after it in the store's order.
  ASSERT_EQ(pool_sort_by_bottom(Heap::ops(), comps_), 0);
  RecordPool *mask = pool_create(Heap::ops(), 4, sizeof(AreaComponent));
  add_component(mask, 520, 600, 40, 100);
  ASSERT_EQ(layout_remove_nested_components(context(), 0, comps_, mask), 0);
  pool_destroy(mask);
  const std::vector<int> left = pool_indexes(comps_);
  auto kept = [&](int i) { return std::find(left.begin(), left.end(), i) != left.end(); };
  EXPECT_FALSE(kept(tall));
  EXPECT_FALSE(kept(thin));
  EXPECT_FALSE(kept(frame));
  EXPECT_FALSE(kept(picture));
  for (int l : letters) EXPECT_TRUE(kept(l));
}

TEST_F(ComponentFiltersTest, DottedRulesBecomeNoiseButDotsOfTextStay) {
  // At 200 dpi a dot may be 4 pixels across. A dotted rule of 40 dots of 2 x 2, 6 apart, under
  // a row of letters; the dots of i and j along that row (every 30 pixels, too far apart); a
  // rule of only 11 dots; dots 6 apart whose middles wander by two pixels.
  std::vector<int> rule, short_rule, wandering, text_dots, letters;
  for (int k = 0; k < 40; ++k) rule.push_back(add_component(comps_, 10 + 8 * k, 12 + 8 * k, 100, 102));
  for (int k = 0; k < 11; ++k) short_rule.push_back(add_component(comps_, 10 + 8 * k, 12 + 8 * k, 200, 202));
  for (int k = 0; k < 20; ++k) {
    const int dy = k % 2 == 0 ? 0 : 2;
    wandering.push_back(add_component(comps_, 10 + 8 * k, 12 + 8 * k, 300 + dy, 302 + dy));
  }
  for (int k = 0; k < 14; ++k) {
    text_dots.push_back(add_component(comps_, 10 + 30 * k, 13 + 30 * k, 60, 63));
    letters.push_back(add_component(comps_, 10 + 30 * k, 30 + 30 * k, 66, 90));
  }
  ASSERT_EQ(layout_drop_dotted_rules(context(), comps_, 200), 0);
  for (int k : rule) EXPECT_EQ(c(k)->component_class, COMPONENT_NOISE) << k;
  for (const std::vector<int> *kept : {&short_rule, &wandering, &text_dots, &letters}) {
    for (int k : *kept) EXPECT_EQ(c(k)->component_class, COMPONENT_ORDINARY) << k;
  }
}

TEST_F(ComponentFiltersTest, RowsBetweenDottedRulesAt150DpiStayText) {
  // A table at 150 dpi: rows of letters 16 high, 27 apart, each with a dotted rule of one-pixel
  // dots, 3 apart, 4 pixels below it. Within 8 pixels of each other, rows and rules form one
  // group whose many one-pixel forks would make it noise; the rules found first keep out of it.
  std::vector<int> letters, dots;
  for (int row = 0; row < 3; ++row) {
    const int top = 100 + 27 * row;
    for (int k = 0; k < 14; ++k) letters.push_back(add_component(comps_, 10 + 28 * k, 20 + 28 * k, top, top + 16, 60));
    for (int k = 0; k < 133; ++k) dots.push_back(add_component(comps_, 10 + 3 * k, 11 + 3 * k, top + 20, top + 21));
  }
  ASSERT_EQ(pool_sort_by_bottom(Heap::ops(), comps_), 0);
  ASSERT_EQ(layout_drop_dotted_rules(context(), comps_, 150), 0);
  ASSERT_EQ(layout_classify_components(context(), comps_), 0);
  for (int k : dots) EXPECT_EQ(c(k)->component_class, COMPONENT_NOISE) << k;
  for (int k : letters) EXPECT_EQ(c(k)->component_class, COMPONENT_ORDINARY) << k;
}

TEST_F(ComponentFiltersTest, QuarterTurnedTextExchangesWidthsAndHeights) {
  const int wide = add_component(comps_, 0, 300, 0, 20);  // wider than max_char_size
  const int flat = add_component(comps_, 0, 200, 30, 35);
  const int letter = add_component(comps_, 0, 20, 40, 55);
  ASSERT_EQ(layout_remove_nested_components(context(), 1, comps_, nullptr), 0);
  EXPECT_EQ(pool_indexes(comps_), std::vector<int>{letter});
  (void)wide;
  (void)flat;
}

TEST_F(ComponentFiltersTest, NoiseGroupsAreMarkedAndLinksReset) {
  const int speck = add_component(comps_, 100, 102, 100, 102, 4);   // b < 5
  const int letter = add_component(comps_, 10, 30, 10, 40, 300);     // an ordinary letter
  c(letter)->split_count = 2;
  c(letter)->perimeter = 200;
  const int web = add_component(comps_, 200, 260, 200, 260, 300);    // thin, branched: 6b < P + 36c
  c(web)->split_count = 30;
  c(web)->perimeter = 1500;
  ASSERT_EQ(layout_classify_components(context(), comps_), 0);
  EXPECT_EQ(c(speck)->component_class, COMPONENT_NOISE);
  EXPECT_EQ(c(letter)->component_class, COMPONENT_ORDINARY);
  EXPECT_EQ(c(web)->component_class, COMPONENT_NOISE);
  for (int i : pool_indexes(comps_)) {
    EXPECT_EQ(c(i)->owner, -1);
    EXPECT_EQ(c(i)->next_member, -1);
  }
}

TEST_F(ComponentFiltersTest, SpecksAroundAWordDoNotMakeItNoise) {
  // A word of ten letters (12 by 28, 55 pixels, 4 forks, boundary 140) standing apart from the
  // lines around it, with one-pixel specks of a noisy scan above and below it within the grouping
  // distance: the specks make the group 44 high and their outlines make it thin ink. Without its
  // specks the group is a word. A speckled patch whose few larger pieces are thin and branched
  // stays noise whole.
  struct Case {
    const char *what;
    int pieces, width, pixels, forks, boundary;
    bool noise;  // the larger pieces
  };
  const Case cases[] = {
      {"a word among specks", 10, 12, 55, 4, 140, false},
      {"a speckled patch with a few larger pieces", 4, 3, 6, 2, 14, true},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<int> pieces, specks;
    for (int i = 0; i < k.pieces; ++i) {
      const int x = 100 + (k.width + 2) * i;
      pieces.push_back(add_piece(x, x + k.width, 100, 128, k.pixels, k.forks, k.boundary));
    }
    for (int x = 96; x < 100 + (k.width + 2) * k.pieces; x += 10)
      for (const int y : {92, 135}) specks.push_back(add_piece(x, x + 1, y, y + 1, 1, 1, 4));
    classify_expecting(pieces, k.noise, specks);
  }
}

TEST_F(ComponentFiltersTest, ThinInkNoiseSparesBandsOfText) {
  // Pieces of small print in light toner: 8 high, 15 pixels of one-pixel strokes (boundary 40)
  // and no fork. Laid out as three lines 13 apart (within the grouping distance), they form one
  // group four times as wide as high: text. The same pieces in a square patch, or a band of a
  // few long pieces, stay noise by the thin-ink rule.
  struct Case {
    const char *what;
    int rows, per_row, width;
    bool noise;
  };
  const Case cases[] = {
      {"three lines", 3, 40, 6, false}, {"square patch", 6, 6, 6, true}, {"few long pieces", 3, 2, 70, true}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<int> pieces;
    for (int row = 0; row < k.rows; ++row)
      for (int i = 0; i < k.per_row; ++i) {
        const int x = 10 + (k.width + 2) * i, y = 100 + 13 * row;
        pieces.push_back(add_piece(x, x + k.width, y, y + 8, 15, 1, 40));
      }
    classify_expecting(pieces, k.noise);
  }
}

TEST_F(ComponentFiltersTest, CloseBoxesMergeWhenTheyTouchVertically) {
  // (2, 1): touching vertically (gap 0) and less than 2 apart across.
  const int upper = add_component(comps_, 10, 20, 10, 20, 50);
  const int lower = add_component(comps_, 21, 30, 20, 30, 40);   // 1 apart across, touching
  const int apart = add_component(comps_, 40, 50, 0, 10, 10);    // 10 apart across
  ASSERT_EQ(pool_sort_by_bottom(Heap::ops(), comps_), 0);
  layout_merge_close_boxes(comps_, 2, 1);
  const std::vector<int> left = pool_indexes(comps_);
  ASSERT_EQ(left.size(), 2u);
  const AreaComponent *merged = c(lower);
  EXPECT_EQ(merged->left, 10);
  EXPECT_EQ(merged->top, 10);
  EXPECT_EQ(merged->bottom, 30);
  EXPECT_EQ(merged->pixel_count, 90);
  EXPECT_NE(std::find(left.begin(), left.end(), apart), left.end());
  (void)upper;
}

TEST_F(ComponentFiltersTest, NearGroupingJoinsTwoGroupsThroughABridge) {
  const int a = add_component(comps_, 0, 10, 30, 40);
  const int b = add_component(comps_, 30, 40, 30, 40);
  const int bridge = add_component(comps_, 12, 28, 0, 30);  // within 8 of both, ends above them
  groups_ = components_group_near(Heap::ops(), comps_, 8, 8);
  ASSERT_NE(groups_, nullptr);
  ASSERT_EQ(pool_count(groups_), 1);
  const auto *g = static_cast<const LayoutComponent *>(pool_record(groups_, pool_first(groups_)));
  EXPECT_EQ(g->member_count, 3);
  EXPECT_EQ(g->left, 0);
  EXPECT_EQ(g->right, 40);
  EXPECT_EQ(g->top, 0);
  // Members by top.
  EXPECT_EQ(member_chain(comps_, g->first_member).front(), bridge);
  EXPECT_EQ(g->sum_pixels, c(a)->pixel_count + c(b)->pixel_count + c(bridge)->pixel_count);
}

TEST_F(ComponentFiltersTest, TypicalHeightOfLettersAndItsFloor) {
  for (int k = 0; k < 10; ++k) add_component(comps_, 10 + 30 * k, 30 + 30 * k, 10, 40);  // 30 high letters
  add_component(comps_, 10, 13, 50, 53);                                                   // a speck
  int h = 0;
  ASSERT_EQ(layout_char_height(context(), comps_, 0, 1000, 0, 1000, &h), 0);
  EXPECT_EQ(h, 30);
  pool_destroy(comps_);
  comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
  for (int k = 0; k < 4; ++k) add_component(comps_, 100 * k, 100 * k + 8, 0, 10);
  ASSERT_EQ(layout_char_height(context(), comps_, 0, 1000, 0, 1000, &h), 0);
  EXPECT_EQ(h, 16);
  settings_.asian_path = 1;
  ASSERT_EQ(layout_char_height(context(), comps_, 0, 1000, 0, 1000, &h), 0);
  EXPECT_EQ(h, 30);
}

TEST_F(ComponentFiltersTest, RowScanGathersTheComponentsOfEachTextLine) {
  // Two lines of letters; within a line a gap of 25 (below the size 30) joins, 40 does not.
  for (int k = 0; k < 4; ++k) add_component(comps_, 10 + 45 * k, 30 + 45 * k, 100, 130);  // gaps 25
  add_component(comps_, 215, 235, 100, 130);                                              // gap 40
  for (int k = 0; k < 3; ++k) add_component(comps_, 10 + 45 * k, 30 + 45 * k, 20, 50);
  add_component(comps_, 60, 62, 60, 62);  // 4 pixels: left out
  ASSERT_EQ(pool_sort_by_bottom(Heap::ops(), comps_), 0);
  lines_ = layout_scan_region_rows(context(), comps_, 0, 1000, 0, 1000, 30, 1, 1);
  ASSERT_NE(lines_, nullptr);
  std::vector<std::pair<int, int>> seen;  // top, member count
  for (int l : pool_indexes(lines_)) {
    const auto *t = static_cast<const TextLine *>(pool_record(lines_, l));
    seen.emplace_back(t->top, t->member_count);
    EXPECT_EQ(t->typical_height, 30);
    EXPECT_EQ(static_cast<int>(member_chain(comps_, t->first_member).size()), t->member_count);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{20, 3}, {100, 4}, {100, 1}}));
}

}  // namespace
}  // namespace layout_test
