/*
 * alt_choice.h: the choice of every shape's reading once per page, after the lines have gathered
 * the page's evidence: the alternatives are evaluated, a cascade of rules may name the winner, and
 * otherwise a candidate set selects one reading or leaves a short list for the line passes.
 *
 *   shapes_choose_alternatives   every shape of the current shape base (the page run's step)
 *   shape_choose_alternative     one shape: a first evaluation, and a second one with weights
 *                                adapted to what the first found
 *   shape_decide                 one evaluation and its decision
 *   alts_rule_cascade            the rules that name a winner
 *   alts_keep_first_pass, alts_support_weight, alts_mean_weight, alts_score_weight_half,
 *   alts_score_weight_eighth, alts_stat_weight_restore     weights of the second evaluation
 *   alts_variant_relation        the confusion-group relation of two one-code alternatives
 *
 * Contracts:
 *   - shapes_choose_alternatives answers -1 when the shape base cannot be counted or a shape
 *     index cannot be read (the shapes decided before keep their decisions), else the number of
 *     taking-part shapes without alternatives; *evaluated (may be null) receives the number of
 *     shapes evaluated. It rebuilds every shape's dictionary cell, taking part or not, and raises
 *     the session's pass counter by 4 when it completes.
 *   - A shape takes part when its class is 2, 11, 12, 64, 129 or 130 (with the weak-dictionary
 *     flag only while the cell dispatch is on). A decision sets class 2 (a rule chose), 3 (chosen
 *     and confirmed), 4 (confirmed, the reading has variant codes) or 10 (short list).
 *   - The weights of the second evaluation are session words; they are back at their values
 *     after every shape.
 *   - The session's record and tables are locked and the run's rows and dictionary cells exist.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_ALT_CHOICE_H
#define QUILLORA_ENGINE_POSTPROC_ALT_CHOICE_H

#include <stdint.h>

#include "engine/postproc/alt_evaluation.h"

#ifdef __cplusplus
extern "C" {
#endif

int shapes_choose_alternatives(PpSession *s, uint16_t *evaluated);
int shape_choose_alternative(PpSession *s, CandidateList *l, uint16_t *counter);
int shape_decide(PpSession *s, CandidateList *l, AltEvalTable *table);
int alts_rule_cascade(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int *choice);

/* The weight functions read the table of the first evaluation; *related (may be null) is the
 * related-pair mark, set by alts_mean_weight and read by the others. */
int alts_keep_first_pass(PpSession *s, CandidateList *l, AltEvalTable *table, int n);
int alts_support_weight(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int w);
int alts_mean_weight(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int w, int *related);
int alts_score_weight_half(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int related);
int alts_score_weight_eighth(PpSession *s, CandidateList *l, AltEvalTable *table, int n);
int alts_stat_weight_restore(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int related);

int alts_variant_relation(PpSession *s, CandidateList *l, int a, int b);

#ifdef __cplusplus
}
#endif

#endif
