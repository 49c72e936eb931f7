/*
 * cell_dispatch.h: the pass that gives every cell of a line to the rule for the kind of
 * look-alike it may be, the first test every cell meets (a stroke read as a comma, an apostrophe
 * or a quotation mark), the spread of a decision to the cells of the same shape, the setter of a
 * decided code, and the case passes that close the line.
 *
 *   (line_dispatch_cells is declared with the page run's steps, pp_passes.h)
 *   cell_first_test, cell_comma_or_apostrophe, cell_quote_test, cell_spread_choice,
 *   cell_set_choice, cell_choice_offered, line_height_steps, line_case_pass_forward,
 *   line_case_pass_backward, cell_case_settle, cell_case_from_neighbour, cell_set_case,
 *   cell_prev_pair_misfit, cell_own_pair_misfit, cell_misfit_against_prev,
 *   cell_misfit_against_next
 *
 * Rules by raw word flags: 2 a lone solidus (full pass) and 64 strokes: the stroke rule; 8 the
 * degree rule; 32 the size-only case rules; 128, 256, 16512 the descender rules (full pass);
 * 512 the position pair rules; 0, 16, 1024, 2048, 8200 none; any other the default rule.
 * Lines of a second script (line class 2 or more) skip the stroke, case and default rules.
 *
 * Contracts: line_dispatch_cells answers 1 when every cell that is not a separator has raw word
 * flags 0, 0 otherwise, -1 when the default rule fails; with PPF_CELL_DISPATCH clear it answers
 * 0 and changes nothing. The rules work on the record's current cell. Misfits answer -1 without
 * the neighbour they need. The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CELL_DISPATCH_H
#define QUILLORA_ENGINE_POSTPROC_CELL_DISPATCH_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int cell_first_test(PpSession *s, LineEntry *entry, LineRecord *line, CandidateList *list);
int cell_comma_or_apostrophe(PpSession *s, LineEntry *entry, LineRecord *line, CandidateList *list);
int cell_quote_test(PpSession *s, LineEntry *entry, LineRecord *line, CandidateList *list);
void cell_spread_choice(PpSession *s, LineRecord *line);
int cell_set_choice(PpSession *s, LineRecord *line, CandidateList *list, int code, int kind);
int cell_choice_offered(PpSession *s, LineRecord *line, CandidateList *list, int code);
int line_height_steps(PpSession *s, LineRecord *line);
int line_case_pass_forward(PpSession *s, LineRecord *line);
int line_case_pass_backward(PpSession *s, LineRecord *line);
int cell_case_settle(PpSession *s, LineRecord *line);
int cell_case_from_neighbour(PpSession *s, LineRecord *line);
int cell_set_case(PpSession *s, LineRecord *line, int capital);

int cell_prev_pair_misfit(PpSession *s, LineRecord *line);
int cell_own_pair_misfit(PpSession *s, LineRecord *line);
int cell_misfit_against_prev(PpSession *s, LineEntry *entry, LineRecord *line, uint16_t code);
int cell_misfit_against_next(PpSession *s, LineEntry *entry, LineRecord *line, uint16_t code);

#ifdef __cplusplus
}
#endif

#endif
