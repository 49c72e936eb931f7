/*
 * page_line_passes.h: the two passes over the whole line table that end the page run: the
 * second pass, which reruns every line through its dictionary readings, and the decision pass,
 * in which every line is decided cell by cell, finished by the cell rule pipeline and its
 * results stored, and, in interactive learning mode, shown to the user line by line.
 *
 *   page_run_lines, page_run_lines2          the two passes (declared in pp_passes.h)
 *   lines_run_decisions, line_run_sublines, lines_rerun_all, line_rerun
 *   line_final_pass, line_dictionary_pass, line_final_rules
 *   line_load_geometry (declared in line_deps.h), line_reset_decisions, line_clear_mark_bits,
 *   line_has_marked_cells, line_reload_results, line_is_compound, line_learn_prepare,
 *   line_pair_first_two, line_looks_like_address
 *
 * Contracts:
 *   - page_run_lines answers the last step's result (>= 0), -1 when learning cannot start, -2
 *     cancelled through the progress callback, -4 a failed learning step, -7 learning abandoned
 *     by the user. page_run_lines2 answers its result as a 16-bit signed value.
 *   - Both passes hold the line table and the run's first LineRecord locked and unlock them on
 *     every path; lines of no items are skipped; a line may run more than once (a redo of the
 *     decision step, an undo of the learning host).
 *   - A line whose decision step answered 1 gets its cells' texts and attributes stored in the
 *     result tables by the line finish; one that answered 0 keeps what is stored there.
 *   - The session's record and tables, the layout stream, the dictionaries and the run's rows
 *     are locked (a page run).
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PAGE_LINE_PASSES_H
#define QUILLORA_ENGINE_POSTPROC_PAGE_LINE_PASSES_H

#include <stdint.h>

#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int lines_run_decisions(PpSession *session, LearnRecord *learning, LineEntry *lines, int count, LineRecord *record,
                        int32_t *stop, int progress);
int line_run_sublines(PpSession *session, LearnRecord *learning, LineEntry *entry, LineRecord *record, int32_t *stop);
int lines_rerun_all(PpSession *session, LineEntry *lines, int count, LineRecord *record);
int line_rerun(PpSession *session, LineEntry *entry, LineRecord *record);
int line_final_pass(PpSession *session, LineEntry *entry, LineRecord *record, int after_search);
int line_dictionary_pass(PpSession *session, LineEntry *entry, LineRecord *record);
int line_final_rules(PpSession *session, LineEntry *entry, LineRecord *record);
void line_reset_decisions(LineRecord *record);
void line_clear_mark_bits(LineRecord *record);
int line_has_marked_cells(PpSession *session, LineRecord *record);
void line_reload_results(PpSession *session, LineEntry *entry, LineRecord *record);
int line_is_compound(const LineEntry *entry);
int line_learn_prepare(PpSession *session, LineEntry *entry, LineRecord *record, int *needs_decision);
int line_pair_first_two(PpSession *session, LineEntry *lines, int count, LineRecord *record);
int line_looks_like_address(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
