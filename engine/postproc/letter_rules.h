/*
 * letter_rules.h: small tests on code strings and cells, and letter rules that settle single
 * characters from the rest of their line.
 *
 *   string tests:    code_is_latin_cyrillic ... line_last_ends_hyphen (the table of the file)
 *   position tests:  tops_within_one, tops_within_one_g, text_tops_consistent,
 *                    text_tops_consistent_g, tops_all_equal_g
 *   rules:           cell_tally_choice, cell_case_up_by_votes, line_mark_long_runs,
 *                    line_clear_proposals_at_case_change, line_kind_codes, line_key_entry_votes,
 *                    line_small_letters_pass, cell_l_to_L, cell_stroke_pairs,
 *                    line_count_case_letters, cell_tally_case_break, cell_exclamation_before_word,
 *                    line_case_marks, cell_flag_single_alt, line_lexcell_flag_step,
 *                    text_trim_to_letters
 *
 * Contracts:
 *   - Tests answer 1 or 0 (the counting ones a count, ustr_last_code a code); "exactly" means the
 *     string is that code or those codes and nothing more. None reports an error.
 *   - Rules work on the record's current cell unless they take a cell index; votes saturate
 *     below 0xFFFF.
 *   - line_kind_codes writes one kind per cell into the record's per_cell_a array (0 for a
 *     separator): 1 key digits, 2 letters, 3 digits, 4 key letters, 7/8 letters at one end.
 *   - The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LETTER_RULES_H
#define QUILLORA_ENGINE_POSTPROC_LETTER_RULES_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int code_is_latin_cyrillic(PpSession *s, int code);
int text_latin_cyrillic(PpSession *s, const uint16_t *t);
int ustr_all_8bit(PpSession *s, const uint16_t *t);
int code_is_lower(PpSession *s, int code);
int code_is_upper(PpSession *s, int code);
int ustr_ends_lower(PpSession *s, const uint16_t *t);
int ustr_ends_upper(PpSession *s, const uint16_t *t);
int text_last_upper(PpSession *s, const uint16_t *t);
int text_first_letter_upper(PpSession *s, const uint16_t *t);
int text_no_letter(PpSession *s, const uint16_t *t);
int text_has_unclassed(PpSession *s, const uint16_t *t);
int ustr_only_symbols(PpSession *s, const uint16_t *t);
int ustr_none_flag1(PpSession *s, const uint16_t *t);
int ustr_has_flag4(PpSession *s, const uint16_t *t);
int ustr_is_iota(PpSession *s, const uint16_t *t);
int text_is_quote_pair(PpSession *s, const uint16_t *t);
int text_is_guillemet_pair(PpSession *s, const uint16_t *t);
int text_is_comma_pair(PpSession *s, const uint16_t *t);
int text_has_slash(PpSession *s, const uint16_t *t);
int text_has_yen(PpSession *s, const uint16_t *t);
int text_is_lbracket(PpSession *s, const uint16_t *t);
int text_is_rbracket(PpSession *s, const uint16_t *t);
int text_is_l(PpSession *s, const uint16_t *t);
int text_is_n(PpSession *s, const uint16_t *t);
int text_is_s(PpSession *s, const uint16_t *t);
int text_is_m(PpSession *s, const uint16_t *t);
int text_is_e(PpSession *s, const uint16_t *t);
int text_is_I_or_i(PpSession *s, const uint16_t *t);
int text_all_periods(PpSession *s, const uint16_t *t);
int text_all_hyphens(PpSession *s, const uint16_t *t);
int ustr_last_code(PpSession *s, const uint16_t *t);
int ustr_last_code_b(PpSession *s, const uint16_t *t);
int cell_round_and_degree(PpSession *s, LineRecord *line);
/* One text is exactly an apostrophe and the other exactly a comma. */
int texts_apostrophe_comma_pair(PpSession *s, const uint16_t *a, const uint16_t *b);
int entry_alt_score2(PpSession *s, int entry, int n);
int text_alt0_single_letter(PpSession *s, int entry, int count);
int entry_alt_ends_hyphen(PpSession *s, int entry);
int line_last_ends_hyphen(PpSession *s, LineRecord *line);

int tops_within_one(PpSession *s, const LineEntry *entry, const uint16_t *t, int k);
int tops_within_one_g(PpSession *s, int g, const uint16_t *t, int k);
int text_tops_consistent(PpSession *s, const LineEntry *entry, const uint16_t *t);
int text_tops_consistent_g(PpSession *s, const uint16_t *t, int g);
int tops_all_equal_g(PpSession *s, const uint16_t *t, int g);

void cell_tally_choice(PpSession *s, LineRecord *line);
void cell_case_up_by_votes(PpSession *s, LineRecord *line);
int line_mark_long_runs(PpSession *s, LineRecord *line);
void line_clear_proposals_at_case_change(PpSession *s, LineRecord *line);

typedef struct KindCounts {
  int digits, key_digits, letters, key_letters;
} KindCounts;
void line_kind_codes(PpSession *s, LineRecord *line, int key, KindCounts *counts);
void line_key_entry_votes(PpSession *s, LineRecord *line, int key, int value);

void line_small_letters_pass(PpSession *s, LineRecord *line);
void cell_l_to_L(PpSession *s, LineRecord *line);
int cell_stroke_pairs(PpSession *s, LineRecord *line);
/* Capitals and small letters in the cells other than the current one. */
void line_count_case_letters(PpSession *s, LineRecord *line, int *upper, int *lower);
void cell_tally_case_break(PpSession *s, LineRecord *line);
void cell_exclamation_before_word(PpSession *s, LineRecord *line, int i);
void line_case_marks(PpSession *s, LineRecord *line);
void cell_flag_single_alt(PpSession *s, LineRecord *line, CandidateList *list);
void line_lexcell_flag_step(PpSession *s, LineRecord *line);
void text_trim_to_letters(PpSession *s, uint16_t *t, int n);

#ifdef __cplusplus
}
#endif

#endif
