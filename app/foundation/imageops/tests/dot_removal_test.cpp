// Speck removal from a bilevel image: specks at and around the size, diagonal contact, argument checks
// and the report of a failure of the component finder.
#include <gtest/gtest.h>

#include "app/foundation/imageops/dot_removal.h"
#include "app/foundation/imageops/tests/imageops_test_support.h"

namespace {

using imageops_test::Bitmap;

class DespeckleTest : public FoundationTest {};

TEST_F(DespeckleTest, SpecksOfAtMostTheSizeAreErased) {
  // Each picture holds one kind of speck on the left and a large blob on the right.
  const struct {
    std::vector<std::string> rows;
    int size;
    bool erased;
  } cases[] = {
      {{"........", ".##.....", ".##.....", "........"}, 4, true},   // exactly the size
      {{"........", ".##.....", ".###....", "........"}, 4, false},  // size + 1
      {{"........", ".#......", "..#.....", "........"}, 1, false},  // corner contact: one speck of 2
      {{"........", ".#......", "..#.....", "........"}, 2, true},
      {{"#.......", "........", "........", ".......#"}, 1, true},   // two specks of 1 at the edges
      {{"........", ".##.....", ".##.....", "........"}, 0, false},  // size 0: off
  };
  for (const auto &c : cases) {
    Bitmap b = Bitmap::parse(c.rows);
    Bitmap page(40, 8);
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) page.set(x, y + 2, b.get(x, y));
    }
    page.fill_rect(20, 1, 35, 7);  // 90 pixels: stays
    Bitmap want = page;
    if (c.erased) want.fill_rect(0, 0, 19, 8, false);
    EXPECT_EQ(despeckle_image(page.row(0), page.height, page.width, page.stride, c.size), 0);
    EXPECT_TRUE(page.same_pixels(want)) << c.size << " " << c.rows[1];
  }
}

TEST_F(DespeckleTest, RefusesImagesItCannotDescribe) {
  Bitmap page(64, 16);
  EXPECT_EQ(despeckle_image(nullptr, 16, 64, 8, 3), -1);
  EXPECT_EQ(despeckle_image(page.row(0), 16, 64, 7, 3), -1);      // stride below the width
  EXPECT_EQ(despeckle_image(page.row(0), 40000, 64, 8, 3), -1);   // beyond the finder's record
  EXPECT_EQ(despeckle_image(page.row(0), 16, 64, 8, 3), 0);
  EXPECT_EQ(imageops_test::take_skew_reports(), std::vector<int>{});
}

TEST_F(DespeckleTest, NoiseOnAPrintedPageGoesAndTheLettersStay) {
  const Bitmap clean = imageops_test::text_page(900, 400, 2);
  Bitmap noisy = clean;
  std::mt19937 rng(3);
  int added = 0;
  for (int y = 2; y < 396; y += 5) {  // specks on a lattice, so that no two touch
    for (int x = 2; x < 896; x += 5) {
      if (rng() % 8 != 0) continue;
      bool near_ink = false;
      for (int dy = -2; dy <= 3; ++dy) {
        for (int dx = -2; dx <= 3; ++dx) near_ink = near_ink || clean.get(x + dx, y + dy);
      }
      if (near_ink) continue;
      noisy.set(x, y);
      if (added % 2 == 0) noisy.set(x + 1, y + 1);  // a diagonal pair: 2 pixels
      ++added;
    }
  }
  ASSERT_GT(added, 100);
  ASSERT_EQ(despeckle_image(noisy.row(0), noisy.height, noisy.width, noisy.stride, 2), 0);
  EXPECT_TRUE(noisy.same_pixels(clean));
}

}  // namespace
