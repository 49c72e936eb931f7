/*
 * candidate_sets.h: the readings of a shape that stay plausible when no rule of the alternative
 * choice names a winner, and what becomes of them: one member selects the top reading, two or
 * more become the shape's short list (class 10) for the line passes to choose from per character.
 *
 *   alts_candidate_set    the set over a ranked table (row positions)
 *   alts_pair_set, alts_stroke_set      its two builders
 *   alts_apply_set        selection, class and short list from the set
 *   alts_keep_single      the decision for a list of one alternative
 *   alts_hit_count, alts_top_confirmed, alts_mark_decided, alts_long_set_check,
 *   alts_order_l_one, alts_confusion_match
 *   ustr_stroke_number, ustr_stroke_number_no_I
 *
 * Contracts: the table is ranked (alteval_rank) and holds n rows; a set holds at most 8 row
 * positions (the stroke builders stop at 7 members, a short list keeps the first 4). With the
 * weak-dictionary session flag the stroke set may re-sort the rows into alternative order; row
 * positions then equal alternative numbers. The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CANDIDATE_SETS_H
#define QUILLORA_ENGINE_POSTPROC_CANDIDATE_SETS_H

#include <stdint.h>

#include "engine/postproc/alt_evaluation.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ALT_SET_MAX = 8 };

int alts_candidate_set(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int n);
int alts_pair_set(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int n);
int alts_stroke_set(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int n, int size);
void alts_apply_set(PpSession *s, CandidateList *l, AltEvalTable *table, const int32_t *set, int size);
int alts_keep_single(PpSession *s, CandidateList *l, AltEvalTable *table, int n);
int alts_hit_count(PpSession *s, CandidateList *l);
int alts_top_confirmed(PpSession *s, CandidateList *l, AltEvalTable *table, int n);
/* 1 when the class is left as it is or became 4 (a reading with variant codes); 0: the caller
 * sets class 3. */
int alts_mark_decided(PpSession *s, CandidateList *l);
int alts_long_set_check(PpSession *s, CandidateList *l, AltEvalTable *table, const int32_t *set, int n);
void alts_order_l_one(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int size);
/* 1 when the text equals one of the usable entries of confusion rule i. */
int alts_confusion_match(PpSession *s, int rule, const uint16_t *text);

int ustr_stroke_number(PpSession *s, const uint16_t *text);
int ustr_stroke_number_no_I(PpSession *s, const uint16_t *text);

#ifdef __cplusplus
}
#endif

#endif
