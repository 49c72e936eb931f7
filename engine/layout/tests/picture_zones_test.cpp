// Picture zones of the zoning step: outline tracing, run cleaning against a seed, containment,
// zones from picture blocks and from the picture regions, and the pruning and merging rules.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/interface/zone_measure.h"
#include "engine/layout/picture_zones.h"
#include "engine/layout/tests/layout_test_support.h"
#include "engine/layout/zone_outline.h"

using namespace layout_test;
using quillora_test::BilevelImage;
using quillora_test::PixelBox;

namespace {

class PictureZonesTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    settings_ = zoning_settings();
    lines_ = pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(TextLine));
    members_ = pool_create(Heap::ops(), COMPONENT_STORE_GROWTH, sizeof(AreaComponent));
  }
  void TearDown() override {
    pool_destroy(lines_);
    pool_destroy(members_);
    LayoutTest::TearDown();
  }
  // Traces the whole image; answers the outlines, each as its list of edges.
  struct Traced {
    std::vector<TracedOutline> outlines;
    std::vector<TracedEdge> edges;
  };
  Traced trace(BilevelImage &img, int factor = 1) {
    TracedEdge *edges = nullptr;
    TracedOutline *outlines = nullptr;
    int32_t ne = 0, no = 0;
    EXPECT_EQ(outline_trace(Heap::ops(), img.data(), img.stride(), 0, img.width(), 0, img.height(), factor, &edges, &ne,
                            &outlines, &no),
              0);
    Traced t;
    t.outlines.assign(outlines, outlines + no);
    t.edges.assign(edges, edges + ne);
    if (edges != nullptr) handle_free(Heap::ops(), edges);
    if (outlines != nullptr) handle_free(Heap::ops(), outlines);
    return t;
  }
  // A zone made of one traced outline.
  int zone_of(const Traced &t, int k) {
    int16_t z = -1;
    EXPECT_EQ(zone_create(zones_, ZONE_GRAPHIC, 0, &z), 0);
    const TracedOutline &o = t.outlines[k];
    for (int i = 0; i < o.count; ++i) {
      const TracedEdge &e = t.edges[o.first + i];
      EXPECT_EQ(zone_add_edge(zones_, edges_, z, e.y, e.x_from, e.x_to), 0);
    }
    EXPECT_EQ(zone_normalize_outline(Heap::ops(), zone(z), edges_), 0);
    return z;
  }
  int32_t area(int z) {
    int32_t a = -1;
    EXPECT_EQ(zone_area(Heap::ops(), zone(z), edges_, &a), 0);
    return a;
  }
  int merge(int left = 0, int right = 2000, int top = 0, int bottom = 2000) {
    return zones_merge_pictures(context(), left, right, top, bottom, zones_, edges_, lines_, members_, nullptr);
  }
  std::vector<int> kinds() {
    std::vector<int> out;
    for (int z : pool_indexes(zones_)) out.push_back(zone(z)->kind);
    return out;
  }

  RecordPool *lines_ = nullptr, *members_ = nullptr;
};

// Each outline is a closed path: an edge begins where the one before it ended.
void expect_closed(const std::vector<TracedEdge> &edges, const TracedOutline &o) {
  for (int i = 0; i < o.count; ++i) {
    EXPECT_EQ(edges[o.first + i].x_from, edges[o.first + (i + o.count - 1) % o.count].x_to) << "edge " << i;
  }
}

TEST_F(PictureZonesTest, TracingGivesClosedOutlinesAndTellsHolesApart) {
  BilevelImage img(64, 48);
  img.fill(PixelBox{4, 20, 2, 10});                           // a rectangle
  img.fill(PixelBox{30, 60, 5, 40});                          // a ring ...
  img.fill(PixelBox{38, 50, 15, 30}, false);                  // ... with its hole
  img.fill(PixelBox{4, 10, 20, 44});                          // an L: upright bar
  img.fill(PixelBox{4, 24, 38, 44});                          //        and foot
  const Traced t = trace(img, 4);
  ASSERT_EQ(t.outlines.size(), 4u);
  int holes = 0;
  for (size_t k = 0; k < t.outlines.size(); ++k) {
    expect_closed(t.edges, t.outlines[k]);
    holes += t.outlines[k].hole;
  }
  EXPECT_EQ(holes, 1);
  // Coordinates times the factor; areas as the pixels drawn, times the factor squared.
  const TracedOutline &rect = t.outlines[0];
  EXPECT_EQ(rect.left, 16);
  EXPECT_EQ(rect.right, 80);
  EXPECT_EQ(rect.top, 8);
  EXPECT_EQ(rect.bottom, 40);
  EXPECT_EQ(rect.count, 2);
  for (size_t k = 0; k < t.outlines.size(); ++k) {
    if (t.outlines[k].hole) continue;
    const int z = zone_of(t, static_cast<int>(k));
    const TracedOutline &o = t.outlines[k];
    int pixels = 0;
    for (int y = o.top / 4; y < o.bottom / 4; ++y) {
      for (int x = o.left / 4; x < o.right / 4; ++x) pixels += img.pixel(x, y) ? 1 : 0;
    }
    if (o.left == 120) pixels += 12 * 15;  // the ring's outline holds its hole
    EXPECT_EQ(area(z), 16 * pixels) << "outline " << k;
  }
}

TEST_F(PictureZonesTest, DiagonalTouchesAndEmptyImagesTraceSafely) {
  BilevelImage img(16, 16);
  EXPECT_TRUE(trace(img).outlines.empty());
  img.set(3, 3);
  img.set(4, 4);  // touching at a corner only
  img.set(5, 3);
  const Traced t = trace(img);
  ASSERT_FALSE(t.outlines.empty());
  for (const TracedOutline &o : t.outlines) expect_closed(t.edges, o);
}

TEST_F(PictureZonesTest, RunsWithoutSeedAreCleared) {
  // A painted box over three seed pixels keeps the rows and then the columns that hold seed.
  BilevelImage image(32, 8), seed(32, 8);
  image.fill(PixelBox{2, 10, 1, 5});
  image.fill(PixelBox{14, 20, 1, 2});  // a run of its own without seed
  seed.set(5, 1);
  seed.set(3, 2);
  seed.set(8, 3);
  ASSERT_EQ(runs_keep_touching(image.data(), seed.data(), image.stride(), 0, 32, 0, 8), 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool kept = (x == 3 || x == 5 || x == 8) && y >= 1 && y <= 3;
      EXPECT_EQ(image.pixel(x, y), kept) << x << "," << y;
    }
  }
  EXPECT_EQ(runs_keep_touching(nullptr, seed.data(), 4, 0, 8, 0, 8), -1);
  EXPECT_EQ(runs_trim_unsupported(image.data(), seed.data(), image.stride(), 0, 64, 0, 8), -1);
}

TEST_F(PictureZonesTest, TrimmingCutsAPaintedBoxBackToItsSeed) {
  BilevelImage image(48, 32), seed(48, 32);
  image.fill(PixelBox{0, 40, 0, 30});
  seed.fill(PixelBox{10, 20, 5, 15});
  ASSERT_EQ(runs_trim_unsupported(image.data(), seed.data(), image.stride(), 0, 40, 0, 30), 0);
  EXPECT_EQ(image.ink_box().left, 10);
  EXPECT_EQ(image.ink_box().right, 20);
  EXPECT_EQ(image.ink_box().top, 5);
  EXPECT_EQ(image.ink_box().bottom, 15);
  EXPECT_EQ(image.black_count(), 100);
}

TEST_F(PictureZonesTest, ContainmentFollowsTheOutlinesNotOnlyTheBoxes) {
  const int outer = rect_zone(0, 400, 0, 300, ZONE_GRAPHIC);
  const int inner = rect_zone(100, 200, 100, 200);
  const int across = rect_zone(300, 500, 100, 200);
  int32_t a = 0, b = 0;
  EXPECT_EQ(zone_inside(Heap::ops(), zones_, outer, inner, edges_, &a, &b), 1);
  EXPECT_EQ(a, 120000);
  EXPECT_EQ(b, 10000);
  EXPECT_EQ(zone_inside(Heap::ops(), zones_, outer, across, edges_, nullptr, nullptr), 0);
  // An L-shaped outer zone whose box holds the inner zone but whose outline does not.
  int16_t l = -1;
  ASSERT_EQ(zone_create(zones_, ZONE_GRAPHIC, 0, &l), 0);
  for (auto e : std::vector<std::array<int, 3>>{{0, 100, 0}, {300, 0, 400}, {150, 400, 100}}) {
    ASSERT_EQ(zone_add_edge(zones_, edges_, l, e[0], e[1], e[2]), 0);
  }
  ASSERT_EQ(zone_normalize_outline(Heap::ops(), zone(l), edges_), 0);
  EXPECT_EQ(zone_inside(Heap::ops(), zones_, l, inner, edges_, nullptr, nullptr), 0);
  const int low = rect_zone(150, 350, 200, 280);
  EXPECT_EQ(zone_inside(Heap::ops(), zones_, l, low, edges_, nullptr, nullptr), 1);
  EXPECT_EQ(zone_inside(Heap::ops(), zones_, l, 999, edges_, nullptr, nullptr), -1);
}

TEST_F(PictureZonesTest, SmallThinAndNestedZonesArePruned) {
  const int kept = rect_zone(0, 127, 100, 400, ZONE_GRAPHIC);     // 127 x 300: one side is long enough
  rect_zone(500, 627, 100, 227, ZONE_GRAPHIC);                    // 127 x 127: released
  rect_zone(700, 711, 100, 400);                                  // text 11 wide: released
  const int well_inside = rect_zone(700, 900, 500, 510);          // text 10 high, well inside: kept
  rect_zone(700, 900, 10, 20);                                    // text 10 high at the top: released
  const int k3 = rect_zone(1000, 1100, 500, 600);
  zone(k3)->kind = ZONE_KIND_PICTURE_BLOCK;                       // well inside the area: kept
  const int k3_edge = rect_zone(1000, 1100, 1950, 1990);
  zone(k3_edge)->kind = ZONE_KIND_PICTURE_BLOCK;                  // at the bottom: released
  const int big = rect_zone(1200, 1800, 100, 800, ZONE_GRAPHIC);
  rect_zone(1300, 1500, 200, 400, ZONE_GRAPHIC);                  // inside another picture: released
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(pool_indexes(zones_), (std::vector<int>{kept, well_inside, k3, big}));
}

TEST_F(PictureZonesTest, APictureSwallowsTextOnlyWhenThreeTimesItsArea) {
  // 300 x 100 = 30,000 against 200 x 50 = 10,000: the text goes.
  const int g = rect_zone(0, 300, 0, 100, ZONE_GRAPHIC);
  rect_zone(50, 250, 25, 75);
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(pool_indexes(zones_), (std::vector<int>{g}));
  // 143 x 70 = 10,010: the picture goes.
  zones_release_all(zones_, edges_, nullptr, nullptr, nullptr);
  rect_zone(0, 300, 0, 100, ZONE_GRAPHIC);
  const int t = rect_zone(50, 193, 15, 85);
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(pool_indexes(zones_), (std::vector<int>{t}));
  // A table inside a picture always wins.
  zones_release_all(zones_, edges_, nullptr, nullptr, nullptr);
  rect_zone(0, 3000, 0, 1000, ZONE_GRAPHIC);
  const int table = rect_zone(50, 100, 15, 85, ZONE_TABLE);
  ASSERT_EQ(merge(0, 4000, 0, 4000), 0);
  EXPECT_EQ(pool_indexes(zones_), (std::vector<int>{table}));
}

TEST_F(PictureZonesTest, PictureBlocksBecomeZonesOutlinedOnTheirInk) {
  RecordPool *blocks = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  auto add_block = [&](int type, int members, PixelBox box) {
    const int b = pool_take(blocks, POOL_APPEND);
    LayoutComponent *blk = static_cast<LayoutComponent *>(pool_record(blocks, b));
    clear_record(blk);
    blk->type = static_cast<int16_t>(type);
    blk->member_count = static_cast<int16_t>(members);
    blk->left = static_cast<int16_t>(box.left);
    blk->right = static_cast<int16_t>(box.right);
    blk->top = static_cast<int16_t>(box.top);
    blk->bottom = static_cast<int16_t>(box.bottom);
  };
  add_block(BLOCK_TEXT, 5, PixelBox{0, 400, 0, 400});                    // an ordinary block: no zone
  add_block(BLOCK_TEXT | BLOCK_RULED, 5, PixelBox{400, 800, 400, 800});  // white on black: text zone
  add_block(BLOCK_RULED, 0, PixelBox{1000, 1400, 400, 800});             // no members: kind 3
  add_block(BLOCK_RULED | BLOCK_TABLE, 3, PixelBox{0, 400, 1000, 1400}); // table
  add_block(BLOCK_RULED, 0, PixelBox{1000, 1400, 1000, 1400});           // no ink under it: goes
  BilevelImage picture(400, 400);  // the reduced image (factor 4)
  picture.fill(PixelBox{110, 190, 110, 190});
  picture.fill(PixelBox{260, 340, 110, 190});
  picture.fill(PixelBox{10, 90, 260, 340});
  ImageRecord img = picture.record();
  ASSERT_EQ(zones_collect_picture_blocks(context(), 0, PICTURE_PASS_BLOCKS, &img, blocks, zones_, edges_, lines_,
                                         members_, nullptr),
            0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 3u);
  std::vector<int> k;
  for (int z : zs) {
    k.push_back(zone(z)->kind);
    EXPECT_EQ(zone(z)->zero, PICTURE_PASS_BLOCKS);
    EXPECT_EQ(zone(z)->first_line, -1);
    EXPECT_GT(zone(z)->edge_count, 0);
  }
  EXPECT_EQ(k, (std::vector<int>{ZONE_TEXT, ZONE_KIND_PICTURE_BLOCK, ZONE_TABLE}));
  EXPECT_EQ(zone(zs[0])->inverse, 1);  // 1 - colour for text
  EXPECT_EQ(zone(zs[1])->inverse, 0);
  // The outline follows the ink inside the box (440 .. 760), not the box.
  EXPECT_EQ(zone(zs[0])->left, 440);
  EXPECT_EQ(zone(zs[0])->right, 760);
  EXPECT_EQ(zone(zs[0])->top, 440);
  // Without any block of bit 4 nothing happens.
  zones_release_all(zones_, edges_, nullptr, nullptr, nullptr);
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    static_cast<LayoutComponent *>(pool_record(blocks, b))->type = BLOCK_TEXT;
  }
  EXPECT_EQ(zones_collect_picture_blocks(context(), 0, 1, nullptr, blocks, zones_, edges_, lines_, members_, nullptr), 0);
  EXPECT_EQ(pool_count(zones_), 0);
  pool_destroy(blocks);
}

// A ruled table on a scan: its bottom rule runs aslant and, towards the right, dips into the rows
// of the text zone below, whose box overlaps the table's. Only the left rule and the bottom rule
// hold the frame up; the zone must still reach over the table's right-hand columns.
TEST_F(PictureZonesTest, ARuledTableKeepsItsColumnsWhereTheZoneBelowOverlapsItsBottomRule) {
  RecordPool *blocks = pool_create(Heap::ops(), 4, sizeof(LayoutComponent));
  LayoutComponent *blk = static_cast<LayoutComponent *>(pool_record(blocks, pool_take(blocks, POOL_APPEND)));
  clear_record(blk);
  blk->type = static_cast<int16_t>(BLOCK_RULED | BLOCK_TABLE);
  blk->left = 0;
  blk->right = 1200;
  blk->top = 0;
  blk->bottom = 800;
  BilevelImage picture(400, 400);     // the reduced image (factor 4)
  picture.fill(PixelBox{2, 6, 0, 184});  // the left rule
  for (int x = 2; x < 300; ++x) {     // the bottom rule, falling 14 rows from left to right
    const int y = 180 + x * 14 / 300;
    picture.fill(PixelBox{x, x + 1, y, y + 4});
  }
  ImageRecord img = picture.record();
  const int below = rect_zone(0, 1200, 760, 1000);  // from reduced row 190 down
  ASSERT_EQ(zones_collect_picture_blocks(context(), 0, PICTURE_PASS_BLOCKS, &img, blocks, zones_, edges_, lines_,
                                         members_, nullptr),
            0);
  int table = -1;
  for (int z : pool_indexes(zones_)) {
    if (zone(z)->kind == ZONE_TABLE) table = z;
  }
  ASSERT_GE(table, 0);
  EXPECT_EQ(zone(table)->left, 8);
  EXPECT_GE(zone(table)->right, 1190);  // the whole width of the frame, not only its left part
  EXPECT_EQ(zone(table)->top, 0);
  EXPECT_LE(zone(table)->bottom, 800);
  EXPECT_EQ(zone(below)->kind, ZONE_TEXT);
  pool_destroy(blocks);
}

TEST_F(PictureZonesTest, PictureRegionsBecomeGraphicZonesAwayFromOtherZones) {
  RecordPool *pictures = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  BilevelImage picture(300, 300);
  ImageRecord img = picture.record();
  // An empty picture pool: nothing is traced.
  ASSERT_EQ(zones_outline_pictures(context(), 0, PICTURE_PASS_REGIONS, &img, pictures, zones_, edges_), 0);
  EXPECT_EQ(pool_count(zones_), 0);
  clear_record(static_cast<LayoutComponent *>(pool_record(pictures, pool_take(pictures, POOL_APPEND))));
  picture.fill(PixelBox{50, 250, 50, 200});  // a picture of 800 x 600 page pixels
  const int text = rect_zone(0, 1200, 900, 1100);  // a text zone over its lower rows
  ASSERT_EQ(zones_outline_pictures(context(), 1, PICTURE_PASS_REGIONS, &img, pictures, zones_, edges_), 0);
  std::vector<int> graphic;
  for (int z : pool_indexes(zones_)) {
    if (zone(z)->kind == ZONE_GRAPHIC) graphic.push_back(z);
  }
  ASSERT_EQ(graphic.size(), 1u);
  const ZoneRecord *g = zone(graphic[0]);
  EXPECT_EQ(g->zero, PICTURE_PASS_REGIONS);
  EXPECT_EQ(g->inverse, 1);
  EXPECT_EQ(g->left, 200);
  EXPECT_EQ(g->right, 1000);
  EXPECT_EQ(g->top, 200);
  EXPECT_LE(g->bottom, 900);  // it stops where the text zone begins
  EXPECT_EQ(zone(text)->kind, ZONE_TEXT);
  pool_destroy(pictures);
}

}  // namespace
