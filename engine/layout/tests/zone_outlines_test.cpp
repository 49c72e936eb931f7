// Zone outlines from analysis blocks: margins around the lines, the cut between overlapping
// neighbours, widening into white space (in the page's own frame), notches, gaps between lines,
// table blocks, blocks that make no zone, and failures.
#include <gtest/gtest.h>

#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/tests/layout_test_support.h"
#include "engine/layout/zone_outline.h"
#include "engine/layout/zone_outlines.h"

using namespace layout_test;
using quillora_test::BilevelImage;

namespace {

// Builds analysis blocks by hand, has zones_from_blocks turn them into zones, and checks the
// outlines that come back. block() makes a block record and calls line() for its lines, which
// chain their members; the records refer to each other by pool index, with -1 as the end of a
// chain. run() then hands the page and the stores to the call, which leaves its result in the zone
// and edge stores of the base fixture. intervals() and expect_closed() read an outline back from
// there. Boxes are half open, so a right of 1000 on a page 1000 wide is its very edge. Blocks stay
// in their store between runs, so a test that runs twice must allow for the zones of the first
// run.
struct Rect {
  int left, right, top, bottom;
};

class ZoneOutlinesTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    blocks_ = pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(LayoutComponent));
    cells_ = pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(LayoutBlock));
    lines_ = pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(TextLine));
    members_ = pool_create(Heap::ops(), COMPONENT_STORE_GROWTH, sizeof(AreaComponent));
  }
  void TearDown() override {
    for (RecordPool *p : {blocks_, cells_, lines_, members_}) pool_destroy(p);
    LayoutTest::TearDown();
  }
  // A line of members chained behind a new line record; answers the line.
  int line(const std::vector<Rect> &members, int owner) {
    const int l = pool_take(lines_, POOL_APPEND);
    TextLine *t = static_cast<TextLine *>(pool_record(lines_, l));
    clear_record(t);
    t->block = static_cast<int16_t>(owner);
    // -1 says that the chain is still empty, so the first member goes into the line record and
    // each later one is hooked onto the member before it.
    int previous = -1;
    for (const Rect &m : members) {
      const int c = add_component(members_, m.left, m.right, m.top, m.bottom);
      // Looked up after add_component has taken the record, by index, so that no member pointer is
      // held while the store may grow.
      AreaComponent *a = static_cast<AreaComponent *>(pool_record(members_, c));
      a->owner = static_cast<int16_t>(l);
      // A new member is the end of the chain until the next one is hooked on.
      a->next_member = -1;
      t = static_cast<TextLine *>(pool_record(lines_, l));
      // With two members m0 and m1, first_member becomes m0, next_member of m0 becomes m1, and
      // last_member ends as m1 with a count of 2.
      if (previous >= 0) static_cast<AreaComponent *>(pool_record(members_, previous))->next_member = static_cast<int16_t>(c);
      else t->first_member = static_cast<int16_t>(c);
      t->last_member = static_cast<int16_t>(c);
      ++t->member_count;
      previous = c;
    }
    return l;
  }
  // A block of the given type whose lines each hold the members given.
  int block(const std::vector<std::vector<Rect>> &line_members, int type = BLOCK_TEXT) {
    // The block is taken before its lines because each line records its block's index as owner.
    const int b = pool_take(blocks_, POOL_APPEND);
    clear_record(static_cast<LayoutComponent *>(pool_record(blocks_, b)));
    int previous = -1, first = -1, count = 0;
    // The box starts inside out, so the first member replaces all four sides. Members 100..160 by
    // 50..70 and 170..300 by 55..70 give 100..300 by 50..70.
    Rect box{32767, -32768, 32767, -32768};
    for (const auto &members : line_members) {
      const int l = line(members, b);
      for (const Rect &m : members) {
        box = Rect{std::min(box.left, m.left), std::max(box.right, m.right), std::min(box.top, m.top),
                   std::max(box.bottom, m.bottom)};
      }
      if (previous >= 0) static_cast<TextLine *>(pool_record(lines_, previous))->next_line = static_cast<int16_t>(l);
      else first = l;
      static_cast<TextLine *>(pool_record(lines_, l))->prev_line = static_cast<int16_t>(previous);
      previous = l;
      ++count;
    }
    // Fetched again by index, now that the lines are built and the chain's first index and length
    // are known.
    LayoutComponent *blk = static_cast<LayoutComponent *>(pool_record(blocks_, b));
    blk->type = static_cast<int16_t>(type);
    // Without lines this stores -1, the mark for an empty chain. A table block carries a cell
    // index here instead, which the table test fills in itself.
    blk->first_member = static_cast<int16_t>(first);
    blk->member_count = static_cast<int16_t>(count);
    // A block without lines must not receive the inside-out starting box; its sides stay as
    // clear_record left them.
    if (count > 0) {
      blk->left = static_cast<int16_t>(box.left);
      blk->right = static_cast<int16_t>(box.right);
      blk->top = static_cast<int16_t>(box.top);
      blk->bottom = static_cast<int16_t>(box.bottom);
    }
    return b;
  }
  // Answers 0 when zones were made, 1 when no block gave one and -1 on failure. The area spans the
  // whole page in the zones' frame, so an odd orientation, a quarter turn, swaps the sides: a page
  // of 600 by 200 is passed as 200 by 600. The closing 7 is the skew that the first test expects
  // to find on its zone.
  int run(BilevelImage &page, int orientation = 0, int inverse = 0) {
    ImageRecord img = page.record();
    const int w = orientation & 1 ? page.height() : page.width();
    const int h = orientation & 1 ? page.width() : page.height();
    return zones_from_blocks(context(), &img, orientation, 0, w, 0, h, blocks_, cells_, lines_, members_, zones_,
                             edges_, inverse, 7);
  }
  // The inside intervals of zone z on row y.
  std::vector<std::pair<int, int>> intervals(int z, int y) {
    layout_internal::ZoneOutline outline;
    EXPECT_EQ(outline.open(Heap::ops(), zone(z), edges_), 0);
    std::vector<std::pair<int, int>> out;
    // The outline is stepped row by row from its top, since its intervals on a row result from the
    // edges entered so far. A row above the top enters nothing.
    for (int r = outline.top(); r <= y; ++r) outline.enter_down(r);
    for (int i = 0; i < outline.count(); ++i) out.emplace_back(outline.start(i), outline.end(i));
    return out;
  }
  // Follows the edges in the order they were added and requires each to start at the column where
  // the one before it ended, the first being compared with the last. A rectangle with edges 98 to
  // 302 and 302 to 98 passes.
  void expect_closed(int z) {
    std::vector<const ZoneEdge *> e;
    for (int k = zone(z)->first_edge; k >= 0; k = static_cast<ZoneEdge *>(pool_record(edges_, k))->next_added) {
      e.push_back(static_cast<ZoneEdge *>(pool_record(edges_, k)));
    }
    // The chain must be as long as the count in the zone; a mismatch leaves the helper before the
    // edges are compared.
    ASSERT_EQ(static_cast<int>(e.size()), zone(z)->edge_count);
    // The size is added before 1 is taken off, so index 0 wraps to the last edge instead of
    // running below zero in unsigned arithmetic.
    for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i]->x_from, e[(i + e.size() - 1) % e.size()]->x_to);
  }

  RecordPool *blocks_ = nullptr, *cells_ = nullptr, *lines_ = nullptr, *members_ = nullptr;
};

// A page of ink everywhere: no pixel is background, so nothing widens.
BilevelImage inked(int w, int h) {
  BilevelImage page(w, h);
  page.fill(quillora_test::PixelBox{0, w, 0, h});
  return page;
}

// The two members have different tops, 50 and 55, and the zone must start from the higher one: 50
// - 4 = 46 and 70 + 4 = 74 down, 100 - 2 = 98 and 300 + 2 = 302 across. The inked page keeps
// widening from hiding these margins.
TEST_F(ZoneOutlinesTest, OneLineGetsMarginsOfTwoAcrossAndFourDown) {
  BilevelImage page = inked(600, 200);
  block({{{100, 160, 50, 70}, {170, 300, 55, 70}}});
  ASSERT_EQ(run(page), 0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 1u);
  const ZoneRecord *z = zone(zs[0]);
  EXPECT_EQ(z->left, 98);
  EXPECT_EQ(z->right, 302);
  EXPECT_EQ(z->top, 46);
  EXPECT_EQ(z->bottom, 74);
  EXPECT_EQ(z->kind, ZONE_TEXT);
  // A zone made from a block carries its own index as attribute.
  EXPECT_EQ(z->attribute, zs[0]);
  EXPECT_EQ(z->skew, 7);
  EXPECT_EQ(z->first_line, 0);
  EXPECT_EQ(z->line_count, 1);
  EXPECT_EQ(z->edge_count, 2);  // a rectangle: top and bottom edge
  expect_closed(zs[0]);
}

TEST_F(ZoneOutlinesTest, OverlappingMarginsAreCutFourApartAtTheMiddle) {
  BilevelImage page = inked(800, 200);
  block({{{100, 300, 50, 70}}});
  block({{{302, 500, 50, 70}}});
  ASSERT_EQ(run(page), 0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 2u);
  // Margins 98..302 and 300..502; the middle of 302 and 300 is 301.
  EXPECT_EQ(zone(zs[0])->right, 299);
  // Each side steps back two columns from the middle: 301 - 2 = 299 and 301 + 2 = 303, which
  // leaves the four between them.
  EXPECT_EQ(zone(zs[1])->left, 303);
}

TEST_F(ZoneOutlinesTest, ZonesWidenIntoWhiteSpaceAndShareAGutter) {
  BilevelImage page(1000, 300);
  block({{{100, 300, 50, 70}}, {{100, 360, 80, 100}}});
  block({{{600, 900, 50, 70}}, {{600, 880, 80, 100}}});
  ASSERT_EQ(run(page), 0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 2u);
  // The order of the zones in the store is not relied on here; a is the left one and b the right
  // one.
  const int a = zone(zs[0])->left < zone(zs[1])->left ? zs[0] : zs[1], b = a == zs[0] ? zs[1] : zs[0];
  // Out to the area's edges, and apart by at least 16 on every row.
  EXPECT_EQ(zone(a)->left, 0);
  EXPECT_EQ(zone(b)->right, 1000);
  // Rows 46 to 103 run from 50 - 4 to the last row before 100 + 4, the height of both blocks with
  // their margins.
  for (int y = 46; y < 104; ++y) {
    const auto ia = intervals(a, y), ib = intervals(b, y);
    ASSERT_EQ(ia.size(), 1u) << y;
    ASSERT_EQ(ib.size(), 1u) << y;
    EXPECT_GE(ib[0].first - ia[0].second, 16) << y;
    // 362 is the longest left line with its margin, 360 + 2, and 598 below is 600 - 2. Passing
    // them on each row, even beside the shorter line, shows that widening went beyond the margins.
    EXPECT_GT(ia[0].second, 362) << y;  // each took its share of the gutter
    EXPECT_LT(ib[0].first, 598) << y;
  }
  expect_closed(a);
  expect_closed(b);
}

TEST_F(ZoneOutlinesTest, WideningStopsAtInkOfThePageInItsOwnFrame) {
  // With a half turn, column 50 of the zones' frame is page column 1000 - 1 - 50.
  BilevelImage page(1000, 300);
  // The ink column runs the full height, so no row offers a way round it. Turned, 1000 - 1 - 949 =
  // 50, and the zone may start at 51.
  for (int y = 0; y < 300; ++y) page.set(949, y);
  block({{{100, 300, 50, 70}}});
  ASSERT_EQ(run(page, 2), 0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 1u);
  EXPECT_EQ(zone(zs[0])->left, 51);
  EXPECT_EQ(zone(zs[0])->right, 1000);
  // White print on black: the background is black, so a white page blocks every move.
  zones_release_all(zones_, edges_, nullptr, nullptr, nullptr);
  BilevelImage white(1000, 300);
  ASSERT_EQ(run(white, 0, 1), 0);
  const std::vector<int> inv = pool_indexes(zones_);
  ASSERT_EQ(inv.size(), 1u);
  // Just the margin, 100 - 2, because no move was possible.
  EXPECT_EQ(zone(inv[0])->left, 98);
  EXPECT_EQ(zone(inv[0])->inverse, 1);
}

TEST_F(ZoneOutlinesTest, ShortNotchesAreFilledLongStepsStay) {
  BilevelImage page = inked(800, 400);
  // A short middle line (18 profile rows) between two long ones: filled.
  block({{{100, 500, 50, 70}}, {{100, 200, 80, 90}}, {{100, 500, 100, 120}}});
  // A long narrow stretch (54 rows) in a second block: the step stays.
  block({{{100, 500, 200, 220}}, {{100, 200, 230, 280}}, {{100, 500, 290, 310}}});
  ASSERT_EQ(run(page), 0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 2u);
  EXPECT_EQ(zone(zs[0])->edge_count, 2);
  // Row 85 lies in the short line, whose own extent would be 98..202. Filled, it reads as wide as
  // its neighbours, which is why two edges are enough.
  EXPECT_EQ(intervals(zs[0], 85), (std::vector<std::pair<int, int>>{{98, 502}}));
  EXPECT_GT(zone(zs[1])->edge_count, 2);
  // Row 255 lies in the narrow line, and its 200 + 2 must survive.
  EXPECT_EQ(intervals(zs[1], 255), (std::vector<std::pair<int, int>>{{98, 202}}));
  expect_closed(zs[1]);
}

TEST_F(ZoneOutlinesTest, RowsBetweenDistantLinesKeepTheZoneInOnePiece) {
  BilevelImage page = inked(800, 400);
  block({{{100, 300, 50, 70}}, {{100, 500, 200, 220}}});
  ASSERT_EQ(run(page), 0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 1u);
  // Rows 74 to 195 belong to neither line's margins, yet each must hold exactly one interval; none
  // at all would mean that the zone had come apart.
  for (int y = 46; y < 224; ++y) EXPECT_EQ(intervals(zs[0], y).size(), 1u) << y;
  EXPECT_EQ(intervals(zs[0], 60), (std::vector<std::pair<int, int>>{{98, 302}}));
  EXPECT_EQ(intervals(zs[0], 210), (std::vector<std::pair<int, int>>{{98, 502}}));
  expect_closed(zs[0]);
}

TEST_F(ZoneOutlinesTest, ATableBlockBecomesATableZoneWithItsCells) {
  BilevelImage page = inked(800, 400);
  // With no lines given, the box and the chain of this block are empty and are filled in by hand
  // below.
  const int t = block({}, BLOCK_TABLE | BLOCK_COMPOUND);
  const int c = pool_take(cells_, POOL_APPEND);
  LayoutBlock *cell = static_cast<LayoutBlock *>(pool_record(cells_, c));
  // The reset would zero prev and next, which the store left in the record, so both are saved and
  // put back.
  const int16_t cp = cell->prev, cn = cell->next;
  *cell = LayoutBlock{};
  cell->prev = cp;
  cell->next = cn;
  cell->next_cell = -1;
  cell->table = static_cast<int16_t>(t);
  // For a line in a table the owner is the cell's index, not the block's.
  const int l = line({{100, 300, 50, 70}}, c);
  cell = static_cast<LayoutBlock *>(pool_record(cells_, c));
  cell->first_line = cell->last_line = static_cast<int16_t>(l);
  cell->line_count = 1;
  LayoutComponent *blk = static_cast<LayoutComponent *>(pool_record(blocks_, t));
  blk->first_member = static_cast<int16_t>(c);
  blk->member_count = 1;
  blk->left = 100;
  blk->right = 300;
  blk->top = 50;
  blk->bottom = 70;
  ASSERT_EQ(run(page), 0);
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 1u);
  EXPECT_EQ(zone(zs[0])->kind, ZONE_TABLE);
  // A table zone refers to its first cell where a text zone refers to its first line.
  EXPECT_EQ(zone(zs[0])->first_line, c);
  EXPECT_EQ(zone(zs[0])->left, 98);
}

TEST_F(ZoneOutlinesTest, PicturesAndRulesMakeNoZone) {
  BilevelImage page(800, 400);
  EXPECT_EQ(run(page), 1);  // no block at all
  const int p = block({{{100, 300, 50, 70}}}, BLOCK_RULED);
  block({{{100, 300, 150, 170}}}, BLOCK_TEXT | BLOCK_RULED);
  EXPECT_EQ(run(page), 1);
  EXPECT_EQ(pool_count(zones_), 0);
  // A block without lines is its box.
  static_cast<LayoutComponent *>(pool_record(blocks_, p))->type = BLOCK_TEXT;
  // Detaches the line but keeps the box, so the expected 98 and 74 can come from the box alone:
  // 100 - 2 and 70 + 4. The second block is still ruled and adds no zone.
  static_cast<LayoutComponent *>(pool_record(blocks_, p))->first_member = -1;
  BilevelImage ink = inked(800, 400);
  EXPECT_EQ(run(ink), 0);
  ASSERT_EQ(pool_count(zones_), 1);
  EXPECT_EQ(zone(pool_first(zones_))->left, 98);
  EXPECT_EQ(zone(pool_first(zones_))->bottom, 74);
}

TEST_F(ZoneOutlinesTest, FailuresReportAndLeaveNoWorkMemory) {
  BilevelImage page(1000, 300);
  block({{{100, 300, 50, 70}}, {{100, 360, 80, 100}}});
  block({{{600, 900, 50, 70}}});
  const int live = Heap::live;
  bool failed = false;
  // Each round lets the k-th allocation of the run fail. Once k is beyond what a run needs,
  // nothing fails and the answer must be 0.
  for (int k = 1; k < 80; ++k) {
    // Zones of the round before are released first, so each round starts with empty stores and the
    // live count at the end is comparable.
    zones_release_all(zones_, edges_, nullptr, nullptr, nullptr);
    ErrorLog::clear();
    Heap::calls = 0;
    Heap::fail_at = k;
    const int r = run(page);
    // Disarmed at once, so that the checks and the next release are not hit by the planned
    // failure.
    Heap::fail_at = 0;
    if (r == -1) {
      failed = true;
      EXPECT_FALSE(zone_codes().empty()) << "failing allocation " << k;
    } else {
      EXPECT_EQ(r, 0);
    }
  }
  // Without this the loop would also pass if no allocation had ever been refused.
  EXPECT_TRUE(failed);
  zones_release_all(zones_, edges_, nullptr, nullptr, nullptr);
  EXPECT_LE(Heap::live, live + 4);  // the fixture's stores may have grown, nothing else stays
  // A missing image is an error, answered with -1 like a failed allocation.
  EXPECT_EQ(zones_from_blocks(context(), nullptr, 0, 0, 10, 0, 10, blocks_, cells_, lines_, members_, zones_, edges_,
                              0, 0),
            -1);
}

}  // namespace
