/*
 * bit_planes.h: companion bit planes of character images, row conversion and bit transposition.
 *
 *   plane_second            the second plane by the normal rule (stable positions)
 *   plane_second_degraded   the second plane by the rule for degraded print
 *   plane_solid_3x3         plane 2 of the group scorer (solidly inside ink or background)
 *   plane_solid_pairs       plane 3 of the group scorer
 *   plane_clean_gaps, plane_clean_stubs   the cleaning steps of the normal rule
 *   rows_bytes_to_words     packed byte rows -> rows of 32-bit words
 *   bits_transpose32        a 32 x 32 bit block turned a quarter turn counter-clockwise
 *
 * An image of h rows (2 <= h <= PLANE_MAX_ROWS) and width w (1 <= w <= 32) is h 32-bit row words;
 * bit 31 is the leftmost pixel, 1 is black. A plane has the image's size. Each rule has variants
 * by image size (h <= 12 and w <= 12; h <= 20 and w <= 16; larger). The plane functions answer 0,
 * or -1 (plane untouched) for NULL rows or a size outside these bounds.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_BIT_PLANES_H
#define QUILLORA_ENGINE_RECOGNITION_BIT_PLANES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PLANE_MAX_ROWS = 128 };

int plane_second(const uint32_t *rows, int h, int w, uint32_t *plane);
int plane_second_degraded(const uint32_t *rows, int h, int w, uint32_t *plane);
int plane_solid_3x3(const uint32_t *rows, int h, int w, uint32_t *plane);
int plane_solid_pairs(const uint32_t *rows, int h, int w, uint32_t *plane);

/* Black pixels directly above a one-pixel vertical gap or directly left of a one-pixel horizontal
 * gap removed: out has h rows. */
int plane_clean_gaps(const uint32_t *rows, int h, uint32_t *out);
/* The stub-cleaned rows of q (n rows, 3 <= n <= PLANE_MAX_ROWS + 2): out has n rows. */
int plane_clean_stubs(const uint32_t *q, int n, uint32_t *out);

/* h rows of ceil(w / 8) bytes -> h rows of ceil(w / 32) words, leftmost pixel in bit 31 of the
 * word's value; the bytes past a row's last byte are zero. Answers 0 or -1. */
int rows_bytes_to_words(const uint8_t *bytes, uint32_t *words, int h, int w);

/*
 * Turns the 32 x 32 block `rows` (32 row words) a quarter turn counter-clockwise: with
 * n = 8 x ceil(w / 8), output row k < n holds input column n - 1 - k, pixel r (bit 31 - r) taken
 * from input row r. Only the n output rows are written. As its contract, the input words are left
 * with their four bytes reversed. Answers n, or -1 for NULL arguments or w outside 1..32.
 */
int bits_transpose32(uint32_t *rows, int w, uint32_t *out);

#ifdef __cplusplus
}
#endif

#endif
