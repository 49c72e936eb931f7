// Zone measurement and extraction: areas and ink measures over rectangles and zones of two inside
// intervals, the framed test, the masked count, extraction with its bit placement, zones reaching
// beyond the page, and outlines that were never put in row order.
#include <gtest/gtest.h>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/tests/page_tables.h"
#include "engine/interface/zone_measure.h"

namespace {

// A U-shaped zone over columns 0..30: two arms (0..10 and 20..30) from row 0 to row 10, joined
// from row 10 to row 20.
int u_zone(PageTables &t) {
  return t.add_zone(ZONE_TEXT, 0,
                    {{0, 0, 10}, {10, 10, 20}, {0, 20, 30}, {20, 30, 0}});
}

TEST(ZoneMeasureTest, AreaOfRectangleAndUShape) {
  PageTables t;
  const int r = t.add_rect_zone(ZONE_TEXT, 0, 5, 7, 25, 17);
  int32_t area = 0;
  // A rectangle is not walked: its edges are not even read.
  t.zone(r)->first_row_edge = 999;
  ASSERT_EQ(zone_area(&t.mem, t.zone(r), t.edges, &area), 0);
  EXPECT_EQ(area, 200);
  const int u = u_zone(t);
  ASSERT_EQ(zone_area(&t.mem, t.zone(u), t.edges, &area), 0);
  EXPECT_EQ(area, 2 * 10 * 10 + 30 * 10);
}

TEST(ZoneMeasureTest, BothIntervalsOfAUShapeCount) {
  PageTables t;
  const int u = u_zone(t);
  Bitmap page(64, 32);
  page.fill(2, 2, 6, 4);    // left arm: 8 pixels, span 4 on two rows
  page.fill(22, 2, 25, 3);  // right arm: 3 pixels, span 3
  page.fill(12, 5, 18, 6);  // in the gap between the arms: outside the zone
  page.fill(12, 15, 14, 16);  // in the joined part: 2 pixels
  int32_t span = 0, black = 0;
  int framed = -1;
  ASSERT_EQ(zone_measure(&t.mem, page.bytes.data(), page.stride, page.height, t.zone(u), t.edges, &span, &black, &framed), 0);
  EXPECT_EQ(black, 8 + 3 + 2);
  EXPECT_EQ(span, 4 + 4 + 3 + 2);
  EXPECT_EQ(framed, 0);
}

TEST(ZoneMeasureTest, SpanRunsFromFirstToLastInk) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 3, 0, 60, 1);
  Bitmap page(64, 1);
  page.set(5, 0);
  page.set(41, 0);
  page.set(62, 0);  // right of the zone
  int32_t span = 0, black = 0;
  int framed = 0;
  ASSERT_EQ(zone_measure(&t.mem, page.bytes.data(), page.stride, 1, t.zone(z), t.edges, &span, &black, &framed), 0);
  EXPECT_EQ(black, 2);
  EXPECT_EQ(span, 37);
}

TEST(ZoneMeasureTest, FramedZones) {
  struct Case {
    const char *what;
    int hole_x, hole_y;  // a white pixel punched into the frame, -1 none
    int framed;
  };
  const Case cases[] = {
      {"a closed black frame", -1, -1, 1},
      {"a white pixel on the top edge's row", 15, 10, 0},
      {"a white pixel on the last row", 15, 29, 0},
      {"a white pixel at the left end of a row", 10, 20, 0},
      {"a white pixel on the right side only", 39, 20, 1},  // the right side is not tested
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 10, 10, 40, 30);
    Bitmap page(64, 40);
    page.fill(10, 10, 40, 30);
    page.fill(11, 11, 39, 29, false);
    if (c.hole_x >= 0) page.set(c.hole_x, c.hole_y, false);
    int32_t span = 0, black = 0;
    int framed = -1;
    ASSERT_EQ(zone_measure(&t.mem, page.bytes.data(), page.stride, page.height, t.zone(z), t.edges, &span, &black,
                           &framed),
              0);
    EXPECT_EQ(framed, c.framed);
  }
}

TEST(ZoneMeasureTest, MaskedCountTakesOnlyPixelsTheMaskLeavesWhite) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 32, 4);
  Bitmap page(32, 4), mask(32, 4);
  page.fill(0, 0, 10, 1);
  mask.fill(0, 0, 6, 1);
  int32_t span = 0, black = 0;
  ASSERT_EQ(zone_measure_masked(&t.mem, page.bytes.data(), mask.bytes.data(), page.stride, 4, t.zone(z), t.edges,
                                &span, &black),
            0);
  EXPECT_EQ(black, 4);
  EXPECT_EQ(span, 10);
}

TEST(ZoneMeasureTest, ZonesBeyondThePageReadOnlyThePage) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 20, 5, 3000, 2000);
  Bitmap page(32, 8);
  page.fill(0, 0, 32, 8);
  int32_t span = 0, black = 0, area = 0;
  int framed = 1;
  ASSERT_EQ(zone_measure(&t.mem, page.bytes.data(), page.stride, page.height, t.zone(z), t.edges, &span, &black,
                         &framed),
            0);
  EXPECT_EQ(black, 12 * 3);
  EXPECT_EQ(framed, 0);
  ASSERT_EQ(zone_area(&t.mem, t.zone(z), t.edges, &area), 0);
  EXPECT_EQ(area, 2980 * 1995);
}

TEST(ZoneMeasureTest, OutlinesNotInRowOrderAreOrderedFirst) {
  PageTables t;
  int16_t n = -1;
  ASSERT_EQ(zone_create(t.zones, ZONE_TEXT, 0, &n), 0);
  // The U shape of u_zone, never normalised.
  for (const auto &e : std::vector<std::vector<int>>{{0, 0, 10}, {10, 10, 20}, {0, 20, 30}, {20, 30, 0}})
    zone_add_edge(t.zones, t.edges, n, e[0], e[1], e[2]);
  ASSERT_EQ(t.zone(n)->first_row_edge, -1);
  int32_t area = 0;
  ASSERT_EQ(zone_area(&t.mem, t.zone(n), t.edges, &area), 0);
  EXPECT_EQ(area, 500);
}

TEST(ZoneMeasureTest, ExtractPlacesPixelsByTheZonesFirstByte) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 13, 2, 40, 6);
  Bitmap page(64, 8);
  page.set(13, 2);
  page.set(39, 5);
  page.set(12, 3);  // left of the zone
  int height = 0, stride = 0;
  unsigned char *bits = zone_bitmap_extract(&t.mem, t.zones, z, t.edges, page.bytes.data(), page.stride,
                                            page.height, &height, &stride);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(height, 4);
  EXPECT_EQ(stride, ((39 / 8 - 13 / 8 + 4) / 4) * 4);
  EXPECT_EQ(bits[0], 0x80 >> 5);                    // pixel 13 is bit 5 of the first byte
  EXPECT_EQ(bits[3 * stride + 3], 0x80 >> 7);       // pixel 39 is bit 31 of the row
  EXPECT_EQ(bits[1 * stride + 0], 0);               // pixel 12 lies outside the outline
  handle_free(&t.mem, bits);
}

TEST(ZoneMeasureTest, ExtractKeepsPixelsOutsideTheOutlineWhite) {
  PageTables t;
  const int u = u_zone(t);
  Bitmap page(32, 24);
  page.fill(0, 0, 32, 24);
  int height = 0, stride = 0;
  unsigned char *bits = zone_bitmap_extract(&t.mem, t.zones, u, t.edges, page.bytes.data(), page.stride,
                                            page.height, &height, &stride);
  ASSERT_NE(bits, nullptr);
  // Row 5: the arms only; row 15: everything from 0 to 30.
  EXPECT_EQ(bits[5 * stride + 0], 0xFF);
  EXPECT_EQ(bits[5 * stride + 1], 0xC0);
  EXPECT_EQ(bits[5 * stride + 2], 0x0F);
  EXPECT_EQ(bits[5 * stride + 3], 0xFC);
  EXPECT_EQ(bits[15 * stride + 1], 0xFF);
  EXPECT_EQ(bits[20 * stride + 0], 0);  // the spare row after the last
  handle_free(&t.mem, bits);
}

class ZoneMeasureErrors : public EngineTest {};

TEST_F(ZoneMeasureErrors, BadArgumentsAndZones) {
  PageTables t;
  Bitmap page(32, 8);
  int32_t a = 0, b = 0;
  int f = 0, h = 0, s = 0;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 8, 8);
  EXPECT_EQ(zone_area(&t.mem, nullptr, t.edges, &a), -1);
  EXPECT_EQ(zone_measure(&t.mem, nullptr, page.stride, 8, t.zone(z), t.edges, &a, &b, &f), -1);
  EXPECT_EQ(zone_measure_masked(&t.mem, page.bytes.data(), nullptr, page.stride, 8, t.zone(z), t.edges, &a, &b), -1);
  EXPECT_EQ(zone_bitmap_extract(&t.mem, t.zones, 5, t.edges, page.bytes.data(), page.stride, 8, &h, &s), nullptr);
  // A zone of no width cannot be extracted.
  const int flat = t.add_rect_zone(ZONE_TEXT, 1, 4, 0, 4, 8);
  EXPECT_EQ(zone_bitmap_extract(&t.mem, t.zones, flat, t.edges, page.bytes.data(), page.stride, 8, &h, &s), nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_ZONES, SEV_ERROR, ZONE_MEASURE_BAD_OUTLINE));
}

}  // namespace
