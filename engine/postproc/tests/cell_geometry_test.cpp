// Cell geometry tests: a raised ring fits the degree sign better than "o" and "O" and is tallied,
// a ring at x-height does not, and the cell comes back as it was; a final mark on the first two
// cells is not tried; the page's comma and apostrophe tallies choose an alternative only when its
// score is close; the size check lowers a cell to its reading's value, and leaves it when the
// shape has no value for the reading.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/cell_geometry.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class CellGeometryTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"o", u"O", u"\u00B0"}), make_list({u"5"}), make_list({u"l", u",", u"'"})}, {0, 1, 2});
    e_.geometry = 0;
  }
  LineEntry e_{};
};

TEST_F(CellGeometryTest, DegreeByPositionError) {
  cell(0, u"5", 1);
  cell(1, u"o", 0, 0, 40);
  line_decide_cells(s_, line_.get(), 0, 0);
  line_measure(s_, line_.get());
  line_->cur = 1;
  EXPECT_EQ(cell_try_degree(s_, &e_, line_.get(), 1), 1);
  EXPECT_EQ(cand_punct_tally(s_, cand_get(0), 176), 1);
  EXPECT_EQ(text(1), u"o") << "the test puts the cell back";
  EXPECT_EQ((line_->cells[1].decision >> 14) & 0xFF, 5u);

  cell(1, u"0", 0, 40, 88);
  line_decide_cells(s_, line_.get(), 0, 0);
  line_measure(s_, line_.get());
  EXPECT_EQ(cell_try_degree(s_, &e_, line_.get(), 1), 0) << "at x-height";
  EXPECT_EQ(text(1), u"0");
  EXPECT_EQ(line_->cells[1].top_relative, 40);
  EXPECT_EQ(cand_punct_tally(s_, cand_get(0), 176), 1);
  cell(1, u"a", 0, 0, 40);
  EXPECT_EQ(cell_try_degree(s_, &e_, line_.get(), 1), 0) << "only 0, O and o are tried";
}

TEST_F(CellGeometryTest, FinalMarkNotTriedOnTheFirstTwoCells) {
  cell(0, u"5", 1);
  cell(1, u"'", 2, 100, 20);
  line_->cur = 1;
  cell_try_comma_apostrophe(s_, line_.get());
  EXPECT_EQ(text(1), u"'");
  EXPECT_EQ(line_->cur, 1);
}

TEST_F(CellGeometryTest, ListChoiceByThePagesTallies) {
  CandidateList *l = cand_get(2);
  int index = -1;
  EXPECT_EQ(list_choose_comma_apostrophe(s_, l, &index), 0) << "no tallies";
  cand_punct_tally_add(s_, l, 44, 2);
  cand_punct_tally_add(s_, l, 39, 2);
  EXPECT_EQ(list_choose_comma_apostrophe(s_, l, &index), 0) << "equal tallies";
  cand_punct_tally_add(s_, l, 44, 1);
  EXPECT_EQ(list_choose_comma_apostrophe(s_, l, &index), 1);
  EXPECT_EQ(index, 1);
  l->score[1] = 30;
  EXPECT_EQ(list_choose_comma_apostrophe(s_, l, &index), 0) << "the comma scores more than 20 worse";
}

TEST_F(CellGeometryTest, ScaledSizeCheck) {
  fake_.lists[0].value[0] = 40;
  LineCell &c = cell(0, u"o", 0, 0, 100);
  c.shape_height = 60;
  cell(1, u"5", 1, 0, 100);
  line_->cur = 0;
  const CellReading check{0x8000}, none{0};
  cells_check_scaled_size(s_, line_.get(), cand_get(0), cand_get(1), &none, &none, 0, 0);
  EXPECT_EQ(c.cell_height, 100) << "not asked";
  cells_check_scaled_size(s_, line_.get(), cand_get(0), cand_get(1), &check, &none, 0, 0);
  EXPECT_EQ(c.second_scaled_value, 40);
  EXPECT_EQ(c.cell_height, 40);
  EXPECT_EQ(c.top_relative, 60);
  EXPECT_EQ(c.measured_top_step, (60 - 0) / 8) << "measured again";
  LineCell &d = cell(1, u"5", 1, 20, 80);
  d.shape_height = 60;
  line_->cur = 1;
  cells_check_scaled_size(s_, line_.get(), cand_get(1), nullptr, &check, &none, 0, 0);
  EXPECT_EQ(d.cell_height, 80) << "a shape without a value for the reading keeps its box";
  EXPECT_EQ(d.top_relative, 20);
}

}  // namespace
