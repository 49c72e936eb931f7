/*
 * auto_zoning.h: automatic zoning of a page (zones_from_page, declared in
 * engine/interface/pipeline_steps.h) and its steps.
 *
 *   zones_from_area              page analysis of one area and its blocks and pictures as zones
 *   zones_refine_dense_graphics  dense graphic zones analysed again as white print on black
 *   zones_order_and_turn_back    reading order, then the zones back in the page's own frame
 *   Single zones:                zone_rotate_90, zone_rotate_180, zone_rotate_270,
 *                                zone_remove_with_outline, zone_copy_outline
 *   Contents:                    zone_copy_contents, lines_copy_to_store, line_members_copy,
 *                                zone_mean_member_height
 *
 * Frames: page analysis works in the frame of the orientation it found (the page turned by that
 * many quarter turns); the zones of zones_from_area, their lines, cells and members are in that
 * frame. zones_order_and_turn_back brings the zones (not their contents) back to the page's own
 * frame, where the host turns page and zones by the orientation it reads from set_param key 50.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code) with the codes of zoning_codes.h and
 * layout_errors.h; each function answers 0 or -1 after reporting.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_AUTO_ZONING_H
#define QUILLORA_ENGINE_LAYOUT_AUTO_ZONING_H

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Page analysis of `zone` (its outline in `zone_edges`) in `colour` (1: white print on black),
 * then its blocks as text and table zones, its picture blocks and picture regions as zones of the
 * picture passes, pruned and merged: a new zone store (*out_zones) whose outlines are in `edges`,
 * in the frame of the orientation found, with the analysis' cells, lines and members handed out.
 * On failure nothing is handed out and the edges made are released again.
 */
int zones_from_area(const AnalysisContext *context, int colour, const ImageRecord *page, const ImageRecord *cleaned,
                    const ZoneRecord *zone, const RecordPool *zone_edges, RecordPool **out_zones, RecordPool *edges,
                    RecordPool **out_cells, RecordPool **out_lines, RecordPool **out_members, int *out_skew,
                    int *out_orientation);

/*
 * Every graphic zone taller and wider than max_char_size whose ink is dense (3 x black pixels
 * above 2 x summed span, measured on `page` in the page's frame) is analysed again as white print
 * on black; when the text found covers more than a third of its span, the zone becomes that text
 * (one sub-zone: in place; several: new zones at the end of the store, the graphic zone removed).
 * Contents found are copied into cells, lines and members. One level deep.
 */
int zones_refine_dense_graphics(const AnalysisContext *context, int orientation, const ImageRecord *page,
                                RecordPool *zones, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                                RecordPool *members);

/*
 * Numbers the zones in reading order (their attributes), turns them back into the page's frame
 * (page_height x page_width) from the frame of `orientation`, sorts the store by attribute and
 * releases every kind-3 zone with its contents. `cells`, `lines` and `members` may be NULL when
 * the zones hold no contents.
 */
int zones_order_and_turn_back(const AnalysisContext *context, int orientation, RecordPool *zones, RecordPool *edges,
                              int page_height, int page_width, int resolution, RecordPool *cells, RecordPool *lines,
                              RecordPool *members);

/* One zone turned as zones_rotate_90 / _180 / _270 turn a store, in a frame of height x width. */
int zone_rotate_90(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int height, int width);
int zone_rotate_180(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int height, int width);
int zone_rotate_270(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int height, int width);

/* Releases the zone's outline edges and the zone (not its contents). 0 or -1. */
int zone_remove_with_outline(RecordPool *zones, int n, RecordPool *edges);

/* Copies the outline of zone `from` (edges in `from_edges`) to zone `to` of `zones` (edges into
 * `to_edges`) and normalises it. 0 or -1 after reporting 34 or 339. */
int zone_copy_outline(const MemCallbacks *ops, const ZoneRecord *from, const RecordPool *from_edges,
                      RecordPool *zones, int to, RecordPool *to_edges);

/*
 * Copies the contents of `from` (a zone of an analysis, its stores from_cells, from_lines,
 * from_members) into the stores cells, lines and members, for zone `owner`: the lines of a text or
 * kind-3 zone, the cells (chained, each with its lines) of a table zone. Answers the first copied
 * line or cell through *first (-1 none) and their count through *count. 0 or -1 after reporting
 * 34 or 360.
 */
int zone_copy_contents(const ZoneRecord *from, const RecordPool *from_cells, const RecordPool *from_lines,
                       const RecordPool *from_members, int owner, RecordPool *cells, RecordPool *lines,
                       RecordPool *members, int16_t *first, int16_t *count);

/* Copies the line chain starting at `first` for owner `owner`; *out_first is the first copy. */
int lines_copy_to_store(int first, const RecordPool *from_lines, const RecordPool *from_members, int owner,
                        RecordPool *lines, RecordPool *members, int16_t *out_first, int16_t *out_count);

/* Copies the members of line `from_line` behind line `to_line` of `lines`. */
int line_members_copy(int from_line, const RecordPool *from_lines, const RecordPool *from_members, int to_line,
                      RecordPool *lines, RecordPool *members);

/* Mean height of the members of the zone's lines (a table zone: of its cells' lines); 0 without
 * members; -1 for a zone of another kind. */
int zone_mean_member_height(const ZoneRecord *zone, const RecordPool *cells, const RecordPool *lines,
                            const RecordPool *members);

#ifdef __cplusplus
}
#endif

#endif
