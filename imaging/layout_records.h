/*
 * layout_records.h: the records of page analysis that the straightening code walks.
 *
 *   AnalysisSettings  the settings record that steers page analysis
 *   AnalysisContext   the three pointers every analysis pass receives
 *   AreaComponent     one 8-connected component of an analysed area
 *   LayoutComponent   a group, block or region of page analysis
 *   LayoutBlock       a table cell
 *   TextLine          a text line of a block or cell
 *
 * All records live in RecordPool stores and refer to each other by 16-bit index (-1 none); each
 * begins with the pool's two links and then its box (left, right, top, bottom, right and bottom
 * exclusive), so that every one of them is also a BoxRecord (imaging/box_store.h). They live in
 * memory only; their fields keep the order in which the engine's passes expect them.
 */
#ifndef QUILLORA_IMAGING_LAYOUT_RECORDS_H
#define QUILLORA_IMAGING_LAYOUT_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The settings of one analysis call, built on the caller's stack. */
typedef struct AnalysisSettings {
  int16_t asian_path;          /* result path of the outside Asian library */
  int16_t reduction;           /* reduction factor of the analysis images: 4 or 8 */
  int16_t max_char_size;       /* components reaching it in width and height are not characters */
  int16_t spare1;
  int16_t min_pixels;          /* a component is kept only with more black pixels than this */
  int16_t enclosed_limit;      /* a long component enclosing more components than this goes */
  int16_t spare2;
  int16_t max_line_height;     /* taller text lines are dropped */
  int16_t detect_orientation;  /* run orientation detection */
  int16_t whole_band_lines;    /* lines take the whole non-empty band of the row histogram */
  int16_t picture_limit;       /* smallest width and height of a text block kept by picture separation */
  int16_t picture_gap;         /* smallest summed pixel count of such a block */
  int16_t long_extent;         /* length from which a component counts as long */
  int16_t ordering;
  int16_t orientation;         /* quarter turns assumed when detection is off */
  int16_t other_script_path;
  int16_t analysis_route;
  int16_t spare3;
} AnalysisSettings;

struct RecognitionParams; /* the run's parameters, defined by the engine */

typedef struct AnalysisContext {
  const MemCallbacks *ops;
  struct RecognitionParams *params;
  const AnalysisSettings *settings;
} AnalysisContext;

/* Classes of an AreaComponent. */
enum {
  COMPONENT_CLASS_ORDINARY = 0,
  COMPONENT_CLASS_NOISE = 1,
  COMPONENT_CLASS_INVERSE_AREA = 2,
  COMPONENT_CLASS_ATTACHED = 3,
  COMPONENT_CLASS_UNDERLINED = 4,
  COMPONENT_CLASS_RULE_PIECE = 5
};

typedef struct AreaComponent {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t run_count;       /* row runs */
  int16_t split_count;     /* 1 plus the forks met while scanning */
  int32_t pixel_count;     /* black pixels */
  int32_t perimeter;
  uint8_t component_class; /* COMPONENT_CLASS_* */
  uint8_t shared_count;
  uint8_t colour;          /* 0 black objects, 1 white objects */
  uint8_t spare;
  int32_t first_run;       /* first run in the run store, -1 none */
  int16_t attached_to;     /* class 3: the component it belongs to */
  int16_t owner;           /* group, block, line or cell holding it, -1 none */
  int16_t next_member;     /* next member of the owner's chain, -1 none */
  int16_t kept_runs;
} AreaComponent;

/* Type bits of a LayoutComponent. */
enum {
  LAYOUT_TYPE_TEXT = 1,
  LAYOUT_TYPE_TABLE = 2,
  LAYOUT_TYPE_RULED = 4,
  LAYOUT_TYPE_COMPOUND = 8
};

typedef struct LayoutComponent {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t size;            /* character size of a block */
  int16_t vertical;        /* 1 when the characters are stacked vertically */
  int32_t run_sum, split_sum, pixel_sum, perimeter_sum;
  int16_t first_member;    /* a component, sub-block, text line or cell */
  int16_t parent;          /* -1 for a top-level record */
  int16_t next_sibling;
  int16_t last_member;
  int16_t member_count;
  int16_t type;            /* LAYOUT_TYPE_* bits */
} LayoutComponent;

typedef struct LayoutBlock {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t size;
  int16_t vertical;
  int32_t run_sum, split_sum, pixel_sum, perimeter_sum;
  int16_t first_line;
  int16_t parent;          /* the table block */
  int16_t next_cell;       /* next cell of the table */
  int16_t last_line;
  int16_t line_count;
  int16_t left_column, right_column, top_row, bottom_row;
  int16_t border_flags;    /* 1 left, 2 right, 4 top, 8 bottom side on a rule line */
  int16_t row_end;         /* 1 for the last cell of its row in reading order */
  uint8_t spare[2];
} LayoutBlock;

typedef struct TextLine {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t core_top, core_bottom;
  int16_t reserved1, reserved2;
  int16_t typical_height;
  int16_t max_member_height;
  int16_t reserved3;
  int16_t pitch;
  uint8_t framed;
  uint8_t font_kind;
  uint8_t spare[2];
  int32_t pitch_error;
  int16_t run_sum, split_sum;
  int32_t pixel_sum, perimeter_sum;
  int16_t block;           /* the block or cell that owns the line */
  int16_t first_member, last_member;
  int16_t prev_line, next_line;
  int16_t member_count;
} TextLine;

#ifdef __cplusplus
static_assert(sizeof(AnalysisSettings) == 36, "eighteen 16-bit settings");
static_assert(offsetof(AreaComponent, left) == 4 && offsetof(LayoutComponent, left) == 4 &&
                  offsetof(LayoutBlock, left) == 4 && offsetof(TextLine, left) == 4,
              "every record carries its box after the two links");
static_assert(sizeof(AreaComponent) == 40, "AreaComponent layout");
static_assert(sizeof(LayoutComponent) == 44, "LayoutComponent layout");
static_assert(offsetof(LayoutBlock, left_column) == offsetof(LayoutComponent, type),
              "a cell shares the block record up to its member count");
static_assert(sizeof(LayoutBlock) == 56, "LayoutBlock layout");
static_assert(sizeof(TextLine) == 60, "TextLine layout");
#endif

#ifdef __cplusplus
}
#endif

#endif
