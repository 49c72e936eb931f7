/*
 * line_prep.h: moving texts between a line's cells and the engine's result tables, and
 * preparing a loaded line for its decisions.
 *
 *   results:     line_read_results, line_merge_results, cell_small_letter_fix,
 *                line_store_results, run_store_results, line_copy_style, cell_attr_op
 *   preparation: line_prepare, line_cell_flags, line_fix_links, link_find_target, line_clear,
 *                line_load_codes, cell_load_size, cell_norm_stats, cell_word_flags
 *   letters:     line_classify_letters, line_window_letters, ustr_count_strokes
 *   learning:    line_learn_test, line_learn_prepare_cells, line_learn_gaps, cell_learn_kind
 *
 * Contracts:
 *   - Separator cells (entry PP_NO_ENTRY) are never read from or written to the result tables.
 *   - Every result-table read or write that fails ends the step with -1 at once; cells written
 *     before stay written. No empty text is written: the reject code takes its place.
 *   - Result attribute written for a cell (line_store_results, run_store_results): its kind
 *     (1 and 2 -> 0x02, 3 -> 0x04, 4, 7 and 8 -> 0x01, 9 and 12 -> 0x40 (left out of the final
 *     stream), any other -> 0x08), 0x10 for line style A (layout flags & 0x6000 = 0x2000), 0x20
 *     for style B (layout flags & 0x18000 = 0x8000), and 0x100 (a space follows) on the last
 *     character of a line continued on the next line (decision flags 0x8000000 without
 *     0x10000000); each 0x100 given counts into the session's spaced characters.
 *   - The session's record and tables are locked and, for the stream walks, the layout stream.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_PREP_H
#define QUILLORA_ENGINE_POSTPROC_LINE_PREP_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Cell kinds in bits 0-3 of a cell's decision word. */
int cell_kind_of(const LineCell *cell);
void cell_kind_put(LineCell *cell, int kind);
/* The result attribute of a cell kind. */
int cell_kind_attribute(int kind);

int line_read_results(PpSession *session, LineRecord *record);
int line_merge_results(PpSession *session, LineRecord *record, LineEntry *entry);
void cell_small_letter_fix(PpSession *session, LineRecord *record, const uint16_t *engine_text);
int line_store_results(PpSession *session, LineEntry *entry, LineRecord *record);
/* counts (optional) grows by one for every cell of kind 9 or 12; last_code 0x81FE gives the run's
 * last character a following space. */
int run_store_results(PpSession *session, LineEntry *entry, LineRecord *record, int *counts, int last_code);
int line_copy_style(PpSession *session, LineEntry *entry);
int cell_attr_op(PpSession *session, int character, int value, int op);

int line_prepare(PpSession *session, LineEntry *entry, LineRecord *record);
void line_cell_flags(PpSession *session, LineRecord *record);
void line_fix_links(PpSession *session, LineRecord *record);
/* direction -1 toward the word run's start, 1 toward its end; type 1 to 3; 255 none. */
int link_find_target(LineRecord *record, int d, int direction, int type);
void line_clear(LineRecord *record);
void line_load_codes(PpSession *session, LineEntry *entry, LineRecord *record);
void cell_load_size(PpSession *session, LineRecord *record, CandidateList *list, LineEntry *entry);
void cell_norm_stats(LineRecord *record, int i);
/* Tops relative to each word and word heights, measured again from the cells' tops and sizes. */
void line_word_tops(LineRecord *record);
void cell_word_flags(PpSession *session, LineCell *cell);

int line_classify_letters(PpSession *session, LineRecord *record);
int line_window_letters(PpSession *session, LineRecord *record);
int ustr_count_strokes(const uint16_t *text);

int line_learn_test(PpSession *session, LineEntry *entry, LineRecord *record);
int line_learn_prepare_cells(PpSession *session, LineRecord *record, LineEntry *entry, int *needs);
int line_learn_gaps(PpSession *session, LineRecord *record, LineEntry *entry);
/* Answers 1 when the cell counts as one to learn, else 0. */
int cell_learn_kind(PpSession *session, LineRecord *record, CandidateList *list, LineEntry *entry);

#ifdef __cplusplus
}
#endif

#endif
