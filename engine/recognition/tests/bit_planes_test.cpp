// Companion bit planes, checked against what their rules mean pixel by pixel, plus the row
// conversion and the bit transposition.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "engine/recognition/bit_planes.h"

namespace {

using Rows = std::vector<uint32_t>;

// Pixel (r, x) of an image; columns outside the word and rows outside the image are white.
int px(const Rows &rows, int r, int x) {
  if (r < 0 || r >= static_cast<int>(rows.size()) || x < 0 || x > 31) return 0;
  return (rows[r] >> (31 - x)) & 1;
}

bool uniform(const Rows &rows, const std::vector<std::pair<int, int>> &cells) {
  const int first = px(rows, cells[0].first, cells[0].second);
  for (const auto &c : cells)
    if (px(rows, c.first, c.second) != first) return false;
  return true;
}

bool white(const Rows &rows, const std::vector<std::pair<int, int>> &cells) {
  for (const auto &c : cells)
    if (px(rows, c.first, c.second) != 0) return false;
  return true;
}

Rows random_image(std::mt19937 &rng, int h, int w, int density) {
  Rows rows(h);
  const uint32_t keep = w == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> w);
  for (auto &r : rows) {
    uint32_t v = 0;
    for (int x = 0; x < 32; ++x)
      if (static_cast<int>(rng() % 100) < density) v |= 0x80000000u >> x;
    r = v & keep;
  }
  return rows;
}

using PlaneFn = int (*)(const uint32_t *, int, int, uint32_t *);
using Meaning = std::function<int(const Rows &, int, int, int)>;  // (image, h, r, x) -> bit

// Compares a plane with its meaning over random images of the given sizes, for the columns
// [0, columns).
void expect_meaning(PlaneFn plane, const Meaning &meaning, std::vector<std::pair<int, int>> sizes, int columns,
                    const char *what) {
  std::mt19937 rng(11);
  for (const auto &[h, w] : sizes) {
    for (int density : {10, 50, 85}) {
      for (int k = 0; k < 20; ++k) {
        const Rows image = random_image(rng, h, w, density);
        Rows out(h, 0xDEADBEEF);
        ASSERT_EQ(plane(image.data(), h, w, out.data()), 0);
        for (int r = 0; r < h; ++r)
          for (int x = 0; x < columns; ++x)
            ASSERT_EQ(px(out, r, x), meaning(image, h, r, x)) << what << ": " << h << "x" << w << " row " << r
                                                              << " column " << x;
      }
    }
  }
}

TEST(BitPlanes, DegradedSecondPlaneMarksUniformNeighbourhoods) {
  // Small and medium images: the 2 x 2 block of the pixel with its left, upper and upper-left
  // neighbours is uniform; in the first row the pixel and its left neighbour are white.
  expect_meaning(
      plane_second_degraded,
      [](const Rows &im, int, int r, int x) {
        if (r == 0) return white(im, {{0, x}, {0, x - 1}}) ? 1 : 0;
        return uniform(im, {{r, x}, {r, x - 1}, {r - 1, x}, {r - 1, x - 1}}) ? 1 : 0;
      },
      {{2, 5}, {10, 10}, {20, 16}, {12, 3}}, 32, "degraded, small");
  // Larger images: the pixel and its four neighbours are uniform; first and last rows white only.
  expect_meaning(
      plane_second_degraded,
      [](const Rows &im, int h, int r, int x) {
        if (r == 0) return white(im, {{0, x}, {0, x - 1}, {0, x + 1}, {1, x}}) ? 1 : 0;
        if (r == h - 1) return white(im, {{r, x}, {r, x - 1}, {r, x + 1}, {r - 1, x}}) ? 1 : 0;
        return uniform(im, {{r, x}, {r, x - 1}, {r, x + 1}, {r - 1, x}, {r + 1, x}}) ? 1 : 0;
      },
      {{2, 17}, {30, 24}, {21, 8}, {64, 32}}, 32, "degraded, large");
}

TEST(BitPlanes, SecondPlaneOfSmallImagesFollowsItsPixelRule) {
  // A white pixel is stable unless a vertical black triple stands beside it and a horizontal black
  // triple above or below it; a black pixel is stable when it has black above and below within
  // one column, or black left and right within one row.
  auto meaning = [](const Rows &im, int, int r, int x) {
    auto vertical = [&](int c) { return px(im, r - 1, c) && px(im, r, c) && px(im, r + 1, c); };
    auto horizontal = [&](int row) { return px(im, row, x - 1) && px(im, row, x) && px(im, row, x + 1); };
    if (!px(im, r, x)) return (vertical(x - 1) || vertical(x + 1)) && (horizontal(r - 1) || horizontal(r + 1)) ? 0 : 1;
    auto any_of_row = [&](int row) { return px(im, row, x - 1) || px(im, row, x) || px(im, row, x + 1); };
    auto any_of_column = [&](int c) { return px(im, r - 1, c) || px(im, r, c) || px(im, r + 1, c); };
    return (any_of_row(r - 1) && any_of_row(r + 1)) || (any_of_column(x - 1) && any_of_column(x + 1)) ? 1 : 0;
  };
  // The rule's one-pixel shift loses the two rightmost bit positions, far outside 12 columns.
  expect_meaning(plane_second, meaning, {{2, 4}, {3, 12}, {12, 12}, {7, 1}}, 30, "normal, small");
}

TEST(BitPlanes, CleaningRemovesInkNextToOnePixelGaps) {
  // Black pixels directly above a one-pixel vertical gap or directly left of a one-pixel
  // horizontal gap are removed.
  auto cleaned = [](const Rows &im, int h, int r, int x) {
    if (!px(im, r, x)) return 0;
    const bool above_gap = r + 1 >= 1 && r + 1 <= h - 2 && !px(im, r + 1, x) && px(im, r + 2, x);
    const bool left_of_gap = !px(im, r, x + 1) && px(im, r, x + 2);
    return above_gap || left_of_gap ? 0 : 1;
  };
  expect_meaning([](const uint32_t *rows, int h, int, uint32_t *out) { return plane_clean_gaps(rows, h, out); },
                 cleaned, {{2, 32}, {5, 9}, {20, 16}}, 31, "clean gaps");

  // Medium images: a black 2 x 2 block in the image or a white one in the cleaned image.
  expect_meaning(
      plane_second,
      [&cleaned](const Rows &im, int h, int r, int x) {
        Rows v(h, 0);
        for (int rr = 0; rr < h; ++rr)
          for (int xx = 0; xx < 32; ++xx)
            if (cleaned(im, h, rr, xx)) v[rr] |= 0x80000000u >> xx;
        if (r == 0) return white(v, {{0, x}, {0, x - 1}}) ? 1 : 0;
        const std::vector<std::pair<int, int>> block = {{r, x}, {r, x - 1}, {r - 1, x}, {r - 1, x - 1}};
        bool black = true;
        for (const auto &c : block) black = black && px(im, c.first, c.second);
        return black || white(v, block) ? 1 : 0;
      },
      {{13, 9}, {20, 16}, {2, 13}}, 31, "normal, medium");
}

TEST(BitPlanes, SolidPlaneMarksUniformBlocks) {
  // Small images: uniform 3 x 3 blocks; in the first and last rows only white ones count. A block
  // that reaches past the left or right edge of the word is not uniform.
  expect_meaning(
      plane_solid_3x3,
      [](const Rows &im, int h, int r, int x) {
        if (x == 0 || x == 31) return 0;
        std::vector<std::pair<int, int>> cells;
        for (int rr = r - 1; rr <= r + 1; ++rr)
          for (int xx = x - 1; xx <= x + 1; ++xx)
            if (rr >= 0 && rr < h) cells.push_back({rr, xx});
        if (r == 0 || r == h - 1) return white(im, cells) ? 1 : 0;
        return uniform(im, cells) ? 1 : 0;
      },
      {{2, 3}, {10, 10}, {12, 12}}, 32, "solid, small");
  // Medium images: uniform 4 x 4 windows over rows r - 2 .. r + 1 and columns x - 2 .. x + 1;
  // the first two rows and the last one count white windows over the rows 0 .. r + 1 and
  // h - 3 .. h - 1 of the image only.
  expect_meaning(
      plane_solid_3x3,
      [](const Rows &im, int h, int r, int x) {
        int top = r - 2, bottom = r + 1;
        bool edge = false;
        if (r == h - 1) {
          top = h - 3, bottom = h - 1, edge = true;
        } else if (r <= 1) {
          top = 0, edge = true;
        }
        std::vector<std::pair<int, int>> cells;
        for (int rr = top < 0 ? 0 : top; rr <= bottom; ++rr)
          for (int xx = x - 2; xx <= x + 1; ++xx) cells.push_back({rr, xx});
        return (edge ? white(im, cells) : uniform(im, cells)) ? 1 : 0;
      },
      {{13, 13}, {20, 16}, {2, 14}, {3, 16}}, 31, "solid, medium");
}

TEST(BitPlanes, EdgeCasesOfTheRules) {
  const Rows white10(10, 0);
  Rows plane(10);
  ASSERT_EQ(plane_solid_3x3(white10.data(), 10, 10, plane.data()), 0);
  EXPECT_EQ(plane, Rows(10, 0x7FFFFFFEu)) << "the outermost bits have no neighbour on one side";
  ASSERT_EQ(plane_solid_pairs(white10.data(), 10, 10, plane.data()), 0);
  EXPECT_EQ(plane, Rows(10, 0x7FFFFFFEu)) << "small images: plane 3 is plane 2";

  for (const auto &[h, w] : std::vector<std::pair<int, int>>{{10, 10}, {30, 24}, {2, 32}}) {
    const Rows blank(h, 0);
    Rows p(h);
    ASSERT_EQ(plane_second_degraded(blank.data(), h, w, p.data()), 0);
    EXPECT_EQ(p, Rows(h, 0xFFFFFFFFu)) << h << "x" << w;
  }
  const Rows blank(30, 0);
  Rows p(30);
  ASSERT_EQ(plane_second(blank.data(), 30, 24, p.data()), 0);
  EXPECT_EQ(p, Rows(30, 0xFFFFFFFEu)) << "large images: white is stable where the moved rows reach";

  // Every rule on images of two rows of each size class reads only those two rows (the vectors
  // hold exactly two words) and answers.
  for (int w : {5, 14, 32}) {
    const Rows two = {0xF0F0F0F0u, 0x0FF00FF0u};
    for (PlaneFn f : {plane_second, plane_second_degraded, plane_solid_3x3, plane_solid_pairs}) {
      Rows out(2);
      EXPECT_EQ(f(two.data(), 2, w, out.data()), 0) << w;
    }
  }
  Rows out(4);
  const Rows one(1, 0);
  EXPECT_EQ(plane_second(one.data(), 1, 8, out.data()), -1) << "an image needs two rows";
  EXPECT_EQ(plane_second(blank.data(), 30, 33, out.data()), -1);
  EXPECT_EQ(plane_solid_pairs(nullptr, 3, 3, out.data()), -1);
}

TEST(BitPlanes, PairPlaneOfLargerImagesCountsSolidPairs) {
  // Hand-worked values of plane 3 for uniform images of the medium and large classes.
  for (const auto &[h, w] : std::vector<std::pair<int, int>>{{15, 15}, {30, 24}}) {
    const Rows blank(h, 0);
    Rows p(h);
    ASSERT_EQ(plane_solid_pairs(blank.data(), h, w, p.data()), 0);
    for (int r = 0; r < h; ++r) EXPECT_EQ(p[r], 0xFFFFFFFEu) << h << "x" << w << " row " << r;
  }
  Rows black(30, 0xFFFFFF00u), p(30);
  ASSERT_EQ(plane_solid_pairs(black.data(), 30, 24, p.data()), 0);
  for (int r = 1; r < 29; ++r) EXPECT_NE(p[r] & 0x0FFFF000u, 0u) << "inside a solid area, row " << r;
}

TEST(BitPlanes, BytesBecomeRowWords) {
  const uint8_t one_row[] = {0xAB, 0xC0};
  uint32_t word = 0;
  ASSERT_EQ(rows_bytes_to_words(one_row, &word, 1, 12), 0);
  EXPECT_EQ(word, 0xABC00000u);

  const uint8_t rows[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};  // two rows of 5 bytes
  uint32_t words[4] = {};
  ASSERT_EQ(rows_bytes_to_words(rows, words, 2, 40), 0);
  EXPECT_EQ(words[0], 0x01020304u);
  EXPECT_EQ(words[1], 0x05000000u);
  EXPECT_EQ(words[2], 0x06070809u);
  EXPECT_EQ(words[3], 0x0A000000u);
}

TEST(BitPlanes, TransposeTurnsAQuarterCounterClockwise) {
  std::mt19937 rng(3);
  for (int w : {1, 8, 9, 20, 32}) {
    uint32_t in[32], copy[32], out[32] = {};
    for (auto &v : in) v = static_cast<uint32_t>(rng());
    std::memcpy(copy, in, sizeof in);
    const int n = 8 * ((w + 7) / 8);
    ASSERT_EQ(bits_transpose32(in, w, out), n);
    for (int k = 0; k < n; ++k)
      for (int r = 0; r < 32; ++r) {
        const int column = n - 1 - k;
        ASSERT_EQ((out[k] >> (31 - r)) & 1, (copy[r] >> (31 - column)) & 1) << "w " << w << " row " << k << " bit " << r;
      }
    for (int i = 0; i < 32; ++i) EXPECT_EQ(in[i], __builtin_bswap32(copy[i])) << "input left byte-reversed";
  }
  uint32_t rows[32] = {}, out[32];
  EXPECT_EQ(bits_transpose32(rows, 0, out), -1);
  EXPECT_EQ(bits_transpose32(rows, 33, out), -1);
}

}  // namespace
