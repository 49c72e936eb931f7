/*
 * rule_lines.h: rule lines and ruled frames of the straightened reduced image.
 *
 *   layout_find_rule_lines, blocks_paint_empty_ruled   (engine/layout/analysis_passes.h) the pass
 *   rule_image_horizontal, rule_image_vertical          the strokes long and thin enough to be rules
 *   reduced_rect_components                             black components of a reduced rectangle
 *   rule_candidates_filter                              the components that may be rule work
 *   rules_from_components, rules_from_components_vertical   rule records from rule-image pieces
 *   rules_sort, rules_join                              order and join the rule records
 *   frames_recover_components                           characters that touched a frame's rules
 *   rules_absorb_flat_components                        flat page components along a rule
 *   box_black_count, image_pixel, frame_has_vertical_rule, box_in_inverse_component,
 *   blocks_clear_from_image                             small measures and paints
 *
 * Rule records are RuleLine records (engine/layout/layout_records.h) in two stores of growth 32,
 * one per direction, in page pixels: for a horizontal rule start/end are its left/right and
 * side_low/side_high its top/bottom; a vertical rule lists its top/bottom first, then its
 * left/right; position is the middle row (column); frame the block that owns it, -1 none.
 * A frame block is a LayoutComponent of type 7 with its box in page pixels; its first sum is the
 * total length of its horizontal rules, its second that of its vertical rules, its third the
 * number of crossings of its horizontal and vertical rule pieces.
 *
 * Lengths handed to the rule images are page pixels, divided by the settings' reduction f.
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 145, 33, 34, 257, 530 to 535, 577,
 * 579, 580 and the filter codes 593, 594, 597 to 601, 608; functions answer -1 (or NULL) after
 * their report and -1 without one for bad arguments.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_RULE_LINES_H
#define QUILLORA_ENGINE_LAYOUT_RULE_LINES_H

#include <stdint.h>

#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A new image of the reduced image's geometry holding, inside the rectangle [x0, x1) x [y0, y1)
 * (reduced pixels), the horizontal strokes at least long_extent / f long and at most c / f thick,
 * with gaps below a / f closed and strokes of runs shorter than b / f dropped; white outside the
 * rectangle. The vertical twin exchanges rows and columns. Page analysis uses (8, 40, 48). NULL
 * after a report (145 memory, or the failing filter's code).
 */
ImageRecord *rule_image_horizontal(const AnalysisContext *context, int a, int b, int c, const ImageRecord *reduced,
                                   int x0, int x1, int y0, int y1);
ImageRecord *rule_image_vertical(const AnalysisContext *context, int a, int b, int c, const ImageRecord *reduced,
                                 int x0, int x1, int y0, int y1);

/* The black components of the rectangle of a reduced image, no size limit (boxes in reduced
 * pixels). NULL after a report. */
RecordPool *reduced_rect_components(const AnalysisContext *context, const ImageRecord *image, int x0, int x1, int y0,
                                    int y1);

/* Drops the candidates smaller than long_extent / f both ways; of two candidates whose boxes
 * overlap, the one with the larger box goes, and a smaller one thinner than long_extent / f first
 * takes the union of both boxes and adds the other's pixel count. */
void rule_candidates_filter(const AnalysisContext *context, RecordPool *candidates);

/* One rule record per component of `pieces` (reduced pixels) in `store`, coordinates times f and
 * frame as given; *total grows by f x each length. 0, or -1 when a record cannot be taken
 * (unreported: the caller reports 533 or 534). */
int rules_from_components(int frame, int f, const RecordPool *pieces, RecordPool *store, int32_t *total);
int rules_from_components_vertical(int frame, int f, const RecordPool *pieces, RecordPool *store, int32_t *total);

/* Relinks the store by (frame, position) ascending, equal keys in their order. 0, or -1 after
 * reporting 145. */
int rules_sort(const MemCallbacks *ops, RecordPool *store);

/* Joins rules of no frame whose positions differ by at most 1 and whose spans along the rule are
 * at most 1 apart: the first takes the union of both spans, the second leaves the store; passes
 * repeat while a pair joins. */
void rules_join(RecordPool *store);

/*
 * The components of the reduced image (rules already taken out) inside each frame: a piece more
 * than 8 / f wide or high that stands between two horizontal rules near one of the frame's
 * vertical rules becomes a vertical rule of the frame; one touching a rule (a rule pixel just
 * beside its middle) is taken back to page pixels with a margin and kept; the rest are dropped.
 * The kept ones join `components` in bottom order unless both stores together would reach 32,767.
 * 0, or -1 after 257, 34 or 577.
 */
int frames_recover_components(const AnalysisContext *context, RecordPool *blocks, RecordPool *components,
                              RecordPool *horizontal_rules, RecordPool *vertical_rules,
                              const ImageRecord *reduced, const ImageRecord *horizontal_image,
                              const ImageRecord *vertical_image);

/* Every page component of class other than 3 and 4, less than 8 high and more than 4 times as
 * wide as high, whose reduced rows overlap a horizontal rule piece and whose reduced columns come
 * within 2 of it widens the piece to its columns and leaves the component store. */
void rules_absorb_flat_components(int f, RecordPool *pieces, RecordPool *components);

/* Black pixels of the image inside the box [x0, x1) x [y0, y1) (reduced pixels, clipped). */
int32_t box_black_count(const ImageRecord *image, int x0, int x1, int y0, int y1);

/* 1 when the pixel is black, 0 when white or outside the image. */
int image_pixel(const ImageRecord *image, int x, int y);

/* 1 when a vertical rule of the frame has its position within f x (x0 - 1) .. f x (x1 + 1). */
int frame_has_vertical_rule(int frame, const RecordPool *rules, int f, int x0, int x1);

/* 1 when the box (reduced pixels) lies inside the reduced box of a white-on-black component
 * (class 2) of the store. */
int box_in_inverse_component(int f, int x0, int x1, int y0, int y1, const RecordPool *components);

/* Clears the reduced box of every block of the pool from the image. */
void blocks_clear_from_image(const RecordPool *blocks, int f, ImageRecord *image);

#ifdef __cplusplus
}
#endif

#endif
