/*
 * glyph_normalize.h: size normalisation of character images and the classifier's bitmap utilities.
 *
 *   Distribution:    midpoint_distribution
 *   Scaling:         scale_bitmap, normalise_to_group, thicken_medium, thicken_large
 *   Bold and slant:  thin_and_straighten, slope_table
 *   Utilities:       row_profile, cut_columns, rows_extent, columns_extent, crop_columns_to_black
 *
 * A bitmap is `rows` rows of (width + 31) / 32 32-bit words, rows back to back; in a word bit 31 is
 * the leftmost pixel; 1 is black. Pixels outside the image count as white. Every function reads
 * its source only inside the image; bits of the last word beyond the width are expected clear in
 * sources and are left clear in results.
 *
 * This module is a library of its own (glyph_norm) that needs only the imaging library: the
 * program that makes the recognition data links it to make its reference shapes exactly as the
 * classifier normalises the images it compares with them. Errors are reported through the
 * imaging library's hook as (GLYPH_MODULE, GLYPH_SEVERITY, code); inside the engine that hook is
 * the engine's error report.
 *
 * Work areas are fixed: normalise_to_group copies its image into GLYPH_WORK_WORDS words and
 * thin_and_straighten works on planes of GLYPH_PLANE_WORDS words (the image with one white row and
 * column on every side). Images that do not fit are refused with the function's error, never
 * written past the area.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_GLYPH_NORMALIZE_H
#define QUILLORA_ENGINE_RECOGNITION_GLYPH_NORMALIZE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  GLYPH_WORK_WORDS = 512,   /* the working copy of normalise_to_group */
  GLYPH_PLANE_WORDS = 256,  /* a plane of thin_and_straighten: (h + 2) x words(w + 2) */
  GLYPH_MAX_SIDE = 256,     /* scale_bitmap refuses a source or destination side this long */
  GLYPH_SLOPES = 46,        /* entries of the slope table */

  GLYPH_MODULE = 0x1A40,
  GLYPH_SEVERITY = 0xC0,
  GLYPH_ERR_THIN = 65,      /* thin_and_straighten failed */
  GLYPH_ERR_SCALE = 66      /* normalise_to_group: the scaling refused the size */
};

/* Words per row of a bitmap `width` pixels wide. */
static inline int glyph_words(int width) { return (width + 31) / 32; }

/*
 * Midpoint distribution of `units` over `cells` (units >= 0, cells >= 1): q = units / cells,
 * r = units mod cells; an error term starts at r - cells; cell i gets q + 1 when the error is at
 * least 0, else q; after each cell the error grows by 2r, less 2 x cells when it was at least 0.
 * The cells add up to `units` (10 over 4 gives 2, 3, 2, 3). Answers 0, or -1 for bad arguments.
 */
int midpoint_distribution(int units, int cells, int *out);

/*
 * Scales the n x w image `source` to H x W into `dest` (H rows of words(W) words, fully written).
 * A direction in which the source is longer is reduced: its pixels are grouped by the midpoint
 * distribution and a destination pixel is black when its group holds at least (e + d) / 2 black
 * pixels (e = w / W, d = n / H, 1 for a direction not reduced); the reduced image is cut to its
 * black rows and columns. When both directions were reduced that cut image is the result, at the
 * top left. Otherwise the image (as cut, or as given when nothing was reduced) is stretched: every
 * column becomes as many columns as the distribution of W over the width gives it, every row as
 * many rows as the distribution of H over the row count gives it. Equal sizes copy.
 * Answers 0, or -1 (nothing written) when n or w is 0 or at least GLYPH_MAX_SIDE, or H or W is
 * outside 1 .. GLYPH_MAX_SIDE - 1. The source is left as it was.
 */
int scale_bitmap(uint32_t *source, int n, int w, uint32_t *dest, int H, int W);

/*
 * Brings an h x w image to the size of a reference group (H x W, W <= 32): copies it into the
 * working copy, scales it into `dest` (H rows of words(W) words) and thickens strokes the scaling
 * left thin: nothing more for groups of at most 12 x 12, thicken_large for groups of more than 20
 * rows or 16 columns, thicken_medium for the sizes between. Answers 0, or -1 after reporting
 * GLYPH_ERR_SCALE when the image does not fit the working copy or the scaling refuses the size.
 */
int normalise_to_group(const uint32_t *bitmap, int h, int w, uint32_t *dest, int H, int W);

/*
 * Thickening in place of an H x W image (one word per row). Both read the image as it was and join
 * their horizontal and vertical additions.
 *  thicken_medium: every black run of exactly one pixel becomes two long: a horizontal one also
 *    blackens the pixel to its left (to its right in the first column), a vertical one the pixel
 *    below it (above it in the last row).
 *  thicken_large: every black run shorter than three pixels becomes three long, around its
 *    rightmost (lowest) pixel, or the three pixels nearest the edge where that would leave the
 *    image. A pixel is part of a short run when no run of three or more covers it.
 * Both answer 0, or -1 with the image unchanged when W is above 30 (or the arguments are bad).
 */
int thicken_medium(uint32_t *image, int H, int W);
int thicken_large(uint32_t *image, int H, int W);

/*
 * Thins bold strokes and straightens a slanted character: pads the image with one white row and
 * column on every side, smooths it, then up to two times erodes it by the cross when its strokes
 * are bold (more pixels survive a 3 x 3 erosion than not: E x 256 / (B - E) >= 257), smoothing
 * again each time; cuts it to its black rows and columns; and shears its rows by the slope that
 * makes it narrowest (slope indexes 6, 12 .. 36, then -6 .. -36, through the slope table). The
 * result (h2 rows, w2 columns) goes to `dest`, which must hold h x words(w) words: it is never
 * larger than the image. An image without black is copied unchanged.
 * Answers 0, or -1 after reporting GLYPH_ERR_THIN when the padded image does not fit a plane of
 * GLYPH_PLANE_WORDS words or the arguments are bad.
 */
int thin_and_straighten(const uint32_t *bitmap, int h, int w, uint32_t *dest, int *h2, int *w2);

/* The slope table: entry k = 40 x tan k degrees, rounded (k = 0 .. 45). */
const int *slope_table(void);

/*
 * The run profile of rows first_row .. end_row - 1 over the columns first_col .. end_col - 1 of a
 * bitmap of `words_per_row` words a row. Per row (entry 0 for first_row), in each array that is
 * not NULL: the black pixel count, the number of black runs, the length of the white run at the
 * left end and of the white run at the right end (0 when the row ends black). A row without black
 * has a left and a right run of the whole range. Answers 0, or -1 for bad arguments.
 */
int row_profile(const uint32_t *bitmap, int first_row, int end_row, int first_col, int end_col, int words_per_row,
                int *counts, int *runs, int *left_runs, int *right_runs);

/*
 * Copies columns first .. end - 1 of every row of a bitmap `width` pixels wide into `dest`,
 * left-aligned (rows of words(end - first) words, bits beyond the new width clear). top and bottom
 * receive the first row with black and one past the last, new_width receives end - first.
 * Answers the address in dest of the first row with black, or NULL when the cut holds none (top
 * and bottom are then 0) or the arguments are bad (0 <= first < end <= width).
 */
uint32_t *cut_columns(int first, int end, const uint32_t *bitmap, int rows, int width, uint32_t *dest, int *top,
                      int *bottom, int *new_width);

/* The first row with black and one past the last; answers the address of the first row with
 * black, or NULL (top = bottom = 0) when there is none. */
const uint32_t *rows_extent(const uint32_t *bitmap, int rows, int width, int *top, int *bottom);

/* The first column with black and one past the last, over all rows; answers 0, or -1 (left =
 * right = 0) when the image holds no black or the arguments are bad. */
int columns_extent(const uint32_t *bitmap, int rows, int width, int *left, int *right);

/*
 * Crops an image to its columns with black: answers the bitmap itself when its black part already
 * spans every column, else the cut of columns left .. right - 1 written to `dest` (rows of
 * words(right - left) words); NULL when the image has no black or the cut's first row holds none.
 */
const uint32_t *crop_columns_to_black(const uint32_t *bitmap, int rows, int width, uint32_t *dest, int *left,
                                      int *right);

#ifdef __cplusplus
}
#endif

#endif
