/*
 * polygon_geometry.h: integer geometry of rectilinear window polygons.
 *
 * A polygon is an array of n 16-bit signed coordinates c0 ... c(n-1), n even and at least 4, in
 * page pixels, in the alternating form: vertex k is (c(2*((k+1)/2) mod n), c(2*(k/2) + 1)), so
 * each coordinate moves one of x and y. Side k runs from vertex k to vertex k + 1: even sides are
 * horizontal (x from c(k) to c(k+2) at y = c(k+1)), odd sides vertical (y from c(k) to c(k+2) at
 * x = c(k+1)), indexes taken mod n. c(k) and c(k+2) are the side's extent, c(k+1) its line. A
 * rectangle is (left, top, right, bottom).
 *
 *   polygon_compact          drop zero-length sides in place; answers the coordinates removed
 *                            (4 for a degenerate rectangle, which the caller drops)
 *   polygon_self_intersects  -1 when two sides that are not neighbours touch, cross or overlap
 *   polygon_contains_point   3 a vertex, 2 on a side, 1 inside, 0 outside
 *   polygon_side_relation    one side against another polygon: 0 outside, 1 inside or on its
 *                            boundary, 2 partly inside
 *   polygon_relation         A against B: 0 disjoint, 1 the same area, 2 B inside A, 3 A inside
 *                            B, 4 partial overlap
 *   side_crossings           the lines of a polygon's sides of one parity that cross a segment,
 *                            sorted from the segment's start towards its end
 *   polygon_edge_crossings   the crossing nearest to a segment's start (for the union walk)
 *   polygon_edge_table       cumulative area table along one axis; the area in 1,024 px units
 *   polygon_area_centre      the point that halves the area in x and in y
 *   polygon_from_rows        an outline whose sides touch rebuilt from its bands of rows, bands
 *                            lower than a sliver dropped; the new count or -1 (c unchanged)
 *
 * "Parity" p selects the sides with index k mod 2 = p: p = 1 (vertical sides) is what a
 * horizontal segment crosses, p = 0 what a vertical one crosses. All arithmetic is on 32-bit
 * integers; nothing here allocates or calls the operating system, so the library serves the zone
 * set, the zone editor and the imaging layer's region masks alike.
 */
#ifndef QUILLORA_APP_DOCUMENT_ZONES_POLYGON_GEOMETRY_H
#define QUILLORA_APP_DOCUMENT_ZONES_POLYGON_GEOMETRY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most coordinates a window polygon holds (the Layout's coordinate slots). */
enum { POLYGON_MAX_VALUES = 1024 };

/* One entry of the edge table: a coordinate, then (after the build) the running area total in
 * units of 1,024 square pixels up to the next coordinate. */
typedef struct PolygonEdgeEntry {
  int32_t coordinate;
  int32_t value;
} PolygonEdgeEntry;

enum PointPlace { POINT_OUTSIDE = 0, POINT_INSIDE = 1, POINT_ON_SIDE = 2, POINT_ON_VERTEX = 3 };

enum PolygonRelation {
  RELATION_DISJOINT = 0,
  RELATION_SAME = 1,
  RELATION_ENCLOSES = 2, /* the second polygon lies inside the first */
  RELATION_INSIDE = 3,   /* the first polygon lies inside the second */
  RELATION_OVERLAP = 4
};

enum SideRelation { SIDE_OUTSIDE = 0, SIDE_INSIDE = 1, SIDE_PARTLY = 2 };

int32_t polygon_compact(int16_t *c, int32_t n);
int32_t polygon_self_intersects(const int16_t *c, int32_t n);
int32_t polygon_contains_point(int32_t x, int32_t y, const int16_t *c, int32_t n);
int32_t polygon_side_relation(int32_t start, int32_t line, int32_t end, const int16_t *other,
                              int32_t other_n, int32_t horizontal);
int32_t polygon_relation(const int16_t *a, int32_t na, const int16_t *b, int32_t nb);
/* out must hold n / 2 entries. */
int32_t side_crossings(const int16_t *other, int32_t other_n, int32_t start, int32_t line,
                       int32_t end, int32_t parity, int16_t *out);
int32_t polygon_edge_crossings(const int16_t *c, int32_t n, int32_t start, int32_t line,
                               int32_t end, int32_t parity, int32_t *out_x, int32_t *out_y,
                               int32_t *out_side);
/* table must hold n / 2 entries; axis 0 for x, 1 for y. Answers -1 for a bad argument. */
int32_t polygon_edge_table(const int16_t *c, int32_t n, PolygonEdgeEntry *table, int32_t axis);
/* 0, or -1 for an odd n, n below 2 or more than POLYGON_MAX_VALUES values. */
int32_t polygon_area_centre(const int16_t *c, int32_t n, int32_t *out_x, int32_t *out_y);
/* The new count (at most n), or -1 when the bands are not one stretch each, do not join or
 * would need more than n values. */
int32_t polygon_from_rows(int16_t *c, int32_t n, int32_t sliver);

#ifdef __cplusplus
}
#endif

#endif
