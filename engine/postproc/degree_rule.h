/*
 * degree_rule.h: a small raised ring read as "0", "O", "o" or "°" is the degree sign after a
 * number and before C, F or c, at the end of a word after a digit or N, or where the line's
 * position classes fit the degree sign best.
 *
 *   cell_rules_degree, cell_test_degree_sign, cell_neighbours_even, cell_as_big_as_digit,
 *   cell_height_near, cell_make_degree
 *
 * keep-open: set when the ring looks like a full-size 0 or O beside digits; the case rules then
 * leave the cell's case open. Making a cell the degree sign: its first code becomes 176, its
 * shape's degree tally grows, the decided code is 176 with decision kind 0, the line's decided
 * mark is set and a cell kind of 8 (2) becomes 4 (3).
 *
 * Contracts: the rules work on the record's current cell (cell_test_degree_sign on the cell it
 * is given, which is the current one); the session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_DEGREE_RULE_H
#define QUILLORA_ENGINE_POSTPROC_DEGREE_RULE_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int cell_rules_degree(PpSession *s, LineEntry *entry, LineRecord *line, int *keep_open);
int cell_test_degree_sign(PpSession *s, LineEntry *entry, LineCell *cell, LineRecord *line, int code, int *keep_open);
int cell_neighbours_even(PpSession *s, LineRecord *line);
int cell_as_big_as_digit(PpSession *s, const LineCell *neighbour, const LineCell *cell);
int cell_height_near(PpSession *s, const LineCell *cell, int a, int b);
/* The cell becomes the degree sign (only when 176 is allowed); its kind is settled either way. */
void cell_make_degree(PpSession *s, LineRecord *line, int allowed_only);

#ifdef __cplusplus
}
#endif

#endif
