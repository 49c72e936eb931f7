// Character pitch: a given pitch value, a one-character line, cells far wider than the line,
// regular cells, rendered monospaced and proportional lines, the page test and the reset.
#include "engine/interface/engine_error.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pitch.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {
namespace {

class PitchTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    lines_ = pool_create(Heap::ops(), 16, sizeof(TextLine));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  }
  void TearDown() override {
    for (RecordPool *p : {comps_, lines_, blocks_}) {
      if (p != nullptr) pool_destroy(p);
    }
    LayoutTest::TearDown();
  }
  int new_line() {
    const int k = pool_take(lines_, POOL_APPEND);
    clear_record(static_cast<TextLine *>(pool_record(lines_, k)));
    return k;
  }
  // A line of boxes (left, right) on rows top..bottom.
  int line_of(const std::vector<std::pair<int, int>> &boxes, int top = 100, int bottom = 130) {
    const int k = new_line();
    for (auto [l, r] : boxes) line_insert_member(lines_, comps_, k, add_component(comps_, l, r, top, bottom));
    return k;
  }
  // One block holding the given lines.
  void block_of(const std::vector<int> &lines) {
    const int k = pool_take(blocks_, POOL_APPEND);
    auto *b = static_cast<LayoutComponent *>(pool_record(blocks_, k));
    clear_record(b);
    b->type = BLOCK_TEXT;
    b->first_member = static_cast<int16_t>(lines.front());
    b->last_member = static_cast<int16_t>(lines.back());
    b->member_count = static_cast<int16_t>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      TextLine *t = ln(lines[i]);
      t->prev_line = static_cast<int16_t>(i > 0 ? lines[i - 1] : -1);
      t->next_line = static_cast<int16_t>(i + 1 < lines.size() ? lines[i + 1] : -1);
    }
  }
  TextLine *ln(int i) { return static_cast<TextLine *>(pool_record(lines_, i)); }
  // The components of a rendered line as one text line.
  int rendered_line(const std::string &font, const std::string &text) {
    TextPage page = text_page(font, 42, {text}, 2000, 100, 20, 70, 0);
    const int z = rect_zone(0, 2000, 0, 100);
    ImageRecord rec = page.image.record();
    pool_destroy(comps_);
    comps_ = zone_components(context(), 0, 0, &rec, zone(z), edges_, nullptr, nullptr);
    const int k = new_line();
    for (int m : pool_indexes(comps_)) line_insert_member(lines_, comps_, k, m);
    return k;
  }
  RecordPool *comps_ = nullptr, *lines_ = nullptr, *blocks_ = nullptr;
};

TEST_F(PitchTest, GivenPitchValueIsTakenWithoutMeasuring) {
  params_.pitch_kind = PITCH_FIXED;
  params_.pitch_value = 10;
  const int k = line_of({{0, 5}, {40, 90}, {95, 99}});
  const int calls = Heap::calls;
  ASSERT_EQ(line_pitch(context(), lines_, k, comps_), 0);
  EXPECT_EQ(ln(k)->pitch, 10);
  EXPECT_EQ(ln(k)->pitch_error, 0);
  EXPECT_EQ(ln(k)->font_kind, 0);
  EXPECT_EQ(Heap::calls, calls);  // no cells were made
}

TEST_F(PitchTest, OneCharacterLineGetsOneAndAHalfWidthsAndErrorEight) {
  const int k = line_of({{100, 120}});
  ASSERT_EQ(line_pitch(context(), lines_, k, comps_), 0);
  EXPECT_EQ(ln(k)->pitch, 30);
  EXPECT_EQ(ln(k)->pitch_error, 8);
  // The reset of a page kept in automatic mode drops it (shorter than 16 pitches) ...
  block_of({k});
  ASSERT_EQ(lines_measure_pitch(context(), blocks_, nullptr, lines_, comps_), 0);
  EXPECT_EQ(ln(k)->pitch, 0);
  EXPECT_EQ(ln(k)->pitch_error, 0);
  // ... and in fixed mode the reset does not run.
  params_.pitch_kind = PITCH_FIXED;
  ASSERT_EQ(lines_measure_pitch(context(), blocks_, nullptr, lines_, comps_), 0);
  EXPECT_EQ(ln(k)->pitch, 30);
  EXPECT_EQ(ln(k)->pitch_error, 8);
}

TEST_F(PitchTest, CellsFarWiderThanTheLineGiveTheLineHeight) {
  const int k = line_of({{0, 80}, {90, 170}, {180, 260}}, 100, 130);  // cells of 80, line 30 high
  int p = 0;
  int32_t e = 0;
  ASSERT_EQ(pitch_cells(Heap::ops(), lines_, k, comps_, 0, &p, &e), 0);
  EXPECT_EQ(p, 30);
  EXPECT_EQ(e, PITCH_ERROR_NONE);
}

TEST_F(PitchTest, RegularCellsFitTheirPitchExactly) {
  std::vector<std::pair<int, int>> boxes;
  for (int k = 0; k < 20; ++k) boxes.emplace_back(25 * k + 3, 25 * k + 21);  // pitch 25, glyphs 18 wide
  const int k = line_of(boxes);
  int p = 0;
  int32_t e = -1;
  ASSERT_EQ(pitch_cells(Heap::ops(), lines_, k, comps_, 0, &p, &e), 0);
  EXPECT_EQ(p, 25);
  EXPECT_EQ(e, 0);
  // No cell left (all within 1 x 1): no pitch.
  const int dots = line_of({{0, 1}, {10, 11}}, 100, 101);
  ASSERT_EQ(pitch_cells(Heap::ops(), lines_, dots, comps_, 0, &p, &e), 0);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(e, PITCH_ERROR_NONE);
}

TEST_F(PitchTest, MonospacedLineKeepsItsPitchAndProportionalLineLosesIt) {
  const int mono = rendered_line("DejaVuSansMono.ttf", "fixed pitch text keeps its grid of cells");
  ASSERT_EQ(line_pitch(context(), lines_, mono, comps_), 0);
  // DejaVu Sans Mono advances 0.602 em: 25 pixels at 42 pixels per em.
  EXPECT_NEAR(ln(mono)->pitch, 25, 1);
  EXPECT_LT(static_cast<int64_t>(ln(mono)->pitch_error), 8LL * ln(mono)->pitch * ln(mono)->pitch);
  block_of({mono});
  ASSERT_EQ(lines_measure_pitch(context(), blocks_, nullptr, lines_, comps_), 0);
  EXPECT_NEAR(ln(mono)->pitch, 25, 1);

  pool_destroy(lines_);
  pool_destroy(blocks_);
  lines_ = pool_create(Heap::ops(), 16, sizeof(TextLine));
  blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  const int prop = rendered_line("DejaVuSans.ttf", "Illuminating wide MW and narrow il letters mix");
  block_of({prop});
  ASSERT_EQ(lines_measure_pitch(context(), blocks_, nullptr, lines_, comps_), 0);
  EXPECT_EQ(ln(prop)->pitch, 0);
  EXPECT_EQ(ln(prop)->pitch_error, 0);
}

TEST_F(PitchTest, PageLooksFixedPitchOnlyWithEnoughLongFittingLines) {
  // Lines of 20 members at pitch 25 with small errors: fixed pitch.
  std::vector<int> lines;
  for (int row = 0; row < 3; ++row) {
    std::vector<std::pair<int, int>> boxes;
    for (int k = 0; k < 20; ++k) boxes.emplace_back(25 * k + 3, 25 * k + 21);
    const int k = line_of(boxes, 100 + 50 * row, 130 + 50 * row);
    ln(k)->pitch = 25;
    ln(k)->pitch_error = 100;
    lines.push_back(k);
  }
  EXPECT_EQ(page_is_fixed_pitch(lines_), 1);
  // One line failing its grid makes the page proportional.
  ln(lines[1])->pitch_error = 12 * 25 * 25;
  EXPECT_EQ(page_is_fixed_pitch(lines_), 0);
  // Too few cells.
  ln(lines[1])->pitch_error = 100;
  ln(lines[0])->member_count = 1;
  ln(lines[2])->member_count = 1;
  EXPECT_EQ(page_is_fixed_pitch(lines_), 1);  // one line of 20 cells is still more than 15
  ln(lines[1])->right = static_cast<int16_t>(ln(lines[1])->left + 25 * 15);
  EXPECT_EQ(page_is_fixed_pitch(lines_), 0);
}

TEST_F(PitchTest, CheckOfTheOneLinePathDropsAGivenPitchOnAShortLine) {
  params_.pitch_kind = PITCH_FIXED;
  params_.pitch_value = 10;
  const int k = line_of({{0, 20}, {30, 50}});
  ASSERT_EQ(line_check_pitch(context(), lines_, k, comps_), 0);
  EXPECT_EQ(ln(k)->pitch, 0);  // 50 wide < 16 x 10
  params_.font_type = 1;
  ASSERT_EQ(line_check_pitch(context(), lines_, k, comps_), 0);
  EXPECT_EQ(ln(k)->pitch, 10);
  EXPECT_EQ(ln(k)->font_kind, 1);
}

TEST_F(PitchTest, CellPoolFailureIsReported) {
  const int k = line_of({{0, 20}, {30, 50}, {60, 80}});
  Heap::fail_at = Heap::calls + 1;
  EXPECT_EQ(line_pitch(context(), lines_, k, comps_), -1);
  EXPECT_EQ(zone_codes(), (std::vector<int>{LAYOUT_ERR_POOL, LAYOUT_ERR_LINE_PITCH}));
}

}  // namespace
}  // namespace layout_test
