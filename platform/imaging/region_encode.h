/*
 * region_encode.h: a region of a page bitmap cut out and encoded for a document writer.
 *
 * The core of the window images that the formatting library and the PDF plug-in ask for: the
 * outline of a window rebuilt from its horizontal edges, the cut of the outline's bounding box
 * (outside the outline white), an optional reduction, and the encoding: JPEG for grey and colour
 * bitmaps, for bilevel ones either CCITT Group 4 (rows top-down, no end-of-block) or an uncoded
 * block of bottom-up rows of ((width + 7) / 8 rounded up to 4) bytes, 1 = black. Widths are
 * rounded up to a multiple of 8.
 *
 *   RegionImage                  one encoded result and the memory that holds it
 *   region_outline_from_segments the outline of a window from its edges (x1, x2, y triples):
 *                                2 x count + 1 points; 1, or -1 when the walk found no edge to
 *                                continue with (the points found are then closed)
 *   region_encode                cut and encode the polygon of points (x, y pairs) out of a
 *                                bitmap; 1, or a result below 1 with nothing produced
 *   region_image_free            release a result (harmless on a released one)
 *
 * Every module keeps its own result: the program one for its window-image callbacks, the PDF
 * plug-in one for its image files. Main thread only (the Group 4 encoder is process-wide).
 */
#ifndef QUILLORA_PLATFORM_IMAGING_REGION_ENCODE_H
#define QUILLORA_PLATFORM_IMAGING_REGION_ENCODE_H

#include <stdint.h>

#include "platform/imaging/bitmap.h"
#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { REGION_KIND_BILEVEL = 0, REGION_KIND_JPEG = 3, REGION_DEFAULT_QUALITY = 200 };

typedef struct RegionImage {
  int32_t kind;      /* REGION_KIND_* */
  void *data;        /* the encoded bytes, valid until region_image_free */
  int32_t size;      /* bytes */
  int32_t height;    /* pixels, after reduction */
  int32_t width;     /* pixels, a multiple of 8 */
  GlobalMem block;   /* JPEG data or the uncoded block, locked while held */
  uint8_t *group4;   /* the Group 4 stream, when one was asked for */
} RegionImage;

/* points must hold 2 * (2 * count + 1) values. */
int region_outline_from_segments(int32_t count, const int16_t *segments, int32_t *points);

/* source: the page bitmap (its region is set and freed during the call); points: point_count
 * (x, y) pairs, the last one closing the outline; group4: code bilevel images with Group 4;
 * divisor: reduction (below 1 counts as 1); quality_factor: JPEG 2 .. 255; resolution: the dots
 * per inch written into a JPEG. */
int region_encode(RegionImage *result, Bitmap *source, const int32_t *points, int32_t point_count,
                  int group4, int32_t divisor, int32_t quality_factor, int32_t resolution);
void region_image_free(RegionImage *result);

#ifdef __cplusplus
}
#endif

#endif
