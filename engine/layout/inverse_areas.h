/*
 * inverse_areas.h: white-on-black areas and underlined words among the components of an area.
 *
 *   layout_analyse_components, layout_split_underlined, layout_smear_zone,
 *   layout_inverse_to_blocks          (engine/layout/analysis_passes.h) the passes
 *   component_inverse_test            is a long dense component a band of white print on black?
 *   layout_analyse_subrect            a long component split into its rule and its letters
 *   components_remove_inside          the components that lie inside a box leave the store
 *   components_insert_list, component_insert_by_bottom   copies enter the store in bottom order
 *   inverse_list_add                  a white-on-black component found in the reduced image
 *
 * Components are AreaComponent records (engine/layout/layout_records.h) in a store ordered by
 * bottom, largest first. Classes used here: 1 noise or picture part, 2 white-on-black area, 3 rule
 * piece attached to a letter (attached_to names the letter), 4 letter of an underlined word, 5 raw
 * piece of a split component (removed by the redrawing of the reduced image). Parity 0 is upright
 * text: along means along the text (the width), across the other way; parity 1 exchanges them.
 *
 * Stores never grow past 32,766 records: a pass that would grow one further leaves it as it is.
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 145, 33, 34, 257, 339, 530, 531,
 * 532, 544, 577, 578, 580, 593, 594, 597, 600, 608; functions answer -1 after their report and
 * -1 without one for bad arguments.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_INVERSE_AREAS_H
#define QUILLORA_ENGINE_LAYOUT_INVERSE_AREAS_H

#include "engine/layout/layout_records.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/box_store.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { COMPONENT_STORE_LIMIT = 32766 };

/*
 * The white-on-black test of component `index` (of `colour`) of the store, on the cleaned image.
 * A long, dense band of even thickness whose components of the other colour inside its box look
 * like print gets class 2 and *out_white receives those components (a new store, the caller's);
 * one whose inside does not, or that touches a long sparse neighbour, gets class 1 (the neighbour
 * too); otherwise nothing changes. *out_white is NULL unless the class became 2. 0, or -1 after
 * 578 or 257.
 */
int component_inverse_test(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                           RecordPool *components, int index, RecordPool **out_white);

/* Removes the components after `index` in store order whose boxes lie inside the box, stopping
 * at the first whose bottom is at or above the box's top. */
void components_remove_inside(RecordPool *components, int index, const Box16 *box);

/* Inserts a copy of every record of `list` (component_insert_by_bottom). 0, or -1 after 34. */
int components_insert_list(RecordPool *components, const RecordPool *list);

/* Inserts a copy of the record (box, counts, class, shared count, colour, attached-to; first run,
 * owner and next member -1, kept runs 0) before the first component whose bottom is below its
 * own. Answers the new index, or -1 when no record can be taken (unreported). */
int component_insert_by_bottom(RecordPool *components, const AreaComponent *record);

/* Adds the white-on-black component unless a class-2 component of the store overlaps its box;
 * *out_index is the new index, or -1 when it was not added. 0, or -1 when no record can be taken
 * (unreported). */
int inverse_list_add(RecordPool *components, const AreaComponent *record, int *out_index);

/*
 * Splits a long component at the rule that runs through it: the rectangle (page pixels) of the
 * cleaned page rows (inverted for colour 1) is analysed; when rule strokes longer than long_extent
 * run along at least two thirds of it and one component fills it, *out_pieces receives the raw
 * pieces beside the rule (class 5), the letters they form (class 4) and the rule pieces touching
 * a letter (class 3, attached_to -1), in page coordinates; otherwise *out_pieces is NULL.
 * `half` is the shortest run the rule image keeps along the text. The page rows hold `height`
 * rows of `stride` bytes. 0, or -1 after 145, 257, 33, 34, 339, 577 or a filter's code.
 */
int layout_analyse_subrect(const AnalysisContext *context, int colour, int parity, int long_extent, int half,
                           const unsigned char *rows, int stride, int height, int left, int right, int top,
                           int bottom, RecordPool **out_pieces);

#ifdef __cplusplus
}
#endif

#endif
