/*
 * components.h: connected components of one colour in a rectangle of a bilevel image.
 *
 *   find_components         8-connected components, each erased, recorded as a box, or ignored
 *                           as a callback decides
 *   erase_small_components  the program's despeckle form: erase every component of at most a
 *                           given number of pixels over a whole image
 *
 * The finder makes one pass over the rows, linking the runs of each row to the overlapping runs
 * of the row above (diagonal contact connects). Its work records live in record pools taken from
 * the caller's memory services; runs are kept only while a component may still be erased.
 *
 * Errors are reported through imaging_error as (IMAGING_MODULE, IMAGING_SEVERITY_ERROR, code):
 * IMAGING_ERR_MEMORY the work buffer, IMAGING_ERR_POOL a work pool, IMAGING_ERR_RECORD a pool
 * record, followed by IMAGING_ERR_LINKING (while linking a row) or IMAGING_ERR_CLOSING (while
 * finishing components). After an error everything made is released; pixels of components that
 * were already erased stay erased.
 */
#ifndef QUILLORA_IMAGING_COMPONENTS_H
#define QUILLORA_IMAGING_COMPONENTS_H

#include <stdint.h>

#include "imaging/bilevel.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Answers of a ComponentCallback; any other answer neither erases nor records. */
enum { COMPONENT_RECORD = 0, COMPONENT_ERASE = 1, COMPONENT_IGNORE = 2 };

/* Most boxes one call records; components finished later are not recorded. */
enum { COMPONENT_BOX_LIMIT = 32000 };

/*
 * Asked for a component's box (right and bottom exclusive) and pixel count, several times while
 * the component grows and once when it is finished. It must be monotone in the way the callers
 * use it: once it answers COMPONENT_RECORD for a box, it answers so for every larger one.
 */
typedef int (*ComponentCallback)(void *user, int left, int right, int top, int bottom,
                                 int pixel_count);

/* A record of the result pool: the component's box in image columns and rows. */
typedef struct ComponentBox {
  int16_t prev, next;
  int16_t left, right, top, bottom;
} ComponentBox;

/*
 * Finds the 8-connected components of `colour` (0 black, erased by clearing; 1 white, erased by
 * setting) in the rectangle x0 <= x < x1, y0 <= y < y1 of the bitmap `rows` (stride bytes per
 * row). Answers a pool of ComponentBox records, the most recently finished component first
 * (caller destroys it with pool_destroy), or NULL: after an error report, or without a report for
 * bad arguments (NULL pointers, negative corners, x1 beyond the stride, coordinates above
 * 32,767). An empty rectangle gives an empty pool.
 */
RecordPool *find_components(const MemCallbacks *ops, unsigned char *rows, int stride, int x0, int x1,
                            int y0, int y1, int colour, ComponentCallback callback, void *user);

/*
 * Erases in place every component of `colour` whose pixel count is at most `threshold` over the
 * whole image (columns 0 to width, rows 0 to height); records nothing. Answers 0, or -1 after an
 * error report (or without one for bad arguments).
 */
int erase_small_components(const MemCallbacks *ops, int threshold, int colour, const ImageRecord *image);

#ifdef __cplusplus
}
#endif

#endif
