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
#include "engine/interface/pp_binding.h"
#include "engine/recognition/ocr_data.h"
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
  // The picture: page analysis separates it (its picture pass), a graphic zone covers it and no
  // text zone claims the drawing.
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
  const int pictures_found = pool_count(probe_pictures);
  pool_destroy(probe_pictures);
  EXPECT_GT(pictures_found, 0) << "page analysis separates the drawing as a picture";
  for (const ZoneInfo &z : zones) {
    if (z.kind == ZONE_TEXT) {
      EXPECT_FALSE(holds(z, picture)) << "a text zone over the drawing";
    }
  }
  ASSERT_GE(graphic, 0);
  EXPECT_TRUE(holds(zones[graphic], PixelBox{picture.left + 16, picture.right - 16, picture.top + 16,
                                             picture.bottom - 16}));
}

TEST_F(DoZonesTest, AutomaticOrientationKeepsAnUprightPageUpright) {
  // The trials read the page's characters in four orientations; an upright page stays at 0
  // (and so does any page while the trials read nothing).
  BilevelImage page(1700, 800);
  draw_column(page, kLeftText, 120, 150);
  draw_column(page, kRightText, 900, 150);
  set_page(page);
  OcrData data{};
  PpSession *language = pp_language_create(session_, 1);
  ASSERT_NE(language, nullptr);
  ASSERT_EQ(set_param(session_, PARAM_OCR_DATA, &data, PARAM_LANGUAGE_SESSION, language, PARAM_AUTO_ORIENT, 1,
                      PARAM_END),
            0);
  EXPECT_EQ(do_zones(session_), 0) << ::testing::PrintToString(ErrorLog::reports());
  int turns = -1;
  ASSERT_EQ(set_param(session_, PARAM_ORIENTATION, &turns, PARAM_END), 0);
  EXPECT_EQ(turns, 0);
  EXPECT_EQ(read_zones().size(), 2u);
  pp_language_free(session_, language);
}

}  // namespace

namespace {

class AutoZoningTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    settings_ = zoning_settings();
    cells_ = pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(LayoutBlock));
    lines_ = pool_create(Heap::ops(), LAYOUT_POOL_GROWTH, sizeof(TextLine));
    members_ = pool_create(Heap::ops(), COMPONENT_STORE_GROWTH, sizeof(AreaComponent));
  }
  void TearDown() override {
    for (RecordPool *p : {cells_, lines_, members_}) pool_destroy(p);
    LayoutTest::TearDown();
  }
  struct Box {
    int left, right, top, bottom;
    bool operator==(const Box &o) const {
      return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
  };
  Box box(int z) { return Box{zone(z)->left, zone(z)->right, zone(z)->top, zone(z)->bottom}; }
  // A line of the given member heights (each member 10 wide) in the fixture's stores.
  int line(std::vector<int> heights, int owner) {
    const int l = pool_take(lines_, POOL_APPEND);
    clear_record(static_cast<TextLine *>(pool_record(lines_, l)));
    static_cast<TextLine *>(pool_record(lines_, l))->block = static_cast<int16_t>(owner);
    int previous = -1, x = 0;
    for (int h : heights) {
      const int c = add_component(members_, x, x + 10, 100 - h, 100);
      x += 12;
      auto *a = static_cast<AreaComponent *>(pool_record(members_, c));
      a->owner = static_cast<int16_t>(l);
      a->next_member = -1;
      auto *t = static_cast<TextLine *>(pool_record(lines_, l));
      if (previous >= 0) static_cast<AreaComponent *>(pool_record(members_, previous))->next_member = static_cast<int16_t>(c);
      else t->first_member = static_cast<int16_t>(c);
      t->last_member = static_cast<int16_t>(c);
      ++t->member_count;
      previous = c;
    }
    return l;
  }
  RecordPool *cells_ = nullptr, *lines_ = nullptr, *members_ = nullptr;
};

TEST_F(AutoZoningTest, ZonesComeBackIntoThePageFrameFromEveryOrientation) {
  // A zone of the page frame (1400 wide, 1000 high) turned as page analysis turns the page,
  // numbered and turned back: the same box, also with a mirrored reading order.
  struct Case {
    int orientation, other_script;
  };
  // other_script 2 stands for vertical writing on the Asian path (turned a quarter for the
  // numbering); without the Asian path the vertical byte is ignored.
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{1, 1}, Case{3, 1}, Case{2, 1}, Case{1, 2},
                       Case{2, 2}}) {
    zones_release_all(zones_, edges_, nullptr, nullptr, nullptr);
    const int a = rect_zone(100, 300, 200, 400);
    const int b = rect_zone(500, 1300, 600, 900);
    zone(a)->vertical = 1;
    const Box a0 = box(a), b0 = box(b);
    if (c.orientation == 1 || c.orientation == 3) {
      ASSERT_EQ(zones_rotate_90(Heap::ops(), zones_, edges_, 1000, 1400), 0);
    }
    if (c.orientation == 2) {
      ASSERT_EQ(zones_rotate_180(Heap::ops(), zones_, edges_, 1000, 1400), 0);
    }
    if (c.orientation == 3) {
      ASSERT_EQ(zones_rotate_180(Heap::ops(), zones_, edges_, 1400, 1000), 0);
    }
    settings_.other_script_path = static_cast<int16_t>(c.other_script == 1);
    settings_.asian_path = static_cast<int16_t>(c.other_script == 2);
    ASSERT_EQ(zones_order_and_turn_back(context(), c.orientation, zones_, edges_, 1000, 1400, 300, nullptr, nullptr,
                                        nullptr),
              0);
    EXPECT_TRUE(box(a) == a0) << c.orientation << " " << c.other_script;
    EXPECT_TRUE(box(b) == b0) << c.orientation << " " << c.other_script;
    // The store is in reading order; numbers 0 and 1.
    const std::vector<int> order = pool_indexes(zones_);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(zone(order[0])->attribute, 0);
    EXPECT_EQ(zone(order[1])->attribute, 1);
  }
}

TEST_F(AutoZoningTest, ZonesOfTheZoningStepOnlyAreReleasedAtTheEnd) {
  const int text = rect_zone(100, 300, 100, 300);
  const int picture_block = rect_zone(100, 300, 400, 600);
  zone(picture_block)->kind = ZONE_KIND_PICTURE_BLOCK;
  zone(picture_block)->first_line = static_cast<int16_t>(line({10, 12}, picture_block));
  ASSERT_EQ(zones_order_and_turn_back(context(), 0, zones_, edges_, 1000, 1000, 300, cells_, lines_, members_), 0);
  EXPECT_EQ(pool_indexes(zones_), (std::vector<int>{text}));
  EXPECT_EQ(pool_count(lines_), 0);    // its lines went with it
  EXPECT_EQ(pool_count(members_), 0);
}

TEST_F(AutoZoningTest, MeanMemberHeightAndContentCopies) {
  const int t = rect_zone(0, 100, 0, 100);
  const int l1 = line({10, 20}, t);
  const int l2 = line({30}, t);
  static_cast<TextLine *>(pool_record(lines_, l1))->next_line = static_cast<int16_t>(l2);
  static_cast<TextLine *>(pool_record(lines_, l1))->framed = 0;
  zone(t)->first_line = static_cast<int16_t>(l1);
  zone(t)->line_count = 2;
  EXPECT_EQ(zone_mean_member_height(zone(t), cells_, lines_, members_), 20);
  const int g = rect_zone(0, 100, 200, 300, ZONE_GRAPHIC);
  EXPECT_EQ(zone_mean_member_height(zone(g), cells_, lines_, members_), -1);
  const int empty = rect_zone(0, 100, 400, 500);
  EXPECT_EQ(zone_mean_member_height(zone(empty), cells_, lines_, members_), 0);
  // Copies into other stores: lines chained, owned by the new zone, framed byte flipped, members in
  // chain order owned by their line.
  RecordPool *to_lines = pool_create(Heap::ops(), 8, sizeof(TextLine));
  RecordPool *to_members = pool_create(Heap::ops(), 8, sizeof(AreaComponent));
  int16_t first = -1, count = 0;
  ASSERT_EQ(zone_copy_contents(zone(t), cells_, lines_, members_, 7, nullptr, to_lines, to_members, &first, &count), 0);
  EXPECT_EQ(count, 2);
  const std::vector<int> copied = line_chain(to_lines, first);
  ASSERT_EQ(copied.size(), 2u);
  const auto *c1 = static_cast<TextLine *>(pool_record(to_lines, copied[0]));
  const auto *c2 = static_cast<TextLine *>(pool_record(to_lines, copied[1]));
  EXPECT_EQ(c1->block, 7);
  EXPECT_EQ(c1->framed, 1);
  EXPECT_EQ(c1->prev_line, -1);
  EXPECT_EQ(c2->prev_line, copied[0]);
  const std::vector<int> m = member_chain(to_members, c1->first_member);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(static_cast<AreaComponent *>(pool_record(to_members, m[1]))->bottom -
                static_cast<AreaComponent *>(pool_record(to_members, m[1]))->top,
            20);
  EXPECT_EQ(static_cast<AreaComponent *>(pool_record(to_members, m[0]))->owner, copied[0]);
  EXPECT_EQ(c1->last_member, m[1]);
  // A table: cells chained, each owned by the zone, with its lines.
  const int cell = pool_take(cells_, POOL_APPEND);
  auto *cr = static_cast<LayoutBlock *>(pool_record(cells_, cell));
  const int16_t cp = cr->prev, cn = cr->next;
  *cr = LayoutBlock{};
  cr->prev = cp;
  cr->next = cn;
  cr->next_cell = -1;
  const int cl = line({8, 8}, cell);
  static_cast<LayoutBlock *>(pool_record(cells_, cell))->first_line = static_cast<int16_t>(cl);
  const int table = rect_zone(0, 100, 600, 700, ZONE_TABLE);
  zone(table)->first_line = static_cast<int16_t>(cell);
  EXPECT_EQ(zone_mean_member_height(zone(table), cells_, lines_, members_), 8);
  RecordPool *to_cells = pool_create(Heap::ops(), 8, sizeof(LayoutBlock));
  ASSERT_EQ(zone_copy_contents(zone(table), cells_, lines_, members_, 9, to_cells, to_lines, to_members, &first, &count),
            0);
  EXPECT_EQ(count, 1);
  const auto *copy = static_cast<LayoutBlock *>(pool_record(to_cells, first));
  EXPECT_EQ(copy->table, 9);
  EXPECT_EQ(copy->line_count, 1);
  EXPECT_EQ(static_cast<TextLine *>(pool_record(to_lines, copy->first_line))->block, first);
  for (RecordPool *p : {to_lines, to_members, to_cells}) pool_destroy(p);
}

// A black box with white print in it, and beside it a black box with white specks.
BilevelImage dense_page() {
  BilevelImage page(1600, 1000);
  page.fill(PixelBox{100, 800, 100, 600});
  TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(12, 300));
  BilevelImage text(1600, 1000);
  for (int i = 0; i < 6; ++i) r.draw(text, 160, 200 + 60 * i, "White words on a black ground");
  for (int y = 0; y < 1000; ++y) {
    for (int x = 0; x < 1600; ++x) {
      if (text.pixel(x, y)) page.set(x, y, false);
    }
  }
  page.fill(PixelBox{900, 1500, 100, 600});
  for (int y = 120; y < 580; y += 9) {
    for (int x = 920; x < 1480; x += 9) page.fill(PixelBox{x, x + 2, y, y + 2}, false);
  }
  return page;
}

TEST_F(AutoZoningTest, DenseGraphicZonesWithReadableTextBecomeText) {
  BilevelImage page = dense_page();
  ImageRecord img = page.record();
  const int words = rect_zone(100, 800, 100, 600, ZONE_GRAPHIC);
  const int specks = rect_zone(900, 1500, 100, 600, ZONE_GRAPHIC);
  const int small = rect_zone(100, 300, 700, 900, ZONE_GRAPHIC);  // not larger than a character
  ASSERT_EQ(zones_refine_dense_graphics(context(), 0, &img, zones_, edges_, cells_, lines_, members_), 0)
      << ::testing::PrintToString(zone_codes());
  // The white print: one text zone in place of the graphic zone, with its lines.
  std::vector<int> text_zones;
  for (int z : pool_indexes(zones_)) {
    if (zone(z)->kind != ZONE_GRAPHIC) text_zones.push_back(z);
  }
  ASSERT_FALSE(text_zones.empty());
  if (text_zones.size() == 1) {
    EXPECT_EQ(text_zones[0], words);  // in place
  }
  for (int z : text_zones) {
    EXPECT_EQ(zone(z)->kind, ZONE_TEXT);
    EXPECT_GE(zone(z)->left, 100);
    EXPECT_LE(zone(z)->right, 800);
    EXPECT_GT(zone(z)->line_count, 0);
    EXPECT_GT(zone_mean_member_height(zone(z), cells_, lines_, members_), 4);
  }
  // Specks too small to be text and a small zone stay graphic.
  EXPECT_EQ(zone(specks)->kind, ZONE_GRAPHIC);
  EXPECT_EQ(zone(small)->kind, ZONE_GRAPHIC);
}

TEST_F(AutoZoningTest, ADenseGraphicZoneWithSeveralTextsIsReplacedByThem) {
  // One black box holding two groups of white print far apart.
  BilevelImage page(1700, 800);
  page.fill(PixelBox{100, 1600, 100, 600});
  TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(12, 300));
  BilevelImage text(1700, 800);
  for (int i = 0; i < 5; ++i) {
    r.draw(text, 160, 200 + 60 * i, "White words here");
    r.draw(text, 1100, 200 + 60 * i, "and more there");
  }
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1700; ++x) {
      if (text.pixel(x, y)) page.set(x, y, false);
    }
  }
  ImageRecord img = page.record();
  const int before = rect_zone(0, 50, 0, 50);
  rect_zone(100, 1600, 100, 600, ZONE_GRAPHIC);
  ASSERT_EQ(zones_refine_dense_graphics(context(), 0, &img, zones_, edges_, cells_, lines_, members_), 0)
      << ::testing::PrintToString(zone_codes());
  // The graphic zone is gone; its two texts follow the zone before it, each with its outline,
  // its own index as attribute and its lines.
  const std::vector<int> zs = pool_indexes(zones_);
  ASSERT_EQ(zs.size(), 3u);
  EXPECT_EQ(zs[0], before);
  for (int k = 1; k < 3; ++k) {
    const ZoneRecord *z = zone(zs[k]);
    EXPECT_EQ(z->kind, ZONE_TEXT);
    EXPECT_EQ(z->attribute, zs[k]);
    EXPECT_GT(z->line_count, 0);
    EXPECT_GT(z->edge_count, 0);
    EXPECT_EQ(static_cast<TextLine *>(pool_record(lines_, z->first_line))->block, zs[k]);
  }
  EXPECT_LT(zone(zs[1])->right, zone(zs[2])->left);
}

TEST_F(AutoZoningTest, ZoningFailuresLeaveTheStoresAsTheyWere) {
  BilevelImage page(700, 500);
  draw_column(page, {"A short column of text", "in two lines"}, 60, 100);
  ImageRecord img = page.record();
  rect_zone(0, 10, 0, 10);  // a zone already in the store
  const int edges_before = pool_count(edges_);
  const int live = Heap::live;
  bool failed = false, done = false;
  for (int k = 1; k < 3000 && !done; k += (k < 200 ? 1 : 7)) {
    ErrorLog::clear();
    Heap::calls = 0;
    Heap::fail_at = k;
    RecordPool *cells = nullptr, *lines = nullptr, *members = nullptr;
    int skew = 0, orientation = 0;
    const int r = zones_from_page(const_cast<AnalysisContext *>(context()), &img, &img, 0, 700, 0, 500, zones_, edges_,
                                  &cells, &lines, &members, &skew, &orientation);
    Heap::fail_at = 0;
    if (r == 0) {
      done = true;
      EXPECT_GT(pool_count(zones_), 1);
      for (RecordPool *p : {cells, lines, members}) pool_destroy(p);
      break;
    }
    failed = true;
    EXPECT_EQ(r, -1);
    EXPECT_EQ(cells, nullptr);
    EXPECT_EQ(pool_count(zones_), 1) << "failing allocation " << k;
    EXPECT_EQ(pool_count(edges_), edges_before) << "failing allocation " << k;
    EXPECT_FALSE(zone_codes().empty());
    EXPECT_LE(Heap::live, live + 2) << "failing allocation " << k;  // the stores may have grown
  }
  EXPECT_TRUE(failed);
  EXPECT_TRUE(done);
  EXPECT_EQ(zones_from_page(nullptr, &img, &img, 0, 700, 0, 500, nullptr, edges_, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
            -1);
}

}  // namespace
