/*
 * table_cells.h: the cells of table blocks, laid on a grid of row and column lines.
 *
 *   table_build_cells    (declared in analysis_passes.h) every table block turned into cells, or
 *                        turned back into text blocks
 *   rules_release_owned  the rules a block owns removed from a rule list
 *   rules_clear_owner    the rules a block owns set free
 *
 * Table blocks are block records with the table and compound bits (2 and 8) and no parent: table
 * groups (type 11), frames analysed again inside (type 15) and the table node of a zone declared a
 * table. Their members are sub-blocks of text whose members are components.
 *
 * A table that is kept loses its compound bit; its member chain is then its cells (LayoutBlock
 * records of the caller's cell pool: first member, next_cell links, member count = cells) in
 * reading order (by top, then left), each with its row-end flag, its four grid line numbers (left
 * and right column line, top and bottom row line, counted from 0) and its border flags (1 left,
 * 2 right on a vertical rule, 4 top, 8 bottom on a horizontal rule). A cell holds one text line
 * (first line = last line, line count 1, the line's block = the cell), or none when it fills a
 * place of the grid that no text covers. Cells do not overlap.
 *
 * A table that is given up is dissolved: its sub-blocks lose the table and compound bits and their
 * parent, get their components back as members (to be given lines like any text block), and the
 * table block and the rules it owned are released.
 *
 * Rules belong to a table through their frame field (the owner); the table's rules are read in
 * position order. Positions of rules that the grid moves are written back into their records.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 771 member order, 405 cell blocks,
 * 295 lines of cell blocks, 402 cells from lines, 406 rule lines into the grid, 407 grid lines,
 * 408 empty cells, 403 the grid, 404 cell order or overlap, 145 and 33/34 memory and records. The
 * structure pass reports 401 on top.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_TABLE_CELLS_H
#define QUILLORA_ENGINE_LAYOUT_TABLE_CELLS_H

#include "engine/layout/layout_records.h"
#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LAYOUT_ERR_TABLE_LINE_CELLS = 402,   /* cells from the lines of cell blocks */
  LAYOUT_ERR_TABLE_GRID = 403,         /* the grid of a table */
  LAYOUT_ERR_TABLE_CELL_ORDER = 404,   /* cells ordered, or overlapping */
  LAYOUT_ERR_TABLE_CELL_BLOCKS = 405,  /* cell blocks of a sub-block */
  LAYOUT_ERR_TABLE_RULE_LINES = 406,   /* rule lines into the grid */
  LAYOUT_ERR_TABLE_GRID_LINES = 407,   /* grid line pool or mark arrays */
  LAYOUT_ERR_TABLE_EMPTY_CELLS = 408   /* empty cells of the grid */
};

/* Removes from the rule list every rule whose owner is `block`. */
void rules_release_owned(int block, RecordPool *rules);

/* Sets the owner of every rule owned by `block` to none (-1). */
void rules_clear_owner(int block, RecordPool *rules);

#ifdef __cplusplus
}
#endif

#endif
