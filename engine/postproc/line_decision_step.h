/*
 * line_decision_step.h: the decision of one line in the page's decision pass: the word
 * verification and the strict final word pass may settle the line; otherwise the line is loaded
 * afresh and its word decisions (script, zero or letter O, cell decisions, variants, mixed case),
 * the Cyrillic hyphen retry and the short-line decisions run.
 *
 *   line_decide_step          -> 1 decisions made, 0 skipped (or redo), -1 failure
 *   line_decide_words, line_decide_words_core, line_decide_scripts
 *   line_verify_words, line_verify_sublines, line_final_pass_strict
 *   line_neighbour_heights, line_check_proposals, line_learn_case_classes, line_fix_l_to_one,
 *   cell_in_capitals, line_fix_cyrillic_yi
 *
 * Contracts:
 *   - line_decide_step sets *redo to 1 (and answers 0) when the word verification asks for the
 *     line to be run again.
 *   - The entry's neighbour heights are its two average heights (first, second), which the
 *     record takes as its tall and x neighbour heights.
 *   - The session's record and tables, the layout stream, the line table, the dictionaries and
 *     the run's rows are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_DECISION_STEP_H
#define QUILLORA_ENGINE_POSTPROC_LINE_DECISION_STEP_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int line_decide_step(PpSession *session, LineEntry *entry, LineRecord *record, int *redo, int ignored);
int line_decide_words(PpSession *session, LineEntry *entry, LineRecord *record);
int line_decide_words_core(PpSession *session, LineEntry *entry, LineRecord *record);
void line_decide_scripts(PpSession *session, LineEntry *entry, LineRecord *record, int mode);
int line_verify_words(PpSession *session, LineEntry *entry, LineRecord *record);
int line_verify_sublines(PpSession *session, LineEntry *entry, LineRecord *record);
int line_final_pass_strict(PpSession *session, LineEntry *entry, LineRecord *record, int after_search);
void line_neighbour_heights(PpSession *session, LineEntry *entry, LineRecord *record);
void line_check_proposals(PpSession *session, LineRecord *record);
void line_learn_case_classes(PpSession *session, LineRecord *record);
void line_fix_l_to_one(PpSession *session, LineEntry *entry, LineRecord *record);
int cell_in_capitals(PpSession *session, LineRecord *record);
void line_fix_cyrillic_yi(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
