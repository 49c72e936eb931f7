/*
 * line_scale.h: a line image doubled, and its ink grown.
 *
 *   line_scale2x          the line image twice as large by Scale2x
 *   line_scale2x_smooth   twice as large, blurred and cut again
 *   line_scale2x_smooth_cut  the same, cut again at a level of the caller's
 *   line_scale2x_smooth_cuts the same at several levels, blurred once
 *   line_smooth_cut       at its own size, blurred and cut again
 *   line_grow_right_down  its ink grown by one pixel rightwards and downwards
 *   line_grow_light       light print's ink grown up and down, its one-pixel runs widened
 *   line_grow_right_up_down  its ink grown by one pixel rightwards, upwards and downwards
 *   line_bridge_gaps      short white runs between ink closed, as across lost hairlines
 *
 * The line image is line recognition's: rows of words_per_row 32-bit words, the words of a row in
 * reverse order (the last word holds the leftmost 32 pixels, the leftmost pixel in bit 31). Small
 * print is read doubled (the page reader), and the recognition data builder doubles its small
 * renders the same way.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LINE_SCALE_H
#define QUILLORA_ENGINE_RECOGNITION_LINE_SCALE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* `in` has `rows` rows of words_per_row words; `out` gets 2 rows rows of 2 words_per_row words.
 * Each pixel becomes four, and a corner takes the colour of its two outer neighbours where they
 * agree and the other two differ, which keeps diagonal strokes smooth instead of stepped. Nothing
 * is written for bad arguments. */
void line_scale2x(const uint32_t *in, int rows, int words_per_row, uint32_t *out);

/* As line_scale2x, the image doubled from the page's ink blurred and cut again: each output pixel
 * is black where the Gaussian mean (sigma 0.7 pixels of `in`) of `in` around its place is 0.4 or
 * more. Ragged edges come out smooth: a lone pixel of noise goes, a pit of one pixel in an edge
 * narrows to one pixel of the output, and white of one pixel between two strokes closes, as a
 * scanner's blur and a darker threshold would draw them; a stroke keeps its doubled width, a
 * stroke one pixel wide loses an output row at each end. Nothing is written for bad arguments. */
void line_scale2x_smooth(const uint32_t *in, int rows, int words_per_row, uint32_t *out);

/* As line_scale2x_smooth, each output pixel black where the mean is `cut` or more. A cut above 0.4
 * joins less, as a lighter threshold would draw heavy print whose letters touch: at 0.45 white of
 * one pixel between strokes of one pixel stays open, and blocks' corners and the fillets where
 * strokes meet come out narrower. */
void line_scale2x_smooth_cut(const uint32_t *in, int rows, int words_per_row, float cut, uint32_t *out);

/* As line_scale2x_smooth_cut for each of `count` cuts into outs[i] (each as large as
 * line_scale2x_smooth_cut's out), the blur made once: each image is the one line_scale2x_smooth_cut
 * makes at its cut. Nothing is written for bad arguments. */
void line_scale2x_smooth_cuts(const uint32_t *in, int rows, int words_per_row, const float *cuts, int count,
                              uint32_t *const *outs);

/* `out` (like `in`, another buffer) gets the ink of `in` blurred and cut again at its own size:
 * each pixel is black where the Gaussian mean (`sigma` pixels) of `in` around it is `cut` or more.
 * A cut below the middle closes a break across a stroke that is narrower than the blur (a hairline
 * a hard threshold lost) and thickens strokes a little; a pixel with no ink within 2.5 sigma stays
 * white. Nothing is written for bad arguments (sigma or cut 0 or less among them). */
void line_smooth_cut(const uint32_t *in, int rows, int words_per_row, float sigma, float cut, uint32_t *out);

/* `out` (rows rows of words_per_row words, like `in`) gets the ink of `in` with each black pixel
 * also blackening its right, lower and lower-right neighbours inside the image: on a doubled line
 * half a pixel of the page, which thickens strokes of one or two pixels without closing the
 * counters that a pixel each way closes. Nothing is written for bad arguments. */
void line_grow_right_down(const uint32_t *in, int rows, int words_per_row, uint32_t *out);

/* `out` (like `in`) gets the ink of `in` mended for light print read at its own size: an ink run
 * of one pixel in a row (no ink left or right of it) gains the pixel right of it, and then every
 * black pixel also blackens the pixels above and below it. Breaks of one or two pixels across
 * thin strokes and hairlines close, while the white of one or two pixels between letters that
 * growth to the left and right would close stays open. Nothing is written for bad arguments. */
void line_grow_light(const uint32_t *in, int rows, int words_per_row, uint32_t *out);

/* `out` (like `in`) gets the ink of `in` with each black pixel also blackening its right, upper
 * and lower neighbours inside the image (not the diagonal ones): strokes one pixel wider and
 * breaks of up to two rows closed, with half the widening that growth each way gives. Nothing is
 * written for bad arguments. */
void line_grow_right_up_down(const uint32_t *in, int rows, int words_per_row, uint32_t *out);

/* `out` (like `in`, another buffer) gets the ink of `in` with short gaps bridged, as where a
 * scan lost a thin stroke: in each row, a white run between two ink pixels of that row that is at
 * most max_gap pixels long is made black unless `in` has ink right above one of its pixels (the
 * top row has none above). Light print whose hairlines the scan lost reads an n or m as stems and
 * an arch apart; such breaks close, and so do the gaps between letters standing closer than
 * max_gap and the lower rows of narrow counters, while the row right under a stroke (the top of
 * a counter, the white under an arch) stays open. Letters are joined, so the image serves a
 * second reading of a line's words, never the first. Nothing is written for bad arguments. */
void line_bridge_gaps(const uint32_t *in, int rows, int words_per_row, int max_gap, uint32_t *out);

#ifdef __cplusplus
}
#endif

#endif
