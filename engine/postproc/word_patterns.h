/*
 * word_patterns.h: short, language-bound look-alike corrections of a line's work text: a stroke
 * read as l where the word needs I, an 8 that is a B, a 0 that is an O, a Z that is a 2.
 *
 *   after leading symbols:  rule_if, rule_it, rule_in, rule_j_in, rule_as, rule_is, rule_to,
 *                           rule_oj, rule_but, rule_a_i_l, rule_its, rule_was, rule_an,
 *                           rule_apostrophe_i
 *   at the text's start:    rule_all_slashes, rule_i_ll, rule_al, rule_yi, rule_two_strokes,
 *                           rule_three_strokes, rule_numero, rule_double_comma,
 *                           rule_one_apostrophe, rule_eight_to_b, rule_g_to_nine, rule_degree,
 *                           rule_co2, rule_o2, rule_of
 *   look-alike digits:      rule_megabyte1..3, rule_terminal1, rule_terminal2, rule_os2,
 *                           rule_ps2, rule_109, rule_iisp, rule_iiicx, rule_iip, rule_ils
 *
 * Contracts:
 *   - work is the cell rule pipeline's work text (0-terminated, at most 255 codes). A rule
 *     answers 0 and changes nothing, or changes the work text and answers the count its table
 *     gives (the codes from the text's start the pipeline hands back to the cells, or a flag).
 *     rule_eight_to_b and rule_g_to_nine answer the new first code (the code itself when they
 *     keep it) and change nothing themselves; rule_degree also sets the first cell's kind.
 *   - "End" after a code is the terminator or a code that code_is_symbol accepts. Codes are
 *     written only where the table says they must be allowed.
 *   - The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_WORD_PATTERNS_H
#define QUILLORA_ENGINE_POSTPROC_WORD_PATTERNS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int rule_if(PpSession *session, uint16_t *work);
int rule_it(PpSession *session, uint16_t *work);
int rule_in(PpSession *session, uint16_t *work);
int rule_j_in(PpSession *session, uint16_t *work);
int rule_as(PpSession *session, uint16_t *work);
int rule_is(PpSession *session, uint16_t *work);
int rule_to(PpSession *session, uint16_t *work);
int rule_oj(PpSession *session, uint16_t *work);
int rule_but(PpSession *session, uint16_t *work);
int rule_a_i_l(PpSession *session, uint16_t *work);
int rule_its(PpSession *session, uint16_t *work);
int rule_was(PpSession *session, uint16_t *work);
int rule_an(PpSession *session, uint16_t *work);
int rule_apostrophe_i(PpSession *session, uint16_t *work);

int rule_all_slashes(PpSession *session, uint16_t *work);
int rule_i_ll(PpSession *session, LineRecord *record, uint16_t *work);
int rule_al(PpSession *session, LineRecord *record, uint16_t *work);
int rule_yi(PpSession *session, LineRecord *record, uint16_t *work);
int rule_two_strokes(PpSession *session, uint16_t *work);
int rule_three_strokes(PpSession *session, uint16_t *work);
int rule_numero(PpSession *session, uint16_t *work);
int rule_double_comma(PpSession *session, uint16_t *work);
int rule_one_apostrophe(PpSession *session, uint16_t *work);
int rule_eight_to_b(PpSession *session, const uint16_t *work, const LineEntry *entry);
int rule_g_to_nine(PpSession *session, const uint16_t *work, LineRecord *record, const LineEntry *entry);
int rule_degree(PpSession *session, LineRecord *record, uint16_t *work);
int rule_co2(PpSession *session, LineRecord *record, uint16_t *work);
int rule_o2(PpSession *session, LineRecord *record, uint16_t *work);
int rule_of(PpSession *session, LineRecord *record, uint16_t *work);

int rule_megabyte1(PpSession *session, uint16_t *work);
int rule_megabyte2(PpSession *session, uint16_t *work);
int rule_megabyte3(PpSession *session, uint16_t *work);
int rule_terminal1(PpSession *session, uint16_t *work);
int rule_terminal2(PpSession *session, uint16_t *work);
int rule_os2(PpSession *session, uint16_t *work);
int rule_ps2(PpSession *session, uint16_t *work);
int rule_109(PpSession *session, uint16_t *work);
int rule_iisp(PpSession *session, uint16_t *work);
int rule_iiicx(PpSession *session, uint16_t *work);
int rule_iip(PpSession *session, uint16_t *work);
int rule_ils(PpSession *session, uint16_t *work);

#ifdef __cplusplus
}
#endif

#endif
