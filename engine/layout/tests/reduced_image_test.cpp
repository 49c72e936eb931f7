// Reduced images: geometry of a new reduced image, the pixel rules of the 4 and 8 reductions,
// reduction inside an outline, the redrawing pass, long flat components and extent measures.
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/reduced_image.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {
namespace {

bool reduced_pixel(const ImageRecord *r, int x, int y) {
  return (r->rows[static_cast<size_t>(y) * r->stride + x / 8] >> (7 - x % 8)) & 1;
}

int reduced_count(const ImageRecord *r) {
  int n = 0;
  for (int y = 0; y < r->height; ++y) {
    for (int x = 0; x < r->width; ++x) n += reduced_pixel(r, x, y);
  }
  return n;
}

class ReducedImageTest : public LayoutTest {
 protected:
  void TearDown() override {
    if (reduced_ != nullptr) handle_free(Heap::ops(), reduced_);
    if (components_ != nullptr) pool_destroy(components_);
    LayoutTest::TearDown();
  }
  ImageRecord *make_reduced(BilevelImage &page, int f) {
    if (reduced_ != nullptr) handle_free(Heap::ops(), reduced_);
    reduced_ = image_reduced_create(Heap::ops(), f, page.height(), page.width(), page.stride(), page.resolution());
    return reduced_;
  }
  ImageRecord *reduced_ = nullptr;
  RecordPool *components_ = nullptr;
};

TEST_F(ReducedImageTest, NewReducedImageHasTheReducedGeometryAndIsWhite) {
  struct Case {
    int f, height, width, stride, resolution;
    int h2, w2, s2, r2;
  };
  for (const Case &c : {Case{4, 3508, 2480, 312, 300, 877, 620, 80, 75}, Case{8, 3508, 2480, 312, 300, 439, 310, 40, 37},
                        Case{4, 5, 9, 4, 200, 2, 3, 4, 50}}) {
    ImageRecord *r = image_reduced_create(Heap::ops(), c.f, c.height, c.width, c.stride, c.resolution);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, c.h2);
    EXPECT_EQ(r->width, c.w2);
    EXPECT_EQ(r->stride, c.s2);
    EXPECT_EQ(r->resolution, c.r2);
    EXPECT_EQ(r->extra, 0);
    // Room for the height rounded up to 32 rows, all white.
    const size_t room = static_cast<size_t>((c.h2 + 31) / 32 * 32) * c.s2;
    EXPECT_EQ(std::memchr(r->rows, 1, room), nullptr);
    for (size_t i = 0; i < room; ++i) ASSERT_EQ(r->rows[i], 0);
    handle_free(Heap::ops(), r);
  }
}

TEST_F(ReducedImageTest, FactorOtherThanFourOrEightGivesNullWithoutReport) {
  for (int f : {0, 1, 2, 3, 5, 16}) EXPECT_EQ(image_reduced_create(Heap::ops(), f, 100, 100, 16, 300), nullptr);
  EXPECT_TRUE(ErrorLog::reports().empty());
  Heap::fail_at = 1;
  EXPECT_EQ(image_reduced_create(Heap::ops(), 4, 100, 100, 16, 300), nullptr);
  EXPECT_EQ(zone_codes(), std::vector<int>{LAYOUT_ERR_MEMORY});
}

TEST_F(ReducedImageTest, FourTimesReductionPixelRules) {
  // Page byte k sets reduced pixel 2k from its first four pixels and 2k + 1 from any pixel.
  struct Case {
    unsigned char byte;
    bool even, odd;
  };
  for (const Case &c : {Case{0x01, false, true}, Case{0x80, true, true}, Case{0x10, true, true}, Case{0x08, false, true},
                        Case{0x00, false, false}}) {
    BilevelImage page(64, 8);
    page.row(5)[3] = c.byte;  // byte 3 of row 5: reduced row 1, pixels 6 and 7
    const int z = rect_zone(0, 64, 0, 8);
    ImageRecord rec = page.record();
    ImageRecord *r = make_reduced(page, 4);
    ASSERT_EQ(zone_polygon_mask(Heap::ops(), 4, 0, &rec, zone(z), edges_, r), 0);
    EXPECT_EQ(reduced_pixel(r, 6, 1), c.even) << std::hex << int(c.byte);
    EXPECT_EQ(reduced_pixel(r, 7, 1), c.odd) << std::hex << int(c.byte);
    EXPECT_EQ(reduced_count(r), int(c.even) + int(c.odd));
  }
}

TEST_F(ReducedImageTest, EightTimesReductionTakesAnyPixelOfTheByte) {
  BilevelImage page(64, 16);
  page.set(17, 9);   // byte 2 of row 9: reduced (2, 1)
  page.set(63, 15);  // byte 7 of row 15: reduced (7, 1)
  const int z = rect_zone(0, 64, 0, 16);
  ImageRecord rec = page.record();
  ImageRecord *r = make_reduced(page, 8);
  ASSERT_EQ(zone_polygon_mask(Heap::ops(), 8, 0, &rec, zone(z), edges_, r), 0);
  EXPECT_TRUE(reduced_pixel(r, 2, 1));
  EXPECT_TRUE(reduced_pixel(r, 7, 1));
  EXPECT_EQ(reduced_count(r), 2);
}

TEST_F(ReducedImageTest, PolygonMaskTakesOnlyPixelsInsideTheOutline) {
  // A U-shaped zone: rows 0..9 span [0, 64); rows 10..19 two arms [0, 20) and [44, 64).
  BilevelImage page(64, 24);
  page.fill(PixelBox{0, 64, 0, 24});  // all black
  int16_t z = -1;
  ASSERT_EQ(zone_create(zones_, ZONE_TEXT, 0, &z), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 0, 0, 64), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 20, 64, 44), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 10, 44, 20), 0);
  ASSERT_EQ(zone_add_edge(zones_, edges_, z, 20, 20, 0), 0);
  ImageRecord rec = page.record();
  ImageRecord *r = make_reduced(page, 4);
  ASSERT_EQ(zone_polygon_mask(Heap::ops(), 4, 0, &rec, zone(z), edges_, r), 0);
  for (int x = 0; x < 16; ++x) {
    EXPECT_TRUE(reduced_pixel(r, x, 1)) << x;  // full rows
    // Both arms, nothing between: [0, 20) reduces to pixels 0..5, [44, 64) to 11..15 (the byte
    // 40..47 holds only pixels of its second half, which set pixel 11 alone).
    EXPECT_EQ(reduced_pixel(r, x, 3), x < 6 || x >= 11) << x;
    EXPECT_FALSE(reduced_pixel(r, x, 5)) << x;  // below the zone
  }
  // Inverted, an all-white page gives the same inside pixels.
  BilevelImage white(64, 24);
  ImageRecord wrec = white.record();
  ImageRecord *w = make_reduced(white, 4);
  ASSERT_EQ(zone_polygon_mask(Heap::ops(), 4, 1, &wrec, zone(z), edges_, w), 0);
  EXPECT_EQ(reduced_count(w), 16 * 3 + 11 * 2);
}

TEST_F(ReducedImageTest, RedrawLeavesOutComponentsAndDropsNoiseAndRulePieces) {
  BilevelImage page(128, 32);
  page.fill(PixelBox{8, 16, 4, 12});    // ordinary component: cleared from the redraw
  page.fill(PixelBox{40, 48, 4, 12});   // attached mark: stays in the redraw
  page.fill(PixelBox{72, 80, 4, 12});   // rule piece: left out of the redraw, then leaves the store
  page.fill(PixelBox{100, 104, 20, 24});  // not a component at all (a picture remainder)
  components_ = pool_create(Heap::ops(), 16, sizeof(AreaComponent));
  const int ordinary = add_component(components_, 8, 16, 4, 12);
  const int mark = add_component(components_, 40, 48, 4, 12, -1, COMPONENT_ATTACHED);
  add_component(components_, 72, 80, 4, 12, -1, COMPONENT_RULE_PIECE);
  add_component(components_, 0, 600, 28, 30);  // wider than twice max_char_size: noise
  add_component(components_, 0, 2, 0, 2, -1, COMPONENT_NOISE);
  const int z = rect_zone(0, 128, 0, 32);
  ImageRecord rec = page.record();
  ImageRecord *r = make_reduced(page, 4);
  ASSERT_EQ(reduced_area_redraw(context(), 0, &rec, zone(z), edges_, components_, r), 0);
  EXPECT_EQ(pool_indexes(components_), (std::vector<int>{ordinary, mark}));
  EXPECT_FALSE(reduced_pixel(r, 2, 1));  // the ordinary component's box is left out
  EXPECT_TRUE(reduced_pixel(r, 10, 1));  // the attached mark is drawn
  EXPECT_FALSE(reduced_pixel(r, 18, 1));  // the rule piece's box is left out as well
  EXPECT_TRUE(reduced_pixel(r, 25, 5));
}

TEST_F(ReducedImageTest, RedrawOfWhiteObjectsKeepsOnlyTheBlackBackground) {
  // Colour 1: a thin black band (3 reduced pixels high) is lost in the erosion by 2; a wide black
  // area keeps its inside, where a white letter was taken out by the inversion.
  BilevelImage page(256, 128);
  page.fill(PixelBox{0, 256, 0, 12});     // thin band: 3 reduced rows
  page.fill(PixelBox{0, 256, 48, 128});   // wide black area
  page.fill(PixelBox{100, 108, 80, 88}, false);  // a white speck in it (no component)
  page.fill(PixelBox{100, 108, 4, 8}, false);    // and one in the thin band
  components_ = pool_create(Heap::ops(), 16, sizeof(AreaComponent));
  const int z = rect_zone(0, 256, 0, 128);
  ImageRecord rec = page.record();
  ImageRecord *r = make_reduced(page, 4);
  ASSERT_EQ(reduced_area_redraw(context(), 1, &rec, zone(z), edges_, components_, r), 0);
  for (int x = 0; x < 64; ++x) {
    EXPECT_FALSE(reduced_pixel(r, x, 1)) << x;  // thin band: its speck went with the background
  }
  EXPECT_TRUE(reduced_pixel(r, 26, 21));   // the white speck, inside the wide background
  EXPECT_FALSE(reduced_pixel(r, 10, 25));  // black background itself is white after inversion
}

TEST_F(ReducedImageTest, LongFlatComponentsByTheirColumnExtents) {
  settings_.asian_path = 1;
  BilevelImage page(700, 120);
  page.fill(PixelBox{10, 310, 10, 20});    // 300 x 10 solid bar: mean extent 10, noise
  page.fill(PixelBox{10, 266, 40, 60});    // exactly 256 wide: never tested
  page.fill(PixelBox{10, 600, 80, 100});   // 590 x 20 solid: flat and solid, noise
  components_ = pool_create(Heap::ops(), 16, sizeof(AreaComponent));
  const int bar = add_component(components_, 10, 310, 10, 20);
  const int exact = add_component(components_, 10, 266, 40, 60);
  const int wide = add_component(components_, 10, 600, 80, 100);
  ImageRecord rec = page.record();
  ASSERT_EQ(components_mark_long_flat(context(), 0, &rec, components_), 0);
  auto cls = [&](int i) { return static_cast<const AreaComponent *>(pool_record(components_, i))->component_class; };
  EXPECT_EQ(cls(bar), COMPONENT_NOISE);
  EXPECT_EQ(cls(exact), COMPONENT_ORDINARY);
  EXPECT_EQ(cls(wide), COMPONENT_NOISE);
}

TEST_F(ReducedImageTest, ExtentStatisticsOfBarsAndScatteredColumns) {
  BilevelImage page(200, 64);
  page.fill(PixelBox{0, 160, 8, 18});  // a bar 10 rows high
  ImageRecord rec = page.record();
  int mean = -1, var = -1;
  ASSERT_EQ(column_extent_stats(Heap::ops(), 0, &rec, 0, 160, 0, 32, &mean, &var), 0);
  // margin 4: 152 counted columns of extent 10 over d = 160 - 8.
  EXPECT_EQ(mean, 10);
  EXPECT_EQ(var, 0);
  ASSERT_EQ(row_extent_stats(Heap::ops(), 0, &rec, 0, 160, 0, 32, &mean, &var), 0);
  // Rows 8..17 carry a run of 160; margin 20 leaves n = 10 - 40 <= 0: both 0.
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(var, 0);
  ASSERT_EQ(row_extent_stats(Heap::ops(), 0, &rec, 0, 16, 0, 64, &mean, &var), 0);
  EXPECT_EQ(mean, 16);  // margin 2, rows 10..15 counted, each run 16 long
  // Columns of different extents give a variance.
  BilevelImage steps(64, 64);
  for (int x = 0; x < 64; ++x) steps.fill(PixelBox{x, x + 1, 4, 4 + (x % 2 ? 20 : 4)});
  ImageRecord srec = steps.record();
  ASSERT_EQ(column_extent_stats(Heap::ops(), 0, &srec, 0, 64, 0, 32, &mean, &var), 0);
  EXPECT_GT(var, 0);
  Heap::fail_at = Heap::calls + 1;
  EXPECT_EQ(column_extent_stats(Heap::ops(), 0, &rec, 0, 160, 0, 32, &mean, &var), -1);
  EXPECT_EQ(zone_codes(), std::vector<int>{LAYOUT_ERR_MEMORY});
}

}  // namespace
}  // namespace layout_test
