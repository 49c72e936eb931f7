// Page analysis: an empty area, a page of text through page_analyse, the assumed orientation, a
// bad reduction factor, a slanted page straightened and moved back.
#include "engine/interface/engine_error.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/page_analysis.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {
namespace {

struct PageResults {
  int skew = -99, orientation = -1;
  RecordPool *blocks = nullptr, *cells = nullptr, *lines = nullptr, *components = nullptr, *pictures = nullptr;
  ImageRecord *rule_image = nullptr, *reduced = nullptr;
  void free_all() {
    for (RecordPool *p : {blocks, cells, lines, components, pictures}) {
      if (p != nullptr) pool_destroy(p);
    }
    for (ImageRecord *img : {rule_image, reduced}) {
      if (img != nullptr) handle_free(Heap::ops(), img);
    }
    *this = PageResults{};
  }
};

class PageAnalysisTest : public LayoutTest {
 protected:
  void TearDown() override {
    r_.free_all();
    LayoutTest::TearDown();
  }
  int analyse(BilevelImage &image, int z) {
    ImageRecord page = image.record();
    return page_analyse(context(), 0, &page, &page, zone(z), edges_, &r_.skew, &r_.orientation, &r_.blocks,
                        &r_.cells, &r_.lines, &r_.components, &r_.rule_image, &r_.pictures, &r_.reduced);
  }
  // The lines of every block, in block order.
  std::vector<const TextLine *> all_lines() {
    std::vector<const TextLine *> out;
    for (int b : pool_indexes(r_.blocks)) {
      const auto *blk = static_cast<const LayoutComponent *>(pool_record(r_.blocks, b));
      for (int l : line_chain(r_.lines, blk->first_member)) {
        out.push_back(static_cast<const TextLine *>(pool_record(r_.lines, l)));
      }
    }
    return out;
  }
  PageResults r_;
};

TEST_F(PageAnalysisTest, EmptyAreaGivesTheAssumedOrientationNoSlopeAndEmptyPools) {
  for (int orientation : {0, 1, 2, 3}) {
    settings_.orientation = static_cast<int16_t>(orientation);
    BilevelImage blank(400, 300);
    const int z = rect_zone(0, 400, 0, 300);
    ASSERT_EQ(analyse(blank, z), 0);
    EXPECT_EQ(r_.orientation, orientation);
    EXPECT_EQ(r_.skew, 0);
    EXPECT_EQ(pool_count(r_.blocks), 0);
    EXPECT_EQ(pool_count(r_.lines), 0);
    EXPECT_EQ(pool_count(r_.components), 0);
    EXPECT_EQ(pool_count(r_.pictures), 0);
    ASSERT_NE(r_.reduced, nullptr);
    // The reduced image comes back with the page's reduced size (turned for 1 and 3).
    EXPECT_EQ(r_.reduced->height, orientation & 1 ? 100 : 75);
    EXPECT_EQ(r_.reduced->width, orientation & 1 ? 75 : 100);
    r_.free_all();
  }
  EXPECT_TRUE(zone_codes().empty());
}

TEST_F(PageAnalysisTest, TextPageGivesItsLinesInPageCoordinates) {
  TextPage page = text_page("DejaVuSerif.ttf", 40, {"Page analysis finds the", "lines of this paragraph",
                                                    "and the blocks that hold them."},
                            1400, 400, 60, 100, 75);
  page.image.fill(PixelBox{1000, 1300, 50, 350});  // a solid block, too large both ways
  const int z = rect_zone(0, 1400, 0, 400);
  ASSERT_EQ(analyse(page.image, z), 0);
  EXPECT_EQ(r_.orientation, 0);
  EXPECT_EQ(r_.skew, 0);
  const auto lines = all_lines();
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lines[i]->left, page.lines[i].left);
    EXPECT_EQ(lines[i]->right, page.lines[i].right);
    EXPECT_EQ(lines[i]->top, page.lines[i].top);
    EXPECT_EQ(lines[i]->bottom, page.lines[i].bottom);
  }
  // The reduced image is drawn again without the components: the text is left out, the block
  // too large to be a character stays, as a picture region (the picture pass's erosion takes its
  // corner pixels).
  ASSERT_NE(r_.reduced, nullptr);
  auto reduced_black = [&](const PixelBox &box) {
    int n = 0;
    for (int y = box.top / 4; y < box.bottom / 4; ++y) {
      for (int x = box.left / 4; x < box.right / 4; ++x) n += (r_.reduced->rows[y * r_.reduced->stride + x / 8] >> (7 - x % 8)) & 1;
    }
    return n;
  };
  EXPECT_EQ(reduced_black(page.lines[0]), 0);
  EXPECT_EQ(reduced_black(PixelBox{1000, 1300, 50, 350}), 75 * 75 - 1);
}

TEST_F(PageAnalysisTest, SlantedTextIsStraightenedAndComesBackWhereItWas) {
  // Lines falling 6 pixels per 512: the analysis straightens them and the lines come back
  // around their ink.
  TextPage page = text_page("DejaVuSans.ttf", 38, {"a slanted line of plain text here", "and a second one below it too",
                                                   "with a third to make a paragraph"},
                            1300, 420, 40, 100, 90, 6);
  const int z = rect_zone(0, 1300, 0, 420);
  ASSERT_EQ(analyse(page.image, z), 0);
  EXPECT_NEAR(r_.skew, -6, 1);  // the lines fall to the right: a negative slope
  const auto lines = all_lines();
  ASSERT_EQ(lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(lines[i]->left, page.lines[i].left, 2);
    EXPECT_NEAR(lines[i]->right, page.lines[i].right, 2);
    EXPECT_NEAR(lines[i]->top, page.lines[i].top, 3);
    EXPECT_NEAR(lines[i]->bottom, page.lines[i].bottom, 3);
  }
}

TEST_F(PageAnalysisTest, AssumedQuarterTurnLeavesResultsInTheTurnedFrame) {
  // Orientation 1 without detection: boxes (x, y) become (y, W - x).
  settings_.orientation = 1;
  BilevelImage image(300, 200);
  image.fill(PixelBox{100, 140, 50, 62});  // one flat component
  const int z = rect_zone(0, 300, 0, 200);
  ASSERT_EQ(analyse(image, z), 0);
  EXPECT_EQ(r_.orientation, 1);
  ASSERT_EQ(pool_count(r_.components), 1);
  const auto *c = static_cast<const AreaComponent *>(pool_record(r_.components, pool_first(r_.components)));
  EXPECT_EQ(c->left, 50);
  EXPECT_EQ(c->right, 62);
  EXPECT_EQ(c->top, 300 - 140);
  EXPECT_EQ(c->bottom, 300 - 100);
}

TEST_F(PageAnalysisTest, ReductionOtherThanFourOrEightFailsAtTheReducedImage) {
  settings_.reduction = 2;
  BilevelImage image(100, 100);
  image.fill(PixelBox{10, 30, 10, 30});
  const int z = rect_zone(0, 100, 0, 100);
  EXPECT_EQ(analyse(image, z), -1);
  EXPECT_EQ(zone_codes(), (std::vector<int>{LAYOUT_ERR_REDUCED_IMAGE, LAYOUT_ERR_AREA}));
  EXPECT_EQ(r_.blocks, nullptr);
  EXPECT_EQ(r_.lines, nullptr);
}

}  // namespace
}  // namespace layout_test
