/*
 * line_load.h: loading a line afresh into a cleared LineRecord before its word decisions: one
 * cell per character of the line's stretch of the layout stream, with its box, shape, kind,
 * text, sizes and flags; then the line's measures, first decisions and single-cell rules.
 *
 *   line_load_full          the whole load of a line -> the length of the line text, -1
 *   cell_load               one cell (the record's current cell) -> 0, -1
 *   cell_read_box           the current cell's box from the result tables
 *   cell_set_kind           the cell kind from the shape's class -> 0, -1
 *   cell_choose_kind        kind k1 or k2 by the variant readings of the selected text
 *   cell_load_text, cell_load_flags, cell_load_sizes      the steps of cell_load
 *   cand_is_stroke_text     the selected string reads as a stroke
 *   entry_reset_load_flags  the layout flags a load starts from
 *   line_single_five_rule   a lone S read as five (language 8)
 *   (cell_choose_kind, cell_read_box and cell_load_sizes are declared with the page run's
 *   steps, pp_passes.h)
 *
 * Cell kinds written here by shape class: 3 (classes 3, 16, 30, 31, 34), 11 (5, 33), k1 or k2 of
 * cell_choose_kind (1, 2 for classes 4, 6, 10; 7, 8 for classes 2, 11, 12, 32, 64, 129, 130,
 * 131), or 4 when the selected text has no variant reading. Classes 0 and 1 report 0xA202, any
 * other class 0xA203 (module 0x1000); such a cell keeps its code, shape and score but gets no
 * kind, text, flags or sizes.
 *
 * Contracts:
 *   - The record was cleared (line_clear) and given its neighbour heights before line_load_full;
 *     mode bit 0x01 lets the cell dispatch run.
 *   - A box that cannot be read ends the load with -1; the cells read so far stay. A failing
 *     cell dispatch or score collection also answers -1. A line never gets more cells than a
 *     record holds.
 *   - The session's record and tables, the layout stream and the run's rows are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_LOAD_H
#define QUILLORA_ENGINE_POSTPROC_LINE_LOAD_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Layout flags written by the load. */
enum {
  LOAD_MULTIPLE_ALTS = 0x02,
  LOAD_NO_ALTS = 0x04,
  LOAD_NO_LETTER_CLASS = 0x10,
  LOAD_NO_VARIANTS = 0x20,
  LOAD_LETTER_VARIANTS = 0x40,
  LOAD_MIXED_VARIANTS = 0x80
};

int line_load_full(PpSession *session, LineRecord *record, LineEntry *entry, int mode);
int cell_load(PpSession *session, LineRecord *record, LineEntry *entry);
int cell_set_kind(PpSession *session, LineRecord *record, CandidateList *list, LineEntry *entry);
void cell_load_text(PpSession *session, LineRecord *record, CandidateList *list);
void cell_load_flags(PpSession *session, LineRecord *record, CandidateList *list, LineEntry *entry);
int cand_is_stroke_text(PpSession *session, CandidateList *list, int ignored, int after_stroke);
void entry_reset_load_flags(LineEntry *entry);
void line_single_five_rule(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
