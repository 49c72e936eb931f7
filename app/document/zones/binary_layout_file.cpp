/*
 * binary_layout_file.cpp: the writer of the binary layout file (see binary_layout_file.h).
 *
 *   binary_layout_save
 *   layout_definition_write, definition_stream_put, definition_block_write
 *   zone_part_write
 *
 * Notes
 *  1. The file goes through layout_file_output: it is written to a temporary file beside the
 *     target and renamed into place only when every write succeeded, so a full disk or a missing
 *     folder answers -1 and leaves no file (and any previous one unchanged).
 *  2. References inside the window type records are already this zone set's synthetic table
 *     bases plus index times record size (zone_tables), and the table heads carry the same
 *     bases, so a reader can translate every reference.
 */
#include "app/document/zones/binary_layout_file.h"

#include <algorithm>
#include <cstring>

#include "app/document/document_state.h"
#include "platform/imaging/codecs/byte_rle_codec.h"

// Saving writes two parts in a row, the layout definition and the current zones, each enclosed
// between two copies of its own four-byte mark. Definition data is gathered in a fixed-size block,
// and each full block is masked, packed and written with its length in front; the zone part is
// written as it stands. Everything comes from the zone set in document_state(), which must have
// its block. An error in any step travels up as a negative result to binary_layout_save, which
// then gives up the whole output.
extern "C" const uint8_t binary_layout_definition_magic[4] = {0x36, 0xB2, 0xE6, 0xCA};
extern "C" const uint8_t binary_layout_zone_magic[4] = {0x64, 0x3C, 0x63, 0xEA};

namespace {

// High byte first, whatever the machine: 0x1234 is written as 12 34. Bits above the lower sixteen
// are dropped.
int32_t write_be16(LayoutOutput *file, uint32_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return layout_output_write(file, bytes, 2);
}

}  // namespace

// Only whole blocks are accepted. A reader has to undo the steps in reverse: take the length,
// unpack that many bytes, then apply the same mask, since a second XOR restores the data.
extern "C" int32_t definition_block_write(const uint8_t *block, int32_t size, LayoutOutput *file) {
  if (block == nullptr || size != DEFINITION_BLOCK_SIZE || file == nullptr) return -1;
  uint8_t masked[DEFINITION_BLOCK_SIZE];
  for (int32_t i = 0; i < DEFINITION_BLOCK_SIZE; ++i) masked[i] = block[i] ^ BINARY_LAYOUT_MASK;
  // Data without repeats grows when packed, so the buffer has twice the size of the block.
  uint8_t packed[2 * DEFINITION_BLOCK_SIZE];
  // The codec counts in bits, so sizes are multiplied by 8 here and its answer is rounded up to
  // whole bytes below.
  const int32_t bits = packbits_encode_row(masked, 0, 8 * DEFINITION_BLOCK_SIZE, packed, 0,
                                           8 * static_cast<int32_t>(sizeof packed), 0);
  if (bits < 0) return -1;
  const int32_t bytes = (bits + 7) / 8;
  if (write_be16(file, static_cast<uint32_t>(bytes)) != 0) return -1;
  return layout_output_write(file, packed, static_cast<size_t>(bytes));
}

// Collects data of any length in the caller's block and returns the new fill, which the caller
// passes to the next call. Mode 0 starts a stream and ignores the old fill, mode 1 continues it,
// and mode 2 continues it and writes out the rest.
extern "C" int32_t definition_stream_put(const void *data, int32_t size, LayoutOutput *file,
                                         int32_t mode, uint8_t *block, int32_t fill) {
  if (block == nullptr || file == nullptr || size < 0 || (size > 0 && data == nullptr)) return -1;
  if (mode == 0) fill = 0;
  // A -1 from an earlier call arrives here as fill and is refused again, so callers may chain
  // calls and test the result once.
  if (fill < 0 || fill >= DEFINITION_BLOCK_SIZE) return -1;
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  while (size > 0) {
    // With two bytes left in the block and six to store, the first round takes 2 and writes the
    // block, the second takes 4, and 4 is returned.
    const int32_t take = std::min(DEFINITION_BLOCK_SIZE - fill, size);
    std::memcpy(block + fill, bytes, static_cast<size_t>(take));
    fill += take;
    bytes += take;
    size -= take;
    if (fill == DEFINITION_BLOCK_SIZE) {
      if (definition_block_write(block, DEFINITION_BLOCK_SIZE, file) != 0) return -1;
      fill = 0;
    }
  }
  // The last block is filled up with zeros. If the data ended exactly on a block boundary, fill is
  // 0 and no extra block is written.
  if (mode == 2 && fill > 0) {
    std::memset(block + fill, 0, static_cast<size_t>(DEFINITION_BLOCK_SIZE - fill));
    if (definition_block_write(block, DEFINITION_BLOCK_SIZE, file) != 0) return -1;
    fill = 0;
  }
  return fill;
}

extern "C" int32_t layout_definition_write(LayoutOutput *file) {
  if (file == nullptr || document_state().zone_set.block == nullptr) return -1;
  uint32_t length = DEFINITION_FIXED_LENGTH;
  for (int32_t t = 0; t < ZONE_TABLE_COUNT; ++t) {
    // Counts the records in use, limited to the table's capacity; the tables themselves are
    // written at full capacity below.
    length += std::min<uint32_t>(document_state().zone_set.table_counts[t], zone_tables[t].records) * zone_tables[t].record_size;
  }
  if (layout_output_write(file, binary_layout_definition_magic, 4) != 0 || write_be16(file, length) != 0) return -1;
  uint8_t block[DEFINITION_BLOCK_SIZE];
  int32_t fill = definition_stream_put(document_state().zone_set.header, LAYOUT_HEADER_SIZE, file, 0, block, 0);
  fill = definition_stream_put(document_state().zone_set.name_area, LAYOUT_NAME_AREA_SIZE, file, 1, block, fill);
  const uint8_t *base = reinterpret_cast<const uint8_t *>(document_state().zone_set.block);
  for (int32_t t = 0; t < ZONE_TABLE_COUNT && fill >= 0; ++t) {
    const ZoneTableInfo &table = zone_tables[t];
    const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(document_state().zone_set.table_counts[t], table.records));
    // The two fields differ in byte order: the count has its high byte first, the base its low
    // byte first. Count 3 and base 0x00010002 give 00 03 02 00 01 00.
    const uint8_t head[6] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count),
                             static_cast<uint8_t>(table.base), static_cast<uint8_t>(table.base >> 8),
                             static_cast<uint8_t>(table.base >> 16), static_cast<uint8_t>(table.base >> 24)};
    fill = definition_stream_put(head, 6, file, 1, block, fill);
    if (fill < 0) break;
    // Only the last table uses mode 2, so all tables share one run of blocks and the closing mark
    // follows a complete block.
    fill = definition_stream_put(base + table.offset, static_cast<int32_t>(table.records * table.record_size),
                                 file, t == ZONE_TABLE_COUNT - 1 ? 2 : 1, block, fill);
  }
  if (fill < 0) return -1;
  return layout_output_write(file, binary_layout_definition_magic, 4);
}

extern "C" int32_t zone_part_write(LayoutOutput *file) {
  if (file == nullptr || document_state().zone_set.block == nullptr) return -1;
  // The first two header bytes hold the version low byte first, and it is written high byte first:
  // 05 01 in the header becomes 01 05 in the file.
  const uint32_t version = document_state().zone_set.header[0] | document_state().zone_set.header[1] << 8;
  if (layout_output_write(file, binary_layout_zone_magic, 4) != 0 || write_be16(file, version) != 0 ||
      write_be16(file, sizeof(Layout)) != 0 ||
      layout_output_write(file, &document_state().zone_set.block->layout, sizeof(Layout)) != 0) {
    return -1;
  }
  return layout_output_write(file, binary_layout_zone_magic, 4);
}

extern "C" int32_t binary_layout_save(const char *file_name) {
  if (file_name == nullptr || file_name[0] == '\0' || document_state().zone_set.block == nullptr) return -1;
  LayoutOutput *file = layout_output_open(file_name);
  if (file == nullptr) return -1;
  // The definition comes first and the zones after it; if either fails, the output is abandoned
  // and never committed.
  if (layout_definition_write(file) != 0 || zone_part_write(file) != 0) {
    layout_output_abandon(file);
    return -1;
  }
  if (layout_output_commit(file) != 0) return -1;
  // Reached only after the commit, so a failed save leaves the snapshot as it was.
  layout_snapshot_free();
  return 0;
}
