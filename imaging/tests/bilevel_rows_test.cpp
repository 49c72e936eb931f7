// Bilevel row primitives: run extraction, span filling, bitmap combinations, the copy that drops
// isolated pixels, and image record copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imaging/bilevel.h"
#include "imaging/record_pool.h"
#include "imaging/tests/test_support.h"

using imaging_test::Bitmap;
using imaging_test::ErrorLog;
using imaging_test::Heap;

namespace {

// Reference: run ends by walking the pixels one by one.
std::vector<int32_t> naive_runs(int colour, const Bitmap &b, int y, int x0, int length) {
  std::vector<int32_t> out;
  if (length <= 0) return out;
  int c = colour;
  int x = x0;
  const int end = x0 + length;
  while (x < end) {
    int p = x;
    while (p < end && b.get(p, y) == static_cast<bool>(c)) ++p;
    out.push_back(p);
    x = p;
    c ^= 1;
  }
  return out;
}

// The runs of a row whose bytes end exactly at the span's last byte, so a read past it trips
// the address sanitizer; the output list has exactly length + 1 entries for the same reason.
std::vector<int32_t> runs_of(int colour, const Bitmap &b, int y, int x0, int length) {
  const size_t used = length > 0 ? static_cast<size_t>((x0 + length + 7) / 8) : 1;
  std::unique_ptr<unsigned char[]> row(new unsigned char[used]);
  std::memcpy(row.get(), b.row(y), used);
  std::vector<int32_t> out(static_cast<size_t>(length > 0 ? length : 0) + 1);
  const int n = bit_row_runs(colour, row.get(), x0, length, out.data());
  out.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return out;
}

TEST(BitRowRuns, DocumentedCases) {
  struct Case {
    const char *row;
    int colour, x0, length;
    std::vector<int32_t> expect;
  };
  const Case cases[] = {
      {"##......", 0, 0, 8, {0, 2, 8}},           // black from x0: first position is x0
      {"........", 0, 0, 8, {8}},                 // all white: one position, no pair
      {"########", 0, 0, 8, {0, 8}},              // all black: one pair
      {"..##..#.", 0, 0, 8, {2, 4, 6, 7, 8}},
      {"..##..#.", 1, 0, 8, {0, 2, 4, 6, 7, 8}},  // colour 1: pairs are the white runs
      {"#.##.##..#", 0, 3, 5, {3, 4, 5, 7, 8}},   // span inside bytes: outside bits ignored
      {"#########", 0, 8, 1, {8, 9}},
      {"........", 0, 0, 0, {}},
  };
  for (const auto &c : cases) {
    const Bitmap b = Bitmap::parse({c.row});
    EXPECT_EQ(runs_of(c.colour, b, 0, c.x0, c.length), c.expect) << c.row << " from " << c.x0;
  }
}

TEST(BitRowRuns, MatchesPixelWalkOnRandomRows) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 400; ++iter) {
    const int width = 1 + static_cast<int>(rng() % 300);
    Bitmap b(width, 1);
    // Mix of long uniform stretches and noise, so both the word skip and the byte path run.
    const double p = (iter % 4 == 0) ? 0.5 : (iter % 4 == 1 ? 0.02 : (iter % 4 == 2 ? 0.98 : 0.2));
    b.randomize(rng, p);
    if (iter % 5 == 0) b.fill_rect(width / 4, 0, width / 2, 1, iter % 2 == 0);
    const int x0 = static_cast<int>(rng() % width);
    const int length = static_cast<int>(rng() % (width - x0 + 1));
    for (int colour = 0; colour <= 1; ++colour) {
      ASSERT_EQ(runs_of(colour, b, 0, x0, length), naive_runs(colour, b, 0, x0, length))
          << "width " << width << " x0 " << x0 << " length " << length;
    }
  }
}

TEST(BitRowRuns, RefusesBadArguments) {
  unsigned char row[4] = {};
  int32_t out[40];
  EXPECT_EQ(bit_row_runs(0, nullptr, 0, 8, out), -1);
  EXPECT_EQ(bit_row_runs(0, row, 0, 8, nullptr), -1);
  EXPECT_EQ(bit_row_runs(0, row, -1, 8, out), -1);
  EXPECT_EQ(bit_row_runs(0, row, 0, -5, out), 0);
}

TEST(FillBitSpan, SetsAndClearsExactlyTheSpan) {
  std::mt19937 rng(3);
  for (int iter = 0; iter < 300; ++iter) {
    Bitmap b(96, 1);
    b.randomize(rng, 0.5);
    Bitmap expect = b;
    const int first = static_cast<int>(rng() % 96);
    const int count = static_cast<int>(rng() % (96 - first + 1));
    const int value = static_cast<int>(rng() % 3);  // 2 clears like 0
    for (int x = first; x < first + count; ++x) expect.set(x, 0, value == 1);
    fill_bit_span(b.row(0), first, count, value);
    ASSERT_TRUE(b.same_pixels(expect)) << first << "+" << count << " value " << value;
  }
}

TEST(BitmapOps, CombineByteByByte) {
  unsigned char a[8] = {0xF0, 0x0F, 0xFF, 0x00, 0xAA, 0x55, 0x12, 0x34};
  const unsigned char s[8] = {0xFF, 0xF0, 0x0F, 0xFF, 0x0F, 0x0F, 0x30, 0x00};
  unsigned char d[8];
  std::memcpy(d, a, 8);
  ASSERT_EQ(bitmap_and(d, s, 2, 4), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], a[i] & s[i]);
  std::memcpy(d, a, 8);
  ASSERT_EQ(bitmap_and_not(d, s, 2, 4), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], a[i] & ~s[i] & 0xFF);
  std::memcpy(d, a, 8);
  ASSERT_EQ(bitmap_or(d, s, 2, 4), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d[i], a[i] | s[i]);
  EXPECT_EQ(bitmap_or(nullptr, s, 2, 4), -1);
}

// Reference for the copy: inner bytes keep a pixel only with a black neighbour; the border rows
// and each row's first and last byte are kept whole.
Bitmap naive_copy(const Bitmap &src) {
  Bitmap out = src;
  if (src.height < 3) return out;
  for (int y = 1; y < src.height - 1; ++y) {
    for (int x = 8; x < (src.stride - 1) * 8; ++x) {
      if (!src.get(x, y)) continue;
      bool nb = false;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if ((dx || dy) && src.get(x + dx, y + dy)) nb = true;
        }
      }
      out.set(x, y, nb);
    }
  }
  return out;
}

TEST(BitmapCopyRows, DropsIsolatedPixelsOnly) {
  Bitmap b(64, 6);
  b.set(20, 0);           // first row: kept even though alone
  b.set(30, 3);           // isolated in the middle: dropped
  b.set(40, 2);           // two pixels touching at a corner: both kept
  b.set(41, 3);
  b.set(3, 3);            // inside the first byte: kept unchanged
  b.set(60, 4);           // inside the last byte: kept unchanged
  Bitmap out(64, 6);
  ASSERT_EQ(bitmap_copy_rows(b.bytes.data(), 6, 64, b.stride, out.bytes.data()), 0);
  EXPECT_TRUE(out.get(20, 0));
  EXPECT_FALSE(out.get(30, 3));
  EXPECT_TRUE(out.get(40, 2));
  EXPECT_TRUE(out.get(41, 3));
  EXPECT_TRUE(out.get(3, 3));
  EXPECT_TRUE(out.get(60, 4));

  std::mt19937 rng(11);
  for (int iter = 0; iter < 20; ++iter) {
    Bitmap r(96, 10);
    r.randomize(rng, 0.08);
    Bitmap o(96, 10);
    bitmap_copy_rows(r.bytes.data(), r.height, r.width, r.stride, o.bytes.data());
    ASSERT_TRUE(o.same_pixels(naive_copy(r)));
  }
}

// Rows of every stride from the smallest to several words with a tail, every bit a pixel: the
// bytes tested eight at a time, those at a word's ends (whose neighbours lie in the bytes around
// it) and the bytes left over at the row's end all come out as the reference has them.
TEST(BitmapCopyRows, WordsAndTheirEndsAsTheReference) {
  std::mt19937 rng(29);
  for (int stride = 3; stride <= 28; ++stride) {
    for (double density : {0.03, 0.3, 0.75}) {
      Bitmap r(8 * stride, 5, stride);
      r.randomize(rng, density);
      Bitmap o(8 * stride, 5, stride);
      ASSERT_EQ(bitmap_copy_rows(r.bytes.data(), r.height, r.width, r.stride, o.bytes.data()), 0);
      ASSERT_EQ(o.bytes, naive_copy(r).bytes) << "stride " << stride << ", density " << density;
    }
  }
}

TEST(BitmapCopyRows, ShortImagesAreCopiedUnchangedWithoutReadingOutside) {
  for (int rows : {1, 2}) {
    // Exactly rows x stride bytes, so a read of a missing neighbour row would be caught.
    std::vector<unsigned char> src(static_cast<size_t>(rows) * 8);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(0x11 * (i + 1));
    std::vector<unsigned char> dst(src.size(), 0xEE);
    ASSERT_EQ(bitmap_copy_rows(src.data(), rows, 64, 8, dst.data()), 0);
    EXPECT_EQ(dst, src) << rows << " rows";
  }
  EXPECT_EQ(bitmap_copy_rows(nullptr, 3, 8, 4, nullptr), -1);
}

TEST(ImageRecordCopy, CopiesHeaderAndRows) {
  Heap::reset();
  Bitmap b(40, 3);
  b.set(39, 2);
  ImageRecord src{b.bytes.data(), 3, 40, static_cast<uint16_t>(b.stride), 300, 77};
  ImageRecord *c = image_record_copy(Heap::ops(), &src);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->rows, reinterpret_cast<unsigned char *>(c + 1));
  EXPECT_EQ(c->height, 3);
  EXPECT_EQ(c->width, 40);
  EXPECT_EQ(c->stride, b.stride);
  EXPECT_EQ(c->resolution, 300);
  EXPECT_EQ(c->extra, 77);
  EXPECT_EQ(std::memcmp(c->rows, b.bytes.data(), b.bytes.size()), 0);
  handle_free(Heap::ops(), c);
  EXPECT_EQ(Heap::live, 0);

  ErrorLog log;
  Heap::fail_at = 1;
  EXPECT_EQ(image_record_copy(Heap::ops(), &src), nullptr);
  EXPECT_EQ(log.entries(), (std::vector<ErrorLog::Triple>{{0x1AA0, 0xC0, 145}}));
  Heap::reset();
}

TEST(ImagingError, HookReceivesTriplesAndDefaultIsSilent) {
  imaging_set_error_hook(nullptr);
  EXPECT_EQ(imaging_error(0x1AA0, 0xC0, 145), 0);
  {
    ErrorLog log;
    EXPECT_EQ(imaging_error_hook() != nullptr, true);
    imaging_error(1, 2, 3);
    EXPECT_EQ(log.entries(), (std::vector<ErrorLog::Triple>{{1, 2, 3}}));
  }
  EXPECT_EQ(imaging_error_hook(), nullptr);
}

}  // namespace
