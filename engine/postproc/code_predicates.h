/*
 * code_predicates.h: questions about 16-bit code strings and single codes, asked by every rule
 * of the post-processor, and the links between a line cell and its neighbours.
 *
 *   class-bit predicates:  ustr_has_digit ... ustr_letters_then_marks
 *   code classes, twins:   ustr_all_class16, ustr_all_class8_64, ustr_all_class256,
 *                          ustr_all_allowed, ustr_count_kind1_codes, ustr_class_union,
 *                          ustr_map_table1, ustr_map_table2, codes_pick_allowed,
 *                          code_resolve_stroke, code_is_symbol
 *   single codes:          ustr_is_D ... ustr_stroke_prefix, code_is_stroke, code_is_opening_mark,
 *                          code_is_closing_mark
 *   lists:                 cand_all_letters, cand_has_symbol, cand_symbols_no_letter
 *   cells:                 cell_link_neighbours, cell_find_*_neighbours, cell_not_taller,
 *                          cell_shorter_than_neighbours, cell_not_below_neighbours(2)
 *
 * Contracts:
 *   - Every function takes the session first; it reads the session's decision tables and
 *     allowed-code table, which must be locked (a run or an open page). Without them every code
 *     counts as having no class bits, no code class, no map and no twin, and as not allowed.
 *   - Predicates answer 1 or 0; strings are 0-terminated and may be null (a null string answers
 *     like an empty one). None reports an error or changes the session.
 *   - Class bits of a code: 0x01 sign, 0x02 punctuation, 0x04 small letter, 0x08 capital,
 *     0x10 caseless letter, 0x20 digit, 0x40 consonant, 0x80 vowel. Letter: any of 0x1C.
 *   - ustr_last_is_letter and ustr_ends_with_hyphen answer 0 for an empty string.
 *   - ustr_map_table1/2 change the string in place and answer it.
 *   - Cell functions work on the record's current cell; the neighbour slots are the record's
 *     previous_cell and next_cell; the cell's own links are own_prev and own_next (index + 1).
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CODE_PREDICATES_H
#define QUILLORA_ENGINE_POSTPROC_CODE_PREDICATES_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* class bits */
int ustr_has_digit(PpSession *s, const uint16_t *t);
int ustr_has_letter(PpSession *s, const uint16_t *t);
int ustr_has_lower(PpSession *s, const uint16_t *t);
int ustr_has_upper(PpSession *s, const uint16_t *t);
int ustr_all_upper(PpSession *s, const uint16_t *t);
int ustr_all_lower(PpSession *s, const uint16_t *t);
int ustr_all_letters(PpSession *s, const uint16_t *t);
int ustr_all_digits(PpSession *s, const uint16_t *t);
int ustr_all_punct(PpSession *s, const uint16_t *t);
int ustr_has_symbol(PpSession *s, const uint16_t *t);
int ustr_symbols_no_letter(PpSession *s, const uint16_t *t);
int ustr_letter_then_digit(PpSession *s, const uint16_t *t);
int ustr_capitalised(PpSession *s, const uint16_t *t);
int ustr_case_break(PpSession *s, const uint16_t *t);
int ustr_mixed_case(PpSession *s, const uint16_t *t);
int ustr_last_is_letter(PpSession *s, const uint16_t *t);
int ustr_marks_then_letters(PpSession *s, const uint16_t *t);
int ustr_letters_then_marks(PpSession *s, const uint16_t *t);
/* the opening and closing marks of the strings above */
int code_is_opening_mark(PpSession *s, uint16_t code);
int code_is_closing_mark(PpSession *s, uint16_t code);

/* code classes, twins, variant groups, the allowed table */
int ustr_all_class16(PpSession *s, const uint16_t *t);
int ustr_all_class8_64(PpSession *s, const uint16_t *t);
int ustr_all_class256(PpSession *s, const uint16_t *t);
/* 1 when every code has the code class given (empty: 1). */
int text_all_code_class(PpSession *s, const uint16_t *t, int klass);
int ustr_all_allowed(PpSession *s, const uint16_t *t);
int ustr_count_kind1_codes(PpSession *s, const uint16_t *t);
/* ustr_class_union is declared with the line preparation's steps (pp_passes.h). */
uint16_t *ustr_map_table1(PpSession *s, uint16_t *t);
uint16_t *ustr_map_table2(PpSession *s, uint16_t *t);
int codes_pick_allowed(PpSession *s, uint16_t *first, uint16_t *second);
int code_resolve_stroke(PpSession *s, int code, int fallback);
int code_is_symbol(PpSession *s, int code);
/* The variant group entry of a code in block 3 (its first word), 0 when it has none. */
int code_variant_head(PpSession *s, uint16_t code);
/* The representative code of a code's variant group, 0 when none. */
int code_variant_representative(PpSession *s, uint16_t code);

/* single codes and membership */
int ustr_is_D(PpSession *s, const uint16_t *t);
int ustr_is_o(PpSession *s, const uint16_t *t);
int ustr_is_a(PpSession *s, const uint16_t *t);
int ustr_is_dotless_i(PpSession *s, const uint16_t *t);
int ustr_is_alpha(PpSession *s, const uint16_t *t);
int ustr_is_omicron_tonos(PpSession *s, const uint16_t *t);
int ustr_is_beta(PpSession *s, const uint16_t *t);
int ustr_is_ze(PpSession *s, const uint16_t *t);
int ustr_is_B_like(PpSession *s, const uint16_t *t);
int ustr_is_full_stop(PpSession *s, const uint16_t *t);
int ustr_is_apostrophe(PpSession *s, const uint16_t *t);
int ustr_is_greater(PpSession *s, const uint16_t *t);
int ustr_is_less(PpSession *s, const uint16_t *t);
int ustr_is_left_brace(PpSession *s, const uint16_t *t);
int ustr_is_right_brace(PpSession *s, const uint16_t *t);
int ustr_is_left_paren(PpSession *s, const uint16_t *t);
int ustr_is_right_paren(PpSession *s, const uint16_t *t);
int ustr_is_comma(PpSession *s, const uint16_t *t);
int ustr_is_solidus(PpSession *s, const uint16_t *t);
int ustr_is_exclamation(PpSession *s, const uint16_t *t);
int ustr_is_stem(PpSession *s, const uint16_t *t);
int ustr_is_one(PpSession *s, const uint16_t *t);
int ustr_is_currency(PpSession *s, const uint16_t *t);
int ustr_has_at(PpSession *s, const uint16_t *t);
int ustr_has_stem(PpSession *s, const uint16_t *t);
int ustr_has_j(PpSession *s, const uint16_t *t);
int ustr_has_J(PpSession *s, const uint16_t *t);
int ustr_has_I(PpSession *s, const uint16_t *t);
int ustr_has_l(PpSession *s, const uint16_t *t);
int ustr_ends_with_hyphen(PpSession *s, const uint16_t *t);
int code_is_stroke(PpSession *s, int code);
int ustr_stroke_prefix(PpSession *s, const uint16_t *t);

/* lists: the selected text (cand_all_letters) or the first alternative */
int cand_all_letters(PpSession *s, CandidateList *l);
int cand_has_symbol(PpSession *s, CandidateList *l);
int cand_symbols_no_letter(PpSession *s, CandidateList *l);

/* cells */
int cell_link_neighbours(PpSession *s, LineRecord *line);
int cell_find_class16_neighbours(PpSession *s, LineRecord *line);
int cell_find_class8_64_neighbours(PpSession *s, LineRecord *line);
int cell_find_class256_neighbours(PpSession *s, LineRecord *line);
int cell_find_twin_neighbours(PpSession *s, LineRecord *line);
int cell_not_taller(PpSession *s, LineRecord *line);
int cell_shorter_than_neighbours(PpSession *s, LineRecord *line);
int cell_not_below_neighbours(PpSession *s, LineRecord *line);
int cell_not_below_neighbours2(PpSession *s, LineRecord *line);

/* The previous and next neighbour of the current cell as cell indexes, -1 none (the record's
 * slots as cell_link_neighbours or a search left them). */
int line_prev_index(const LineRecord *line);
int line_next_index(const LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
