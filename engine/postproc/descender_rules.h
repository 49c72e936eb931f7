/*
 * descender_rules.h: letters that reach below the baseline and whose cases differ by size and
 * height (g, j, q, y, þ and their capitals, and "9" read as "g"), decided from the case votes the
 * shape gathers over the page against a threshold that depends on how often the shape occurs.
 *
 *   cell_rules_descender_entry, cell_rules_descender, cand_descender_threshold,
 *   cell_hangs_below_small, cell_hangs_below_tall, cell_code_level_with_small, cell_top_near
 *
 * Contracts: the rules work on the record's current cell; evidence is voted to the shape only on
 * lines with line flag 0x8000, and the decision then reads the votes gathered so far. The
 * neighbour shift of the bottom evidence is undone on every path. The session's record and
 * tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_DESCENDER_RULES_H
#define QUILLORA_ENGINE_POSTPROC_DESCENDER_RULES_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int cell_rules_descender_entry(PpSession *s, LineEntry *entry, CandidateList *list, LineRecord *line);
int cell_rules_descender(PpSession *s, LineEntry *entry, int threshold, LineRecord *line);
int cand_descender_threshold(PpSession *s, CandidateList *list);
int cell_hangs_below_small(PpSession *s, const LineCell *cell, const LineCell *x);
int cell_hangs_below_tall(PpSession *s, const LineCell *cell, const LineCell *t);
int cell_code_level_with_small(PpSession *s, LineRecord *line, int code);
int cell_top_near(PpSession *s, const LineCell *a, const LineCell *b);

#ifdef __cplusplus
}
#endif

#endif
