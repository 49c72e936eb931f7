// The image file reader: TIFF files written by libtiff in every compression it reads, both byte
// orders and many strip layouts, read row for row; random access; pages of a multi-page TIFF;
// Windows bitmaps and Sun raster files; the refusals and reports of unsupported and damaged
// files, which must never make the reader read or write outside its buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include <tiffio.h>

#include "app/foundation/imagefiles/image_reader.h"
#include "app/foundation/imagefiles/image_writer.h"
#include "app/foundation/imagefiles/tests/imagefiles_test_support.h"
#include "app/foundation/memory.h"
#include "platform/imaging/codecs/byte_rle_codec.h"
#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v, low byte first. The two bytes must already exist, since neither
// this nor put32 grows the vector, and higher bits are dropped.
void put16(Bytes &b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Splits v into halves and stores the low half first: put32(b, 4, 8) leaves 08 00 00 00.
void put32(Bytes &b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A little-endian TIFF made by hand, for layouts libtiff does not write.
struct TiffBuild {
  int32_t width = 0, height = 0;
  // Defaults describe an uncompressed picture of one sample of one bit per pixel, so tests name
  // just what differs. Photometric 0 means that 0 is white.
  uint32_t compression = 1, photometric = 0, spp = 1, bps = 1;
  // Zero leaves tag 278 out of the directory. By the TIFF standard the whole picture is then one
  // strip.
  int32_t rows_per_strip = 0;
  // Strip bytes exactly as they are to stand in the file, already coded if compression says so.
  // build_tiff copies them and does not compare them with the width, height or compression.
  std::vector<Bytes> strips;
  bool reverse_placement = false;  // strips stored last first, with gaps between them
  bool omit_counts = false;
  // TIFF field type of the byte counts: 4 is LONG with four bytes each, 3 is SHORT with two.
  uint32_t counts_type = 4;
  // If it is not empty, it needs one entry for every strip, because build_tiff then takes all
  // counts from here. That lets a file state a size that its data does not have.
  std::vector<uint32_t> counts;  // empty: the real sizes
};

// Sets the fields that describe the pixels. The strips and their layout stay at their defaults for
// the caller to fill in before build_tiff.
TiffBuild tiff_of(int32_t width, int32_t height, uint32_t compression = 1,
                  uint32_t photometric = 0, uint32_t spp = 1, uint32_t bps = 1) {
  TiffBuild t;
  t.width = width;
  t.height = height;
  t.compression = compression;
  t.photometric = photometric;
  t.spp = spp;
  t.bps = bps;
  return t;
}

// Lays the file out as an 8-byte header, one directory at offset 8, an array of n offsets, an
// array of n byte counts, 64 spare bytes and then the strips. The strips are placed before the
// directory is written, because its entries need their final offsets. With one strip and neither
// tag 278 nor 279 there are 7 entries: the directory takes 2 + 84 + 4 = 90 bytes, the arrays start
// at 98 and the first strip at 98 + 8 + 64 + 16 = 186.
Bytes build_tiff(const TiffBuild &t) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const uint32_t n = static_cast<uint32_t>(t.strips.size());
  // TIFF wants the entries in ascending tag order. The optional tags 278 and 279 are higher than
  // those listed here, so appending them keeps the order. The value of 273 is a placeholder until
  // the strips have their places.
  std::vector<Entry> entries = {{256, 4, 1, static_cast<uint32_t>(t.width)},
                                {257, 4, 1, static_cast<uint32_t>(t.height)},
                                {258, 3, 1, t.bps},
                                {259, 3, 1, t.compression},
                                {262, 3, 1, t.photometric},
                                {273, 4, n, 0},
                                {277, 3, 1, t.spp}};
  if (t.rows_per_strip > 0) entries.push_back({278, 4, 1, static_cast<uint32_t>(t.rows_per_strip)});
  if (!t.omit_counts) entries.push_back({279, static_cast<uint16_t>(t.counts_type), n, 0});
  const size_t ifd_size = 2 + 12 * entries.size() + 4;
  const size_t arrays = 8 + ifd_size;
  // Room for both arrays is reserved even where a value ends up inside its entry. The zero fill
  // also supplies the link to the next directory, and zero there ends the chain of pages.
  Bytes out(arrays + 8 * n + 64, 0);
  // Strip data after the arrays, with 16 bytes of gap before each strip.
  std::vector<uint32_t> offsets(n);
  size_t pos = out.size();
  for (uint32_t k = 0; k < n; ++k) {
    // k counts places in the file and s is the strip that goes there. With six strips in reverse,
    // strip 5 is stored first and strip 0 last, so the offsets fall as the strip number rises.
    const uint32_t s = t.reverse_placement ? n - 1 - k : k;
    pos += 16;
    offsets[s] = static_cast<uint32_t>(pos);
    // The fill byte also covers the 16-byte gap before the strip. A reader that runs from one
    // strip straight into the next meets 0x77 bytes instead of valid data.
    out.resize(pos + t.strips[s].size(), 0x77);
    std::copy(t.strips[s].begin(), t.strips[s].end(), out.begin() + static_cast<long>(pos));
    pos += t.strips[s].size();
  }
  out[0] = 'I';
  out[1] = 'I';
  put16(out, 2, 42);
  put32(out, 4, 8);
  put16(out, 8, static_cast<uint32_t>(entries.size()));
  const int csize = t.counts_type == 3 ? 2 : 4;
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry e = entries[i];
    const size_t at = 10 + 12 * i;
    // A single LONG fits into the 4-byte value field, so one strip has its offset right in the
    // entry. With more strips the field holds the address of the offset array.
    if (e.tag == 273) e.value = n == 1 ? offsets[0] : static_cast<uint32_t>(arrays);
    if (e.tag == 279) {
      const size_t field = at + 8;
      // Values that take four bytes or fewer belong in the entry itself: one LONG, or two SHORTs
      // at 2 * 2 = 4 bytes. Larger sets go behind the n offsets, at arrays + 4 * n.
      const size_t where = n * csize <= 4 ? field : arrays + 4 * n;
      for (uint32_t s = 0; s < n; ++s) {
        const uint32_t c = t.counts.empty() ? static_cast<uint32_t>(t.strips[s].size()) : t.counts[s];
        if (csize == 2)
          put16(out, where + 2 * s, c);
        else
          put32(out, where + 4 * s, c);
      }
      put16(out, at, e.tag);
      put16(out, at + 2, e.type);
      put32(out, at + 4, e.count);
      // When the counts stand in the entry, this field already holds them, and writing an address
      // would destroy them.
      if (where != field) put32(out, field, static_cast<uint32_t>(where));
      continue;
    }
    put16(out, at, e.tag);
    put16(out, at + 2, e.type);
    put32(out, at + 4, e.count);
    if (e.type == 3 && e.count == 1)
      put16(out, at + 8, e.value);
    else
      put32(out, at + 8, e.value);
  }
  // Runs after the directory is complete. With one strip the array stays zero, because the entry
  // carries the offset itself.
  if (n > 1)
    for (uint32_t s = 0; s < n; ++s) put32(out, arrays + 4 * s, offsets[s]);
  return out;
}

// Raw strips of a picture.
std::vector<Bytes> raw_strips(const Picture &p, int32_t rows_per_strip) {
  // Copies each strip as one block, which relies on the rows of a Picture lying directly behind
  // each other. The last strip holds what is left: 23 rows at 4 per strip give five strips of 4
  // rows and one of 3.
  std::vector<Bytes> strips;
  for (int32_t y = 0; y < p.height; y += rows_per_strip) {
    const int32_t rows = std::min(rows_per_strip, p.height - y);
    strips.emplace_back(p.row(y), p.row(y) + static_cast<size_t>(rows) * p.row_bytes());
  }
  return strips;
}

// Codes every row on its own, so no PackBits run crosses a row boundary, as TIFF demands, and then
// joins the codes of a strip without gaps. The strip division is the same as in raw_strips, which
// lets a test swap one for the other.
std::vector<Bytes> packbits_strips(const Picture &p, int32_t rows_per_strip) {
  std::vector<Bytes> strips;
  for (int32_t y = 0; y < p.height; y += rows_per_strip) {
    Bytes s;
    for (int32_t r = y; r < std::min(y + rows_per_strip, p.height); ++r) {
      // Twice the row size plus 8 leaves ample space, since PackBits adds about one byte for every
      // 128 in the worst case.
      Bytes code(static_cast<size_t>(p.row_bytes()) * 2 + 8);
      // The encoder's result is used as a length in bits, hence the division by 8 before the bytes
      // are appended.
      const int32_t bits = packbits_encode_row(p.row(r), 0, p.width, code.data(), 0,
                                               static_cast<int32_t>(code.size() * 8), 0);
      s.insert(s.end(), code.begin(), code.begin() + bits / 8);
    }
    strips.push_back(s);
  }
  return strips;
}

// Adds nothing to the shared fixture; it just gives these tests a suite name of their own.
class ImageReaderTest : public ImageFilesTest {};

TEST_F(ImageReaderTest, ReadsLibtiffFilesRowForRow) {
  // 333 is not a multiple of 8, so the last byte of a row is partly unused. 257 rows leave short
  // last strips: strips of 16 end with 1 row, strips of 5 with 2 and strips of 7 with 5.
  const Picture page = make_picture(333, 257, 1);
  // One picture is expected back from all cases, so byte order, fill order and min-is-black
  // storage have to be undone by the reader and may not show in the rows.
  const struct {
    const char *name;
    TiffOptions o;
  } cases[] = {
      {"none", {COMPRESSION_NONE, 0, false}},
      {"none, strips of 16, big-endian", {COMPRESSION_NONE, 16, true}},
      {"none, min-is-black", {COMPRESSION_NONE, 40, false, false, 1}},
      {"packbits, one strip", {COMPRESSION_PACKBITS, 257, false}},
      {"packbits, strips of 5, big-endian", {COMPRESSION_PACKBITS, 5, true}},
      {"packbits, one row per strip", {COMPRESSION_PACKBITS, 1, false}},
      {"modified Huffman", {COMPRESSION_CCITTRLE, 0, false}},
      {"modified Huffman, strips of 7, big-endian", {COMPRESSION_CCITTRLE, 7, true}},
      {"group 4, one strip", {COMPRESSION_CCITTFAX4, 257, false}},
      {"group 4, strips of 16, big-endian", {COMPRESSION_CCITTFAX4, 16, true}},
      {"group 4, one row per strip", {COMPRESSION_CCITTFAX4, 1, false}},
      {"group 4, lsb fill order", {COMPRESSION_CCITTFAX4, 30, false, true}},
      {"packbits, lsb fill order", {COMPRESSION_PACKBITS, 30, true, true}},
  };
  for (const auto &c : cases) {
    const std::string file = path("libtiff.tif");
    ASSERT_TRUE(write_tiff(file, {page}, c.o)) << c.name;
    Picture back;
    int32_t dpi = 0;
    EXPECT_EQ(read_through_source(file, &back, -2, &dpi), 0) << c.name;
    EXPECT_TRUE(back == page) << c.name;
    EXPECT_EQ(dpi, 300) << c.name;
    // A good file must leave no report. take_reports also empties the list, which keeps the cases
    // independent of each other.
    EXPECT_EQ(take_reports(), std::vector<int>{}) << c.name;
  }
}

TEST_F(ImageReaderTest, ManyStripsAndRandomAccessGiveTheSameRows) {
  // 1100 rows at one row per strip need 1100 strips, while the single-strip cases have no entry
  // point except row 0. Together they cover both ways to reach a row.
  const Picture page = make_picture(260, 1100, 2);
  const struct {
    const char *name;
    TiffOptions o;
  } cases[] = {
      {"packbits, 1100 strips", {COMPRESSION_PACKBITS, 1, false}},
      {"group 4, 1100 strips", {COMPRESSION_CCITTFAX4, 1, true}},
      {"group 4, one strip", {COMPRESSION_CCITTFAX4, 1100, false}},
      {"modified Huffman, one strip", {COMPRESSION_CCITTRLE, 1100, false}},
      {"none, 3 rows per strip", {COMPRESSION_NONE, 3, false}},
  };
  // A fixed seed gives the same rows in every run, so a failure can be repeated.
  std::mt19937 rng(4);
  for (const auto &c : cases) {
    const std::string file = path("many.tif");
    ASSERT_TRUE(write_tiff(file, {page}, c.o)) << c.name;
    ImageSource *s = image_file_create(file.c_str(), 0, 0x1001);
    ASSERT_EQ(s->ops->open(s, nullptr), 0) << c.name;
    const int32_t bpr = s->info->bytes_per_row;
    // Covers the last row, the first, a step back from 512 to 511, a skip to 513 and the backward
    // run 3, 2, 1. Group 4 codes each row against the one above it, so going backwards inside a
    // strip cannot simply continue the decoding.
    std::vector<int32_t> order = {1099, 0, 512, 511, 513, 3, 2, 1, 700, 699, 1098};
    for (int i = 0; i < 30; ++i) order.push_back(static_cast<int32_t>(rng() % 1100));
    for (int32_t y : order) {
      // A new zeroed buffer for each row, so a row that was not delivered cannot pass on bytes
      // left from the one before.
      Bytes row(static_cast<size_t>(bpr));
      ASSERT_EQ(s->ops->seek(s, y), 0) << c.name << " row " << y;
      ASSERT_EQ(s->ops->get_row(s, row.data(), 1, 0), 1) << c.name << " row " << y;
      EXPECT_EQ(0, std::memcmp(row.data(), page.row(y), static_cast<size_t>(page.row_bytes())))
          << c.name << " row " << y;
    }
    // Several rows in one call, spaced apart in the destination.
    ASSERT_EQ(s->ops->seek(s, 1090), 0);
    Bytes rows(static_cast<size_t>(bpr + 3) * 20, 0);
    EXPECT_EQ(s->ops->get_row(s, rows.data(), 20, bpr + 3), 10) << c.name;
    EXPECT_EQ(0, std::memcmp(rows.data() + 9 * (bpr + 3), page.row(1099),
                             static_cast<size_t>(page.row_bytes())));
    // The position just behind the last row is a legal target, and one row further is refused. For
    // the 1100 rows here the limit lies between 1100 and 1101.
    EXPECT_EQ(s->ops->seek(s, 1100), 0);
    EXPECT_EQ(s->ops->seek(s, 1101), IMAGE_READ_NOT_OPEN);
    image_file_destroy(s);
    EXPECT_EQ(take_reports(), std::vector<int>{}) << c.name;
  }
}

TEST_F(ImageReaderTest, MultiPageTiffGivesItsPagesInOrder) {
  // Each page has its own size and seed, so taking the wrong page cannot go unnoticed.
  const std::vector<Picture> pages = {make_picture(200, 120, 10), make_picture(150, 90, 11),
                                      make_picture(310, 60, 12)};
  const std::string file = path("pages.tif");
  ASSERT_TRUE(write_tiff(file, pages, TiffOptions{COMPRESSION_CCITTFAX4, 0, false}));
  for (int32_t n = 0; n < 3; ++n) {
    Picture back;
    EXPECT_EQ(read_through_source(file, &back, n), 0) << n;
    EXPECT_TRUE(back == pages[static_cast<size_t>(n)]) << n;
  }
  // Pages count from 0, so page 3 is one past the end. The three good reads before it add no
  // reports, which is why the list holds just the two of this refusal.
  Picture none;
  EXPECT_EQ(read_through_source(file, &none, 3), IMAGE_READ_BAD_FILE);
  EXPECT_EQ(take_reports(), (std::vector<int>{6208, 6186}));
}

TEST_F(ImageReaderTest, UnsupportedTiffsAreRefusedAfterTheirReports) {
  const Picture page = make_picture(64, 40, 3);
  // Each file is written by libtiff and valid in itself; the compression alone causes the refusal.
  // The last two cases differ only in the final option, one- or two-dimensional coding.
  const struct {
    const char *name;
    TiffOptions o;
    std::vector<int> reports;
  } cases[] = {
      {"LZW", {COMPRESSION_LZW}, {6209, 6186}},
      {"CCITT T.4 one-dimensional", {COMPRESSION_CCITTFAX3, 0, false, false, 0, 0}, {6209, 6186}},
      {"CCITT T.4 two-dimensional", {COMPRESSION_CCITTFAX3, 0, false, false, 0, 1}, {6209, 6186}},
  };
  for (const auto &c : cases) {
    const std::string file = path("refused.tif");
    ASSERT_TRUE(write_tiff(file, {page}, c.o)) << c.name;
    Picture back;
    EXPECT_EQ(read_through_source(file, &back), IMAGE_READ_BAD_FILE) << c.name;
    EXPECT_EQ(take_reports(), c.reports) << c.name;
  }
  // Eight bits per sample, and three samples per pixel.
  TiffBuild grey = tiff_of(16, 2, 1, 1, 1, 8);
  grey.strips = {Bytes(32, 0x80)};
  ASSERT_TRUE(write_file(path("grey.tif"), build_tiff(grey)));
  // Three samples of one bit make 16 * 3 = 48 bits or 6 bytes per row, 12 for both rows. One bit
  // per sample alone is therefore not enough to be accepted.
  TiffBuild rgb = tiff_of(16, 2, 1, 2, 3, 1);
  rgb.strips = {Bytes(12, 0)};
  ASSERT_TRUE(write_file(path("rgb.tif"), build_tiff(rgb)));
  for (const char *name : {"grey.tif", "rgb.tif"}) {
    Picture back;
    EXPECT_EQ(read_through_source(path(name), &back), IMAGE_READ_BAD_FILE) << name;
    // The compression is one the reader knows, so a different report from that of the files above
    // is expected, and just one.
    EXPECT_EQ(take_reports(), std::vector<int>{6187}) << name;
  }
}

TEST_F(ImageReaderTest, HandMadeStripLayouts) {
  const Picture page = make_picture(77, 23, 5);
  struct Case {
    const char *name;
    TiffBuild build;
    int32_t result;
    std::vector<int> reports;
  };
  // Has neither tag 278 nor 279, so the reader must work out both the rows and the size of the
  // only strip.
  TiffBuild no_counts = tiff_of(77, 23);
  no_counts.strips = raw_strips(page, 23);
  no_counts.omit_counts = true;
  // Six strips with falling offsets. The reader has to go by the offset array and may not assume
  // that strips follow each other in the file.
  TiffBuild reversed = tiff_of(77, 23);
  reversed.rows_per_strip = 4;
  reversed.strips = raw_strips(page, 4);
  reversed.reverse_placement = true;
  // The copy keeps the strip height and the reversed placement; just the compression and the strip
  // data are replaced.
  TiffBuild reversed_packbits = reversed;
  reversed_packbits.compression = 32773;
  reversed_packbits.strips = packbits_strips(page, 4);
  // 23 rows at 12 per strip make two strips, of 12 and 11 rows, which is what lets the SHORT
  // counts fit into four bytes.
  TiffBuild short_counts = tiff_of(77, 23);
  short_counts.rows_per_strip = 12;
  short_counts.strips = raw_strips(page, 12);
  short_counts.counts_type = 3;  // two SHORT counts stand in the entry itself
  TiffBuild too_short = reversed_packbits;
  too_short.counts.clear();
  // All counts are filled in with the real sizes first, because build_tiff takes either every
  // count from this list or none.
  for (const Bytes &s : too_short.strips) too_short.counts.push_back(static_cast<uint32_t>(s.size()));
  // Strip 2 holds rows 8 to 11. Its data stays complete in the file, but the stated end comes 3
  // bytes early, so decoding those rows needs bytes beyond it.
  too_short.counts[2] -= 3;
  TiffBuild too_few = tiff_of(77, 23);
  too_few.rows_per_strip = 4;
  too_few.strips = raw_strips(page, 4);
  // Five strips of 4 rows cover 20 of the 23 rows. This is refused with a report of its own,
  // unlike the damaged count above.
  too_few.strips.pop_back();
  const Case cases[] = {
      {"one strip, no byte counts", no_counts, 0, {}},
      {"raw strips stored last first", reversed, 0, {}},
      {"packbits strips stored last first", reversed_packbits, 0, {}},
      {"byte counts in the entry", short_counts, 0, {}},
      {"a row crosses the end of its strip", too_short, IMAGE_READ_BAD_FILE, {6219, 6218}},
      {"fewer strips than rows need", too_few, IMAGE_READ_BAD_FILE, {6187}},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(write_file(path("made.tif"), build_tiff(c.build)));
    Picture back;
    EXPECT_EQ(read_through_source(path("made.tif"), &back), c.result) << c.name;
    // After a refusal the contents of back are not defined by this test, so they are not compared.
    if (c.result == 0) {
      EXPECT_TRUE(back == page) << c.name;
    }
    EXPECT_EQ(take_reports(), c.reports) << c.name;
  }
  // A strip offset of a signed type that comes out negative.
  Bytes negative = build_tiff(no_counts);
  // Steps through the 12-byte entries from the first one at offset 10. The offset tag is the
  // sixth, so the loop stops at 10 + 5 * 12 = 70 and does not run on into the strip data.
  for (size_t at = 10; at + 12 <= negative.size(); at += 12) {
    if (negative[at] == 0x11 && negative[at + 1] == 0x01) {  // tag 273
      // Type 9 is a signed LONG, so the stored FFFFFFF6 means -10. Taken as unsigned it would be a
      // position near 4 GB.
      put16(negative, at + 2, 9);
      put32(negative, at + 8, static_cast<uint32_t>(-10));
      break;
    }
  }
  ASSERT_TRUE(write_file(path("negative.tif"), negative));
  Picture back;
  EXPECT_EQ(read_through_source(path("negative.tif"), &back), IMAGE_READ_BAD_FILE);
  EXPECT_EQ(take_reports(), std::vector<int>{6187});

  // A chain of reduced images that leads back to itself: the search for a full page ends.
  Bytes loop = build_tiff(no_counts);
  // Reads the entry count that build_tiff stored, 7 for this file.
  const uint32_t entries = loop[8] | loop[9] << 8;
  for (size_t at = 10; at < 10 + 12 * entries; at += 12) {
    // Overwriting the entry in place keeps all offsets valid. With tag 277 gone, the standard's
    // default of one sample per pixel applies, so the page can still be read.
    if (loop[at] == 0x15 && loop[at + 1] == 0x01) {  // tag 277 becomes NewSubfileType 1
      put16(loop, at, 254);
      put16(loop, at + 2, 4);
      put32(loop, at + 8, 1);
    }
  }
  // The link to the next directory follows the entries, here at 10 + 12 * 7 = 94. The value 8
  // points back to this same directory.
  put32(loop, 10 + 12 * entries, 8);
  ASSERT_TRUE(write_file(path("loop.tif"), loop));
  // Page -1 asks for a search. It must stop although the chain never ends, and it gives the same
  // answer as a page that does not exist.
  EXPECT_EQ(read_through_source(path("loop.tif"), &back, -1), IMAGE_READ_BAD_FILE);
  EXPECT_EQ(take_reports(), (std::vector<int>{6208, 6186}));
  EXPECT_EQ(read_through_source(path("loop.tif"), &back, 0), 0);  // page 0 itself is readable
  EXPECT_TRUE(back == page);
}

// A Windows bitmap of 1 bit per pixel, bottom-up or top-down, with a 40- or 12-byte header and
// the palette order that makes the file store 1 = white or 1 = black.
Bytes make_bmp(const Picture &p, bool top_down, bool small_header, bool ones_are_white) {
  // Bitmap rows fill whole 32-bit words. For 101 pixels (101 + 31) / 32 = 4 words, which is 16
  // bytes.
  const int32_t stride = ((p.width + 31) / 32) * 4;
  const int header = small_header ? 12 : 40;
  const int entry = small_header ? 3 : 4;
  // The pixels follow the file header, the info header and two palette entries: 14 + 40 + 8 = 62,
  // or 14 + 12 + 6 = 32 with the small header.
  const size_t data = 14 + header + 2 * entry;
  Bytes b(data + static_cast<size_t>(stride) * p.height, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, static_cast<uint32_t>(data));
  put32(b, 14, static_cast<uint32_t>(header));
  if (small_header) {
    put16(b, 18, static_cast<uint32_t>(p.width));
    put16(b, 20, static_cast<uint32_t>(p.height));
    put16(b, 22, 1);
    put16(b, 24, 1);
  } else {
    put32(b, 18, static_cast<uint32_t>(p.width));
    put32(b, 22, static_cast<uint32_t>(top_down ? -p.height : p.height));
    put16(b, 26, 1);
    put16(b, 28, 1);
    // Resolution in pixels per metre, for about 300 dots per inch. The 12-byte header has no such
    // field.
    put32(b, 38, 11811);
    put32(b, 42, 11811);
  }
  const uint8_t dark[3] = {0, 0, 0}, light[3] = {255, 255, 255};
  const size_t pal = 14 + header;
  // Palette and pixel bits must change together. With ones_are_white, entry 1 is light and the
  // rows below are inverted, so both forms show the same picture.
  std::memcpy(&b[pal], ones_are_white ? dark : light, 3);
  std::memcpy(&b[pal + entry], ones_are_white ? light : dark, 3);
  for (int32_t y = 0; y < p.height; ++y) {
    // Of 37 rows, row 0 of a bottom-up file is stored at place 36 and row 36 at place 0.
    const int32_t stored = top_down ? y : p.height - 1 - y;
    uint8_t *row = &b[data + static_cast<size_t>(stored) * stride];
    // Only the picture's own bytes are copied; the padding up to the stride stays zero.
    for (int32_t i = 0; i < p.row_bytes(); ++i)
      row[i] = ones_are_white ? static_cast<uint8_t>(~p.row(y)[i]) : p.row(y)[i];
  }
  return b;
}

TEST_F(ImageReaderTest, WindowsBitmapsBottomUpAndTopDown) {
  const Picture page = make_picture(101, 37, 6);
  const struct {
    const char *name;
    bool top_down, small_header, ones_white;
  } cases[] = {
      {"bottom-up", false, false, true},
      {"top-down", true, false, true},
      {"12-byte header", false, true, true},
      {"dark entry 1", false, false, false},
  };
  for (const auto &c : cases) {
    ASSERT_TRUE(write_file(path("page.bmp"), make_bmp(page, c.top_down, c.small_header, c.ones_white)));
    Picture back;
    int32_t dpi = 0;
    EXPECT_EQ(read_through_source(path("page.bmp"), &back, -2, &dpi), 0) << c.name;
    EXPECT_TRUE(back == page) << c.name;
    if (!c.small_header) {
      // 11811 * 0.0254 = 299.9994, and the reader drops the fraction, so 299 is right here and not
      // 300.
      EXPECT_EQ(dpi, 299) << c.name;
    }
  }
  // Row 0 of a bottom-up bitmap is the last row stored.
  ImageSource *s = image_file_create(path("page.bmp").c_str(), 0, 0x1001);
  ASSERT_EQ(s->ops->open(s, nullptr), 0);
  EXPECT_EQ(s->info->bytes_per_row, 16);
  // For this bitmap the field holds stride times height, 16 * 37 = 592.
  EXPECT_EQ(s->info->lang_tag, 16u * 37u);
  image_file_destroy(s);
  EXPECT_EQ(take_reports(), std::vector<int>{});
}

// Writes a picture with the program's own writer.
bool write_own(const std::string &file, const Picture &p, int32_t type, int32_t compression,
               RowEncoder encoder) {
  FILE *f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return false;
  uint8_t buffer[2000];
  if (encoder == g4_encode_row && g4_encode_begin(mem_alloc_cb, mem_free_cb, p.width) != 0) return false;
  ImageWriter *w = image_writer_open(type, compression, encoder, buffer, sizeof buffer, p.width,
                                     p.height, 300, 300, f, mem_alloc_cb, mem_free_cb);
  bool ok = w != nullptr;
  // Stops at the first row that answers a negative value.
  for (int32_t y = 0; ok && y < p.height; ++y) ok = image_writer_put_row(w, p.row(y), y) >= 0;
  // The close call stands left of the && so that it also runs after a failed row. The fclose below
  // is placed the same way, and it can still bring out an error from buffered data.
  if (w != nullptr) ok = image_writer_close(w) == 0 && ok;
  if (encoder == g4_encode_row) g4_encode_end(mem_free_cb);
  return std::fclose(f) == 0 && ok;
}

TEST_F(ImageReaderTest, ReadsBackTheProgramsOwnFiles) {
  // Type, compression number and encoder belong together: 0 goes without an encoder, 1 with
  // PackBits, 5 with PCX and 11 with Group 4.
  const struct {
    const char *name;
    int32_t type, compression;
    RowEncoder encoder;
  } cases[] = {
      {"Sun raster", IMAGE_FILE_SUN, 0, nullptr},
      {"Sun raster Group 4", IMAGE_FILE_SUN, 11, g4_encode_row},
      {"TIFF uncompressed", IMAGE_FILE_TIFF, 0, nullptr},
      {"TIFF PackBits", IMAGE_FILE_TIFF, 1, packbits_encode_row},
      {"TIFF Group 4", IMAGE_FILE_TIFF, 11, g4_encode_row},
      {"PCX", IMAGE_FILE_PCX, 5, pcx_encode_row},
  };
  // The widths cover a single pixel, two that end within a byte (100 needs 13 bytes, 113 needs 15)
  // and one that fills its 310 bytes exactly.
  for (int32_t width : {1, 100, 113, 2480}) {
    const Picture page = make_picture(width, 50, static_cast<unsigned>(width));
    for (const auto &c : cases) {
      // The name has no extension and is the same for all formats, so the reader must tell the
      // format from the contents.
      ASSERT_TRUE(write_own(path("own"), page, c.type, c.compression, c.encoder)) << c.name;
      Picture back;
      EXPECT_EQ(read_through_source(path("own"), &back), 0) << c.name << " " << width;
      EXPECT_TRUE(back == page) << c.name << " " << width;
    }
  }
  // A PCX line of 100 pixels holds 14 bytes; the caller gets 13.
  ASSERT_TRUE(write_own(path("own.pcx"), make_picture(100, 5, 1), IMAGE_FILE_PCX, 5, pcx_encode_row));
  // A PCX header keeps the bytes per line as a 16-bit number at offset 66; 14 fits into its low
  // byte.
  EXPECT_EQ(read_file(path("own.pcx"))[66], 14);
  ImageSource *s = image_file_create(path("own.pcx").c_str(), 0, 0x1001);
  ASSERT_EQ(s->ops->open(s, nullptr), 0);
  EXPECT_EQ(s->info->bytes_per_row, 13);
  image_file_destroy(s);
  // Reading backwards through a Group 4 Sun raster file starts again at row 0 every step.
  const Picture page = make_picture(300, 64, 8);
  ASSERT_TRUE(write_own(path("g4.ras"), page, IMAGE_FILE_SUN, 11, g4_encode_row));
  s = image_file_create(path("g4.ras").c_str(), 0, 0x1001);
  ASSERT_EQ(s->ops->open(s, nullptr), 0);
  // Visits rows 63, 56 and so on down to 0, ten seeks in all, each of the later ones to a row
  // before the current position.
  for (int32_t y = 63; y >= 0; y -= 7) {
    Bytes row(static_cast<size_t>(s->info->bytes_per_row));
    ASSERT_EQ(s->ops->seek(s, y), 0);
    ASSERT_EQ(s->ops->get_row(s, row.data(), 1, 0), 1);
    EXPECT_EQ(0, std::memcmp(row.data(), page.row(y), static_cast<size_t>(page.row_bytes()))) << y;
  }
  image_file_destroy(s);
  EXPECT_EQ(take_reports(), std::vector<int>{});
}

TEST_F(ImageReaderTest, OpenFailuresAnswerTheirCodes) {
  const Picture page = make_picture(40, 10, 9);
  ASSERT_TRUE(write_own(path("g4.dc"), page, IMAGE_FILE_G4_HEADERED, 11, g4_encode_row));
  ASSERT_TRUE(write_file(path("text.txt"), Bytes{'h', 'e', 'l', 'l', 'o'}));
  ASSERT_TRUE(write_file(path("empty"), Bytes{}));
  // The first three files exist but have no readable format, and they are refused without a
  // report. The last case names an existing file too; there the flags cause the failure.
  const struct {
    const char *name;
    std::string file;
    uint32_t flags;
    int32_t result;
    std::vector<int> reports;
  } cases[] = {
      {"headered Group 4", path("g4.dc"), 0x1001, IMAGE_READ_BAD_FILE, {}},
      {"unknown bytes", path("text.txt"), 0x1001, IMAGE_READ_BAD_FILE, {}},
      {"empty file", path("empty"), 0x1001, IMAGE_READ_BAD_FILE, {}},
      {"missing file", path("missing.tif"), 0x1001, IMAGE_READ_NOT_OPEN, {6178}},
      {"not a file source", path("g4.dc"), 0x1000, IMAGE_READ_NOT_OPEN, {6177}},
  };
  for (const auto &c : cases) {
    ImageSource *s = image_file_create(c.file.c_str(), 0, c.flags);
    // Creating a source does not need the file. A missing name or unsuitable flags first show when
    // it is opened.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ops->open(s, nullptr), c.result) << c.name;
    EXPECT_EQ(take_reports(), c.reports) << c.name;
    // The source stays usable: a good file opens after the failure.
    ASSERT_TRUE(write_tiff(path("good.tif"), {page}, TiffOptions{}));
    // Needed for the case made with 0x1000, whose flags would make this open fail as well.
    s->info->flags = 0x1001;
    // A name given to open replaces the one from creation, as the check of info->name expects.
    EXPECT_EQ(s->ops->open(s, const_cast<char *>(path("good.tif").c_str())), 0) << c.name;
    EXPECT_EQ(std::string(s->info->name), path("good.tif"));
    EXPECT_EQ(s->ops->close(s), 0);
    Bytes row(8);
    // After close, reading answers a code although the source object still exists; destroying it
    // is a separate step.
    EXPECT_EQ(s->ops->get_row(s, row.data(), 1, 0), IMAGE_READ_NOT_OPEN);
    image_file_destroy(s);
  }
  EXPECT_EQ(image_file_destroy(nullptr), -1);
}

// Damaged copies of valid files of every format: cut at every length and with bytes changed.
// Each open or row read answers a result; none may touch memory outside the reader's buffers.
TEST_F(ImageReaderTest, DamagedFilesFailCleanly) {
  const Picture page = make_picture(90, 30, 12);
  std::vector<Bytes> originals;
  // The six originals together cover Group 4, PackBits and modified Huffman strips, both byte
  // orders, PCX, a Group 4 Sun raster file and a bitmap.
  ASSERT_TRUE(write_tiff(path("a.tif"), {page}, TiffOptions{COMPRESSION_CCITTFAX4, 8, false}));
  originals.push_back(read_file(path("a.tif")));
  ASSERT_TRUE(write_tiff(path("b.tif"), {page}, TiffOptions{COMPRESSION_PACKBITS, 4, true}));
  originals.push_back(read_file(path("b.tif")));
  ASSERT_TRUE(write_tiff(path("c.tif"), {page}, TiffOptions{COMPRESSION_CCITTRLE, 0, false}));
  originals.push_back(read_file(path("c.tif")));
  ASSERT_TRUE(write_own(path("d.pcx"), page, IMAGE_FILE_PCX, 5, pcx_encode_row));
  originals.push_back(read_file(path("d.pcx")));
  ASSERT_TRUE(write_own(path("e.ras"), page, IMAGE_FILE_SUN, 11, g4_encode_row));
  originals.push_back(read_file(path("e.ras")));
  originals.push_back(make_bmp(page, false, false, true));
  std::mt19937 rng(13);
  int opened = 0;
  for (const Bytes &original : originals) {
    std::vector<Bytes> variants;
    // The step limits the cuts to 150 per file and begins with the empty file. The bitmap has 62 +
    // 12 * 30 = 422 bytes, so the step is 3 and there are 141 cuts.
    for (size_t cut = 0; cut < original.size(); cut += 1 + original.size() / 150)
      variants.emplace_back(original.begin(), original.begin() + static_cast<long>(cut));
    for (int i = 0; i < 150; ++i) {
      Bytes v = original;
      const int changes = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < changes; ++k) {
        // Every second variant is changed only in its first 300 bytes, where headers and
        // directories of small files tend to stand; the others may be hit anywhere. The minimum
        // keeps the index inside shorter files.
        const size_t at = rng() % (i % 2 ? std::min<size_t>(v.size(), 300) : v.size());
        // About a third of the changes write 0xFF, which drives counts and offsets to extreme
        // values more often than random bytes would.
        v[at] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
      }
      variants.push_back(v);
    }
    for (const Bytes &v : variants) {
      ASSERT_TRUE(write_file(path("damaged"), v));
      Picture back;
      const int32_t r = read_through_source(path("damaged"), &back);
      // Success and refusal are both accepted, since a changed pixel byte can leave a file
      // readable. An access outside a buffer would show as a crash or in a memory checker, not in
      // this comparison.
      EXPECT_NE(r, -9999);
      if (r == 0) ++opened;
    }
  }
  // Shows that some variants got as far as delivering rows; otherwise the loop could pass with
  // every file refused at its header.
  EXPECT_GT(opened, 0);
  // The reports depend on the damage, so they are taken away without being compared.
  take_reports();
}

}  // namespace
