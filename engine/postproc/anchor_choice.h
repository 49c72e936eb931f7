/*
 * anchor_choice.h: the anchor cell from which a line's case is fitted, local case steps of the
 * fitting, the case form of a whole line under the Cyrillic option, and the reference letters
 * of a neighbouring line.
 *
 *   line_choose_anchor, cell_twin_by_neighbour, cells_share_top, cell_single_to_capital,
 *   cell_single_to_small, line_mixes_scripts, line_script_case_step, text_count_letters,
 *   line_to_capitalised, line_count_case_shapes, text_like_small_a, text_like_capital_a
 *   LetterCounters
 *
 * Contracts:
 *   - line_choose_anchor answers a cell of the word run or -1; it may set the line's vote weight
 *     (line flags bits 6-8) and rewrite the chosen cell's text to its small twins.
 *   - line_count_case_shapes fills a HeightVoteRecord (case_resolution.h): capital height,
 *     small height, bottom and the text of the last character read; 1 when a height was found.
 *   - The session's record and tables are locked (and the layout stream for the stream walk).
 */
#ifndef QUILLORA_ENGINE_POSTPROC_ANCHOR_CHOICE_H
#define QUILLORA_ENGINE_POSTPROC_ANCHOR_CHOICE_H

#include <stdint.h>

#include "engine/postproc/case_resolution.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LetterCounters {
  int first_letter;        /* the line's first letter, 0 none */
  int first_upper;         /* the first letter when it is a capital, else 0 */
  int upper, other;        /* capitals; small or caseless letters */
  int twinless_upper, twinless_lower;
  int digits;
} LetterCounters;

int line_choose_anchor(PpSession *s, LineRecord *line, int k, int *count, int g, int option);
int cell_twin_by_neighbour(PpSession *s, LineRecord *line, int g);
void cells_share_top(PpSession *s, LineCell *a, LineCell *b, int *shared);
void cell_single_to_capital(PpSession *s, LineRecord *line);
void cell_single_to_small(PpSession *s, LineRecord *line, int i);
int line_mixes_scripts(PpSession *s, LineRecord *line);
void line_script_case_step(PpSession *s, LineRecord *line);
void text_count_letters(PpSession *s, LetterCounters *counters, const uint16_t *text);
void line_to_capitalised(PpSession *s, LineRecord *line);
int line_count_case_shapes(PpSession *s, LineEntry *entry, int unused, HeightVoteRecord *record);
int text_like_small_a(PpSession *s, const uint16_t *text, int g);
int text_like_capital_a(PpSession *s, const uint16_t *text, int g);

#ifdef __cplusplus
}
#endif

#endif
