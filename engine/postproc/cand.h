/*
 * cand.h: candidate lists and the per-shape rows of a run.
 *
 *   cand_get                              the list of a shape of the current shape base
 *   cand_* getters and *_op changers      fields of a list (FieldOp codes below)
 *   altrow_*, tally_*                     the AltStatsRow and TallyRow of a list's shape
 *   cand_alt_string ... cand_text_class   strings of a list
 *   cand_find ... cand_shortlist_choice   searches
 *   cand_set_single, cand_fill_empty, cand_fill_zero_values   changing alternatives
 *   pp_entry_tables_alloc, pp_entry_tables_free, altrow_build_offsets, tally_init_w53
 *   shape_stats_alloc, shape_stats_word   the per-shape statistics table kept after a run
 *
 * Contracts:
 *   - n is an alternative number; getters and changers take it modulo nothing: a number outside
 *     0..7 is clamped to that range, so no accessor reaches outside the list's arrays.
 *   - "selected" accessors use byte 2. A count above 8 (damaged data) counts as 8.
 *   - An accessor ignores FieldOp codes it does not support.
 *   - Row accessors need the session's record locked and the run's rows allocated; without them,
 *     or for an entry id outside the rows, getters answer 0 and changers do nothing.
 *   - Saturating adds leave a word unchanged when the result would reach 0xFFFF; guarded
 *     subtracts leave it unchanged when it is below the amount; the other adds stop at 0xFFFF
 *     and the other subtracts at 0 (a 16-bit counter never wraps).
 *   - String accessors keep word 63 of the code area at 0, so every string ends inside the list.
 *     The string of an index above count - 1 is that of count - 1, reported as (0x1000, 0xC0,
 *     0x766 cand_text, 0x767 cand_selected_string, 0x768 cand_alt_string, 0x769 cand_string).
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CAND_H
#define QUILLORA_ENGINE_POSTPROC_CAND_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum FieldOp { FOP_XOR = 1, FOP_OR = 2, FOP_AND = 3, FOP_ADD = 4, FOP_SUB = 5, FOP_SET = 6, FOP_CLEAR = 7 };

CandidateList *cand_get(int entry);

int cand_class(const CandidateList *l);
void cand_class_op(CandidateList *l, int op, int value);
int cand_count(const CandidateList *l);
int cand_selected(const CandidateList *l);
void cand_set_selected(CandidateList *l, int op, int n);
int cand_flags(const CandidateList *l);
int cand_score(const CandidateList *l, int n);
int cand_selected_score(const CandidateList *l);
void cand_set_score(CandidateList *l, int n, int score);
int cand_score2(const CandidateList *l, int n);
int cand_selected_score2(const CandidateList *l);
int cand_value_scaled(const CandidateList *l, int n);
int cand_selected_value_scaled(const CandidateList *l);
void cand_set_value(CandidateList *l, int n, int raw);
int cand_scale_shift(const CandidateList *l);
int cand_height(const CandidateList *l);
int cand_width(const CandidateList *l);
int cand_b428(const CandidateList *l);
int cand_occurrences(const CandidateList *l);
void cand_occurrences_op(CandidateList *l, int op, int value);
int cand_w432(const CandidateList *l, int n);
void cand_w432_op(CandidateList *l, int op, int n, int value);
int cand_w448(const CandidateList *l, int n);
void cand_w448_op(CandidateList *l, int op, int n, int value);
int cand_mean(const CandidateList *l, int n);
int cand_mark(const CandidateList *l);
void cand_set_mark(CandidateList *l, int op, int value);
int cand_w474(const CandidateList *l, int n);
int cand_w474_selected(const CandidateList *l);
void cand_w474_op(CandidateList *l, int op, int n, int value);
int cand_w498(const CandidateList *l, int n);
int cand_w498_selected(const CandidateList *l);
void cand_w498_op(CandidateList *l, int op, int n, int value);
int cand_w522(const CandidateList *l, int n);
int cand_w522_selected(const CandidateList *l);
int cand_w546(const CandidateList *l, int n);
int cand_w546_selected(const CandidateList *l);
void cand_w546_op(CandidateList *l, int op, int n, int value);
int cand_shortlist_len(const CandidateList *l);
void cand_set_shortlist_len(CandidateList *l, int op, int n);
int cand_shortlist_at(const CandidateList *l, int i);
/* Stores up to 4 alternative numbers as the short list; answers the length stored. */
int cand_set_shortlist(CandidateList *l, const uint8_t *alternatives, int n);
int cand_saved_selection(const CandidateList *l);
void cand_set_saved_selection(CandidateList *l, int op, int value);
int cand_variant_result(const CandidateList *l);
void cand_set_variant_result(CandidateList *l, int op, int value);

int altrow_w0_selected(PpSession *s, const CandidateList *l);
void altrow_w0_op(PpSession *s, CandidateList *l, int op, int n, int value);
int altrow_w8_selected(PpSession *s, const CandidateList *l);
int altrow_variant(PpSession *s, const CandidateList *l);
void altrow_set_variant(PpSession *s, const CandidateList *l, int op, int value);
int altrow_w24(PpSession *s, const CandidateList *l, int n);
int altrow_w24_selected(PpSession *s, const CandidateList *l);
void altrow_w24_add(PpSession *s, const CandidateList *l, int n, int value);
void altrow_w24_selected_add(PpSession *s, const CandidateList *l, int value);
int altrow_w32(PpSession *s, const CandidateList *l, int n);
int altrow_w32_selected(PpSession *s, const CandidateList *l);
void altrow_w32_add(PpSession *s, const CandidateList *l, int n, int value);
void altrow_w32_selected_add(PpSession *s, const CandidateList *l, int value);
void altrow_set_b100(PpSession *s, const CandidateList *l, int op, int klass, int value);
int altrow_b100(PpSession *s, const CandidateList *l, int klass);
int altrow_mean51(PpSession *s, const CandidateList *l);
void altrow_set_b122(PpSession *s, const CandidateList *l, int value);
int altrow_b122(PpSession *s, const CandidateList *l);
int altrow_w124(PpSession *s, const CandidateList *l);
void altrow_w124_add(PpSession *s, const CandidateList *l, int value);
void cand_punct_tally_add(PpSession *s, const CandidateList *l, int code, int value);
int cand_punct_tally(PpSession *s, const CandidateList *l, int code);
int tally_w0_selected(PpSession *s, const CandidateList *l);
int tally_w8(PpSession *s, const CandidateList *l, int n);
void tally_w8_add(PpSession *s, const CandidateList *l, int n, int value);
int tally_w16(PpSession *s, const CandidateList *l, int n);
void tally_w16_op(PpSession *s, const CandidateList *l, int op, int n, int value);
int tally_w25(PpSession *s, const CandidateList *l, int n);
int tally_w25_by_id(PpSession *s, int entry, int n);
void tally_w25_add_by_id(PpSession *s, int entry, int n, int value);
int tally_w37(PpSession *s, const CandidateList *l, int n);
int tally_w45(PpSession *s, const CandidateList *l, int n);
void tally_w45_add(PpSession *s, const CandidateList *l, int n, int value);
void tally_init_w53(PpSession *s, const CandidateList *l);
int tally_w53(PpSession *s, const CandidateList *l);
int tally_w54(PpSession *s, const CandidateList *l);
int tally_w55(PpSession *s, const CandidateList *l);
int tally_w56(PpSession *s, const CandidateList *l);
void tally_w54_op(PpSession *s, const CandidateList *l, int op, int value);
void tally_w55_op(PpSession *s, const CandidateList *l, int op, int value);
void tally_w56_op(PpSession *s, const CandidateList *l, int op, int value);

const uint16_t *cand_alt_string(PpSession *s, CandidateList *l, int n);
const uint16_t *cand_alt_string_quiet(PpSession *s, CandidateList *l, int n);
const uint16_t *cand_selected_string(PpSession *s, CandidateList *l);
const uint16_t *cand_string(PpSession *s, CandidateList *l);
const uint16_t *cand_text(PpSession *s, CandidateList *l);
const uint16_t *cand_text_of(PpSession *s, CandidateList *l, int n);
int cand_text_class(PpSession *s, CandidateList *l);

int cand_find(PpSession *s, CandidateList *l, const uint16_t *text);
int cand_find_pos(PpSession *s, CandidateList *l, const uint16_t *text);
int cand_find_checked(PpSession *s, CandidateList *l, const uint16_t *text);
int cand_find_code(PpSession *s, CandidateList *l, uint16_t code);
int cand_find_last_code(PpSession *s, CandidateList *l, uint16_t code);
int cand_has_both_folded(PpSession *s, CandidateList *l, const uint16_t *a, const uint16_t *b);
int cand_leading_match(PpSession *s, CandidateList *l, const uint16_t *text);
int cand_in_shortlist(const CandidateList *l, int n);
int cand_match_i_variants(PpSession *s, CandidateList *l, const uint16_t *text);
int cand_match_stem_variants(PpSession *s, CandidateList *l, const uint16_t *text);
int cand_has_o_and_a(PpSession *s, CandidateList *l);
int cand_is_word(PpSession *s, CandidateList *l);
int cand_alt_is_word(PpSession *s, CandidateList *l, int n);
/* The short-list choice of a class-10 or class-11 list: its string, or NULL for none; *n gets
 * the alternative chosen when there is one. */
const uint16_t *cand_shortlist_choice(PpSession *s, CandidateList *l, int *n);

void cand_set_single(PpSession *s, CandidateList *l, int op, const uint16_t *text);
void cand_fill_empty(CandidateList *l);
void cand_fill_zero_values(CandidateList *l);

void altrow_build_offsets(PpSession *s, CandidateList *l);
int pp_entry_tables_alloc(PpSession *s);
void pp_entry_tables_free(PpSession *s);
int shape_stats_alloc(PpSession *s);
int shape_stats_word(PpSession *s, int character, int k);

#ifdef __cplusplus
}
#endif

#endif
