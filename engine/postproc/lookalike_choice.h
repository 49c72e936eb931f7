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
 *   stem_bands_measure, stem_height_class, bullet_fits_band, line_settle_stems
 *                             f, t and l told apart by the stem's top against the line's
 *                             ascender and x-height lines, measured from neighbouring boxes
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

/* The line's bands near a cell, in pixels of the page: the ascender line (median top of the tall
 * small letters b, d, h, k), the x-height line (median top of the small letters without ascender)
 * and the baseline (their median bottom). */
typedef struct StemBands {
  int ascender, x_height, baseline;
} StemBands;

/* A neighbour of the cell: its one-code text and its box (left, top, right, bottom). */
typedef struct StemNeighbour {
  uint16_t code;
  int16_t box[4];
} StemNeighbour;

enum { STEM_UNKNOWN = 0, STEM_TALL = 1, STEM_SHORT = 2 };

/* 1 and the bands from the neighbours standing on the cell's baseline (bottom, within a sixth of
 * height); 0 when too few tall or small letters are among them or the bands lie under 4 pixels
 * apart. */
int stem_bands_measure(const StemNeighbour *neighbours, int count, int bottom, int height, StemBands *out);
/* What a stem whose box top is top shows: STEM_TALL reaching the ascender line (f, l), STEM_SHORT
 * stopping well under it but above the x-height line (t), else STEM_UNKNOWN. */
int stem_height_class(const StemBands *bands, int top);
/* 1 when a box read as a period has the size and place of a bullet among the neighbours: at
 * least half the height of the band of the small letters whose boxes reach over its middle row,
 * at most a quarter taller, about as wide as tall, and centred in that band (within a sixth of
 * it); 0 otherwise or with fewer than three such letters. */
int bullet_fits_band(const StemNeighbour *neighbours, int count, const int16_t box[4]);
/* Each one-letter cell written f, l or t (or a brace, comma or apostrophe on the baseline) whose
 * shape offers the letter its stem's height shows, scoring near its best, is written with that
 * letter; a cell written "." that stands alone as a word at the start of its line and whose box
 * fits bullet_fits_band is written as the bullet when it is allowed. Answers the number of cells changed. The session's record and tables are locked. */
int line_settle_stems(PpSession *s, LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
