// Tests of the binary layout file: its bytes against the format (the blocks decoded by libtiff
// as PackBits strips), the checked reader against the writer, and failed saves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tiffio.h>

#include "app/document/document_state.h"
#include "app/document/zones/binary_layout_file.h"
#include "app/document/zones/tests/zones_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Saves zone sets through the real writer and judges the bytes from two independent sides. One
// test composes the expected definition stream itself and lets libtiff unpack the blocks, so an
// error shared by writer and reader cannot hide. The others feed saved bytes to the checked
// reader, whole, cut short or with one byte changed, and apply a decoded layout to a fresh zone
// set. All tests work on the global document state, so what they add or free there decides what
// the next save or apply sees.
class BinaryLayoutFileTest : public ZonesTest {
 protected:
  std::string path(const char *name) { return dir_ + "/" + name; }
  Bytes saved(const char *name) {
    // EXPECT rather than ASSERT, because a gtest ASSERT may only stand in a function returning
    // void. A failed save is therefore reported and the read still runs.
    EXPECT_EQ(binary_layout_save(path(name).c_str()), 0);
    const std::string s = file_bytes(path(name));
    return Bytes(s.begin(), s.end());
  }
  // One PackBits block decoded by libtiff: the payload stored as the one strip of a bilevel
  // image of one row of 2,048 pixels.
  Bytes libtiff_decode(const uint8_t *payload, size_t size) {
    const std::string file = path("block.tif");
    TIFF *out = TIFFOpen(file.c_str(), "w");
    if (out == nullptr) return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 2048);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1);
    // The raw call stores the payload without encoding it again, so the later encoded read runs
    // libtiff's own PackBits decoder over the writer's bytes.
    TIFFWriteRawStrip(out, 0, const_cast<uint8_t *>(payload), static_cast<tmsize_t>(size));
    TIFFClose(out);
    TIFF *in = TIFFOpen(file.c_str(), "r");
    if (in == nullptr) return {};
    Bytes row(256);
    const tmsize_t got = TIFFReadEncodedStrip(in, 0, row.data(), static_cast<tmsize_t>(row.size()));
    TIFFClose(in);
    // One row of 2,048 one-bit pixels is 256 bytes. A short or failed decode gives an empty
    // vector, which the caller's size check turns into a failure.
    if (got != 256) return {};
    return row;
  }
};

// The definition stream of the current zone set, composed here from the format.
Bytes expected_stream() {
  Bytes s(document_state().zone_set.header, document_state().zone_set.header + LAYOUT_HEADER_SIZE);
  s.insert(s.end(), document_state().zone_set.name_area, document_state().zone_set.name_area + LAYOUT_NAME_AREA_SIZE);
  const uint8_t *block = reinterpret_cast<const uint8_t *>(document_state().zone_set.block);
  for (int t = 0; t < ZONE_TABLE_COUNT; ++t) {
    const ZoneTableInfo &table = zone_tables[t];
    const uint16_t count = document_state().zone_set.table_counts[t];
    // The byte order is mixed: the count goes high byte first, the base low byte first. A count of
    // 3 gives 00 03.
    const uint8_t head[6] = {static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count),
                             static_cast<uint8_t>(table.base), static_cast<uint8_t>(table.base >> 8),
                             static_cast<uint8_t>(table.base >> 16), static_cast<uint8_t>(table.base >> 24)};
    s.insert(s.end(), head, head + 6);
    // The whole table is copied, unused records included, so the stream has the same length
    // however many types are in use.
    s.insert(s.end(), block + table.offset, block + table.offset + table.records * table.record_size);
  }
  return s;
}

TEST_F(BinaryLayoutFileTest, DefaultTypesWithoutWindows) {
  const Bytes file = saved("default.lay");
  keep_seed("binary", "default.lay", std::string(file.begin(), file.end()));
  ASSERT_GT(file.size(), 6u);
  // The four magic bytes, then the definition length high byte first: 0x0179 is 377, which is 149
  // + 3 x 76 for the three default types. It is not the stream's length, checked below as 6,361.
  const Bytes start = {0x36, 0xB2, 0xE6, 0xCA, 0x01, 0x79};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), start);
  Bytes stream = expected_stream();
  ASSERT_EQ(stream.size(), 6361u);
  // The last block is filled up with zeros: 25 x 256 is 6,400, so 39 bytes are added.
  stream.resize(6400, 0);
  size_t pos = 6;
  int smallest_block = 1000;
  for (int b = 0; b < 25; ++b) {
    ASSERT_LE(pos + 2, file.size());
    // A block starts with its packed length in two bytes, high byte first. The check before this
    // line keeps both bytes inside the file.
    const size_t n = static_cast<size_t>(file[pos] << 8 | file[pos + 1]);
    pos += 2;
    ASSERT_LE(pos + n, file.size()) << "block " << b;
    Bytes row = libtiff_decode(file.data() + pos, n);
    ASSERT_EQ(row.size(), 256u) << "block " << b;
    // The mask was applied before packing, so it comes off after unpacking. Zero bytes are packed
    // as runs of the mask's value.
    for (uint8_t &v : row) v ^= BINARY_LAYOUT_MASK;
    EXPECT_EQ(row, Bytes(stream.begin() + b * 256, stream.begin() + (b + 1) * 256)) << "block " << b;
    smallest_block = std::min<int>(smallest_block, static_cast<int>(n));
    pos += n;
  }
  // A PackBits run covers at most 128 bytes and takes two, so 256 equal bytes need 2 x 2 = 4.
  EXPECT_LE(smallest_block, 4);  // 256 equal bytes after masking: two runs
  // The opening magic again, a second magic, version 1 and the layout length 0x29BA, which is
  // 10,682, both high byte first.
  const Bytes zone_head = {0x36, 0xB2, 0xE6, 0xCA, 0x64, 0x3C, 0x63, 0xEA, 0x00, 0x01, 0x29, 0xBA};
  ASSERT_EQ(file.size(), pos + 12 + sizeof(Layout) + 4);
  EXPECT_EQ(Bytes(file.begin() + pos, file.begin() + pos + 12), zone_head);
  EXPECT_EQ(std::memcmp(file.data() + pos + 12, layout(), sizeof(Layout)), 0);
  const Bytes end = {0x64, 0x3C, 0x63, 0xEA};
  EXPECT_EQ(Bytes(file.end() - 4, file.end()), end);
}

TEST_F(BinaryLayoutFileTest, ReaderGivesBackWhatWasWritten) {
  ASSERT_EQ(add(0, {100, 200, 900, 400}, 1, "<p>", "</p>"), 0);
  ASSERT_EQ(add(1, {0, 500, 300, 700, 100, 900}, 2), 1);
  std::snprintf(document_state().zone_set.name_area, 25, "Invoices");
  // The count is raised in the same step, so the new record is index 3 and counts as in use when
  // the set is saved.
  WindowType &notes = document_state().zone_set.block->types[document_state().zone_set.table_counts[0]++];
  std::snprintf(notes.display_name, sizeof notes.display_name, "Notes");
  notes.rule_flags = RULE_INSIDE_ENCLOSING;
  // A reference is the table's base plus a byte offset. One record size past the base names record
  // 1, the index expected back after the apply.
  set_window_type_reference(notes.enclosing, zone_tables[0].base + sizeof(WindowType));
  const Bytes file = saved("two.lay");
  keep_seed("binary", "two.lay", std::string(file.begin(), file.end()));
  static BinaryLayout decoded;
  size_t place = 0;
  ASSERT_EQ(binary_layout_decode(file.data(), file.size(), &decoded, &place), 0);
  EXPECT_EQ(decoded.definition_length, 149 + 4 * 76);
  EXPECT_EQ(std::memcmp(&decoded.layout, layout(), sizeof(Layout)), 0);
  EXPECT_STREQ(decoded.name_area, "Invoices");
  EXPECT_EQ(decoded.table_counts[0], 4);
  EXPECT_EQ(decoded.version, 1);
  // Applied to a fresh zone set, the windows and types come back.
  free_zone_set();
  ASSERT_EQ(binary_layout_apply(&decoded), 0);
  ASSERT_NE(layout(), nullptr);
  EXPECT_EQ(layout()->window_count, 2);
  EXPECT_STREQ(layout()->markup + layout()->windows[0].start_markup, "<p>");
  EXPECT_EQ(window_type_enclosing(&document_state().zone_set.block->types[3]), 1);
  // References that name no record in use refuse the file.
  BinaryLayout bad = decoded;
  // Record 9 lies past the four in use. The offset is taken from the base stored in the decoded
  // file, the one its references are relative to.
  set_window_type_reference(reinterpret_cast<WindowType *>(bad.tables)[3].enclosing,
                            bad.table_bases[0] + 9 * sizeof(WindowType));
  EXPECT_EQ(binary_layout_apply(&bad), -1);
  // Starts again from the good copy, so that the coordinate index is the only thing wrong.
  bad = decoded;
  bad.layout.windows[1].first_coordinate = 3;
  EXPECT_EQ(binary_layout_apply(&bad), -1);
}

TEST_F(BinaryLayoutFileTest, ReaderRefusesDamagedFiles) {
  const Bytes file = saved("d.lay");
  static BinaryLayout decoded;
  size_t place = 0;
  // Every cut of the file is refused as truncated, with a place inside it.
  for (size_t size = 0; size < file.size(); size += (size < 64 ? 1 : 97)) {
    const int32_t answer = binary_layout_decode(file.data(), size, &decoded, &place);
    EXPECT_EQ(answer, size < 4 ? BINARY_LAYOUT_BAD_MAGIC : BINARY_LAYOUT_TRUNCATED) << size;
    EXPECT_LE(place, size);
  }
  struct Damage {
    const char *name;
    size_t offset;
    uint8_t value;
    int32_t answer;
  };
  const size_t first_block = 6;
  // Counted back from the end: the closing magic, the layout, and eight bytes for second magic,
  // version and length. This is four bytes after the last block, past the repeated opening magic.
  const size_t zone_part = file.size() - 4 - sizeof(Layout) - 8;
  // Changing the low byte of the first block's length leaves it within the file but wrong for its
  // data. Changing the high byte claims at least 65,280 bytes, more than the file holds.
  const Damage damages[] = {
      {"magic", 0, 0x37, BINARY_LAYOUT_BAD_MAGIC},
      {"definition length", 5, 0x7A, BINARY_LAYOUT_BAD_LENGTH},
      {"block length", first_block + 1, 0xFF, BINARY_LAYOUT_BAD_BLOCK},
      {"block beyond the file", first_block, 0xFF, BINARY_LAYOUT_TRUNCATED},
      {"zone magic", zone_part, 0x00, BINARY_LAYOUT_BAD_MAGIC},
      {"version", zone_part + 5, 0x02, BINARY_LAYOUT_BAD_VERSION},
      {"layout length", zone_part + 7, 0xBB, BINARY_LAYOUT_BAD_LENGTH},
      {"closing magic", file.size() - 1, 0x00, BINARY_LAYOUT_BAD_MAGIC},
  };
  for (const Damage &d : damages) {
    // A fresh copy for each case keeps the damages from adding up, so the answer belongs to one
    // byte.
    Bytes copy = file;
    copy[d.offset] = d.value;
    keep_seed("binary", std::string("damaged-") + d.name + ".lay", std::string(copy.begin(), copy.end()));
    EXPECT_EQ(binary_layout_decode(copy.data(), copy.size(), &decoded, &place), d.answer) << d.name;
  }
  Bytes longer = file;
  longer.push_back(0);
  EXPECT_EQ(binary_layout_decode(longer.data(), longer.size(), &decoded, &place),
            BINARY_LAYOUT_TRAILING_BYTES);
  // The place reported is the offset of the first surplus byte.
  EXPECT_EQ(place, file.size());
}

TEST_F(BinaryLayoutFileTest, FailedSavesLeaveNothingNew) {
  EXPECT_EQ(binary_layout_save((dir_ + "/no-such-folder/x.lay").c_str()), -1);
  EXPECT_EQ(file_bytes(dir_ + "/no-such-folder/x.lay"), "");
  const Bytes empty = saved("keep.lay");
  ASSERT_EQ(add(1, {0, 0, 50, 50}, 1), 0);
  const Bytes before = saved("keep.lay");  // over an existing file: replaced
  EXPECT_NE(before, empty);
  ASSERT_EQ(add(0, {100, 200, 900, 400}, 1), 1);
  // Takes an undo snapshot first, so the check at the end can tell whether the failed save
  // released it.
  ASSERT_EQ(layout_snapshot(nullptr), 0);
  const int32_t answer =
      with_file_size_limit(4000, [&] { return binary_layout_save(path("keep.lay").c_str()); });
  EXPECT_EQ(answer, -1);
  const std::string after = file_bytes(path("keep.lay"));
  EXPECT_EQ(Bytes(after.begin(), after.end()), before);
  EXPECT_NE(document_state().zone_set.snapshot, nullptr);  // kept: nothing was saved
  // Searching backwards from position 0 matches only at the start of a name. The dot after the
  // target's name leaves out the target itself and finds temporary files beside it.
  for (const std::string &f : files_in_dir()) EXPECT_EQ(f.rfind("keep.lay.", 0), std::string::npos) << f;
}

}  // namespace
