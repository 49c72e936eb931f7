/*
 * line_structure.h: blocks, text lines and table cells of an analysed area.
 *
 *   Entry points   layout_find_blocks, layout_build_structure
 *   Lines          block_build_lines, line_insert_member, line_remove_member, line_measure_heights,
 *                  line_ends_with_stop, line_neighbour_rows, lines_close
 *   Orders         blocks_sort_by_top, block_sort_members_by_top
 *   Block routes   layout_build_blocks (clusters, Asian path), layout_merge_line_neighbours and
 *                  layout_group_components (row scan)
 *   Transposition  layout_transpose_blocks, layout_transpose_blocks_lines (vertical writing)
 *
 * Records (engine/layout/layout_records.h): blocks are LayoutComponent records (type word 1 text,
 * 2 table, 4 ruled, 8 compound), cells LayoutBlock records, lines TextLine records, members
 * AreaComponent records; all refer to each other by index. The caller creates and destroys the
 * pools; these functions take records from them and release records they merge away.
 *
 * After layout_build_structure a block's member chain is its lines (first member, then each
 * line's next-line link; a table block's members are its cells), and a line's members are
 * components in left-to-right order chained through their next-member link.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code), codes of layout_errors.h.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_LINE_STRUCTURE_H
#define QUILLORA_ENGINE_LAYOUT_LINE_STRUCTURE_H

#include "engine/layout/layout_records.h"
#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Finds the text blocks of the components inside the rectangle: type-1 block records in the block
 * pool, each holding its components as members (owner = the block). Asian path: by clusters
 * (layout_build_blocks; 769 on failure); otherwise by the row scan with the size and the two
 * factors, joined along the lines and grouped (273, 275, 289 on failure). 0 or -1.
 */
int layout_find_blocks(const AnalysisContext *context, RecordPool *blocks, RecordPool *components, int left,
                       int right, int top, int bottom, int size, int p, int q);

/*
 * Builds the cells and lines of every block: blocks ordered by top, table cells, table groups,
 * lines, block merging and rule lines, pitch (see line_structure.cpp). 0, or -1 after reporting
 * 310, 401, 297, 295, 292, 293, 306 or 307; what was built stays in the pools.
 */
int layout_build_structure(const AnalysisContext *context, int size, RecordPool *blocks, RecordPool *cells,
                           RecordPool *lines, RecordPool *components, RecordPool *horizontal_rules,
                           RecordPool *vertical_rules);

/* Relinks the pool by top, ascending (equal tops keep their order). 0, or -1 after reporting 145. */
int blocks_sort_by_top(const MemCallbacks *ops, RecordPool *pool);

/* Relinks a block's member chain by member top, ascending (equal tops keep their order) and
 * updates its last member. 0, or -1 after reporting 145. */
int block_sort_members_by_top(const MemCallbacks *ops, RecordPool *blocks, int block, RecordPool *components);

/* Builds the text lines of every block without the table bit (see line_structure.cpp). 0, or -1
 * after reporting 145, 771 or 34, or without a code of its own when an attached mark's base
 * has no line. */
int block_build_lines(const AnalysisContext *context, RecordPool *blocks, RecordPool *lines, RecordPool *components);

/* Inserts the component into the line's member chain after every member whose left is not greater
 * than its own; the line's box (the member's box for an empty line), sums, largest member height
 * and count follow, and the component's owner becomes the line. */
void line_insert_member(RecordPool *lines, RecordPool *components, int line, int component);

/* Unlinks `member` (whose predecessor in the chain is `previous`, -1 for the first) from the line;
 * sums and count follow, box and largest member height are recomputed from the remaining members. */
void line_remove_member(RecordPool *lines, RecordPool *components, int line, int previous, int member);

/* Whether line b, next below line a, is close enough to be merged into it as one line of small
 * characters: b's bottom less than 48 below a's top, both largest member heights under 40, and
 * b's core top above a's bottom or b's top above a's core bottom; but not when the two cores stand
 * apart by half the smaller core's height or more (two lines of small print set close, a
 * descender of the upper reaching the lower's core). */
int lines_close(const TextLine *a, const TextLine *b);
/* The line's typical height (mean member height, refined twice) and largest member height. */
void line_measure_heights(RecordPool *lines, const RecordPool *components, int line);
/* Whether the speck (a piece too small to open or join a line by itself) is the full stop that
 * ends the line: it lies past the line's right end by at most half the line's typical height,
 * within the line's rows, is at most a third of that height across and down, and its bottom is
 * within a pixel of the line's baseline (the bottom most members of at least half the typical
 * height share). 1 or 0. */
int line_ends_with_stop(const TextLine *line, const RecordPool *components, const AreaComponent *speck);
/* A neighbouring line whose rows hold y0: the count of its members that reach across y0 towards
 * the line (above != 0: the neighbour lies above and members whose bottom is below y0 count;
 * else members whose top is at or above y0), and in *mean_height the mean height of the others
 * (left as it is when there are none). 0 for no neighbour (-1) or one whose rows miss y0. */
int line_neighbour_rows(RecordPool *lines, RecordPool *components, int neighbour, int y0, int above,
                        int *mean_height);

/* Clusters the unowned components of the rectangle into type-1 blocks, writing horizontally or
 * vertically (Asian path). 0, or -1 after reporting 33, 34, 772, 771 or 773. */
int layout_build_blocks(const AnalysisContext *context, RecordPool *blocks, RecordPool *components, int left,
                        int right, int top, int bottom, int size);

/* Joins provisional lines (from layout_scan_region_rows) that continue each other along a text
 * line. 0, or -1 after reporting 35. */
int layout_merge_line_neighbours(const AnalysisContext *context, int size, RecordPool *lines, RecordPool *components);

/* Grows blocks from provisional lines, gives them the leftover components and turns their lines
 * into member chains of components. 0, or -1 after reporting 34 or 296. */
int layout_group_components(const AnalysisContext *context, int size, int left, int right, int top, int bottom,
                            RecordPool *blocks, RecordPool *lines, RecordPool *components);

/* Exchanges left with top and right with bottom in every block with the vertical flag and in its
 * member components (before its lines exist), and in its lines and their members (after). */
void layout_transpose_blocks(RecordPool *blocks, RecordPool *components);
void layout_transpose_blocks_lines(RecordPool *blocks, RecordPool *lines, RecordPool *components);

#ifdef __cplusplus
}
#endif

#endif
