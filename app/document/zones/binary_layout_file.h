/*
 * binary_layout_file.h: the binary layout file: the whole zone set of the current page.
 *
 * Layout of the file (multi-byte framing values big-endian):
 *   definition part  36 B2 E6 CA, definition length (16 bits), the definition stream in 25
 *                    blocks, 36 B2 E6 CA
 *   zone part        64 3C 63 EA, layout version (16 bits), 10,682 (16 bits), the Layout as in
 *                    memory, 64 3C 63 EA
 * The definition stream (6,361 bytes) is the layout header, the name area and the six tables,
 * each behind a head of its record count (16 bits, big-endian) and its base (32 bits,
 * little-endian). It is cut into 256-byte blocks, the last padded with zeros; each block is
 * written as its byte count (16 bits) and its bytes combined with BINARY_LAYOUT_MASK and
 * compressed with PackBits as one row of 2,048 bits.
 *
 *   binary_layout_save        write the file; 0, or -1 when it cannot be written completely
 *                             (nothing is left behind, any previous file stays as it was)
 *   layout_definition_write   the definition part; 0 or -1
 *   definition_stream_put     add bytes to the block buffer, writing full blocks (mode 0 starts
 *                             a stream, 1 continues, 2 continues and writes the padded last
 *                             block); the new fill, or -1 when a write failed
 *   definition_block_write    mask, compress and write one block with its length; 0 or -1
 *   zone_part_write           the zone part; 0 or -1
 *
 * The program never reads this file; binary_layout_decode is the checked reader that the tests
 * and the fuzz target hold the writer to, and binary_layout_apply loads a decoded file into the
 * zone set.
 *
 *   binary_layout_decode      decode a whole file; 0, or a negative code (BinaryLayoutError)
 *                             with *place set to the byte offset where decoding failed
 *   binary_layout_apply       load a decoded file into the zone set, references translated to
 *                             this zone set's table bases; 0, or -1 for records that do not
 *                             agree (counts, slots, offsets or references)
 */
#ifndef QUILLORA_APP_DOCUMENT_ZONES_BINARY_LAYOUT_FILE_H
#define QUILLORA_APP_DOCUMENT_ZONES_BINARY_LAYOUT_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "app/document/zones/layout_file_output.h"
#include "app/document/zones/zone_set.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  BINARY_LAYOUT_MASK = 0xA5,
  DEFINITION_BLOCK_SIZE = 256,
  DEFINITION_STREAM_SIZE = 6361,
  DEFINITION_BLOCKS = 25,
  DEFINITION_FIXED_LENGTH = 149 /* header and name area */
};

extern const uint8_t binary_layout_definition_magic[4]; /* 36 B2 E6 CA */
extern const uint8_t binary_layout_zone_magic[4];       /* 64 3C 63 EA */

int32_t binary_layout_save(const char *file_name);
int32_t layout_definition_write(LayoutOutput *file);
int32_t definition_stream_put(const void *data, int32_t size, LayoutOutput *file, int32_t mode,
                              uint8_t *block, int32_t fill);
int32_t definition_block_write(const uint8_t *block, int32_t size, LayoutOutput *file);
int32_t zone_part_write(LayoutOutput *file);

/* A decoded file. */
typedef struct BinaryLayout {
  uint16_t definition_length;
  uint8_t header[LAYOUT_HEADER_SIZE];
  char name_area[LAYOUT_NAME_AREA_SIZE];
  uint16_t table_counts[ZONE_TABLE_COUNT];
  uint32_t table_bases[ZONE_TABLE_COUNT];
  uint8_t tables[sizeof(ZoneSetBlock) - sizeof(Layout)]; /* the six record areas in order */
  uint16_t version;
  Layout layout;
} BinaryLayout;

enum BinaryLayoutError {
  BINARY_LAYOUT_TRUNCATED = -1,
  BINARY_LAYOUT_BAD_MAGIC = -2,
  BINARY_LAYOUT_BAD_BLOCK = -3,     /* a block length or its PackBits codes */
  BINARY_LAYOUT_BAD_PADDING = -4,
  BINARY_LAYOUT_BAD_LENGTH = -5,    /* definition length, table count or Layout length */
  BINARY_LAYOUT_BAD_VERSION = -6,
  BINARY_LAYOUT_TRAILING_BYTES = -7
};

int32_t binary_layout_decode(const uint8_t *data, size_t size, BinaryLayout *out, size_t *place);
int32_t binary_layout_apply(const BinaryLayout *decoded);

#ifdef __cplusplus
}
#endif

#endif
