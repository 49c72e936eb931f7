/*
 * position_pairs.h: characters told apart only by their place on the line (apostrophe and
 * comma, hyphen and underscore, p and P, letters with a mark below), decided against reference
 * cells of the same word and the neighbours, with the shapes' case votes as the fallback.
 *
 *   cell_reference, cell_rules_pairs, cell_decide_dash_underscore, cell_decide_apostrophe_comma,
 *   cell_comma_by_previous_entry, cell_decide_case_pair, cell_decide_p_case, cell_bottom_against,
 *   cell_case_evidence, cell_case_by_line_neighbours, cell_case_fallback, line_shift_neighbours,
 *   cell_vote_small, cell_vote_capital, cell_matches_ref, cell_not_below
 *
 * Cell quantities are those of the line measurement: top inside the word, bottom offset (larger
 * is higher) and height, in 128ths of the word height. References (links of the cell): tall
 * (type 1), small (type 2), other form (type 3); 255 none. tol is parameter A[1].
 * Word flags written: 0x2100 small, 0x2080 capital, 0x2004 hyphen, 0x2800 underscore.
 * Votes go to the shape's AltStatsRow (word 24 + n small, 32 + n capital, n the cell's chosen
 * alternative) and only while line flag 0x8000 is set.
 *
 * Contracts: rules work on the record's current cell; the neighbour shift of the evidence is
 * undone before a rule returns. The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_POSITION_PAIRS_H
#define QUILLORA_ENGINE_POSTPROC_POSITION_PAIRS_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { REF_TALL = 1, REF_SMALL = 2, REF_OTHER = 3, REF_ANY_DISTANCE = 0x7FFF };

int cell_reference(const LineRecord *line, int type, int d);
/* The raw reference index of the current cell (255 none). */
int cell_reference_raw(const LineRecord *line, int type);
void cell_rules_pairs(PpSession *s, LineEntry *entry, LineRecord *line);
int cell_decide_dash_underscore(PpSession *s, LineEntry *entry, LineRecord *line, int first, int second);
int cell_decide_apostrophe_comma(PpSession *s, LineEntry *entry, LineRecord *line, int first, int second);
int cell_comma_by_previous_entry(PpSession *s, LineEntry *entry, LineRecord *line, int first, int second);
int cell_decide_case_pair(PpSession *s, LineRecord *line, int lower, int upper);
int cell_decide_p_case(PpSession *s, LineEntry *entry, LineRecord *line, int lower, int upper);
int cell_bottom_against(PpSession *s, const LineCell *cell, const LineCell *other);
int cell_case_evidence(PpSession *s, LineEntry *entry, LineRecord *line, int side, int *shift);
int cell_case_by_line_neighbours(PpSession *s, LineRecord *line, LineEntry *entry);
int cell_case_fallback(PpSession *s, LineEntry *entry, CandidateList *list, LineRecord *line, int upper, int lower,
                       int weight);
void line_shift_neighbours(LineRecord *line, int shift);
void cell_vote_small(PpSession *s, LineRecord *line, int weight);
void cell_vote_capital(PpSession *s, LineRecord *line, int weight);
/* Bottom offset, top and height of the cell each within tol of the other cell's. */
int cell_matches_ref(PpSession *s, const LineCell *cell, const LineCell *ref);
/* The cell does not lie below o (o's bottom offset - the cell's <= t, t by tol, Q and learning). */
int cell_not_below(PpSession *s, const LineCell *cell, const LineCell *other);

#ifdef __cplusplus
}
#endif

#endif
