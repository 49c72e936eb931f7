/*
 * zone_segment.h: text lines and cells of one zone of the page being recognised.
 *
 *   zone_segment        area analysis of the zone, then its block and line structure, hung on the zone
 *   zone_merge_blocks   every block of a zone merged into the first one
 *   zone_segment_alt    the whole zone as one line (the alternative pipeline)
 *   zone_free_contents  a block released with its cells, lines and members
 *
 * The zone's lines (kind 0) or cells (kind 2) are taken from the session's line and cell stores;
 * their members live in a component store handed back to the caller, who keeps it for the line
 * cutter and destroys it with the zone's results. The zone record receives its kind, the
 * white-on-black flag of a ruled block, the skew, its first line or cell and their count; lines
 * and members are in page coordinates.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 259 area analysis, 261 merging,
 * 34 no record, 260 structure, 257 and 537 on the alternative path. The caller reports 258 when
 * zone_segment answers -1.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_ZONE_SEGMENT_H
#define QUILLORA_ENGINE_LAYOUT_ZONE_SEGMENT_H

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Segments the zone. `dense` is 1 for a zone printed white on black (the dense flag of the zone's
 * measurement): the analysis then looks for white objects. `cleaned` is the working copy of the
 * page. On success the answer is 0 and *out_components is the store of the lines' members, or NULL
 * when the zone holds nothing (the zone then keeps no lines); on failure the zone keeps no lines,
 * *out_components is NULL and the answer is -1.
 */
int zone_segment(const AnalysisContext *context, int dense, const ImageRecord *page, const ImageRecord *cleaned,
                 ZoneRecord *zone, const RecordPool *edges, RecordPool *cells, RecordPool *lines,
                 RecordPool **out_components);

/* Merges every block of the pool into the first (table blocks without parent are released). 0
 * (also for an empty pool), or -1 when no block is left. */
int zone_merge_blocks(RecordPool *blocks, RecordPool *components);

/* The zone's components as one line (framed flag from the argument) appended to the line store,
 * with its pitch checked. 0 with the component store (an empty store and no line for a blank
 * zone), or -1 with *out_components NULL. */
int zone_segment_alt(const AnalysisContext *context, int framed, const ImageRecord *page, const ImageRecord *cleaned,
                     ZoneRecord *zone, const RecordPool *edges, RecordPool *lines, RecordPool **out_components);

/* Releases the block with its cells (table blocks), their lines and the lines' members. 0. */
int zone_free_contents(RecordPool *blocks, int block, RecordPool *cells, RecordPool *lines, RecordPool *components);

#ifdef __cplusplus
}
#endif

#endif
