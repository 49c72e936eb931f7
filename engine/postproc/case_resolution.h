/*
 * case_resolution.h: the case of a line's twin cells ("o"/"O", "s"/"S" ...) from its case
 * anchors, from the case votes of the shapes and, failing both, from the reading whose position
 * classes fit the boxes better; the twin tests; the scan for reference letters of a line.
 *
 *   line_resolve_case, line_case_evidence, line_single_cell_votes, line_case_by_votes,
 *   line_single_fix, line_to_small, line_to_capitals, text_twins_to_small,
 *   text_twins_to_capitals, text_twins_allowed, entry_twins_allowed, line_scan_codes,
 *   text_shaped_like_a, text_shaped_like_A, word_letters_or_marks, line_all_marked,
 *   cell_case_by_stats, cell_case_by_stats_single, text_has_cyrillic_only
 *   HeightVoteRecord
 *
 * Contracts:
 *   - Votes of a cell are the lower-case (AltStatsRow word 24 + n) and upper-case (word 32 + n)
 *     votes of its shape; the line's per-cell arrays per_cell_a (lower) and per_cell_b (upper)
 *     keep the votes line_case_by_votes read.
 *   - Texts are rewritten only into codes that are allowed.
 *   - line_scan_codes walks the entry's stretch of the locked layout stream and reads the
 *     characters' texts and boxes from the result tables; a failed read answers 0.
 *   - The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CASE_RESOLUTION_H
#define QUILLORA_ENGINE_POSTPROC_CASE_RESOLUTION_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reference heights of a line: a capital height, a small height, the bottom of the last
 * character recorded, the tops of the small and the capital one, and its text. */
typedef struct HeightVoteRecord {
  int32_t capital_height;
  int32_t small_height;
  int32_t bottom;
  int32_t small_top;
  int32_t capital_top;
  uint16_t text[PP_CELL_TEXT];
} HeightVoteRecord;

void line_resolve_case(PpSession *s, LineRecord *line, int g, int *applied);
int line_case_evidence(PpSession *s, LineRecord *line);
int line_single_cell_votes(PpSession *s, LineRecord *line);
void line_case_by_votes(PpSession *s, LineRecord *line, int g);
int line_single_fix(PpSession *s, int g, LineRecord *line);
void line_to_small(PpSession *s, LineRecord *line);
void line_to_capitals(PpSession *s, LineRecord *line);
void text_twins_to_small(PpSession *s, uint16_t *text);
void text_twins_to_capitals(PpSession *s, uint16_t *text);
int text_twins_allowed(PpSession *s, const uint16_t *text);
int entry_twins_allowed(PpSession *s, LineCell *cell);
int line_scan_codes(PpSession *s, LineEntry *entry, int mode, HeightVoteRecord *result);
int text_shaped_like_a(PpSession *s, const uint16_t *text, int g);
int text_shaped_like_A(PpSession *s, const uint16_t *text, int g);
int word_letters_or_marks(PpSession *s, LineRecord *line);
int line_all_marked(PpSession *s, LineRecord *line);
void cell_case_by_stats(PpSession *s, LineRecord *line);
void cell_case_by_stats_single(PpSession *s, LineRecord *line, CandidateList *list);
int text_has_cyrillic_only(PpSession *s, const uint16_t *text);

#ifdef __cplusplus
}
#endif

#endif
