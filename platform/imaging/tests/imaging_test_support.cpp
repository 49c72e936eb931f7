// Test support for the imaging library (see imaging_test_support.h).
#include "platform/imaging/tests/imaging_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"
// Draws repeatable synthetic bitmaps, compares bitmaps pixel by pixel, writes them as netpbm and
// gives tests a scratch folder. The comparisons and the grey and colour output all read pixels
// through pixel_rgb, so bitmaps of different depths can be compared by the colour they show. Files
// go out through write_bytes, while the fixture makes the folder before a test and removes it
// afterwards. A bitmap must already be initialised when it is drawn into, and a failed creation
// ends the drawing at once with a test failure.
void draw_test_image(Bitmap *b, int32_t width, int32_t height, int32_t bits, unsigned seed) {
  ASSERT_EQ(bitmap_create(b, width, height, bits), IMAGING_OK);
  unsigned state = seed * 2654435761u + 1;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t *row = b->data + static_cast<size_t>(y) * b->bytes_per_line;
    for (int32_t x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const bool block = ((x / 7 + y / 5 + seed) % 3) == 0 || y % 17 == 3;
      const bool noise = ((state >> 16) & 31) == 0;
      // Noise flips the block pattern here, so specks show up both in black and in white areas.
      // Bits are only ever set, which relies on a new bitmap starting with all bits 0.
      if (bits == 1) {
        if (block != noise) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
      } else if (bits == 8) {
        row[x] = static_cast<uint8_t>(block ? (x * 255) / width : 255 - (y * 200) / height);
      } else {
        // Bytes are stored blue, green, red, the order pixel_rgb reads back.
        row[3 * x] = static_cast<uint8_t>(block ? 40 : (x * 255) / width);
        row[3 * x + 1] = static_cast<uint8_t>((y * 255) / height);
        row[3 * x + 2] = static_cast<uint8_t>(noise ? 250 : (x + y) & 0xFF);
      }
    }
  }
}

uint32_t pixel_rgb(const Bitmap *b, int32_t x, int32_t y) {
  const uint8_t *row = b->data + static_cast<size_t>(y) * b->bytes_per_line;
  if (b->bits_per_pixel == 24)
    return static_cast<uint32_t>(row[3 * x + 2]) << 16 | static_cast<uint32_t>(row[3 * x + 1]) << 8 |
           row[3 * x];
  // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5. Depths other than
  // 1 and 24 are read as one palette index per byte.
  const uint32_t index = b->bits_per_pixel == 1 ? (row[x / 8] >> (7 - (x & 7))) & 1u : row[x];
  const BitmapRgb &c = b->palette[index];
  return static_cast<uint32_t>(c.red) << 16 | static_cast<uint32_t>(c.green) << 8 | c.blue;
}

int64_t differing_pixels(const Bitmap *a, const Bitmap *b, int tolerance) {
  // -1 cannot be mistaken for a count, so a size mismatch also fails a check for 0.
  if (a->width != b->width || a->height != b->height) return -1;
  int64_t n = 0;
  for (int32_t y = 0; y < a->height; ++y)
    for (int32_t x = 0; x < a->width; ++x) {
      const uint32_t p = pixel_rgb(a, x, y), q = pixel_rgb(b, x, y);
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) >
            tolerance) {
          ++n;
          // One channel beyond the tolerance is enough; leaving the loop counts the pixel once.
          break;
        }
    }
  return n;
}

double mean_difference(const Bitmap *a, const Bitmap *b) {
  // Far above the largest possible mean of 255, so a size mismatch fails any sensible upper limit.
  if (a->width != b->width || a->height != b->height) return 1e9;
  double sum = 0;
  for (int32_t y = 0; y < a->height; ++y)
    for (int32_t x = 0; x < a->width; ++x) {
      const uint32_t p = pixel_rgb(a, x, y), q = pixel_rgb(b, x, y);
      for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
    }
  return sum / (3.0 * a->width * a->height);
}

bool write_netpbm(const std::string &path, const Bitmap *b) {
  std::string out;
  const int kind = b->bits_per_pixel == 1 ? 4 : b->bits_per_pixel == 8 ? 5 : 6;
  out = "P" + std::to_string(kind) + "\n" + std::to_string(b->width) + " " +
        std::to_string(b->height) + "\n" + (kind == 4 ? "" : "255\n");
  for (int32_t y = 0; y < b->height; ++y) {
    const uint8_t *row = b->data + static_cast<size_t>(y) * b->bytes_per_line;
    if (kind == 4) {
      // Copies the packed bits without the padding at the end of the row: 300 pixels give 38
      // bytes. The palette is not consulted, so a set bit is written as black.
      out.append(reinterpret_cast<const char *>(row), (b->width + 7) / 8);
    } else {
      for (int32_t x = 0; x < b->width; ++x) {
        const uint32_t c = pixel_rgb(b, x, y);
        // On a grey palette the three channels are equal, so the lowest byte is the grey value.
        if (kind == 5) out.push_back(static_cast<char>(c & 0xFF));
        else out += {static_cast<char>(c >> 16), static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
      }
    }
  }
  return write_bytes(path, std::vector<uint8_t>(out.begin(), out.end()));
}

std::vector<uint8_t> read_bytes(const std::string &path) {
  const std::string bytes = quillora_test::slurp(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  return quillora_test::write_file(path, bytes);
}

std::string run_capture(const std::string &command, int *status) {
  // Error messages are merged into the returned text, so a failing tool's complaint can be shown
  // by the test.
  return quillora_test::command_output(command + " 2>&1", status);
}

void ImagingTest::SetUp() {
  dir_ = quillora_test::make_temp_folder("imaging-test");
  ASSERT_FALSE(dir_.empty());
}

void ImagingTest::TearDown() {
  quillora_test::remove_temp_folder(dir_);
  // Clears any callback a test left installed, so it cannot act on the next test.
  imaging_set_status_callback(nullptr, nullptr, nullptr);
}
