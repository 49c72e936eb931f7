/*
 * layout_records.h: the records of page analysis and of the block and line structure.
 *
 *   AreaComponent    one 8-connected component of an analysed area; members of blocks, cells
 *                    and lines, and the line members the session keeps after zoning
 *   LayoutComponent  a group, block or region record of page analysis
 *   LayoutBlock      a table cell: the block fields up to the member count, then its grid place
 *   TextLine         a text line of a block or cell
 *   RuleLine         a rule line found by page analysis (one store per direction)
 *
 * All of them live in record pools and refer to each other by 16-bit index (-1 none); every
 * record begins with the pool's two links. Boxes are (left, right, top, bottom).
 */
#ifndef QUILLORA_ENGINE_LAYOUT_LAYOUT_RECORDS_H
#define QUILLORA_ENGINE_LAYOUT_LAYOUT_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Component classes */
enum {
  COMPONENT_ORDINARY = 0,
  COMPONENT_NOISE = 1,
  COMPONENT_WHITE_ON_BLACK = 2,
  COMPONENT_ATTACHED = 3,
  COMPONENT_UNDERLINED = 4,
  COMPONENT_RULE_PIECE = 5
};

/* Type word of blocks */
enum {
  BLOCK_TEXT = 1,
  BLOCK_TABLE = 2,
  BLOCK_RULED = 4,
  BLOCK_COMPOUND = 8
};

typedef struct AreaComponent {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t run_count;
  int16_t split_count;
  int32_t pixel_count;
  int32_t perimeter;
  uint8_t component_class;
  uint8_t shared_count;
  uint8_t colour;
  uint8_t spare;
  int32_t first_run;  /* first kept run, -1 none; while blocks are clustered its two 16-bit halves
                         hold the nearest horizontal and vertical gaps (ComponentGaps below) */
  int16_t attached_to;
  int16_t owner;
  int16_t next_member;
  int16_t kept_runs;
} AreaComponent;

typedef struct LayoutComponent {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t size;
  int16_t vertical;
  int32_t sum_runs, sum_splits, sum_pixels, sum_perimeters;
  int16_t first_member, parent, next_sibling, last_member, member_count;
  int16_t type;
} LayoutComponent;

typedef struct LayoutBlock {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t size;
  int16_t vertical;
  int32_t sum_runs, sum_splits, sum_pixels, sum_perimeters;
  int16_t first_line, table, next_cell, last_line, line_count;
  int16_t left_column, right_column, top_row, bottom_row;
  int16_t border_flags;
  int16_t row_end;
  uint8_t spare[2];
} LayoutBlock;

typedef struct TextLine {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t core_top, core_bottom;
  int16_t middle;        /* 0 when made; the line's middle position after recognition */
  int16_t spacing;       /* the line spacing after recognition */
  int16_t typical_height, largest_height;
  int16_t word_gap;      /* 0 when made; the word-gap threshold after recognition */
  int16_t pitch;
  uint8_t framed;
  uint8_t font_kind;
  uint8_t spare[2];
  int32_t pitch_error;
  int16_t sum_runs, sum_splits;
  int32_t sum_pixels, sum_perimeters;
  int16_t block;
  int16_t first_member, last_member;  /* after recognition: first word */
  int16_t prev_line, next_line;
  int16_t member_count;               /* after recognition: word count */
} TextLine;

/*
 * A rule line: for a horizontal rule the ends are its left and right and the sides its top and
 * bottom; for a vertical rule the ends are its top and bottom and the sides its left and right.
 * position is the middle row (horizontal) or column (vertical); frame is the block that owns it.
 */
typedef struct RuleLine {
  int16_t prev, next;
  int16_t start, end;
  int16_t side_low, side_high;
  int16_t position;
  int16_t frame;
} RuleLine;

enum {
  COMPONENT_STORE_GROWTH = 1024,
  LAYOUT_POOL_GROWTH = 256,
  RULE_STORE_GROWTH = 32
};

#ifdef __cplusplus
}

/* The nearest horizontal and vertical gaps that block clustering keeps in a component's first-run
 * field (255 = none seen). */
struct ComponentGaps {
  int16_t horizontal;
  int16_t vertical;
};
static_assert(sizeof(ComponentGaps) == sizeof(int32_t), "the gaps share the first-run field");

static_assert(sizeof(AreaComponent) == 40, "area component: 40 bytes");
static_assert(sizeof(LayoutComponent) == 44, "block record: 44 bytes");
static_assert(sizeof(LayoutBlock) == 56, "table cell: 56 bytes");
static_assert(sizeof(TextLine) == 60, "text line: 60 bytes");
static_assert(sizeof(RuleLine) == 16, "rule line: 16 bytes");
#endif

#endif
