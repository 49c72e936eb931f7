/*
 * joint_checks.h: checks of the joint where two or three loaded pieces of a text line meet: the
 * codes around it, elisions and contractions, the horizontal gaps on the engine's boxes and
 * values, a dictionary lookup over the joined range, and lone marks merged into a neighbour.
 *
 *   line_joint_test, joint_text_build, joint_elision_test, joint_contraction_test,
 *   joint_continues_test, joint_gap_test, joint_gap_recheck, entry_leans_next,
 *   entry_leans_previous, entry_gap_is_word_gap, line_join_lookup, entries_apart,
 *   line_looks_like_url, entries_join_by_gaps, entry_is_opening_mark, entry_is_closing_mark,
 *   entry_edge_bits, entries_close_by_value, entry_gaps, entry_gap_is_plain_space
 *
 * The joint text J (the record's joint_text) holds 0, 0 and then the codes of the cells from two
 * before the current cell to three after it; the joint marks M (joint_marks) hold, per code, the
 * number + 1 of the cell it came from when that cell has continuation marks, else 0. The joint
 * position k is the index in J of the current cell's last code.
 *
 * Contracts: boxes and values missing from the result tables read as 0 (the gap tests then
 * answer as their zero cases say). No error is reported. The session's record and tables, the
 * line table and the layout stream are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_JOINT_CHECKS_H
#define QUILLORA_ENGINE_POSTPROC_JOINT_CHECKS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Horizontal measures of an entry on the engine's boxes. */
typedef struct EntryGaps {
  int before, after, inner, char_width;
} EntryGaps;

int line_joint_test(PpSession *s, LineRecord *line, LineEntry *entry, int *k);
int joint_text_build(LineRecord *line, int *k);
int joint_elision_test(PpSession *s, LineRecord *line, int k);
int joint_contraction_test(PpSession *s, LineRecord *line, int k);
int joint_continues_test(PpSession *s, LineRecord *line, int k);
int joint_gap_test(PpSession *s, LineRecord *line);
int joint_gap_recheck(PpSession *s, LineRecord *line);
int entry_leans_next(PpSession *s, LineEntry *entry);
int entry_leans_previous(PpSession *s, LineEntry *entry);
int entry_gap_is_word_gap(PpSession *s, LineEntry *entry, int strict);
int line_join_lookup(PpSession *s, LineEntry *temporary, LineRecord *line, int *found);
int entries_apart(PpSession *s, const LineEntry *a, const LineEntry *b);
int line_looks_like_url(PpSession *s, LineRecord *line);
int entries_join_by_gaps(PpSession *s, LineRecord *line, LineEntry *entry, LineEntry *next);
int entry_is_opening_mark(PpSession *s, LineEntry *entry, LineRecord *line);
int entry_is_closing_mark(PpSession *s, LineEntry *entry, LineRecord *line);
int entry_edge_bits(const LineEntry *entry);
int entries_close_by_value(PpSession *s, LineRecord *line, LineEntry *x, LineEntry *y);
void entry_gaps(PpSession *s, LineEntry *entry, EntryGaps *gaps);
/* 1 when the gap between the entry and the next one is a plain space (note 4 of the source). */
int entry_gap_is_plain_space(PpSession *s, LineEntry *entry);

#ifdef __cplusplus
}
#endif

#endif
