/*
 * line_decisions.h: position classes of a line's cells, the measured steps between neighbouring
 * boxes, the choice of the line's geometry source and the decisions made by line mode.
 *
 *   class lookup:     posclass_top, posclass_bottom, posclass_extra, text_min_posclass
 *   cells:            cell_decide, line_decide_cells, cell_class_steps, code_is_case_anchor,
 *                     alt_code_has_variant_twin, variant_group_has_twin
 *   measuring:        measure_step, line_measure, line_top_steps, line_bottom_steps,
 *                     line_top_class_steps, line_bottom_class_steps, line_box_jitter
 *   line:             line_choose_geometry, line_clear_anchor_flag, line_mode,
 *                     line_run_decisions, line_decide_all, line_redecide, line_copy_lexcells
 *   votes:            line_vote_case, text_count_case
 *   readers:          line_posclass_like_a, text_posclass_at_least_a, text_top_like_A,
 *                     texts_differ_posclass
 *   line_next_cell, line_prev_cell
 *
 * Position classes: a code's top class says how far below the line's highest top its top lies,
 * its bottom class how high above the line's lowest bottom its bottom lies (255: no class).
 * Geometry index g: 0 .. n-1 the recognition data's geometry records (table 2 of the session
 * when its geometry selector is set, else table 1), n (the session's geometry record count) the
 * session's own decision tables, whose bytes also carry an extra value in their high 4 bits. An
 * index above n reads as n.
 *
 * Cell decision word: kind bits 0-3, top class 14-21, bottom class 22-29, twin bit 30 (a code of
 * the cell has an allowed look-alike of the other case), case-anchor bit 31. Cell flags: 0x02
 * fixed, 0x04 pending (line-marked first cell), 0x08 the form class bit 0x1000 of the last code,
 * 0x10 mixed case; 0x400 of the first cell is the line mark. Line flags: 0x10 some cell is a
 * twin, 0x20 some cell is a case anchor, bits 6-8 the vote weight, 0x8000 the line's script is
 * fixed, 0x1000000 the case decisions were applied.
 *
 * Contracts: the session's record and tables are locked; the functions work on the cells loaded
 * (at most PP_LINE_CELLS). A zero height unit (damaged decision data) measures every step as 0.
 * line_decide_cells keeps the record's current cell.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_DECISIONS_H
#define QUILLORA_ENGINE_POSTPROC_LINE_DECISIONS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LINE_TWIN_CELLS = 0x10,
  LINE_ANCHOR_CELLS = 0x20,
  LINE_SCRIPT_FIXED = 0x8000,
  LINE_DECISIONS_APPLIED = 0x1000000,
  POSCLASS_NONE = 255
};

int posclass_top(PpSession *s, int g, uint16_t code);
int posclass_bottom(PpSession *s, int g, uint16_t code);
/* The extra value (high 4 bits) of a code's top (kind 0) or bottom (kind 1) byte; 0 for g < n. */
int posclass_extra(PpSession *s, int g, uint16_t code, int kind);
/* kind 0 the lowest top class, 1 the lowest bottom class (255 for an empty string), else 0. */
int text_min_posclass(PpSession *s, const uint16_t *text, int kind, int g);

void cell_decide(PpSession *s, LineRecord *line, int g, int period_flag);
int line_decide_cells(PpSession *s, LineRecord *line, int g, int unused);
void cell_class_steps(PpSession *s, LineRecord *line, int i);
int code_is_case_anchor(PpSession *s, uint16_t code, int plus_flag);
int alt_code_has_variant_twin(PpSession *s, LineCell *cell, int k);
int variant_group_has_twin(PpSession *s, uint16_t code);

int measure_step(PpSession *s, int a, int b);
void line_measure(PpSession *s, LineRecord *line);
void line_top_steps(PpSession *s, LineRecord *line);
void line_bottom_steps(PpSession *s, LineRecord *line);
void line_top_class_steps(PpSession *s, LineRecord *line);
void line_bottom_class_steps(PpSession *s, LineRecord *line);
int line_box_jitter(PpSession *s, LineRecord *line);

int line_choose_geometry(PpSession *s, LineRecord *line);
void line_clear_anchor_flag(PpSession *s, LineRecord *line);
int line_mode(PpSession *s, LineRecord *line);
int line_run_decisions(PpSession *s, LineRecord *line, int g, int *applied, int single_fix, int option);
void line_decide_all(PpSession *s, LineEntry *entry, LineRecord *line);
int line_redecide(PpSession *s, LineEntry *entry, LineRecord *line, int prepare);
void line_copy_lexcells(PpSession *s, LineEntry *entry, LineRecord *line);

void line_vote_case(PpSession *s, LineRecord *line);
void text_count_case(PpSession *s, const uint16_t *text, int *upper, int *lower);

int line_posclass_like_a(PpSession *s, const LineEntry *entry, const uint16_t *text);
int text_posclass_at_least_a(PpSession *s, const LineEntry *entry, const uint16_t *text);
int text_top_like_A(PpSession *s, const LineEntry *entry, const uint16_t *text);
int texts_differ_posclass(PpSession *s, int g, const uint16_t *a, const uint16_t *b);

int line_next_cell(const LineRecord *line);
int line_prev_cell(const LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
