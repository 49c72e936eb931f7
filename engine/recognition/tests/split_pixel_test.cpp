// Split pixel search: identical and near-identical images, the passes' preference for stable
// areas, taller images, the byte-sized column of wide images, and find_ink_column.
#include <gtest/gtest.h>

#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/split_pixel.h"
#include "engine/recognition/tests/shape_images.h"

namespace {

// Checks which pixel the split search picks to tell two images apart, and that it answers (0, 0)
// when it finds no difference worth keeping. A test draws its images, chooses the match rules with
// set_match and then calls split, which makes the planes at that moment, so the rules must be set
// first. The match settings and the error log are shared state outside the fixture; SetUp puts
// both in a known state before each test. Calls expected to fail bypass split, because it expects
// a zero return.
class SplitPixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_set_error_handler(ErrorLog::record);
    ErrorLog::clear();
    set_match(1, 1);
  }
  // Takes the recorder out again, so that it does not stay installed after the test.
  void TearDown() override { engine_set_error_handler(nullptr); }

  // The pixel found for the pair, as (row, column); the planes by the current plane rule.
  std::pair<int, int> split(const TestImage &a, const TestImage &b) {
    const std::vector<uint32_t> pa = a.with_plane(), pb = b.with_plane();
    const MatchImage da = a.descriptor(), db = b.descriptor();
    // 99 is not an expected answer, so a search that returns 0 without writing its outputs cannot
    // pass for (0, 0).
    uint8_t row = 99, column = 99;
    // One image over 32 columns is enough to need the wide search for both.
    const bool wide = a.width > 32 || b.width > 32;
    EXPECT_EQ(wide ? find_split_pixel_wide(pa.data(), &da, pb.data(), &db, &row, &column)
                   : find_split_pixel(pa.data(), &da, pb.data(), &db, &row, &column),
              0);
    return {row, column};
  }
};

TEST_F(SplitPixelTest, IdenticalImagesCannotBeToldApart) {
  const TestImage images[] = {glyph(1), glyph(2, 20, 60)};
  for (const TestImage &image : images)
    for (int strict : {0, 1})
      for (int plane : {1, 2, 3})
        for (int rule : {1, 2, 3}) {
          // Set inside the innermost loop because split reads the settings when it makes the
          // planes.
          set_match(rule, plane, MATCH_COUNTING, 9, strict);
          EXPECT_EQ(split(image, image), std::make_pair(0, 0))
              << "width " << image.width << " strict " << strict << " plane " << plane << " rule " << rule;
        }
}

TEST_F(SplitPixelTest, EdgeNoiseIsNoDifference) {
  TestImage a = blank(20, 24);
  for (int y = 4; y < 16; ++y)
    for (int x = 8; x < 13; ++x) a.set(y, x);
  TestImage b = a;
  // The block covers rows 4 to 15 and columns 8 to 12. Three pixels are added just outside its
  // sides and one is removed from its bottom row, so each difference is a single pixel at the
  // edge.
  b.set(5, 7);
  b.set(9, 13);
  b.set(13, 7);
  b.set(15, 11, false);
  for (int plane : {1, 2}) {
    set_match(2, plane, MATCH_COUNTING, 9, 0);
    EXPECT_EQ(split(a, b), std::make_pair(0, 0)) << "plane " << plane;
  }
}

TEST_F(SplitPixelTest, ThickBarOnlyOneImageHasIsFoundInItsMiddleRow) {
  TestImage a = blank(20, 24);
  const TestImage b = a;
  for (int y = 7; y < 12; ++y)
    for (int x = 4; x < 20; ++x) a.set(y, x);
  set_match(2, 1, MATCH_COUNTING, 9, 0);
  const auto [row, column] = split(a, b);
  // The bar covers rows 7 to 11, so row 9 has two inked rows on either side. The column may be any
  // but the bar's two end columns, 4 and 19.
  EXPECT_EQ(row, 9);
  EXPECT_GE(column, 5);
  EXPECT_LE(column, 18);
  EXPECT_TRUE(a.pixel(row, column)) << "the tree tests the new image's pixel there";
}

TEST_F(SplitPixelTest, BlankExtraRowsOfTheTallerImageAreNoDifference) {
  const TestImage b = glyph(3, 16, 16);
  TestImage a = blank(b.rows + 3, b.width);
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.pixel(y, x)) a.set(y, x);
  for (int rule : {1, 2, 3}) {
    set_match(rule, 1);
    EXPECT_EQ(split(a, b), std::make_pair(0, 0)) << "rule " << rule;
    // Both orders are tried, since the taller image may be the first or the second.
    EXPECT_EQ(split(b, a), std::make_pair(0, 0)) << "rule " << rule;
  }
}

TEST_F(SplitPixelTest, WideImagesAreSearchedInTheirFirst256ColumnsOnly) {
  const TestImage base = blank(16, 300);
  // The two bars differ only in place: columns 100 to 119 lie within a byte's range, 270 to 289
  // wholly beyond it.
  TestImage near = base, far = base;
  for (int y = 6; y < 11; ++y)
    for (int x = 0; x < 20; ++x) near.set(y, 100 + x), far.set(y, 270 + x);
  set_match(1, 1);
  const auto [row, column] = split(near, base);
  EXPECT_EQ(row, 8);
  EXPECT_GE(column, 100);
  EXPECT_LT(column, 120);
  EXPECT_EQ(split(far, base), std::make_pair(0, 0)) << "a column past 255 cannot be kept in the byte";
}

TEST_F(SplitPixelTest, ImagesBeyondTheLocalArraysAreRefused) {
  const TestImage tall = blank(260, 8);
  const std::vector<uint32_t> p = tall.with_plane();
  const MatchImage d = tall.descriptor();
  uint8_t row = 7, column = 7;
  // The image is compared with itself, so the -1 comes from its 260 rows and not from a difference
  // in ink.
  EXPECT_EQ(find_split_pixel(p.data(), &d, p.data(), &d, &row, &column), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 373));
}

TEST_F(SplitPixelTest, PlaneOfTheShapeIsComputedWhenRecordsCarryNone) {
  TestImage a = blank(20, 24);
  const TestImage b = a;
  for (int y = 7; y < 12; ++y)
    for (int x = 4; x < 20; ++x) a.set(y, x);
  set_match(2, 1);
  // Set after set_match, and before the search is given b without a plane.
  match_settings()->plane_present = 0;
  // b's bits only: its plane is made by the plane rule.
  const std::vector<uint32_t> pa = a.with_plane();
  const MatchImage da = a.descriptor(), db = b.descriptor();
  uint8_t row = 0, column = 0;
  ASSERT_EQ(find_split_pixel(pa.data(), &da, b.bits.data(), &db, &row, &column), 0);
  EXPECT_EQ(row, 9);
  match_settings()->plane_rule = 3;  // no narrow form above 10 rows: the plane cannot be made
  // Emptied so that the report checked below can only come from the second search.
  ErrorLog::clear();
  EXPECT_EQ(find_split_pixel(pa.data(), &da, b.bits.data(), &db, &row, &column), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 41));
}

// Column 0 is the highest bit, so column c is bit 31 - c. The answer need not be the leftmost ink:
// with columns 0 and 31 inked it is 31, while with 15 and 20 it is 15.
TEST(FindInkColumn, BinarySearchAnswersTheFirstProbedInk) {
  const struct {
    uint32_t word;
    int column;
  } cases[] = {
      {(1u << (31 - 15)) | (1u << (31 - 20)), 15}, {1u << (31 - 20), 20}, {1u << 31, 0}, {1u, 31},
      {(1u << 31) | 1u, 31},
  };
  for (const auto &c : cases) {
    int column = -1;
    ASSERT_EQ(find_ink_column(c.word, &column), 0);
    EXPECT_EQ(column, c.column) << std::hex << c.word;
  }
  int column = 5;
  // A word without ink has no column to give and must be reported as a failure.
  EXPECT_EQ(find_ink_column(0, &column), -1);
}

}  // namespace
