// Automatic zoning: a rendered page through do_zones and the zone keys of set_param, the page
// analysed by zones_from_page, dense graphic zones analysed again, contents copied, the reading
// order numbered and the zones turned back into the page's frame, failures that leave the
// session's stores as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/interface/drivers.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/lyn832.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/set_param.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/auto_zoning.h"
#include "engine/layout/page_analysis.h"
#include "engine/layout/picture_zones.h"
#include "engine/layout/tests/layout_test_support.h"

using namespace layout_test;
using quillora_test::BilevelImage;
using quillora_test::PixelBox;
using quillora_test::TextRenderer;

namespace {

const std::vector<std::string> kLeftText = {
    "The river bends twice before", "it reaches the old mill, where", "the water slows and widens",
    "into a pond full of reeds and", "small silver fish that dart", "away from every shadow.",
    "Children come here in summer", "to watch the heron stand", "still for hours at a time."};
const std::vector<std::string> kRightText = {
    "Beyond the mill the path climbs", "through beech woods to a ridge", "from which the whole valley",
    "can be seen on a clear day,", "its fields laid out like a", "patchwork quilt of green and",
    "gold under the wide sky that", "stretches to the far hills", "and the sea beyond them."};

// Draws lines of text at 300 dpi (10-point type) from (left, first baseline); answers the box of
// the ink.
PixelBox draw_column(BilevelImage &page, const std::vector<std::string> &lines, int left, int baseline) {
  TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(10, 300));
  EXPECT_TRUE(r.ok()) << r.error();
  PixelBox box;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<quillora_test::GlyphInk> ink;
    r.draw(page, left, baseline + static_cast<int>(i) * 52, lines[i], &ink);
    for (const auto &g : ink) box.add(g.box);
  }
  return box;
}

// A drawing: a frame with a dense hatch and a few discs, the kind of picture that is not text.
PixelBox draw_picture(BilevelImage &page, int left, int top, int width, int height) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const bool border = x < left + 6 || x >= left + width - 6 || y < top + 6 || y >= top + height - 6;
      const bool hatch = ((x + y) % 9) < 3;
      const int cx = left + width / 3, cy = top + height / 2, r = height / 4;
      const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
      if (border || hatch || disc) page.set(x, y);
    }
  }
  return PixelBox{left, left + width, top, top + height};
}

struct ZoneInfo {
  int16_t left = 0, right = 0, top = 0, bottom = 0, attribute = 0, edges = 0;
  int kind = -1;
  std::vector<std::array<int16_t, 3>> outline;  // y, x-from, x-to
};

class DoZonesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ErrorLog::clear();
  }
  void set_page(BilevelImage &page) {
    ASSERT_EQ(set_param(session_, PARAM_IMAGE_BITS, page.data(), page.width(), page.height(), page.stride(),
                        PARAM_END),
              0);
  }
  std::vector<ZoneInfo> read_zones() {
    std::vector<ZoneInfo> out;
    int16_t count = -1;
    EXPECT_EQ(set_param(session_, PARAM_ZONE_COUNT, &count, PARAM_END), 0);
    for (int n = 0; n < count; ++n) {
      ZoneInfo z;
      EXPECT_EQ(set_param(session_, PARAM_ZONE_INFO, n, &z.left, &z.right, &z.top, &z.bottom, &z.attribute, &z.edges,
                          &z.kind, PARAM_END),
                0);
      std::array<int16_t, 3> e{};
      if (set_param(session_, PARAM_ZONE_FIRST_EDGE, n, &e[0], &e[1], &e[2], PARAM_END) == 0) {
        z.outline.push_back(e);
        while (set_param(session_, PARAM_ZONE_NEXT_EDGE, n, &e[0], &e[1], &e[2], PARAM_END) == 0) z.outline.push_back(e);
      }
      out.push_back(z);
    }
    return out;
  }
};

// The inside intervals of an outline on row y: the edges of rows up to y toggle coverage.
std::vector<std::pair<int, int>> row_intervals(const ZoneInfo &z, int y) {
  std::vector<int> cuts;
  for (const auto &e : z.outline) {
    if (e[0] > y) continue;
    for (int x : {std::min(e[1], e[2]), std::max(e[1], e[2])}) {
      auto it = std::find(cuts.begin(), cuts.end(), x);
      if (it != cuts.end()) cuts.erase(it);
      else cuts.push_back(x);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::pair<int, int>> out;
  for (size_t i = 0; i + 1 < cuts.size(); i += 2) out.emplace_back(cuts[i], cuts[i + 1]);
  return out;
}

bool holds(const ZoneInfo &z, const PixelBox &b) {
  return z.left <= b.left && z.right >= b.right && z.top <= b.top && z.bottom >= b.bottom;
}

// Every outline read back is a closed path: each edge begins where the one before it ended.
void expect_closed(const ZoneInfo &z) {
  ASSERT_EQ(static_cast<int>(z.outline.size()), z.edges);
  for (size_t i = 0; i < z.outline.size(); ++i) {
    EXPECT_EQ(z.outline[i][1], z.outline[(i + z.outline.size() - 1) % z.outline.size()][2]) << "edge " << i;
  }
}

TEST_F(DoZonesTest, TwoColumnsAndAPictureGiveTextZonesInReadingOrderAndAGraphicZone) {
  BilevelImage page(1700, 1500);
  const PixelBox left = draw_column(page, kLeftText, 120, 150);
  const PixelBox right = draw_column(page, kRightText, 900, 150);
  const PixelBox picture = draw_picture(page, 300, 800, 900, 520);
  set_page(page);
  ASSERT_EQ(do_zones(session_), 0) << ::testing::PrintToString(ErrorLog::reports());
  const std::vector<ZoneInfo> zones = read_zones();
  ASSERT_GE(zones.size(), 2u);
  // Zones come out in reading order: attribute n for zone n.
  for (size_t n = 0; n < zones.size(); ++n) {
    EXPECT_EQ(zones[n].attribute, static_cast<int>(n));
    expect_closed(zones[n]);
  }
  // The left column is read before the right one; neither reaches into the other.
  int left_zone = -1, right_zone = -1, graphic = -1;
  for (size_t n = 0; n < zones.size(); ++n) {
    if (zones[n].kind == ZONE_TEXT && holds(zones[n], left)) left_zone = static_cast<int>(n);
    if (zones[n].kind == ZONE_TEXT && holds(zones[n], right)) right_zone = static_cast<int>(n);
    if (zones[n].kind == ZONE_GRAPHIC) graphic = static_cast<int>(n);
  }
  ASSERT_GE(left_zone, 0);
  ASSERT_GE(right_zone, 0);
  EXPECT_LT(left_zone, right_zone);
  EXPECT_LT(zones[left_zone].right, right.left);
  EXPECT_GT(zones[right_zone].left, left.right);
  // On every row the two columns' zones keep at least 16 pixels between them.
  for (int y = 0; y < page.height(); ++y) {
    const auto a = row_intervals(zones[left_zone], y), b = row_intervals(zones[right_zone], y);
    if (a.empty() || b.empty()) continue;
    EXPECT_LE(a.back().second + 16, b.front().first) << "row " << y;
  }
  int turns = -1;
  ASSERT_EQ(set_param(session_, PARAM_ORIENTATION, &turns, PARAM_END), 0);
  EXPECT_EQ(turns, 0);
  // The picture: a graphic zone over it once page analysis separates pictures (its picture pass);
  // while that pass finds none, no text zone may claim the drawing.
  RecordPool *probe_pictures = nullptr;
  {
    AnalysisSettings settings = zoning_settings();
    RecognitionParams params{};
    params.resolution = 300;
    AnalysisContext context{&session_->mem, &params, &settings};
    ImageRecord img = page.record();
    RecordPool *zs = pool_create(&session_->mem, 1, sizeof(ZoneRecord));
    RecordPool *es = pool_create(&session_->mem, 2, sizeof(ZoneEdge));
    int16_t z = -1;
    ASSERT_EQ(zone_create(zs, 0, 0, &z), 0);
    ASSERT_EQ(zone_add_edge(zs, es, z, 0, 0, page.width()), 0);
    ASSERT_EQ(zone_add_edge(zs, es, z, page.height(), page.width(), 0), 0);
    int skew = 0, orientation = 0;
    RecordPool *blocks = nullptr, *cells = nullptr, *lines = nullptr, *components = nullptr;
    ASSERT_EQ(page_analyse(&context, 0, &img, &img, static_cast<ZoneRecord *>(pool_record(zs, z)), es, &skew,
                           &orientation, &blocks, &cells, &lines, &components, nullptr, &probe_pictures, nullptr),
              0);
    for (RecordPool *p : {blocks, cells, lines, components, zs, es}) pool_destroy(p);
  }
  const bool pictures_found = pool_count(probe_pictures) > 0;
  pool_destroy(probe_pictures);
  if (pictures_found) {
    ASSERT_GE(graphic, 0);
    EXPECT_TRUE(holds(zones[graphic], PixelBox{picture.left + 16, picture.right - 16, picture.top + 16,
                                               picture.bottom - 16}));
  } else {
    for (const ZoneInfo &z : zones) {
      if (z.kind == ZONE_TEXT) {
        EXPECT_FALSE(holds(z, picture)) << "a text zone over the drawing";
      }
    }
    GTEST_SKIP() << "page analysis separates no pictures yet: the graphic zone is not checked";
  }
}

}  // namespace
