// Turning bitmaps by angles that are not quarter turns: the canvas of the three-shear rotation,
// the direction of positive angles, depths (1 bit through 8-bit grey at 128, 8-bit grey, 24-bit
// colour with its channels alike), the palette of 1-bit bitmaps, refusals and the status callback.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/shear_rotation.h"
#include "platform/imaging/tests/imaging_test_support.h"

namespace {

// A white bitmap with a black horizontal rule from x0 to x1 on rows y .. y + 2.
void rule_bitmap(Bitmap *b, int32_t bits, int32_t width, int32_t height, int32_t x0, int32_t x1, int32_t y) {
  ASSERT_EQ(bitmap_create(b, width, height, bits == 8 ? 0 : bits), IMAGING_OK);
  for (int32_t r = 0; r < height; ++r) {
    uint8_t *row = b->data + static_cast<size_t>(r) * b->bytes_per_line;
    if (bits == 1) continue;  // 1 bit: palette {0 white, 1 black}, all 0
    for (int32_t i = 0; i < width * (bits / 8); ++i) row[i] = 255;
  }
  for (int32_t r = y; r < y + 3; ++r) {
    uint8_t *row = b->data + static_cast<size_t>(r) * b->bytes_per_line;
    for (int32_t x = x0; x < x1; ++x) {
      if (bits == 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      else for (int32_t c = 0; c < bits / 8; ++c) row[x * (bits / 8) + c] = 0;
    }
  }
}

// The mean row of the black pixels of column x (-1 when the column has none).
double black_row(const Bitmap *b, int32_t x) {
  double sum = 0;
  int n = 0;
  for (int32_t y = 0; y < b->height; ++y) {
    if ((pixel_rgb(b, x, y) & 0xFF) < 128) sum += y, ++n;
  }
  return n == 0 ? -1 : sum / n;
}

TEST(BitmapShearTurn, SmallAnglesTurnClockwiseOnTheGrownCanvas) {
  for (int32_t bits : {1, 8, 24}) {
    for (int32_t angle : {200, -200, 600, 35800}) {
      OwnedBitmap b;
      rule_bitmap(b.get(), bits, 400, 150, 50, 350, 70);
      b->x_res = b->y_res = 300;
      ASSERT_EQ(bitmap_rotate(b.get(), angle), IMAGING_OK) << bits << " " << angle;
      const int32_t signed_angle = angle > 18000 ? angle - 36000 : angle;
      const int32_t slope = static_cast<int32_t>(std::lround(512 * std::tan(signed_angle / 100.0 * M_PI / 180)));
      int32_t h = 0, w = 0;
      ASSERT_EQ(rotation_output_size(slope, 512, 150, 400, &h, &w), 0);
      EXPECT_EQ(b->width, w) << bits << " " << angle;
      EXPECT_EQ(b->height, h) << bits << " " << angle;
      EXPECT_EQ(b->bits_per_pixel, bits);
      EXPECT_EQ(b->x_res, 300);
      // Clockwise: the rule's right end now lies lower by about its length x tan(angle).
      const double drop = black_row(b.get(), w / 2 + 120) - black_row(b.get(), w / 2 - 120);
      EXPECT_NEAR(drop, 240 * std::tan(signed_angle / 100.0 * M_PI / 180), 1.5) << bits << " " << angle;
      EXPECT_EQ(pixel_rgb(b.get(), 0, 0), 0xFFFFFFu) << bits << " corners are white";
      EXPECT_EQ(pixel_rgb(b.get(), w - 1, h - 1), 0xFFFFFFu) << bits;
    }
  }
}

TEST(BitmapShearTurn, ColourChannelsAndGreyAgree) {
  OwnedBitmap grey, colour;
  draw_test_image(grey.get(), 120, 90, 8, 5);
  ASSERT_EQ(bitmap_create(colour.get(), 120, 90, 24), IMAGING_OK);
  for (int32_t y = 0; y < 90; ++y) {
    for (int32_t x = 0; x < 120; ++x) {
      const uint8_t v = grey->data[static_cast<size_t>(y) * grey->bytes_per_line + x];
      for (int c = 0; c < 3; ++c) colour->data[static_cast<size_t>(y) * colour->bytes_per_line + 3 * x + c] = v;
    }
  }
  ASSERT_EQ(bitmap_rotate(grey.get(), -350), IMAGING_OK);
  ASSERT_EQ(bitmap_rotate(colour.get(), -350), IMAGING_OK);
  EXPECT_EQ(differing_pixels(grey.get(), colour.get()), 0);
}

TEST(BitmapShearTurn, BilevelKeepsItsPaletteAndBlackAtEntryZero) {
  OwnedBitmap normal, inverse;
  rule_bitmap(normal.get(), 1, 300, 100, 30, 270, 40);
  ASSERT_EQ(bitmap_copy(inverse.get(), normal.get()), IMAGING_OK);
  ASSERT_EQ(bitmap_invert(inverse.get()), IMAGING_OK);  // bit 0 is now black ...
  const BitmapRgb swapped[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  ASSERT_EQ(bitmap_set_palette(inverse.get(), 0, 2, swapped), IMAGING_OK);  // ... and looks the same
  ASSERT_EQ(bitmap_rotate(normal.get(), 300), IMAGING_OK);
  ASSERT_EQ(bitmap_rotate(inverse.get(), 300), IMAGING_OK);
  BitmapRgb palette[2];
  ASSERT_EQ(bitmap_get_palette(inverse.get(), 0, 2, palette), IMAGING_OK);
  EXPECT_EQ(palette[0].red, 0);
  EXPECT_EQ(differing_pixels(normal.get(), inverse.get()), 0);
}

TEST(BitmapShearTurn, AnglesNearAQuarterTurnAddTheQuarterTurn) {
  OwnedBitmap near, exact;
  draw_test_image(near.get(), 80, 50, 24, 9);
  ASSERT_EQ(bitmap_copy(exact.get(), near.get()), IMAGING_OK);
  ASSERT_EQ(bitmap_rotate(near.get(), 9200), IMAGING_OK);
  ASSERT_EQ(bitmap_rotate(exact.get(), 200), IMAGING_OK);
  ASSERT_EQ(bitmap_rotate(exact.get(), 9000), IMAGING_OK);
  EXPECT_EQ(differing_pixels(near.get(), exact.get()), 0);
}

int stop_at_once(int32_t, void *) { return 0; }

TEST(BitmapShearTurn, RefusalsAndAStopLeaveTheBitmap) {
  OwnedBitmap b, before;
  draw_test_image(b.get(), 60, 40, 8, 1);
  ASSERT_EQ(bitmap_copy(before.get(), b.get()), IMAGING_OK);
  EXPECT_EQ(bitmap_rotate(b.get(), 1000), IMAGING_ERROR_UNSUPPORTED);  // 10 degrees: slope 90
  EXPECT_EQ(bitmap_rotate(b.get(), -4500), IMAGING_ERROR_UNSUPPORTED);
  const BitmapRgb red{0, 0, 255, 0};
  ASSERT_EQ(bitmap_set_palette(b.get(), 7, 1, &red), IMAGING_OK);  // no longer a grey ramp
  EXPECT_EQ(bitmap_rotate(b.get(), 200), IMAGING_ERROR_UNSUPPORTED);
  ASSERT_EQ(bitmap_set_palette(b.get(), 0, 256, before->palette), IMAGING_OK);
  void *old_user = nullptr;
  ImagingStatusCallback old = imaging_set_status_callback(stop_at_once, nullptr, &old_user);
  EXPECT_EQ(bitmap_rotate(b.get(), 200), IMAGING_ERROR_STOPPED);
  imaging_set_status_callback(old, old_user, nullptr);
  EXPECT_EQ(b->width, 60);
  EXPECT_EQ(differing_pixels(b.get(), before.get()), 0);
}

}  // namespace
