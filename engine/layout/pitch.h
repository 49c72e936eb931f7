/*
 * pitch.h: character pitch of text lines.
 *
 *   lines_measure_pitch   pitch of every line of an area, then the reset of non-fixed-pitch lines
 *   line_check_pitch      pitch of one line, then its reset test
 *   line_pitch            pitch, font kind and pitch error of one line
 *   pitch_cells           character cells of a line and their pitch in one of three modes
 *   pitch_fit             the pitch that best fits a row of cells
 *   page_is_fixed_pitch   whether the lines of a store look typewritten
 *
 * A line's pitch is the width of its character cells in pixels (0 = proportional); its pitch
 * error is the mean squared deviation from the pitch grid times 1024 (PITCH_ERROR_NONE when none
 * could be measured); its font kind is the run's font type, raised from 0 to 1 when the pitch was
 * found only by the coarser cell constructions. A pitch value given for the run (set_param key 40)
 * is taken as it stands and nothing is measured.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 33 and 34 for the cell pool, then
 * 308 (line_pitch) and 307 is left to the caller of lines_measure_pitch.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_PITCH_H
#define QUILLORA_ENGINE_LAYOUT_PITCH_H

#include <stdint.h>

#include "engine/layout/layout_records.h"
#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PITCH_ERROR_NONE = 0x7FFFFFFF, PITCH_CELL_GROWTH = 32 };

/* A character cell of a line (temporary). */
typedef struct PitchCell {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t first_member, last_member; /* the members that built it, in the line's chain */
} PitchCell;

int lines_measure_pitch(const AnalysisContext *context, RecordPool *blocks, RecordPool *cells, RecordPool *lines,
                        RecordPool *components);
int line_check_pitch(const AnalysisContext *context, RecordPool *lines, int line, RecordPool *components);
int line_pitch(const AnalysisContext *context, RecordPool *lines, int line, RecordPool *components);

/* Cells of the line in mode 0, 2 or 3 (the largest gap bridged inside a cell) and their pitch and
 * error. 0, or -1 after reporting 33 or 34. */
int pitch_cells(const MemCallbacks *ops, const RecordPool *lines, int line, const RecordPool *components, int mode,
                int *out_pitch, int32_t *out_error);

/* The pitch of the cells of `cells` with typical width `a` (the cells' boxes may be adjusted). */
void pitch_fit(int whole_cells, RecordPool *cells, int a, int *out_pitch, int32_t *out_error);

int page_is_fixed_pitch(const RecordPool *lines);

#ifdef __cplusplus
}
#endif

#endif
