// Tests of the rectilinear polygon geometry: compaction, self-crossing, point location, side and
// polygon relations, crossings, the area table and the area centre.
#include <gtest/gtest.h>

#include <vector>

#include "app/document/zones/polygon_geometry.h"

namespace {

using Poly = std::vector<int16_t>;

int32_t relation(const Poly &a, const Poly &b) {
  return polygon_relation(a.data(), static_cast<int32_t>(a.size()), b.data(),
                          static_cast<int32_t>(b.size()));
}

const Poly kHexagonL = {0, 0, 100, 50, 50, 100};

TEST(PolygonCompact, DropsZeroLengthSides) {
  struct Case {
    Poly in;
    int32_t removed;
    Poly out;  // the first n - removed values afterwards
  };
  const Case cases[] = {
      {{10, 10, 10, 50}, 4, {}},                      // a degenerate rectangle vanishes
      {{10, 10, 50, 10}, 4, {}},                      // closing vertical side of no length
      {{0, 0, 100, 50, 50, 100}, 0, {0, 0, 100, 50, 50, 100}},
      {{0, 0, 50, 20, 50, 60}, 2, {0, 0, 50, 60}},    // sides 1 and 3 on one line
      {{0, 0, 50, 20, 0, 60}, 2, {0, 0, 50, 20}},     // closing horizontal side of no length
      {{0, 0, 50, 20, 30, 0}, 2, {30, 0, 50, 20}},    // closing vertical side of no length
  };
  for (const Case &c : cases) {
    Poly p = c.in;
    const int32_t removed = polygon_compact(p.data(), static_cast<int32_t>(p.size()));
    EXPECT_EQ(removed, c.removed) << ::testing::PrintToString(c.in);
    if (removed != 4) {
      p.resize(p.size() - removed);
      EXPECT_EQ(p, c.out) << ::testing::PrintToString(c.in);
    }
  }
}

TEST(PolygonSelfIntersects, FindsTouchingCrossingAndOverlappingSides) {
  struct Case {
    Poly p;
    int32_t answer;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, 0},
      {kHexagonL, 0},
      {{0, 0, 100, 50, 50, 100, 20, 30}, 0},  // an outline with two notches
      // Sides 0 and 4 lie on y = 0 with overlapping extents (0..30 and 20..10).
      {{0, 0, 30, 10, 20, 0, 10, -10}, -1},
      // Side 2 runs back across side 0's column: the outline crosses itself.
      {{0, 0, 100, 50, -20, 100, 50, 20}, -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(polygon_self_intersects(c.p.data(), static_cast<int32_t>(c.p.size())), c.answer)
        << ::testing::PrintToString(c.p);
  }
}

// An engine zone with a slit five rows high cut into it (its sides on one row touch, so the
// window checks refuse it) is rebuilt without the slit; outlines that are not one stretch a row
// are left alone.
TEST(PolygonFromRows, RebuildsOutlinesWithASlit) {
  const Poly slit = {872, 666, 1654, 708, 1091, 666, 0, 344, 1654, 661};
  struct Case {
    Poly in;
    int32_t sliver;
    Poly out;  // empty: -1, the values unchanged
  };
  const Case cases[] = {
      {slit, 6, {0, 344, 1654, 708, 1091, 666}},  // the slit dropped, the rows below it kept
      {slit, 1, {}},                              // kept, the slit parts the zone in two
      {kHexagonL, 2, kHexagonL},
      {{0, 0, 10, 10}, 2, {0, 0, 10, 10}},
      {{0, 0, 10, 80, 20, 0, 30, 100}, 2, {}},    // a U: two stretches in its upper rows
      {{0, 0, 50, 3, 100, 40}, 6, {0, 3, 100, 40}},  // a three-row tab on top dropped
  };
  ASSERT_EQ(polygon_self_intersects(slit.data(), static_cast<int32_t>(slit.size())), -1);
  for (const Case &c : cases) {
    Poly p = c.in;
    const int32_t n = polygon_from_rows(p.data(), static_cast<int32_t>(p.size()), c.sliver);
    if (c.out.empty()) {
      EXPECT_EQ(n, -1) << ::testing::PrintToString(c.in);
      EXPECT_EQ(p, c.in);
      continue;
    }
    ASSERT_GT(n, 0) << ::testing::PrintToString(c.in);
    p.resize(static_cast<size_t>(n));
    EXPECT_EQ(p, c.out) << ::testing::PrintToString(c.in);
    EXPECT_EQ(polygon_self_intersects(p.data(), n), 0) << ::testing::PrintToString(c.in);
  }
}

TEST(PolygonContainsPoint, LocatesPointsOfAnLShape) {
  struct Case {
    int32_t x, y, answer;
  };
  const Case cases[] = {
      {25, 75, POINT_INSIDE},   {50, 75, POINT_ON_SIDE},  {100, 50, POINT_ON_VERTEX},
      {75, 75, POINT_OUTSIDE},  {0, 50, POINT_ON_SIDE},   {75, 0, POINT_ON_SIDE},
      {-1, 50, POINT_OUTSIDE},  {99, 1, POINT_INSIDE},    {0, 100, POINT_ON_VERTEX},
      {50, 50, POINT_ON_VERTEX}, {101, 25, POINT_OUTSIDE}, {75, 50, POINT_ON_SIDE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(polygon_contains_point(c.x, c.y, kHexagonL.data(), 6), c.answer)
        << c.x << "," << c.y;
  }
}

TEST(PolygonRelation, ClassifiesPairsBothWays) {
  struct Case {
    Poly a, b;
    int32_t ab, ba;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, RELATION_OVERLAP, RELATION_OVERLAP},  // share a side
      {{10, 10, 20, 20}, {0, 0, 100, 100}, RELATION_INSIDE, RELATION_ENCLOSES},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, RELATION_DISJOINT, RELATION_DISJOINT},
      {{0, 0, 10, 10}, {0, 0, 10, 10}, RELATION_SAME, RELATION_SAME},
      {{0, 0, 10, 10}, {10, 0, 0, 10}, RELATION_SAME, RELATION_SAME},  // other direction
      {{0, 0, 50, 50}, {25, 25, 75, 75}, RELATION_OVERLAP, RELATION_OVERLAP},
      {kHexagonL, {60, 60, 90, 90}, RELATION_DISJOINT, RELATION_DISJOINT},  // in the notch
      {kHexagonL, {10, 10, 40, 90}, RELATION_ENCLOSES, RELATION_INSIDE},
      {kHexagonL, {40, 40, 60, 60}, RELATION_OVERLAP, RELATION_OVERLAP},
      {{0, 40, 100, 60}, {40, 0, 60, 100}, RELATION_OVERLAP, RELATION_OVERLAP},  // a cross
      // Inside, touching the outline along a side: still inside.
      {{0, 0, 10, 10}, {0, 0, 100, 100}, RELATION_INSIDE, RELATION_ENCLOSES},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(relation(c.a, c.b), c.ab)
        << ::testing::PrintToString(c.a) << " " << ::testing::PrintToString(c.b);
    EXPECT_EQ(relation(c.b, c.a), c.ba)
        << ::testing::PrintToString(c.b) << " " << ::testing::PrintToString(c.a);
  }
}

TEST(PolygonSideRelation, CutsTheSideAtTheOtherOutline) {
  const Poly r = {10, 10, 20, 20};
  EXPECT_EQ(polygon_side_relation(0, 15, 30, r.data(), 4, 1), SIDE_PARTLY);
  EXPECT_EQ(polygon_side_relation(12, 15, 18, r.data(), 4, 1), SIDE_INSIDE);
  EXPECT_EQ(polygon_side_relation(30, 15, 40, r.data(), 4, 1), SIDE_OUTSIDE);
  EXPECT_EQ(polygon_side_relation(10, 10, 20, r.data(), 4, 1), SIDE_INSIDE);  // on the outline
  EXPECT_EQ(polygon_side_relation(0, 15, 30, r.data(), 4, 0), SIDE_PARTLY);   // vertical
}

TEST(SideCrossings, SortsFromTheSegmentStart) {
  const Poly hexagon = {0, 0, 100, 50, 50, 100};
  int16_t out[3];
  // A horizontal segment at y = 25 crosses the vertical sides at x = 100 and x = 0.
  ASSERT_EQ(side_crossings(hexagon.data(), 6, 120, 25, -10, 1, out), 2);
  EXPECT_EQ(out[0], 100);
  EXPECT_EQ(out[1], 0);
  ASSERT_EQ(side_crossings(hexagon.data(), 6, -10, 25, 120, 1, out), 2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 100);
  // At y = 75 only x = 0 and x = 50 are crossed.
  ASSERT_EQ(side_crossings(hexagon.data(), 6, 120, 75, -10, 1, out), 2);
  EXPECT_EQ(out[0], 50);
  EXPECT_EQ(out[1], 0);
}

TEST(PolygonEdgeCrossings, KeepsTheNearestCrossing) {
  const Poly r = {0, 0, 10, 10};
  int32_t x = 99, y = 99, side = 99;
  EXPECT_EQ(polygon_edge_crossings(r.data(), 4, 20, 5, -5, 1, &x, &y, &side), 2);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(side, 1);
  EXPECT_EQ(polygon_edge_crossings(r.data(), 4, 5, 20, 30, 0, &x, &y, &side), 0);
  EXPECT_EQ(side, -1);
  EXPECT_EQ(x, 20);  // the segment's line is given even without a crossing
  // Vertical segment at x = 5 from y = -5 downwards: the top side (index 0) is nearest.
  EXPECT_EQ(polygon_edge_crossings(r.data(), 4, -5, 5, 30, 0, &x, &y, &side), 2);
  EXPECT_EQ(side, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(x, 5);
}

TEST(PolygonEdgeTable, MeasuresAreaInEitherDirection) {
  struct Case {
    Poly p;
    int32_t area;
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, 9},            // 10,000 / 1,024
      {{100, 0, 0, 100}, 9},            // right to left
      {{0, 0, 1, 1}, 1},                // a positive slab below one unit counts one
      {kHexagonL, 6},                   // 5,000 / 1,024 + 2,500 / 1,024
      {{-32768, -32768, 32767, 32767}, 4194176},  // a slab beyond 2^31 square pixels
  };
  for (const Case &c : cases) {
    std::vector<PolygonEdgeEntry> table(c.p.size() / 2);
    for (int32_t axis = 0; axis < 2; ++axis) {
      EXPECT_EQ(polygon_edge_table(c.p.data(), static_cast<int32_t>(c.p.size()), table.data(), axis),
                c.area)
          << ::testing::PrintToString(c.p) << " axis " << axis;
    }
  }
  PolygonEdgeEntry table[3];
  EXPECT_EQ(polygon_edge_table(kHexagonL.data(), 6, table, 1), 6);
  EXPECT_EQ(table[0].coordinate, 0);
  EXPECT_EQ(table[0].value, 4);
  EXPECT_EQ(table[1].coordinate, 50);
  EXPECT_EQ(table[1].value, 6);
  EXPECT_EQ(polygon_edge_table(kHexagonL.data(), 5, table, 1), -1);
}

TEST(PolygonAreaCentre, HalvesTheArea) {
  int32_t x = 0, y = 0;
  const Poly point = {7, 9};
  EXPECT_EQ(polygon_area_centre(point.data(), 2, &x, &y), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
  const Poly rect = {10, 20, 30, 60};
  EXPECT_EQ(polygon_area_centre(rect.data(), 4, &x, &y), 0);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(polygon_area_centre(kHexagonL.data(), 6, &x, &y), 0);
  EXPECT_EQ(x, 37);  // 0 + 50 x 3 / 4
  EXPECT_EQ(y, 37);
  EXPECT_EQ(polygon_area_centre(kHexagonL.data(), 5, &x, &y), -1);
  EXPECT_EQ(polygon_area_centre(kHexagonL.data(), 0, &x, &y), -1);
  // A first slab of no height and an area below two units: the halving slab adds nothing,
  // which must not divide by zero.
  const Poly flat = {0, 0, 10, 0, 5, 5};
  EXPECT_EQ(polygon_area_centre(flat.data(), 6, &x, &y), 0);
  EXPECT_EQ(y, 0);
}

}  // namespace
