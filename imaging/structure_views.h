/*
 * structure_views.h: how the straightening code sees the engine's page-analysis records.
 *
 *   ComponentView  an area component (member of lines)
 *   BlockView      a block of page analysis
 *   CellView       a table cell
 *   LineView       a text line
 *
 * The records themselves belong to the engine's layout analysis; these views repeat their field
 * order and widths so that this library can walk a block's lines and members and move boxes
 * without depending on the engine. Every record begins with the pool's two links and its box.
 * Private to the library and its tests (C++ only, in its own namespace).
 */
#ifndef QUILLORA_IMAGING_STRUCTURE_VIEWS_H
#define QUILLORA_IMAGING_STRUCTURE_VIEWS_H

#include <cstddef>
#include <cstdint>

namespace imaging_views {

enum : uint8_t { kClassOrdinary = 0, kClassNoise = 1 };
enum : int16_t { kTypeText = 1, kTypeTable = 2, kTypeRuled = 4, kTypeCompound = 8 };

struct ComponentView {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t run_count, split_count;
  int32_t pixel_count, perimeter;
  uint8_t component_class, shared_count, colour, spare;
  int32_t first_run;
  int16_t attached_to, owner, next_member, kept_runs;
};

struct BlockView {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t size, vertical;
  int32_t sum_runs, sum_splits, sum_pixels, sum_perimeters;
  int16_t first_member, parent, next_sibling, last_member, member_count;
  int16_t type;
};

struct CellView {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t size, vertical;
  int32_t sum_runs, sum_splits, sum_pixels, sum_perimeters;
  int16_t first_line, table, next_cell, last_line, line_count;
  int16_t left_column, right_column, top_row, bottom_row, border_flags, row_end;
  uint8_t spare[2];
};

struct LineView {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t core_top, core_bottom;
  int16_t middle, spacing;
  int16_t typical_height, largest_height;
  int16_t word_gap, pitch;
  uint8_t framed, font_kind, spare[2];
  int32_t pitch_error;
  int16_t sum_runs, sum_splits;
  int32_t sum_pixels, sum_perimeters;
  int16_t block, first_member, last_member, prev_line, next_line, member_count;
};

static_assert(sizeof(ComponentView) == 40 && offsetof(ComponentView, pixel_count) == 16 &&
                  offsetof(ComponentView, component_class) == 24 && offsetof(ComponentView, next_member) == 36,
              "area component layout");
static_assert(sizeof(BlockView) == 44 && offsetof(BlockView, first_member) == 32 &&
                  offsetof(BlockView, next_sibling) == 36 && offsetof(BlockView, type) == 42,
              "block layout");
static_assert(sizeof(CellView) == 56 && offsetof(CellView, first_line) == 32 &&
                  offsetof(CellView, next_cell) == 36,
              "cell layout: the block fields up to the member count, then the grid place");
static_assert(sizeof(LineView) == 60 && offsetof(LineView, first_member) == 50 &&
                  offsetof(LineView, next_line) == 56,
              "text line layout");

}  // namespace imaging_views

#endif
