// The page image files of the page reader: what is read, and every refusal with its reason.
//
// Small TIFF files are put together byte by byte (one strip of 1-bit pixels, with the fields a
// case needs), so that a file can claim what its data does not hold; files of several pages are
// written by libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/accuracy/page_file.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using quillora_e2e::BilevelImage;

// What a drawn TIFF claims and what it really holds are set apart here: width, height and
// compression go into the directory as given, while data_bytes cuts only the pixels that follow.
// The defaults make a sound page of 64 x 16 pixels, 8 bytes a row and 128 bytes in its strip.
struct TiffSpec {
  uint32_t width = 64, height = 16;
  uint16_t compression = COMPRESSION_NONE;
  double dpi = 300;            // 0: no resolution fields
  size_t data_bytes = SIZE_MAX;  // bytes of the strip written (default: all that it claims)
};

// Low byte first, to match the "II" mark in the header; bits above the lower 16 are dropped, which
// put32 relies on for its upper half.
void put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  put16(b, v & 0xFFFF), put16(b, v >> 16);
}

// A little-endian TIFF: header, directory, resolution, then the strip (rows of alternating ink).
std::vector<uint8_t> tiff_bytes(const TiffSpec &s) {
  // Rows are padded to whole bytes, so a width of 200 takes 25 bytes and a width of 201 would take
  // 26.
  const uint32_t row_bytes = (s.width + 7) / 8;
  const uint32_t strip_bytes = row_bytes * s.height;
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  // TIFF wants the tags in ascending order, so a new one must go in its place. Type 3 is a 16-bit
  // value, 4 a 32-bit one and 5 a fraction; offsets stay 0 here and are filled in as the entries
  // are written.
  std::vector<Entry> entries = {{256, 4, s.width},          {257, 4, s.height},     {258, 3, 1},
                                {259, 3, s.compression},    {262, 3, 0},            {273, 4, 0},
                                {277, 3, 1},                {278, 4, s.height},     {279, 4, strip_bytes}};
  if (s.dpi > 0) entries.insert(entries.end(), {{282, 5, 0}, {283, 5, 0}, {296, 3, 2}});
  // A 2-byte count, 12 bytes an entry and a 4-byte link to the next directory. With all 12 entries
  // that is 150 bytes, which puts the fraction at 158 and the strip at 166.
  const uint32_t ifd_size = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  const uint32_t rational_at = 8 + ifd_size;
  const uint32_t data_at = rational_at + 8;
  std::vector<uint8_t> b = {'I', 'I', 42, 0};
  put32(b, 8);
  put16(b, static_cast<uint32_t>(entries.size()));
  for (const Entry &e : entries) {
    // Every entry has a count of 1, so a 16-bit value sits in the first half of the 4-byte value
    // field and is padded with zeros.
    put16(b, e.tag), put16(b, e.type), put32(b, 1);
    if (e.tag == 273) put32(b, data_at);
    else if (e.tag == 282 || e.tag == 283) put32(b, rational_at);
    else if (e.type == 3) put16(b, e.value), put16(b, 0);
    else put32(b, e.value);
  }
  // A zero link ends the chain of directories: the file has one page.
  put32(b, 0);
  // Both resolution tags point at this one fraction, 30000/100 for 300 dpi. It is written even
  // when no tag refers to it, because data_at always counts its 8 bytes.
  put32(b, static_cast<uint32_t>(s.dpi * 100)), put32(b, 100);
  const size_t written = std::min<size_t>(s.data_bytes, strip_bytes);
  // Even rows are 0x00 and odd rows 0xFF. Tag 262 is 0, so set bits are black and row 1 is the
  // first inked row.
  for (size_t i = 0; i < written; ++i) b.push_back((i / row_bytes) % 2 ? 0xFF : 0x00);
  return b;
}

class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = quillora_test::make_temp_folder("page-file-test");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { quillora_test::remove_temp_folder(folder_); }
  std::string write(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = folder_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before its path is handed back.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string write_text(const std::string &name, const std::string &text) {
    return write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Opens and reads page `index`: true when read, otherwise the reason in why_.
  bool read(const std::string &path, int index = 0) {
    // Tests call this several times, so a reason or note left from an earlier file must not count
    // for the next.
    why_.clear();
    notes_.clear();
    page_file::PageFile file;
    if (!page_file::open_page_file(path, &file, &why_)) return false;
    // Stored before the page is read, so the count is current even when the page itself is
    // refused.
    pages_ = file.pages;
    return page_file::read_page(file, index, &image_, &why_, &notes_);
  }
  std::string folder_, why_;
  std::vector<std::string> notes_;
  BilevelImage image_;
  int pages_ = 0;
};

TEST_F(PageFileTest, AWholeTiffIsReadWithItsResolution) {
  ASSERT_TRUE(read(write("page.tif", tiff_bytes({})))) << why_;
  EXPECT_EQ(image_.width(), 64);
  EXPECT_EQ(image_.height(), 16);
  EXPECT_EQ(image_.resolution(), 300);
  EXPECT_TRUE(notes_.empty());
  EXPECT_FALSE(image_.pixel(3, 0)) << "row 0 is white (0 is white in this file)";
  EXPECT_TRUE(image_.pixel(3, 1));
  EXPECT_EQ(image_.black_count(), 64 * 8);
}

TEST_F(PageFileTest, BadFilesAreRefusedWithTheirReason) {
  TiffSpec huge;
  huge.width = huge.height = 32767;
  // The strip claims about 134 million bytes and holds 10, yet the reason expected is the size:
  // the claim has to be refused before the data is missed.
  huge.data_bytes = 10;
  TiffSpec wide;
  wide.width = 40000;
  wide.height = 2;
  TiffSpec truncated;
  truncated.width = 200, truncated.height = 100;
  // 25 bytes a row for 50 of the 100 rows.
  truncated.data_bytes = 25 * 50;
  TiffSpec codec;
  codec.compression = 34712;  // JPEG 2000, which libtiff does not decode
  TiffSpec unknown_codec;
  unknown_codec.compression = 60001;
  TiffSpec fine_print;
  fine_print.dpi = 9600;
  // Each reason is a part of the message to be found in why_. In short.pbm, 16 pixels take 2 bytes
  // a row, so 3 bytes fill row 0 and half of row 1, hence "row 1 of 4". In header.tif the
  // directory offset points far past the 8 bytes of the file.
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
    const char *reason;
  } cases[] = {
      {"huge.tif", tiff_bytes(huge), "too large: 32767 x 32767 pixels"},
      {"wide.tif", tiff_bytes(wide), "too large: 40000 x 2 pixels"},
      {"truncated.tif", tiff_bytes(truncated), "truncated or damaged image data"},
      {"jpeg2000.tif", tiff_bytes(codec), "compression"},
      {"unknown.tif", tiff_bytes(unknown_codec), "compression (60001) cannot be decoded"},
      {"9600.tif", tiff_bytes(fine_print), "resolution 9600 dpi"},
      {"header.tif", {'I', 'I', 42, 0, 0xF0, 0xFF, 0xFF, 0}, "damaged TIFF file"},
      {"text.txt", {'h', 'e', 'l', 'l', 'o'}, "not a page image"},
      {"empty.pbm", {}, "not a page image"},
      {"ascii.pbm", {'P', '1', '\n', '1', ' ', '1', '\n', '1', '\n'}, "only binary PBM (P4) is read"},
      {"short.pbm", {'P', '4', '\n', '1', '6', ' ', '4', '\n', 1, 2, 3}, "truncated data: the file ends at row 1 of 4"},
      {"big.pbm", {'P', '4', ' ', '9', '0', '0', '0', '0', ' ', '9', '0', '0', '0', '0', '\n'}, "too large"},
      {"zero.pbm", {'P', '4', ' ', '0', ' ', '5', '\n'}, "no pixels"},
  };
  for (const auto &c : cases) {
    EXPECT_FALSE(read(write(c.name, c.bytes))) << c.name;
    EXPECT_NE(why_.find(c.reason), std::string::npos) << c.name << ": " << why_;
  }
}

TEST_F(PageFileTest, AssumedResolutionsAreSaid) {
  TiffSpec none;
  none.dpi = 0;
  ASSERT_TRUE(read(write("none.tif", tiff_bytes(none)))) << why_;
  EXPECT_EQ(image_.resolution(), 300);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_NE(notes_[0].find("no resolution"), std::string::npos) << notes_[0];

  TiffSpec screen;
  screen.dpi = 72;
  ASSERT_TRUE(read(write("72.tif", tiff_bytes(screen)))) << why_;
  EXPECT_EQ(image_.resolution(), 72) << "read as the file says";
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_NE(notes_[0].find("72 dpi, below 100 dpi"), std::string::npos) << notes_[0];

  ASSERT_TRUE(read(write_text("page.pbm", std::string("P4\n# a comment\n8 2\n") + '\x0F' + '\xF0'))) << why_;
  EXPECT_EQ(image_.resolution(), 300);
  EXPECT_EQ(notes_.size(), 1u) << "a PBM file has no resolution";
  // One byte a row, highest bit leftmost: 0x0F inks pixels 4 to 7 of row 0, and 0xF0 inks pixels 0
  // to 3 of row 1.
  EXPECT_TRUE(image_.pixel(4, 0));
  EXPECT_FALSE(image_.pixel(4, 1));
}

TEST_F(PageFileTest, EveryPageOfAFileIsThere) {
  const std::string tif = folder_ + "/three.tif";
  TIFF *t = TIFFOpen(tif.c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (int page = 0; page < 3; ++page) {
    // Widths of 40, 48 and 56 tell the pages apart, and as multiples of 8 they leave no padding
    // bits to upset the black count.
    const uint32_t width = 40 + 8 * page;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 10);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    std::vector<uint8_t> row((width + 7) / 8, 0xAA);
    for (uint32_t y = 0; y < 10; ++y) ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
    // Ends the current page and starts an empty one, which is why every field is set again on each
    // round.
    ASSERT_EQ(TIFFWriteDirectory(t), 1);
  }
  TIFFClose(t);
  for (int page = 0; page < 3; ++page) {
    ASSERT_TRUE(read(tif, page)) << why_;
    EXPECT_EQ(pages_, 3);
    EXPECT_EQ(image_.width(), 40 + 8 * page);
    EXPECT_EQ(image_.resolution(), 200);
    // 0xAA has four set bits, so the last page has 7 x 4 = 28 black pixels a row and 280 in its 10
    // rows.
    EXPECT_EQ(image_.black_count(), (20 + 4 * page) * 10);
  }
  // Indexes count from 0 and messages from 1, so index 3 is reported as page 4.
  EXPECT_FALSE(read(tif, 3));
  EXPECT_NE(why_.find("page 4 cannot be found"), std::string::npos) << why_;

  // Binary PBM images one after the other are the pages of one file.
  const std::string two = write_text("two.pbm", std::string("P4 8 1\n") + '\xFF' + "P4\n16 1\n" + '\x01' + '\x80');
  ASSERT_TRUE(read(two, 1)) << why_;
  EXPECT_EQ(pages_, 2);
  EXPECT_EQ(image_.width(), 16);
  // 0x01 and 0x80 ink pixels 7 and 8, on either side of the byte boundary. Finding them shows that
  // the second image was taken up right after the single data byte of the first.
  EXPECT_EQ(image_.black_count(), 2);
}

}  // namespace
