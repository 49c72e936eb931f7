// Picture mask: the texture sampling at both factors and in both colours, a halftone picture
// against plain text, a low area, the masked route, and memory failures.
#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/picture_mask.h"
#include "engine/layout/reduced_image.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

class PictureMaskTest : public PassTest {
 protected:
  // The reduced image of a page of the given size (factor of the settings).
  ImageRecord *reduced_for(const BilevelImage &page) {
    return keep(image_reduced_create(Heap::ops(), settings_.reduction, page.height(), page.width(), page.stride(),
                                     page.resolution()));
  }
  int segment(BilevelImage &page, int colour, ImageRecord *reduced, RecordPool **blocks, int z = -1) {
    ImageRecord record = page.record();
    if (z < 0) z = rect_zone(0, page.width(), 0, page.height());
    const int r = layout_reduce_and_segment(context(), colour, &record, zone(z), edges_, reduced, blocks);
    if (r == 0) keep(*blocks);
    return r;
  }
};

// A halftone: dots on a 3-pixel grid.
void halftone(BilevelImage &page, const PixelBox &box) {
  for (int y = box.top; y < box.bottom; y += 3) {
    for (int x = box.left; x < box.right; x += 3) page.set(x, y);
  }
}

TEST_F(PictureMaskTest, GapPixelsAreSampledOncePerBlock) {
  // One white gap closed between two black pixels; the reduced pixel is set only when the gap
  // lies on the sampled row and column (offset 1 of 4, or 3 of 8).
  struct Case {
    int f, colour;
    int gap_x, gap_y;
    bool vertical;  // the gap lies between pixels above and below instead
    bool sampled;
  } cases[] = {
      {4, 0, 1, 1, false, true},  {4, 0, 2, 1, false, false}, {4, 0, 1, 2, false, false},
      {4, 0, 5, 5, true, true},   {4, 1, 1, 1, false, true},  {8, 0, 3, 3, false, true},
      {8, 0, 3, 1, false, false}, {8, 0, 11, 11, true, true},
  };
  for (const Case &c : cases) {
    BilevelImage page(64, 24);
    if (c.colour == 1) page.fill(PixelBox{0, 64, 0, 24});
    const bool ink = c.colour == 0;
    if (c.vertical) {
      page.set(c.gap_x, c.gap_y - 1, ink);
      page.set(c.gap_x, c.gap_y + 1, ink);
    } else {
      page.set(c.gap_x - 1, c.gap_y, ink);
      page.set(c.gap_x + 1, c.gap_y, ink);
    }
    ImageRecord record = page.record();
    ImageRecord *reduced = image_reduced_create(Heap::ops(), c.f, 24, 64, page.stride(), 300);
    ASSERT_NE(reduced, nullptr);
    ASSERT_EQ(area_reduce_closed(Heap::ops(), c.f, c.colour, &record, 0, 64, 0, 24, reduced), 0);
    EXPECT_EQ(black_in(reduced), c.sampled ? 1 : 0) << "f " << c.f << " gap " << c.gap_x << "," << c.gap_y;
    if (c.sampled) {
      EXPECT_EQ(black_in(reduced, PixelBox{c.gap_x / c.f, c.gap_x / c.f + 1, c.gap_y / c.f, c.gap_y / c.f + 1}), 1);
    }
    handle_free(Heap::ops(), reduced);
  }
}

TEST_F(PictureMaskTest, SolidInkAndLowAreasLeaveNothing) {
  BilevelImage page(64, 40);
  page.fill(PixelBox{0, 40, 0, 40});
  ImageRecord record = page.record();
  ImageRecord *reduced = reduced_for(page);
  ASSERT_EQ(area_reduce_closed(Heap::ops(), 4, 0, &record, 0, 64, 0, 40, reduced), 0);
  EXPECT_EQ(black_in(reduced), 0);
  // Fewer than f + 4 rows: nothing, even with texture.
  BilevelImage low(64, 40);
  halftone(low, PixelBox{0, 64, 0, 40});
  ImageRecord low_record = low.record();
  ASSERT_EQ(area_reduce_closed(Heap::ops(), 4, 0, &low_record, 0, 64, 10, 17, reduced), 0);
  EXPECT_EQ(black_in(reduced), 0);
}

TEST_F(PictureMaskTest, HalftonePictureIsOneBlockPlainTextNone) {
  settings_ = zoning_settings();
  TextPage text = text_page("DejaVuSerif.ttf", 40, {"Plain text leaves only a few", "scattered gap pixels behind"},
                            900, 700, 40, 80, 70);
  halftone(text.image, PixelBox{300, 400, 400, 500});
  ImageRecord *reduced = reduced_for(text.image);
  RecordPool *mask = nullptr;
  ASSERT_EQ(segment(text.image, 0, reduced, &mask), 0);
  ASSERT_EQ(pool_count(mask), 1);
  const AreaComponent *b = comp_at(mask, pool_first(mask));
  EXPECT_NEAR(b->left, 300, 8);
  EXPECT_NEAR(b->right, 400, 8);
  EXPECT_NEAR(b->top, 400, 8);
  EXPECT_NEAR(b->bottom, 500, 8);
  // The reduced image holds the blob, and nothing where the text is.
  EXPECT_GT(black_in(reduced, PixelBox{80, 95, 105, 120}), 200);
  EXPECT_EQ(black_in(reduced, PixelBox{0, 225, 0, 60}), 0);
}

TEST_F(PictureMaskTest, MaskedRouteKeepsLargeBlocksWithoutTheirRules) {
  settings_.analysis_route = 2;
  BilevelImage page(1000, 800);
  page.fill(PixelBox{100, 400, 100, 400});  // a large dark picture
  page.fill(PixelBox{100, 900, 600, 604});  // a long rule
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSans.ttf"), 40);
  ASSERT_TRUE(r.ok());
  r.draw(page, 500, 200, "small text");
  ImageRecord *reduced = reduced_for(page);
  RecordPool *mask = nullptr;
  ASSERT_EQ(segment(page, 0, reduced, &mask), 0);
  ASSERT_EQ(pool_count(mask), 1);
  const AreaComponent *b = comp_at(mask, pool_first(mask));
  EXPECT_NEAR(b->left, 100, 8);
  EXPECT_NEAR(b->right, 400, 8);
  EXPECT_NEAR(b->top, 100, 8);
  EXPECT_NEAR(b->bottom, 400, 8);
  EXPECT_EQ(black_in(reduced, PixelBox{25, 225, 148, 152}), 0);  // the rule is gone
  EXPECT_EQ(black_in(reduced, PixelBox{120, 250, 30, 70}), 0);   // the text too
}

TEST_F(PictureMaskTest, EveryMemoryFailureReportsAndLeavesNothing) {
  BilevelImage page(300, 200);
  halftone(page, PixelBox{40, 200, 40, 160});
  const int z = rect_zone(0, 300, 0, 200);
  const int live = Heap::live;
  for (int fail = 1;; ++fail) {
    ErrorLog::clear();
    ImageRecord *reduced = reduced_for(page);
    Heap::calls = 0;
    Heap::fail_at = fail;
    RecordPool *mask = nullptr;
    const int r = segment(page, 0, reduced, &mask, z);
    Heap::fail_at = 0;
    drop(reduced);
    if (r == 0) {
      EXPECT_EQ(pool_count(mask), 1);
      break;
    }
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(Heap::live, live) << "after failure " << fail;
    const auto codes = zone_codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(codes.back() == PASS_ERR_REDUCE_CLOSED || codes.back() == PASS_ERR_MASK_BLOCKS) << codes.back();
    ASSERT_LT(fail, 200);
  }
}

}  // namespace
}  // namespace layout_test
