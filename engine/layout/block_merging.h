/*
 * block_merging.h: text blocks joined after their lines were built, and horizontal rule lines
 * placed under lines or kept as blocks of their own.
 *
 *   layout_merge_blocks_pass2   blocks whose lines interleave or that lie side by side (declared
 *                               in analysis_passes.h)
 *   layout_merge_type1_blocks   blocks that continue each other down a column (analysis_passes.h)
 *   layout_assign_lines         horizontal rules: underlines, or rule-line blocks (analysis_passes.h)
 *   block_merge                 one block's lines appended to another's
 *   block_rebuild_lines         the lines of a merged block built again from their bands
 *   block_sort_lines_by_middle  a block's line chain ordered by the middle of the cores
 *
 * Only blocks of type 1 (text) are merged. Blocks are LayoutComponent records whose member chain
 * is their line chain (first member, next_line links, last member, member count = lines); lines
 * are TextLine records, their members AreaComponent records (engine/layout/layout_records.h).
 * Records merged away are released from their pools; the caller owns and destroys the pools.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 274 the line pool cannot be sorted,
 * 35 a pool without storage, 294 a merge fails, 296 a rebuild fails, 145 work memory, 34 no block
 * record. The structure pass reports 292, 293 or 306 on top.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_BLOCK_MERGING_H
#define QUILLORA_ENGINE_LAYOUT_BLOCK_MERGING_H

#include "engine/layout/layout_records.h"
#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LAYOUT_ERR_BLOCK_MERGE = 294 };

/*
 * Appends block b's line chain after a's last line, widens a's box to b's, keeps the smaller of
 * the two sizes, adds b's four sums and member count to a's, gives b's lines a as their block and
 * releases b. 0, or -1 (nothing changed) when an index is negative or both are the same block.
 */
int block_merge(RecordPool *blocks, int a, int b, RecordPool *lines);

/*
 * Builds the lines of a merged block again: lines whose cores share the band of most members
 * become one line, then close lines are joined, lines of small marks inside a big neighbour are
 * dissolved, lines taller than the settings' max_line_height are dropped with their members,
 * members hanging into the line above move there and the shared counts are set. 0, or -1 after
 * reporting 145, or without a code when no line holds the band of a histogram peak.
 */
int block_rebuild_lines(const AnalysisContext *context, int block, RecordPool *blocks, RecordPool *lines,
                        RecordPool *components);

/* Relinks the block's line chain by core top + core bottom, ascending (equal keys keep their
 * order), with its previous links and last member. 0; -1 for a block without lines, or after
 * reporting 145 without work memory. */
int block_sort_lines_by_middle(const MemCallbacks *ops, LayoutComponent *block, RecordPool *lines);

#ifdef __cplusplus
}
#endif

#endif
