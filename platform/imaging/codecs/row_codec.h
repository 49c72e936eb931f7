/*
 * row_codec.h: the two callback shapes through which every row codec of the program plugs into
 * the image file reader and the image file writer.
 *
 *   RowDecoder       decode one row of a bilevel image from coded bytes
 *   RowEncoder       code one row of a bilevel image into a byte buffer
 *   CodecAllocFn, CodecFreeFn
 *                    the allocation pair that stateful codecs (Group 4) get their buffers from
 *
 * Rows are packed 1 bit per pixel, the most significant bit of each byte first, 1 = black. A row
 * position is a bit offset from a byte pointer. Codecs that work on whole bytes use bit offsets
 * only as byte offsets (offset / 8) and lengths in bits as (bits + 7) / 8 bytes.
 *
 * Contracts shared by every codec:
 *  - A decoder reads no byte at or after source + (source_bit_offset + source_bits + 7) / 8 and
 *    writes only the destination row's bits [destination_bit_offset, + row length) (whole bytes
 *    for the byte codecs). A NULL destination decodes without storing (rows are skipped so).
 *  - An encoder writes only the bytes that hold the bits [destination_bit_offset,
 *    destination_bit_offset + capacity_bits) of the destination; it answers -1 when the row's
 *    code does not fit, leaving what it wrote (the caller repeats the whole row with more room).
 *  - Every codec is a plain C function and throws nothing.
 */
#ifndef QUILLORA_PLATFORM_IMAGING_CODECS_ROW_CODEC_H
#define QUILLORA_PLATFORM_IMAGING_CODECS_ROW_CODEC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Decodes one row. source_bits counts the coded bits available from source_bit_offset on.
 * *row_bits is the row length in pixels (read, never changed). continuation: NULL for the first
 * row of an independently coded block (Group 4: reference line all white), any other value for
 * a row that continues the previous one; ignored by every decoder but Group 4.
 * Answers the number of source bits consumed, or a negative error.
 */
typedef int32_t (*RowDecoder)(const uint8_t *source, int32_t source_bit_offset,
                              int32_t source_bits, uint8_t *destination,
                              int32_t destination_bit_offset, const int32_t *row_bits,
                              const void *continuation);

/*
 * Codes one row of row_bits pixels. capacity_bits counts the room from destination_bit_offset
 * on. continuation: 0 for the first row of an image (Group 4: reference line all white).
 * Answers the number of bits written from destination_bit_offset on, or -1 when the code does
 * not fit the capacity.
 */
typedef int32_t (*RowEncoder)(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                              uint8_t *destination, int32_t destination_bit_offset,
                              int32_t capacity_bits, int32_t continuation);

/* Allocation of codec buffers: a block of at least size bytes or NULL; release answers the
 * release result (0 on success). */
typedef void *(*CodecAllocFn)(size_t size);
typedef int (*CodecFreeFn)(void *block);

#ifdef __cplusplus
}
#endif

#endif
