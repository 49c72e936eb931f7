/*
 * bilevel.h: bilevel image records and row primitives.
 *
 *   ImageRecord          a bilevel image in one handle block (header, then the rows)
 *   image_record_copy    a new record with a copy of the header and the bitmap
 *   bit_row_runs         the run boundaries of a span of a bit row
 *   fill_bit_span        set or clear a span of bits of a row
 *   bitmap_and, bitmap_and_not, bitmap_or   byte-wise combination of two bitmaps
 *   bitmap_copy_rows     copy a bitmap and drop isolated black pixels on the way
 *
 * Bilevel convention: 1 bit per pixel, black = 1, pixel x is bit 7 - (x mod 8) of byte x / 8 (the
 * most significant bit is the leftmost pixel). A bitmap is `rows` rows of `stride` bytes; every
 * bitmap made by this library has a stride that is a multiple of 4.
 *
 * Contracts: no function keeps state; all are reentrant. Functions that answer int answer 0 (or
 * a count) on success and -1 on bad arguments. image_record_copy reports a memory failure as
 * (IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY) through imaging_error.
 */
#ifndef QUILLORA_IMAGING_BILEVEL_H
#define QUILLORA_IMAGING_BILEVEL_H

#include <stddef.h>
#include <stdint.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * A bilevel image. A record made by this library lives in one block from handle_alloc: the
 * header, then the bitmap, with `rows` pointing at the first real row inside the same block
 * (makers may reserve further rows, before or after). The page image that a caller hands in is
 * described by the same header without a bitmap behind it. Free a made record with handle_free.
 */
typedef struct ImageRecord {
  unsigned char *rows; /* first row */
  uint16_t height;     /* rows */
  uint16_t width;      /* pixels per row */
  uint16_t stride;     /* bytes per row, a multiple of 4 */
  uint16_t resolution; /* dots per inch of this image */
  int32_t extra;       /* 0 when made; copied with the record */
} ImageRecord;

/* Copies `record` (header and height x stride bytes of rows) into a new block. NULL for a bad
 * record; NULL after reporting IMAGING_ERR_MEMORY when the block cannot be allocated. */
ImageRecord *image_record_copy(const MemCallbacks *ops, const ImageRecord *record);

/*
 * Run boundaries of the pixels [x0, x0 + length) of `row`. The runs alternate in colour, the
 * first being of `colour` (0 white, 1 black) and possibly empty; for each run the position just
 * after it is written to `out`, so the last position written is always x0 + length. With colour 0
 * the pairs (out[0], out[1]), (out[2], out[3]) ... are the black runs as [start, end); with
 * colour 1 they are the white runs. `out` must hold length + 1 positions. Answers the number of
 * positions written: 0 when length <= 0, -1 for a NULL row or list or a negative x0.
 */
int bit_row_runs(int colour, const unsigned char *row, int x0, int length, int32_t *out);

/* Sets (value 1) or clears (any other value) the bits [first, first + count) of `row`; whole bytes
 * inside the span are written at once. Nothing happens for count <= 0 or a negative first. */
void fill_bit_span(unsigned char *row, int first, int count, int value);

/* dst = dst AND src, dst AND NOT src, dst OR src over rows x stride bytes. Answer 0, or -1 for
 * NULL bitmaps or a negative size. */
int bitmap_and(unsigned char *dst, const unsigned char *src, int rows, int stride);
int bitmap_and_not(unsigned char *dst, const unsigned char *src, int rows, int stride);
int bitmap_or(unsigned char *dst, const unsigned char *src, int rows, int stride);

/*
 * Copies rows x stride bytes from `src` to `dst` (same stride), dropping every black pixel that
 * has no black pixel among its eight neighbours. The first and last row, and the first and last
 * byte of every other row, are copied unchanged; so is a bitmap of fewer than three rows. The
 * width is not used. Answer 0, or -1 for NULL bitmaps or a negative size. src and dst must not
 * overlap.
 */
int bitmap_copy_rows(const unsigned char *src, int rows, int width, int stride, unsigned char *dst);

#ifdef __cplusplus
}
#endif

#endif
