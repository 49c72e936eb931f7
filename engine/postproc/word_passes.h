/*
 * word_passes.h: the per-line word passes of the line step. Each line's cells are loaded with
 * their dictionary cells, the line's geometry source is chosen by how well the characters'
 * positions fit each source, and every alternative of every cell's shape is tried against its
 * neighbours: how well its position classes fit, and whether it forms plausible pairs. The scores
 * are added to the shapes' per-alternative statistics, which decide later which alternative
 * every character of a shape takes.
 *
 *   line_run_word_passes      one line (its sub-lines, when it has them)
 *   line_prepare_geometry, line_choose_geometry_by_position, line_positions_for_geometry,
 *   line_position_cost, geometry_excludes_cells, line_take_lexcell_texts
 *   cell_score_alternatives, cell_alt_context_score, cell_pair_geometry, pair_score_adjust,
 *   alt_scores_even, alts_normalise, cell_count_pair_fit, text_pairs_fit, pair_exempt
 *   word_fix_slash            a lone "/" line merged with a lone "/" line after it
 *   line_clear_marks          the per-cell marks of the passes cleared
 *   (line_run_word_passes is declared with the page run's steps, pp_passes.h; word_fix_slash,
 *   line_clear_marks and alts_normalise with the line decisions' steps, line_deps.h)
 *
 * Position word of an alternative under a geometry index (page_pass_deps.h): bits 9-16 its top
 * class, bits 17-24 its bottom class, bit 8 the source excludes it; bits 0-7 go to the cell's
 * flags when the alternative's classes are taken (bit 0 -> cell flags 0x10, 1 -> third cell
 * flags 0x4, 2 -> cell flags 0x2, 3 -> decision bit 31, 4 -> decision bit 30, 5 -> cell flags
 * 0x4, 6 -> cell flags 0x8, 7 -> second cell flags bit 29).
 *
 * Contracts:
 *   - Scores are collected per alternative tried: the k-th try record belongs to the k-th
 *     alternative of the shape's list; alternatives not tried stay out of the statistics.
 *   - The session's record and tables, the layout stream, the line table, the dictionaries and
 *     the run's rows are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_WORD_PASSES_H
#define QUILLORA_ENGINE_POSTPROC_WORD_PASSES_H

#include <stdint.h>

#include "engine/postproc/line_deps.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int line_prepare_geometry(PpSession *session, LineEntry *entry, LineRecord *record);
int line_choose_geometry_by_position(PpSession *session, LineEntry *entry, LineRecord *record);
void line_positions_for_geometry(PpSession *session, LineRecord *record, int geometry);
int line_position_cost(PpSession *session, LineRecord *record);
int geometry_excludes_cells(PpSession *session, LineRecord *record, int geometry);
void line_take_lexcell_texts(PpSession *session, LineEntry *entry, LineRecord *record);
void cell_score_alternatives(PpSession *session, LineEntry *entry, LineRecord *record);
int cell_alt_context_score(PpSession *session, LineEntry *entry, LineRecord *record, AltTryRecord *try_record,
                           int *state);
int cell_pair_geometry(PpSession *session, LineEntry *entry, LineRecord *record, int cell, AltTryRecord *try_record);
void pair_score_adjust(PpSession *session, LineRecord *record, int *left, int right, int *state);
void alt_scores_even(AltTryRecord *records, int count);
void cell_count_pair_fit(PpSession *session, LineRecord *record);
int text_pairs_fit(PpSession *session, const uint16_t *text, LineRecord *record);
int pair_exempt(PpSession *session, uint16_t a, uint16_t b);
/* Unpacks an alternative's position word into the cell's classes and flags. */
void cell_take_position_word(LineCell *cell, uint32_t word);

#ifdef __cplusplus
}
#endif

#endif
