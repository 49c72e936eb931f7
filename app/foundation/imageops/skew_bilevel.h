/*
 * skew_bilevel.h: skew detection and straightening of bilevel pages.
 *
 *   detect_skew_bilevel   slope of the text lines or strokes of a page, and the size of the
 *                         straightened page
 *   deskew_bilevel        straighten a page into a larger destination image by two shears
 *
 * Images are bilevel (1 bit per pixel, black = 1, leftmost pixel in the most significant bit),
 * given as the address of the first row, height, width in pixels and stride in bytes.
 *
 * A skew is a slope and a scale: text lines rise by slope / scale pixels per pixel to the right
 * (a negative slope: they fall). Detection answers scale 512 and a slope in -67 to 67.
 * Straightening works with s = (slope x 512) / scale (truncated toward zero), which must lie in
 * -64 to 64 (7.1 degrees); with E = |height x s / 512| and F = |s x B x 8 / 512|,
 * B = ((width + E + 31) / 32) x 4, the straightened page is height + F rows of width + E pixels.
 *
 * Slopes above 32 in size are sheared directly, byte column by byte column. Smaller slopes move
 * every connected component that is shorter and narrower than 512 / |s| pixels as a whole, so
 * that characters keep their exact shapes, and shear only the larger components (rules, frames,
 * pictures).
 *
 * Failures of the component shear are reported through report_error as (0x1AA0, 0xC0, code):
 * 145 work memory, 33 a record store, 34 then 16 a record while linking runs, 9 while writing a
 * component.
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEOPS_SKEW_BILEVEL_H
#define QUILLORA_APP_FOUNDATION_IMAGEOPS_SKEW_BILEVEL_H

#include <stdint.h>

#include "imaging/shear_rotation.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SKEW_SCALE = 512,
  SKEW_MAX_SLOPE = 64,     /* largest |s| that can be corrected */
  SKEW_DIRECT_SHEAR = 33   /* smallest |s| sheared directly */
};

/*
 * Measures the skew of a page. Answers 0 with slope, scale 512 and the straightened page's
 * height and width (each output may be NULL), or -1: NULL rows, a negative size, a stride that
 * is not a multiple of 4 or below ((width + 31) / 32) x 4, or memory short (nothing reported).
 * A blank page answers slope 0 and its own size.
 */
int detect_skew_bilevel(const unsigned char *rows, int32_t height, int32_t width, int32_t stride,
                        int32_t *out_slope, int32_t *out_scale, int32_t *out_height,
                        int32_t *out_width);

/*
 * Straightens the source into the destination (a different buffer). Answers 0; -1 when |s| > 64
 * or the component shear failed (after its report); -2 for a NULL image, a negative size or
 * scale 0, a stride below ((width + 31) / 32) x 4 for its image, or a destination smaller than
 * height + F rows of width + E pixels; nothing is written on -1 for the slope or on -2. Slope 0
 * copies the rows ((width + 7) / 8 bytes each) and clears the rest of the destination. Nothing
 * is written outside the destination's height x stride bytes.
 */
int deskew_bilevel(int32_t slope, int32_t scale, const unsigned char *source, int32_t source_height,
                   int32_t source_width, int32_t source_stride, unsigned char *destination,
                   int32_t destination_height, int32_t destination_width, int32_t destination_stride,
                   SkewProgress progress);

#ifdef __cplusplus
}
#endif

#endif
