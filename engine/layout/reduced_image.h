/*
 * reduced_image.h: reduced images of pages and zones, and the redrawing pass of area analysis.
 *
 *   image_reduced_create             an empty image reduced by 4 or 8 from a page's geometry
 *   zone_polygon_mask                the pixels inside a zone's outline, reduced into an image
 *   zone_reduce_without_components   the same, leaving out the boxes of a store's components
 *   reduced_area_redraw              area analysis' cleaning and redrawing pass
 *   components_mark_long_flat        long flat solid components (rules, underlines) become noise
 *   column_extent_stats, row_extent_stats   spread of the vertical (horizontal) extent of a box
 *
 * A reduced image has one pixel per f x f block of the page (f = 4 or 8): black when the block
 * holds black. With f = 4 the two reduced pixels of a page byte are set as 2k from the byte's
 * first four pixels and 2k + 1 from any pixel of the byte. Reduced pixels are only ever set, so
 * several reductions into one image add up.
 *
 * Pages and reduced images are ImageRecords (imaging/bilevel.h). Rows and columns of a zone that
 * lie outside the page are treated as white; reduced pixels outside the reduced image are not
 * written. Zones are ZoneRecords with their outline in an edge store (engine/interface/zone_store.h):
 * a row is inside the zone between the pairs of x positions of the edges met so far.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code) with the codes of layout_errors.h;
 * every function answers -1 (or NULL) after its report, and -1 without one for bad arguments.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_REDUCED_IMAGE_H
#define QUILLORA_ENGINE_LAYOUT_REDUCED_IMAGE_H

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A cleared reduced image for a page of the given geometry, in one handle block (free it with
 * handle_free): height (height + f - 1) / f, width (width + f - 1) / f, stride
 * 4 x (((stride + 3) / 4 + f - 1) / f), resolution / f, room for the height rounded up to 32 rows.
 * NULL without a report for f other than 4 or 8 or a bad geometry; NULL after reporting 145 when
 * the block cannot be allocated.
 */
ImageRecord *image_reduced_create(const MemCallbacks *ops, int f, int height, int width, int stride,
                                  int resolution);

/*
 * ORs the pixels of `page` that lie inside the zone's outline into `reduced` (reduction factor f,
 * 4 or 8); with `invert` the page bytes are inverted first. Bits of the first and last byte of an
 * interval that lie outside it are not taken. 0, or -1 (145 reported for work memory).
 */
int zone_polygon_mask(const MemCallbacks *ops, int f, int invert, const ImageRecord *page,
                      const ZoneRecord *zone, const RecordPool *edges, ImageRecord *reduced);

/*
 * As zone_polygon_mask with whole bytes, inverted for colour 1, but for every page row the box
 * columns of the store's components whose rows include that row are cleared first, except those
 * of attached marks (class 3) and underlined letters (class 4). The factor is the settings'.
 */
int zone_reduce_without_components(const AnalysisContext *context, int colour, const ImageRecord *page,
                                   const ZoneRecord *zone, const RecordPool *edges,
                                   const RecordPool *components, ImageRecord *reduced);

/*
 * Cleaning and redrawing: long flat components become noise (Asian path only); ordinary
 * components wider than twice max_char_size become noise and every noise component leaves the
 * store; the area is reduced again into `reduced` without the remaining components' boxes; rule
 * pieces (class 5) leave the store; for colour 1 the redrawn image is limited to the zone's black
 * background. 0 or -1 (codes 568, 514, 145, 612, 613, 593, 594).
 */
int reduced_area_redraw(const AnalysisContext *context, int colour, const ImageRecord *page,
                        const ZoneRecord *zone, const RecordPool *edges, RecordPool *components,
                        ImageRecord *reduced);

/*
 * Every component at most 40 high, more than 256 wide and more than 8 times as wide as high whose
 * column extents are short (mean below 12) or flat and solid becomes class 1. 0, or -1 after
 * reporting 578 when an extent measure fails.
 */
int components_mark_long_flat(const AnalysisContext *context, int colour, const ImageRecord *page,
                              RecordPool *components);

/*
 * Mean and variance of the distance between the first and the last colour change of each column
 * (column_extent_stats) or between the first and the last run of `colour` of each row
 * (row_extent_stats) of the box, the outer eighth at each end left out (see reduced_image.cpp).
 * Parts of the box outside the image count as white. 0, or -1 (145 reported for work memory).
 */
int column_extent_stats(const MemCallbacks *ops, int colour, const ImageRecord *image, int left, int right,
                        int top, int bottom, int *out_mean, int *out_variance);
int row_extent_stats(const MemCallbacks *ops, int colour, const ImageRecord *image, int left, int right,
                     int top, int bottom, int *out_mean, int *out_variance);

#ifdef __cplusplus
}
#endif

#endif
