/*
 * micr_line.h: the pieces of a magnetic-ink line (E-13B, CMC-7) made into whole characters.
 *
 *   MicrFont            which magnetic-ink font a line's settings read
 *   micr_font_of_mode   the font of a line mode (137 E-13B, 65 CMC-7), MICR_NONE for others
 *   micr_font_of_type   the font of a font type (12 E-13B, 15 CMC-7), MICR_NONE for others
 *   micr_pitch          the font's character pitch in pixels
 *   micr_text_allowed   whether a character's text holds only the font's codes
 *   micr_is_symbol      whether a code is one of the font's symbols
 *   micr_line_clean     specks and streaks erased from a line image
 *   micr_pieces_tidy    the strokes of one character joined
 *
 * Magnetic-ink print is drawn on a fixed grid: E-13B on a module of 0.013 inch, 9 modules high,
 * characters 4 to 7 modules wide at a pitch of 0.125 inch; its symbols are two or three separate
 * strokes at most 2 modules apart. Every stroke is at least 3 modules high, so anything lower on
 * such a line is no print. CMC-7 characters are 2.85 mm high, of seven vertical bars.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_MICR_LINE_H
#define QUILLORA_ENGINE_RECOGNITION_MICR_LINE_H

#include <stdint.h>

#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { MICR_NONE = 0, MICR_E13B = 1, MICR_CMC7 = 2 } MicrFont;

MicrFont micr_font_of_mode(int mode);
MicrFont micr_font_of_type(int font_type);

/* The character pitch of `font` at `resolution` dpi in pixels (E-13B 0.125 inch, CMC-7 2.68 mm);
 * 0 for MICR_NONE. */
int micr_pitch(MicrFont font, int resolution);

/* 1 when every code of the 0-terminated `text` is one of `font`'s (digits and A B C D for E-13B,
 * digits and [ ] { | } for CMC-7) or the rejected character (31), or the font is MICR_NONE; 0
 * otherwise (also for NULL). */
int micr_text_allowed(MicrFont font, const uint16_t *text);

/* 1 when `code` is one of `font`'s symbols (A B C D for E-13B, [ ] { | } for CMC-7), else 0. */
int micr_is_symbol(MicrFont font, uint16_t code);

/* Erases from the line image (rows of words_per_row 32-bit words in the line pieces' order,
 * columns first_column .. first_column + width - 1) what cannot be print of `font`: row runs
 * longer than a character is wide (streaks, also where they touch a character) and components
 * lower than the font's smallest stroke (specks, loose streaks) save, on an E-13B line, the bars of
 * a worn stroke inside a character; on a CMC-7 line, whose thin bars
 * break into dots, only the low components wholly above or below the print's band, and the ink
 * in the middle of the gaps between the cells of the line's pitch grid and above and below the
 * character's rows in each cell. Answers 0, or -1 for bad
 * arguments or after a reported failure (the image is then unchanged or partly cleaned). */
int micr_line_clean(const MemCallbacks *services, uint32_t *line_image, int rows, int words_per_row,
                    int first_column, int width, int resolution, MicrFont font);

/* Joins neighbouring pieces of a line of `font` at `resolution` dpi that together stay within one
 * character's width, with a gap no wider than a character's inner gap (the strokes of an E-13B
 * symbol, a character broken by thin ink), and takes the gap measures again. A CMC-7 line's
 * pieces are first joined by the cells of its fitted pitch grid (bars of one character that
 * thin ink left far apart), and pieces lower than half a character are then left out. Answers the pieces
 * left, or -1 for bad arguments (nothing is changed for MICR_NONE or a resolution of 0). */
int micr_pieces_tidy(RecordPool *pieces, int rows, int resolution, MicrFont font);

#ifdef __cplusplus
}
#endif

#endif
