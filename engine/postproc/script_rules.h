/*
 * script_rules.h: the preparatory rules of the cell rule pipeline that depend on the script or
 * on the session's dictionaries rather than on one word shape, and a few rules that other
 * passes call directly.
 *
 *   brackets:      rule_degree_slash, rec_bracket_balance, cell_swap_bracket
 *   type 137:      rule_137_apostrophe, rule_137_bracket, rule_137_digit, rule_137_hex,
 *                  rule_137_semicolon, session_has_type137
 *   Cyrillic:      rule_cyrillic_fixed_word, rule_cyrillic_three, rule_cyrillic_capital_be,
 *                  rule_cyrillic_yery, rec_case_from_neighbours, rec_cyrillic_hyphen_fix,
 *                  text_cyrillic_to_latin, cell_cyrillic_ge_fix, rec_cyrillic_de_test,
 *                  session_cyrillic_current
 *
 * Style flags written by rec_bracket_balance into bits 4-7 of the line entry's style flags: 0x5
 * the line opens a parenthesis it does not close, 0x6 it closes one it does not open, 0x9 and 0xA
 * the same for braces; the other bits are kept.
 *
 * Contracts:
 *   - The rules work on the record text and the cells of a LineRecord; "writing back" the record
 *     text copies it over the cells by their lengths (cells_distribute_text). Every rewrite stays
 *     within the record's fixed buffers.
 *   - A session has type 137 when one of its loaded dictionaries has that dictionary type; the
 *     current language is Cyrillic when the Cyrillic mark of the dictionary being searched is set.
 *   - rec_cyrillic_de_test reads the result tables and reports 0xA279 (module 0x1000) and answers
 *     -1 when a character cannot be read; no other rule reports an error.
 *   - The session's record and tables, the layout stream and the line table are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_SCRIPT_RULES_H
#define QUILLORA_ENGINE_POSTPROC_SCRIPT_RULES_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int session_has_type137(PpSession *session);
int session_cyrillic_current(PpSession *session);

void rule_degree_slash(PpSession *session, LineRecord *record);
int rec_bracket_balance(PpSession *session, LineRecord *record, LineEntry *entry);
/* Turns the first code old_code of cell i into new_code when the shape's scores allow it;
 * answers 1 when it did. */
int cell_swap_bracket(PpSession *session, LineRecord *record, int i, uint16_t old_code, uint16_t new_code);

void rule_137_apostrophe(PpSession *session, LineRecord *record);
int rule_137_bracket(PpSession *session, LineRecord *record);
void rule_137_digit(PpSession *session, LineRecord *record);
int rule_137_hex(PpSession *session, LineRecord *record);
int rule_137_semicolon(PpSession *session, LineRecord *record, LineEntry *entry);

int rule_cyrillic_fixed_word(PpSession *session, LineRecord *record);
int rule_cyrillic_three(PpSession *session, LineRecord *record);
void rule_cyrillic_capital_be(PpSession *session, LineRecord *record);
int rule_cyrillic_yery(PpSession *session, LineRecord *record, LineEntry *entry);
void rec_cyrillic_hyphen_fix(PpSession *session, LineRecord *record);
/* The first n codes of text rewritten into Latin by their allowed look-alikes, each keeping the
 * case of the code it replaces (the capital soft sign becomes a small b): 1 when every code could
 * be rewritten, else 0 with the text unchanged. */
int text_cyrillic_to_latin(PpSession *session, uint16_t *text, int n);
int cell_cyrillic_ge_fix(PpSession *session, LineRecord *record);
int rec_cyrillic_de_test(PpSession *session, LineEntry *entry, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
