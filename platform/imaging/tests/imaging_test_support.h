// Test support for the imaging library: bitmaps drawn in code, a private scratch folder, the
// outside tools (ImageMagick, libtiff's tools) run with their output captured, and netpbm files
// written here as the neutral form the outside tools convert from.
#ifndef QUILLORA_PLATFORM_IMAGING_TESTS_IMAGING_TEST_SUPPORT_H
#define QUILLORA_PLATFORM_IMAGING_TESTS_IMAGING_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/imaging/bitmap.h"

// A bitmap record that frees its image when it goes.
struct OwnedBitmap {
  Bitmap b;
  OwnedBitmap() { bitmap_init(&b); }
  ~OwnedBitmap() { bitmap_free_image(&b); }
  OwnedBitmap(const OwnedBitmap &) = delete;
  OwnedBitmap &operator=(const OwnedBitmap &) = delete;
  Bitmap *operator->() { return &b; }
  Bitmap *get() { return &b; }
};

// A page-like test image of the given depth (1, 8 grey ramp, 24): blocks, rules, gradients.
void draw_test_image(Bitmap *b, int32_t width, int32_t height, int32_t bits, unsigned seed);
// The pixel as 0xRRGGBB through the palette.
uint32_t pixel_rgb(const Bitmap *b, int32_t x, int32_t y);
// Number of pixels whose colours differ (exactly, or by more than tolerance in a channel).
int64_t differing_pixels(const Bitmap *a, const Bitmap *b, int tolerance = 0);

// Mean absolute difference of the channels over the image.
double mean_difference(const Bitmap *a, const Bitmap *b);

// netpbm: P4 for 1 bit (1 = black), P5 for 8-bit grey, P6 for colour.
bool write_netpbm(const std::string &path, const Bitmap *b);

std::vector<uint8_t> read_bytes(const std::string &path);
bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);
// Runs a shell command; its standard output, and the exit status in *status.
std::string run_capture(const std::string &command, int *status = nullptr);

class ImagingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string dir_;
};

#endif
