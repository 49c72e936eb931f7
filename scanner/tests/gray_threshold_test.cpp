/*
 * gray_threshold_test.cpp: the fixed and adaptive rules of grey-to-bilevel rows.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "scanner/gray_threshold.h"

namespace {

using Row = std::vector<uint8_t>;

bool black(const Row &out, int x) { return (out[static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) != 0; }

/* Runs a page through the five-row window as the module does; answers the decided rows. */
std::vector<Row> threshold_page(std::vector<Row> page, int level, int adaptive) {
  int n = static_cast<int>(page[0].size());
  GrayThreshold *s = gray_threshold_new(static_cast<int32_t>(page.size()), n, level, adaptive);
  EXPECT_NE(s, nullptr);
  Row white(static_cast<size_t>(n) + 8, 255);
  uint8_t *w[5] = {white.data(), white.data(), white.data(), white.data(), white.data()};
  std::vector<Row> out;
  for (Row &row : page) {
    for (int i = 0; i < 4; ++i) w[i] = w[i + 1];
    w[4] = row.data();
    Row bits(static_cast<size_t>((n + 7) / 8));
    gray_to_bilevel_row(s, w[0], w[1], w[2], w[3], w[4], bits.data());
    out.push_back(bits);
  }
  gray_threshold_free(s);
  return out;
}

TEST(GrayThreshold, FixedLevelSplitsAt255MinusLevel) {
  struct Case { uint8_t value; bool black; } cases[] = {{0, true}, {126, true}, {127, false}, {200, false}};
  for (const Case &c : cases) {
    std::vector<Row> page(3, Row(12, c.value));
    std::vector<Row> out = threshold_page(page, 128, 0);
    /* The fixed rule decides the middle row M; the window's M is the row read two calls before. */
    EXPECT_EQ(black(out[2], 5), c.black) << int(c.value);
    EXPECT_FALSE(black(out[0], 5)) << "first rows see the white window";
  }
}

TEST(GrayThreshold, FixedLastByteStandsInHighBits) {
  std::vector<Row> page(3, Row(12, 0));
  std::vector<Row> out = threshold_page(page, 128, 0);
  ASSERT_EQ(out[2].size(), 2u);
  EXPECT_EQ(out[2][0], 0xff);
  EXPECT_EQ(out[2][1], 0xf0);
}

TEST(GrayThreshold, AdaptiveWhitePageStaysWhiteAndEdgeColumnsAreWhite) {
  for (uint8_t value : {uint8_t(255), uint8_t(0)}) {
    std::vector<Row> page(20, Row(40, value));
    for (const Row &row : threshold_page(page, 32, 1))
      for (int x : {0, 1, 38, 39}) EXPECT_FALSE(black(row, x)) << int(value) << " column " << x;
    if (value == 255) {
      for (const Row &row : threshold_page(page, 32, 1))
        for (uint8_t b : row) EXPECT_EQ(b, 0);
    }
  }
}

TEST(GrayThreshold, AdaptiveNeverBlackensLightPixels) {
  std::mt19937 random(7);
  std::vector<Row> page(60, Row(64));
  for (Row &row : page)
    for (uint8_t &v : row) v = static_cast<uint8_t>(random() % 256);
  std::vector<Row> out = threshold_page(page, 32, 1);
  /* Decided row k is source row k - 2. */
  for (size_t k = 2; k < out.size(); ++k)
    for (int x = 0; x < 64; ++x) {
      if (page[k - 2][static_cast<size_t>(x)] >= 223) {
        EXPECT_FALSE(black(out[k], x)) << k << "," << x;
      }
    }
}

TEST(GrayThreshold, AdaptiveFollowsADarkBar) {
  /* A vertical bar 4 pixels wide at columns 10..13, rows 5..14, on white. */
  std::vector<Row> page(24, Row(32, 250));
  for (int y = 5; y < 15; ++y)
    for (int x = 10; x < 14; ++x) page[static_cast<size_t>(y)][static_cast<size_t>(x)] = 20;
  std::vector<Row> out = threshold_page(page, 32, 1);
  int black_inside = 0, black_outside = 0;
  for (size_t k = 2; k < out.size(); ++k)
    for (int x = 0; x < 32; ++x) {
      bool inside = k - 2 >= 5 && k - 2 < 15 && x >= 10 && x < 14;
      if (black(out[k], x)) ++(inside ? black_inside : black_outside);
    }
  EXPECT_EQ(black_outside, 0);
  EXPECT_GE(black_inside, 30) << "the bar's pixels are followed as strokes";
  /* The top-left pixel starts both a horizontal and a vertical stroke. */
  EXPECT_TRUE(black(out[7], 10));
}

}  // namespace
