/*
 * skew_grey.h: skew detection and rotation of grey and colour pages.
 *
 *   detect_skew_grey       slope of the text lines or strokes of a grey or colour page read row
 *                          by row through a callback
 *   rotation_output_size   the size of a page turned by a slope
 *   rotate_by_shears       turn a page in place by three interpolating shears, white filling
 *                          the uncovered corners
 *   GreyRowReader          the row callback of the detection
 *
 * Slopes and scales are those of skew_bilevel.h: detection answers scale 512 and a slope in
 * -67 to 67; rotation works with s = (slope x 512) / scale (truncated), which must lie in -64 to
 * 64. A positive slope means text lines rising to the right; turning by it levels them.
 *
 * Rotation: theta = atan2(s, 512), alpha = -tan(theta / 2), beta = sin(theta). The page is
 * sheared horizontally by alpha (width W -> W1), vertically by beta (height H -> H2) and
 * horizontally by alpha again (W1 -> W3), with
 *   W1 = W + |floor((H - 0.5) alpha)|, H2 = H + |floor((W1 - 0.5) beta)|,
 *   W3 = W1 + |floor((H2 - 0.5) alpha)|.
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEOPS_SKEW_GREY_H
#define QUILLORA_APP_FOUNDATION_IMAGEOPS_SKEW_GREY_H

#include <stdint.h>

#include "app/foundation/imageops/skew_bilevel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Image kinds of the detection. */
enum {
  GREY_KIND_GREY = 1,  /* 1 byte per pixel */
  GREY_KIND_BGR = 2,   /* 3 bytes per pixel: blue, green, red */
  GREY_KIND_RGB = 3    /* 3 bytes per pixel: red, green, blue */
};

/* Writes the first row (which 0) or the next row (which 1) into buffer: width x bytes per pixel
 * bytes. The answer is not used. */
typedef int (*GreyRowReader)(void *user, int which, unsigned char *buffer);

/*
 * Measures the skew of a page of `kind`, reading its rows twice from the first (once for the
 * lines, once for the strokes). Answers 0 with slope and scale 512 (outputs may be NULL), or -1
 * for a NULL reader, a negative size, a kind other than 1, 2 and 3, or memory short (nothing
 * reported). A uniform white page of at least 1,040 rows answers -1 as its slope: callers treat
 * |slope| <= 3 as straight.
 */
int detect_skew_grey(GreyRowReader reader, void *user, int kind, int32_t height, int32_t width,
                     int32_t *out_slope, int32_t *out_scale);

/* The size of a page of height x width pixels turned by slope / scale: 0 with H2 and W3, or -1
 * when |s| > 64, scale is 0, a size is negative or the result would not fit 31 bits. */
int rotation_output_size(int32_t slope, int32_t scale, int32_t height, int32_t width, int32_t *out_height,
                         int32_t *out_width);

/*
 * Turns the image in place. `image` holds height packed rows of width x bytes_per_pixel bytes at
 * its start, and room for capacity_height rows of capacity_width pixels. Answers 0 with the turned
 * page (rotation_output_size) packed at the start of the buffer; -1, with the image untouched,
 * when |s| > 64, the result does not fit the capacity, bytes per pixel is outside 1 to 4 or an
 * argument is NULL or negative; -1 with the image partly transformed when a shear's work memory
 * cannot be had. progress (may be NULL) gets (0, 4) ... (4, 4).
 */
int rotate_by_shears(int32_t slope, int32_t scale, int32_t bytes_per_pixel, unsigned char *image,
                     int32_t height, int32_t width, int32_t capacity_height, int32_t capacity_width,
                     SkewProgress progress);

#ifdef __cplusplus
}
#endif

#endif
