/*
 * bracket_group_passes.h: the page passes that look across the rows of the line table: brackets
 * opened on one row and closed on a later one, short rows set in small capitals, and runs of close
 * short rows that the dictionary reads as one word.
 *
 *   (page_pass_brackets and page_pass_line_groups are declared with the page run's steps,
 *    pp_passes.h)
 *   brackets_pair_rows, row_fix_open_brace, row_fix_close_brace
 *   rows_small_caps, row_max_letter_height, row_first_two_heights, row_small_caps_check,
 *   row_to_capitals
 *   LineGroupWork, line_group_collect, line_group_row_gaps, line_group_measure,
 *   line_group_decide, line_group_check, line_group_join, line_group_join_search,
 *   span_has_table_tags, span_cancel_spaces, row_mean_char_width
 *
 * Rows are LineEntry rows of the session's line table; a row's characters are the character items
 * of its stretch of the locked layout stream. Texts, attributes and boxes are the result table's.
 *
 * Contracts:
 *   - Every function needs the session's record and tables, the line table and the layout stream
 *     locked (a run).
 *   - Bracket and small-capital helpers answer -1 after reporting 0xA279 (a character's text
 *     cannot be read) or 0xA278 (a text cannot be stored); otherwise 0 or a count.
 *   - A row's style bits 4-5 read 01 when it opens a bracket without its partner and 10 when it
 *     closes one; bits 6-7 give the bracket's kind (1 parenthesis, 2 brace).
 *   - Heights are shape heights of characters whose texts are all letters; a character without a
 *     shape has height 0.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_BRACKET_GROUP_PASSES_H
#define QUILLORA_ENGINE_POSTPROC_BRACKET_GROUP_PASSES_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LINE_GROUP_ROWS = 128, LINE_GROUP_SPAN_MAX = 26, LINE_GROUP_GAP_MAX = 511 };

/* The work record of the line-group pass (one movable block for the pass). */
typedef struct LineGroupWork {
  uint16_t rows[LINE_GROUP_ROWS];        /* row indexes of the group */
  uint16_t first_chars[LINE_GROUP_ROWS]; /* first character item of each row */
  uint16_t last_chars[LINE_GROUP_ROWS];  /* last character item of each row */
  int16_t left[LINE_GROUP_ROWS];         /* left edge of the first character's box */
  int16_t right[LINE_GROUP_ROWS];        /* right edge of the last character's box */
  int16_t largest_gap[LINE_GROUP_ROWS];  /* largest character gap, -1 below two characters */
  int16_t row_gap[LINE_GROUP_ROWS];      /* gap to the row before (slot 0 unused), 0 .. 511 */
  int16_t mean_gap[LINE_GROUP_ROWS];     /* mean character gap, -1 none */
  int16_t spread[LINE_GROUP_ROWS];       /* mean square of the gaps' differences from the mean, -1 none */
  int32_t cursor;                        /* the current row of the line table */
  int32_t row_total;
  int32_t group_size;
  int32_t group_mean_gap, group_mean_spread, group_largest_gap;
  int32_t all_rows;
} LineGroupWork;
#ifdef __cplusplus
static_assert(sizeof(LineGroupWork) == 2332, "the line-group work record keeps its 2,332 bytes");
#endif

/* brackets */
int brackets_pair_rows(PpSession *session, LineEntry *rows, int count);
int row_fix_open_brace(PpSession *session, LineEntry *row);
int row_fix_close_brace(PpSession *session, LineEntry *row);

/* small capitals */
int rows_small_caps(PpSession *session, LineEntry *rows, int count);
int row_max_letter_height(PpSession *session, LineEntry *row);
int row_first_two_heights(PpSession *session, LineEntry *row, int *first, int *second);
int row_small_caps_check(PpSession *session, LineEntry *row);
int row_to_capitals(PpSession *session, LineEntry *row);

/* line groups */
void line_group_collect(PpSession *session, LineGroupWork *work);
void line_group_row_gaps(LineGroupWork *work);
void line_group_measure(LineGroupWork *work);
int line_group_decide(PpSession *session, LineGroupWork *work, LineRecord *record);
int line_group_check(PpSession *session, LineGroupWork *work, LineRecord *record, int first, int last);
int line_group_join(PpSession *session, LineGroupWork *work, LineRecord *record, int first, int last);
int line_group_join_search(PpSession *session, LineEntry *temporary, LineRecord *record);
/* Stream positions [start, end) of the locked layout stream. */
int span_has_table_tags(PpSession *session, int start, int end);
int span_cancel_spaces(PpSession *session, int start, int end);
int row_mean_char_width(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
