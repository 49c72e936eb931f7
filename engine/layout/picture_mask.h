/*
 * picture_mask.h: the picture mask of an area, the first pass of area analysis.
 *
 *   layout_reduce_and_segment   (engine/layout/analysis_passes.h) the pass: texture reduction and
 *                               mask blocks, or the masked reduction route
 *   area_reduce_closed          the gaps that a small closing fills, reduced
 *   area_mask_blocks            the reduced texture smeared into blobs; the large blobs
 *   layout_reduce_masked        the second route: the area's content less its rules, smeared
 *   reduced_components          the black components of a reduced rectangle, boxes times f
 *   mask_erase_small            clears the boxes of blobs too small to be pictures
 *   row_clear_bits              clears a span of bits of a row
 *
 * Printed text leaves few pixels that a closing of 1 to 3 pixel gaps fills; halftone and dithered
 * pictures, screened backgrounds and dense drawings leave many. The reduced image of those gap
 * pixels, smeared, holds one blob per picture; the component finder then adds it to the page rows
 * (engine/layout/area_components.h) so that each picture area becomes one component.
 *
 * Mask blocks are AreaComponent records (growth 1,024) with boxes in page pixels. Errors go to
 * engine_error as (MOD_ZONES, SEV_ERROR, code): 145 memory, 514 reduction, 257 and 520
 * components, 531 and 532 rule images, 593, 594, 597, 598, 612, 613 filters; each function answers
 * -1 (or NULL) after its report, and -1 without one for bad arguments or a factor other than 4
 * or 8.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_PICTURE_MASK_H
#define QUILLORA_ENGINE_LAYOUT_PICTURE_MASK_H

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Reduces the texture of the rectangle [left, right) x [top, bottom) of the page into `reduced`
 * (factor f, 4 or 8; reduced pixels are only set): the rows are closed vertically and
 * horizontally (white gaps of 1 to 3 pixels between black ones filled), the page's own black
 * taken away, and the result closed a second time and sampled at one pixel of each f x f block
 * (offset 1 for f = 4, 3 for f = 8). The area's whole 32-bit words are worked on. Colour 1 works
 * on the inverted page. An area lower than f + 4 rows leaves the image as it is.
 */
int area_reduce_closed(const MemCallbacks *ops, int f, int colour, const ImageRecord *page, int left, int right,
                       int top, int bottom, ImageRecord *reduced);

/*
 * Smears the reduced texture of the page box into blobs (rows and columns by 128 / f, ANDed;
 * pixels on a run of at least 2 kept), clears the blobs less than 64 / f reduced pixels high or
 * wide, smears by 32 / f and answers the remaining blobs, boxes times f. The reduced image ends
 * holding the smeared blobs.
 */
RecordPool *area_mask_blocks(const MemCallbacks *ops, ImageRecord *reduced, int f, int left, int right, int top,
                             int bottom);

/*
 * The masked reduction route: the area's content (inverted for colour 1 and then limited to its
 * black background) less its horizontal and vertical rules, smeared into blocks (256 / f both
 * ways, 16 / f along the text of the settings' orientation); blocks less than max_char_size
 * across the text are cleared and dropped, the rest handed out.
 */
int layout_reduce_masked(const AnalysisContext *context, int colour, const ImageRecord *page,
                         const ZoneRecord *area, const RecordPool *edges, ImageRecord *reduced,
                         RecordPool **out_blocks);

/* The black components of the rectangle [x0, x1) x [y0, y1) of the reduced image (no size limit,
 * no pixel minimum), boxes multiplied by f; NULL after a report. */
RecordPool *reduced_components(const MemCallbacks *ops, int f, const ImageRecord *reduced, int x0, int x1, int y0,
                               int y1);

/* Clears the whole reduced box of every component (boxes in page pixels, factor f) whose reduced
 * height or width is below 64 / f. */
void mask_erase_small(int f, ImageRecord *reduced, const RecordPool *store);

/* Clears n bits of the row from pixel x on. */
void row_clear_bits(unsigned char *row, int x, int n);

#ifdef __cplusplus
}
#endif

#endif
