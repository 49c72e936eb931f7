/*
 * binarize.h: grey and colour pages to bilevel.
 *
 *   binarize_page                      the engine's entry: allocates the bitmap and converts
 *   binarize_adaptive, binarize_fixed  one-call forms with the engine's parameters
 *   binarize_create, binarize_destroy  a converter context with its parameters
 *   binarize_set_smoothing ... binarize_set_deviation_factor   parameter setters
 *   binarize_image                     adaptive conversion (a threshold per 4 x 4 tile)
 *   binarize_image_fixed               conversion at one fixed level
 *   binarize_upscaled                  conversion of an image interpolated 2^d times larger
 *   binarize_grey_row                  a colour row's grey values, as the converters weigh them
 *
 * The page is delivered row by row by the caller's RowReader (imaging/row_reader.h): next = 0
 * gives the first row of the image (and starts it again), next = 1 the following one. Rows hold
 * one byte per pixel (kind 1, grey) or three (kind 2: blue, green, red; kind 3: red, green, blue);
 * a colour pixel's grey value is (299 red + 587 green + 114 blue) / 1000. The reader is never
 * asked for a row past the converted area's last row.
 *
 * A call converts the area x0 <= x < x1, y0 <= y < y1 of an image whose rows are row_width pixels
 * wide (x1 <= row_width). With W = x1 - x0 and H = y1 - y0 the output holds H rows of
 * ((W + 31) / 32) x 4 bytes in the bilevel convention (black = 1, leftmost pixel in the most
 * significant bit); bit x of row i is pixel (x0 + x, y0 + i); bits at x >= W are 0.
 *
 * Memory: every call allocates its work memory through the context's (or the given) alloc and
 * free callbacks and releases it before returning; only binarize_page's bitmap outlives it.
 * Results: 0 on success, -1 on failure (bad area or kind before anything is read or allocated; a
 * failed allocation after releasing what the call made). Nothing is reported: callers report
 * their own codes. No state is kept; a context must not be used by two calls at once.
 */
#ifndef QUILLORA_IMAGING_BINARIZE_H
#define QUILLORA_IMAGING_BINARIZE_H

#include <stddef.h>
#include <stdint.h>

#include "imaging/row_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *(*BinarizeAlloc)(size_t size);   /* block or NULL */
typedef int (*BinarizeFree)(void *block);

enum { BINARIZE_GREY = 1, BINARIZE_BGR = 2, BINARIZE_RGB = 3 };

/* The converter's parameters. Defaults from binarize_create in brackets; binarize_adaptive uses
 * smoothing 252 or 0, edge 40, contrast 32, default 128, floor 96, cap 0, deviation 127. */
typedef struct BinarizeContext {
  BinarizeAlloc alloc;
  BinarizeFree free;
  RowReader reader;
  uint8_t smoothing;          /* 3 x 3 smoothing, centre weight 256 - value; 0 off [0] */
  uint8_t level;              /* threshold of the fixed-level method [128] */
  uint8_t edge_threshold;     /* edge pixel: a directional gradient reaches 3 x this [40] */
  uint8_t contrast_threshold; /* edge pixel: max - min of the 3 x 3 neighbourhood reaches this [32] */
  uint8_t default_threshold;  /* threshold of an edgeless tile whose mean is at most this [0] */
  uint8_t threshold_floor;    /* lowest tile threshold [0] */
  uint8_t grey_cap;           /* while the surface is built, grey values above 255 - cap are
                                 lowered to 255 - cap; 0 off [0] */
  uint8_t deviation_factor;   /* signed: factor / 128 of the standard deviation moving the
                                 threshold (127 = 0.9921875; 128 to 255 negative) [0] */
} BinarizeContext;

/*
 * The engine's entry. With `upscale` non-zero: a bitmap of 4 x height rows of
 * ((4 x width + 31) / 32) x 4 bytes converted by binarize_upscaled with two doublings (fixed
 * level when mode is 1, else the histogram threshold), *scale = 4. Otherwise mode 0 converts
 * adaptively and mode 1 at level `threshold`, both with smoothing when `option` is non-zero, into
 * height rows of ((width + 31) / 32) x 4 bytes, *scale = 1; any other mode answers -1 without
 * allocating. On failure the bitmap is freed, *bitmap is NULL and *scale is not written.
 */
int binarize_page(int mode, int threshold, int option, int upscale, BinarizeAlloc alloc,
                  BinarizeFree free, RowReader reader, void *source, int kind, int height, int width,
                  unsigned char **bitmap, unsigned char *scale);

int binarize_adaptive(int smooth, BinarizeAlloc alloc, BinarizeFree free, RowReader reader,
                      void *source, int kind, int row_width, int x0, int x1, int y0, int y1,
                      unsigned char *output);
int binarize_fixed(int smooth, int level, BinarizeAlloc alloc, BinarizeFree free, RowReader reader,
                   void *source, int kind, int row_width, int x0, int x1, int y0, int y1,
                   unsigned char *output);

/* A cleared context with the callbacks and the defaults; NULL when a callback is missing or the
 * record cannot be allocated. binarize_destroy answers the free callback's answer (-1 for NULL). */
BinarizeContext *binarize_create(BinarizeAlloc alloc, BinarizeFree free, RowReader reader);
int binarize_destroy(BinarizeContext *context);

/* Each stores the low byte of value; 0, or -1 for a NULL context. */
int binarize_set_smoothing(BinarizeContext *context, int value);
int binarize_set_level(BinarizeContext *context, int value);
int binarize_set_edge_threshold(BinarizeContext *context, int value);
int binarize_set_contrast_threshold(BinarizeContext *context, int value);
int binarize_set_default_threshold(BinarizeContext *context, int value);
int binarize_set_threshold_floor(BinarizeContext *context, int value);
int binarize_set_grey_cap(BinarizeContext *context, int value);
int binarize_set_deviation_factor(BinarizeContext *context, int value);

int binarize_image(BinarizeContext *context, void *source, int kind, int row_width, int x0, int x1,
                   int y0, int y1, unsigned char *output);
int binarize_image_fixed(BinarizeContext *context, void *source, int kind, int row_width, int x0,
                         int x1, int y0, int y1, unsigned char *output);

/* The output has H x 2^d rows of ((W x 2^d + 31) / 32) x 4 bytes (d >= 0; -1 when the enlarged
 * image would not fit in memory sizes). */
int binarize_upscaled(int fixed, int threshold, int doublings, BinarizeAlloc alloc, BinarizeFree free,
                      RowReader reader, void *source, int kind, int row_width, int x0, int x1,
                      int y0, int y1, unsigned char *output);

/* The grey values of n pixels of a row of `kind` 2 or 3 (BINARIZE_BGR, BINARIZE_RGB) into `out`
 * (which must not overlap `pixels`), weighed as the converters weigh them: a reader that
 * delivers these as kind 1 rows gets the same conversion without the colour row's copy. */
void binarize_grey_row(const unsigned char *pixels, int n, int kind, unsigned char *out);

#ifdef __cplusplus
}
#endif

#endif
