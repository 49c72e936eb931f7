// Picture separation: an area without pictures, a picture with text blocks on it, beside it, under
// it as a caption and far from it, the first sifting of small blocks, growth along rule lines, the
// factor 8, and memory failures.
#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

class PictureSeparationTest : public PassTest {
 protected:
  // Runs the pass over the whole reduced image; the rule images default to blank.
  int separate(BilevelImage &reduced, RecordPool *pool, RecordPool *comps, BilevelImage *r1 = nullptr,
               BilevelImage *r2 = nullptr) {
    BilevelImage blank(reduced.width(), reduced.height());
    ImageRecord p = reduced.record();
    ImageRecord a = (r1 != nullptr ? *r1 : blank).record();
    ImageRecord b = (r2 != nullptr ? *r2 : blank).record();
    const int f = settings_.reduction;
    pictures_ = nullptr;
    const int r = layout_separate_pictures(context(), &p, &a, &b, 0, f * reduced.width(), 0, f * reduced.height(),
                                           pool, comps, &pictures_);
    keep(pictures_);
    return r;
  }
  // A text block of one component with the given page box.
  static int text_block(RecordPool *pool, RecordPool *comps, const PixelBox &box, int pixels) {
    const int b = add_block(pool, box.left, box.right, box.top, box.bottom, BLOCK_TEXT);
    add_member(pool, b, comps, add_component(comps, box.left, box.right, box.top, box.bottom, pixels));
    return b;
  }
  RecordPool *pictures_ = nullptr;
};

// A dithered picture in the reduced image: every other pixel of the box.
void picture(BilevelImage &reduced, const PixelBox &box) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left + (y & 1); x < box.right; x += 2) reduced.set(x, y);
  }
}

TEST_F(PictureSeparationTest, AreaWithoutPicturesHasNoCandidatesAndNoRegions) {
  BilevelImage reduced(200, 150);
  for (int k = 0; k < 5; ++k) reduced.fill(PixelBox{10 + 40 * k, 12 + 40 * k, 20 + 25 * k, 22 + 25 * k});  // specks
  RecordPool *pool = blocks();
  RecordPool *comps = components();
  const int t = text_block(pool, comps, PixelBox{40, 50, 300, 340}, 200);
  ASSERT_EQ(separate(reduced, pool, comps), 0);
  EXPECT_EQ(pool_count(pictures_), 0);
  EXPECT_EQ(reduced.black_count(), 0);
  EXPECT_EQ(pool_indexes(pool), std::vector<int>{t});  // a single block is not sifted
}

TEST_F(PictureSeparationTest, PictureTakesTheTextOnItAndTheSmallBlocksBesideIt) {
  settings_ = zoning_settings();
  BilevelImage reduced(300, 250);
  picture(reduced, PixelBox{50, 150, 50, 130});  // page 200..600 x 200..520
  RecordPool *pool = blocks();
  RecordPool *comps = components();
  const int on = text_block(pool, comps, PixelBox{300, 420, 300, 340}, 1500);
  const int beside = text_block(pool, comps, PixelBox{610, 700, 300, 340}, 1500);  // in the picture's margin
  const int big_beside = text_block(pool, comps, PixelBox{610, 1100, 300, 400}, 9000);
  const int far = text_block(pool, comps, PixelBox{800, 1100, 700, 800}, 9000);
  const int narrow = text_block(pool, comps, PixelBox{900, 910, 200, 260}, 400);  // under picture_limit wide
  ASSERT_EQ(separate(reduced, pool, comps), 0);
  ASSERT_EQ(pool_count(pictures_), 1);
  const LayoutComponent *k = block_at(pictures_, pool_first(pictures_));
  EXPECT_NEAR(k->left, 200, 8);
  EXPECT_NEAR(k->right, 600, 8);
  EXPECT_NEAR(k->top, 200, 8);
  EXPECT_NEAR(k->bottom, 520, 8);
  EXPECT_GT(k->sum_pixels, 3000);
  EXPECT_EQ(pool_indexes(pool), (std::vector<int>{big_beside, far}));
  EXPECT_EQ(pool_count(comps), 2);
  // The picture region: the whole blob, solid, and not the blocks that stayed.
  const ImageRecord regions = reduced.record();
  EXPECT_EQ(black_in(&regions, PixelBox{52, 148, 52, 128}), 96 * 76);
  EXPECT_EQ(black_in(&regions, PixelBox{200, 275, 175, 200}), 0);
  (void)on;
  (void)beside;
  (void)narrow;
}

TEST_F(PictureSeparationTest, ACaptionUnderThePictureStaysOutOfIt) {
  // A caption of fourteen letters 10 pixels under the picture: every letter touches the margin.
  // The same line with fewer letters, or one reaching into the picture's box, goes into it.
  struct Case {
    const char *what;
    int letters, top;
    bool stays;
  };
  const Case cases[] = {
      {"a caption line under the picture", 14, 530, true},
      {"a word of a few letters under it", 4, 530, false},
      {"a line reaching into the picture's box", 14, 500, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    settings_ = zoning_settings();
    BilevelImage reduced(300, 250);
    picture(reduced, PixelBox{50, 150, 50, 130});  // page 200..600 x 200..520
    RecordPool *pool = blocks();
    RecordPool *comps = components();
    const int far = text_block(pool, comps, PixelBox{800, 1100, 700, 800}, 9000);
    const int right = 210 + 26 * c.letters;
    const int caption = add_block(pool, 210, right, c.top, c.top + 30, BLOCK_TEXT);
    for (int k = 0; k < c.letters; ++k) {
      add_member(pool, caption, comps, add_component(comps, 210 + 26 * k, 230 + 26 * k, c.top, c.top + 30, 300));
    }
    ASSERT_EQ(separate(reduced, pool, comps), 0);
    ASSERT_EQ(pool_count(pictures_), 1);
    EXPECT_EQ(pool_indexes(pool), c.stays ? (std::vector<int>{far, caption}) : (std::vector<int>{far}));
  }
}

TEST_F(PictureSeparationTest, LoneFigureOfALowResolutionTableStays) {
  // The note column of a table: a lone "3" of 10 by 16 pixels beside a row's text. At 150 dpi
  // that is a figure and stays; at 300 dpi (and with no resolution given) a block under 12
  // pixels wide is a fleck and goes.
  settings_ = zoning_settings();
  for (const int dpi : {150, 200, 300, 0}) {
    BilevelImage reduced(300, 100);
    ImageRecord p = reduced.record();
    p.resolution = static_cast<uint16_t>(dpi / settings_.reduction);
    BilevelImage blank(reduced.width(), reduced.height());
    ImageRecord a = blank.record(), b = blank.record();
    RecordPool *pool = blocks();
    RecordPool *comps = components();
    const int row = text_block(pool, comps, PixelBox{120, 400, 200, 216}, 2500);
    const int figure = text_block(pool, comps, PixelBox{780, 790, 204, 220}, 94);
    const int fleck = text_block(pool, comps, PixelBox{900, 904, 204, 220}, 40);
    pictures_ = nullptr;
    ASSERT_EQ(layout_separate_pictures(context(), &p, &a, &b, 0, 4 * reduced.width(), 0, 4 * reduced.height(), pool,
                                       comps, &pictures_),
              0);
    keep(pictures_);
    const std::vector<int> kept = pool_indexes(pool);
    if (dpi == 150 || dpi == 200) EXPECT_EQ(kept, (std::vector<int>{row, figure})) << dpi;
    else EXPECT_EQ(kept, std::vector<int>{row}) << dpi;
    (void)fleck;
  }
}

TEST_F(PictureSeparationTest, RegionsGrowAlongRuleLinesOnly) {
  for (const bool ruled : {false, true}) {
    BilevelImage reduced(300, 200), r1(300, 200);
    picture(reduced, PixelBox{50, 120, 50, 120});
    if (ruled) r1.fill(PixelBox{120, 280, 80, 81});  // a rule leaving the picture to the right
    ASSERT_EQ(separate(reduced, blocks(), components(), &r1), 0);
    ASSERT_EQ(pool_count(pictures_), 1);
    const int right = block_at(pictures_, pool_first(pictures_))->right;
    if (ruled) EXPECT_GE(right, 4 * 140);
    else EXPECT_LE(right, 4 * 121);
  }
}

TEST_F(PictureSeparationTest, FactorEightHalvesEveryLength) {
  settings_.reduction = 8;
  BilevelImage reduced(150, 120);
  reduced.fill(PixelBox{25, 75, 25, 65});  // page 200..600 x 200..520 (a fine dither would be eroded)
  ASSERT_EQ(separate(reduced, blocks(), components()), 0);
  ASSERT_EQ(pool_count(pictures_), 1);
  const LayoutComponent *k = block_at(pictures_, pool_first(pictures_));
  EXPECT_NEAR(k->left, 200, 16);
  EXPECT_NEAR(k->right, 600, 16);
  EXPECT_GT(reduced.black_count(), 45 * 35);
}

TEST_F(PictureSeparationTest, EveryMemoryFailureReportsAndLeavesNothing) {
  for (int fail = 1;; ++fail) {
    BilevelImage reduced(300, 250);
    picture(reduced, PixelBox{50, 150, 50, 130});
    RecordPool *pool = blocks();
    RecordPool *comps = components();
    text_block(pool, comps, PixelBox{300, 420, 300, 340}, 1500);
    const int kept = Heap::live;
    ErrorLog::clear();
    Heap::calls = 0;
    Heap::fail_at = fail;
    const int r = separate(reduced, pool, comps);
    Heap::fail_at = 0;
    if (r == 0) break;
    EXPECT_EQ(pictures_, nullptr);
    EXPECT_EQ(Heap::live, kept) << "after failure " << fail;
    EXPECT_FALSE(zone_codes().empty());
    ASSERT_LT(fail, 300);
  }
}

}  // namespace
}  // namespace layout_test
