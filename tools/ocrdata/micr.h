/*
 * micr.h: the magnetic-ink resources E13B and CMC7.
 *
 *   draw_e13b   one E-13B character from the module table
 *   draw_cmc7   one CMC-7 character rendered from CMC7.ttf at the digit height of 2.85 mm
 *   close_row_gaps  the engine's closing of horizontal gaps, for CMC-7
 *   make_micr   draws the characters of the font, routes them like the other resources and packs
 *               the resource with its one geometry record (version 1, 1/300 inch)
 *
 * E-13B characters are drawn from a table of axis-aligned strokes on the standard's module grid
 * (0.013 inch); CMC-7 characters are rendered from the public-domain CMC7.ttf in `font_dir`.
 * Symbols are coded A (transit), B (amount), C (on-us), D (dash) for E-13B and by the characters
 * at which CMC7.ttf places them ([ ] { | }) for CMC-7.
 */
#ifndef QUILLORA_TOOLS_OCRDATA_MICR_H
#define QUILLORA_TOOLS_OCRDATA_MICR_H

#include <string>

#include "tools/ocrdata/assemble.h"
#include "tools/ocrdata/bitimage.h"
#include "tools/ocrdata/glyph_source.h"

namespace ocrdata {

bool make_micr(int resource, const std::string &font_dir, BuiltResource &out, std::string *error);

// One E-13B character (0-9, A-D) drawn at `dpi` with size factor `scale`, 8 x 8 supersampled,
// black where at least `threshold` of 64 samples are ink; empty for other characters.
BitImage draw_e13b(char c, int dpi, double scale, int threshold = 32);

// One CMC-7 character of `font` (CMC7.ttf) at `dpi` with size factor `scale`, its digits 2.85 mm
// high: coverage threshold `threshold` (0..255), sub-pixel phase `phase` (64ths of a pixel) both
// ways. Empty when the font lacks the character or its digit 0.
BitImage draw_cmc7(GlyphSource &font, char c, int dpi, double scale, int threshold, int phase);

// White runs of at most n pixels between two black pixels of a row made black (what the engine
// does to CMC-7 print before it classifies it).
BitImage close_row_gaps(const BitImage &im, int n);

}  // namespace ocrdata

#endif
