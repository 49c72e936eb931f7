// Tests of window polygons: direction, the checks against types and windows, and the union.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/tests/zones_test_support.h"
#include "app/document/zones/window_polygons.h"

namespace {

using Poly = std::vector<int16_t>;

TEST(PolygonOrient, ReversesAgainstTheSystemsDirection) {
  struct Case {
    Poly in, out;
    int32_t answer;
  };
  const Case cases[] = {
      {{90, 10, 20, 50}, {20, 10, 90, 50}, 1},  // right, top, left, bottom
      {{20, 10, 90, 50}, {20, 10, 90, 50}, 0},
      {{50, 50, 100, 0, 0, 100}, {0, 0, 100, 50, 50, 100}, 1},  // the L-shape backwards
      // Two horizontal sides at the smallest y: the earlier one (0 -> 10) decides.
      {{0, 0, 10, 20, 30, 0, 40, 50}, {0, 0, 10, 20, 30, 0, 40, 50}, 0},
  };
  for (const Case &c : cases) {
    Poly p = c.in;
    EXPECT_EQ(polygon_orient(p.data(), static_cast<int32_t>(p.size())), c.answer)
        << ::testing::PrintToString(c.in);
    EXPECT_EQ(p, c.out) << ::testing::PrintToString(c.in);
  }
}

class WindowCheckTest : public ZonesTest {
 protected:
  int32_t check(Poly p, int32_t type, int32_t replaced = -1) {
    return check_window_polygon(p.data(), static_cast<int32_t>(p.size()), type, replaced, result);
  }
  int32_t result[CHECK_RESULT_SIZE];
};

TEST_F(WindowCheckTest, DefaultTypes) {
  const int32_t text = find_zone_class(ZONE_CLASS_TEXT), table = find_zone_class(ZONE_CLASS_TABLE);
  ASSERT_EQ(add(table, {100, 100, 500, 500}), 0);
  EXPECT_EQ(check({200, 200, 600, 600}, text), 0);  // Text over Table is accepted
  ASSERT_EQ(add(text, {1000, 100, 1400, 500}), 1);
  EXPECT_EQ(check({1100, 200, 1300, 400}, text), CHECK_INSIDE_SAME_TYPE);
  EXPECT_EQ(result[1], RELATION_INSIDE);
  EXPECT_EQ(result[0], -1);  // the Table window is not of the type
  EXPECT_EQ(check({1000, 100, 1400, 500}, text), CHECK_INSIDE_SAME_TYPE);  // the same outline
  ASSERT_EQ(add(text, {1500, 100, 1600, 200}), 2);
  EXPECT_EQ(check({900, 50, 1700, 600}, text), 2);  // around two Text windows
  EXPECT_EQ(result[1], RELATION_ENCLOSES);
  EXPECT_EQ(result[2], RELATION_ENCLOSES);
  EXPECT_EQ(check({1300, 50, 1550, 150}, text), 1);  // overlaps both: merge
  EXPECT_EQ(check({10, 10, 10, 50}, text), CHECK_EMPTY);
  EXPECT_EQ(check({0, 0, 100, 50, -20, 100, 50, 20}, text), CHECK_SELF_INTERSECTS);
}

TEST_F(WindowCheckTest, TypeRules) {
  WindowType *types = document_state().zone_set.block->types;
  // A rectangles-only type (Graphic here) refuses an L-shape and overlaps among its windows.
  types[1].rule_flags = RULE_RECTANGLES_ONLY;
  EXPECT_EQ(check({0, 0, 100, 50, 50, 100}, 1), CHECK_NOT_RECTANGULAR);
  EXPECT_EQ(result[0], 1);
  ASSERT_EQ(add(1, {0, 0, 100, 100}), 0);
  EXPECT_EQ(check({50, 50, 150, 150}, 1), CHECK_NOT_RECTANGULAR);
  // A second plain-text type may not overlap Text; Table may.
  WindowType &notes = types[document_state().zone_set.table_counts[0]++];
  std::snprintf(notes.display_name, sizeof notes.display_name, "Notes");
  notes.kind = TYPE_KIND_TEXT;
  notes.display = 0x91;
  ASSERT_EQ(add(0, {300, 300, 400, 400}), 1);
  EXPECT_EQ(check({350, 350, 450, 450}, 3), CHECK_FORBIDDEN_OVERLAP);
  EXPECT_EQ(result[1], 0);
  // A type that must lie inside a Graphic window.
  notes.rule_flags = RULE_INSIDE_ENCLOSING;
  set_window_type_reference(notes.enclosing, zone_tables[0].base + 1 * sizeof(WindowType));
  EXPECT_EQ(window_type_enclosing(&notes), 1);
  EXPECT_EQ(check({500, 500, 600, 600}, 3), CHECK_NOT_ENCLOSED);
  EXPECT_EQ(result[1], 1);
  EXPECT_GE(check({10, 10, 40, 40}, 3), 0);
  ASSERT_EQ(add(3, {10, 10, 40, 40}), 2);
  // Moving the Graphic window away would leave the Notes window without one.
  EXPECT_EQ(check({200, 0, 290, 90}, 1, 0), CHECK_LOSES_DEPENDENT);
  EXPECT_EQ(result[1], 3);
  EXPECT_GE(check({0, 0, 90, 90}, 1, 0), 0);
}

TEST(PolygonUnion, CornerOverlapGivesTheEightVertexOutline) {
  const Poly low = {0, 10, 50, 60}, high = {30, 0, 80, 40};
  const Poly expected = {30, 0, 80, 40, 50, 60, 0, 10};
  int16_t out[16];
  EXPECT_EQ(polygon_union(low.data(), 4, high.data(), 4, out, 16), 8);
  EXPECT_EQ(Poly(out, out + 8), expected);
  EXPECT_EQ(polygon_union(high.data(), 4, low.data(), 4, out, 16), 8);
  EXPECT_EQ(Poly(out, out + 8), expected);
  EXPECT_EQ(polygon_union(low.data(), 4, high.data(), 4, out, 9), 8);
}

TEST(PolygonUnion, SharedLinesAndContainment) {
  struct Case {
    Poly a, b, out;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 0, 20, 5}, {0, 0, 20, 5, 10, 10}},  // top sides on one line
      {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
      {{0, 0, 100, 100}, {20, 20, 40, 40}, {0, 0, 100, 100}},
      {{0, 0, 100, 50, 50, 100}, {40, 40, 80, 80}, {0, 0, 100, 50, 80, 80, 50, 100}},
      {{0, 20, 100, 40}, {40, 0, 60, 100}, {40, 0, 60, 20, 100, 40, 60, 100, 40, 40, 0, 20}},
  };
  for (const Case &c : cases) {
    int16_t out[64];
    const int32_t n = polygon_union(c.a.data(), static_cast<int32_t>(c.a.size()), c.b.data(),
                                    static_cast<int32_t>(c.b.size()), out, 64);
    ASSERT_GT(n, 0) << ::testing::PrintToString(c.a) << ::testing::PrintToString(c.b);
    EXPECT_EQ(Poly(out, out + n), c.out) << ::testing::PrintToString(c.a) << ::testing::PrintToString(c.b);
  }
}

TEST(PolygonUnion, RefusesWhatDoesNotFit) {
  const Poly low = {0, 10, 50, 60}, high = {30, 0, 80, 40};
  int16_t out[12];
  for (int16_t &v : out) v = 0x5A5A;
  EXPECT_EQ(polygon_union(low.data(), 4, high.data(), 4, out, 8), -1);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], 0x5A5A) << i;  // nothing written at all
  EXPECT_EQ(polygon_union(low.data(), 2, high.data(), 4, out, 12), -1);
  EXPECT_EQ(polygon_union(low.data(), 4, high.data(), 4, out, 3), -1);
}

}  // namespace

namespace {

// Every pair of rectangles on a small grid that overlap with some area or share part of a side:
// the union's outline does not touch itself, and a point off the grid lines lies inside it
// exactly when it lies inside one of the two rectangles. (Rectangles that meet at a corner only
// also count as overlapping; their union is the outline of both, touching itself there.)
const int16_t kGridSteps[] = {0, 20, 40, 60};

std::vector<Poly> grid_rectangles() {
  std::vector<Poly> rectangles;
  for (int16_t l : kGridSteps)
    for (int16_t r : kGridSteps)
      for (int16_t t : kGridSteps)
        for (int16_t b : kGridSteps)
          if (l < r && t < b) rectangles.push_back({l, t, r, b});
  return rectangles;
}

// Whether a point off the grid lines lies inside the union exactly when it lies inside a or b.
::testing::AssertionResult covers_both(const int16_t *out, int32_t n, const Poly &a, const Poly &b) {
  for (int32_t x = -5; x <= 65; x += 10) {
    for (int32_t y = -5; y <= 65; y += 10) {
      const bool in_union = polygon_contains_point(x, y, out, n) != POINT_OUTSIDE;
      const bool in_either =
          polygon_contains_point(x, y, a.data(), static_cast<int32_t>(a.size())) != POINT_OUTSIDE ||
          polygon_contains_point(x, y, b.data(), static_cast<int32_t>(b.size())) != POINT_OUTSIDE;
      if (in_union != in_either) {
        return ::testing::AssertionFailure() << ::testing::PrintToString(a) << " "
                                             << ::testing::PrintToString(b) << " at " << x << "," << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(PolygonUnion, CoversExactlyTheTwoRectanglesOnAGrid) {
  const std::vector<Poly> rectangles = grid_rectangles();
  int32_t unions = 0;
  for (const Poly &a : rectangles) {
    for (const Poly &b : rectangles) {
      if (polygon_relation(a.data(), 4, b.data(), 4) != RELATION_OVERLAP) continue;
      const int16_t left = std::max(a[0], b[0]), right = std::min(a[2], b[2]);
      const int16_t top = std::max(a[1], b[1]), bottom = std::min(a[3], b[3]);
      if (left == right && top == bottom) continue;  // a corner only
      int16_t out[64];
      const int32_t n = polygon_union(a.data(), 4, b.data(), 4, out, 64);
      ASSERT_GE(n, 4) << ::testing::PrintToString(a) << ::testing::PrintToString(b);
      ++unions;
      EXPECT_EQ(polygon_self_intersects(out, n), 0)
          << ::testing::PrintToString(a) << ::testing::PrintToString(b);
      ASSERT_TRUE(covers_both(out, n, a, b));
    }
  }
  EXPECT_EQ(unions, 262 + 416);
}

// Every L-shaped hexagon on the grid (in the system's direction) against every rectangle it
// overlaps, in both orders: the union covers exactly the two (the walk must not follow the
// rectangle into the L where the L turns outwards).
TEST(PolygonUnion, CoversExactlyAnLShapeAndARectangle) {
  std::vector<Poly> shapes;
  for (int16_t a : kGridSteps)
    for (int16_t b : kGridSteps)
      for (int16_t c : kGridSteps)
        for (int16_t d : kGridSteps)
          for (int16_t e : kGridSteps)
            for (int16_t f : kGridSteps) {
              Poly p = {a, b, c, d, e, f};
              if (a == c || c == e || e == a || b == d || d == f || f == b) continue;
              if (polygon_self_intersects(p.data(), 6) != 0) continue;
              Poly turned = p;
              if (polygon_orient(turned.data(), 6) != 0) continue;
              shapes.push_back(p);
            }
  ASSERT_EQ(shapes.size(), 192u);
  int32_t unions = 0;
  for (const Poly &shape : shapes) {
    for (const Poly &rectangle : grid_rectangles()) {
      for (int order = 0; order < 2; ++order) {
        const Poly &p = order == 0 ? shape : rectangle;
        const Poly &q = order == 0 ? rectangle : shape;
        const int32_t np = static_cast<int32_t>(p.size()), nq = static_cast<int32_t>(q.size());
        if (polygon_relation(p.data(), np, q.data(), nq) != RELATION_OVERLAP) continue;
        int16_t out[64];
        const int32_t n = polygon_union(p.data(), np, q.data(), nq, out, 64);
        ASSERT_GE(n, 4) << ::testing::PrintToString(p) << ::testing::PrintToString(q);
        ++unions;
        ASSERT_TRUE(covers_both(out, n, shape, rectangle));
      }
    }
  }
  EXPECT_EQ(unions, 8544);
}

}  // namespace
