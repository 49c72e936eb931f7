/*
 * gray_threshold.h: grey rows to bilevel rows, by a fixed level or by following dark strokes.
 *
 *   GrayThreshold          the state of one page (allocated in one block)
 *   gray_threshold_new     (height, row length n, level L, adaptive) -> state, NULL without memory
 *   gray_threshold_free
 *   gray_to_bilevel_row    decide the middle row M of the five-row window U2, U1, M, D1, D2 (each
 *                          n grey bytes, 0 black .. 255 white) into ceil(n / 8) bytes, black = 1,
 *                          leftmost pixel in the high bit
 *
 * Fixed rule: a pixel is black when M[x] < 255 - L. Adaptive rule: a pixel darker than 255 - L is
 * black when it lies on a dark stroke with clear edges, followed along the row, down the column and
 * along both diagonals (see gray_threshold.cpp); the adaptive rule whitens columns 0, 1, n - 2 and
 * n - 1 of all five rows.
 */
#ifndef QUILLORA_SCANNER_GRAY_THRESHOLD_H
#define QUILLORA_SCANNER_GRAY_THRESHOLD_H

#include <stdint.h>

typedef struct GrayThreshold GrayThreshold;

GrayThreshold *gray_threshold_new(int32_t height, int32_t n, int32_t level, int32_t adaptive);
void gray_threshold_free(GrayThreshold *state);
int32_t gray_to_bilevel_row(GrayThreshold *state, uint8_t *u2, uint8_t *u1, uint8_t *m, uint8_t *d1,
                            uint8_t *d2, uint8_t *out);

#endif
