/*
 * polygon_geometry.cpp: integer geometry of rectilinear window polygons (see polygon_geometry.h).
 *
 *   polygon_compact, polygon_self_intersects, polygon_contains_point
 *   side_crossings, polygon_side_relation, polygon_relation
 *   polygon_edge_crossings, polygon_edge_table, polygon_area_centre
 *   polygon_from_rows
 *
 * Notes
 *  1. Indexes of sides wrap: the extent end of side n - 2 is c(0), the line of side n - 1 is
 *     c(0) and its extent runs from c(n - 1) to c(1). value_at does the wrapping.
 *  2. A side's relation to a polygon cuts the side at every perpendicular side of the polygon
 *     that it meets and judges each piece by its middle, so a piece lying on the other's outline
 *     counts as inside: two rectangles sharing part of a side overlap.
 *  3. The edge table sums slabs between consecutive coordinates of one axis; the cross-section
 *     changes at each coordinate by the signed length of the side there, its sign fixed by the
 *     first (smallest) side so that either direction of the outline gives a positive area. Slab
 *     areas are computed in 64 bits (a slab of a page can exceed 2^31 square pixels). Equal
 *     coordinates keep their order in the polygon, so that a degenerate outline always gives the
 *     same table.
 *  4. Two polygons whose bounding boxes neither overlap nor touch are disjoint without a look at
 *     their sides; the zone set relates every new window to every window there, so most pairs
 *     end here.
 *  5. Rebuilding an outline from its rows. An outline whose sides touch (a slit a few rows high
 *     cut into a zone, its two sides on one row) is cut into bands between the rows where it
 *     turns; each band must be one stretch, and bands lower than `sliver` rows are dropped (the
 *     band above is taken down to the next one). What is left must join band to band; its
 *     outline is written anew: the first band's top, the right ends down, the last band's bottom
 *     and the left ends up. -1 leaves the values as they were.
 */
#include "app/document/zones/polygon_geometry.h"

#include <algorithm>

namespace {

inline int32_t value_at(const int16_t *c, int32_t n, int32_t index) {
  return c[((index % n) + n) % n];
}

inline bool between(int32_t v, int32_t a, int32_t b) {  // inclusive, either order
  return a <= b ? (a <= v && v <= b) : (b <= v && v <= a);
}

inline bool strictly_between(int32_t v, int32_t a, int32_t b) {
  return a <= b ? (a < v && v < b) : (b < v && v < a);
}

bool valid_polygon(const int16_t *c, int32_t n) {
  return c != nullptr && n >= 4 && n % 2 == 0 && n <= POLYGON_MAX_VALUES;
}

}  // namespace

extern "C" int32_t polygon_compact(int16_t *c, int32_t n) {
  if (c == nullptr || n < 4 || n % 2 != 0) return 0;
  int32_t removed = 0;
  int32_t m = n;
  for (int32_t i = 0; i < m - 2;) {
    if (c[i] != c[i + 2]) {
      ++i;
      continue;
    }
    if (n == 4) return 4;
    // Side i has no length: drop c(i+1) and c(i+2), so that c(i) meets c(i+3), then look again
    // one place back, where the newly adjacent coordinates may be equal too.
    for (int32_t k = i + 3; k < m; ++k) c[k - 2] = c[k];
    removed += 2;
    m -= 2;
    i = i < 2 ? 0 : i - 1;
  }
  if (m >= 4 && c[0] == c[m - 2]) {
    if (n == 4) return 4;
    removed += 2;
  } else if (m >= 4 && c[1] == c[m - 1]) {
    if (n == 4) return 4;
    c[0] = c[m - 2];
    removed += 2;
  }
  return removed;
}

extern "C" int32_t polygon_self_intersects(const int16_t *c, int32_t n) {
  if (!valid_polygon(c, n)) return 0;
  for (int32_t i = 0; i <= n - 4; ++i) {
    const int32_t a = c[i], b = c[i + 2], line = c[i + 1];
    if (a == b) continue;
    // The first side compared skips sides joined to side i through zero-length sides; the last
    // leaves out side n - 1 for side 0 (they share vertex 0) and zero-length sides at the end.
    int32_t j = i + 2;
    int32_t k = i == 0 ? n - 1 : n;
    while (j < k && value_at(c, n, j - 1) == value_at(c, n, j + 1)) ++j;
    while (k > j && value_at(c, n, k) == value_at(c, n, k + 2)) --k;
    for (; j < k; ++j) {
      const int32_t lo = value_at(c, n, j), hi = value_at(c, n, j + 2);
      if (lo == hi) continue;
      const int32_t other_line = value_at(c, n, j + 1);
      if ((j - i) % 2 != 0) {
        if (between(line, lo, hi) && between(other_line, a, b)) return -1;
      } else if (line == other_line) {
        const int32_t amin = std::min(a, b), amax = std::max(a, b);
        const int32_t bmin = std::min(lo, hi), bmax = std::max(lo, hi);
        if (amin <= bmax && bmin <= amax) return -1;
      }
    }
  }
  return 0;
}

extern "C" int32_t polygon_contains_point(int32_t x, int32_t y, const int16_t *c, int32_t n) {
  if (!valid_polygon(c, n)) return POINT_OUTSIDE;
  for (int32_t k = 0; k < n; k += 2) {
    const int32_t x0 = c[k], y0 = c[k + 1], x1 = value_at(c, n, k + 2), y1 = value_at(c, n, k + 3);
    if ((x == x0 && y == y0) || (x == x1 && y == y0)) return POINT_ON_VERTEX;
    if (y == y0 && strictly_between(x, x0, x1)) return POINT_ON_SIDE;
    if (x == x1 && strictly_between(y, y0, y1)) return POINT_ON_SIDE;
  }
  // Vertices in each open quadrant around the point; an odd count in any of them puts the
  // point inside.
  int32_t quadrant[4] = {0, 0, 0, 0};
  for (int32_t k = 0; k < n; k += 2) {
    const int32_t vy = c[k + 1];
    const int32_t vx[2] = {c[k], value_at(c, n, k + 2)};
    for (int32_t vxi : vx) {
      if (vxi == x || vy == y) continue;
      quadrant[(vxi > x ? 2 : 0) + (vy > y ? 1 : 0)]++;
    }
  }
  for (int32_t q : quadrant) {
    if (q % 2 != 0) return POINT_INSIDE;
  }
  return POINT_OUTSIDE;
}

extern "C" int32_t side_crossings(const int16_t *other, int32_t other_n, int32_t start,
                                  int32_t line, int32_t end, int32_t parity, int16_t *out) {
  if (!valid_polygon(other, other_n) || out == nullptr || (parity != 0 && parity != 1)) return 0;
  int32_t count = 0;
  for (int32_t k = parity; k < other_n; k += 2) {
    const int32_t side_line = value_at(other, other_n, k + 1);
    if (!between(side_line, start, end)) continue;
    if (!between(line, other[k], value_at(other, other_n, k + 2))) continue;
    out[count++] = static_cast<int16_t>(side_line);
  }
  if (start < end) {
    std::sort(out, out + count, [](int16_t p, int16_t q) { return p < q; });
  } else {
    std::sort(out, out + count, [](int16_t p, int16_t q) { return p > q; });
  }
  return count;
}

extern "C" int32_t polygon_side_relation(int32_t start, int32_t line, int32_t end,
                                         const int16_t *other, int32_t other_n,
                                         int32_t horizontal) {
  if (!valid_polygon(other, other_n)) return SIDE_OUTSIDE;
  // Note 2: the side is cut at the other polygon's perpendicular sides.
  int16_t points[POLYGON_MAX_VALUES / 2 + 2];
  points[0] = static_cast<int16_t>(start);
  const int32_t crossings =
      side_crossings(other, other_n, start, line, end, horizontal ? 1 : 0, points + 1);
  points[crossings + 1] = static_cast<int16_t>(end);
  bool any_outside = false, any_inside = false;
  for (int32_t p = 0; p <= crossings; ++p) {
    const int32_t middle = (static_cast<int32_t>(points[p]) + points[p + 1]) / 2;
    const int32_t place = horizontal ? polygon_contains_point(middle, line, other, other_n)
                                     : polygon_contains_point(line, middle, other, other_n);
    if (place == POINT_OUTSIDE) {
      any_outside = true;
    } else {
      any_inside = true;
    }
  }
  if (!any_inside) return SIDE_OUTSIDE;
  if (!any_outside) return SIDE_INSIDE;
  return SIDE_PARTLY;
}

namespace {

// Left, top, right and bottom of a polygon's vertices.
void bounding_box(const int16_t *c, int32_t n, int32_t box[4]) {
  box[0] = box[2] = c[0];
  box[1] = box[3] = c[1];
  for (int32_t k = 0; k < n; ++k) {
    box[k % 2] = std::min<int32_t>(box[k % 2], c[k]);
    box[2 + k % 2] = std::max<int32_t>(box[2 + k % 2], c[k]);
  }
}

// Whether every side of p lies outside q (*all_out) and whether every side lies inside or on q
// (*all_in).
void classify_sides(const int16_t *p, int32_t np, const int16_t *q, int32_t nq, bool *all_out,
                    bool *all_in) {
  *all_out = true;
  *all_in = true;
  for (int32_t k = 0; k < np; ++k) {
    const int32_t relation = polygon_side_relation(p[k], value_at(p, np, k + 1),
                                                   value_at(p, np, k + 2), q, nq, k % 2 == 0);
    if (relation != SIDE_OUTSIDE) *all_out = false;
    if (relation != SIDE_INSIDE) *all_in = false;
  }
}

}  // namespace

extern "C" int32_t polygon_relation(const int16_t *a, int32_t na, const int16_t *b, int32_t nb) {
  if (!valid_polygon(a, na) || !valid_polygon(b, nb)) return RELATION_DISJOINT;
  // Note 4: bounding boxes apart, not even touching.
  int32_t box_a[4], box_b[4];
  bounding_box(a, na, box_a);
  bounding_box(b, nb, box_b);
  if (box_a[2] < box_b[0] || box_b[2] < box_a[0] || box_a[3] < box_b[1] || box_b[3] < box_a[1]) {
    return RELATION_DISJOINT;
  }
  bool a_out, a_in, b_out, b_in;
  classify_sides(a, na, b, nb, &a_out, &a_in);
  classify_sides(b, nb, a, na, &b_out, &b_in);
  if (a_out && b_out) return RELATION_DISJOINT;
  if (a_in && b_in) return RELATION_SAME;
  if (b_in) return RELATION_ENCLOSES;
  if (a_in) return RELATION_INSIDE;
  return RELATION_OVERLAP;
}

extern "C" int32_t polygon_edge_crossings(const int16_t *c, int32_t n, int32_t start,
                                          int32_t line, int32_t end, int32_t parity,
                                          int32_t *out_x, int32_t *out_y, int32_t *out_side) {
  if (out_side != nullptr) *out_side = -1;
  if (!valid_polygon(c, n) || out_x == nullptr || out_y == nullptr ||
      (parity != 0 && parity != 1)) {
    return 0;
  }
  int32_t *along = parity == 1 ? out_x : out_y;
  *(parity == 1 ? out_y : out_x) = line;
  int32_t count = 0;
  int32_t best_distance = 0;
  for (int32_t k = parity; k < n; k += 2) {
    const int32_t side_line = value_at(c, n, k + 1);
    if (!between(side_line, start, end)) continue;
    if (!between(line, c[k], value_at(c, n, k + 2))) continue;
    const int32_t distance = side_line > start ? side_line - start : start - side_line;
    if (count == 0 || distance < best_distance) {
      best_distance = distance;
      *along = side_line;
      if (out_side != nullptr) *out_side = k;
    }
    ++count;
  }
  return count;
}

extern "C" int32_t polygon_edge_table(const int16_t *c, int32_t n, PolygonEdgeEntry *table,
                                      int32_t axis) {
  if (!valid_polygon(c, n) || table == nullptr || (axis != 0 && axis != 1)) return -1;
  const int32_t count = n / 2;
  for (int32_t p = 0; p < count; ++p) {
    table[p].coordinate = c[axis + 2 * p];
    table[p].value = axis + 2 * p;
  }
  std::sort(table, table + count, [](const PolygonEdgeEntry &p, const PolygonEdgeEntry &q) {
    return p.coordinate != q.coordinate ? p.coordinate < q.coordinate : p.value < q.value;
  });
  // Note 3: the signed length of the side at coordinate index j runs from c(j-1) to c(j+1).
  auto side_length = [&](int32_t j) { return value_at(c, n, j + 1) - value_at(c, n, j - 1); };
  const int32_t first = side_length(table[0].value);
  const int64_t sign = first < 0 ? -1 : 1;
  int64_t width = 0;
  int64_t total = 0;
  for (int32_t p = 0; p < count; ++p) {
    width += sign * side_length(table[p].value);
    if (p + 1 < count) {
      int64_t slab = width * (static_cast<int64_t>(table[p + 1].coordinate) - table[p].coordinate);
      if (slab > 0 && slab < 1024) slab = 1024;
      total += slab / 1024;
    }
    table[p].value = static_cast<int32_t>(total);
  }
  return static_cast<int32_t>(total);
}

namespace {

// The coordinate of one axis that halves the area; answers false when the table cannot be built.
bool halving_coordinate(const int16_t *c, int32_t n, int32_t axis, int32_t *out) {
  PolygonEdgeEntry table[POLYGON_MAX_VALUES / 2];
  const int32_t total = polygon_edge_table(c, n, table, axis);
  if (total < 0) return false;
  const int32_t count = n / 2;
  const int64_t half = total / 2;
  int32_t p = 0;
  while (p + 1 < count && table[p].value < half) ++p;
  const int64_t previous = p == 0 ? 0 : table[p - 1].value;
  const int64_t here = table[p].coordinate;
  const int64_t next = p + 1 < count ? table[p + 1].coordinate : here;
  // A slab that adds nothing (an area below one unit) leaves the coordinate where it is instead
  // of dividing by zero.
  if (table[p].value == previous) {
    *out = static_cast<int32_t>(here);
  } else {
    *out = static_cast<int32_t>(here + (next - here) * (half - previous) / (table[p].value - previous));
  }
  return true;
}

}  // namespace

extern "C" int32_t polygon_area_centre(const int16_t *c, int32_t n, int32_t *out_x,
                                       int32_t *out_y) {
  if (c == nullptr || out_x == nullptr || out_y == nullptr || n < 2 || n % 2 != 0 ||
      n > POLYGON_MAX_VALUES) {
    return -1;
  }
  if (n == 2) {
    *out_x = c[0];
    *out_y = c[1];
    return 0;
  }
  if (n == 4) {
    *out_x = (static_cast<int32_t>(c[0]) + c[2]) / 2;
    *out_y = (static_cast<int32_t>(c[1]) + c[3]) / 2;
    return 0;
  }
  if (!halving_coordinate(c, n, 1, out_y) || !halving_coordinate(c, n, 0, out_x)) return -1;
  return 0;
}

/* Note 5. */
extern "C" int32_t polygon_from_rows(int16_t *c, int32_t n, int32_t sliver) {
  if (!valid_polygon(c, n)) return -1;
  // The rows where the outline turns, sorted and made unique.
  int32_t rows[POLYGON_MAX_VALUES / 2];
  int32_t row_count = 0;
  for (int32_t k = 1; k < n; k += 2) rows[row_count++] = c[k];
  std::sort(rows, rows + row_count);
  row_count = static_cast<int32_t>(std::unique(rows, rows + row_count) - rows);
  if (row_count < 2) return -1;
  // Each band between two such rows: the one stretch that the vertical sides crossing its middle
  // close (side at x = c(2e) from y = c(2e - 1) to y = c(2e + 1)); slivers dropped.
  struct Band {
    int32_t top, bottom, left, right;
  };
  Band bands[POLYGON_MAX_VALUES / 2];
  int32_t band_count = 0;
  for (int32_t j = 0; j + 1 < row_count; ++j) {
    const int32_t top = rows[j], bottom = rows[j + 1];
    if (bottom - top < sliver) continue;
    int32_t crossing[POLYGON_MAX_VALUES / 2];
    int32_t crossings = 0;
    for (int32_t e = 0; e < n; e += 2) {
      const int32_t from = value_at(c, n, e - 1), to = value_at(c, n, e + 1);
      if (std::min(from, to) <= top && bottom <= std::max(from, to) && from != to) crossing[crossings++] = c[e];
    }
    if (crossings != 2) return -1;  // no stretch, or more than one: not one window's rows
    const Band b{top, bottom, std::min(crossing[0], crossing[1]), std::max(crossing[0], crossing[1])};
    if (band_count > 0) {
      Band &last = bands[band_count - 1];
      if (b.right <= last.left || last.right <= b.left) return -1;  // pieces that do not join
      if (b.left == last.left && b.right == last.right) {
        last.bottom = b.bottom;
        continue;
      }
      if (b.top != last.bottom) last.bottom = b.top;  // a dropped sliver closed up
    }
    bands[band_count++] = b;
  }
  if (band_count == 0) return -1;
  int32_t pairs = 2;
  for (int32_t j = 1; j < band_count; ++j)
    pairs += (bands[j].right != bands[j - 1].right ? 1 : 0) + (bands[j].left != bands[j - 1].left ? 1 : 0);
  if (2 * pairs > n) return -1;
  // The outline: the top side from the first band's left, down the right side, the bottom side
  // and up the left side; each (x, y) pair starts a horizontal side.
  int32_t m = 0;
  c[m++] = static_cast<int16_t>(bands[0].left), c[m++] = static_cast<int16_t>(bands[0].top);
  for (int32_t j = 1; j < band_count; ++j)
    if (bands[j].right != bands[j - 1].right)
      c[m++] = static_cast<int16_t>(bands[j - 1].right), c[m++] = static_cast<int16_t>(bands[j].top);
  c[m++] = static_cast<int16_t>(bands[band_count - 1].right), c[m++] = static_cast<int16_t>(bands[band_count - 1].bottom);
  for (int32_t j = band_count - 1; j >= 1; --j)
    if (bands[j].left != bands[j - 1].left)
      c[m++] = static_cast<int16_t>(bands[j].left), c[m++] = static_cast<int16_t>(bands[j].top);
  return m;
}
