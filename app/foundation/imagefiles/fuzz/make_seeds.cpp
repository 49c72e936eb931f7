// Writes a small seed corpus for the image reader's fuzz target: one little file of every kind
// and compression the reader takes, made by the program's own writer or drawn byte by byte.
//   image_reader_fuzz_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/foundation/imagefiles/image_writer.h"
#include "app/foundation/memory.h"
#include "platform/imaging/codecs/byte_rle_codec.h"
#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

// Writes one 37 by 9 image through the program's writer. A null encoder goes with compression 0,
// for raw rows. True means that every row, the writer's close and the file's close succeeded.
bool write_own(const std::string &file, int32_t type, int32_t compression, RowEncoder encoder) {
  // A width of 37 is no multiple of 8, so each 5-byte row ends in 3 spare bits.
  const int32_t width = 37, height = 9;
  FILE *f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return false;
  uint8_t buffer[256];
  if (encoder == g4_encode_row) g4_encode_begin(mem_alloc_cb, mem_free_cb, width);
  ImageWriter *w = image_writer_open(type, compression, encoder, buffer, sizeof buffer, width,
                                     height, 300, 300, f, mem_alloc_cb, mem_free_cb);
  bool ok = w != nullptr;
  for (int32_t y = 0; ok && y < height; ++y) {
    uint8_t row[5];
    // The remainder is taken before the mask. Row 1, byte 1 gives 48 & 0xF0 = 0x30; every third
    // row uses 0x3C instead, so neighbouring rows differ.
    for (int i = 0; i < 5; ++i) row[i] = static_cast<uint8_t>((y * 37 + i * 11) % 256 & (y % 3 ? 0xF0 : 0x3C));
    ok = image_writer_put_row(w, row, y) >= 0;
  }
  // The close stands before ok in the condition, so it also runs after a failed row.
  if (w != nullptr) ok = image_writer_close(w) == 0 && ok;
  if (encoder == g4_encode_row) g4_encode_end(mem_free_cb);
  return std::fclose(f) == 0 && ok;
}

// The pixels start at byte 62: 14 bytes of file header, 40 of bitmap header and two 4-byte palette
// entries. Twenty pixels round up to a 4-byte row. Fields not set here stay zero.
bool write_bmp(const std::string &file, bool top_down) {
  const int32_t width = 20, height = 6, stride = 4;
  std::vector<uint8_t> b(62 + stride * height, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, width);
  // A negative height marks rows stored from the top down; bmp_header tests for exactly that.
  put32(22, static_cast<uint32_t>(top_down ? -height : height));
  b[26] = 1;
  b[28] = 1;
  // Pixels per metre; bmp_header turns it into 11811 * 254 / 10000 = 299 dots per inch.
  put32(38, 11811);
  // Makes palette entry 1 white while entry 0 stays black, so the reader sets its invert flag.
  std::memset(&b[58], 0xFF, 3);
  for (int32_t y = 0; y < height; ++y) b[62 + y * stride] = static_cast<uint8_t>(0x0F << (y % 4));
  FILE *f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // The chain stops at the first failure and leaves the files written so far. The folder must
  // already exist, as fopen does not create it.
  bool ok = write_own(dir + "/raw.tif", IMAGE_FILE_TIFF, 0, nullptr) &&
            write_own(dir + "/packbits.tif", IMAGE_FILE_TIFF, 1, packbits_encode_row) &&
            write_own(dir + "/g4.tif", IMAGE_FILE_TIFF, 11, g4_encode_row) &&
            write_own(dir + "/page.pcx", IMAGE_FILE_PCX, 5, pcx_encode_row) &&
            write_own(dir + "/raw.ras", IMAGE_FILE_SUN, 0, nullptr) &&
            write_own(dir + "/g4.ras", IMAGE_FILE_SUN, 11, g4_encode_row) &&
            write_own(dir + "/g4.dc", IMAGE_FILE_G4_HEADERED, 11, g4_encode_row) &&
            write_bmp(dir + "/bottom_up.bmp", false) && write_bmp(dir + "/top_down.bmp", true);
  return ok ? 0 : 1;
}
