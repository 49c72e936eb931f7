/*
 * cut_paths.h: cut paths of least ink through touching characters.
 *
 *   CutMap                 the two path tables of one cell image
 *   cut_map_build          the map of a cell (sheared by the word's slant first)
 *   cut_map_find           the cheapest acceptable cut between per-row limits
 *   cut_insert_from_path   a CutRecord made from a cut path
 *   cut_map_free
 *
 * The functions are declared in segmentation_steps.h, where word segmentation calls them; this
 * header adds the map's layout.
 *
 * A cell whose touching characters the shape base could not separate is cut along a path of least
 * ink. The map holds, for every column of the (slant-corrected) cell image, the cost of the best
 * path from the top row to the bottom row ending in that column (down_cost), and of the best path
 * from the bottom row to the top (up_cost), with the move taken into every pixel so that a path
 * can be traced back. Black pixels cost `char_height` each, a diagonal step 10 more; the first and
 * last `min_part` columns of the row before the first image row cost char_height squared, so that
 * paths stay off the cell's sides. A column whose cost is CUT_COST_BLOCKED or more may not end a
 * cut; columns a query has used are blocked so that the next query offers the next one.
 *
 * A cut path is returned as two columns per mapped row: cut_left[i], where the ink of the left part
 * ends (exclusive), and cut_right[i], where the ink of the right part begins. Both are equal for a
 * single path and differ where the cut is a white corridor.
 *
 * Failures report (MOD_SHAPES, SEV_ERROR, code): LR_ERR_MEMORY (373), LR_ERR_SHEAR (1571),
 * LR_ERR_RECORD (1538). A query that finds no cut is no failure.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_CUT_PATHS_H
#define QUILLORA_ENGINE_RECOGNITION_CUT_PATHS_H

#include <stdint.h>

#include "engine/recognition/segmentation_steps.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CUT_COST_BLOCKED = 65535,  /* a column that may not end a cut */
  CUT_MIN_ROWS = 10,         /* a map of fewer rows offers no cut */
  CUT_DIAGONAL_COST = 10     /* extra cost of a step to a neighbouring column */
};

/* Moves stored per pixel: the step taken into it from the previous row of its pass. */
enum { CUT_MOVE_STRAIGHT = 0, CUT_MOVE_FROM_RIGHT = 1, CUT_MOVE_FROM_LEFT = -1 };

/* One block holds the record and its arrays; the map lives for one cell's segmentation. */
struct CutMap {
  int rows, width;          /* the mapped (sheared) image */
  int min_part;             /* the smallest part width */
  int slant;                /* degrees the image was sheared by, 0 none */
  int16_t *row_shifts;      /* columns each row was moved by the shear; NULL without slant */
  int32_t *down_cost;       /* [width]: best top-to-bottom path ending in the column */
  int32_t *up_cost;         /* [width]: best bottom-to-top path ending in the column */
  uint8_t *ink;             /* [rows x width]: 1 black */
  int8_t *down_move;        /* [rows x width]: move into the pixel from the row above */
  int8_t *up_move;          /* [rows x width]: move into the pixel from the row below */
  int last_column;          /* the column of the last cut through ink a query gave, -1 none */
};

#ifdef __cplusplus
}
#endif

#endif
