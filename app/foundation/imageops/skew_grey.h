/*
 * skew_grey.h: skew detection of grey and colour pages (rotation: shear_rotation.h).
 *
 *   detect_skew_grey       slope of the text lines or strokes of a grey or colour page read row
 *                          by row through a callback
 *   GreyRowReader          the row callback of the detection
 *
 * Slopes and scales are those of skew_bilevel.h: detection answers scale 512 and a slope in
 * -67 to 67. A positive slope means text lines rising to the right.
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEOPS_SKEW_GREY_H
#define QUILLORA_APP_FOUNDATION_IMAGEOPS_SKEW_GREY_H

#include <stdint.h>

#include "app/foundation/imageops/skew_bilevel.h"
#include "imaging/row_reader.h"
#include "imaging/shear_rotation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Image kinds of the detection. */
enum {
  GREY_KIND_GREY = 1,  /* 1 byte per pixel */
  GREY_KIND_BGR = 2,   /* 3 bytes per pixel: blue, green, red */
  GREY_KIND_RGB = 3    /* 3 bytes per pixel: red, green, blue */
};

/* The row reader of the grey-to-bilevel converter: writes the first row (next 0) or the next row
 * (next 1) into the buffer, width x bytes per pixel bytes; the answer is not used here. */
typedef RowReader GreyRowReader;

/*
 * Measures the skew of a page of `kind`, reading its rows twice from the first (once for the
 * lines, once for the strokes). Answers 0 with slope and scale 512 (outputs may be NULL), or -1
 * for a NULL reader, a negative size, a kind other than 1, 2 and 3, or memory short (nothing
 * reported). A uniform white page of at least 1,040 rows answers -1 as its slope: callers treat
 * |slope| <= 3 as straight.
 */
int detect_skew_grey(GreyRowReader reader, void *user, int kind, int32_t height, int32_t width,
                     int32_t *out_slope, int32_t *out_scale);

#ifdef __cplusplus
}
#endif

#endif
