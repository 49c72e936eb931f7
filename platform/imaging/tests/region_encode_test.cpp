// region_encode: the outline walk, the cut's size and stride, reduction, clipping, Group 4 data
// read back by libtiff, and the JPEG quality ImageMagick sees.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/imaging/region_encode.h"

namespace {

// The tests' temporary folder: TMPDIR, else /tmp.
std::string temp_root() {
  const char *dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the file names built from it would land in the root
  // directory.
  return dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
}

// Owns a page bitmap for the length of a test. The constructor checks with EXPECT because gtest's
// ASSERT macros return from the function and cannot be used in a constructor, so a failed creation
// is reported but the test goes on.
struct BitmapHolder {
  Bitmap b;
  BitmapHolder(int32_t w, int32_t h, int32_t bits) {
    bitmap_init(&b);
    EXPECT_EQ(bitmap_create(&b, w, h, bits), IMAGING_OK);
  }
  ~BitmapHolder() { bitmap_free_image(&b); }
  void set_black(int32_t x, int32_t y) {  // 1-bit, palette {white, black}
    b.data[static_cast<size_t>(y) * b.bytes_per_line + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  bool black(int32_t x, int32_t y) const {
    return (b.data[static_cast<size_t>(y) * b.bytes_per_line + x / 8] >> (7 - x % 8)) & 1;
  }
};

// Four corners clockwise from the top left, then the first again, which makes the five points
// passed to region_encode. The right and bottom edges belong to the box: 10 to 110 covers 101
// columns.
std::vector<int32_t> rect(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, t, r, b, l, b, l, t}; }

// Returns what the command printed, or an empty string when it cannot be started. The exit status
// is dropped, so callers judge by the text alone.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  pclose(p);
  return out;
}

TEST(RegionOutline, WalksDownThenClosesAndAStoppedWalkMakesNoOrigin) {
  // Each edge is a triple of two x values and a y. Here the top runs 0 to 99 at row 0 and the
  // bottom 99 to 0 at row 49, joined by the shared x 99.
  const int16_t two[] = {0, 99, 0, 99, 0, 49};
  // The walk fills 2n + 1 points for n edges: 2 edges need 10 integers, 3 edges need 14.
  int32_t points[10];
  EXPECT_EQ(region_outline_from_segments(2, two, points), 1);
  EXPECT_EQ(std::vector<int32_t>(points, points + 10), (std::vector<int32_t>{99, 0, 99, 49, 0, 49, 0, 0, 0, 0}));

  // A stepped window: top (10..30 at 10), step (30..50 at 20), bottom (50..10 at 40).
  const int16_t shape[] = {10, 30, 10, 30, 50, 20, 50, 10, 40};
  int32_t shape_points[14];
  EXPECT_EQ(region_outline_from_segments(3, shape, shape_points), 1);
  EXPECT_EQ(std::vector<int32_t>(shape_points, shape_points + 14),
            (std::vector<int32_t>{30, 10, 30, 20, 50, 20, 50, 40, 10, 40, 10, 10, 10, 10}));

  // Two edges that share no x: the walk stops, and the rest is the closing point, never (0, 0).
  const int16_t apart[] = {5, 9, 3, 20, 30, 8};
  int32_t stopped[10];
  EXPECT_EQ(region_outline_from_segments(2, apart, stopped), -1);
  EXPECT_EQ(std::vector<int32_t>(stopped, stopped + 10), (std::vector<int32_t>{9, 3, 5, 3, 5, 3, 5, 3, 5, 3}));
  EXPECT_EQ(region_outline_from_segments(0, apart, stopped), -1);
}

TEST(RegionEncode, WidthRoundedToEightUncodedBottomUpAndCutToTheOutline) {
  BitmapHolder page(300, 200, 1);
  page.set_black(10, 20);    // top-left corner of the window
  page.set_black(110, 69);   // bottom-right corner
  page.set_black(100, 20);   // inside the box, outside the L-shaped outline below
  RegionImage image = {};
  const std::vector<int32_t> box = rect(10, 20, 110, 69);
  // The arguments after the point count are a flag that is 0 for plain rows and 1 for coded data,
  // the reduction divisor, the JPEG quality factor and the resolution.
  ASSERT_EQ(region_encode(&image, &page.b, box.data(), 5, 0, 1, 200, 300), IMAGING_OK);
  EXPECT_EQ(image.kind, REGION_KIND_BILEVEL);
  // The 101 columns are rounded up to a multiple of 8.
  EXPECT_EQ(image.width, 104);
  EXPECT_EQ(image.height, 50);
  // 104 pixels fill 13 bytes, and each row is padded to a multiple of four, giving 16.
  EXPECT_EQ(image.size, 50 * 16);
  const auto *rows = static_cast<const uint8_t *>(image.data);
  EXPECT_EQ(rows[49 * 16], 0x80);            // top row stored last, 1 = black
  // Column 110 is 100 pixels into the box: byte 12, bit 4 from the left.
  EXPECT_EQ(rows[0 * 16 + 12], 0x80 >> 4);   // x 110 of the bottom row
  // An L outline: the pixel at (100, 20) lies outside and comes back white.
  const int16_t ell[] = {10, 60, 20, 60, 110, 40, 10, 110, 69};
  int32_t points[14];
  // The bottom edge is listed left to right here, so the shared x 110 is its second value; the
  // walk must accept an edge either way round.
  ASSERT_EQ(region_outline_from_segments(3, ell, points), 1);
  ASSERT_EQ(region_encode(&image, &page.b, points, 7, 0, 1, 200, 300), IMAGING_OK);
  const auto *cut = static_cast<const uint8_t *>(image.data);
  EXPECT_EQ(cut[49 * 16], 0x80);
  // Column 100 is 90 pixels into the box, which falls in byte 11.
  EXPECT_EQ(cut[49 * 16 + 11], 0);  // (100, 20) cut away
  // The page must not keep a clipping region from the cut.
  EXPECT_EQ(page.b.region, nullptr);
  region_image_free(&image);
  // Freeing an image that is already released has to be harmless.
  region_image_free(&image);
}

TEST(RegionEncode, ReductionClippingAndRefusals) {
  BitmapHolder page(1000, 700, 1);
  RegionImage image = {};
  const std::vector<int32_t> window = rect(0, 0, 799, 599);
  ASSERT_EQ(region_encode(&image, &page.b, window.data(), 5, 1, 2, 200, 300), IMAGING_OK);
  // The window covers 800 by 600 pixels, halved by the divisor 2.
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 300);
  // A box reaching past the bitmap is clipped to it.
  const std::vector<int32_t> past = rect(900, 600, 1500, 900);
  ASSERT_EQ(region_encode(&image, &page.b, past.data(), 5, 0, 1, 200, 300), IMAGING_OK);
  // Columns 900 to 999 remain, 100 pixels rounded up to 104; rows 600 to 699 give the height of
  // 100.
  EXPECT_EQ(image.width, 104);
  EXPECT_EQ(image.height, 100);
  const std::vector<int32_t> outside = rect(1200, 800, 1300, 900);
  EXPECT_LT(region_encode(&image, &page.b, outside.data(), 5, 0, 1, 200, 300), 1);
  // A refused call must not leave the previous result's data pointer behind.
  EXPECT_EQ(image.data, nullptr);
  EXPECT_LT(region_encode(&image, &page.b, window.data(), 0, 0, 1, 200, 300), 1);
  region_image_free(&image);
}

TEST(RegionEncode, GroupFourDecodesToTheCutPixels) {
  BitmapHolder page(517, 300, 1);
  // A fixed seed keeps the scattered pixels the same on each run with the same C library.
  std::srand(7);
  for (int i = 0; i < 4000; ++i) page.set_black(std::rand() % 517, std::rand() % 300);
  // A long black run, so the coder meets more than isolated dots.
  for (int x = 40; x < 400; ++x) page.set_black(x, 150);
  RegionImage image = {};
  const std::vector<int32_t> window = rect(3, 5, 509, 290);
  ASSERT_EQ(region_encode(&image, &page.b, window.data(), 5, 1, 1, 200, 300), IMAGING_OK);
  // Columns 3 to 509 are 507 pixels, rounded up to 512; rows 5 to 290 are 286.
  ASSERT_EQ(image.width, 512);
  ASSERT_EQ(image.height, 286);
  std::string made = temp_root() + "/region_g4_XXXXXX";
  // mkstemp replaces the X characters in place, so the path points into the string's own storage,
  // which must outlive it.
  char *path = made.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  TIFF *tif = TIFFOpen(path, "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  // With this setting a set bit means black, as on the page.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, image.height);
  // The raw write stores the bytes without coding them again, so the tags above must describe the
  // data exactly. One strip holds the whole image.
  TIFFWriteRawStrip(tif, 0, image.data, image.size);
  TIFFClose(tif);
  tif = TIFFOpen(path, "r");
  ASSERT_NE(tif, nullptr);
  // 512 pixels at one bit each take 64 bytes.
  std::vector<uint8_t> row(64);
  int wrong = 0;
  for (int y = 0; y < image.height; ++y) {
    ASSERT_EQ(TIFFReadScanline(tif, row.data(), y), 1) << y;
    for (int x = 0; x < image.width; ++x) {
      // The five columns added by rounding exist on the page and may hold black dots there, yet
      // must come out white. Coded rows run top down, unlike the plain rows.
      const bool want = 3 + x <= 509 && page.black(3 + x, 5 + y);  // past the box: white
      wrong += want != static_cast<bool>((row[x / 8] >> (7 - x % 8)) & 1);
    }
  }
  TIFFClose(tif);
  std::remove(path);
  EXPECT_EQ(wrong, 0);
  region_image_free(&image);
}

TEST(RegionEncode, GreyWindowIsAJpegOfTheQualityFactor) {
  BitmapHolder page(320, 240, 8);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) page.b.data[static_cast<size_t>(y) * page.b.bytes_per_line + x] = (x + y) & 0xFF;
  RegionImage image = {};
  // 200 by 100 pixels; the width is already a multiple of 8, so no columns are added.
  const std::vector<int32_t> window = rect(10, 10, 209, 109);
  ASSERT_EQ(region_encode(&image, &page.b, window.data(), 5, 1, 1, 200, 150), IMAGING_OK);
  EXPECT_EQ(image.kind, REGION_KIND_JPEG);
  std::string made = temp_root() + "/region_jpeg_XXXXXX";
  char *path = made.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, image.data, image.size), image.size);
  close(fd);
  // Quality factor 200 is reported by ImageMagick as quality 26, and the last argument, 150, comes
  // back as the horizontal resolution. Errors are merged into the text, so a missing tool shows up
  // in the failed comparison.
  EXPECT_EQ(run(std::string("identify -format '%Q %w %h %[colorspace] %x' ") + path + " 2>&1"), "26 200 100 Gray 150");
  std::remove(path);
  region_image_free(&image);
}

}  // namespace
