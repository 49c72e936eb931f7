/*
 * line_marks.h: marks and figures of words of numbers that the recogniser read as something else.
 *
 *   word_marks_by_depth   a "." that is tall and hangs below its word's baseline becomes ",", a
 *                         "'" on the baseline "." or ",", a blot read "+" below the middle, or
 *                         of its leader's full stops' size, "."
 *   word_plain_figures    a rare character inside a word of figures takes a figure alternative
 *   word_figure_stops     "1.1" read "tI", "+1.1%" "+tl%" (the figure and its stop touching) read as figures
 *   word_item_codes       an item code ("B-2210", "JEM-1") keeps the recogniser's letters and digits
 *   word_postcodes        a postcode before its inward code ("51 4HG") keeps its letters and digits
 *   word_figure_letters   letters shaped like figures inside a number ("196t.", "188ûs") become
 *                         the figures
 *   word_figure_capitals  a first "1" or "0" before small letters that the dictionary reads as a
 *                         word with "T" or "O" ("1ickets") becomes that capital
 *   word_hyphen_figures   a figure read as a letter before a hyphen ("S-bit") or after a minus
 *                         starting a word ("-s", "_9") is the figure the recogniser read first
 *   zone_bracket_pairs    a pair of brackets of two kinds ("{ ... ]") is made round
 *   line_figure_slashes   a bracket or bar between figures ("2026 [27") becomes "/"
 *   line_percent_rings    the lower ring of a "%" read apart ("20%0") leaves the stream
 *   line_word_end_marks   one or two characters high above the baseline ending a word ("poor. u")
 *                         become its closing quote, joined to it; marks ending a word read as a
 *                         colon over a stop (or ";" or "/" and the quote's second stroke), "^"
 *                         or "\" on the baseline, ":" a pixel deep; a speck read "." or ","
 *                         inside the band or against a letter's foot (at a word's end or start)
 *                         leaves, and so does a piece
 *                         of the letter before it at the band's top ("every'")
 *   line_word_start_marks one or two strokes high before a word's first letter become its opening
 *                         quote; a broken T's bar read as a mark ("'Ibe") joins its stem; a figure
 *                         set apart from its number ("2 14") or read as a letter ("l880s", "L200"
 *                         for 1,200, "I March"); an "l" read "!" ("examp!e") becomes "l"; a
 *                         full stop before a word of small letters the dictionary holds is ","
 *   line_joined_marks     a full stop or comma read together with the letter before it ("l."
 *                         read "L", "d," read "d", "ll," read "ll") is given back to the word
 *   line_backslashes      a backslash read as a letter (N, Ñ, A, x: "Ntoprule") whose ink is one
 *                         leaning stroke is the backslash
 *   line_tex_logos        the TeX and LaTeX logos read as rare strings ("D1§J(") read "TEX",
 *                         "LATEX" and "LATEX 2 ε" by their cells' shapes and places
 *
 * Where they live: line_marks.cpp (the word passes, brackets, slashes, percent rings),
 * line_end_marks.cpp (line_word_end_marks), line_start_marks.cpp (line_word_start_marks),
 * line_joined_marks.cpp (line_joined_marks), line_backslashes.cpp (line_backslashes),
 * line_logos.cpp (line_tex_logos),
 * line_figure_words.cpp (word_figure_letters,
 * word_figure_capitals, word_hyphen_figures).
 *
 * Contract: words and chars are the page's word and character stores after the post-processor;
 * alternative reads a character's alternatives (line_case.h). Answers the number of characters
 * changed, or -1 for a null store or reader.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LINE_MARKS_H
#define QUILLORA_ENGINE_INTERFACE_LINE_MARKS_H

#include "engine/interface/line_case.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

int word_marks_by_depth(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context);
int word_plain_figures(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context);
int word_figure_stops(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context);
int word_item_codes(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context);
int word_postcodes(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context);
int word_figure_letters(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context);
/* check (the dictionary) answers 1 for a word it holds; -1 for a null check. */
int word_figure_capitals(RecordPool *words, RecordPool *chars, WordCheck check, void *context);
int word_hyphen_figures(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context);
/* Reads the page's final code stream (count words, as line_case.h reads it) instead of the word
 * store, since a pair of brackets spans words and lines. */
int zone_bracket_pairs(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                       void *context);
/* Also reads the stream; drops the spaces beside a slash it makes and sets *count to the words
 * left. */
int line_figure_slashes(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                        void *context);
/* Also reads the stream; drops the lower ring of a "%" after a figure cut off and read apart, and
 * sets *count to the words left. */
int line_percent_rings(RecordPool *chars, uint16_t *stream, size_t *count);
/* Also reads the stream; drops the space before a closing quote it makes, the second of two
 * characters made one quote, a speck read as a mark and a piece of a letter's ink at the band's
 * top, and sets *count to the words left. */
int line_word_end_marks(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                        void *context);

/* Also reads the stream; drops the second of two strokes made one opening quote, the end of a
 * broken T's bar joined to its stem and the space inside a figure set apart, and sets *count to
 * the words left. check (the dictionary, may be NULL: no T is then mended) answers 1 for a word
 * it holds. */
int line_word_start_marks(RecordPool *chars, uint16_t *stream, size_t *count, CharAlternative alternative,
                          WordCheck check, void *context);

/* The page's bilevel bits: rows of bytes_per_row bytes, the leftmost pixel of a byte in its top
 * bit, black 1; in the pixels of the character boxes. */
typedef struct PageInk {
  const unsigned char *bits;
  int width, height, bytes_per_row;
} PageInk;

/* Also reads the stream; appends "." or "," to the letter or figure that ends a word when the
 * page's ink shows a full stop or comma joined into its box at the right, on the baseline. */
int line_joined_marks(RecordPool *chars, const uint16_t *stream, size_t count, const PageInk *page);

/* Reads a character of one code as a backslash when its readings hold one and the page's ink in
 * its box is one stroke leaning down to the right. */
int line_backslashes(RecordPool *chars, const uint16_t *stream, size_t count, const PageInk *page,
                     CharAlternative alternative, void *context);

/* Reads the TeX logos' cells as "TEX" and "LATEX" (the cells of one logo become one) and the
 * epsilon of "LATEX 2 ε"; the stream may get shorter (*count), never longer. */
int line_tex_logos(RecordPool *chars, uint16_t *stream, size_t *count, const PageInk *page,
                   CharAlternative alternative, void *context);

#ifdef __cplusplus
}
#endif

#endif
