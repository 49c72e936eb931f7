// Bitmap operations on cell images: extents and copies, halving, thickening and closing, specks.
#include "engine/recognition/cell_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/recognition/tests/line_test_support.h"

using linetest::LineImage;

namespace {

// A normal-order image from text art ('#' black).
struct Cell {
  int rows = 0, width = 0;
  std::vector<uint32_t> bits;
  Cell(int r, int w) : rows(r), width(w), bits(static_cast<size_t>(r) * image_words(w) + 1, 0) {}
  static Cell art(const std::vector<std::string> &lines) {
    size_t w = 0;
    for (const auto &l : lines) w = std::max(w, l.size());
    Cell c(static_cast<int>(lines.size()), static_cast<int>(w));
    for (size_t y = 0; y < lines.size(); ++y)
      for (size_t x = 0; x < lines[y].size(); ++x)
        if (lines[y][x] == '#') c.set(static_cast<int>(x), static_cast<int>(y));
    return c;
  }
  void set(int x, int y) { bits[static_cast<size_t>(y) * image_words(width) + x / 32] |= 0x80000000u >> (x % 32); }
  bool get(int x, int y) const {
    return (bits[static_cast<size_t>(y) * image_words(width) + x / 32] >> (31 - x % 32)) & 1u;
  }
  std::vector<std::string> text() const {
    std::vector<std::string> out;
    for (int y = 0; y < rows; ++y) {
      std::string s;
      for (int x = 0; x < width; ++x) s += get(x, y) ? '#' : '.';
      out.push_back(s);
    }
    return out;
  }
};

TEST(CellImagesTest, ExtentsOfInkAndOfAnEmptyImage) {
  Cell c(6, 70);
  c.set(33, 2);
  c.set(65, 4);
  int top = 0, bottom = 0, left = 0, right = 0;
  ASSERT_EQ(image_rows_extent(c.bits.data(), c.rows, c.width, &top, &bottom), 0);
  EXPECT_EQ(top, 2);
  EXPECT_EQ(bottom, 5);
  ASSERT_EQ(image_columns_extent(c.bits.data(), c.rows, c.width, &left, &right), 0);
  EXPECT_EQ(left, 33);
  EXPECT_EQ(right, 66);
  Cell empty(4, 10);
  EXPECT_EQ(image_rows_extent(empty.bits.data(), 4, 10, &top, &bottom), -1);
  EXPECT_EQ(image_columns_extent(empty.bits.data(), 4, 10, &left, &right), -1);
  // A single column is an image.
  Cell one(3, 5);
  one.set(4, 1);
  ASSERT_EQ(image_columns_extent(one.bits.data(), 3, 5, &left, &right), 0);
  EXPECT_EQ(right - left, 1);
}

TEST(CellImagesTest, CopiesBetweenProfilesReadTheLineAndAlignAtTheSmallestLimit) {
  LineImage line(3, 3);
  for (int x = 20; x < 80; ++x)
    for (int y = 0; y < 3; ++y) line.set(x, y);
  const int16_t left[3] = {30, 40, 35}, right[3] = {70, 50, 35};  // the last row has no room
  std::vector<uint32_t> out(3 * 2, 0xFFFFFFFFu);
  int width = 0;
  ASSERT_EQ(rows_between_profiles(left, right, line.bits.data(), 3, 3, out.data(), &width), 0);
  EXPECT_EQ(width, 40);
  auto px = [&](int x, int y) { return (out[y * 2 + x / 32] >> (31 - x % 32)) & 1u; };
  for (int x = 0; x < 40; ++x) {
    EXPECT_EQ(px(x, 0), 1u) << x;
    EXPECT_EQ(px(x, 1), x >= 10 && x < 20 ? 1u : 0u) << x;
    EXPECT_EQ(px(x, 2), 0u) << x;
  }
  EXPECT_EQ(out[1] & 0x00FFFFFFu, 0u) << "bits beyond the width are cleared";
  // Grey bytes between the same limits, 255 outside.
  std::vector<uint8_t> grey(3 * 96);
  for (int i = 0; i < 3 * 96; ++i) grey[i] = static_cast<uint8_t>(i % 96);
  std::vector<uint8_t> gout(3 * 40, 0);
  ASSERT_EQ(grey_between_profiles(left, right, grey.data(), 3, 96, gout.data(), &width), 0);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(gout[0], 30);
  EXPECT_EQ(gout[40 + 9], 255);
  EXPECT_EQ(gout[40 + 10], 40);
  EXPECT_EQ(gout[80 + 5], 255);
}

// Rows whose limits lie in any word of a three-word copy, or leave no room: every pixel is the
// line's between the limits and white elsewhere, whatever the output held before.
TEST(CellImagesTest, CopiesBetweenProfilesClearEveryWordOutsideEachRowsLimits) {
  LineImage line(6, 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 128; ++x)
      if ((x * 7 + y * 3) % 5 != 0) line.set(x, y);
  const int16_t left[6] = {5, 70, 40, 100, 3, 60}, right[6] = {9, 99, 101, 100, 37, 200};
  int width = 0;
  std::vector<uint32_t> out(6 * 4, 0xFFFFFFFFu);
  ASSERT_EQ(rows_between_profiles(left, right, line.bits.data(), 6, 4, out.data(), &width), 0);
  const int origin = 3;  // the smallest left limit; the copy ends at the line's end
  ASSERT_EQ(width, 128 - origin);
  const int words = image_words(width);
  for (int y = 0; y < 6; ++y) {
    const int a = std::max<int>(left[y], 0), b = std::min<int>(right[y], 128);
    for (int x = 0; x < 32 * words; ++x) {
      const uint32_t got = (out[y * words + x / 32] >> (31 - x % 32)) & 1u;
      const int at = x + origin;
      const bool want = x < width && at >= a && at < b && line.get(at, y);
      ASSERT_EQ(got, want ? 1u : 0u) << "row " << y << " column " << x;
    }
  }
}

TEST(CellImagesTest, ColumnRangesCrossWordBoundariesAndMayWorkInPlace) {
  Cell c = Cell::art({"..........#.........................#..#", "...........#########################.##."});
  std::vector<uint32_t> out(2 * 1);
  int width = 0;
  ASSERT_EQ(rows_column_range(10, 40, c.bits.data(), 2, image_words(c.width), out.data(), &width), 0);
  EXPECT_EQ(width, 30);
  Cell expected = Cell::art({"#.........................#..#", ".#########################.##."});
  EXPECT_EQ(out[0], expected.bits[0]);
  EXPECT_EQ(out[1], expected.bits[1]);
  ASSERT_EQ(rows_column_range(10, 40, c.bits.data(), 2, image_words(c.width), c.bits.data(), &width), 0);
  EXPECT_EQ(c.bits[0], expected.bits[0]);
  EXPECT_EQ(c.bits[1], expected.bits[1]);
  std::vector<uint8_t> grey = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(grey_column_range(1, 3, grey.data(), 2, 4, grey.data(), &width), 0);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(std::vector<uint8_t>(grey.begin(), grey.begin() + 4), (std::vector<uint8_t>{2, 3, 6, 7}));
}

TEST(CellImagesTest, HalvingOrsBlocksOfFourAndKeepsOddEdges) {
  Cell c = Cell::art({
      "#.....#",
      ".......",
      "..#....",
      "...#...",
      "......#",
  });
  std::vector<uint32_t> out(3, 0);
  ASSERT_EQ(image_halve(c.bits.data(), 5, 7, out.data()), 0);
  Cell half(3, 4);
  half.bits.assign(out.begin(), out.end());
  EXPECT_EQ(half.text(), (std::vector<std::string>{"#..#", ".#..", "...#"}));
  // In place gives the same, also across a word boundary.
  Cell wide(4, 70);
  for (int x : {0, 31, 32, 63, 64, 69}) wide.set(x, x % 4);
  std::vector<uint32_t> apart(2 * image_words(35));
  ASSERT_EQ(image_halve(wide.bits.data(), 4, 70, apart.data()), 0);
  ASSERT_EQ(image_halve(wide.bits.data(), 4, 70, wide.bits.data()), 0);
  for (size_t i = 0; i < apart.size(); ++i) EXPECT_EQ(wide.bits[i], apart[i]);
  // Grey: means of blocks, of pairs at an odd edge, the odd corner copied.
  const uint8_t grey[3 * 3] = {0, 100, 50, 200, 100, 150, 8, 12, 99};
  uint8_t g[4];
  ASSERT_EQ(grey_halve(grey, 3, 3, g), 0);
  EXPECT_EQ(g[0], 100);  // (0 + 100 + 200 + 100) / 4
  EXPECT_EQ(g[1], 100);  // (50 + 150) / 2
  EXPECT_EQ(g[2], 10);   // (8 + 12) / 2
  EXPECT_EQ(g[3], 99);
}

TEST(CellImagesTest, ThickeningAndLightness) {
  Cell c(5, 5);
  c.set(2, 2);
  c.set(0, 0);
  Cell out(5, 5);
  ASSERT_EQ(image_dilate3(c.bits.data(), out.bits.data(), 5, 5), 0);
  EXPECT_EQ(out.text(), (std::vector<std::string>{"##...", "####.", ".###.", ".###.", "....."}));
  EXPECT_EQ(image_is_light(c.bits.data(), 5, 5), 1);
  EXPECT_EQ(image_is_light(out.bits.data(), 5, 5), 1) << "12 of 25 pixels";
  Cell dark = Cell::art({"###", "##."});
  EXPECT_EQ(image_is_light(dark.bits.data(), 2, 3), 0);
  EXPECT_EQ(image_dilate3(c.bits.data(), c.bits.data(), 5, 5), -1) << "the output must be another image";
}

TEST(CellImagesTest, HorizontalClosingFillsGapsUpToN) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"##.....##....", "#########...."},  // a gap of 5 closes
      {"##......##...", "##......##..."},  // a gap of 6 stays
      {"#......#.....", "#########...."},  // lone pixels first become two: the gap of 6 becomes 5
      {"#.......#....", "##......##..."},  // a gap of 7 becomes 6 and stays
      {"......####.##", "......#######"},  // runs at the right edge keep their end
  };
  for (const Case &k : cases) {
    Cell c = Cell::art({k.in});
    ASSERT_EQ(image_close_horizontal(c.bits.data(), c.bits.data(), 5, 1, c.width), 0);
    EXPECT_EQ(c.text()[0], k.out) << k.in;
  }
}

TEST(CellImagesTest, SpecksAndTrims) {
  // Groups of few pixels separated by three blank rows are specks; two blank rows join groups.
  Cell specks = Cell::art({"#.#", "...", "...", "...", ".#.", "..#"});
  EXPECT_EQ(image_is_specks(specks.bits.data(), 6, 3, 2, 2), 1);
  EXPECT_EQ(image_is_specks(specks.bits.data(), 6, 3, 2, 1), 0);
  Cell joined = Cell::art({"#.#", "...", "...", ".#."});
  EXPECT_EQ(image_is_specks(joined.bits.data(), 4, 3, 2, 2), 0) << "two blank rows do not separate";

  // speck_trim: a dot above a tall stroke, separated by two blank rows, goes.
  std::vector<std::string> art = {"..#..", ".....", "....."};
  for (int i = 0; i < 16; ++i) art.push_back("..#..");
  Cell dotted = Cell::art(art);
  EXPECT_EQ(speck_trim(dotted.bits.data(), dotted.rows, 5, 2, 8), 1);
  EXPECT_FALSE(dotted.get(2, 0));
  EXPECT_TRUE(dotted.get(2, 3));
  // An image made only of such groups stays.
  std::vector<std::string> two_dots = {"#"};
  for (int i = 0; i < 14; ++i) two_dots.push_back(".");
  two_dots.push_back("#");
  Cell dots = Cell::art(two_dots);
  EXPECT_EQ(speck_trim(dots.bits.data(), dots.rows, 1, 2, 8), 0);
  EXPECT_TRUE(dots.get(0, 0));
  EXPECT_TRUE(dots.get(0, 15));

  // bottom_trim: a small mark under a tall body goes when the body is four times its rows.
  std::vector<std::string> body;
  for (int i = 0; i < 12; ++i) body.push_back("####");
  body.push_back("....");
  body.push_back("....");
  body.push_back(".#..");
  Cell marked = Cell::art(body);
  EXPECT_GT(bottom_trim(marked.bits.data(), marked.rows, 4, 2, 4), 0);
  EXPECT_FALSE(marked.get(1, 14));
  EXPECT_TRUE(marked.get(1, 11));
  // With a short body it stays.
  Cell short_body = Cell::art({"####", "####", "....", "....", ".#.."});
  EXPECT_EQ(bottom_trim(short_body.bits.data(), 5, 4, 2, 4), 0);
  EXPECT_TRUE(short_body.get(1, 4));
}

TEST(CellImagesTest, TrimsWeighGroupsByTheirPixelsAndInkRows) {
  // bottom_trim (gap 2, limit 4) of a body of `body` rows 40 pixels wide (two words a row) over a
  // mark: the mark goes only when it holds at most 4 pixels, counted across the word boundary, and
  // the body spans four times the mark's ink rows (blank rows inside the mark not counted); bits
  // beyond the image's width are no ink.
  struct Case {
    const char *what;
    int width, body;
    std::vector<std::vector<int>> mark;  // columns set in each row below the two blank rows
    bool stray;                          // a bit past the width in the first blank row
    bool trimmed;
  };
  const std::vector<Case> cases = {
      {"four pixels", 40, 12, {{1, 2, 3, 4}}, false, true},
      {"five pixels", 40, 12, {{1, 2, 3, 4, 5}}, false, false},
      {"four across the words", 40, 12, {{30, 31, 32, 33}}, false, true},
      {"five across the words", 40, 12, {{30, 31, 32, 33, 34}}, false, false},
      {"two ink rows around a blank one", 40, 8, {{1}, {}, {1}}, false, true},
      {"two ink rows, body too short", 40, 7, {{1}, {}, {1}}, false, false},
      {"a bit past the width", 36, 12, {{1}}, true, true},
  };
  for (const Case &c : cases) {
    const int rows = c.body + 2 + static_cast<int>(c.mark.size());
    Cell cell(rows, c.width);
    for (int y = 0; y < c.body; ++y) cell.set(0, y);
    for (size_t i = 0; i < c.mark.size(); ++i)
      for (int x : c.mark[i]) cell.set(x, c.body + 2 + static_cast<int>(i));
    if (c.stray) cell.bits[static_cast<size_t>(c.body) * image_words(c.width) + 1] |= 0x00800000u;  // column 40
    EXPECT_EQ(bottom_trim(cell.bits.data(), rows, c.width, 2, 4) > 0, c.trimmed) << c.what;
    EXPECT_EQ(cell.get(c.mark[0].empty() ? 0 : c.mark[0][0], c.body + 2), !c.trimmed) << c.what;
  }

  // bottom_trims, which finds the ink rows once, trims as bottom_trim called for each step in turn:
  // a step sees the rows the steps before it cleared as blank. Bodies over marks of a few pixels at
  // gaps of one to six rows, drawn from a fixed seed.
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  const int gaps[4] = {2, 3, 4, 5}, limits[4] = {4, 6, 8, 10};
  int trimmed = 0;
  for (int round = 0; round < 400; ++round) {
    const int width = 4 + next(40), body = 4 + next(30), marks = 1 + next(4);
    Cell cell(body + marks * 9, width);
    for (int y = 0; y < body; ++y) cell.set(next(width), y);
    int y = body;
    for (int m = 0; m < marks; ++m) {
      y += 1 + next(6);
      const int tall = 1 + next(3), pixels = 1 + next(12);
      for (int i = 0; i < pixels; ++i) cell.set(next(width), y + next(tall));
      y += tall;
    }
    Cell one_by_one = cell;
    int cleared = 0;
    for (int k = 0; k < 4; ++k) cleared += bottom_trim(one_by_one.bits.data(), cell.rows, width, gaps[k], limits[k]);
    EXPECT_EQ(bottom_trims(cell.bits.data(), cell.rows, width, gaps, limits, 4), cleared) << "round " << round;
    EXPECT_EQ(cell.text(), one_by_one.text()) << "round " << round;
    trimmed += cleared > 0 ? 1 : 0;
  }
  EXPECT_GT(trimmed, 40);  // the draws do trim
  // A gap below one row is refused and the image left as it is.
  Cell refused = Cell::art({"####", "####", "####", "####", "####", "....", ".#.."});
  EXPECT_EQ(bottom_trim(refused.bits.data(), refused.rows, 4, 0, 4), -1);
  const int no_gaps[2] = {2, 0};
  EXPECT_EQ(bottom_trims(refused.bits.data(), refused.rows, 4, no_gaps, limits, 2), -1);
  EXPECT_TRUE(refused.get(1, 6));

  // speck_trim (gap 2, divisor 8): a top group goes when it holds at most a pixel per eight rows of
  // the ink's span (32 rows here: 4 pixels).
  for (int dots = 3; dots <= 5; ++dots) {
    Cell cell(32, 8);
    for (int x = 0; x < dots; ++x) cell.set(x, 0);
    for (int y = 3; y < 32; ++y) cell.set(7, y);
    EXPECT_EQ(speck_trim(cell.bits.data(), 32, 8, 2, 8), dots <= 4 ? 1 : 0) << dots << " dots";
    EXPECT_EQ(cell.get(0, 0), dots > 4) << dots << " dots";
  }
}

}  // namespace
