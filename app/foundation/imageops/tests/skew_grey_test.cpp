// Skew detection and rotation of grey and colour pages: the sizes of a rotation, the capacity
// checks, the eight shear routines agreeing across bytes per pixel, the uniform white page, and
// printed pages turned by known angles with ImageMagick, read as grey and as colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/foundation/imageops/skew_grey.h"
#include "app/foundation/imageops/tests/imageops_test_support.h"
#include "imaging/shear_rotation.h"

namespace {

using imageops_test::Bitmap;
using imageops_test::GreyPage;

// Runs synthetic pages through detection and rotation and compares sizes, status codes and pixels.
// A PageReader feeds a GreyPage row by row to detect_skew_grey, which answers a slope over a
// scale. That pair goes to rotation_output_size, whose height and width set the buffer that
// rotate_by_shears then fills in place. The order matters: the source pixels lie packed at the
// start of a buffer already grown to the output size. The last test chains all of these on turned
// pages of text bands.
class SkewGreyTest : public FoundationTest {};

// Delivers the rows of a grey page, each pixel repeated `channels` times (with `tint` added to
// the channels after the first, clipped), as the program's row reader does.
struct PageReader {
  const GreyPage *page = nullptr;
  int channels = 1;
  int row = 0;
  int calls = 0;
  // A which of 0 restarts at row 0 and other values step one row down, so the reader depends on
  // rows being asked for in sequence. The counter is not checked against the page height.
  static int read(void *user, int which, unsigned char *buffer) {
    auto *r = static_cast<PageReader *>(user);
    r->row = which == 0 ? 0 : r->row + 1;
    ++r->calls;
    const unsigned char *src = r->page->row(r->row);
    for (int x = 0; x < r->page->width; ++x) {
      for (int c = 0; c < r->channels; ++c) buffer[x * r->channels + c] = src[x];
    }
    return 0;
  }
};

int32_t detect(const GreyPage &page, int kind, int *result = nullptr) {
  PageReader reader{&page, kind == GREY_KIND_GREY ? 1 : 3};
  // The start value -99 is none of the slopes the tests expect, so a slope that was never written
  // shows up in a comparison.
  int32_t slope = -99, scale = 0;
  const int r = detect_skew_grey(PageReader::read, &reader, kind, page.height, page.width, &slope, &scale);
  if (result != nullptr) *result = r;
  // A successful detection reads the page in two full passes, so 1,200 rows mean 2,400 calls.
  // After a refusal the count is compared with itself, which leaves it unconstrained.
  EXPECT_EQ(reader.calls, r == 0 ? 2 * page.height : reader.calls);
  if (r == 0) {
    EXPECT_EQ(scale, 512);
  }
  return slope;
}

TEST_F(SkewGreyTest, OutputSizesFollowTheThreeShears) {
  // The limit is a slope of one in eight: 64/512 passes, while 65/512 and the equal ratio 130/1024
  // are refused, as is a scale of 0. At -64/512 a page of 100 rows by 40 columns gains about 40/8
  // = 5 rows and 100/8 = 12.5 columns, with 106 by 52 expected after rounding. Opposite slopes may
  // round differently, as 2094 and 2095 show.
  const struct {
    int32_t slope, scale, height, width, result, out_height, out_width;
  } cases[] = {
      {16, 512, 2000, 3000, 0, 2094, 3065},
      {-16, 512, 2000, 3000, 0, 2095, 3063},
      {32, 1024, 2000, 3000, 0, 2094, 3065},
      {0, 512, 2000, 3000, 0, 2000, 3000},
      {-64, 512, 100, 40, 0, 106, 52},
      {65, 512, 2000, 3000, -1, 0, 0},
      {130, 1024, 2000, 3000, -1, 0, 0},
      {5, 0, 2000, 3000, -1, 0, 0},
  };
  for (const auto &c : cases) {
    int32_t h = 0, w = 0;
    EXPECT_EQ(rotation_output_size(c.slope, c.scale, c.height, c.width, &h, &w), c.result) << c.slope;
    if (c.result == 0) {
      EXPECT_EQ(h, c.out_height) << c.slope;
      EXPECT_EQ(w, c.out_width) << c.slope;
    }
  }
}

// The fixed seed makes the noise repeatable, since mt19937 yields the same sequence on every
// platform.
GreyPage random_page(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  GreyPage g{width, height, {}};
  g.pixels.resize(static_cast<size_t>(width) * height);
  for (auto &p : g.pixels) p = static_cast<unsigned char>(rng() % 256);
  return g;
}

TEST_F(SkewGreyTest, RotationTakesABufferOfExactlyTheOutputSizeAndRefusesASmallerOne) {
  const GreyPage page = random_page(300, 200, 3);
  int32_t h = 0, w = 0;
  ASSERT_EQ(rotation_output_size(16, 512, page.height, page.width, &h, &w), 0);
  for (int bpp : {1, 3}) {
    std::vector<unsigned char> narrow(static_cast<size_t>(h) * (w - 1) * bpp, 0);
    std::vector<unsigned char> packed(page.pixels.size() * bpp);
    // Integer division repeats each grey value bpp times: with 3 bytes per pixel, bytes 0 to 2 all
    // come from pixel 0.
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = page.pixels[i / bpp];
    std::memcpy(narrow.data(), packed.data(), packed.size());
    // The copy shows that a refusal happens before a single byte is moved.
    const std::vector<unsigned char> before = narrow;
    EXPECT_EQ(rotate_by_shears(16, 512, bpp, narrow.data(), page.height, page.width, h, w - 1, nullptr), -1);
    EXPECT_EQ(narrow, before);
    std::vector<unsigned char> low(static_cast<size_t>(h - 1) * w * bpp, 0);
    std::memcpy(low.data(), packed.data(), packed.size());
    EXPECT_EQ(rotate_by_shears(16, 512, bpp, low.data(), page.height, page.width, h - 1, w, nullptr), -1);

    std::vector<unsigned char> exact(static_cast<size_t>(h) * w * bpp, 0);
    std::memcpy(exact.data(), packed.data(), packed.size());
    std::vector<int> steps;
    // The progress callback is a lambda without captures, so it reaches the vector through a
    // static pointer. The pointer must be set again in each pass because steps is a new vector
    // each time.
    static std::vector<int> *seen;
    seen = &steps;
    EXPECT_EQ(rotate_by_shears(16, 512, bpp, exact.data(), page.height, page.width, h, w,
                               [](int32_t done, int32_t total) { seen->push_back(done * 10 + total); }),
              0);
    // Each entry is done * 10 + total, so 4, 14, 24, 34, 44 means progress 0 to 4 out of 4: one
    // report at the start and one after each step.
    EXPECT_EQ(steps, (std::vector<int>{4, 14, 24, 34, 44}));
  }
  std::vector<unsigned char> image(page.pixels);
  image.resize(static_cast<size_t>(h) * w * 4);
  // The buffer holds only 4 bytes per pixel, so the refusal of 5 has to come before any pixel is
  // touched.
  for (int bpp : {0, 5}) EXPECT_EQ(rotate_by_shears(16, 512, bpp, image.data(), 200, 300, h, w, nullptr), -1);
  EXPECT_EQ(rotate_by_shears(65, 512, 1, image.data(), 200, 300, h, w, nullptr), -1);
}

TEST_F(SkewGreyTest, SlopeZeroLeavesEveryPixel) {
  const GreyPage page = random_page(123, 77, 9);
  std::vector<unsigned char> image(page.pixels);
  // The stated capacity is 87 rows of 143 bytes, 12,441 in all, and the buffer has 9,471 + 5,000 =
  // 14,471. The comparison below also requires rows to stay packed at 123 bytes, not spread to the
  // wider capacity.
  image.resize(image.size() + 5000, 0x5A);
  ASSERT_EQ(rotate_by_shears(0, 512, 1, image.data(), page.height, page.width, page.height + 10, page.width + 20,
                             nullptr),
            0);
  EXPECT_TRUE(std::equal(page.pixels.begin(), page.pixels.end(), image.begin()));
}

TEST_F(SkewGreyTest, EveryChannelIsShearedAlikeForOneToFourBytesPerPixel) {
  const GreyPage page = random_page(181, 133, 4);
  for (int slope : {23, -40, 64, -3}) {
    int32_t h = 0, w = 0;
    ASSERT_EQ(rotation_output_size(slope, 512, page.height, page.width, &h, &w), 0);
    // The one-byte rotation serves as the reference for the wider pixels.
    std::vector<unsigned char> grey(static_cast<size_t>(h) * w);
    std::memcpy(grey.data(), page.pixels.data(), page.pixels.size());
    ASSERT_EQ(rotate_by_shears(slope, 512, 1, grey.data(), page.height, page.width, h, w, nullptr), 0);
    for (int bpp = 2; bpp <= 4; ++bpp) {
      // Channel c holds the grey value inverted for odd c, so channels differ but must agree.
      std::vector<unsigned char> image(static_cast<size_t>(h) * w * bpp);
      for (size_t i = 0; i < page.pixels.size() * bpp; ++i) {
        const unsigned char v = page.pixels[i / bpp];
        image[i] = (i % bpp) % 2 == 1 ? static_cast<unsigned char>(255 - v) : v;
      }
      ASSERT_EQ(rotate_by_shears(slope, 512, bpp, image.data(), page.height, page.width, h, w, nullptr), 0);
      for (size_t i = 0; i < grey.size(); ++i) {
        // The first channel holds the plain grey value, so it compares directly with the
        // reference: with 3 bytes per pixel, pixel 2 is read at byte 6.
        ASSERT_EQ(image[i * bpp], grey[i]) << slope << " bpp " << bpp << " pixel " << i;
      }
    }
  }
}

TEST_F(SkewGreyTest, DetectionRefusesUnknownKinds) {
  const GreyPage page = random_page(64, 64, 1);
  int result = 0;
  for (int kind : {0, 4}) {
    detect(page, kind, &result);
    EXPECT_EQ(result, -1) << kind;
  }
  // Null pointers for the reader and both outputs must give -1 as well, without being used.
  EXPECT_EQ(detect_skew_grey(nullptr, nullptr, 1, 10, 10, nullptr, nullptr), -1);
}

// Row cells are all 0 and column cells all 32; with at least 1,040 rows (65 rows of column cells)
// the smallest non-zero candidate has the shortest ramps at the profile's ends and wins.
TEST_F(SkewGreyTest, UniformWhitePageAnswersMinusOne) {
  GreyPage white{1000, 1200, std::vector<unsigned char>(1000 * 1200, 255)};
  int result = 0;
  // This -1 is a measured slope, not an error: the status is checked separately and must be 0. The
  // page's 1,200 rows are above the 1,040 the result depends on.
  EXPECT_EQ(detect(white, GREY_KIND_GREY, &result), -1);
  EXPECT_EQ(result, 0);
}

// As the bilevel check: grey pages turned by ImageMagick, measured (also as colour rows) and
// turned back by rotate_by_shears; the bands are counted after a threshold of 128.
TEST_F(SkewGreyTest, PagesTurnedByKnownAnglesAreMeasuredAndStraightened) {
  ASSERT_FALSE(imageops_test::convert_program().empty())
      << "ImageMagick's convert is needed (scripts/deps/imageops.list)";
  const Bitmap page = imageops_test::text_page(1500, 1100, 8);
  const std::vector<imageops_test::Band> bands = imageops_test::text_bands(page);
  ASSERT_EQ(bands.size(), 8u);
  const GreyPage grey = imageops_test::grey_from_bitmap(page);
  for (double angle : {-6.0, -4.5, -3.0, -2.0, -1.0, -0.5, 0.5, 1.0, 2.0, 3.0, 4.5, 6.0}) {
    GreyPage turned;
    ASSERT_TRUE(imageops_test::rotate_with_imagemagick(dir_, grey, angle, false, &turned)) << angle;
    const int32_t slope = detect(turned, GREY_KIND_GREY);
    // The slope is the tangent in units of 1/512: 2 degrees gives about 17.9 and 6 degrees about
    // 53.8, inside the limit of 64. Whole-number slopes make a tolerance of 1 necessary.
    const double expected = 512.0 * std::tan(std::fabs(angle) * M_PI / 180.0);
    EXPECT_NEAR(std::abs(slope), expected, 1.0) << angle;
    // A positive ImageMagick angle must measure as a negative slope.
    EXPECT_EQ(slope < 0, angle > 0) << angle << " slope " << slope;
    // Equal channels must give exactly the grey slope, whichever order the colours are read in.
    EXPECT_EQ(detect(turned, GREY_KIND_RGB), slope) << angle;
    EXPECT_EQ(detect(turned, GREY_KIND_BGR), slope) << angle;

    int32_t h = 0, w = 0;
    ASSERT_EQ(rotation_output_size(slope, 512, turned.height, turned.width, &h, &w), 0);
    // The page already carries the output dimensions while its pixels are still packed at the
    // turned size; they match only after the rotation below. The detected slope is passed on
    // unchanged, so both functions must share one sign convention.
    GreyPage straight{w, h, turned.pixels};
    straight.pixels.resize(static_cast<size_t>(h) * w);
    ASSERT_EQ(rotate_by_shears(slope, 512, 1, straight.pixels.data(), turned.height, turned.width, h, w, nullptr), 0);
    const std::vector<imageops_test::Band> after = imageops_test::text_bands(imageops_test::bitmap_from_grey(straight));
    // The loop indexes both lists together, so a different band count has to stop the test here.
    ASSERT_EQ(after.size(), bands.size()) << angle;
    for (size_t i = 0; i < bands.size(); ++i) {
      // A band may grow by 6 rows through resampling and leftover slope; more means the text is
      // still tilted.
      EXPECT_LE(after[i].height, bands[i].height + 6) << angle << " band " << i;
    }
  }
}

}  // namespace
