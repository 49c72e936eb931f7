/*
 * ccitt_codec.h: facsimile row codecs for packed bilevel rows.
 *
 *   mh_decode_row     ITU-T T.4 one-dimensional (modified Huffman) row decoder (a RowDecoder)
 *   g4_decode_begin, g4_decode_row, g4_decode_end
 *                     ITU-T T.6 (Group 4) row decoder and its process-wide line buffers
 *   g4_encode_begin, g4_encode_row, g4_encode_end
 *                     ITU-T T.6 row encoder and its process-wide line buffers
 *   row_to_runs       run lengths of a packed row, white first
 *   changes_to_row    paint a row from its changing elements
 *
 * Rows: 1 bit per pixel, most significant bit first, 1 = black. Runs: 16-bit lengths that
 * alternate white and black, beginning with white (a row that starts black has a first white run
 * of 0). Changing elements: ascending pixel positions where the colour changes, element 0 being
 * the first change from white to black.
 *
 * Group 4 state: one decoder and one encoder for the whole process, each with two line buffers
 * from the caller's allocation function. The calling order is begin, one row call per row
 * (continuation zero/NULL for the first row of every independently coded block), end. A begin
 * that finds its buffers still allocated keeps them; rows wider than the buffers were made for
 * are then refused. Only one image can be decoded and one encoded at a time; main thread only.
 *
 * Results:
 *   mh_decode_row   bits consumed; -1 for an invalid code, runs that do not add up to the row
 *                   length or a row that runs past the source
 *   g4_decode_row   bits consumed; -32767 for an invalid code or a row that runs past the
 *                   source; -1 for a bad horizontal run, a position past the width or outside
 *                   the line buffers, or no line buffers
 *   g4_encode_row   bits written; -1 when the code does not fit (the reference row is then
 *                   unchanged: repeat the row with more room and the same continuation), or
 *                   for no line buffers or bad arguments
 *   begin           0; -1 when a buffer cannot be allocated (none is left allocated) or the
 *                   width is outside 1..65533
 *   end             the last release result (0 when nothing was allocated)
 */
#ifndef QUILLORA_PLATFORM_IMAGING_CODECS_CCITT_CODEC_H
#define QUILLORA_PLATFORM_IMAGING_CODECS_CCITT_CODEC_H

#include <stdint.h>

#include "platform/imaging/codecs/row_codec.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { G4_ERROR_CODE = -32767, G4_MAX_WIDTH = 65533 };

int32_t mh_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                      uint8_t *destination, int32_t destination_bit_offset,
                      const int32_t *row_bits, const void *continuation);

int g4_decode_begin(CodecAllocFn alloc, CodecFreeFn release, int32_t width);
int32_t g4_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                      uint8_t *destination, int32_t destination_bit_offset,
                      const int32_t *row_bits, const void *continuation);
int g4_decode_end(CodecFreeFn release);

int g4_encode_begin(CodecAllocFn alloc, CodecFreeFn release, int32_t width);
int32_t g4_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                      uint8_t *destination, int32_t destination_bit_offset,
                      int32_t capacity_bits, int32_t continuation);
int g4_encode_end(CodecFreeFn release);

/*
 * Writes the runs of the pixels [bit_offset, bit_offset + length) of `row` into `runs`, white
 * first; `runs` must hold length + 1 entries. A row ending at a byte boundary leaves no empty
 * trailing run. Answers the number of runs, 0 for length <= 0, -1 for bad arguments or a
 * length above 65535.
 */
int32_t row_to_runs(const uint8_t *row, int32_t bit_offset, int32_t length, uint16_t *runs);

/*
 * Clears the bits [destination_bit_offset, + width) of `destination`, then sets the black spans
 * [elements[0], elements[1]), [elements[2], elements[3]) ...; an odd last element is black to
 * the width. Positions are clamped to the width. Answers 0, -1 for bad arguments.
 */
int changes_to_row(uint8_t *destination, int32_t destination_bit_offset,
                   const uint16_t *elements, int32_t count, int32_t width);

#ifdef __cplusplus
}
#endif

#endif
