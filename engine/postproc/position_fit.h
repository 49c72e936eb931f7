/*
 * position_fit.h: fitting a line's same-shape cells ("o"/"O", ","/"'") to the measured steps,
 * cell by cell from an anchor cell, and the pair readings and position errors of two cells.
 *
 *   line_fit_cells, cell_fit_step, cell_fit_twin, cell_to_twin, line_mark_case_cells,
 *   line_vote_case_cell
 *   cell_fit_pair, cell_best_split, pair_reading_diff, step_sign
 *   cell_prev_pair_error, cell_next_pair_error, cell_error_with_next, cell_error_with_prev,
 *   cell_alts_next_errors, cell_alts_prev_errors, cell_score_alts_next, cell_score_alts_prev,
 *   cell_measure_next
 *   text_to_twins, text_min_top_twinned, text_min_bottom_twinned, texts_same_bottom_class,
 *   text_mixed_case_word
 *
 * Contracts:
 *   - The twin reading of a text replaces every code whose size twin is non-zero and allowed.
 *   - line_fit_cells answers 7 when some cell was accepted as an anchor during the walk, else 0
 *     (the word run start then moves past its end); *out is set to NULL.
 *   - cell_fit_pair and cell_best_split work on the current cell and the cell after it, and
 *     write the record's text_a and text_b buffers; a reading applied copies them into the two
 *     cells and gives both their classes under g.
 *   - Pair errors answer -1 without the neighbour they need.
 *   - The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_POSITION_FIT_H
#define QUILLORA_ENGINE_POSTPROC_POSITION_FIT_H

#include <stdint.h>

#include "engine/postproc/line_deps.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int line_fit_cells(PpSession *s, LineRecord *line, int g, LineCell **out, int option);
int cell_fit_step(PpSession *s, LineRecord *line, int g);
int cell_fit_twin(PpSession *s, LineRecord *line, int g);
void cell_to_twin(PpSession *s, LineCell *cell, int g);
int line_mark_case_cells(PpSession *s, LineRecord *line);
void line_vote_case_cell(PpSession *s, LineRecord *line);

int cell_fit_pair(PpSession *s, LineRecord *line, int g, int keep_first, int *count, int *state);
int cell_best_split(PpSession *s, LineRecord *line, int g, int *tie);
int pair_reading_diff(PpSession *s, LineRecord *line, int reading, int kind, int g, int *diff);
int step_sign(int a, int b);

int cell_prev_pair_error(PpSession *s, LineRecord *line);
int cell_next_pair_error(PpSession *s, LineRecord *line);
int cell_error_with_next(PpSession *s, LineEntry *entry, LineRecord *line);
int cell_error_with_prev(PpSession *s, LineEntry *entry, LineRecord *line);
/* records: room for 8; answers 1 when they were filled (one per alternative of the list). */
int cell_alts_next_errors(PpSession *s, LineEntry *entry, LineRecord *line, AltTryRecord *records);
int cell_alts_prev_errors(PpSession *s, LineEntry *entry, LineRecord *line, AltTryRecord *records);
void cell_score_alts_next(PpSession *s, LineEntry *entry, LineRecord *line);
void cell_score_alts_prev(PpSession *s, LineEntry *entry, LineRecord *line);
void cell_measure_next(PpSession *s, LineRecord *line);

void text_to_twins(PpSession *s, uint16_t *text);
int text_min_top_twinned(PpSession *s, const uint16_t *text, int g);
int text_min_bottom_twinned(PpSession *s, const uint16_t *text, int g);
int texts_same_bottom_class(PpSession *s, const uint16_t *a, const uint16_t *b, int g);
int text_mixed_case_word(PpSession *s, const uint16_t *text);

#ifdef __cplusplus
}
#endif

#endif
