/*
 * analysis_passes.h: the passes that page analysis and the block structure call in their fixed
 * order, each with its own job.
 *
 *   Area analysis       layout_reduce_and_segment (picture mask), layout_detect_orientation,
 *                       layout_analyse_components, layout_split_underlined, layout_smear_zone,
 *                       layout_inverse_to_blocks (white-on-black areas and underlines),
 *                       layout_find_rule_lines, blocks_paint_empty_ruled (rule lines and frames),
 *                       blocks_reanalyse, blocks_collect_members, blocks_drop_stray_marks
 *                       (block passes), layout_separate_pictures (pictures)
 *   Block structure     table_build_cells, layout_find_table_groups (tables),
 *                       layout_merge_blocks_pass2, layout_merge_type1_blocks, layout_assign_lines
 *                       (merging blocks, placing rule lines)
 *
 * Every pass answers 0 or -1 (orientation: 0 to 3 or -1) and reports its own errors; the caller
 * reports its step code on top. Pools handed out belong to the caller.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_ANALYSIS_PASSES_H
#define QUILLORA_ENGINE_LAYOUT_ANALYSIS_PASSES_H

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/box_store.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reduces the area's texture into `reduced` (empty on entry) and hands out the picture-mask blocks
 * (an AreaComponent store, boxes in page pixels); `reduced` then holds the smeared picture blobs. */
int layout_reduce_and_segment(const AnalysisContext *context, int colour, const ImageRecord *page,
                              const ZoneRecord *area, const RecordPool *edges, ImageRecord *reduced,
                              RecordPool **out_blocks);

/* The orientation of the text of the components by trial recognition: 0 to 3, or -1. */
int layout_detect_orientation(const AnalysisContext *context, const unsigned char *rows, int width, int stride,
                              RecordPool *components);

/* White-on-black components (class 2) among the long components. */
int layout_analyse_components(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                              RecordPool *components);

/* Long components with a rule through them are split into the rule and the letters it touches. */
int layout_split_underlined(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                            RecordPool *components);

/* White-on-black areas among the long components of the reduced image. */
int layout_smear_zone(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                      ImageRecord *reduced, const Box16 *box, RecordPool *components);

/* Class-2 components become type-5 blocks painted into the reduced image. */
int layout_inverse_to_blocks(const AnalysisContext *context, RecordPool *components, ImageRecord *reduced,
                             const Box16 *box, RecordPool *blocks);

/* Rule lines and ruled frames of the reduced image: the horizontal and vertical rule stores
 * (RuleLine, growth 32), the rule image and the two rule-line work images (each of the reduced
 * image's size and stride), and frame blocks of type 7 in `blocks`. */
int layout_find_rule_lines(const AnalysisContext *context, ImageRecord *reduced, int left, int right, int top,
                           int bottom, RecordPool *components, RecordPool *blocks, RecordPool **out_horizontal,
                           RecordPool **out_vertical, ImageRecord **out_rule_image,
                           ImageRecord **out_horizontal_image, ImageRecord **out_vertical_image);

/* Ruled blocks with no parent and no members are painted into the reduced image, cleared from the
 * rule image and removed. */
void blocks_paint_empty_ruled(const AnalysisContext *context, RecordPool *blocks, ImageRecord *reduced,
                              ImageRecord *rule_image);

/* Frames of type 7 analysed again inside (type 15), or dissolved. */
int blocks_reanalyse(const AnalysisContext *context, int char_height, RecordPool *blocks, RecordPool *components,
                     RecordPool *horizontal_rules, RecordPool *vertical_rules);

/* The components inside each type-5 block become its members. */
int blocks_collect_members(const AnalysisContext *context, RecordPool *blocks, RecordPool *components);

/* Attached marks whose base belongs elsewhere leave their block. */
int blocks_drop_stray_marks(RecordPool *blocks, RecordPool *components);

/* Picture separation on the reduced image: the reduced image ends holding the picture regions and
 * the picture pool (LayoutComponent, growth 16) is handed out. */
int layout_separate_pictures(const AnalysisContext *context, ImageRecord *reduced, ImageRecord *rule_image_1,
                             ImageRecord *rule_image_2, int left, int right, int top, int bottom, RecordPool *blocks,
                             RecordPool *components, RecordPool **out_pictures);

/* Cells of every table block (type bits 2 and 8, no parent), or the table dissolved back into
 * text blocks. */
int table_build_cells(const AnalysisContext *context, int minimum_cells, int ratio, RecordPool *blocks,
                      RecordPool *horizontal_rules, RecordPool *vertical_rules, RecordPool *cells, RecordPool *lines,
                      RecordPool *components);

/* Tables printed without a grid: groups of text blocks become table groups (type 11). */
int layout_find_table_groups(const AnalysisContext *context, int size, RecordPool *blocks,
                             RecordPool *horizontal_rules, RecordPool *vertical_rules, RecordPool *cells);

/* Merging of blocks after their lines were built, and the placing of rule lines under lines. */
int layout_merge_blocks_pass2(const AnalysisContext *context, int size, RecordPool *blocks, RecordPool *lines,
                              RecordPool *components);
int layout_merge_type1_blocks(const AnalysisContext *context, int size, RecordPool *blocks, RecordPool *lines,
                              RecordPool *components);
int layout_assign_lines(RecordPool *horizontal_rules, RecordPool *blocks, RecordPool *lines, RecordPool *components);

#ifdef __cplusplus
}
#endif

#endif
