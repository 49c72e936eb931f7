/*
 * binary_layout_reader.cpp: the checked reader of the binary layout file (see
 * binary_layout_file.h).
 *
 *   binary_layout_decode
 *   binary_layout_apply
 *
 * Notes
 *  1. Every magic, length and block is checked before it is used: a block's byte count must
 *     lie inside the file, its PackBits codes must give exactly one 2,048-bit row and use
 *     exactly that count, and the stream's padding must be zero. A failure answers its code and
 *     the offset where decoding stopped; nothing is read outside the input.
 *  2. References in the window type records (the enclosing type, the eight parameter records)
 *     are translated from the file's table bases to this zone set's; a reference that does not
 *     name a record in use refuses the file.
 */
#include "app/document/zones/binary_layout_file.h"

#include <cstring>

#include "app/document/document_state.h"
#include "platform/imaging/codecs/byte_rle_codec.h"

namespace {

class Cursor {
 public:
  Cursor(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  bool has(size_t n) const { return n <= size_ - pos_; }
  const uint8_t *take(size_t n) {
    const uint8_t *p = data_ + pos_;
    pos_ += n;
    return p;
  }
  uint32_t be16() {
    const uint8_t *p = take(2);
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
  }
  size_t pos() const { return pos_; }
  size_t size() const { return size_; }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

int32_t fail(int32_t code, const Cursor &cursor, size_t *place) {
  if (place != nullptr) *place = cursor.pos();
  return code;
}

bool magic(Cursor &cursor, const uint8_t expected[4]) {
  return cursor.has(4) && std::memcmp(cursor.take(4), expected, 4) == 0;
}

uint32_t le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Note 2: a reference of the file into table t as one of this zone set; false when it names no
// record in use.
bool translate(uint8_t reference[4], const BinaryLayout &file, int32_t t) {
  const uint32_t r = window_type_reference(reference);
  if (r == 0) return true;
  const ZoneTableInfo &table = zone_tables[t];
  const uint32_t base = file.table_bases[t];
  if (r < base) return false;
  const uint32_t offset = r - base;
  if (offset % table.record_size != 0 || offset / table.record_size >= file.table_counts[t]) return false;
  set_window_type_reference(reference, table.base + offset);
  return true;
}

}  // namespace

extern "C" int32_t binary_layout_decode(const uint8_t *data, size_t size, BinaryLayout *out,
                                        size_t *place) {
  if (place != nullptr) *place = 0;
  if (data == nullptr || out == nullptr) return BINARY_LAYOUT_TRUNCATED;
  Cursor cursor(data, size);
  std::memset(out, 0, sizeof *out);
  // Definition part.
  if (!magic(cursor, binary_layout_definition_magic)) return fail(BINARY_LAYOUT_BAD_MAGIC, cursor, place);
  if (!cursor.has(2)) return fail(BINARY_LAYOUT_TRUNCATED, cursor, place);
  out->definition_length = static_cast<uint16_t>(cursor.be16());
  uint8_t stream[DEFINITION_BLOCKS * DEFINITION_BLOCK_SIZE];
  const int32_t row_bits = 8 * DEFINITION_BLOCK_SIZE;
  for (int32_t b = 0; b < DEFINITION_BLOCKS; ++b) {
    if (!cursor.has(2)) return fail(BINARY_LAYOUT_TRUNCATED, cursor, place);
    const uint32_t bytes = cursor.be16();
    if (!cursor.has(bytes)) return fail(BINARY_LAYOUT_TRUNCATED, cursor, place);
    const size_t block_start = cursor.pos();
    const uint8_t *codes = cursor.take(bytes);
    uint8_t *row = stream + b * DEFINITION_BLOCK_SIZE;
    const int32_t used = packbits_decode_row(codes, 0, static_cast<int32_t>(8 * bytes), row, 0,
                                             &row_bits, nullptr);
    if (used != static_cast<int32_t>(8 * bytes)) {
      if (place != nullptr) *place = block_start;
      return BINARY_LAYOUT_BAD_BLOCK;
    }
    for (int32_t i = 0; i < DEFINITION_BLOCK_SIZE; ++i) row[i] ^= BINARY_LAYOUT_MASK;
  }
  for (size_t i = DEFINITION_STREAM_SIZE; i < sizeof stream; ++i) {
    if (stream[i] != 0) return fail(BINARY_LAYOUT_BAD_PADDING, cursor, place);
  }
  if (!magic(cursor, binary_layout_definition_magic)) return fail(BINARY_LAYOUT_BAD_MAGIC, cursor, place);
  // The stream: header, name area, six tables behind their heads.
  const uint8_t *s = stream;
  std::memcpy(out->header, s, LAYOUT_HEADER_SIZE);
  s += LAYOUT_HEADER_SIZE;
  std::memcpy(out->name_area, s, LAYOUT_NAME_AREA_SIZE);
  s += LAYOUT_NAME_AREA_SIZE;
  uint32_t length = DEFINITION_FIXED_LENGTH;
  size_t area = 0;
  for (int32_t t = 0; t < ZONE_TABLE_COUNT; ++t) {
    const ZoneTableInfo &table = zone_tables[t];
    out->table_counts[t] = static_cast<uint16_t>(s[0] << 8 | s[1]);
    out->table_bases[t] = le32(s + 2);
    s += 6;
    if (out->table_counts[t] > table.records) return fail(BINARY_LAYOUT_BAD_LENGTH, cursor, place);
    length += out->table_counts[t] * table.record_size;
    std::memcpy(out->tables + area, s, table.records * table.record_size);
    area += table.records * table.record_size;
    s += table.records * table.record_size;
  }
  if (length != out->definition_length) return fail(BINARY_LAYOUT_BAD_LENGTH, cursor, place);
  // Zone part.
  if (!magic(cursor, binary_layout_zone_magic)) return fail(BINARY_LAYOUT_BAD_MAGIC, cursor, place);
  if (!cursor.has(4)) return fail(BINARY_LAYOUT_TRUNCATED, cursor, place);
  out->version = static_cast<uint16_t>(cursor.be16());
  if (out->version != (out->header[0] | out->header[1] << 8)) return fail(BINARY_LAYOUT_BAD_VERSION, cursor, place);
  if (cursor.be16() != sizeof(Layout)) return fail(BINARY_LAYOUT_BAD_LENGTH, cursor, place);
  if (!cursor.has(sizeof(Layout))) return fail(BINARY_LAYOUT_TRUNCATED, cursor, place);
  std::memcpy(&out->layout, cursor.take(sizeof(Layout)), sizeof(Layout));
  if (!magic(cursor, binary_layout_zone_magic)) return fail(BINARY_LAYOUT_BAD_MAGIC, cursor, place);
  if (cursor.pos() != cursor.size()) return fail(BINARY_LAYOUT_TRAILING_BYTES, cursor, place);
  return 0;
}

extern "C" int32_t binary_layout_apply(const BinaryLayout *decoded) {
  if (decoded == nullptr || !zone_set_consistent(&decoded->layout)) return -1;
  for (int32_t t = 0; t < ZONE_TABLE_COUNT; ++t) {
    if (decoded->table_counts[t] > zone_tables[t].records) return -1;
  }
  for (int32_t i = 0; i < decoded->layout.window_count; ++i) {
    if (decoded->layout.windows[i].type >= decoded->table_counts[0]) return -1;
  }
  static BinaryLayout copy;
  copy = *decoded;
  WindowType *types = reinterpret_cast<WindowType *>(copy.tables);
  for (int32_t i = 0; i < LAYOUT_MAX_TYPES; ++i) {
    if (!translate(types[i].enclosing, copy, 0)) return -1;
    for (uint8_t *reference : types[i].parameters) {
      if (!translate(reference, copy, 1)) return -1;
    }
  }
  if (alloc_zone_set(0) != 0) return -1;
  std::memcpy(document_state().zone_set.header, copy.header, LAYOUT_HEADER_SIZE);
  std::memcpy(document_state().zone_set.name_area, copy.name_area, LAYOUT_NAME_AREA_SIZE);
  std::memcpy(document_state().zone_set.table_counts, copy.table_counts, sizeof document_state().zone_set.table_counts);
  std::memcpy(reinterpret_cast<uint8_t *>(document_state().zone_set.block) + sizeof(Layout), copy.tables, sizeof copy.tables);
  std::memcpy(&document_state().zone_set.block->layout, &copy.layout, sizeof(Layout));
  return 0;
}
