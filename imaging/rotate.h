/*
 * rotate.h: quarter and half turns of bilevel images and of box stores.
 *
 *   image_rotate_180, image_rotate_90    turned copies of an ImageRecord in new blocks
 *   bitmap_rotate_180                    half turn of a bitmap into a caller's buffer
 *   bitmap_transpose32                   quarter turn of a bitmap in 32 x 32 bit blocks
 *   boxes_rotate_90, boxes_rotate_180    the matching turns of every box of a store
 *   rows_mirror_bytes                    reverse the byte order of every row
 *
 * The half turn maps pixel (x, y) to (width - 1 - x, height - 1 - y). The quarter turn maps
 * (x, y) to (y, width - 1 - x): the right edge of the image becomes its top. Both image turns
 * need a stride that is a multiple of 4; otherwise they answer NULL without a report (callers
 * report their own code). A new image that cannot be allocated is reported as (IMAGING_MODULE,
 * IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY). The turned images are new blocks, freed with
 * handle_free; the caller frees the old image when it no longer needs it.
 */
#ifndef QUILLORA_IMAGING_ROTATE_H
#define QUILLORA_IMAGING_ROTATE_H

#include <stddef.h>

#include "imaging/bilevel.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Half turn into a new block: same height, width and stride. */
ImageRecord *image_rotate_180(const MemCallbacks *ops, const ImageRecord *record);

/*
 * Quarter turn into a new block: height = old width, width = old height, stride =
 * ((old height + 31) / 32) x 4. The block holds old stride x 8 rows of the new stride (the turned
 * image padded to whole 32-pixel bands, padding rows first); `rows` points at the first real row.
 */
ImageRecord *image_rotate_90(const MemCallbacks *ops, const ImageRecord *record);

/* Half turn of height rows of `stride` bytes into dst. Answers dst, or NULL when the stride is not
 * a multiple of 4, the width does not fit the stride, or dst_size < height x stride. */
unsigned char *bitmap_rotate_180(const unsigned char *src, int width, int height, int stride,
                                 unsigned char *dst, size_t dst_size);

/*
 * Quarter turn into dst, which must hold ((height + 31) / 32) x (stride / 4) x 128 bytes: stride x 8
 * rows of *out_stride = ((height + 31) / 32) x 4 bytes, the first stride x 8 - width of them
 * padding. Answers the address of the first real row, or NULL (stride not a multiple of 4, width
 * beyond the stride, dst too small).
 */
unsigned char *bitmap_transpose32(const unsigned char *src, int width, int height, int stride,
                                  unsigned char *dst, size_t dst_size, int *out_stride);

/* Every box (l, r, t, b) of the store (records beginning as a BoxRecord) becomes
 * (t, b, side - r, side - l); side is the image width before the turn. Answer 0, -1 for NULL. */
int boxes_rotate_90(int side, RecordPool *store);

/* Every box (l, r, t, b) becomes (width - r, width - l, height - b, height - t). */
int boxes_rotate_180(int height, int width, RecordPool *store);

/* Reverses the order of the bytes of every row in place (not the bits inside a byte). Answer 0,
 * -1 for a NULL bitmap or a negative size. */
int rows_mirror_bytes(unsigned char *rows, int row_count, int stride);

#ifdef __cplusplus
}
#endif

#endif
