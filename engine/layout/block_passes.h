/*
 * block_passes.h: the passes of area analysis over its block pool between the rule frames and the
 * block structure.
 *
 *   blocks_reanalyse, blocks_collect_members, blocks_drop_stray_marks
 *                          (engine/layout/analysis_passes.h) the passes
 *   block_members_by_top   a block's size from its members, its member chain ordered by top
 *   frame_text_measure     how ragged the text columns of a frame are
 *
 * Blocks are LayoutComponent records (engine/layout/layout_records.h): type 5 a white-on-black
 * area, 7 a frame of rule lines, 15 a frame analysed again inside (or a white-on-black area joined
 * to one), 11 a text block inside such a frame. A compound block's members are blocks, chained
 * from its first member through their next-sibling links, each with the compound block as parent;
 * other blocks' members are components chained through their next-member links.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 145, 262, 309, 385, 579; each pass
 * answers -1 after its report and leaves the pool as far as it got.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_BLOCK_PASSES_H
#define QUILLORA_ENGINE_LAYOUT_BLOCK_PASSES_H

#include <stdint.h>

#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For a block with members: its size becomes the mean height of its members and its member chain
 * is relinked by the members' tops, ascending (equal tops by index); its last member follows.
 * 0, or -1 after reporting 145. */
int block_members_by_top(const AnalysisContext *context, RecordPool *blocks, int index, RecordPool *components);

/*
 * The raggedness of the text of a frame: over the frame's columns, each member block (taken by
 * top) adds its height, reaching down to the top of the next member below it that it touches
 * across when nothing else lies between them, to every column it covers; the squares of the
 * swings of that profile (after its first rise, and a last rising swing) summed, divided by the
 * frame's height. Text in ragged columns and paragraphs scores high, a grid of equal cells low.
 * 0, or -1 after reporting 145.
 */
int frame_text_measure(const MemCallbacks *ops, const RecordPool *blocks, int frame, int64_t *out_measure);

#ifdef __cplusplus
}
#endif

#endif
