/*
 * line_text.h: services of the line passes on a LineRecord: the line text, word runs, cell
 * places, word flags, result write-back, and saving a record.
 *
 *   line_build_text          the line text from the cells' texts -> 0, 1, or its length
 *   cell_append_text         a list's current text appended to a cell text
 *   line_x_positions, line_word_top_offsets    horizontal places and tops within words
 *   cell_word_flags_tally    the word flags of the current cell, tallied into the line's heights
 *   word_flags_clamp         word flags of a text of several codes
 *   cell_write_result        a decided text and attribute written to the result tables
 *   line_save, line_restore  a whole record copied to or from a saved record (numbers 12, 16)
 *   pp_code_attr, pp_code_class   a code's class bits and its code class
 *
 * Contracts:
 *   - The line text holds at most 255 codes: a longer one is cut at a code boundary, reported as
 *     the warning 0xFFFF, and 255 is answered. Separator cells (entry PP_NO_ENTRY) give no text.
 *   - cell_append_text works on a cell text of PP_CELL_TEXT codes (terminator included) and cuts
 *     at a code boundary; mode 4 empties the text first.
 *   - cell_write_result answers 0, or -1 after reporting 0xA219 (the character cannot be read) or
 *     0xA218 (it cannot be written); an empty text is written as the reject code alone. The new
 *     attribute: mode 2 (a | b, or b | 3 when a has 0x04), 3 (a & b), 4 (a ^ b), otherwise b;
 *     bit 0x100 of the current attribute a is always kept.
 *   - The session's record and tables are locked (a page run or an open page).
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_TEXT_H
#define QUILLORA_ENGINE_POSTPROC_LINE_TEXT_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LINE_SAVE_FIRST = 12, LINE_SAVE_SECOND = 16 };

int line_build_text(LineRecord *record);
int cell_append_text(PpSession *session, uint16_t *text, CandidateList *list, int mode);
void line_x_positions(LineRecord *record);
void line_word_top_offsets(LineRecord *record);
int cell_word_flags_tally(PpSession *session, CandidateList *list, LineRecord *record);
int word_flags_clamp(int u);
int cell_write_result(PpSession *session, int character, const uint16_t *text, int attribute, int mode);
void line_save(PpSession *session, LineRecord *record, int n);
void line_restore(PpSession *session, LineRecord *record, int n);

/* The class bits of a code (low byte of its attribute word; 0 for codes without one). */
int pp_code_attr(PpSession *session, uint16_t code);
/* The code class: the form class word without 0x1000, and without 0x20 for a code that is
 * neither Latin (0 to 383) nor Cyrillic (1025 to 1119). */
int pp_code_class(PpSession *session, uint16_t code);

#ifdef __cplusplus
}
#endif

#endif
