/*
 * byte_rle_codec.h: byte-oriented run-length row codecs of bilevel image files.
 *
 *   packbits_decode_row, packbits_encode_row   PackBits (TIFF compression 32773)
 *   pcx_decode_row, pcx_encode_row             the PCX run-length scheme
 *   msp_encode_row                             the row scheme of Microsoft Paint 2 (no decoder)
 *
 * The decoders are RowDecoders, the encoders RowEncoders (row_codec.h). All five work on whole
 * bytes: a row of L bits is (L + 7) / 8 bytes; bit offsets are used as byte offsets (offset / 8);
 * a source budget of s bits is s / 8 bytes and a capacity of c bits (c + 7) / 8 bytes. The
 * continuation is ignored. Every function answers bits (bytes consumed or written, times 8), or
 * -1: a decoder when its budget ends inside a code or a code would go past the end of the row
 * (every row is coded by itself), an encoder when the capacity is too small (what it wrote
 * stays). A row length of 0 consumes and writes nothing and answers 0.
 *
 * Code forms:
 *   PackBits  header 0..127: that + 1 literal bytes; 129..255 (-127..-1): the next byte repeated
 *             1 - header times; 128: no operation
 *   PCX       a byte below 0xC0 stands for itself; 0xC0 + n, byte: byte repeated n times
 *   Paint 2   header 1..255: that many literal bytes; 0x00, count, byte: a repeat
 */
#ifndef QUILLORA_PLATFORM_IMAGING_CODECS_BYTE_RLE_CODEC_H
#define QUILLORA_PLATFORM_IMAGING_CODECS_BYTE_RLE_CODEC_H

#include <stdint.h>

#include "platform/imaging/codecs/row_codec.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t packbits_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                            uint8_t *destination, int32_t destination_bit_offset,
                            const int32_t *row_bits, const void *continuation);
int32_t pcx_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                       uint8_t *destination, int32_t destination_bit_offset,
                       const int32_t *row_bits, const void *continuation);

int32_t packbits_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                            uint8_t *destination, int32_t destination_bit_offset,
                            int32_t capacity_bits, int32_t continuation);
int32_t pcx_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                       uint8_t *destination, int32_t destination_bit_offset,
                       int32_t capacity_bits, int32_t continuation);
int32_t msp_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                       uint8_t *destination, int32_t destination_bit_offset,
                       int32_t capacity_bits, int32_t continuation);

#ifdef __cplusplus
}
#endif

#endif
