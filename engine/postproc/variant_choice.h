/*
 * variant_choice.h: the choice of a stroke cell's reading by the letter trigrams of the language,
 * in the context of the whole line.
 *
 *   line_try_variants       (declared with the page passes' steps, page_pass_deps.h)
 *   line_choose_variants    every stroke cell of the line against its shape's word variants
 *   variant_trigram_score   one variant scored in the line text
 *   line_has_letter_triple  a letter three times running before the text's last code
 *
 * Contracts:
 *   - A cell takes a variant only when its kind is a letter kind (1, 2, 7, 8) and its text holds
 *     a stroke ("I", "l", "1" or the dotless stroke); the line's first cell is never changed. A
 *     changed cell of kind 1 or 2 becomes 7 or 8.
 *   - variant_trigram_score answers the summed trigram scores of the triples around the variant
 *     (0 .. 510 each), 0 when the variant is refused: it breaks the case or mixes letters and
 *     digits on a line that is not of mixed case, a triple mixes letters and digits, or nothing
 *     scores. *mixed receives 1 when the variant mixes cases (or digits) into the line.
 *   - Every text is bounded: the line text with a variant in place holds at most 255 codes.
 *   - The session's record and tables are locked (a page run). The functions answer 0 unless
 *     stated otherwise and report nothing.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_VARIANT_CHOICE_H
#define QUILLORA_ENGINE_POSTPROC_VARIANT_CHOICE_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int line_choose_variants(PpSession *session, LineEntry *entry, LineRecord *record);
int variant_trigram_score(PpSession *session, LineRecord *record, int cell, const uint16_t *variant, int *mixed,
                          int form);
int line_has_letter_triple(PpSession *session, LineEntry *entry, const uint16_t *text);

#ifdef __cplusplus
}
#endif

#endif
