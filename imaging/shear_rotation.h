/*
 * shear_rotation.h: rotation of grey and colour pages by three interpolating shears.
 *
 *   SkewProgress           the progress callback of long image operations
 *   rotation_output_size   the size of a page turned by a slope
 *   rotate_by_shears       turn a page in place by three interpolating shears, white filling
 *                          the uncovered corners
 *
 * A skew is a slope and a scale (skew_bilevel.h): text lines rise by slope / scale pixels per
 * pixel to the right. Rotation works with s = (slope x 512) / scale (truncated), which must lie
 * in -64 to 64; turning by a positive slope levels lines that rise to the right.
 *
 * theta = atan2(s, 512), alpha = -tan(theta / 2), beta = sin(theta). The page is sheared
 * horizontally by alpha (width W -> W1), vertically by beta (height H -> H2) and horizontally by
 * alpha again (W1 -> W3), with
 *   W1 = W + |floor((H - 0.5) alpha)|, H2 = H + |floor((W1 - 0.5) beta)|,
 *   W3 = W1 + |floor((H2 - 0.5) alpha)|.
 *
 * Self-contained (the C heap for work memory), so that the program's imaging library can turn
 * bitmaps by any angle with it too.
 */
#ifndef QUILLORA_IMAGING_SHEAR_ROTATION_H
#define QUILLORA_IMAGING_SHEAR_ROTATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Progress of a long image operation: `done` of `total` steps. May be NULL where accepted. */
typedef void (*SkewProgress)(int32_t done, int32_t total);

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
