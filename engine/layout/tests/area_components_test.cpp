// Area components: 8-connectivity, measures, border flag, size limits, store order, white objects,
// the picture mask, kept runs, the crowded store and the index limit.
#include "engine/interface/engine_error.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {
namespace {

class AreaComponentsTest : public LayoutTest {
 protected:
  void TearDown() override {
    if (found_ != nullptr) pool_destroy(found_);
    if (runs_ != nullptr) pool32_destroy(runs_);
    LayoutTest::TearDown();
  }
  RecordPool *find(BilevelImage &image, int colour = 0, int border = 0, const ImageRecord *mask = nullptr,
                   bool keep_runs = false) {
    if (found_ != nullptr) pool_destroy(found_);
    if (runs_ != nullptr) pool32_destroy(runs_);
    found_ = nullptr;
    runs_ = nullptr;
    if (z_ < 0) z_ = rect_zone(0, image.width(), 0, image.height());
    const int z = z_;
    ImageRecord page = image.record();
    found_ = zone_components(context(), colour, border, &page, zone(z), edges_, mask, keep_runs ? &runs_ : nullptr);
    return found_;
  }
  const AreaComponent *at(int i) const { return static_cast<const AreaComponent *>(pool_record(found_, i)); }
  std::vector<const AreaComponent *> all() const {
    std::vector<const AreaComponent *> out;
    for (int i : pool_indexes(found_)) out.push_back(at(i));
    return out;
  }
  RecordPool *found_ = nullptr;
  RecordPool32 *runs_ = nullptr;
  int z_ = -1;  // the zone over the whole image, made on the first find
};

TEST_F(AreaComponentsTest, DiagonalContactJoinsAndMeasuresFollowTheRuns) {
  // Row 1 ends at x 4 (exclusive); row 2 starts at x 4: diagonal contact.
  BilevelImage image(32, 8);
  image.fill(PixelBox{1, 4, 1, 2});
  image.fill(PixelBox{4, 9, 2, 3});
  ASSERT_NE(find(image), nullptr);
  ASSERT_EQ(pool_count(found_), 1);
  const AreaComponent *c = all()[0];
  EXPECT_EQ(c->left, 1);
  EXPECT_EQ(c->right, 9);
  EXPECT_EQ(c->top, 1);
  EXPECT_EQ(c->bottom, 3);
  EXPECT_EQ(c->run_count, 2);
  EXPECT_EQ(c->split_count, 1);
  EXPECT_EQ(c->pixel_count, 8);
  // 2 x 3 + 2 for the opening run, 2 x 5 + 4 - 0 overlap for the second.
  EXPECT_EQ(c->perimeter, 8 + 14);
  EXPECT_EQ(c->first_run, -1);
  EXPECT_EQ(c->kept_runs, 0);
  EXPECT_EQ(c->owner, -1);
  EXPECT_EQ(c->attached_to, -1);
  EXPECT_EQ(c->colour, 0);
}

TEST_F(AreaComponentsTest, ForksCountAsSplitsAndMergesAddUp) {
  // A "^": one run above two runs; then a "V": two runs above one.
  BilevelImage image(32, 12);
  image.fill(PixelBox{4, 12, 1, 2});
  image.fill(PixelBox{3, 5, 2, 4});
  image.fill(PixelBox{11, 13, 2, 4});
  image.fill(PixelBox{20, 22, 6, 8});
  image.fill(PixelBox{26, 28, 6, 8});
  image.fill(PixelBox{21, 27, 8, 9});
  ASSERT_NE(find(image), nullptr);
  ASSERT_EQ(pool_count(found_), 2);
  const auto comps = all();  // the V ended last: first in the store
  EXPECT_EQ(comps[0]->left, 20);
  EXPECT_EQ(comps[0]->split_count, 2);  // two pieces merged (1 + 1)
  EXPECT_EQ(comps[0]->pixel_count, 4 * 2 + 6);
  EXPECT_EQ(comps[1]->left, 3);
  EXPECT_EQ(comps[1]->split_count, 2);  // one fork
  EXPECT_EQ(comps[1]->run_count, 5);
}

TEST_F(AreaComponentsTest, StoreIsOrderedByBottomLargestFirst) {
  BilevelImage image(64, 40);
  image.fill(PixelBox{2, 6, 2, 30});
  image.fill(PixelBox{10, 14, 20, 22});
  image.fill(PixelBox{20, 24, 5, 38});
  ASSERT_NE(find(image), nullptr);
  std::vector<int> bottoms;
  for (const AreaComponent *c : all()) bottoms.push_back(c->bottom);
  EXPECT_EQ(bottoms, (std::vector<int>{38, 30, 22}));
}

TEST_F(AreaComponentsTest, ComponentTouchingTheOutlineIsDroppedOnlyWithTheBorderFlag) {
  BilevelImage image(64, 32);
  image.fill(PixelBox{0, 8, 10, 14});    // touches the left side
  image.fill(PixelBox{20, 28, 0, 6});    // touches the first row
  image.fill(PixelBox{40, 48, 10, 14});  // inside
  ASSERT_NE(find(image, 0, 0), nullptr);
  EXPECT_EQ(pool_count(found_), 3);  // same zone for the second find
  ASSERT_NE(find(image, 0, 1), nullptr);
  ASSERT_EQ(pool_count(found_), 1);
  EXPECT_EQ(all()[0]->left, 40);
}

TEST_F(AreaComponentsTest, ComponentsLargeBothWaysAreNotKeptButLongRulesAre) {
  BilevelImage image(640, 340);
  image.fill(PixelBox{10, 310, 10, 310});   // 300 x 300
  image.fill(PixelBox{320, 620, 10, 30});   // 300 x 20 rule
  image.fill(PixelBox{320, 330, 40, 41});   // 10 pixels
  settings_.min_pixels = 10;                // kept only with more than 10
  ASSERT_NE(find(image), nullptr);
  ASSERT_EQ(pool_count(found_), 1);
  EXPECT_EQ(all()[0]->right - all()[0]->left, 300);
  EXPECT_EQ(all()[0]->bottom - all()[0]->top, 20);
}

TEST_F(AreaComponentsTest, WhiteObjectsOnBlack) {
  BilevelImage image(64, 32);
  image.fill(PixelBox{0, 64, 0, 32});
  image.fill(PixelBox{10, 20, 8, 16}, false);
  image.fill(PixelBox{30, 34, 8, 24}, false);
  ASSERT_NE(find(image, 1, 0), nullptr);
  ASSERT_EQ(pool_count(found_), 2);
  EXPECT_EQ(all()[0]->top, 8);
  EXPECT_EQ(all()[0]->bottom, 24);
  EXPECT_EQ(all()[0]->colour, 1);
  EXPECT_EQ(all()[1]->pixel_count, 80);
}

TEST_F(AreaComponentsTest, PictureMaskJoinsItsDotsIntoOneComponent) {
  // Dots two pixels apart under a mask pixel block become one component of the widened mask.
  BilevelImage image(64, 32);
  for (int y = 8; y < 16; y += 2) {
    for (int x = 8; x < 16; x += 2) image.set(x, y);
  }
  BilevelImage mask(16, 8);  // reduced by 4
  mask.fill(PixelBox{2, 4, 2, 4});
  ImageRecord m = mask.record();
  ASSERT_NE(find(image), nullptr);
  EXPECT_EQ(pool_count(found_), 16);
  ASSERT_NE(find(image, 0, 0, &m), nullptr);
  ASSERT_EQ(pool_count(found_), 1);
  EXPECT_EQ(all()[0]->left, 8);
  EXPECT_EQ(all()[0]->right, 16);
  EXPECT_EQ(all()[0]->pixel_count, 64);
}

TEST_F(AreaComponentsTest, KeptRunsPaintTheComponentBack) {
  BilevelImage image(64, 32);
  image.fill(PixelBox{4, 20, 4, 6});
  image.fill(PixelBox{4, 6, 6, 20});
  image.fill(PixelBox{30, 40, 10, 12});
  ASSERT_NE(find(image, 0, 0, nullptr, true), nullptr);
  ASSERT_NE(runs_, nullptr);
  BilevelImage painted(64, 32);
  ImageRecord out = painted.record();
  for (const AreaComponent *c : all()) {
    EXPECT_GE(c->first_run, 0);
    EXPECT_EQ(c->kept_runs, c->run_count);
    component_paint_runs(0, &out, c->first_run, runs_);
  }
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) ASSERT_EQ(painted.pixel(x, y), image.pixel(x, y)) << x << "," << y;
  }
  // Colour 1 clears them again.
  for (const AreaComponent *c : all()) component_paint_runs(1, &out, c->first_run, runs_);
  EXPECT_EQ(painted.black_count(), 0);
}

TEST_F(AreaComponentsTest, RectangleComponentsThroughATemporaryOutline) {
  BilevelImage image(64, 32);
  image.fill(PixelBox{4, 10, 4, 10});
  image.fill(PixelBox{40, 50, 4, 10});
  ImageRecord page = image.record();
  RecordPool *found = area_rect_components(context(), 0, 0, &page, 0, 32, 0, 32, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(pool_count(found), 1);
  pool_destroy(found);
}

TEST_F(AreaComponentsTest, CrowdedStoreDropsTheSmallestComponentsFirst) {
  // 31,999 single pixels, then 40 components of two pixels: when the 32,000th component comes,
  // the minimum rises to 1 and every single pixel leaves the store.
  const int cols = 320, rows = 100;
  BilevelImage image(2 * cols, 2 * rows + 8);
  int dots = 0;
  for (int y = 0; y < rows && dots < 31999; ++y) {
    for (int x = 0; x < cols && dots < 31999; ++x, ++dots) image.set(2 * x, 2 * y);
  }
  for (int k = 0; k < 40; ++k) image.fill(PixelBox{2 * k * 3, 2 * k * 3 + 2, 2 * rows + 2, 2 * rows + 3});
  ASSERT_NE(find(image), nullptr);
  EXPECT_EQ(pool_count(found_), 40);
  for (const AreaComponent *c : all()) EXPECT_EQ(c->pixel_count, 2);
}

TEST_F(AreaComponentsTest, RunIndexLimitIsAFailureNotAnEmptyStore) {
  // 1,000 columns of 40 rows: 40,000 runs. Without kept runs the page is fine; keeping them
  // passes the run store's limit, which must be a reported failure, not an empty store.
  BilevelImage image(2000, 44);
  for (int x = 0; x < 2000; x += 2) image.fill(PixelBox{x, x + 1, 2, 42});
  ASSERT_NE(find(image), nullptr);
  EXPECT_EQ(pool_count(found_), 1000);
  EXPECT_TRUE(zone_codes().empty());
  EXPECT_EQ(find(image, 0, 0, nullptr, true), nullptr);
  EXPECT_EQ(runs_, nullptr);
  EXPECT_EQ(zone_codes(), std::vector<int>{LAYOUT_ERR_LINKING});
}

TEST_F(AreaComponentsTest, MemoryFailuresAreReportedAndLeaveNothingBehind) {
  BilevelImage image(128, 64);
  for (int k = 0; k < 20; ++k) image.fill(PixelBox{3 * k, 3 * k + 2, k, k + 30});
  ASSERT_NE(find(image), nullptr);
  const int before = Heap::calls;
  ASSERT_NE(find(image, 0, 0, nullptr, true), nullptr);
  const int needed = Heap::calls - before;
  int failures = 0;
  for (int fail = 1; fail <= needed; ++fail) {
    ErrorLog::clear();
    Heap::fail_at = Heap::calls + fail;
    RecordPool *r = find(image, 0, 0, nullptr, true);
    Heap::fail_at = 0;
    if (r == nullptr) {
      ++failures;
      const std::vector<int> codes = zone_codes();
      ASSERT_FALSE(codes.empty()) << "failure " << fail << " not reported";
      EXPECT_TRUE(codes.back() == LAYOUT_ERR_LINKING || codes.back() == LAYOUT_ERR_CLOSING ||
                  codes.back() == LAYOUT_ERR_MEMORY || codes.back() == LAYOUT_ERR_POOL)
          << codes.back();
    }
  }
  EXPECT_EQ(failures, needed);  // every allocation of the finder is needed
}

}  // namespace
}  // namespace layout_test
