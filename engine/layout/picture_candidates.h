/*
 * picture_candidates.h: the blobs of a reduced image that may be pictures, and the small
 * operations on reduced images and block records that the picture, white-on-black and rule passes
 * share.
 *
 *   picture_candidates          blobs of one image large enough, and holding enough of another
 *   reduced_image_components    the black components of a rectangle of a reduced image
 *   reduced_box_fill, reduced_box_clear   set or clear the reduced pixels a page box covers
 *   picture_remove_with_members, picture_paint_members, picture_absorb_members
 *                               a block record (a candidate or a text block) and its members
 *
 * Reduced images are ImageRecords with one pixel per f x f block of the page (f the settings'
 * reduction, 4 or 8); page boxes (left, right, top, bottom, right and bottom exclusive) cover the
 * reduced pixels from left / f to right / f rounded up and from top / f to bottom / f rounded up.
 *
 * Picture candidates are LayoutComponent records (engine/layout/layout_records.h) in a pool of
 * growth 16: box in page pixels, third sum the summed pixels of the content under the blob, the
 * other sums, size, vertical flag, member count and type 0, parent, next sibling and last member
 * -1. The first-member field holds the index of the blob's first run in the run store made with
 * the candidates (AreaRun records chained by next_run).
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 530 components, 33 pool, 34 record;
 * functions answer -1 (or NULL) after their report and -1 without one for bad arguments.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_PICTURE_CANDIDATES_H
#define QUILLORA_ENGINE_LAYOUT_PICTURE_CANDIDATES_H

#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PICTURE_POOL_GROWTH = 16 };

/*
 * The blobs of image B inside the page box (left, right, top, bottom) that are large enough to be
 * pictures: f x height or f x width at least 128, f x pixel count at least 256, and f x m at least
 * 256 where m is the summed pixel count of the components of image A whose boxes lie inside the
 * blob's box. Candidate boxes are the blobs' boxes times f, right limited to right - 1 and bottom
 * to bottom - 1. A and B have the same geometry. On success *out_candidates is the candidate pool
 * and *out_runs the run store of B's components (both the caller's); 0, or -1 after 530, 33 or 34.
 */
int picture_candidates(const AnalysisContext *context, const ImageRecord *image_a, const ImageRecord *image_b,
                       int left, int right, int top, int bottom, RecordPool **out_candidates,
                       RecordPool32 **out_runs);

/* The 8-connected black components of the rectangle [x0, x1) x [y0, y1) (reduced pixels) of the
 * image, with no size limit and no pixel minimum, as an AreaComponent store (boxes in reduced
 * pixels); with out_runs their runs are kept in a run store for the caller. NULL after a report
 * (257 from the finder). */
RecordPool *reduced_image_components(const AnalysisContext *context, const ImageRecord *image, int x0, int x1, int y0,
                                     int y1, RecordPool32 **out_runs);

/* Sets (fill) or clears (clear) every reduced pixel of the image that the page box covers at
 * factor f; pixels outside the image are not touched, a box that covers no row does nothing. */
void reduced_box_fill(int f, int left, int right, int top, int bottom, ImageRecord *image);
void reduced_box_clear(int f, int left, int right, int top, int bottom, ImageRecord *image);

/* Removes every member of the block (the chain from its first member through the members' next
 * member links) from the member store, then the block from its pool. */
void picture_remove_with_members(int index, RecordPool *blocks, RecordPool *members);

/* Paints the box of every member of the block into the image (reduced_box_fill at factor f). */
void picture_paint_members(ImageRecord *image, int f, int index, const RecordPool *blocks, const RecordPool *members);

/* Every member is unlinked from the block, its box painted into the image and removed from the
 * member store; the block, left without members, is removed. */
void picture_absorb_members(ImageRecord *image, int f, int index, RecordPool *blocks, RecordPool *members);

#ifdef __cplusplus
}
#endif

#endif
