/*
 * line_step.h: the line step that joins the pieces of a text line cut by the line table when a
 * word falls across the cut, the mark test of an entry, and the one-item pass.
 *
 *   line_process, line_load_pieces, line_append_entry, line_join_pieces, entry_move_separator,
 *   entry_separator_movable, line_merge_marks, line_entries_merge, line_entries_join,
 *   entry_starts_with_at, word_is_marked, line_one_item_votes, height_ratio_verdict,
 *   entry_next, entry_end_position
 *   (lines_one_item_pass is declared with the page run's steps, pp_passes.h)
 *
 * Record flags (the LineRecord's line_flags) of the step: 0x10000 a piece has layout bits 13-14
 * equal to 0x2000; bits 17-19 the count of pieces with results pending that hold a letter;
 * 0x100000, 0x200000, 0x400000 the first, second, third piece counted so; 0x800000 a joint
 * accepted on a marked entry; 0x2000000 the line looks like an address; 0x8000000 a wide joint.
 * Cell continuation marks: second cell flags bits 20-21.
 *
 * Contracts:
 *   - Entries are rows of the session's line table; the next entries are the following rows.
 *     A row past the table's end reads as an empty entry (the step then joins nothing).
 *   - A merge moves the one-word item between two pieces in front of the first piece (a space or
 *     a run of spaces becomes the neutral tag 0x8010), so the later entry covers the joined
 *     stretch; a merge whose separating item is not a one-word tag is not made.
 *   - The session's record and tables, the line table and the layout stream are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_STEP_H
#define QUILLORA_ENGINE_POSTPROC_LINE_STEP_H

#include <stdint.h>

#include "engine/postproc/case_resolution.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LINE_PIECE_2000 = 0x10000,
  LINE_PIECE_COUNT_SHIFT = 17,
  LINE_PIECE_COUNT_MASK = 0xE0000, /* bits 17-19 */
  LINE_PIECE_FIRST = 0x100000,
  LINE_PIECE_SECOND = 0x200000,
  LINE_PIECE_THIRD = 0x400000,
  LINE_JOINT_MARKED = 0x800000,
  LINE_ADDRESS = 0x2000000,
  LINE_WIDE_JOINT = 0x8000000
};

int line_process(PpSession *s, LineEntry *entry, LineRecord *line);
/* The layout stream position just after an entry's last counted item, or -1 (no items). */
int entry_end_position(const PpSessionRecord *r, const LineEntry *e);
int line_load_pieces(PpSession *s, LineRecord *line, LineEntry *entry, int *joint);
int line_append_entry(PpSession *s, LineRecord *line, LineEntry *entry, int *has_letter);
int line_join_pieces(PpSession *s, LineRecord *line, LineEntry *entry, int joint);
int entry_move_separator(PpSession *s, LineEntry *entry);
int entry_separator_movable(PpSession *s, const LineEntry *entry);
int line_merge_marks(PpSession *s, LineRecord *line, LineEntry *entry);
int line_entries_merge(PpSession *s, LineEntry *entry, LineEntry *next);
int line_entries_join(PpSession *s, LineEntry *entry);
int entry_starts_with_at(PpSession *s, LineEntry *entry);
int word_is_marked(PpSession *s, const LineEntry *entry);
void line_one_item_votes(PpSession *s, LineEntry *entry, LineRecord *line);
void height_ratio_verdict(PpSession *s, HeightVoteRecord *record, int32_t *second, int h, int *too_small);
/* The entry k rows after entry in the line table, or NULL past its end (k may be negative). */
LineEntry *entry_next(PpSession *s, const LineEntry *entry, int k);
/* The piece count of record flags bits 17-19. */
int line_piece_count(const LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
