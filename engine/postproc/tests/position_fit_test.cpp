// Position fitting: twin readings of same-shape cells against an anchor cell, fixed cells, the
// pair readings of two cells and their ties, the small capital made small by its shape's height,
// and the pair errors.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/position_fit.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class PositionFitTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"o", u"O"}), make_list({u"H"}), make_list({u"x"}), make_list({u"S"})}, {0, 1, 2, 3});
  }
  void decide_all() {
    line_->cell_count = std::max(line_->cell_count, 1);
    line_decide_cells(s_, line_.get(), r()->geometry_count, 0);
    line_measure(s_, line_.get());
    line_->word_start = 0;
    line_->word_end = line_->cell_count;
  }
};

TEST_F(PositionFitTest, TwinFitAgainstAnAnchor) {
  // anchor H, then "o" at the same top: no step measured, the twin matches the anchor
  cell(0, u"H", 1, 0);
  cell(1, u"o", 0, 0);
  decide_all();
  line_->anchor = 0;
  line_->cur = 1;
  EXPECT_EQ(cell_fit_twin(s_, line_.get(), 0), 1);
  EXPECT_EQ(text(1), u"O");
  EXPECT_EQ((line_->cells[1].decision >> 14) & 0xFF, 3u);

  // "o" standing 16/128 lower than H (measured step -2 units): the reading fits as it is
  cell(1, u"o", 0, 16);
  decide_all();
  line_->cur = 1;
  EXPECT_EQ(cell_fit_twin(s_, line_.get(), 0), 1);
  EXPECT_EQ(text(1), u"o");

  // a fixed cell is never changed
  cell(1, u"o", 0, 0);
  decide_all();
  line_->cells[1].flags |= 0x02;
  line_->cur = 1;
  EXPECT_EQ(cell_fit_twin(s_, line_.get(), 0), 0);
  EXPECT_EQ(text(1), u"o");
  // a fixed case anchor becomes the anchor without a fit
  line_->cells[1].decision |= 1u << 31;
  line_->anchor = 0;
  EXPECT_EQ(cell_fit_step(s_, line_.get(), 0), 1);
  EXPECT_EQ(line_->anchor, 1);
  EXPECT_EQ(text(1), u"o");
}

TEST_F(PositionFitTest, TwinNotAllowedKeepsItsCode) {
  disallow({88});
  cell(0, u"S", 3, 0);
  cell(1, u"x", 2, 0);
  decide_all();
  EXPECT_EQ(line_->cells[1].decision & (1u << 30), 0u) << "no allowed twin";
  line_->word_start = 0;
  line_->word_end = 2;
  LineCell *out = reinterpret_cast<LineCell *>(1);
  line_fit_cells(s_, line_.get(), 0, &out, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(text(1), u"x");
}

TEST_F(PositionFitTest, FitWalksOutFromTheAnchor) {
  // o H o o: every o stands as high as the H
  cell(0, u"o", 0, 0);
  cell(1, u"H", 1, 0);
  cell(2, u"o", 0, 0);
  cell(3, u"o", 0, 0);
  decide_all();
  EXPECT_EQ(line_mark_case_cells(s_, line_.get()), 3);
  LineCell *out = nullptr;
  EXPECT_EQ(line_fit_cells(s_, line_.get(), 0, &out, 0), 7);
  EXPECT_EQ(texts(), u"O|H|O|O");
  EXPECT_EQ((line_->line_flags >> 6) & 7, 1u) << "a certain anchor gives the line vote weight 1";
}

TEST_F(PositionFitTest, PairReadingsAndTies) {
  // two twins "o" "o" at the same height: readings 0 and 3 fit equally, 1 and 2 do not
  cell(0, u"o", 0, 0);
  cell(1, u"o", 0, 0);
  decide_all();
  line_->cur = 0;
  int tie = 0;
  EXPECT_EQ(cell_best_split(s_, line_.get(), 0, &tie), 1);
  EXPECT_EQ(tie, 1);
  EXPECT_EQ(texts(), u"o|o") << "reading 0 on a tie";

  // "o" then "O" standing 16 higher: reading 0 (as read) fits exactly
  cell(0, u"o", 0, 16);
  cell(1, u"O", 0, 0);
  decide_all();
  line_->cur = 0;
  EXPECT_EQ(cell_best_split(s_, line_.get(), 0, &tie), 1);
  EXPECT_EQ(tie, 0);
  EXPECT_EQ(texts(), u"o|O");

  // the pair fit takes the first qualifying reading with a negative state
  cell(0, u"O", 0, 16);
  cell(1, u"o", 0, 0);
  decide_all();
  line_->cells[0].top_relative = 30;  // a clear step down (beyond the coarse divisor)
  line_->cur = 0;
  int count = 0, state = -1;
  EXPECT_EQ(cell_fit_pair(s_, line_.get(), 0, 1, &count, &state), 1);
  EXPECT_EQ(texts(), u"o|O");
  EXPECT_EQ(step_sign(14, 0), 0) << "a difference below 15 has no sign";
  EXPECT_EQ(step_sign(0, 30), -1);
}

TEST_F(PositionFitTest, SmallCapitalByShapeHeight) {
  // "x" and an "S" of the attribute form (an accented capital) whose reading is shorter than the
  // x's shape: the S is made small and, being small, stays so
  fake_.lists[2].height = 40;
  fake_.lists[3].value[0] = 50;
  cell(0, u"x", 2, 16);
  cell(1, u"S", 3, 8);
  decide_all();
  line_->cells[1].flags |= 0x08;
  line_->cells[0].flags &= ~0x08u;
  line_->anchor = 0;
  line_->cur = 1;
  // the S stands one unit higher: both readings miss by one unit, and the shape's height decides
  EXPECT_EQ(cell_fit_twin(s_, line_.get(), 0), 0);
  EXPECT_EQ(text(1), u"s");
}

TEST_F(PositionFitTest, PairErrors) {
  cell(0, u"H", 1, 0);
  cell(1, u"o", 0, 0);
  cell(2, u"H", 1, 0);
  decide_all();
  line_->cur = 0;
  EXPECT_EQ(cell_prev_pair_error(s_, line_.get()), -1);
  EXPECT_EQ(cell_next_pair_error(s_, line_.get()), 2);
  line_->cur = 2;
  EXPECT_EQ(cell_next_pair_error(s_, line_.get()), -1);
  EXPECT_EQ(cell_prev_pair_error(s_, line_.get()), 2);
  LineEntry e{};
  e.geometry = 0;
  line_->cur = 1;
  AltTryRecord records[8];
  EXPECT_EQ(cell_alts_next_errors(s_, &e, line_.get(), records), 1);
  EXPECT_EQ(records[0].score, 2) << "as o";
  EXPECT_EQ(records[1].score, 0) << "as O";
  EXPECT_EQ(text(1), u"o") << "the cell's text comes back";
}

}  // namespace
