/*
 * shear.h: slope arithmetic, skew estimate, image shear and the moves of boxes between the page
 * frame and the straightened frame.
 *
 *   mul_div512                               a x b / 512, truncated toward zero
 *   shear_offsets                            the offsets Oh and Ov of an image of a given size
 *   skew_estimate                            slope of the text lines of an area from its components
 *   image_shear, image_unshear               shear an image upright and back
 *   boxes_deskew                             forward shear of every box of a store
 *   box_skew_corners, box_unskew_corners     the box holding a box's moved corners
 *   blocks_deskew, lines_deskew, boxes_unskew  move the structure of a straightened area back
 *
 * A slope s is a signed integer in 1/512: a line rises s / 512 pixels per pixel. For an image of
 * height H and stride S bytes, the shear offsets are Oh = (s H + 511) / 512 for s > 0, else 0, and
 * Ov = (s (8 S - (s H - 511) / 512) - 511) / 512 for s < 0, else 0 (Ov <= 0). The forward shear of
 * a point is x' = x + Oh - mul_div512(s, y), then y' = y + mul_div512(s, x') - Ov.
 *
 * Errors are reported through imaging_error with module IMAGING_MODULE and severity
 * IMAGING_SEVERITY_ERROR: IMAGING_ERR_MEMORY for the skew profile, IMAGING_ERR_GROWTH for the
 * larger sheared image.
 */
#ifndef QUILLORA_IMAGING_SHEAR_H
#define QUILLORA_IMAGING_SHEAR_H

#include "imaging/bilevel.h"
#include "imaging/box_store.h"
#include "imaging/analysis_context.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* (a x b) / 512 with the division truncating toward zero: mul_div512(-1, 1) is 0. */
int mul_div512(int a, int b);

/* The shear offsets of an image of `height` rows and `stride` bytes (see above). */
void shear_offsets(int slope, int height, int stride, int *oh, int *ov);

/*
 * Slope of the text in the area (left, right, top, bottom) from a store of the engine's area
 * components (links, box, run and split counts, pixel count, perimeter, class byte ...): of the
 * slopes 0, +-4 ... +-64 the one whose row profile of component boxes is sharpest, then refined by
 * +-1 to +-3. Only ordinary components with more than 16 pixels, a width below max_char_size and
 * a height between 6 and max_char_size (exclusive) count. Answers 0 with the slope (0 when nothing
 * counts), or -1: for bad arguments, or after reporting IMAGING_ERR_MEMORY.
 */
int skew_estimate(const AnalysisContext *context, const RecordPool *components, int left, int right,
                  int top, int bottom, int *out_slope);

/*
 * Shears `record` (an ImageRecord in a handle block) upright: the image grows in width and height
 * and the stride is no longer a multiple of 4 (width = 8 x stride). Answers the record to use from
 * now on, which replaces the caller's pointer (the block may have moved); slope 0 answers the
 * record unchanged. NULL: for bad arguments, or after reporting IMAGING_ERR_GROWTH when the larger
 * image cannot be made or would exceed 16-bit sizes; the old record then stays valid.
 */
ImageRecord *image_shear(int slope, const MemCallbacks *ops, ImageRecord *record);

/*
 * Undoes image_shear with the same slope, in place: the image shrinks back to the rows and
 * columns it had before the shear (the width stays a whole number of bytes, at least the old
 * width) with its content at the same place. Answers 0, or -1 for a NULL record or one too
 * small to have been sheared by this slope.
 */
int image_unshear(int slope, ImageRecord *record);

/* Forward shear of every box of a store (records beginning as a BoxRecord) by its middle row and
 * middle column. Answer 0, -1 for a NULL store. */
int boxes_deskew(int slope, int height, int stride, RecordPool *store);

/* The box that holds the four corners of (left, right, top, bottom) after the forward shear, and
 * after the backward move. Answer 0, -1 for a NULL result pointer. */
int box_skew_corners(int slope, int height, int stride, int left, int right, int top, int bottom,
                     int *out_left, int *out_right, int *out_top, int *out_bottom);
int box_unskew_corners(int slope, int height, int stride, int left, int right, int top, int bottom,
                       int *out_left, int *out_right, int *out_top, int *out_bottom);

/*
 * Move the structure of a straightened area back into page coordinates. height and stride are
 * those of the straightened image (they give Oh and Ov); every box made is clamped to `clamp`.
 * The stores hold the engine's page-analysis records: blocks (type bits 1 text, 2 table, 4 ruled;
 * first member, next sibling), table cells (first line, next cell), text lines (first member,
 * next line) and area components (next member), laid out as imaging/structure_views.h shows.
 * blocks_deskew takes the blocks without the table bit, lines_deskew those with it. Every member
 * of every line of a block (of every cell, for a table) is moved back and the block's box is rebuilt
 * around its members; ruled blocks, and blocks without any member, take box_unskew_corners of
 * their own box. A table's cell boxes move by the offsets at the block's top-left corner.
 * boxes_unskew applies box_unskew_corners and the clamp to every box of a plain store.
 * Answer 0, or -1 for NULL stores or clamp box.
 */
int blocks_deskew(int slope, int height, int stride, const Box16 *clamp, RecordPool *blocks,
                  RecordPool *lines, RecordPool *members);
int lines_deskew(int slope, int height, int stride, const Box16 *clamp, RecordPool *blocks,
                 RecordPool *lines, RecordPool *members, RecordPool *cells);
int boxes_unskew(int slope, int height, int stride, const Box16 *clamp, RecordPool *store);

#ifdef __cplusplus
}
#endif

#endif
