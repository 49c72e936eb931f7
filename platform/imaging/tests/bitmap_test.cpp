// Bitmap operations in memory: creation and its limits, palettes and the grey query, inversion,
// quarter turns, rectangles, resizing, conversion to 1 bit, DIBs and the status callback.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/tests/imaging_test_support.h"

namespace {

TEST(BitmapCreate, DepthsPalettesAndLimits) {
  struct Case {
    int32_t width, height, bits;
    int32_t result, stored_bits, bytes_per_line, grey_order;
  } cases[] = {
      {10, 3, 0, IMAGING_OK, 8, 12, BITMAP_GREY_RISING},  // 0: grey ramp
      {33, 2, 1, IMAGING_OK, 1, 8, BITMAP_GREY_FALLING},  // {0 white, 1 black}
      {5, 2, 24, IMAGING_OK, 24, 16, BITMAP_NOT_GREY},
      {32767, 1, 1, IMAGING_OK, 1, 4096, BITMAP_GREY_FALLING},
      {32768, 1, 1, IMAGING_ERROR_UNSUPPORTED, 0, 0, 0},
      {1, 32768, 8, IMAGING_ERROR_UNSUPPORTED, 0, 0, 0},
      {0, 5, 8, IMAGING_ERROR_UNSUPPORTED, 0, 0, 0},
      {5, 5, 16, IMAGING_ERROR_UNSUPPORTED, 0, 0, 0},
  };
  // bitmap_create_uncleared makes the same record, with only the bytes behind each row's pixels
  // cleared (the rest is the caller's to write).
  for (const bool cleared : {true, false})
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.bits << " bits, cleared " << cleared);
      OwnedBitmap b;
      const auto create = cleared ? bitmap_create : bitmap_create_uncleared;
      ASSERT_EQ(create(b.get(), c.width, c.height, c.bits), c.result);
      if (c.result != IMAGING_OK) {
        EXPECT_FALSE(b->allocated);
        continue;
      }
      EXPECT_EQ(b->bits_per_pixel, c.stored_bits);
      EXPECT_EQ(b->bytes_per_line, c.bytes_per_line);
      EXPECT_EQ(bitmap_grey_order(b.get()), c.grey_order);
      EXPECT_EQ(b->order, BITMAP_ORDER_TOP_DOWN);
      const int32_t used = cleared ? 0 : (c.width * c.stored_bits + 7) / 8;
      for (int32_t y = 0; y < b->height; ++y)
        for (int32_t i = used; i < b->bytes_per_line; ++i) ASSERT_EQ(b->data[y * b->bytes_per_line + i], 0) << y << " " << i;
    }
}

TEST(BitmapCreate, FreeImageKeepsTheRecord) {
  OwnedBitmap b;
  ASSERT_EQ(bitmap_create(b.get(), 20, 10, 24), IMAGING_OK);
  b->x_res = 300;
  EXPECT_EQ(bitmap_free_image(b.get()), IMAGING_OK);
  EXPECT_FALSE(b->allocated);
  EXPECT_EQ(b->data, nullptr);
  EXPECT_EQ(b->width, 20);
  EXPECT_EQ(b->x_res, 300);
  EXPECT_EQ(bitmap_rotate(b.get(), 9000), IMAGING_ERROR_UNSUPPORTED);
}

TEST(BitmapPalette, GreyQueryAndInvert) {
  OwnedBitmap b;
  ASSERT_EQ(bitmap_create(b.get(), 9, 2, 1), IMAGING_OK);
  b->data[0] = 0xA5;
  b->data[1] = 0x80;  // pixel 8 black
  // Inverting changes the pixels, not the palette; bits past the width stay 0.
  ASSERT_EQ(bitmap_invert(b.get()), IMAGING_OK);
  EXPECT_EQ(b->data[0], 0x5A);
  EXPECT_EQ(b->data[1], 0x00);
  EXPECT_EQ(b->data[b->bytes_per_line + 1], 0x80);
  EXPECT_EQ(bitmap_grey_order(b.get()), BITMAP_GREY_FALLING);
  // Exchanging the two entries gives the rising order.
  BitmapRgb entries[2];
  ASSERT_EQ(bitmap_get_palette(b.get(), 0, 2, entries), IMAGING_OK);
  std::swap(entries[0], entries[1]);
  ASSERT_EQ(bitmap_set_palette(b.get(), 0, 2, entries), IMAGING_OK);
  EXPECT_EQ(bitmap_grey_order(b.get()), BITMAP_GREY_RISING);
  entries[1].red = 200;
  ASSERT_EQ(bitmap_set_palette(b.get(), 0, 2, entries), IMAGING_OK);
  EXPECT_EQ(bitmap_grey_order(b.get()), BITMAP_NOT_GREY);
  EXPECT_EQ(bitmap_set_palette(b.get(), 1, 2, entries), IMAGING_ERROR_UNSUPPORTED);
  EXPECT_EQ(bitmap_get_palette(b.get(), 0, 3, entries), IMAGING_ERROR_UNSUPPORTED);

  OwnedBitmap g;
  ASSERT_EQ(bitmap_create(g.get(), 3, 1, 8), IMAGING_OK);
  g->data[0] = 0, g->data[1] = 100, g->data[2] = 255;
  ASSERT_EQ(bitmap_invert(g.get()), IMAGING_OK);
  EXPECT_EQ(g->data[0], 255);
  EXPECT_EQ(g->data[1], 155);
  EXPECT_EQ(g->data[2], 0);
  EXPECT_EQ(bitmap_grey_order(g.get()), BITMAP_GREY_RISING);
}

TEST(BitmapRotate, QuarterTurnsAtEveryDepth) {
  for (int32_t bits : {1, 8, 24}) {
    OwnedBitmap original, turned;
    draw_test_image(original.get(), 37, 21, bits, 3);
    original->x_res = 300;
    original->y_res = 150;
    ASSERT_EQ(bitmap_copy(turned.get(), original.get()), IMAGING_OK);
    ASSERT_EQ(bitmap_rotate(turned.get(), 9000), IMAGING_OK);
    ASSERT_EQ(turned->width, 21);
    ASSERT_EQ(turned->height, 37);
    EXPECT_EQ(turned->x_res, 150);
    // Clockwise: the old bottom-left corner is the new top-left, the old top-left the new
    // top-right.
    for (int32_t y = 0; y < 37; ++y)
      for (int32_t x = 0; x < 21; ++x)
        ASSERT_EQ(pixel_rgb(turned.get(), x, y), pixel_rgb(original.get(), y, 20 - x)) << bits;
    ASSERT_EQ(bitmap_rotate(turned.get(), -9000), IMAGING_OK);  // = 27000
    EXPECT_EQ(differing_pixels(turned.get(), original.get()), 0) << bits;
    ASSERT_EQ(bitmap_rotate(turned.get(), 18000), IMAGING_OK);
    ASSERT_EQ(bitmap_rotate(turned.get(), 18000), IMAGING_OK);
    EXPECT_EQ(differing_pixels(turned.get(), original.get()), 0) << bits;
    EXPECT_EQ(bitmap_rotate(turned.get(), 4500), IMAGING_ERROR_UNSUPPORTED);
    EXPECT_EQ(bitmap_rotate(turned.get(), 36000), IMAGING_OK);
  }
}

TEST(BitmapRect, ClippedToTheSourceOutsideWhite) {
  for (int32_t bits : {1, 8, 24}) {
    OwnedBitmap source, part;
    draw_test_image(source.get(), 20, 10, bits, 1);
    ASSERT_EQ(bitmap_copy_rect(part.get(), source.get(), 15, -2, 10, 6), IMAGING_OK);
    ASSERT_EQ(part->width, 10);
    ASSERT_EQ(part->height, 6);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        const bool inside = x < 5 && y >= 2;
        const uint32_t want = inside ? pixel_rgb(source.get(), 15 + x, y - 2) : 0xFFFFFF;
        ASSERT_EQ(pixel_rgb(part.get(), x, y), want) << bits << " " << x << "," << y;
      }
  }
}

// A stand-in for the zone set's point test: rectangles (left, top, right, bottom), inclusive.
int32_t in_rectangle(int32_t x, int32_t y, const int16_t *c, int32_t n) {
  return n == 4 && x >= c[0] && x <= c[2] && y >= c[1] && y <= c[3] ? (x == c[0] ? 2 : 1) : 0;
}

TEST(BitmapRegion, CopiesOnlyWhatLiesInsideTheRegion) {
  OwnedBitmap source, part;
  draw_test_image(source.get(), 30, 20, 24, 4);
  const int16_t first[] = {2, 3, 5, 6}, second[] = {10, 10, 40, 30}, third[] = {0, 0, 1, 1};
  ASSERT_EQ(bitmap_set_polygon_region(source.get(), first, 4, IMAGING_REGION_REPLACE, in_rectangle), IMAGING_OK);
  ASSERT_EQ(bitmap_set_polygon_region(source.get(), second, 4, IMAGING_REGION_ADD, in_rectangle), IMAGING_OK);
  ASSERT_EQ(bitmap_copy_rect(part.get(), source.get(), 0, 0, 30, 20), IMAGING_OK);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      const bool in = (x >= 2 && x <= 5 && y >= 3 && y <= 6) || (x >= 10 && y >= 10);
      ASSERT_EQ(pixel_rgb(part.get(), x, y), in ? pixel_rgb(source.get(), x, y) : 0xFFFFFFu) << x << "," << y;
    }
  // Replacing drops what was there; freeing the region copies everything again.
  ASSERT_EQ(bitmap_set_polygon_region(source.get(), third, 4, IMAGING_REGION_REPLACE, in_rectangle), IMAGING_OK);
  ASSERT_EQ(bitmap_copy_rect(part.get(), source.get(), 0, 0, 30, 20), IMAGING_OK);
  EXPECT_EQ(pixel_rgb(part.get(), 1, 1), pixel_rgb(source.get(), 1, 1));
  EXPECT_EQ(pixel_rgb(part.get(), 3, 4), 0xFFFFFFu);
  ASSERT_EQ(bitmap_free_region(source.get()), IMAGING_OK);
  ASSERT_EQ(bitmap_copy_rect(part.get(), source.get(), 0, 0, 30, 20), IMAGING_OK);
  EXPECT_EQ(differing_pixels(part.get(), source.get()), 0);
  EXPECT_EQ(bitmap_set_polygon_region(source.get(), third, 3, IMAGING_REGION_ADD, in_rectangle),
            IMAGING_ERROR_UNSUPPORTED);
  EXPECT_EQ(bitmap_set_polygon_region(source.get(), third, 4, 5, in_rectangle), IMAGING_ERROR_UNSUPPORTED);
  // The region goes with the image (no leak when the image is freed with a region set).
  ASSERT_EQ(bitmap_set_polygon_region(source.get(), first, 4, IMAGING_REGION_REPLACE, in_rectangle), IMAGING_OK);
}

TEST(BitmapResize, HalfAveragesDoubleRepeats) {
  OwnedBitmap bilevel, half, twice;
  ASSERT_EQ(bitmap_create(bilevel.get(), 4, 2, 1), IMAGING_OK);
  bilevel->data[0] = 0xC0;  // row 0: B B W W
  bilevel->data[bilevel->bytes_per_line] = 0x90;  // row 1: B W W B
  ASSERT_EQ(bitmap_resize(half.get(), bilevel.get(), 2, 1), IMAGING_OK);
  // Left box 3 of 4 black: black; right box 1 of 4 black: white.
  EXPECT_EQ(half->data[0] & 0xC0, 0x80);
  ASSERT_EQ(bitmap_resize(twice.get(), bilevel.get(), 8, 4), IMAGING_OK);
  EXPECT_EQ(twice->data[0], 0xF0);
  EXPECT_EQ(twice->data[twice->bytes_per_line], 0xF0);
  EXPECT_EQ(twice->data[2 * twice->bytes_per_line], 0xC3);

  OwnedBitmap grey, small;
  ASSERT_EQ(bitmap_create(grey.get(), 2, 2, 8), IMAGING_OK);
  grey->data[0] = 10, grey->data[1] = 20, grey->data[4] = 30, grey->data[5] = 41;
  ASSERT_EQ(bitmap_resize(small.get(), grey.get(), 1, 1), IMAGING_OK);
  EXPECT_EQ(small->data[0], 25);
}

TEST(BitmapBilevel, LuminanceThroughThePalette) {
  OwnedBitmap colour, bilevel;
  ASSERT_EQ(bitmap_create(colour.get(), 4, 1, 24), IMAGING_OK);
  const uint8_t pixels[] = {255, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0};  // white black red green
  std::memcpy(colour->data, pixels, sizeof pixels);
  ASSERT_EQ(bitmap_to_bilevel(bilevel.get(), colour.get()), IMAGING_OK);
  EXPECT_EQ(bilevel->bits_per_pixel, 1);
  EXPECT_EQ(bitmap_grey_order(bilevel.get()), BITMAP_GREY_FALLING);
  EXPECT_EQ(bilevel->data[0] & 0xF0, 0x60);  // red (76) and black dark; green (150) light
}

// Every pixel of a byte or colour page is black exactly when its luminance is under 128, rows
// of a width that ends inside a byte included: 8-bit pixels through a palette that is no grey
// ramp (and indexes past its entries, which count as black), colour pixels blue, green, red.
TEST(BitmapBilevel, EachPixelByItsLuminance) {
  for (int32_t bits : {8, 24}) {
    OwnedBitmap page, bilevel;
    ASSERT_EQ(bitmap_create(page.get(), 21, 5, bits), IMAGING_OK);
    if (bits == 8) {
      BitmapRgb entries[200];
      for (int32_t i = 0; i < 200; ++i)
        entries[i] = BitmapRgb{static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 11), static_cast<uint8_t>(255 - i), 0};
      ASSERT_EQ(bitmap_set_palette(page.get(), 0, 200, entries), IMAGING_OK);
      page->palette_size = 200;
    }
    uint32_t seed = 7;
    for (int32_t y = 0; y < page->height; ++y)
      for (int32_t x = 0; x < page->width * (bits / 8); ++x)
        page->data[static_cast<size_t>(y) * page->bytes_per_line + x] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
    ASSERT_EQ(bitmap_to_bilevel(bilevel.get(), page.get()), IMAGING_OK);
    auto luminance = [&](int32_t x, int32_t y) {
      const uint8_t *p = page->data + static_cast<size_t>(y) * page->bytes_per_line + x * (bits / 8);
      if (bits == 8 && p[0] >= page->palette_size) return 0;
      const uint32_t red = bits == 24 ? p[2] : page->palette[p[0]].red, green = bits == 24 ? p[1] : page->palette[p[0]].green,
                     blue = bits == 24 ? p[0] : page->palette[p[0]].blue;
      return static_cast<int>((299 * red + 587 * green + 114 * blue + 500) / 1000);
    };
    int32_t wrong = 0;
    for (int32_t y = 0; y < page->height; ++y) {
      const uint8_t *row = bilevel->data + static_cast<size_t>(y) * bilevel->bytes_per_line;
      for (int32_t x = 0; x < page->width; ++x)
        wrong += ((row[x / 8] >> (7 - x % 8)) & 1) != (luminance(x, y) < 128 ? 1 : 0);
      wrong += (row[2] & 0x07) != 0;  // the bits past the width stay white
    }
    EXPECT_EQ(wrong, 0) << bits << " bits";
  }
}

TEST(BitmapDib, RoundTripBottomUp) {
  for (int32_t bits : {1, 8, 24}) {
    OwnedBitmap original, back;
    draw_test_image(original.get(), 29, 7, bits, 5);
    original->x_res = original->y_res = 300;
    GlobalMem dib = bitmap_to_dib(original.get());
    ASSERT_NE(dib, nullptr);
    const auto *bytes = static_cast<const uint8_t *>(global_lock(dib));
    EXPECT_EQ(bytes[0], 40);
    // The first row of pixels in the block is the bottom row of the image.
    const size_t palette = bits == 24 ? 0 : 4u * original->palette_size;
    EXPECT_EQ(std::memcmp(bytes + 40 + palette,
                          original->data + 6 * static_cast<size_t>(original->bytes_per_line),
                          static_cast<size_t>(original->bytes_per_line)), 0);
    global_unlock(dib);
    ASSERT_EQ(bitmap_from_dib(back.get(), dib), IMAGING_OK);
    EXPECT_EQ(back->bits_per_pixel, bits);
    EXPECT_EQ(back->x_res, 300);
    EXPECT_EQ(differing_pixels(back.get(), original.get()), 0);
    global_free(dib);
  }
}

int stop_at_half(int32_t percent, void *user) {
  ++*static_cast<int *>(user);
  return percent < 50;
}

TEST(BitmapStatus, CallbackStopsAndIsRestored) {
  OwnedBitmap b;
  draw_test_image(b.get(), 50, 200, 8, 2);
  OwnedBitmap before;
  ASSERT_EQ(bitmap_copy(before.get(), b.get()), IMAGING_OK);
  int calls = 0;
  void *old_user = nullptr;
  ImagingStatusCallback old = imaging_set_status_callback(stop_at_half, &calls, &old_user);
  EXPECT_EQ(bitmap_rotate(b.get(), 18000), IMAGING_ERROR_STOPPED);
  EXPECT_EQ(calls, 51);  // once per percent, 0 to 50
  EXPECT_EQ(differing_pixels(b.get(), before.get()), 0);
  EXPECT_EQ(imaging_set_status_callback(old, old_user, nullptr), stop_at_half);
  EXPECT_EQ(bitmap_rotate(b.get(), 9000), IMAGING_OK);
}

}  // namespace
