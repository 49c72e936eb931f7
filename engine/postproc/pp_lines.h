/*
 * pp_lines.h: line entries, line records and their cells, the word store and the word index.
 *
 *   LineEntry, LineBlock          the line table of a run and its blocks
 *   LineRecord, LineCell          the work record of one line, one cell per character
 *   LineHeightPair, LineCounters  the line's height statistics inside its 32 bytes of counters
 *   pp_stream_lock, pp_stream_unlock   the run's locked layout stream (record field input)
 *   line_load_cells, line_read_boxes, line_word_extents, line_word_heights, line_copy_texts, line_next_word
 *   ustr_count_variant1           codes of a list's string whose variant group is active, kind 1
 *   wordstore_prepare, wordstore_add, wordstore_flush_to, wordstore_clear, wordstore_release
 *   wordindex_create, wordindex_alloc, wordindex_release
 *   lines_free_words, entry_copy_tail, pp_line_table_free
 *
 * Contracts: the operations work on a session whose record and tables are locked (a run, or
 * between commands 1 and 2). Every failure is an allocation failure and answers -1; a full word
 * store answers -2. A line never holds more cells than a record has room for.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_LINES_H
#define QUILLORA_ENGINE_POSTPROC_PP_LINES_H

#include <stdint.h>

#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PP_LINE_ITEMS_MAX = 54,
  PP_LINE_CELLS = 134,
  PP_CELL_TEXT = 64,      /* codes of a cell text, terminator included */
  PP_LINE_TEXT = 256,     /* codes of a line text, terminator included */
  PP_WORDS_PER_LINE = 128,
  PP_ANSWER_TEXT = 16,    /* codes of a learning answer, terminator included */
  PP_STORE_STEP = 1024,
  PP_COMPANION_PER_BYTE = 524,
  PP_WORD_INDEX_ENTRY = 10,
  PP_NO_ENTRY = 0xFFFF
};

/* Layout flags of a line entry. */
enum {
  LINE_ENDS_TEXT_LINE = 1u << 24,
  LINE_BEGINS_TEXT_LINE = 1u << 25,
  LINE_FIRST_OF_BLOCK = 1u << 26,
  LINE_LAST_OF_BLOCK = 1u << 27
};

/* Word flags of a cell (LineCell.word_flags): the code classes of its text (cap-height form,
 * x-height form, a form whose cases differ by size only, ascender form), and the mark of a case
 * decision that later passes keep. */
enum {
  WORD_CAP_HEIGHT = 0x08,
  WORD_X_HEIGHT = 0x10,
  WORD_SIZE_ONLY = 0x20,
  WORD_ASCENDER = 0x40,
  WORD_CASE_SETTLED = 0x2000
};

/* Style flags written by the cell load. */
enum { LINE_STYLE_CLASS10 = 1u << 8, LINE_STYLE_MARKED = 1u << 9 };

struct LineEntry {
  int32_t number;
  uint16_t average_height[2];
  uint16_t start;           /* item position of the first item */
  uint16_t items;           /* at most 54 */
  uint16_t content_class;   /* 28 letters, 32 digits, 0 */
  uint32_t layout_flags;
  uint32_t decision_flags;  /* line class in bits 22-24 */
  uint32_t style_flags;
  uint16_t width_sum;
  int16_t lead_edge;
  int16_t working;
  uint8_t geometry;
  uint16_t last_char;
  uint16_t sub_slot;        /* 0, or a 1-based slot of the side table */
  uint8_t line_value;
  MemBlock words;           /* {16-bit byte count, word records} */
  uint16_t word_count;
};

struct LineBlock {
  uint16_t first_row;
  uint16_t row_count;
  MemBlock next_handle;
  LineBlock *next;
  uint16_t value_mean;      /* mean and variance of the block's non-zero line values */
  uint16_t value_variance;
};

/* Height statistics of a line: count and value pairs for tall cells, tall words, x-height cells
 * and x-height words. A value holds a sum of heights until it is divided by its count. */
typedef struct LineHeightPair {
  uint16_t count;
  uint16_t value;
} LineHeightPair;

enum { LINE_TALL = 0, LINE_TALL_WORDS = 1, LINE_X = 2, LINE_X_WORDS = 3 };

/* The 32 bytes of line counters cleared by the line preparation. */
typedef struct LineCounters {
  LineHeightPair heights[4];
  uint8_t spare[16];
} LineCounters;
#ifdef __cplusplus
static_assert(sizeof(LineCounters) == 32, "32 bytes of line counters");
#endif

typedef struct LineCell {
  uint16_t code;            /* the stream word: an index into the result tables */
  uint16_t entry;           /* its shape, PP_NO_ENTRY for a separator */
  uint8_t score2;
  uint32_t decision;        /* kind 0-3, top class 14-21, bottom class 22-29, twin 30, anchor 31 */
  uint32_t flags;
  uint16_t text[PP_CELL_TEXT];
  uint16_t text2[PP_CELL_TEXT];
  uint16_t saved_text[PP_CELL_TEXT];
  int16_t bottom_offset;
  int16_t top_relative;     /* top relative to the word */
  int16_t word_height;
  int16_t cell_height;
  int16_t word_top;         /* the word's smallest box top */
  int16_t scaled_value;
  uint16_t word_flags;
  uint16_t kind;
  uint8_t links[3];
  uint16_t kept_start[2];
  uint32_t flags2, flags3;
  uint16_t top_nibble_max, bottom_nibble_max;
  uint32_t flags4;
  int16_t expected_top_step, measured_top_step, expected_bottom_step, measured_bottom_step;
  uint16_t decided_code;
  uint16_t first_test_mark;
  int16_t box[4];           /* left, top, right, bottom */
  uint16_t chosen_alternative;
  uint16_t alternative_end;
  uint16_t attribute;
  uint8_t first_test_alternative;
  uint16_t run_number;
  uint16_t script_class;
  uint16_t shape_height;
  uint16_t further;
  uint8_t lexcell[PP_LEXCELL_BYTES];
  uint16_t start_mask[2];
  /* sizes and places */
  int32_t gap;              /* the gap before the cell */
  int32_t top_offset;       /* box top minus the lowest box top of its word run */
  int32_t learning_gap;
  int32_t prev_edge;         /* right edge of the character before it on the line, -1 after a line end */
  uint16_t selected_score;   /* the selected alternative's score when the cell was loaded */
  int16_t x_position;       /* running horizontal place on the line */
  uint16_t width;           /* shape width */
  uint16_t scale_shift;
  uint16_t second_scaled_value;
  uint16_t raw_word_flags;
  /* line decisions */
  uint16_t replace_marks[PP_CELL_TEXT]; /* non-zero: the code at that position may take a decided code */
  int16_t prev_height_step, next_height_step; /* (height - neighbour's height) / size tolerance */
  int16_t own_prev, own_next; /* the neighbours cell_link_neighbours found: index + 1, 0 none */
  int16_t saved_top, saved_height, saved_measured_top, saved_measured_bottom; /* with saved_text */
  uint16_t variant_code;    /* the group member chosen for a dotless stroke, 0 none */
  /* word splitting */
  int32_t split_gap;        /* from the cell's right edge to the next character's left edge */
  /* interactive learning: the text shown in the dialog and the user's answer written over it */
  uint16_t answer_text[PP_ANSWER_TEXT];
  uint8_t answer_kind;      /* 1 typed, 2 delete, 3 continue, 4 finish, 5 accept, 6 undo, 7 abandon */
  uint8_t answer_flag;
} LineCell;

typedef struct LineRecord {
  int32_t search_first_cell;
  int32_t cell_count;
  int32_t jitter;
  int16_t neighbour_tall, neighbour_x, tall_height, x_height;
  int32_t word_start, word_end;
  LineCounters counters;
  uint16_t text_a[PP_CELL_TEXT], text_b[PP_CELL_TEXT];
  int16_t decided_mark, cur, anchor, further_cell;
  uint32_t line_flags;
  int16_t reference_height;
  uint16_t family, letter_form, digit_form, back_code, forward_code;
  uint16_t line_text[PP_LINE_TEXT];
  int16_t per_cell_a[PP_LINE_CELLS];
  int16_t per_cell_b[PP_LINE_CELLS];
  LineCell *previous_cell;
  LineCell *next_cell;
  LineCell cells[PP_LINE_CELLS];
  uint16_t scratch[PP_CELL_TEXT];
  int32_t marked_entry;
  int32_t capital_l;
  int32_t entry_number;
  int32_t decision_result;
  int32_t mixed_case;       /* the line mixes cases (set by the page line passes) */
  /* line load, cell rules and the choice of a dictionary reading */
  int32_t stem_count;       /* cells whose shapes read as strokes (0 unless every cell does) */
  int16_t loaded_stem_count; /* the stem count as the line load counted it */
  int32_t mean_height_sum, mean_height_cells, mean_shape_height;
  int16_t largest_case;     /* the larger case count of the last word (case-break test) */
  int16_t reading_taken;    /* a dictionary reading was taken without further change */
  int16_t verification;     /* the word verification's word: split attempts of the line */
  int16_t readings_kept;    /* dictionary readings of the line kept in the session's word index */
  /* line decisions */
  int16_t entry_cursor;     /* a position in the current cell's text + 1, 0 none (context walk) */
  int16_t entry_cursor2;
  uint8_t search_marks;     /* bit 0x10: the dictionary search found the range as one word */
  uint16_t joint_text[6 * PP_CELL_TEXT + 4]; /* codes around a joint of pieces */
  uint8_t joint_marks[6 * PP_CELL_TEXT + 4]; /* per code: number + 1 of a continued cell, else 0 */
  /* word splitting: the gaps to the neighbouring entries' characters (0 unknown) and the entry
   * number of the last dictionary split */
  int32_t lead_gap, trail_gap;
  int32_t split_entry;
  /* interactive learning: cleared when the line's review ends */
  int32_t learning_word;
} LineRecord;

/* Locks the layout stream given with command 4 into the record's input field; 0 or -1. */
int pp_stream_lock(PpSession *session);
void pp_stream_unlock(PpSession *session);

int line_load_cells(PpSession *session, LineEntry *entry, LineRecord *record);
int line_read_boxes(PpSession *session, LineRecord *record);
int line_word_extents(LineRecord *record);
/* Each word's height: the lowest bottom of its cells, measured from the word's top (the cells'
 * tops are already relative to it). Leaves word_start at 0. */
void line_word_heights(LineRecord *record);
int line_copy_texts(PpSession *session, LineRecord *record);
/* The next word of the record from word_start: 1 with word_end set (the first separator cell, or
 * the cell count), 0 when word_start is not below the cell count. */
int line_next_word(LineRecord *record);
int ustr_count_variant1(PpSession *session, CandidateList *list);

int wordstore_prepare(PpSession *session);
int wordstore_add(PpSession *session, const uint8_t *bytes, int length, int tag);
int wordstore_flush_to(PpSession *session, LineEntry *entry);
void wordstore_clear(PpSession *session);
void wordstore_release(PpSession *session);
int wordindex_create(PpSession *session);
int wordindex_alloc(PpSession *session);
void wordindex_release(PpSession *session);
void lines_free_words(PpSession *session, LineEntry *entries, int n);
int entry_copy_tail(PpSession *session, LineEntry *entry, int start, int position);
void pp_line_table_free(PpSession *session);

#ifdef __cplusplus
}
#endif

#endif
