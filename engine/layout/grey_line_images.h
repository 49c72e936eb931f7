/*
 * grey_line_images.h: grey images of the rectangle of a text line, for line recognition.
 *
 *   area_to_grey               grey values of a rectangle of the host's grey or colour rows
 *   area_to_grey_half          the same, halved in both directions (2 x 2 means)
 *   area_background_mask       pixels that are not ink of the line become background
 *   area_background_mask_half  the same for a halved grey image and line image
 *
 * Grey line image: one byte per pixel, 255 is background (outside the line or not part of it);
 * a real pixel is at most 254, so that it is never taken for background.
 *
 * Source rows: `row_width` pixels each, pixel (x, y) at byte (y x row_width + x) x its size. Pixel
 * kinds (integer arithmetic, truncated):
 *   1  one byte, the grey value itself
 *   2  three bytes blue, green, red: (114 blue + 587 green + 299 red) / 1000
 *   3  three bytes red, green, blue: (299 red + 587 green + 114 blue) / 1000
 *   4  four bytes red, green, blue and one more (not read), as kind 3
 *
 * Bilevel rows (page and line image): black = 1, the leftmost pixel in the most significant bit.
 *
 * Contracts: the output rows must hold the rectangle (x1 at most the output row length; halved:
 * (x1 + 1) / 2), else nothing is written and the answer is -1; all four are reentrant.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_GREY_LINE_IMAGES_H
#define QUILLORA_ENGINE_LAYOUT_GREY_LINE_IMAGES_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Grey image of the rectangle x0 .. x1 - 1, y0 .. y1 - 1 of `source`: output row y (rows of
 * output_row_length bytes), index x, receives the grey value (255 - value with `invert`), 255
 * lowered to 254; the indexes from x1 to the end of the row become 255. Mode 2 halves the image
 * (area_to_grey_half); any other mode copies at full size. 0, or -1 for an unknown pixel kind or
 * a rectangle the rows cannot hold (nothing written).
 */
int area_to_grey(const unsigned char *source, int row_width, int kind, int invert, int x0, int x1, int y0, int y1,
                 unsigned char *output, int output_row_length, int mode);

/* The 2 x 2 reduction: output row y / 2, index x / 2 receives the mean of the pixels (x, y),
 * (x + 1, y), (x, y + 1), (x + 1, y + 1) that lie in the rectangle; the rest of each row is 255. */
int area_to_grey_half(const unsigned char *source, int row_width, int kind, int invert, int x0, int x1, int y0,
                      int y1, unsigned char *output, int output_row_length, int mode);

/*
 * Blanks the grey image of a line: for every pixel (x, y) of the rectangle, with P the page pixel
 * (page_rows, page_stride bytes a row) and L the line image pixel (line_rows, line_stride bytes a
 * row), the grey pixel (rows of 8 x line_stride bytes) becomes 255 where L is white and P is black
 * (flag 0: ink of neighbouring lines) or P is white (flag 1: a white-on-black zone, whose ink is
 * white). Mode 2 selects area_background_mask_half. 0, or -1 for missing rows or a negative
 * rectangle.
 */
int area_background_mask(const unsigned char *page_rows, int page_stride, int flag, int x0, int x1, int y0, int y1,
                         const unsigned char *line_rows, unsigned char *grey, int line_stride, int mode);

/* The same for a halved line image and grey image: L and the grey pixel are taken at (x / 2, y / 2). */
int area_background_mask_half(const unsigned char *page_rows, int page_stride, int flag, int x0, int x1, int y0,
                              int y1, const unsigned char *line_rows, unsigned char *grey, int line_stride, int mode);

#ifdef __cplusplus
}
#endif

#endif
