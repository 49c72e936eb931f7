/*
 * lookalike_choice.h: the choice between the letter and the digit form of a look-alike cell ("I",
 * "l", "1" and the dotless stroke; "O", "o" and "0"; "Z" and "2"; "S" and "5"; "g" and "9") from
 * its neighbouring cells.
 *
 *   cell_choose_by_context    (declared with the line decisions' steps, line_deps.h)
 *   alt_ambiguity_class, alt_single_class   the look-alike family of the cell's reading
 *   cell_choose_look_alike    the choice for a family
 *   cell_choose_by_neighbours the context walk on both sides: 1 digit form proposed, 8 letter form
 *                             set, 128 undecided
 *   cell_refine_i             "I" or "l" for a letter stroke by the letters around it
 *   cell_in_hyphen_word, cell_before_hyphen_word, cell_unit_context, text_unit_class
 *
 * Contracts: the functions work on the record's current cell, whose neighbours they link. A
 * choice goes through cell_set_choice (the cell's decided code, when the shape offers the
 * reading); a proposal writes the cell's decided code and the record's decided mark, for the
 * line's later rules to apply. Only allowed codes are chosen or proposed. The record's family
 * word is 0 again afterwards. The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LOOKALIKE_CHOICE_H
#define QUILLORA_ENGINE_POSTPROC_LOOKALIKE_CHOICE_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { NEIGHBOURS_DIGIT = 1, NEIGHBOURS_LETTER = 8, NEIGHBOURS_UNDECIDED = 128 };
enum { UNIT_L = 16, UNIT_I = 32, UNIT_NONE = 64 };

int alt_ambiguity_class(PpSession *s, CandidateList *l, LineRecord *line, const uint16_t *text);
int alt_single_class(PpSession *s, CandidateList *l, const uint16_t *text);
void cell_choose_look_alike(PpSession *s, CandidateList *l, LineRecord *line, int family);
int cell_choose_by_neighbours(PpSession *s, LineRecord *line, int both_sides);
int cell_refine_i(PpSession *s, LineRecord *line);
int cell_in_hyphen_word(PpSession *s, CandidateList *l, LineRecord *line, int family);
int cell_before_hyphen_word(PpSession *s, CandidateList *l, LineRecord *line, int family);
int cell_unit_context(PpSession *s, LineRecord *line);
int text_unit_class(const uint16_t *text);

#ifdef __cplusplus
}
#endif

#endif
