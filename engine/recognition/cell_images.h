/*
 * cell_images.h: bitmap operations on the images of character cells.
 *
 *   Extents and copies:   image_rows_extent, image_columns_extent, rows_column_range,
 *                         rows_between_profiles, grey_column_range, grey_between_profiles
 *   Halving:              image_halve, grey_halve
 *   Recogniser helpers:   image_is_light, image_dilate3, image_close_horizontal
 *   Cleaning:             image_is_specks, speck_trim, bottom_trim, bottom_trims
 *
 * A cell image is in normal order: `rows` rows of (width + 31) / 32 32-bit words, pixel x in bit
 * 31 - x % 32 of word x / 32, black = 1; bits beyond the width are 0. Grey images hold one byte
 * per pixel (0 black .. 255 white). The line image that rows_between_profiles reads is in the line
 * recogniser's reversed word order (line_pieces.h). Extents are exclusive at their end.
 *
 * The functions write only into the buffers they are given; a destination may be the source only
 * where said. They answer 0 (or the value said) and -1 for bad arguments or an empty image where
 * ink is needed; they report nothing.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_CELL_IMAGES_H
#define QUILLORA_ENGINE_RECOGNITION_CELL_IMAGES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

static inline int image_words(int width) { return (width + 31) / 32; }

/* top := the first row with a black pixel, bottom := the row after the last one; -1 when the
 * image is empty. */
int image_rows_extent(const uint32_t *bits, int rows, int width, int *top, int *bottom);
/* left := the first column with a black pixel over all rows, right := the column after the last
 * one; -1 when right is not beyond left (an empty image). */
int image_columns_extent(const uint32_t *bits, int rows, int width, int *left, int *right);

/* Columns first .. last - 1 of every row (the source has row_words words per row) into
 * `destination`, left-aligned, as rows of image_words(last - first) words; width := last - first. */
int rows_column_range(int first, int last, const uint32_t *bits, int rows, int row_words, uint32_t *destination,
                      int *width);

/* Row by row, the pixels of the reversed line image (row_words words per row) from left[i] to
 * right[i] - 1 into normal rows aligned at the smallest left limit and as wide as the largest
 * right limit minus it (rows whose right limit is not beyond the left one stay white); pixels
 * outside each row's limits are cleared. The destination has rows of image_words(*width) words.
 * *width is 0 when no row has room. */
int rows_between_profiles(const int16_t *left, const int16_t *right, const uint32_t *bits, int rows, int row_words,
                          uint32_t *destination, int *width);

/* The grey bytes of columns first .. last - 1 (source rows of row_length bytes) into rows of
 * last - first bytes. */
int grey_column_range(int first, int last, const uint8_t *grey, int rows, int row_length, uint8_t *destination,
                      int *width);
/* The grey bytes between the limits, aligned as rows_between_profiles; 255 outside them. */
int grey_between_profiles(const int16_t *left, const int16_t *right, const uint8_t *grey, int rows, int row_length,
                          uint8_t *destination, int *width);

/* Each output pixel is the OR of a 2 x 2 block (an odd last row or column ORs with nothing): out
 * has (rows + 1) / 2 rows of image_words((width + 1) / 2) words. out may be the image itself. */
int image_halve(const uint32_t *image, int rows, int width, uint32_t *out);
/* Each output byte is the mean of a 2 x 2 block ((a + b + c + d) >> 2); an odd last column takes
 * the mean of its two vertical pixels, an odd last row of its horizontal pairs, the odd corner is
 * copied. out has (rows + 1) / 2 rows of (width + 1) / 2 bytes and may be the image itself. */
int grey_halve(const uint8_t *grey, int rows, int width, uint8_t *out);

/* 1 when at most half of the image's pixels are black, else 0. */
int image_is_light(const uint32_t *image, int rows, int width);
/* Every output pixel is the OR of the 3 x 3 block around it (outside the image is white). out
 * must not be the image. */
int image_dilate3(const uint32_t *image, uint32_t *out, int rows, int width);
/* Closes horizontal gaps of up to n pixels (0 <= n <= 31): a black pixel without a black left or
 * right neighbour is first widened by one pixel to its right, then every row is dilated n times
 * rightwards and eroded n times from the right. out may be the image itself. */
int image_close_horizontal(const uint32_t *image, uint32_t *out, int n, int rows, int width);

/* 1 when every group of ink rows (groups are separated by more than `gap` blank rows) holds at
 * most `limit` black pixels, else 0. */
int image_is_specks(const uint32_t *image, int rows, int width, int gap, int limit);
/* Clears small groups of rows at the top and at the bottom of the ink: with c = (ink height) /
 * divisor, groups separated from the rest by at least `gap` blank rows are cleared while the
 * black pixels accumulated from that end stay within c; an image whose whole ink would go is left
 * as it is. Answers the number of rows cleared. */
int speck_trim(uint32_t *image, int rows, int width, int gap, int divisor);
/* Scanning up from the last ink row, groups of at most `limit` black pixels separated by at least
 * `gap` blank rows (gap at least 1) are passed over; from the topmost such gap down the rows are
 * cleared when the ink rows above that gap are at least four times the non-blank rows passed
 * over. Answers the number of rows cleared, -1 for a gap below 1. */
int bottom_trim(uint32_t *image, int rows, int width, int gap, int limit);
/* bottom_trim with gaps[k] and limits[k] for k = 0 .. count - 1 in turn, the image's ink rows
 * found once. Answers the number of rows cleared in all, -1 (nothing cleared) when a gap is
 * below 1. */
int bottom_trims(uint32_t *image, int rows, int width, const int *gaps, const int *limits, int count);

#ifdef __cplusplus
}
#endif

#endif
