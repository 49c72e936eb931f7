// The image file writer: the headers and tables of each file type, read back by libtiff where
// the format is TIFF; refusal of compressions without an encoder; rows too large for the buffer;
// and write errors, which must be answered, never ignored.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <tiffio.h>
#include <unistd.h>

#include "app/foundation/imagefiles/image_writer.h"
#include "app/foundation/imagefiles/tests/imagefiles_test_support.h"
#include "app/foundation/memory.h"
#include "platform/imaging/codecs/byte_rle_codec.h"
#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads two bytes, low byte first. The caller must keep at + 1 inside the vector, as there is no
// range check.
uint32_t le16(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t le32(const Bytes &b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
uint32_t be32(const Bytes &b, size_t at) {
  // The first byte is widened before the shift, because a value of 0x80 or more moved up by 24
  // would not fit into a signed int.
  return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// The value of a tag in the first directory of one of our TIFF files, and its count.
uint32_t tiff_tag(const Bytes &b, uint32_t tag, uint32_t *count = nullptr) {
  // Relies on a little-endian file whose directory starts at offset 8, with the entry count there
  // and the 12-byte entries from offset 10.
  const uint32_t n = le16(b, 8);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = 10 + 12 * i;
    if (le16(b, at) != tag) continue;
    if (count != nullptr) *count = le32(b, at + 4);
    // A SHORT fills only the first two bytes of the value field. For a tag with several values the
    // result is the address of their table, so callers look at count before they use it.
    return le16(b, at + 2) == 3 ? le16(b, at + 8) : le32(b, at + 8);
  }
  // Stands for a missing tag; count is then left as the caller set it.
  return 0xFFFFFFFF;
}

// What one run of the writer left behind, so that tests can look at the answers and the file after
// everything is closed.
struct Written {
  int32_t open_ok = 0;
  std::vector<int32_t> puts;
  // Keeps 99, which no test takes for a success, when the writer was never opened.
  int32_t close = 99;
  Bytes file;
};

// Runs the writer from open to close and records its answers without judging them. The resolutions
// 300 and 200 differ so that an exchange of the two would be seen. A negative expected_rows
// announces the picture's own height.
Written write_rows(const std::string &file, const Picture &p, int32_t type, int32_t compression,
                   RowEncoder encoder, int32_t buffer_size = 2000, int32_t expected_rows = -1) {
  Written out;
  FILE *f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return out;
  // One byte more than the writer is told about. The mark in it must survive, so each test that
  // writes through this function also checks the buffer limit.
  Bytes buffer(static_cast<size_t>(buffer_size) + 1, 0);
  buffer.back() = 0x5A;
  if (encoder == g4_encode_row) g4_encode_begin(mem_alloc_cb, mem_free_cb, p.width);
  ImageWriter *w = image_writer_open(type, compression, encoder, buffer.data(), buffer_size,
                                     p.width, expected_rows >= 0 ? expected_rows : p.height, 300,
                                     200, f, mem_alloc_cb, mem_free_cb);
  out.open_ok = w != nullptr;
  if (w != nullptr) {
    for (int32_t y = 0; y < p.height; ++y) out.puts.push_back(image_writer_put_row(w, p.row(y), y));
    out.close = image_writer_close(w);
  }
  if (encoder == g4_encode_row) g4_encode_end(mem_free_cb);
  std::fclose(f);
  EXPECT_EQ(buffer.back(), 0x5A) << "the writer went past its buffer";
  // Read only after fclose, when buffered bytes have reached the file. If the writer refused to
  // open, this gives the empty file that fopen created.
  out.file = read_file(file);
  return out;
}

class ImageWriterTest : public ImageFilesTest {};

TEST_F(ImageWriterTest, PackBitsTiffHasOneStripPerRow) {
  const Picture p = make_picture(120, 3, 1);
  const Written w = write_rows(path("pb.tif"), p, IMAGE_FILE_TIFF, 1, packbits_encode_row);
  ASSERT_TRUE(w.open_ok);
  EXPECT_EQ(w.close, 0);
  uint32_t count = 0;
  // Three strips have three offsets, too many for the entry, so the tag gives the address of a
  // table.
  const uint32_t offsets = tiff_tag(w.file, 273, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(tiff_tag(w.file, 278), 1u);
  EXPECT_EQ(tiff_tag(w.file, 259), 32773u);
  const uint32_t counts = tiff_tag(w.file, 279);
  // The strips follow each other from offset 246 without gaps, each starting where the one before
  // ends. The offset table comes directly behind the last strip, because the sizes of coded rows
  // are known only once they are written.
  EXPECT_EQ(le32(w.file, offsets), 246u);
  EXPECT_EQ(le32(w.file, offsets + 4), 246u + le32(w.file, counts));
  EXPECT_EQ(le32(w.file, offsets + 8), 246u + le32(w.file, counts) + le32(w.file, counts + 4));
  EXPECT_EQ(offsets, 246u + le32(w.file, counts) + le32(w.file, counts + 4) + le32(w.file, counts + 8));
  Picture back;
  ASSERT_TRUE(read_tiff(path("pb.tif"), 0, &back));
  EXPECT_TRUE(back == p);
}

TEST_F(ImageWriterTest, Group4TiffHasOneStrip) {
  const Picture p = make_picture(333, 80, 2);
  const Written w = write_rows(path("g4.tif"), p, IMAGE_FILE_TIFF, 11, g4_encode_row);
  ASSERT_TRUE(w.open_ok);
  EXPECT_EQ(w.close, 0);
  uint32_t count = 0;
  // With a single strip the entry holds the offset itself, not the address of a table as in the
  // PackBits file.
  EXPECT_EQ(tiff_tag(w.file, 273, &count), 246u);
  EXPECT_EQ(count, 1u);
  // Nothing follows the strip, so its size is the file size less the 246 bytes before it.
  EXPECT_EQ(tiff_tag(w.file, 279), w.file.size() - 246u);
  EXPECT_EQ(tiff_tag(w.file, 278), 80u);
  EXPECT_EQ(tiff_tag(w.file, 259), 4u);
  // The two resolutions are fractions of 8 bytes each: horizontal at 230, vertical at 238, and the
  // picture data right after them at 246.
  EXPECT_EQ(le32(w.file, 230), 300u);
  EXPECT_EQ(le32(w.file, 238), 200u);
  Picture back;
  ASSERT_TRUE(read_tiff(path("g4.tif"), 0, &back));
  EXPECT_TRUE(back == p);
}

TEST_F(ImageWriterTest, TiffsOfEveryWrittenCompressionAreReadByLibtiff) {
  const struct {
    int32_t compression;
    RowEncoder encoder;
  } cases[] = {{0, nullptr}, {1, packbits_encode_row}, {11, g4_encode_row}};
  for (int32_t width : {1, 9, 1000, 2480}) {
    const Picture p = make_picture(width, 70, static_cast<unsigned>(width));
    for (const auto &c : cases) {
      // A row of 2480 pixels has 310 bytes, far more than the 8-byte buffer, while 2000 bytes hold
      // it whole. The picture read back must be the same either way.
      for (int32_t buffer : {8, 2000}) {
        const Written w = write_rows(path("t.tif"), p, IMAGE_FILE_TIFF, c.compression, c.encoder, buffer);
        ASSERT_TRUE(w.open_ok);
        EXPECT_EQ(w.close, 0);
        Picture back;
        ASSERT_TRUE(read_tiff(path("t.tif"), 0, &back)) << c.compression << " " << width;
        EXPECT_TRUE(back == p) << "compression " << c.compression << " width " << width
                               << " buffer " << buffer;
      }
    }
  }
}

TEST_F(ImageWriterTest, HeadersOfTheOtherFileTypes) {
  // Microsoft Paint 2: width 100 becomes 112, 14 bytes per uncoded row, a table of row sizes.
  const Picture p = make_picture(100, 4, 3);
  // 100 pixels are rounded up to the next multiple of 16, which is 7 * 16 = 112.
  Written w = write_rows(path("p.msp"), p, IMAGE_FILE_MSP2, 8, msp_encode_row);
  ASSERT_TRUE(w.open_ok);
  EXPECT_EQ(w.close, 0);
  EXPECT_EQ(le16(w.file, 0), 0x694Cu);
  EXPECT_EQ(le16(w.file, 2), 0x536Eu);
  EXPECT_EQ(le16(w.file, 4), 112u);
  EXPECT_EQ(le16(w.file, 16), 112u);
  EXPECT_EQ(le16(w.file, 6), 4u);
  uint32_t checksum = 0;
  // The header word at offset 24 is the exclusive or of the twelve words before it, so a change to
  // any of those fields changes it too.
  for (int i = 0; i < 12; ++i) checksum ^= le16(w.file, 2 * i);
  EXPECT_EQ(le16(w.file, 24), checksum);
  uint32_t data = 0;
  // The table of 16-bit row sizes follows the 32-byte header. With four rows it takes 8 bytes, and
  // the coded rows fill the rest of the file.
  for (int r = 0; r < 4; ++r) data += le16(w.file, 32 + 2 * r);
  EXPECT_EQ(w.file.size(), 32u + 8u + data);

  // Headered Group 4 file of a white page: the end of block after the coded rows, the file
  // length at offset 28, the bits of every byte reversed.
  const Picture white = blank_picture(64, 3);
  w = write_rows(path("w.dc"), white, IMAGE_FILE_G4_HEADERED, 11, g4_encode_row);
  ASSERT_TRUE(w.open_ok);
  EXPECT_EQ(w.close, 0);
  EXPECT_EQ(w.file.size(), 512u + 4u);
  EXPECT_EQ(le32(w.file, 28), w.file.size());
  EXPECT_EQ(le16(w.file, 6), 3u);
  EXPECT_EQ(le16(w.file, 8), 64u);
  // 1 1 1 (three V0) 000000000001 000000000001, then 0 padding; each byte bit-reversed.
  const Bytes data_bytes(w.file.begin() + 512, w.file.end());
  // The 3 + 24 bits and 5 bits of padding make 32 bits, E0 02 00 20 with the highest bit first.
  // Reversing each byte gives 07 40 00 04.
  EXPECT_EQ(data_bytes, (Bytes{0x07, 0x40, 0x00, 0x04}));

  // Sun raster: big-endian header, rows of 16-bit multiples.
  w = write_rows(path("s.ras"), p, IMAGE_FILE_SUN, 0, nullptr);
  ASSERT_TRUE(w.open_ok);
  EXPECT_EQ(be32(w.file, 0), 0x59A66A95u);
  EXPECT_EQ(be32(w.file, 4), 100u);
  EXPECT_EQ(be32(w.file, 8), 4u);
  // 100 pixels need 13 bytes, rounded up to 14, and four such rows make the 56 bytes behind the
  // 32-byte header.
  EXPECT_EQ(be32(w.file, 16), 4u * 14u);
  EXPECT_EQ(be32(w.file, 20), 1u);
  EXPECT_EQ(w.file.size(), 32u + 56u);

  // Microtek: 256-byte header, every row with its prefix.
  w = write_rows(path("m.mtk"), p, IMAGE_FILE_MICROTEK, 1, packbits_encode_row);
  ASSERT_TRUE(w.open_ok);
  EXPECT_EQ(std::string(w.file.begin(), w.file.begin() + 19), "MICROTEK SCANNER300");
  EXPECT_EQ(w.file[24], 1);
  EXPECT_EQ(le16(w.file, 25), 4u);
  EXPECT_EQ(le16(w.file, 27), 100u);
  EXPECT_EQ(w.file[256], 0x24);
  // Each row begins with the byte 0x24 and a 16-bit length. Skipping those 3 bytes and the coded
  // data must land on the next row's 0x24.
  const uint32_t first = le16(w.file, 257);
  EXPECT_EQ(w.file[256 + 3 + first], 0x24);

  // Microsoft Paint 1: written at open only, rows inverted.
  w = write_rows(path("p1.msp"), p, IMAGE_FILE_MSP1, 0, nullptr);
  ASSERT_TRUE(w.open_ok);
  EXPECT_EQ(le16(w.file, 0), 0x6144u);
  // The width goes in as 104, which is 100 rounded up to whole bytes, not to 16 bits as in version
  // 2.
  EXPECT_EQ(le16(w.file, 24), 0x2C2Au ^ 104u ^ 4u);
  EXPECT_EQ(w.file[32], static_cast<uint8_t>(~p.row(0)[0]));
}

TEST_F(ImageWriterTest, CompressionsWithoutAnEncoderAreRefused) {
  // Separates three refusals: a compression that comes without its encoder, an encoder whose
  // compression does not suit the file type, and a type the writer does not produce at all.
  const struct {
    int32_t type, compression;
    RowEncoder encoder;
    int32_t check;
  } cases[] = {
      {IMAGE_FILE_TIFF, 2, nullptr, IMAGE_WRITE_NO_ENCODER},
      {IMAGE_FILE_TIFF, 3, nullptr, IMAGE_WRITE_NO_ENCODER},
      {IMAGE_FILE_TIFF, 1, nullptr, IMAGE_WRITE_NO_ENCODER},
      {IMAGE_FILE_PCX, 0, nullptr, IMAGE_WRITE_NO_ENCODER},
      {IMAGE_FILE_GEM, 6, nullptr, IMAGE_WRITE_NO_ENCODER},
      {IMAGE_FILE_MSP2, 8, nullptr, IMAGE_WRITE_NO_ENCODER},
      {IMAGE_FILE_SUN, 4, nullptr, IMAGE_WRITE_NO_ENCODER},
      {IMAGE_FILE_TIFF, 5, pcx_encode_row, IMAGE_WRITE_BAD_COMPRESSION},
      {IMAGE_FILE_BMP, 0, nullptr, IMAGE_WRITE_UNKNOWN_TYPE},
      {3, 0, nullptr, IMAGE_WRITE_UNKNOWN_TYPE},
      {IMAGE_FILE_TIFF, 0, nullptr, IMAGE_WRITE_OK},
      {IMAGE_FILE_MSP1, 0, nullptr, IMAGE_WRITE_OK},
  };
  const Picture p = make_picture(30, 4, 4);
  for (const auto &c : cases) {
    EXPECT_EQ(image_writer_check(c.type, c.compression, c.encoder), c.check)
        << c.type << "/" << c.compression;
    // The accepted pairs are only checked, not written; other tests write such files.
    if (c.check == IMAGE_WRITE_OK) continue;
    const Written w = write_rows(path("refused"), p, c.type, c.compression, c.encoder);
    EXPECT_FALSE(w.open_ok);
    EXPECT_TRUE(w.file.empty()) << "nothing is written for a refused file";
  }
}

TEST_F(ImageWriterTest, CallersRowIsLeftAsItWas) {
  // 77 pixels leave 3 unused bits in the last byte of a row. If the writer changes bits for the
  // file format, it must do so in its own memory and not in the caller's row.
  const Picture p = make_picture(77, 6, 5);
  Picture copy = p;
  const Written w = write_rows(path("r.pcx"), copy, IMAGE_FILE_PCX, 5, pcx_encode_row);
  ASSERT_TRUE(w.open_ok);
  EXPECT_TRUE(copy == p);
  EXPECT_EQ(le16(w.file, 66), 10u);  // an even byte count per line
}

TEST_F(ImageWriterTest, WriteErrorsAreAnswered) {
  // On Linux this device can be opened like a file, but every write to it fails as if the disk
  // were full. The probe tells a system without the device apart from a failure of the writer.
  FILE *probe = std::fopen("/dev/full", "wb");
  ASSERT_NE(probe, nullptr) << "no /dev/full";
  std::fclose(probe);
  const Picture p = make_picture(2000, 40, 6);
  for (bool unbuffered : {true, false}) {
    FILE *f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    // Without buffering the header write already reaches the device, so even opening the writer
    // may fail. With buffering the error appears only when the buffer is flushed.
    if (unbuffered) setvbuf(f, nullptr, _IONBF, 0);
    uint8_t buffer[600];
    ImageWriter *w = image_writer_open(IMAGE_FILE_TIFF, 0, nullptr, buffer, sizeof buffer, p.width,
                                       p.height, 300, 300, f, mem_alloc_cb, mem_free_cb);
    if (w == nullptr) {
      EXPECT_TRUE(unbuffered) << "a buffered header write cannot fail yet";
      std::fclose(f);
      continue;
    }
    int failed_puts = 0;
    for (int32_t y = 0; y < p.height; ++y)
      if (image_writer_put_row(w, p.row(y), y) < 0) ++failed_puts;
    const int32_t closed = image_writer_close(w);
    EXPECT_TRUE(failed_puts > 0 || closed < 0) << "a full disk went unnoticed";
    // The close must answer an error even if rows have already failed, so that a caller who checks
    // only the close still learns of the loss.
    EXPECT_LT(closed, 0);
    std::fclose(f);
  }
  // A stream that cannot be written at all: its descriptor was closed underneath.
  FILE *f = std::fopen(path("closed.tif").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  uint8_t buffer[64];
  ImageWriter *w = image_writer_open(IMAGE_FILE_TIFF, 0, nullptr, buffer, sizeof buffer, p.width,
                                     p.height, 300, 300, f, mem_alloc_cb, mem_free_cb);
  // The header still waits in the stream's buffer, so opening succeeds. The descriptor may be
  // closed only after this point.
  ASSERT_NE(w, nullptr);
  // The stream does not know that its descriptor is gone. No other file may be opened before the
  // fclose, because it could be given the same number and receive these writes.
  close(fileno(f));
  int failed_puts = 0;
  for (int32_t y = 0; y < p.height; ++y)
    if (image_writer_put_row(w, p.row(y), y) < 0) ++failed_puts;
  // 40 rows of 250 bytes make 10000 bytes, more than a usual stream buffer holds, so the error
  // comes up while rows are still being written.
  EXPECT_GT(failed_puts, 0);
  EXPECT_LT(image_writer_close(w), 0);
  std::fclose(f);
}

}  // namespace
