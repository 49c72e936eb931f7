/*
 * zone_measure.h: how much of a zone is ink, and a zone's pixels as a bitmap of their own.
 *
 *   zone_area            pixels inside the zone's outline
 *   zone_measure         black pixels inside the zone, summed span of the ink, framed flag
 *   zone_measure_masked  the same count for the black pixels that a mask leaves white
 *   zone_bitmap_extract  the zone's pixels inside its outline, copied into a new bitmap
 *
 * A zone is a rectilinear polygon given by its horizontal outline edges (zone_store.h); all four
 * operations walk it row by row with the inside intervals the edges define. Pages are bilevel
 * (black = 1, leftmost pixel in the most significant bit): `rows` rows of `stride` bytes. Pixels
 * outside the page (rows at or beyond `rows`, columns at or beyond 8 x stride) count as white.
 * A zone whose outline has not been put in row order yet is normalised first.
 *
 * Errors are reported as (0x1AA0, 0xC0, code): 145 memory, 339 an outline that cannot be
 * normalised; the functions then answer -1 (NULL) and no output is valid.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_ZONE_MEASURE_H
#define QUILLORA_ENGINE_INTERFACE_ZONE_MEASURE_H

#include <stdint.h>

#include "engine/interface/zone_store.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZONE_MEASURE_NO_MEMORY = 145, ZONE_MEASURE_BAD_OUTLINE = 339 };

/* The number of pixels inside the zone; a zone of exactly two edges gives its box's area. */
int zone_area(const MemCallbacks *ops, ZoneRecord *zone, RecordPool *edges, int32_t *area);

/* Over the rows of the zone: *black the black pixels inside it, *span the summed span of the ink
 * of every inside interval (from its first to past its last black pixel), *framed 1 when the
 * outline runs on black pixels (every edge row and the left end of every row's first interval). */
int zone_measure(const MemCallbacks *ops, const unsigned char *page, int stride, int rows, ZoneRecord *zone,
                 RecordPool *edges, int32_t *span, int32_t *black, int *framed);

/* As zone_measure without the flag; *black counts only black page pixels whose mask pixel (same
 * geometry) is white, the span comes from the page alone. */
int zone_measure_masked(const MemCallbacks *ops, const unsigned char *page, const unsigned char *mask, int stride,
                        int rows, ZoneRecord *zone, RecordPool *edges, int32_t *span, int32_t *black);

/* The pixels of zone `n` inside its outline in a new block (handle_alloc of ops; free it with
 * handle_free): bottom - top + 1 rows of *out_stride = (((right - 1) / 8 - left / 8 + 4) / 4) x 4
 * bytes; page pixel (x, y) is bit x - 8 x (left / 8) of row y - top; pixels outside the outline
 * are white. *out_height is bottom - top. NULL on failure, also for a zone number that names no
 * zone or a zone without pixels. */
unsigned char *zone_bitmap_extract(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges,
                                   const unsigned char *page, int stride, int rows, int *out_height,
                                   int *out_stride);

#ifdef __cplusplus
}
#endif

#endif
