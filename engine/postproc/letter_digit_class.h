/*
 * letter_digit_class.h: the letter or digit class of every cell of a line whose text mixes cases
 * or holds digits and letters, and the settling of the ambiguous cells ("0", "O", "o"; "1", "l",
 * "I" and the dotless stroke) from the classes of the rest of the line.
 *
 *   line_class_codes       the class array of the line (in the record's scratch area)
 *   line_resolve_classes   settles the round and double-reading cells; the strokes left go to
 *                          word_resolve_strokes; the line text is rebuilt
 *   word_resolve_strokes   the strokes of a word from the letters, digits and marks around them
 *   cell_class_by_text, cell_class_by_shape, code_first_allowed
 *
 * Classes: 0 no shape; 4 reads "1" and "l" with equal right; 5 reads "0"; 6 a round letter that
 * may be "0"; 7 a stroke ("I", "l", "1" or the dotless stroke); 8 letter; 9 other; 10 digit; 12
 * capital and 13 small letter (inside word_resolve_strokes); 39, 44, 46 apostrophe, comma, full
 * stop. A decision writes the cell's first text code and its class.
 *
 * Contracts: the class array holds one class per cell for at most CLASS_CELLS_MAX cells (the
 * record's scratch area); cells beyond it are left as they are. Only allowed codes are written.
 * The session's record and tables are locked. The functions answer 0.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LETTER_DIGIT_CLASS_H
#define QUILLORA_ENGINE_POSTPROC_LETTER_DIGIT_CLASS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CLASS_CELLS_MAX = PP_CELL_TEXT,
  CLS_NONE = 0,
  CLS_ONE_OR_L = 4,
  CLS_ZERO = 5,
  CLS_ROUND = 6,
  CLS_STROKE = 7,
  CLS_LETTER = 8,
  CLS_OTHER = 9,
  CLS_DIGIT = 10,
  CLS_CAPITAL = 12,
  CLS_SMALL = 13
};

int line_class_codes(PpSession *s, LineEntry *entry, LineRecord *record);
int line_resolve_classes(PpSession *s, LineEntry *entry, LineRecord *record, int strict);
int word_resolve_strokes(PpSession *s, uint16_t *classes, LineCell *cells, int count, int strict);
int cell_class_by_text(PpSession *s, const uint16_t *text);
int cell_class_by_shape(PpSession *s, LineEntry *entry, LineCell *cell);
/* The first of a, b, c that is an allowed code, else fallback. */
int code_first_allowed(PpSession *s, int fallback, int a, int b, int c);

#ifdef __cplusplus
}
#endif

#endif
