/*
 * split_pixel.h: a pixel that tells two character images apart.
 *
 *   find_split_pixel        images of at most 32 pixels (one word per row)
 *   find_split_pixel_wide   images of which one is wider than 32 pixels
 *   find_ink_column         the column of an ink pixel of a word, by binary search
 *
 * The shape tree separates a new piece A from a stored shape B by testing one pixel. The search
 * looks for a pixel where A and B differ in a way the matcher would count, preferring pixels
 * firmly inside stable areas (interior planes) of both images; the passes run from the strictest
 * to the loosest, each ending the search at the first word of a row (rows from the top, words
 * from the left) where its condition holds. A carries its interior plane right after its bit
 * rows; B's plane is taken from behind its bits when the matching settings say stored shapes
 * carry their planes, else computed by the current plane rule.
 *
 * The result is two bytes, row and column; row 0 (column 0) means no pixel was found and the two
 * images are taken as equivalent. Columns are kept below 256 (the byte the shape tree stores):
 * wide images are searched in their first 256 columns only.
 *
 * Errors (module 0x1A00, severity 0xC0): 373 a work block not granted or an image beyond the
 * work areas (more than 255 rows or 256 words per plane); 41 B's plane could not be made.
 * Both functions answer 0 or -1.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SPLIT_PIXEL_H
#define QUILLORA_ENGINE_RECOGNITION_SPLIT_PIXEL_H

#include <stdint.h>

#include "engine/recognition/shape_match.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SPLIT_MAX_ROWS = 255, SPLIT_MAX_COLUMNS = 256 };

int find_split_pixel(const uint32_t *a_bits, const MatchImage *a, const uint32_t *b_bits, const MatchImage *b,
                     uint8_t *row, uint8_t *column);
int find_split_pixel_wide(const uint32_t *a_bits, const MatchImage *a, const uint32_t *b_bits, const MatchImage *b,
                          uint8_t *row, uint8_t *column);

/* lo = 0, hi = 31; while hi >= lo: mid = (lo + hi) / 2; with ink in columns mid .. 31 the answer
 * is mid when mid is ink, else lo = mid + 1; without, hi = mid - 1. Answers 0, -1 for a word
 * without ink. */
int find_ink_column(uint32_t word, int *column);

#ifdef __cplusplus
}
#endif

#endif
