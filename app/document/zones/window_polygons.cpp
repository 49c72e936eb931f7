/*
 * window_polygons.cpp: direction, type check and union of window polygons (see
 * window_polygons.h).
 *
 *   polygon_orient
 *   check_window_polygon
 *   polygon_union
 *
 * Notes on the union walk
 *  1. Both polygons are taken in the system's direction (copies are oriented first), so walking
 *     the outline of one keeps the inside on the right-hand side on screen; where the walk meets
 *     a side of the other polygon it enters the other, whose outline at that point leads
 *     outwards, and the walk goes on along that side.
 *  2. The walk starts at the left end of the topmost horizontal side of either polygon (the
 *     first polygon wins a tie); that polygon is "the first" from then on. It ends when it comes
 *     back onto the first polygon at a side before the one it left by (it passed the start), or
 *     when every side of the first polygon has been followed.
 *  3. A crossing at a vertex of the other polygon that ends the crossed side means that the
 *     other's next side runs along the walked side: the walk moves over to it at the walked
 *     side's end when it reaches further (and not into the walked polygon, which turns outwards
 *     there), and otherwise ignores the crossing.
 *  4. Searches after a switch start one pixel past the crossing, so that the side just left is
 *     not found again. Every step is counted and the walk gives up (-2) after four times the
 *     sides of both, so no input makes it run without end. Vertices are counted as they are
 *     reached; one that would bring the values to the room answers -1 before anything is
 *     written to out.
 *  5. A crossing where the other polygon's side leaves the walked side towards the inside of
 *     the walked polygon (a side of the other that ran along the walked line and turns inwards)
 *     is not a way out; the walk goes on past it. Coming back to the start vertex, by either
 *     outline, completes the walk.
 */
#include "app/document/zones/window_polygons.h"

#include <algorithm>
#include <cstring>

#include "app/document/document_state.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/zone_set.h"

namespace {

inline int32_t at(const int16_t *c, int32_t n, int32_t index) { return c[((index % n) + n) % n]; }

int16_t *window_values(const Layout *layout, int32_t i) {
  const LayoutWindow &w = layout->windows[i];
  return const_cast<int16_t *>(layout->coordinates + w.first_coordinate);
}

int32_t window_count_of(const Layout *layout, int32_t i) {
  return layout->windows[i].coordinate_count;
}

// Left, top, right, bottom of a polygon.
struct Box {
  int32_t left, top, right, bottom;
};

Box box_of(const int16_t *c, int32_t n) {
  Box box{c[0], c[1], c[0], c[1]};
  for (int32_t k = 0; k < n; k += 2) {
    box.left = std::min<int32_t>(box.left, c[k]);
    box.right = std::max<int32_t>(box.right, c[k]);
    box.top = std::min<int32_t>(box.top, c[k + 1]);
    box.bottom = std::max<int32_t>(box.bottom, c[k + 1]);
  }
  return box;
}

// The relation of a polygon (with its box) to window i: windows whose box does not even touch
// the polygon's are disjoint without a look at their sides, so one check costs about the
// Layout's coordinates rather than the polygon's size times the window count.
int32_t relation_to_window(const int16_t *values, int32_t count, const Box &box,
                           const Layout *layout, int32_t i) {
  const Box other = box_of(window_values(layout, i), window_count_of(layout, i));
  if (other.right < box.left || box.right < other.left || other.bottom < box.top ||
      box.bottom < other.top) {
    return RELATION_DISJOINT;
  }
  return polygon_relation(values, count, window_values(layout, i), window_count_of(layout, i));
}

}  // namespace

extern "C" int32_t polygon_orient(int16_t *values, int32_t count) {
  if (values == nullptr || count < 4 || count % 2 != 0) return 0;
  int32_t top = 1;
  for (int32_t j = 3; j < count; j += 2) {
    if (values[j] < values[top]) top = j;
  }
  if (values[top - 1] < at(values, count, top + 1)) return 0;
  for (int32_t j = 0; j <= count / 2 - 2; ++j) std::swap(values[j], values[count - 2 - j]);
  return 1;
}

extern "C" int32_t check_window_polygon(const int16_t *values, int32_t count, int32_t type,
                                        int32_t replaced_window, int32_t *result) {
  Layout *layout = current_layout();
  if (values == nullptr || result == nullptr || layout == nullptr || count < 4 || count % 2 != 0 ||
      count > POLYGON_MAX_VALUES || type < 0 || type >= LAYOUT_MAX_TYPES) {
    return CHECK_EMPTY;
  }
  const WindowType *types = document_state().zone_set.block->types;
  const WindowType &own = types[type];
  const int32_t windows = std::min<int32_t>(layout->window_count, LAYOUT_MAX_WINDOWS);
  result[0] = type;
  result[1] = -1;
  // 1, 2: the outline itself.
  if (count > 4 && polygon_self_intersects(values, count) != 0) return CHECK_SELF_INTERSECTS;
  PolygonEdgeEntry table[POLYGON_MAX_VALUES / 2];
  if (polygon_edge_table(values, count, table, 1) <= 0) return CHECK_EMPTY;
  const Box box = box_of(values, count);
  // 3: inside a window of the enclosing type.
  if (own.rule_flags & RULE_INSIDE_ENCLOSING) {
    const int32_t enclosing = window_type_enclosing(&own);
    bool enclosed = false;
    for (int32_t i = 0; i < windows && !enclosed; ++i) {
      if (i == replaced_window || layout->windows[i].type != enclosing) continue;
      enclosed = relation_to_window(values, count, box, layout, i) == RELATION_INSIDE;
    }
    if (!enclosed) {
      result[1] = enclosing;
      return CHECK_NOT_ENCLOSED;
    }
  }
  // 4: windows that must lie inside a window of this type keep one.
  for (int32_t i = 0; i < windows; ++i) {
    if (i == replaced_window) continue;
    const WindowType &dependent = types[layout->windows[i].type % LAYOUT_MAX_TYPES];
    if (!(dependent.rule_flags & RULE_INSIDE_ENCLOSING) || window_type_enclosing(&dependent) != type) {
      continue;
    }
    if (relation_to_window(values, count, box, layout, i) == RELATION_ENCLOSES) continue;
    bool kept = false;
    for (int32_t j = 0; j < windows && !kept; ++j) {
      if (j == i || j == replaced_window || layout->windows[j].type != type) continue;
      kept = polygon_relation(window_values(layout, i), window_count_of(layout, i),
                              window_values(layout, j), window_count_of(layout, j)) == RELATION_INSIDE;
    }
    if (!kept) {
      result[1] = layout->windows[i].type;
      return CHECK_LOSES_DEPENDENT;
    }
  }
  // 5: rectangles only.
  if (own.rule_flags & RULE_RECTANGLES_ONLY) {
    if (count > 4) return CHECK_NOT_RECTANGULAR;
    for (int32_t i = 0; i < windows; ++i) {
      if (i == replaced_window || layout->windows[i].type != type) continue;
      if (relation_to_window(values, count, box, layout, i) == RELATION_OVERLAP) return CHECK_NOT_RECTANGULAR;
    }
  }
  // 6: overlaps between text-like types, allowed only for two plain kinds of different subtypes.
  if (own.kind != 0 && own.kind != TYPE_KIND_GRAPHIC) {
    for (int32_t i = 0; i < windows; ++i) {
      const int32_t other_type = layout->windows[i].type;
      if (other_type == type) continue;
      const WindowType &other = types[other_type % LAYOUT_MAX_TYPES];
      if (other.kind == 0 || other.kind == TYPE_KIND_GRAPHIC) continue;
      if (own.kind == TYPE_KIND_TEXT && other.kind == TYPE_KIND_TEXT && own.subtype != other.subtype) {
        continue;
      }
      if (relation_to_window(values, count, box, layout, i) == RELATION_OVERLAP) {
        result[1] = other_type;
        return CHECK_FORBIDDEN_OVERLAP;
      }
    }
  }
  // 7, 8: relations to the windows of the same type.
  bool inside = false, overlaps = false, encloses = false;
  for (int32_t i = 0; i < CHECK_RESULT_SIZE; ++i) result[i] = -1;
  for (int32_t i = 0; i < windows; ++i) {
    if (i == replaced_window || layout->windows[i].type != type) continue;
    result[i] = relation_to_window(values, count, box, layout, i);
    inside = inside || result[i] == RELATION_INSIDE || result[i] == RELATION_SAME;
    overlaps = overlaps || result[i] == RELATION_OVERLAP;
    encloses = encloses || result[i] == RELATION_ENCLOSES;
  }
  if (inside) return CHECK_INSIDE_SAME_TYPE;
  if (overlaps) return 1;
  return encloses ? 2 : 0;
}

namespace {

struct Point {
  int32_t x, y;
};

struct WalkPolygon {
  int16_t c[POLYGON_MAX_VALUES];
  int32_t n;
  int32_t line(int32_t k) const { return at(c, n, k + 1); }
  int32_t from(int32_t k) const { return at(c, n, k); }
  int32_t to(int32_t k) const { return at(c, n, k + 2); }
};

Point point_on(int32_t k, int32_t along, int32_t line) {
  return k % 2 == 0 ? Point{along, line} : Point{line, along};
}

// Note 3: finds the crossing of side k of a, from pos towards the side's end, with a side of b
// at which the walk moves over to b. Answers 1 with the side of b to follow, the position on it
// to search from and the switch point; 0 when the side has no such crossing.
int32_t next_crossing(const WalkPolygon &a, int32_t k, int32_t pos, const WalkPolygon &b,
                      int32_t *b_side, int32_t *b_pos, Point *switch_point) {
  const int32_t line = a.line(k), end = a.to(k);
  const int32_t dir = end > a.from(k) ? 1 : -1;
  const int32_t parity = k % 2 == 0 ? 1 : 0;
  int32_t search = pos;
  while ((end - search) * dir >= 0) {
    int32_t cx = 0, cy = 0, side = -1;
    if (polygon_edge_crossings(b.c, b.n, search, line, end, parity, &cx, &cy, &side) == 0 ||
        side < 0) {
      return 0;
    }
    const int32_t along = k % 2 == 0 ? cx : cy;
    const bool vertex = polygon_contains_point(cx, cy, b.c, b.n) == POINT_ON_VERTEX;
    if (vertex && b.to(side) == line) {
      // The crossed side ends on the walked line; b's next side runs along it.
      const int32_t next = (side + 1) % b.n;
      const Point beyond = point_on(k, end + dir, line);
      if ((b.to(next) - end) * dir > 0 &&
          polygon_contains_point(beyond.x, beyond.y, a.c, a.n) != POINT_INSIDE) {
        *b_side = next;
        *b_pos = end + dir;
        *switch_point = point_on(k, end, line);
        return 1;
      }
      search = along + dir;
      continue;
    }
    // Note 5: a side of b that leaves the walked line into a's inside is not followed.
    const int32_t side_dir = b.to(side) > b.from(side) ? 1 : -1;
    const Point probe = point_on(side, line + side_dir, along);
    if (polygon_contains_point(probe.x, probe.y, a.c, a.n) == POINT_INSIDE) {
      search = along + dir;
      continue;
    }
    *b_side = side;
    *b_pos = line + side_dir;
    *switch_point = point_on(k, along, line);
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" int32_t polygon_union(const int16_t *first, int32_t first_count, const int16_t *second,
                                 int32_t second_count, int16_t *out, int32_t room) {
  if (first == nullptr || second == nullptr || out == nullptr) return -1;
  if (first_count < 4 || second_count < 4 || room < 4) return -1;
  if (first_count % 2 != 0 || second_count % 2 != 0 || first_count > POLYGON_MAX_VALUES ||
      second_count > POLYGON_MAX_VALUES) {
    return -1;
  }
  static WalkPolygon polygons[2];
  polygons[0].n = first_count;
  polygons[1].n = second_count;
  std::memcpy(polygons[0].c, first, sizeof(int16_t) * first_count);
  std::memcpy(polygons[1].c, second, sizeof(int16_t) * second_count);
  polygon_orient(polygons[0].c, polygons[0].n);
  polygon_orient(polygons[1].c, polygons[1].n);

  // Note 2: the start side.
  int32_t owner = -1, start = 0, best_y = 0, best_left = 0;
  for (int32_t p = 0; p < 2; ++p) {
    const WalkPolygon &poly = polygons[p];
    for (int32_t k = 0; k < poly.n; k += 2) {
      const int32_t y = poly.line(k), left = std::min(poly.from(k), poly.to(k));
      if (owner < 0 || y < best_y || (y == best_y && left < best_left)) {
        owner = p;
        start = k;
        best_y = y;
        best_left = left;
      }
    }
  }
  const WalkPolygon &a = polygons[owner];
  const WalkPolygon &b = polygons[1 - owner];

  static Point vertices[POLYGON_MAX_VALUES + 1];
  int32_t reached = 0;
  bool closed = false;  // the walk came back to the start vertex
  auto reach = [&](Point p) {
    if (reached > 0 && vertices[reached - 1].x == p.x && vertices[reached - 1].y == p.y) return true;
    if (reached > 1 && vertices[0].x == p.x && vertices[0].y == p.y) {
      closed = true;
      return true;
    }
    if (reached + 1 >= room) return false;
    vertices[reached++] = p;
    return true;
  };
  if (!reach(point_on(start, a.from(start), a.line(start)))) return -1;

  const int32_t step_limit = 4 * (a.n + b.n) + 16;
  int32_t steps = 0;
  int32_t followed = 0;  // sides of a followed from the start
  int32_t k = start;
  int32_t pos = a.from(start);
  bool done = false;
  while (!done) {
    if (++steps > step_limit) return -2;
    int32_t b_side = -1, b_pos = 0;
    Point switch_point{};
    if (!next_crossing(a, k, pos, b, &b_side, &b_pos, &switch_point)) {
      if (!reach(point_on(k, a.to(k), a.line(k)))) return -1;
      k = (k + 1) % a.n;
      pos = a.from(k);
      if (++followed >= a.n || closed) done = true;
      continue;
    }
    if (!reach(switch_point)) return -1;
    if (closed) break;
    const int32_t left_at = followed;
    // Walk along b until the way back into a.
    int32_t j = b_side, bpos = b_pos, b_sides = 0;
    for (;;) {
      if (++steps > step_limit || ++b_sides > b.n + 1) return -2;
      int32_t a_side = -1, a_pos = 0;
      Point back{};
      if (next_crossing(b, j, bpos, a, &a_side, &a_pos, &back)) {
        if (!reach(back)) return -1;
        if (closed) {
          done = true;
          break;
        }
        const int32_t entered = ((a_side - start) % a.n + a.n) % a.n;
        if (entered < left_at) {
          done = true;
        } else {
          followed = entered;
          k = a_side;
          pos = a_pos;
        }
        break;
      }
      if (!reach(point_on(j, b.to(j), b.line(j)))) return -1;
      if (closed) {
        done = true;
        break;
      }
      j = (j + 1) % b.n;
      bpos = b.from(j);
    }
  }
  // Drop vertices in the middle of a straight run (the walk writes switch points there).
  bool changed = true;
  while (changed && reached >= 3) {
    changed = false;
    for (int32_t i = 0; i < reached && reached >= 3; ++i) {
      const Point &p = vertices[(i + reached - 1) % reached];
      const Point &q = vertices[i];
      const Point &r = vertices[(i + 1) % reached];
      const bool same = p.x == q.x && p.y == q.y;
      const bool straight = (p.x == q.x && q.x == r.x) || (p.y == q.y && q.y == r.y);
      if (same || straight) {
        for (int32_t m = i + 1; m < reached; ++m) vertices[m - 1] = vertices[m];
        --reached;
        changed = true;
      }
    }
  }
  if (reached < 4 || reached % 2 != 0) return -2;
  // The alternating form needs a horizontal first side.
  int32_t first_vertex = vertices[0].y == vertices[1].y ? 0 : 1;
  for (int32_t i = 0; i < reached; i += 2) {
    const Point &v = vertices[(first_vertex + i) % reached];
    const Point &w = vertices[(first_vertex + i + 1) % reached];
    if (v.y != w.y) return -2;  // the outline does not alternate
    out[i] = static_cast<int16_t>(v.x);
    out[i + 1] = static_cast<int16_t>(v.y);
  }
  const int32_t removed = polygon_compact(out, reached);
  return removed == 4 ? -2 : reached - removed;
}
