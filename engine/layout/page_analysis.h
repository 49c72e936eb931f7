/*
 * page_analysis.h: analysis of a page or of one zone of it.
 *
 *   area_analyse  the fixed sequence of passes over an area: reduced image, components, filters,
 *                 orientation, white-on-black areas, redrawing, turning, skew, straightening, rule
 *                 lines, character height, blocks, pictures
 *   page_analyse  area_analyse, then the block and line structure moved back into page coordinates
 *
 * The area is a ZoneRecord whose outline lies in `edges` (for a whole page: a rectangle of two
 * edges). `page` is the bilevel page at recognition resolution, `cleaned` the working copy of the
 * same page with isolated pixels dropped; both are ImageRecord headers over the caller's rows.
 * Colour 0 analyses black objects on white, colour 1 white objects on black.
 *
 * Results belong to the caller: pools are freed with pool_destroy, images with handle_free. The
 * image and picture results may be asked for with NULL, in which case they are freed inside.
 * After a failure nothing is handed out. Errors: engine_error (MOD_ZONES, SEV_ERROR, code) with
 * the codes of layout_errors.h; the failing pass reports first, then the step's own code.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_PAGE_ANALYSIS_H
#define QUILLORA_ENGINE_LAYOUT_PAGE_ANALYSIS_H

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/box_store.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Analyses the area. Out values: skew (slope in 1/512 of the straightened frame), orientation
 * (quarter turns 0 to 3), typical character height, the block pool (LayoutComponent), the
 * component store (AreaComponent), the horizontal and vertical rule stores (RuleLine), and
 * optionally the rule image, the picture pool and the reduced image of the area. Boxes are in the
 * turned and straightened frame. 0 or -1.
 */
int area_analyse(const AnalysisContext *context, int colour, int border, const ImageRecord *page,
                 const ImageRecord *cleaned, const ZoneRecord *area, const RecordPool *edges, int *out_skew,
                 int *out_orientation, int *out_char_height, RecordPool **out_blocks,
                 RecordPool **out_components, RecordPool **out_horizontal_rules,
                 RecordPool **out_vertical_rules, ImageRecord **out_rule_image, RecordPool **out_pictures,
                 ImageRecord **out_reduced);

/*
 * area_analyse (with the colour as border flag), then blocks, table cells (LayoutBlock) and text
 * lines (TextLine) of the area, moved back from the straightened frame (the turn is not undone:
 * with a nonzero orientation the results stay in the turned frame). 0, or -1 after reporting
 * 259, 33 or 260.
 */
int page_analyse(const AnalysisContext *context, int colour, const ImageRecord *page, const ImageRecord *cleaned,
                 const ZoneRecord *area, const RecordPool *edges, int *out_skew, int *out_orientation,
                 RecordPool **out_blocks, RecordPool **out_cells, RecordPool **out_lines,
                 RecordPool **out_components, ImageRecord **out_rule_image, RecordPool **out_pictures,
                 ImageRecord **out_reduced);

/* Height and stride of the page after `orientation` quarter turns, the frame in which the shear
 * of page analysis is measured. */
void analysis_frame(const ImageRecord *page, int orientation, int *out_height, int *out_stride);

/*
 * After blocks_deskew and lines_deskew (imaging/shear.h) moved the members of the lines back from
 * the straightened frame: every line of the blocks (of the cells, for tables) follows them. Its
 * core band moves by the rows its middle column was moved by, its box becomes the union of its
 * members, and both are clamped to `clamp`. height and stride are those given to the deskew.
 */
void lines_move_back(int slope, int height, int stride, const Box16 *clamp, RecordPool *blocks, RecordPool *cells,
                     RecordPool *lines, RecordPool *components);

#ifdef __cplusplus
}
#endif

#endif
