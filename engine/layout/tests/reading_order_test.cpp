// Reading order of found zones: columns from the area projection, a heading across columns,
// headings with nothing beside them cutting a page of columns into sections (and lines with white
// beside them that do not), an outline stepping across the gutter beside short lines,
// side-by-side zones of one column read left to right (and a zone only touching the one below is
// not beside it), a caption widened across a gutter, photographs across the columns, the gap
// projection, and the fallbacks when memory runs out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/layout/reading_order.h"
#include "engine/layout/tests/layout_test_support.h"

using namespace layout_test;

namespace {

class ReadingOrderTest : public LayoutTest {
 protected:
  // Sorts the store as the zoning step does, numbers it, and answers the zones (by the order of
  // their creation) in reading order.
  std::vector<int> order(const std::vector<int> &made, int across, int along, int resolution = 300) {
    EXPECT_EQ(zones_sort_top_left(Heap::ops(), zones_), 0);
    EXPECT_EQ(zones_find_reading_order(Heap::ops(), zones_, edges_, across, along, resolution), 0);
    std::vector<int> out(made.size(), -1);
    for (size_t i = 0; i < made.size(); ++i) {
      const int a = zone(made[i])->attribute;
      EXPECT_GE(a, 0);
      EXPECT_LT(a, static_cast<int>(made.size()));
      if (a >= 0 && a < static_cast<int>(made.size())) out[a] = static_cast<int>(i);
    }
    return out;
  }
};

TEST_F(ReadingOrderTest, TwoColumnsWithAHeadingAcrossThem) {
  // Left column above the heading, right column above it, the heading, then both columns below.
  const int a1 = rect_zone(100, 800, 100, 400);
  const int b1 = rect_zone(900, 1600, 100, 400);
  const int h = rect_zone(100, 1600, 450, 550);
  const int a2 = rect_zone(100, 800, 600, 1000);
  const int b2 = rect_zone(900, 1600, 600, 1000);
  EXPECT_EQ(order({a1, b1, h, a2, b2}, 1200, 1700), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ReadingOrderTest, ColumnsAreReadWholeBeforeTheNext) {
  // Three zones in each column, the right column's first zone highest on the page.
  const int r1 = rect_zone(900, 1600, 80, 300);
  const int l1 = rect_zone(100, 800, 100, 300);
  const int l2 = rect_zone(100, 800, 350, 600);
  const int r2 = rect_zone(900, 1600, 350, 600);
  const int l3 = rect_zone(100, 800, 650, 900);
  const int r3 = rect_zone(900, 1600, 650, 900);
  EXPECT_EQ(order({l1, l2, l3, r1, r2, r3}, 1200, 1700), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ReadingOrderTest, ACaptionReachingAcrossTheGutterIsReadInItsOwnColumns) {
  // Three columns; under the pictures of the two right ones a caption runs across both, its
  // outline widened past the left column's edge into the middle of the gutter. It is read after
  // the whole left column, as a heading of the two columns it stands in.
  const int l1 = rect_zone(100, 840, 100, 450);
  const int l2 = rect_zone(100, 840, 500, 900);
  const int m1 = rect_zone(900, 1400, 100, 400);
  const int r1 = rect_zone(1500, 2000, 100, 400);
  const int caption = rect_zone(820, 2000, 420, 470);
  const int m2 = rect_zone(900, 1400, 500, 900);
  const int r2 = rect_zone(1500, 2000, 500, 900);
  EXPECT_EQ(order({l1, l2, m1, r1, caption, m2, r2}, 1000, 2100), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(ReadingOrderTest, PhotographsAcrossTheGutterLeaveTheColumnsWhole) {
  // A page at 150 dpi as zoning leaves it: a heading across the page, a row of photographs and a
  // large photograph across the gutter, and between them two short columns (less than half of the
  // page high) whose outlines reach the page's edges and leave a narrow gutter: the left one in
  // two paragraphs, the right one whole. Each column is read whole, left first.
  const int heading = rect_zone(0, 1241, 63, 99);
  const int photo1 = rect_zone(116, 440, 124, 324, ZONE_GRAPHIC);
  const int photo2 = rect_zone(472, 792, 124, 324, ZONE_GRAPHIC);
  const int photo3 = rect_zone(824, 1144, 124, 324, ZONE_GRAPHIC);
  const int l1 = rect_zone(0, 641, 324, 486);
  const int right = rect_zone(657, 1241, 324, 643);
  const int l2 = rect_zone(0, 641, 505, 643);
  const int photo4 = rect_zone(116, 1000, 656, 1208, ZONE_GRAPHIC);
  const std::vector<int> read = order({heading, photo1, photo2, photo3, l1, l2, right, photo4}, 1754, 1241, 150);
  std::vector<int> text;
  for (int k : read)
    if (k == 0 || (k >= 4 && k <= 6)) text.push_back(k);
  EXPECT_EQ(text, (std::vector<int>{0, 4, 5, 6}));
}

TEST_F(ReadingOrderTest, HeadingsWithNothingBesideThemCutThePageIntoSections) {
  // A page of three columns at 300 dpi in sections: a heading over the two left columns only,
  // then a heading in two pieces inside the left column; the columns go on below each of them and
  // nothing stands beside them. Each section is read column by column before the next heading.
  const int h1 = rect_zone(0, 1614, 304, 372);
  const int a1 = rect_zone(0, 927, 418, 665);
  const int b1 = rect_zone(943, 1599, 419, 665);
  const int c1 = rect_zone(1615, 2481, 419, 660);
  const int h2 = rect_zone(0, 1374, 1104, 1162);
  const int a2 = rect_zone(0, 927, 1216, 1512);
  const int b2 = rect_zone(943, 1601, 1216, 1513);
  const int c2 = rect_zone(1617, 2481, 1217, 1512);
  const int number = rect_zone(0, 357, 1592, 1641);
  const int title = rect_zone(373, 863, 1590, 1641);
  const int a3 = rect_zone(0, 927, 1702, 2248);
  const int b3 = rect_zone(943, 1599, 1702, 2247);
  const int c3 = rect_zone(1615, 2481, 1702, 2247);
  std::vector<int> in_order(13);
  for (int k = 0; k < 13; ++k) in_order[k] = k;
  EXPECT_EQ(order({h1, a1, b1, c1, h2, a2, b2, c2, number, title, a3, b3, c3}, 3508, 2481), in_order);
}

TEST_F(ReadingOrderTest, ALineWithWhiteBesideItIsNoHeadingUnlessTheColumnsGoOnBelow) {
  // Two columns; the right one ends early, so the left column's last lines have nothing beside
  // them, and a one-line paragraph of the left column stands beside a paragraph break of the right.
  // Both columns are read whole, left first.
  const int l1 = rect_zone(100, 800, 100, 400);
  const int line = rect_zone(100, 800, 450, 500);
  const int l2 = rect_zone(100, 800, 550, 900);
  const int l3 = rect_zone(100, 800, 950, 1000);
  const int r1 = rect_zone(900, 1600, 100, 430);
  const int r2 = rect_zone(900, 1600, 520, 700);
  EXPECT_EQ(order({l1, line, l2, l3, r1, r2}, 1200, 1700), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ReadingOrderTest, AnOutlineSteppingIntoTheWhiteBesideShortLinesStaysInItsColumn) {
  // A page of two columns at 300 dpi as zoning leaves it: a title and a footer across, headed
  // paragraphs in each column. The left column ends in short lines of code; the outline of the
  // right column's last paragraph steps out over its last two rows into the white beside them,
  // past the gutter by more than the tolerance. It is still the right column's, read last of it.
  std::vector<int> made = {rect_zone(0, 2550, 329, 433), rect_zone(0, 2550, 452, 497)};
  for (const int *b : {(const int[]){0, 1207, 686, 962}, (const int[]){0, 1235, 1011, 1378},
                       (const int[]){0, 920, 1435, 1490}, (const int[]){0, 1237, 1515, 2312},
                       (const int[]){0, 1230, 2361, 2790}, (const int[]){0, 1155, 2819, 2931},
                       (const int[]){0, 1077, 2968, 3066}, (const int[]){1223, 2550, 691, 1287},
                       (const int[]){1252, 2550, 1311, 1843}}) {
    made.push_back(rect_zone(b[0], b[1], b[2], b[3]));
  }
  int16_t last = -1;
  ASSERT_EQ(zone_create(zones_, ZONE_TEXT, 0, &last), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, last, 1871, 1255, 2550), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, last, 2968, 1171, 1255), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, last, 3014, 1093, 1171), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, last, 3065, 2550, 1093), 0);
  ASSERT_EQ(zone_normalize_outline(Heap::ops(), zone(last), edges_), 0);
  made.push_back(last);
  made.push_back(rect_zone(0, 2550, 3148, 3188));
  std::vector<int> in_order(made.size());
  for (size_t k = 0; k < made.size(); ++k) in_order[k] = static_cast<int>(k);
  EXPECT_EQ(order(made, 3300, 2550), in_order);
}

TEST_F(ReadingOrderTest, SideBySideZonesOfOneColumnAreReadLeftToRight) {
  // The right zone lies a little higher, so the store has it first; its left neighbour still
  // comes first, then the zone below. On a tall page the narrow gap between them is no gutter.
  const int right = rect_zone(700, 1200, 90, 310);
  const int left = rect_zone(100, 600, 100, 300);
  const int below = rect_zone(100, 1200, 400, 800);
  EXPECT_EQ(order({left, right, below}, 3300, 1300), (std::vector<int>{0, 1, 2}));
}

TEST_F(ReadingOrderTest, AZoneReachingARowIntoTheOneBelowIsNotBesideIt) {
  // A page at 150 dpi: a paragraph, a table set in from the margins whose outline reaches one row
  // into the note below it, and the note: read top to bottom, the table before the note.
  const int text = rect_zone(0, 1241, 117, 174);
  const int table = rect_zone(116, 1184, 184, 520, ZONE_TABLE);
  const int note = rect_zone(0, 1241, 519, 571);
  EXPECT_EQ(order({text, table, note}, 1754, 1241, 150), (std::vector<int>{0, 1, 2}));
}

TEST_F(ReadingOrderTest, ZonesInOneColumnFollowTheStoreOrder) {
  std::vector<int> made;
  for (int i = 0; i < 5; ++i) made.push_back(rect_zone(100 + 10 * i, 1200, 100 + 200 * i, 250 + 200 * i));
  EXPECT_EQ(order(made, 1500, 1300), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ReadingOrderTest, ANarrowGapThatRecursDownThePageIsAGutter) {
  // Left and right zones stand side by side on every band but never leave a valley in the area
  // projection (the right ones are wider than the gap): the gap projection finds the gutter and
  // each column is read whole.
  std::vector<int> left, right;
  for (int i = 0; i < 4; ++i) {
    left.push_back(rect_zone(100, 600, 100 + 250 * i, 300 + 250 * i));
    right.push_back(rect_zone(640, 1200, 100 + 250 * i, 300 + 250 * i));
  }
  std::vector<int> made = left;
  made.insert(made.end(), right.begin(), right.end());
  EXPECT_EQ(order(made, 1100, 1300), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ReadingOrderTest, EmptyStoreAndBadArguments) {
  EXPECT_EQ(zones_find_reading_order(Heap::ops(), zones_, edges_, 100, 100, 300), 0);
  EXPECT_EQ(zones_find_reading_order(nullptr, zones_, edges_, 100, 100, 300), -1);
  EXPECT_EQ(zones_find_reading_order(Heap::ops(), nullptr, edges_, 100, 100, 300), -1);
  // A resolution below 30 dpi still orders (the tolerance is one pixel).
  const int a = rect_zone(10, 20, 10, 20);
  const int b = rect_zone(10, 20, 30, 40);
  EXPECT_EQ(order({a, b}, 50, 40, 10), (std::vector<int>{0, 1}));
}

TEST_F(ReadingOrderTest, MissingMemoryNumbersInStoreOrderOrFailsCleanly) {
  const int a1 = rect_zone(100, 800, 100, 400);
  const int b1 = rect_zone(900, 1600, 100, 400);
  const int h = rect_zone(100, 1600, 450, 550);
  const int a2 = rect_zone(100, 800, 600, 1000);
  ASSERT_EQ(zones_sort_top_left(Heap::ops(), zones_), 0);
  const std::vector<int> made{a1, b1, h, a2};
  const int live = Heap::live;
  for (int k = 1; k < 60; ++k) {
    for (int z : made) zone(z)->attribute = 0;
    Heap::calls = 0;
    Heap::fail_at = k;
    const int r = zones_find_reading_order(Heap::ops(), zones_, edges_, 1200, 1700, 300);
    Heap::fail_at = 0;
    if (r != 0) {
      EXPECT_EQ(r, -1);
      continue;
    }
    std::vector<int> numbers;
    for (int z : made) numbers.push_back(zone(z)->attribute);
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3})) << "failing allocation " << k;
  }
  EXPECT_EQ(Heap::live, live);
}

}  // namespace
