/*
 * stroke_rules.h: a short vertical stroke ("/", "1", "I", "l") much shorter than the line's
 * letters is a comma or an apostrophe by where it sits; the default rule for cells of mixed
 * forms (P p, Ç ç, Ş ş, a capital P inside a word of capitals, a per-code size test).
 *
 *   cell_rules_stroke, cell_rules_default, cell_try_capital_p, cell_code_cases,
 *   cell_make_punctuation
 *
 * Contracts: the rules work on the record's current cell; stats is the line's height statistics
 * (the tall-words and x-height-words ratios). cell_code_cases fills one verdict per code of the
 * shape's text (1 none, 2 small, 3 capital; 0 none given) into verdicts (room for PP_CELL_TEXT).
 * The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_STROKE_RULES_H
#define QUILLORA_ENGINE_POSTPROC_STROKE_RULES_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int cell_rules_stroke(PpSession *s, LineEntry *entry, LineRecord *line, LineHeightPair *stats);
int cell_rules_default(PpSession *s, LineEntry *entry, LineRecord *line);
int cell_try_capital_p(PpSession *s, LineEntry *entry, CandidateList *list, LineRecord *line);
int cell_code_cases(PpSession *s, CandidateList *list, LineCell *cell, LineRecord *line, uint8_t *verdicts);
/* Makes the current cell the comma (44) or apostrophe (39); set_kind 0 keeps the decision kind. */
void cell_make_punctuation(PpSession *s, LineRecord *line, int code, int set_kind);

#ifdef __cplusplus
}
#endif

#endif
