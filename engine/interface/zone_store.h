/*
 * zone_store.h: zones and their outlines.
 *
 * A zone is a rectilinear polygon of the page with a kind (0 text, 1 graphic, 2 table) and an
 * attribute, its reading-order number (-1 marks a released zone). Its outline is kept as the
 * horizontal edges of the polygon, traced as a closed path: each edge begins at the column where
 * the previous one ended, the vertical sides lying between consecutive edges, and the last edge
 * leads back to the first. Coordinates are pixels of the page at recognition resolution.
 *
 *   zone_create, zone_set_attribute, zone_add_edge, zone_release, zone_release_content,
 *   zones_release_all, zones_clear_content, zone_normalize_outline, zones_reading_order, zones_sort_top_left,
 *   zones_sort_attribute, pool_sort_top_left, pool32_sort_top_left, zones_rotate_90,
 *   zones_rotate_180, zones_rotate_270, zones_mirror, zones_copy_links, zone_outline_merge_rows
 */
#ifndef QUILLORA_ENGINE_INTERFACE_ZONE_STORE_H
#define QUILLORA_ENGINE_INTERFACE_ZONE_STORE_H

#include <stdint.h>

#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum ZoneKind { ZONE_TEXT = 0, ZONE_GRAPHIC = 1, ZONE_TABLE = 2 };
enum { ZONE_STORE_GROWTH = 256, EDGE_STORE_GROWTH = 256 };

typedef struct ZoneRecord {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t attribute;      /* reading-order number; -1 released */
  int16_t kind;
  int16_t inverse;        /* 1 when the text is white on black */
  int16_t skew;           /* slope of the text lines in 1/512 */
  uint8_t zero;
  uint8_t vertical;       /* 1 for vertical writing */
  int16_t first_edge, last_edge;         /* in the order of addition */
  int16_t first_row_edge, last_row_edge; /* in row order */
  int16_t edge_cursor;
  int16_t edge_count;
  int16_t first_line;     /* first line, or first cell of a table zone */
  int16_t line_count;
  int16_t next_zone;      /* next zone in reading order; -1 after the last */
} ZoneRecord;

typedef struct ZoneEdge {
  int16_t prev, next;
  int16_t x_from, x_to, y;
  int16_t unused;
  int16_t zone;
  int16_t next_added;     /* next edge in the order of addition */
  int16_t next_in_row;    /* next edge in row order */
} ZoneEdge;

/* A record index that the pool has handed out. */
int pool_index_valid(const RecordPool *pool, int n);

int zone_create(RecordPool *zones, int kind, int attribute, int16_t *index);
int zone_set_attribute(RecordPool *zones, int n, int attribute);
int zone_add_edge(RecordPool *zones, RecordPool *edges, int n, int y, int x_from, int x_to);
int zone_release(RecordPool *zones, int n, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                 RecordPool *members);
/* The zone's lines (a table zone: its cells with their lines) and their members go; the zone and
 * its outline stay, without lines. members may be NULL when the lines' members live elsewhere. */
int zone_release_content(RecordPool *zones, int n, RecordPool *cells, RecordPool *lines, RecordPool *members);
int zones_release_all(RecordPool *zones, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                      RecordPool *members);
void zones_clear_content(RecordPool *zones);
int zone_normalize_outline(const MemCallbacks *ops, ZoneRecord *zone, RecordPool *edges);
int zones_reading_order(const MemCallbacks *ops, RecordPool *zones, int16_t *first);
int zones_sort_top_left(const MemCallbacks *ops, RecordPool *zones);
int zones_sort_attribute(const MemCallbacks *ops, RecordPool *zones);
int pool_sort_top_left(const MemCallbacks *ops, RecordPool *pool);
int pool32_sort_top_left(const MemCallbacks *ops, RecordPool32 *pool);
int zones_rotate_90(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width);
int zones_rotate_180(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width);
int zones_rotate_270(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width);
int zones_mirror(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width);
int zones_copy_links(RecordPool *zones_in, RecordPool *zones_out, RecordPool *edges, RecordPool *cells,
                     RecordPool *lines);
void zone_outline_merge_rows(ZoneRecord *zone, RecordPool *edges);

#ifdef __cplusplus
}
#endif

#endif
