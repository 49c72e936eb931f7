/*
 * rtf_records.h: the page records of the layout RTF writer and the analysis that fills them.
 *
 * A page is measured before it is written: one RtfZone per zone of the CodeStream (the frame
 * list, linked in stream order) and one RtfLine per text line of each zone, with per-character
 * arrays. The analysis needs only memory and the engine's readers (RtfServices), so the Unicode
 * text writer measures its lines and aligns its columns with the same code.
 *
 *   char_width_estimate   estimated width of a code string: sum of (width + 4) per code
 *   rtf_char_width        the width table entry of one code (the euro counts as "A")
 *   rtf_read_codes        a character's code string, always 0-terminated; its code count
 *   rtf_read_box          a character's box (left, top, right, bottom); 0, or -1 (box zeroed)
 *   rtf_word_span         words taken by the stream item at a position (1 + payload), -1 when
 *                         its payload passes the end of the stream
 *   rtf_is_dot_string     every code is "." (an empty string counts)
 *   rtf_scan_zones        the zone scan: first zone, null for no zone; *status -1 for a damaged
 *                         stream or a lack of memory (the zones made are freed)
 *   rtf_analyse_lines     the line records and passes of every zone; 0, or -1 on a lack of
 *                         memory (the caller frees the zones and writes nothing)
 *   rtf_find_tabs         tab marks, column alignment and leader positions of one zone
 *   rtf_choose_line_tabs  tab marks of one line (step 1 of rtf_find_tabs)
 *   rtf_outline_span      the columns inside a zone's outline on a row, around a column
 *   rtf_free_zones        free every zone with its lines and arrays
 *
 * Positions and sums are 32-bit: a stream of up to 65,535 words is measured right.
 */
#ifndef QUILLORA_PLATFORM_FERMATA_RTF_RTF_RECORDS_H
#define QUILLORA_PLATFORM_FERMATA_RTF_RTF_RECORDS_H

#include <stdint.h>

#include "platform/fermata/writer_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Words of the CodeStream that the writer acts on. */
enum {
  RTF_WORD_CHAR_LIMIT = 0x8000,    /* below: a character index */
  RTF_WORD_UNDERLINE = 0x8001,
  RTF_WORD_BOLD = 0x8004,
  RTF_WORD_ITALIC = 0x8005,
  RTF_WORD_FIXED_PITCH = 0x800C,
  RTF_WORD_LARGE_BOLD = 0x800D,
  RTF_WORD_LINE_END = 0x8100,
  RTF_WORD_CELL_LINE_END = 0x8101,
  RTF_WORD_CELL = 0xA705,          /* a table cell: left, right column line, top, bottom row line, borders */
  RTF_WORD_SPACE_LIKE = 0x81F9,
  RTF_WORD_SPACE = 0x81FE,
  RTF_WORD_REJECT = 0x81FF,
  RTF_WORD_BLANK = 0x9300,
  RTF_TAG_TAB_SEPARATED = 0x82,    /* high bytes of tagged words */
  RTF_TAG_SPACES = 0x95,
  RTF_TAG_ZONE = 0x96,
  RTF_TAG_ZONE_MARK = 0x97,
  RTF_TAG_ZONE_KIND = 0x9B,
  RTF_TAG_BOX = 0xA2,
  RTF_TAG_OUTLINE = 0xA3,          /* the zone's outline: (x from, x to, row) per horizontal edge */
  RTF_TAG_COLUMNS = 0xA5,          /* a table's column lines: count, positions from the box's left */
  RTF_TAG_ROWS = 0xA6,             /* its row lines: count, positions from the box's top */
  RTF_ZONE_GRAPHIC = 1,
  RTF_ZONE_TABLE = 2,
  RTF_GRID_LINES = 32,
  RTF_BOX_POINTS = 64,
  RTF_MAX_RUNS = 4,
  RTF_LEADER_MIN_DOTS = 8,
  RTF_CODES_MAX = 16,              /* a code string holds at most 15 codes and the 0 */
  RTF_CODE_EURO = 8364,
  RTF_WIDTH_CODES = 1280,
  RTF_OUTLINE_EDGES = 64           /* a longer outline is not kept: the zone is one frame */
};

/* RtfLine flags. */
enum {
  RTF_LINE_CAPITAL_START = 0x0001,
  RTF_LINE_SENTENCE_END = 0x0002,
  RTF_LINE_HAS_TABS = 0x0004,
  RTF_LINE_PARAGRAPH_END = 0x0020,
  RTF_LINE_PART_START = 0x0080,    /* first line of a part of a stepped zone (not the first) */
  RTF_LINE_PITCH_SHIFT = 9,        /* bits 9 and 10: 1 = fixed pitch */
  RTF_LINE_PITCH_MASK = 0x0600,
  RTF_LINE_FAR_START = 0x2000,
  RTF_LINE_FAR_START_AFTER_SPACE = 0x4000
};

typedef struct RtfServices {
  WriterAllocFn alloc;
  WriterFreeFn free;
  WriterReadOneFn read_one;
  WriterReadCoordsFn read_coordinates;
  int32_t user_value;
} RtfServices;

typedef struct RtfLine {
  int32_t first_word, last_word;   /* stream positions; -1 before the first character */
  uint32_t flags;
  int32_t codes;
  int32_t line_estimate;
  int32_t left_indent;
  int32_t right_gap;
  int32_t *advance;
  int32_t *gap;
  uint8_t *tab_at;
  uint8_t *word_start;
  int32_t *char_index;
  uint8_t *tab_kind;
  int32_t *tab_x;
  int32_t written;
  int32_t length;
  int32_t tab_count;
  int32_t mean_estimate;
  int32_t mean_advance;
  int32_t run_start[RTF_MAX_RUNS];
  int32_t run_dots[RTF_MAX_RUNS];
  int32_t run_last[RTF_MAX_RUNS];
  int32_t run_end[RTF_MAX_RUNS];     /* stream position of the run's last dot */
  int32_t run_first_at[RTF_MAX_RUNS], run_last_at[RTF_MAX_RUNS];  /* line positions of its
                                                                   first and last dot */
  int32_t run_x[RTF_MAX_RUNS];
  int32_t run_count;
  int32_t leaders_written;
  int32_t max_height;
  int32_t print_left, print_top, print_right, print_bottom;  /* its characters' box; empty
                                                               (left >= right) without one */
} RtfLine;

typedef struct RtfZone {
  struct RtfZone *next;
  int32_t line_count;
  int32_t widest_spaces;
  int32_t font_size;
  int32_t widest_items;
  int32_t widest_estimate;
  int16_t xs[RTF_BOX_POINTS], ys[RTF_BOX_POINTS];
  int32_t point_count;
  int32_t widest_first, widest_last;
  int32_t widest_word_gaps;
  int32_t has_widest;
  int32_t has_greek, has_cyrillic, has_central;
  int32_t current_font;
  int32_t min_left, max_right;
  int32_t first_word, end_word;
  int32_t kind;
  int32_t tab_separated;
  RtfLine *lines;
  int32_t cursor;
  int32_t max_chars;
  int32_t pitch_sum;
  int32_t pitch_pairs;
  int32_t justified;
  int32_t fixed_codes, proportional_codes;
  int32_t fixed_on_entry;  /* the stream's fixed-pitch state where the zone starts (it carries over zones) */
  int16_t grid_columns[RTF_GRID_LINES], grid_rows[RTF_GRID_LINES];  /* a table's grid lines */
  int32_t column_count, row_count;
  int32_t width_size;  /* the size at which the widest line spans its width (half-points, 300 dpi) */
  int32_t bold_chars, all_chars;  /* characters under a bold mark, and all of the zone's */
  int16_t outline[3 * RTF_OUTLINE_EDGES];  /* x from, x to, row of each horizontal edge */
  int32_t outline_edges;                   /* 0: none kept */
  int32_t parts;                           /* parts of a stepped text zone (rtf_mark_parts) */
} RtfZone;

/* The zone box edges (right and bottom exclusive). */
static inline int rtf_box_left(const RtfZone *z) { return z->xs[0]; }
static inline int rtf_box_right(const RtfZone *z) { return z->xs[1]; }
static inline int rtf_box_top(const RtfZone *z) { return z->ys[0]; }
static inline int rtf_box_bottom(const RtfZone *z) { return z->ys[1]; }
static inline int rtf_line_pitch(const RtfLine *l) {
  return (int)((l->flags & RTF_LINE_PITCH_MASK) >> RTF_LINE_PITCH_SHIFT);
}

extern const uint8_t rtf_char_widths[RTF_WIDTH_CODES];

int rtf_char_width(int code);
int char_width_estimate(const uint16_t *codes);
int rtf_read_codes(const RtfServices *services, int index, uint16_t codes[RTF_CODES_MAX]);
int rtf_read_box(const RtfServices *services, int index, int box[4]);
int rtf_word_span(const uint16_t *words, int32_t count, int32_t position);
int rtf_is_dot_string(const uint16_t *codes);

RtfZone *rtf_scan_zones(const RtfServices *services, const uint16_t *words, int32_t count,
                        int *status);
int rtf_analyse_lines(const RtfServices *services, const uint16_t *words, int32_t count,
                      RtfZone *zones, int no_tabs);
void rtf_find_tabs(const RtfServices *services, RtfZone *zone);
void rtf_choose_line_tabs(RtfLine *line);
int rtf_outline_span(const RtfZone *zone, int row, int column, int *left, int *right);
void rtf_free_zones(const RtfServices *services, RtfZone *zones);

#ifdef __cplusplus
}
#endif

#endif
