// Grey images of line areas: the grey value of each pixel kind, inversion and the 254 limit, the
// halved image with its odd last column and row, refused kinds and rectangles, and the blanking of
// neighbouring ink in plain and white-on-black zones at both sizes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/layout/grey_line_images.h"

namespace {

TEST(GreyLineImageTest, PixelKindsGiveTheirGreyValue) {
  struct Case {
    const char *what;
    int kind;
    std::vector<unsigned char> pixel;
    int invert;
    int expected;
  };
  const Case cases[] = {
      {"grey byte", 1, {100}, 0, 100},
      {"white is kept apart from background", 1, {255}, 0, 254},
      {"black inverted is kept apart from background", 1, {0}, 1, 254},
      {"grey inverted", 1, {100}, 1, 155},
      {"pure red in blue-green-red order", 2, {0, 0, 255}, 0, 76},
      {"pure blue in blue-green-red order", 2, {255, 0, 0}, 0, 29},
      {"pure red in red-green-blue order", 3, {255, 0, 0}, 0, 76},
      {"the fourth byte is not read", 4, {255, 0, 0, 200}, 0, 76},
      {"white colour", 3, {255, 255, 255}, 0, 254},
  };
  for (const Case &c : cases) {
    std::vector<unsigned char> out(8, 7);
    ASSERT_EQ(area_to_grey(c.pixel.data(), 1, c.kind, c.invert, 0, 1, 0, 1, out.data(), 8, 1), 0) << c.what;
    EXPECT_EQ(out[0], c.expected) << c.what;
    for (int i = 1; i < 8; ++i) EXPECT_EQ(out[i], 255) << c.what << " index " << i;
  }
}

TEST(GreyLineImageTest, FullSizeWritesRowYIndexXAndLeavesTheColumnsBeforeTheRectangle) {
  // A 4 x 3 grey source; the rectangle is columns 1 .. 2 of rows 1 .. 2.
  const std::vector<unsigned char> src = {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33};
  std::vector<unsigned char> out(3 * 5, 7);
  ASSERT_EQ(area_to_grey(src.data(), 4, 1, 0, 1, 3, 1, 3, out.data(), 5, 0), 0);
  const std::vector<unsigned char> expected = {7, 7, 7, 7, 7, 7, 21, 22, 255, 255, 7, 31, 32, 255, 255};
  EXPECT_EQ(out, expected);
}

TEST(GreyLineImageTest, HalfSizeAveragesTwoByTwoWithOddEdges) {
  // 5 x 3 source: the last column averages its two rows only, the last row its two columns only,
  // the last corner is taken as it is.
  const std::vector<unsigned char> src = {
      0,  4,  8,  12, 100,  //
      8,  12, 16, 20, 50,   //
      40, 60, 80, 90, 255};
  std::vector<unsigned char> out(2 * 4, 7);
  ASSERT_EQ(area_to_grey(src.data(), 5, 1, 0, 0, 5, 0, 3, out.data(), 4, 2), 0);
  const std::vector<unsigned char> expected = {6, 14, 75, 255, 50, 85, 254, 255};
  EXPECT_EQ(out, expected);
  // Inverted: the means are inverted.
  ASSERT_EQ(area_to_grey_half(src.data(), 5, 1, 1, 0, 5, 0, 3, out.data(), 4, 2), 0);
  const std::vector<unsigned char> inverted = {249, 241, 180, 255, 205, 170, 0, 255};
  EXPECT_EQ(out, inverted);
}

TEST(GreyLineImageTest, UnknownKindsAndRectanglesTheRowsCannotHoldWriteNothing) {
  const std::vector<unsigned char> src(64, 9);
  std::vector<unsigned char> out(16, 7);
  EXPECT_EQ(area_to_grey(src.data(), 4, 0, 0, 0, 4, 0, 1, out.data(), 8, 1), -1);
  EXPECT_EQ(area_to_grey(src.data(), 4, 5, 0, 0, 4, 0, 1, out.data(), 8, 2), -1);
  EXPECT_EQ(area_to_grey(src.data(), 16, 1, 0, 0, 9, 0, 1, out.data(), 8, 1), -1);   // wider than a row
  EXPECT_EQ(area_to_grey(src.data(), 32, 1, 0, 0, 17, 0, 1, out.data(), 8, 2), -1);  // halved: 9 > 8
  EXPECT_EQ(area_to_grey(src.data(), 4, 1, 0, 0, 5, 0, 1, out.data(), 8, 1), -1);    // beyond the source
  EXPECT_EQ(area_to_grey(nullptr, 4, 1, 0, 0, 4, 0, 1, out.data(), 8, 1), -1);
  EXPECT_EQ(out, std::vector<unsigned char>(16, 7));
  EXPECT_EQ(area_to_grey(src.data(), 16, 1, 0, 0, 16, 0, 1, out.data(), 8, 2), 0);  // 16 halved fits
}

// One row of 16 pixels: page ink in columns 0 to 7, the line's own ink in columns 0 to 3.
TEST(GreyLineImageTest, BlankingTakesOutInkThatIsNotTheLines) {
  const unsigned char page[4] = {0xFF, 0x00, 0, 0};
  const unsigned char line[4] = {0xF0, 0x00, 0, 0};
  std::vector<unsigned char> grey(32, 100);
  ASSERT_EQ(area_background_mask(page, 4, 0, 0, 16, 0, 1, line, grey.data(), 4, 1), 0);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(grey[x], x >= 4 && x < 8 ? 255 : 100) << x;
  // White on black: the ink is white, so white page pixels outside the line go.
  std::fill(grey.begin(), grey.end(), 100);
  ASSERT_EQ(area_background_mask(page, 4, 1, 0, 16, 0, 1, line, grey.data(), 4, 1), 0);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(grey[x], x >= 8 ? 255 : 100) << x;
}

TEST(GreyLineImageTest, HalvedBlankingReadsTheLineImageAtHalfPositions) {
  // Two page rows of 16 pixels, all ink; the halved line image holds ink at half columns 0 and 1.
  const unsigned char page[8] = {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
  const unsigned char line[4] = {0xC0, 0, 0, 0};
  std::vector<unsigned char> grey(32, 100);
  ASSERT_EQ(area_background_mask(page, 4, 0, 0, 16, 0, 2, line, grey.data(), 4, 2), 0);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(grey[x], x < 2 ? 100 : 255) << x;
  for (int x = 8; x < 32; ++x) EXPECT_EQ(grey[x], 100) << x;  // the second grey row is not touched
  EXPECT_EQ(area_background_mask(page, 4, 0, 0, 40, 0, 2, line, grey.data(), 1, 2), -1);  // beyond the page row
  EXPECT_EQ(area_background_mask(nullptr, 4, 0, 0, 16, 0, 2, line, grey.data(), 4, 2), -1);
}

}  // namespace
