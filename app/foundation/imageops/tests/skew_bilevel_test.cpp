// Skew detection and straightening of bilevel pages: argument checks, the choice between line and
// stroke measurements, the size limits of straightening, the geometry of the direct and the
// component shear checked pixel by pixel, memory failures, and printed pages turned by known
// angles with ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/foundation/imageops/bilevel_shear.h"
#include "app/foundation/imageops/projection_scoring.h"
#include "app/foundation/imageops/skew_bilevel.h"
#include "app/foundation/imageops/tests/imageops_test_support.h"

namespace {

using imageops_test::Bitmap;

class SkewBilevelTest : public FoundationTest {};

struct Detected {
  int result = 0;
  int32_t slope = -99, scale = 0, height = 0, width = 0;
};

Detected detect(const Bitmap &b) {
  Detected d;
  d.result = detect_skew_bilevel(b.row(0), b.height, b.width, b.stride, &d.slope, &d.scale, &d.height, &d.width);
  return d;
}

// The straightened page in a destination of exactly the size detection would give for `slope`.
Bitmap straighten(const Bitmap &src, int32_t slope, int *result) {
  const imageops::ShearPlan plan = imageops::plan_shear(slope, src.height, src.width);
  Bitmap dst(src.width + plan.extra_width, src.height + plan.extra_height);
  *result = deskew_bilevel(slope, 512, src.row(0), src.height, src.width, src.stride, dst.row(0), dst.height,
                           dst.width, dst.stride, nullptr);
  return dst;
}

int black_pixels(const Bitmap &b) {
  int n = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) n += b.get(x, y) ? 1 : 0;
  }
  return n;
}

TEST_F(SkewBilevelTest, DetectionRefusesStridesItCannotRead) {
  const struct {
    int width, stride, result;
  } cases[] = {
      {2000, 250, -1},  // not a multiple of 4
      {40, 4, -1},      // below ((40 + 31) / 32) x 4 = 8
      {40, 8, 0},
      {2000, 252, 0},
  };
  for (const auto &c : cases) {
    Bitmap b(c.width, 64, c.stride);
    EXPECT_EQ(detect(b).result, c.result) << c.width << " " << c.stride;
  }
  EXPECT_EQ(detect_skew_bilevel(nullptr, 10, 10, 4, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(SkewBilevelTest, BlankPageIsStraightAndKeepsItsSize) {
  const Bitmap blank(1001, 707);
  const Detected d = detect(blank);
  EXPECT_EQ(d.result, 0);
  EXPECT_EQ(d.slope, 0);
  EXPECT_EQ(d.scale, 512);
  EXPECT_EQ(d.height, 707);
  EXPECT_EQ(d.width, 1001);
}

TEST_F(SkewBilevelTest, LinesAndStrokesAreWeighedBySidesOfAtLeast256) {
  const imageops::SlopeScore lines{2, 10.0}, strokes{5, 10.0};
  const struct {
    int height, width, slope;
  } cases[] = {
      {100, 100, 2},   // both weighed as 256: a tie goes to the lines
      {100, 200, 2},   // 256 x 10 against 256 x 10, not 100 x 10 against 200 x 10
      {100, 300, -5},  // 256 x 10 < 300 x 10: the strokes, negated
      {300, 100, 2},
      {1000, 1001, -5},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(imageops::choose_slope(lines, strokes, c.height, c.width), c.slope) << c.height << " " << c.width;
  }
}

TEST_F(SkewBilevelTest, StraighteningRefusesSlopesAndImagesItCannotTake) {
  Bitmap src(200, 100);
  src.fill_rect(20, 20, 180, 24);
  const struct {
    int32_t slope, scale;
    int result;
  } cases[] = {
      {65, 512, -1}, {-65, 512, -1}, {130, 1024, -1}, {64, 512, 0}, {-64, 512, 0}, {128, 1024, 0}, {5, 0, -2},
  };
  for (const auto &c : cases) {
    Bitmap dst(400, 200);
    EXPECT_EQ(deskew_bilevel(c.slope, c.scale, src.row(0), src.height, src.width, src.stride, dst.row(0),
                             dst.height, dst.width, dst.stride, nullptr),
              c.result)
        << c.slope << "/" << c.scale;
  }
}

TEST_F(SkewBilevelTest, TooSmallDestinationOrStrideIsRefusedWithNothingWritten) {
  Bitmap src(300, 200);
  src.fill_rect(10, 50, 290, 52);
  const imageops::ShearPlan plan = imageops::plan_shear(20, src.height, src.width);
  const int height = src.height + plan.extra_height, width = src.width + plan.extra_width;
  const struct {
    int height, width, stride, src_stride, result;
  } cases[] = {
      {height - 1, width, -1, -1, -2},           // one row short
      {height, width - 1, -1, -1, -2},           // one pixel narrow
      {height, width, (width + 31) / 32 * 4 - 4, -1, -2},  // stride below the width
      {height, width, -1, 36, -2},               // source stride below its width
      {height, width, -1, -1, 0},
  };
  for (const auto &c : cases) {
    Bitmap dst(c.width, c.height, c.stride);
    std::memset(dst.bytes.data(), 0xA5, dst.bytes.size());
    const int src_stride = c.src_stride >= 0 ? c.src_stride : src.stride;
    EXPECT_EQ(deskew_bilevel(20, 512, src.row(0), src.height, src.width, src_stride, dst.row(0), dst.height,
                             dst.width, dst.stride, nullptr),
              c.result);
    if (c.result != 0) {
      EXPECT_EQ(std::vector<unsigned char>(dst.bytes.size(), 0xA5), dst.bytes) << c.height << " " << c.width;
    }
  }
}

TEST_F(SkewBilevelTest, SlopeZeroCopiesTheRowsAndClearsTheRest) {
  std::mt19937 rng(7);
  Bitmap src(77, 40);
  src.randomize(rng, 0.3);
  Bitmap dst(130, 45);
  std::memset(dst.bytes.data(), 0xFF, dst.bytes.size());
  std::vector<std::pair<int, int>> progress;
  static std::vector<std::pair<int, int>> *seen;
  seen = &progress;
  ASSERT_EQ(deskew_bilevel(0, 512, src.row(0), src.height, src.width, src.stride, dst.row(0), dst.height,
                           dst.width, dst.stride, [](int32_t d, int32_t t) { seen->emplace_back(d, t); }),
            0);
  const int bytes = (src.width + 7) / 8;
  for (int y = 0; y < dst.height; ++y) {
    for (int i = 0; i < dst.stride; ++i) {
      const unsigned char want = y < src.height && i < bytes ? src.row(y)[i] : 0;
      ASSERT_EQ(dst.row(y)[i], want) << y << " " << i;
    }
  }
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{0, 1}, {1, 1}}));
}

// Where the pixel (x, y) of the source goes: rows shift by x_offset - s y / 512, then byte column
// j by origin + s (8j + c) / 512, with c = 3 for the component shear and 0 for the direct shear.
std::pair<int, int> pixel_rule(const imageops::ShearPlan &p, int x, int y, int c) {
  const int xs = x + p.x_offset - static_cast<int>(imageops::div512(p.s, y));
  const int ys = y + p.origin_row + static_cast<int>(imageops::div512(p.s, 8 * (xs / 8) + c));
  return {xs, ys};
}

TEST_F(SkewBilevelTest, DirectShearMovesEveryPixelByItsRowAndByteColumn) {
  std::mt19937 rng(11);
  for (int slope : {33, -33, 47, -64, 64}) {
    Bitmap src(203, 150);
    src.randomize(rng, 0.2);
    int result = 0;
    const Bitmap dst = straighten(src, slope, &result);
    ASSERT_EQ(result, 0) << slope;
    const imageops::ShearPlan plan = imageops::plan_shear(slope, src.height, src.width);
    Bitmap want(dst.width, dst.height);
    for (int y = 0; y < src.height; ++y) {
      for (int x = 0; x < src.width; ++x) {
        if (!src.get(x, y)) continue;
        const auto [xs, ys] = pixel_rule(plan, x, y, 0);
        want.set(xs, ys);
      }
    }
    EXPECT_TRUE(dst.bytes == want.bytes) << slope;
  }
}

// The black pixels of an image cut out by their box.
Bitmap ink(const Bitmap &b) {
  int left = b.width, right = 0, top = b.height, bottom = 0;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      if (!b.get(x, y)) continue;
      left = std::min(left, x), right = std::max(right, x + 1);
      top = std::min(top, y), bottom = std::max(bottom, y + 1);
    }
  }
  Bitmap cut(std::max(right - left, 0), std::max(bottom - top, 0));
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) cut.set(x - left, y - top, b.get(x, y));
  }
  return cut;
}

TEST_F(SkewBilevelTest, SmallCharactersKeepTheirShapeWhileRulesAreSheared) {
  // A 15 x 15 character is below 512 / 32 = 16 pixels: slopes up to 32 move it whole, slope 33
  // shears it directly. A rule of 600 pixels follows the pixel rule of either shear.
  const Bitmap shape = Bitmap::parse({
      "..#########....", ".###.....####..", "###........###.", "##..........###", "##...........##",
      "##...........##", "##...........##", "##....##.....##", "##...........##", "##...........##",
      "###.........###", ".###.......###.", "..####...####..", "....#######....", "......###......",
  });
  for (int slope : {32, -32, 16, -5, 33, -33}) {
    Bitmap page(700, 200);
    for (int y = 0; y < shape.height; ++y) {
      for (int x = 0; x < shape.width; ++x) page.set(301 + x, 117 + y, shape.get(x, y));
    }
    int result = 0;
    const Bitmap dst = straighten(page, slope, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ink(dst).same_pixels(shape), std::abs(slope) <= 32) << slope;
    EXPECT_EQ(black_pixels(dst), black_pixels(page)) << slope;
  }
  for (int slope : {32, -32, 9, -1, 33, -60}) {
    Bitmap page(700, 200);
    page.fill_rect(50, 40, 650, 43);
    int result = 0;
    const Bitmap dst = straighten(page, slope, &result);
    ASSERT_EQ(result, 0);
    const imageops::ShearPlan plan = imageops::plan_shear(slope, page.height, page.width);
    Bitmap want(dst.width, dst.height);
    for (int y = 40; y < 43; ++y) {
      for (int x = 50; x < 650; ++x) {
        const auto [xs, ys] = pixel_rule(plan, x, y, std::abs(slope) <= 32 ? 3 : 0);
        want.set(xs, ys);
      }
    }
    EXPECT_TRUE(dst.bytes == want.bytes) << slope;
    EXPECT_GE(ink(dst).height, 3 + std::abs(slope) * 600 / 512 - 1) << slope;
  }
}

TEST_F(SkewBilevelTest, ComponentShearReportsMemoryFailures) {
  using imaging_test::Heap;
  std::mt19937 rng(5);
  Bitmap src(400, 300);
  src.randomize(rng, 0.45);  // thousands of runs: the stores must grow
  const imageops::ShearPlan plan = imageops::plan_shear(12, src.height, src.width);
  Bitmap dst(src.width + plan.extra_width, src.height + plan.extra_height);
  const imageops::BitImage in{src.row(0), src.height, src.width, src.stride};
  const imageops::BitImage out{dst.row(0), dst.height, dst.width, dst.stride};
  const struct {
    int fail_at;
    std::vector<int> reports;
  } cases[] = {
      {1, {145}},     // the work block
      {3, {33}},      // the second record store
      {9, {34, 16}},  // a store growing while runs are linked
  };
  for (const auto &c : cases) {
    Heap::reset();
    Heap::fail_at = c.fail_at;
    imageops_test::take_skew_reports();
    EXPECT_EQ(imageops::component_shear(Heap::ops(), plan, in, out, nullptr), -1) << c.fail_at;
    EXPECT_EQ(imageops_test::take_skew_reports(), c.reports) << c.fail_at;
    EXPECT_EQ(Heap::live, 0) << c.fail_at;
  }
  Heap::reset();
  EXPECT_EQ(imageops::component_shear(Heap::ops(), plan, in, out, nullptr), 0);
  EXPECT_EQ(Heap::live, 0);
}

// A printed page turned by ImageMagick (positive angles clockwise) and made bilevel: the slope
// found is within one unit of 512 x tan |A|, its sign says the lines fall to the right (negative)
// for a clockwise turn, and straightening by it gives back as many text bands as the page had,
// none more than 6 rows taller.
TEST_F(SkewBilevelTest, PagesTurnedByKnownAnglesAreMeasuredAndStraightened) {
  ASSERT_FALSE(imageops_test::convert_program().empty())
      << "ImageMagick's convert is needed (scripts/deps/imageops.list)";
  const Bitmap page = imageops_test::text_page(1500, 1100, 8);
  const std::vector<imageops_test::Band> bands = imageops_test::text_bands(page);
  ASSERT_EQ(bands.size(), 8u);
  const imageops_test::GreyPage grey = imageops_test::grey_from_bitmap(page);
  for (double angle : {-6.0, -4.5, -3.0, -2.0, -1.0, -0.5, 0.5, 1.0, 2.0, 3.0, 4.5, 6.0}) {
    imageops_test::GreyPage turned;
    ASSERT_TRUE(imageops_test::rotate_with_imagemagick(dir_, grey, angle, true, &turned)) << angle;
    const Bitmap b = imageops_test::bitmap_from_grey(turned);
    const Detected d = detect(b);
    ASSERT_EQ(d.result, 0);
    const double expected = 512.0 * std::tan(std::fabs(angle) * M_PI / 180.0);
    EXPECT_NEAR(std::abs(d.slope), expected, 1.0) << angle;
    EXPECT_EQ(d.slope < 0, angle > 0) << angle << " slope " << d.slope;

    Bitmap straight(d.width, d.height);
    ASSERT_EQ(deskew_bilevel(d.slope, d.scale, b.row(0), b.height, b.width, b.stride, straight.row(0),
                             straight.height, straight.width, straight.stride, nullptr),
              0);
    const std::vector<imageops_test::Band> after = imageops_test::text_bands(straight);
    ASSERT_EQ(after.size(), bands.size()) << angle;
    for (size_t i = 0; i < bands.size(); ++i) {
      EXPECT_LE(after[i].height, bands[i].height + 6) << angle << " band " << i;
    }
  }
}

}  // namespace
