/*
 * mh_codes.h: the one-dimensional Modified Huffman run-length code of ITU-T T.4.
 *
 *   MhCode, mh_code_for           the code of one run length (terminating, make-up, extended)
 *   MhDecodeEntry, mh_decode_*     two-level decoding tables: 9-bit first level, 5-bit second
 *   decode_run_bitmap              decodes a coded line into a row of 32-bit words
 *   decode_run_bitmap_on_white     the same into words already white where the line goes
 *
 * The reference shapes of the recognition data are stored as one Modified Huffman line each; the
 * decoder here is the engine's, the encoder of the packer uses the same code list.
 *
 * Codes are written most significant bit first. Runs alternate white, black, white ..., starting
 * with white; a run longer than 63 is one or more make-up codes followed by a terminating code.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_MH_CODES_H
#define QUILLORA_ENGINE_RECOGNITION_MH_CODES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  MH_WHITE = 0,
  MH_BLACK = 1,
  MH_MAX_MAKEUP = 2560,     /* the longest make-up code (extended make-up, both colours) */
  MH_FIRST_BITS = 9,        /* index width of the first decoding level */
  MH_SECOND_BITS = 5,       /* index width of a second decoding level */
  MH_EOL_BITS = 12          /* the end-of-line code 0000 0000 0001 */
};

/* One code: its bits right-aligned in `bits`, `length` of them. */
typedef struct MhCode {
  uint16_t bits;
  uint8_t length;
} MhCode;

/* The code for a run of `length` pixels of the colour: a terminating code for 0..63, a make-up
 * code for a multiple of 64 up to 1728 (colour's own) or 1792..2560 (extended, shared). Answers
 * a code of length 0 when the length has no code of its own. */
MhCode mh_code_for(int colour, int length);

/* Decoding tables. A first-level entry is indexed by the next 9 bits; a second-level entry by the
 * 5 bits after those. value >= 0: a run length (make-up when >= 64), length = the bits it uses;
 * MH_INVALID: no code starts with these bits; MH_EOL: the end-of-line code; value <=
 * MH_SECOND_LEVEL: the second-level table number -(value - MH_SECOND_LEVEL). */
enum { MH_INVALID = -1, MH_EOL = -2, MH_SECOND_LEVEL = -3 };

typedef struct MhDecodeEntry {
  int16_t value;
  uint8_t length;
} MhDecodeEntry;

const MhDecodeEntry *mh_decode_first(int colour);               /* 512 entries */
const MhDecodeEntry *mh_decode_second(int colour, int table);   /* 32 entries; NULL for a bad number */
int mh_decode_second_count(int colour);

/*
 * Decodes the Modified Huffman line that starts at bit `bit_position` of `code` and may use at
 * most `bit_count` bits, into `destination` (32-bit words, pixel x at bit 31 - (x mod 32) of word
 * x / 32) from pixel `destination_bit_offset` on. On entry *pixels is the number of pixels the
 * line holds; decoding stops when they are reached. Bits past bit_position + bit_count are never
 * read. Answers the number of bits used and leaves *pixels unchanged, or -1 when a code is
 * invalid, the runs overshoot the pixel count, or the bits run out first; on failure the
 * destination may hold part of the line.
 */
int decode_run_bitmap(const uint8_t *code, long bit_position, long bit_count, uint32_t *destination,
                      int destination_bit_offset, int32_t *pixels);

/* decode_run_bitmap for a destination whose pixels of the line are all white (0) on entry: only
 * the black runs are painted. Same answers and same result as decode_run_bitmap there. */
int decode_run_bitmap_on_white(const uint8_t *code, long bit_position, long bit_count, uint32_t *destination,
                               int destination_bit_offset, int32_t *pixels);

#ifdef __cplusplus
}
#endif

#endif
