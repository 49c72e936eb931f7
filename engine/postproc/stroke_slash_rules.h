/*
 * stroke_slash_rules.h: deciding vertical strokes (I, l, 1, the stem code) and the solidus from
 * the shapes' alternatives, the language and the neighbouring cells.
 *
 *   shape queries:  cand_single_code_index, cand_first_stroke, cand_has_slash,
 *                   cand_stroke_choice, cand_slash_class
 *   cell rules:     rule_fixed_word_stroke, rule_single_stroke, rule_single_stem,
 *                   rule_stroke_unification, rule_stroke_pairs, rule_strict_strokes,
 *                   cells_decide_slash, rule_slash_from_one, rule_slash_run, rule_i_to_small_i,
 *                   line_single_cell_rules
 *
 * Contracts:
 *   - Rules of the cell rule pipeline take the line record, its entry and the pipeline's work
 *     text (at most 255 codes and a terminator); they answer 0 when they change nothing, else
 *     the number of work-text codes the pipeline hands back to the cells (rule_stroke_pairs and
 *     rule_strict_strokes), 1 (a rule that wrote the cells itself), or a count of changed codes
 *     (rule_stroke_unification, rule_slash_from_one).
 *   - "Offers" a code means the shape's short list names an alternative that is exactly that
 *     one code (cand_single_code_index). Stroke codes: 1 (stem), 49, 73, 108.
 *   - B is the upper bound of the session's seventh bound pair; the second score of a cell is
 *     its score2 field.
 *   - Only cells with a shape are changed; texts are written only into allowed codes where a
 *     rule says so. The session's record and tables and the run's rows are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_STROKE_SLASH_RULES_H
#define QUILLORA_ENGINE_POSTPROC_STROKE_SLASH_RULES_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int cand_single_code_index(PpSession *session, int entry, uint16_t code);
int cand_first_stroke(PpSession *session, int entry);
int cand_has_slash(PpSession *session, int entry);
int cand_stroke_choice(PpSession *session, LineRecord *record);
int cand_slash_class(PpSession *session, CandidateList *list);

/* word: a four-code word holding the capital I at exactly two positions (0-terminated); NULL
 * or any other word makes the rule answer 0. */
int rule_fixed_word_stroke(PpSession *session, LineRecord *record, const uint16_t *word);
int rule_single_stroke(PpSession *session, LineRecord *record, LineEntry *entry);
int rule_single_stem(PpSession *session, LineRecord *record);
int rule_stroke_unification(PpSession *session, LineRecord *record, LineEntry *entry, uint16_t *work);
int rule_stroke_pairs(PpSession *session, LineRecord *record, uint16_t *work);
int rule_strict_strokes(PpSession *session, LineRecord *record, LineEntry *entry, uint16_t *work);
int cells_decide_slash(PpSession *session, LineRecord *record, LineEntry *entry);
int rule_slash_from_one(PpSession *session, LineRecord *record, LineEntry *entry);
int rule_slash_run(PpSession *session, LineRecord *record);
int rule_i_to_small_i(PpSession *session, LineRecord *record);
void line_single_cell_rules(PpSession *session, LineRecord *record, LineEntry *entry);

#ifdef __cplusplus
}
#endif

#endif
