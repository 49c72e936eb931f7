/*
 * cell_geometry.h: decisions about one cell from how its readings sit on the line: a round
 * character read as the degree sign, a final comma or apostrophe, the comma or apostrophe a
 * shape's page tallies prefer, and a cell box shrunk to its reading's measured value.
 *
 *   cell_try_degree, cell_try_degree_b, cell_try_comma_apostrophe, list_choose_comma_apostrophe,
 *   cells_check_scaled_size, cell_prev_error, cell_next_error, cell_save_geometry,
 *   cell_restore_geometry
 *
 * Contracts: the tests try readings by deciding the current cell again and put it back as it
 * was (text, top, height and measured steps) unless the test itself changes it. The position
 * errors answer -1 without the neighbour they need. The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CELL_GEOMETRY_H
#define QUILLORA_ENGINE_POSTPROC_CELL_GEOMETRY_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A cell's reading as the caller keeps it: flag 0x8000 asks for the size check. */
typedef struct CellReading {
  uint16_t flags;
} CellReading;

int cell_try_degree(PpSession *s, LineEntry *entry, LineRecord *line, int tally);
int cell_try_degree_b(PpSession *s, LineEntry *entry, LineRecord *line, int tally);
void cell_try_comma_apostrophe(PpSession *s, LineRecord *line);
int list_choose_comma_apostrophe(PpSession *s, CandidateList *list, int *index);
void cells_check_scaled_size(PpSession *s, LineRecord *line, CandidateList *list, CandidateList *next_list,
                             const CellReading *reading, const CellReading *next_reading, int alt, int next_alt);
int cell_prev_error(PpSession *s, LineRecord *line);
int cell_next_error(PpSession *s, LineRecord *line);
void cell_save_geometry(LineCell *cell);
void cell_restore_geometry(LineCell *cell);

#ifdef __cplusplus
}
#endif

#endif
