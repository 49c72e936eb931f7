// Quarter and half turns of images and of box stores, and the byte mirror of rows.
#include <gtest/gtest.h>

#include <array>

#include "imaging/box_store.h"
#include "imaging/record_pool.h"
#include "imaging/rotate.h"
#include "imaging/tests/test_support.h"

using imaging_test::Bitmap;
using imaging_test::ErrorLog;
using imaging_test::Heap;
using imaging_test::pixel_of;

namespace {

// The record borrows the bitmap's bytes, so it is valid while the bitmap lives and must not go to
// handle_free. Height comes before width in the initializer, and 200 is the resolution that the
// turned image is expected to carry over.
ImageRecord record_of(Bitmap &b) {
  return ImageRecord{b.bytes.data(), static_cast<uint16_t>(b.height), static_cast<uint16_t>(b.width),
                     static_cast<uint16_t>(b.stride), 200, 5};
}

TEST(ImageRotate180, MapsEveryPixelAndClearsPadding) {
  Heap::reset();
  std::mt19937 rng(1);
  // The widths cover rows that end inside a byte, rows that fill their stride exactly, and a
  // single column.
  for (auto [w, h] : {std::pair{37, 11}, {64, 3}, {1, 2}, {100, 37}, {8, 8}}) {
    Bitmap b(w, h);
    b.randomize(rng, 0.4);
    // Junk in the padding bits must not reach the turned image.
    for (int y = 0; y < h; ++y) {
      for (int x = w; x < b.stride * 8; ++x) b.set(x, y);
    }
    ImageRecord src = record_of(b);
    ImageRecord *t = image_rotate_180(Heap::ops(), &src);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, w);
    EXPECT_EQ(t->height, h);
    EXPECT_EQ(t->stride, b.stride);
    EXPECT_EQ(t->resolution, 200);
    for (int y = 0; y < h; ++y) {
      // The loop runs over the whole stride and not just the width. For the 37 x 11 image, (0, 0)
      // must equal the source's (36, 10), and columns from 37 on must be white.
      for (int x = 0; x < t->stride * 8; ++x) {
        const bool expect = x < w && b.get(w - 1 - x, h - 1 - y);
        ASSERT_EQ(pixel_of(*t, x, y), expect) << w << "x" << h << " at " << x << "," << y;
      }
    }
    handle_free(Heap::ops(), t);
  }
  // One handle_free per turned image brings the count back to zero, so the record and its rows are
  // released together.
  EXPECT_EQ(Heap::live, 0);
}

TEST(ImageRotate180, TwiceGivesTheImageBack) {
  Heap::reset();
  std::mt19937 rng(2);
  Bitmap b(64, 9);
  b.randomize(rng, 0.5);
  ImageRecord src = record_of(b);
  ImageRecord *once = image_rotate_180(Heap::ops(), &src);
  ImageRecord *twice = image_rotate_180(Heap::ops(), once);
  ASSERT_NE(twice, nullptr);
  // A width of 64 fills its rows without padding bits, so the raw bytes can be compared, not just
  // the pixels.
  EXPECT_EQ(std::vector<unsigned char>(twice->rows, twice->rows + b.bytes.size()), b.bytes);
  handle_free(Heap::ops(), once);
  handle_free(Heap::ops(), twice);

  // One pixel wide, two high, only the top pixel black: only the bottom one is black after.
  Bitmap tall(1, 2);
  tall.set(0, 0);
  ImageRecord t = record_of(tall);
  ImageRecord *r = image_rotate_180(Heap::ops(), &t);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(pixel_of(*r, 0, 0));
  EXPECT_TRUE(pixel_of(*r, 0, 1));
  handle_free(Heap::ops(), r);
  EXPECT_EQ(Heap::live, 0);
}

TEST(ImageRotate90, TurnsNonSquareImages) {
  Heap::reset();
  std::mt19937 rng(3);
  // The sizes put both the old and the new width below, above and between multiples of 32, and
  // include a single row and a single column.
  for (auto [w, h] : {std::pair{40, 10}, {10, 40}, {33, 65}, {96, 1}, {1, 70}, {200, 37}}) {
    Bitmap b(w, h);
    b.randomize(rng, 0.35);
    ImageRecord src = record_of(b);
    ImageRecord *t = image_rotate_90(Heap::ops(), &src);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->height, w);
    ASSERT_EQ(t->width, h);
    // The new stride is the old height rounded up to whole 32-bit words. A height of 65 needs
    // three words, which makes 12 bytes.
    ASSERT_EQ(t->stride, (h + 31) / 32 * 4);
    // (x, y) goes to (y, w - 1 - x): the right edge becomes the top.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) ASSERT_EQ(pixel_of(*t, y, w - 1 - x), b.get(x, y)) << w << "x" << h;
    }
    // Padding columns of the turned rows are white.
    for (int y = 0; y < t->height; ++y) {
      for (int x = h; x < t->stride * 8; ++x) ASSERT_FALSE(pixel_of(*t, x, y));
    }
    handle_free(Heap::ops(), t);
  }
  // Width 40, height 10: 40 high, 10 wide, stride 4; pixel (39, 0) lands at (0, 0).
  Bitmap b(40, 10);
  b.set(39, 0);
  ImageRecord src = record_of(b);
  ImageRecord *t = image_rotate_90(Heap::ops(), &src);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->height, 40);
  EXPECT_EQ(t->width, 10);
  EXPECT_EQ(t->stride, 4);
  EXPECT_TRUE(pixel_of(*t, 0, 0));
  // The block holds old stride x 8 rows; the rows pointer skips the padding rows.
  const auto *block = reinterpret_cast<unsigned char *>(t + 1);
  // Padding columns lie to the right of the image, and the right edge becomes the top, so they
  // turn into rows ahead of the first real one. With a stride of 8 bytes there are 64 - 40 = 24
  // such rows of 4 bytes, so rows starts 96 bytes into the block.
  EXPECT_EQ(t->rows - block, (b.stride * 8 - 40) * 4);
  handle_free(Heap::ops(), t);
  EXPECT_EQ(Heap::live, 0);
}

TEST(ImageRotate, RefusesOddStridesQuietlyAndReportsMemory) {
  Heap::reset();
  Bitmap b(16, 4, 2);  // stride 2: not a multiple of 4
  ImageRecord src = record_of(b);
  {
    ErrorLog log;
    EXPECT_EQ(image_rotate_90(Heap::ops(), &src), nullptr);
    EXPECT_EQ(image_rotate_180(Heap::ops(), &src), nullptr);
    EXPECT_TRUE(log.entries().empty());
  }
  Bitmap good(16, 4);
  ImageRecord g = record_of(good);
  ErrorLog log;
  Heap::fail_at = 1;
  EXPECT_EQ(image_rotate_90(Heap::ops(), &g), nullptr);
  // fail_at counts calls since the last reset, so the counter has to go back to zero before the
  // first allocation of the next turn can be made to fail.
  Heap::reset();
  Heap::fail_at = 1;
  EXPECT_EQ(image_rotate_180(Heap::ops(), &g), nullptr);
  EXPECT_EQ(log.codes(), (std::vector<int>{145, 145}));
  Heap::reset();

  unsigned char dst[64];
  int out_stride = 0;
  // The transposed image needs 4 x 8 = 32 rows of 4 bytes, 128 in all, so 127 is one byte short.
  // The refusal must come before any write, because dst holds just 64 bytes.
  EXPECT_EQ(bitmap_transpose32(good.bytes.data(), 16, 4, 4, dst, 127, &out_stride), nullptr);
  // Four rows of 4 bytes need 16, so this size is one short as well.
  EXPECT_EQ(bitmap_rotate_180(good.bytes.data(), 16, 4, 4, dst, 15), nullptr);
  EXPECT_EQ(bitmap_rotate_180(good.bytes.data(), 40, 4, 4, dst, 64), nullptr);  // wider than stride
}

// Builds a pool of box records in the order given, in which boxes are written left, right, top,
// bottom. The caller owns the pool and must destroy it.
RecordPool *box_store(const std::vector<Box16> &boxes) {
  RecordPool *p = pool_create(Heap::ops(), 8, sizeof(BoxRecord));
  for (const Box16 &b : boxes) {
    const int i = pool_take(p, POOL_APPEND);
    // The record is looked up after the take, because a take may grow the pool and move its
    // records.
    auto *r = static_cast<BoxRecord *>(pool_record(p, i));
    r->left = b.left;
    r->right = b.right;
    r->top = b.top;
    r->bottom = b.bottom;
  }
  return p;
}

std::vector<std::array<int, 4>> boxes_in(RecordPool *p) {
  std::vector<std::array<int, 4>> out;
  for (int i = pool_first(p); i >= 0; i = pool_next(p, i)) {
    const auto *r = static_cast<BoxRecord *>(pool_record(p, i));
    out.push_back({r->left, r->right, r->top, r->bottom});
  }
  return out;
}

TEST(BoxesRotate, MatchTheImageTurns) {
  Heap::reset();
  RecordPool *p = box_store({{10, 20, 5, 7}, {0, 100, 0, 30}});
  // Right and bottom are exclusive, so the turn subtracts them from the width without a further 1.
  // In a width of 100 the columns 10 to 20 become the rows 80 to 90, and the old rows 5 to 7
  // become the columns.
  ASSERT_EQ(boxes_rotate_90(100, p), 0);
  EXPECT_EQ(boxes_in(p), (std::vector<std::array<int, 4>>{{5, 7, 80, 90}, {0, 30, 0, 100}}));
  // The sizes are those of the turned page, height 100 and then width 30. The columns 5 to 7
  // become 23 to 25 and the rows 80 to 90 become 10 to 20.
  ASSERT_EQ(boxes_rotate_180(100, 30, p), 0);
  EXPECT_EQ(boxes_in(p), (std::vector<std::array<int, 4>>{{23, 25, 10, 20}, {0, 30, 0, 100}}));
  pool_destroy(p);
  EXPECT_EQ(boxes_rotate_90(1, nullptr), -1);

  // A box drawn into a non-square image stays around the same pixels after both turns.
  Bitmap b(50, 20);
  // fill_rect takes both left-top values before the right-bottom ones, unlike the box below, which
  // pairs left with right.
  b.fill_rect(7, 3, 19, 11);
  ImageRecord src = record_of(b);
  ImageRecord *t = image_rotate_90(Heap::ops(), &src);
  RecordPool *q = box_store({{7, 19, 3, 11}});
  boxes_rotate_90(50, q);
  const auto box = boxes_in(q)[0];
  int black_inside = 0;
  for (int y = 0; y < t->height; ++y) {
    for (int x = 0; x < t->width; ++x) {
      const bool inside = x >= box[0] && x < box[1] && y >= box[2] && y < box[3];
      ASSERT_EQ(pixel_of(*t, x, y), inside) << x << "," << y;
      black_inside += inside;
    }
  }
  // The comparison above would also hold for a blank image with an empty box. The count rules that
  // out: all 12 x 8 = 96 pixels must have survived.
  EXPECT_EQ(black_inside, 12 * 8);
  handle_free(Heap::ops(), t);
  pool_destroy(q);
  EXPECT_EQ(Heap::live, 0);
}

TEST(RowsMirrorBytes, ReversesBytesNotBits) {
  // In the second row, reversing the bits as well would turn 80 00 00 01 into itself. The expected
  // 01 00 00 80 therefore tells a byte mirror from a pixel mirror.
  unsigned char rows[8] = {1, 2, 3, 4, 0x80, 0, 0, 0x01};
  ASSERT_EQ(rows_mirror_bytes(rows, 2, 4), 0);
  const unsigned char expect[8] = {4, 3, 2, 1, 0x01, 0, 0, 0x80};
  EXPECT_EQ(std::vector<unsigned char>(rows, rows + 8), std::vector<unsigned char>(expect, expect + 8));
  EXPECT_EQ(rows_mirror_bytes(nullptr, 1, 4), -1);
}

}  // namespace
