/*
 * page_bars.h: print on coloured bars, the edges of tints, the rules along coloured rows and worn rules,
 * mended on a page the adaptive converter has made bilevel (notes in page_bars.cpp).
 *
 *   bilevel_row_bytes    bytes of a converted row
 *   read_level_row       a grey or colour page's row, as grey or as its brightest channel
 *   level_row            the same into the caller's buffer
 *   BarBox               a bar whose print was made black on white
 *   invert_dark_bands    print on bars made black on white (note 7)
 *   print_on_tints       print on mid-tone bars that converted white made black on white (note 16)
 *   clear_faint_marks    the edges of tints and pieces of light rules cleared (note 9)
 *   clear_row_rules      the rules along coloured rows cleared (note 10)
 *   clear_vertical_rules worn or unframed vertical rules cleared (note 18)
 *   clear_lone_dashes    flat marks with no print beside them cleared (note 19)
 *   clear_hugging_rules  long rules that print hugs cleared (note 20)
 *
 * Each works on the converted rows (1 = black, most significant bit first, rows of
 * (width + 31) / 32 * 4 bytes) and may throw std::bad_alloc, leaving the rows usable.
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_BARS_H
#define QUILLORA_APP_DOCUMENT_PAGE_BARS_H

#include <stdint.h>

#include <vector>

#include "platform/imaging/bitmap.h"

namespace page_bars {

/* Bytes of a converted row: whole 32-bit words. */
inline int32_t bilevel_row_bytes(int32_t width) { return (width + 31) / 32 * 4; }

/* Note 7: a bar whose print was made black on white; right and bottom excluded. */
struct BarBox {
  int32_t left, right, top, bottom;
  int32_t top_low, bottom_high;  // the lowest row of its top edge, the highest of its bottom edge
};

/* Row y of a grey or colour page, one byte a pixel (black 0): a colour pixel's grey value, or
 * with `brightest` its brightest channel. */
void read_level_row(const Bitmap &b, int32_t y, std::vector<uint8_t> &raw, std::vector<uint8_t> &out,
                    bool brightest);

/* As read_level_row, into `out` (b.width bytes), read in place from the bitmap's rows; `raw` is
 * used only for a bitmap whose rows are not at hand. */
void level_row(const Bitmap &b, int32_t y, std::vector<uint8_t> &raw, uint8_t *out, bool brightest);

/* The bars of the converted rows turned to black print on white; `page` is the grey or colour
 * page they were converted from, `turned` gets the bars whose print was turned. */
void invert_dark_bands(unsigned char *rows, int32_t width, int32_t height, int32_t resolution, Bitmap *page,
                       std::vector<BarBox> *turned);

/* The bars of a mid tone that the converter left white (their edges as strokes, their print
 * with specks), found on the page's grey values (`grey`, width x height, black 0), their print
 * drawn black on white; bars that overlap `turned` are left alone, the new ones are added to it. */
void print_on_tints(unsigned char *rows, int32_t width, int32_t height, const uint8_t *grey, int32_t resolution,
                    Bitmap *page, std::vector<BarBox> *turned);

/* The marks no darker than the paper around them cleared; `grey` holds the page's grey values
 * (black 0), width x height. */
void clear_faint_marks(unsigned char *rows, int32_t width, int32_t height, const uint8_t *grey,
                       int32_t resolution);

/* The thin rules along the edges of the turned bars cleared. */
void clear_row_rules(unsigned char *rows, int32_t width, int32_t height, int32_t resolution,
                     const std::vector<BarBox> &bars);

void clear_vertical_rules(unsigned char *rows, int32_t width, int32_t height, int32_t resolution);

void clear_lone_dashes(unsigned char *rows, int32_t width, int32_t height, int32_t resolution);

/* The long thin rules that print hugs cleared: between a table's tight rows, or a table's first
 * or last rule with print against one side and paper along the other; rules held by strokes
 * across (a grid), double rules, a rule under a heading and a last rule with print against both
 * sides stay (note 20 of page_bars.cpp). */
void clear_hugging_rules(unsigned char *rows, int32_t width, int32_t height, int32_t resolution);

}  // namespace page_bars

#endif
