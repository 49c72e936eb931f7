/*
 * size_case_rules.h: the case of letters whose two cases share one shape (c C, o O, s S, v V,
 * w W, x X, z Z, their accented forms, the degree sign), decided from evidence for small and
 * for capital: the nearest tall, x-height and other-form cells, the line's heights, a two-cell
 * line and the case votes earlier lines left on the shape.
 *
 *   cell_rules_kind32, cell_case_rules, cell_compare_tall_ref, cell_compare_small_ref,
 *   cell_compare_other_ref, cell_top_not_above, cell_top_below, cell_not_taller_than,
 *   cell_capitals_between, cell_lines_up_with, cell_text_to_small, cell_text_to_capital,
 *   text_has_i_acute
 *
 * Answers: cell_case_rules 16 made small, 8 made capital, 1 settled by the degree rule, 0 open
 * or untouched; the comparisons 0/1 (tall ref: small/capital) or 2/3 (small and other refs:
 * small/capital), 4 no verdict. Case state (second cell flags bits 22-23): 1 capital, 2 small,
 * 3 open.
 *
 * Contracts: work on the record's current cell; a word height of 0 switches the height tests
 * off. The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_SIZE_CASE_RULES_H
#define QUILLORA_ENGINE_POSTPROC_SIZE_CASE_RULES_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int cell_rules_kind32(PpSession *s, LineRecord *line, LineHeightPair *stats, LineEntry *entry);
int cell_case_rules(PpSession *s, LineRecord *line, LineEntry *entry);
int cell_compare_tall_ref(PpSession *s, const LineCell *cell, const LineCell *ref, int *doubt);
int cell_compare_small_ref(PpSession *s, const LineCell *cell, const LineCell *ref, int *doubt);
int cell_compare_other_ref(PpSession *s, const LineCell *cell, const LineCell *ref);
int cell_top_not_above(PpSession *s, const LineCell *cell, const LineCell *ref);
int cell_top_below(PpSession *s, const LineCell *cell, const LineCell *ref);
int cell_not_taller_than(PpSession *s, const LineCell *a, const LineCell *b);
int cell_capitals_between(PpSession *s, LineRecord *line, uint16_t *text);
int cell_lines_up_with(PpSession *s, const LineCell *cell, const LineCell *neighbour);
int cell_text_to_small(PpSession *s, CandidateList *list, int code, LineRecord *line, int flag, int *out);
int cell_text_to_capital(PpSession *s, CandidateList *list, int code, LineRecord *line, int flag, int *out);
int text_has_i_acute(PpSession *s, const uint16_t *text);

#ifdef __cplusplus
}
#endif

#endif
