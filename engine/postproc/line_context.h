/*
 * line_context.h: punctuation and letter classes of the session's language, and the walk over a
 * line's neighbouring cells that decides between a digit and a letter reading of a cell.
 *
 *   is_closing_punct, is_opening_punct, is_open_bracket, is_close_bracket, is_closing_mark,
 *   is_vwy, is_aeo                  (session, code) -> 1 or 0
 *   is_roman_numeral_text           every code is 1, I, V, X, i, v or x (empty: 1)
 *   pp_language_group, pp_zero
 *   line_match_back, line_match_forward, line_match_cell
 *
 * Contracts:
 *   - The walks work on the record's current cell M. line_match_cell answers 1 (the neighbour
 *     reads as a digit context), 8 (a letter context), 2 (nothing decided, go on) or 4 (stop);
 *     it writes the record's letter_form, digit_form, back_code and forward_code proposals.
 *   - line_match_back tries cells n-1 down to 0 in the backward reading (mode 0); an answer of 1
 *     or 8 makes the tried cell the record's previous_cell. line_match_forward tries n+1 up to the
 *     last cell in the forward reading (mode 1). Both answer 1, 8 or 4. A separator ends a walk
 *     with 4 unless option 15 is on (then it is stepped over).
 *   - The entry cursor of the record (entry_cursor, a text position + 1, 0 none) and the second
 *     cursor (entry_cursor2) steer which text is read (line_match_cell).
 *   - The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_CONTEXT_H
#define QUILLORA_ENGINE_POSTPROC_LINE_CONTEXT_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int is_closing_punct(PpSession *s, int code);
int is_opening_punct(PpSession *s, int code);
int is_open_bracket(PpSession *s, int code);
int is_close_bracket(PpSession *s, int code);
int is_closing_mark(PpSession *s, int code);
int is_vwy(PpSession *s, int code);
int is_aeo(PpSession *s, int code);
int is_roman_numeral_text(PpSession *s, const uint16_t *text);
int pp_language_group(PpSession *s);
int pp_zero(void);

int line_match_back(PpSession *s, LineRecord *line, int n);
int line_match_forward(PpSession *s, LineRecord *line, int n);
int line_match_cell(PpSession *s, LineRecord *line, int neighbour, int mode);

#ifdef __cplusplus
}
#endif

#endif
