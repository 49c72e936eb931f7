/*
 * short_line_decisions.h: settling lines of one or very few characters by height: a lone round
 * character as zero, capital O or small o; a lone degree sign; a short line in capitals or small
 * letters; a lone apostrophe or comma; and the line's two average heights.
 *
 *   line_decide_zero, line_decide_degree, line_decide_case_by_height, line_decide_quote_mark
 *   line_height_stats, height_vote, line_set_case, first_code_set_case, lines_gather_heights
 *
 * Terms:
 *   - Case counts of a shape's alternative: the capital votes (AltStatsRow word 32 + n) and the
 *     small votes (word 24 + n). The case partner of a code is its size twin (allowed, non-zero).
 *   - A vote record (HeightVoteRecord) holds a capital reference height (first value), a small
 *     reference height (second value) and a reference bottom, gathered from the neighbouring
 *     lines of the block; height_vote turns it into a vote (1, 0) capital, (0, 1) small or
 *     (0, 0) none, written back as its first and second values.
 *   - Height classes of a cell: 1 a text of tall form (capital or ascender, word flags 8 or 64),
 *     2 a text of x-height form (16); a one-code text of a detached form (form class 0x1000) is
 *     measured by its reading's value, any other by the shape's height.
 *   - Forms: 1 the capital map, 2 the small map; a code is changed only into an allowed code.
 *
 * Contracts: the functions work on the loaded LineRecord of the entry; the neighbouring lines are
 * read from the result tables, never past the first or last line of the block. The session's
 * record and tables, the layout stream and the line table are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_SHORT_LINE_DECISIONS_H
#define QUILLORA_ENGINE_POSTPROC_SHORT_LINE_DECISIONS_H

#include <stdint.h>

#include "engine/postproc/case_resolution.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { GATHER_NEXT_UNLESS_CYRILLIC = 0x01, GATHER_TWO_BACK_LARGER = 0x02, GATHER_THREE_BACK = 0x04 };

int line_decide_zero(PpSession *session, LineEntry *entry, LineRecord *record);
int line_decide_degree(PpSession *session, LineEntry *entry, LineRecord *record);
int line_decide_case_by_height(PpSession *session, LineEntry *entry, LineRecord *record);
int line_decide_quote_mark(PpSession *session, LineEntry *entry, LineRecord *record);
void line_height_stats(PpSession *session, LineEntry *entry, LineRecord *record);
void height_vote(PpSession *session, HeightVoteRecord *vote, int height, LineRecord *record);
void line_set_case(PpSession *session, LineRecord *record, int form);
void first_code_set_case(PpSession *session, LineRecord *record, int form);
/* The reference heights of the lines around entry into vote (cleared first); answers 1 when
 * some value was found. */
int lines_gather_heights(PpSession *session, LineEntry *entry, HeightVoteRecord *vote, int options);

#ifdef __cplusplus
}
#endif

#endif
