/*
 * word_rows.h: rows of 32-bit words, the form of character and shape images.
 *
 *   runs_to_row  paint alternating white and black runs into such a row
 *
 * In a word row pixel x is bit 31 - (x mod 32) of word x / 32 (native 32-bit words); 1 is ink.
 */
#ifndef QUILLORA_IMAGING_WORD_ROWS_H
#define QUILLORA_IMAGING_WORD_ROWS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Paints run_count runs into `row` from pixel bit_offset on: runs[0] pixels white (cleared),
 * runs[1] black (set), and so on alternating; a run may be empty. Whole words are written at once
 * through tables of bit masks. The row must hold the pixels up to bit_offset plus the sum of the
 * runs. Answers the pixel position after the last run, or -1 (nothing painted) for a NULL row,
 * a NULL run list with runs to paint, a negative offset or run, or a sum beyond INT32_MAX.
 */
int runs_to_row(uint32_t *row, int bit_offset, const int32_t *runs, int run_count);

#ifdef __cplusplus
}
#endif

#endif
