// Cell dispatch: the first test that reads a stroke as a comma, an apostrophe or a quotation mark
// by how it fits the measured steps, ties that decide nothing, the spread of a decision to the
// cells of the same shape, the pass's answer and its switch, the decided-code setter, and the
// closing case passes.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/cell_dispatch.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class CellDispatchTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: "a", 1: a stroke that may be a comma or an apostrophe, 2: a stroke with only a comma,
    // 3: a stroke with a quotation mark, 4: "X", 5: "o"
    start({make_list({u"a"}), make_list({u"l", u",", u"'"}), make_list({u"l", u","}), make_list({u"l", u"\""}),
           make_list({u"X"}), make_list({u"o", u"O"})},
          {0, 1, 1});
    e_.geometry = 0;
  }
  void decide() {
    line_decide_cells(s_, line_.get(), 0, 0);
    line_measure(s_, line_.get());
  }
  int first_test(int i) {
    line_->cur = static_cast<int16_t>(i);
    return cell_first_test(s_, &e_, line_.get(), cand_get(line_->cells[i].entry));
  }
  LineEntry e_{};
};

TEST_F(CellDispatchTest, StrokeLyingLowBecomesACommaEverywhere) {
  // "a" then a stroke whose top and bottom sit where a comma's do; a second cell of that shape
  cell(0, u"a", 0, 16, 96);
  cell(1, u"l", 1, 48, 72);
  cell(2, u"l", 1, 48, 72);
  decide();
  EXPECT_EQ(first_test(1), 1);
  EXPECT_EQ(texts(), u"a|,|,") << "the decision spreads to the cells of the same shape";
  const LineCell &c = line_->cells[1];
  EXPECT_EQ(c.decided_code, ',');
  EXPECT_EQ(c.chosen_alternative, 1);
  EXPECT_EQ(c.first_test_alternative, 2) << "the comma is the second alternative";
  EXPECT_EQ(line_->cells[2].decision & 0x3FFFC000u, c.decision & 0x3FFFC000u) << "classes copied";
  CandidateList *l = cand_get(1);
  EXPECT_EQ(tally_w25(s_, l, 1), 1) << "counted once";
  EXPECT_EQ(tally_w8(s_, l, 0), 1) << "the alternative before the decision";
  EXPECT_EQ(cand_punct_tally(s_, l, 44), 1);
}

TEST_F(CellDispatchTest, FirstTestCases) {
  cell(0, u"l", 1, 48, 72);
  line_->cell_count = 1;
  decide();
  EXPECT_EQ(first_test(0), 0) << "a line of one cell";

  // a list with a comma but no apostrophe goes to the quotation-mark test, which has nothing
  cell(0, u"a", 0, 16, 96);
  cell(1, u"l", 2, 48, 72);
  decide();
  EXPECT_EQ(first_test(1), 0);
  EXPECT_EQ(text(1), u"l");

  // a previous pair that fits exactly and no next neighbour: kept
  cell(1, u"l", 1, 16, 96);
  line_->cell_count = 2;
  decide();
  line_->cells[0].measured_top_step = line_->cells[0].expected_top_step;
  line_->cells[0].measured_bottom_step = line_->cells[0].expected_bottom_step;
  EXPECT_EQ(first_test(1), 1);
  EXPECT_EQ(text(1), u"l");

  // comma and apostrophe fit equally well, better than the stroke: nothing is decided
  line_->cells[0].measured_top_step = -8;
  line_->cells[0].measured_bottom_step = -6;
  EXPECT_EQ(first_test(1), 0);
  EXPECT_EQ(text(1), u"l");

  // the quotation mark: a stroke high above the baseline
  cell(1, u"l", 3, 0, 40);
  decide();
  line_->cells[0].measured_top_step = 2;
  line_->cells[0].measured_bottom_step = -6;
  EXPECT_EQ(first_test(1), 1);
  EXPECT_EQ(text(1), u"\"");
}

TEST_F(CellDispatchTest, PassAnswerAndSwitch) {
  cell(0, u"#", 0);
  cell(1, u"", PP_NO_ENTRY);
  cell(2, u"#", 0);
  EXPECT_EQ(line_dispatch_cells(s_, &e_, line_.get(), line_->counters.heights, 0), 1)
      << "every cell that is not a separator has raw word flags 0";
  line_->cells[2].raw_word_flags = 16;
  EXPECT_EQ(line_dispatch_cells(s_, &e_, line_.get(), line_->counters.heights, 0), 0);

  cell(0, u"a", 0, 16, 96);
  cell(1, u"l", 1, 48, 72);
  line_->cell_count = 2;
  decide();
  set_flags(0, PPF_CELL_DISPATCH);
  EXPECT_EQ(line_dispatch_cells(s_, &e_, line_.get(), line_->counters.heights, 1), 0);
  EXPECT_EQ(text(1), u"l") << "nothing dispatched";
  set_flags(PPF_CELL_DISPATCH, 0);
  EXPECT_EQ(line_dispatch_cells(s_, &e_, line_.get(), line_->counters.heights, 1), 0);
  EXPECT_EQ(text(1), u",");
}

TEST_F(CellDispatchTest, DecidedCodes) {
  cell(0, u"e", 5);
  line_->cur = 0;
  CandidateList *l = cand_get(5);
  EXPECT_EQ(cell_set_choice(s_, line_.get(), l, 'Q', 2), 0) << "not offered";
  EXPECT_EQ(line_->cells[0].decided_code, 0);
  line_->cells[0].replace_marks[0] = 1;
  EXPECT_EQ(cell_set_choice(s_, line_.get(), l, 'O', 2), 1) << "offered by the list";
  EXPECT_EQ((line_->cells[0].flags2 >> 16) & 3, 2u);
  EXPECT_EQ(line_->decided_mark, 1);
  line_->line_flags = 1;
  EXPECT_EQ(cell_set_choice(s_, line_.get(), l, 'Q', 0), 1) << "line mode 1 takes any code";
  line_->line_flags = 0;
  EXPECT_EQ(cell_choice_offered(s_, line_.get(), l, 176), 1);
}

TEST_F(CellDispatchTest, ClosingCasePasses) {
  cell(0, u"X", 4, 0, 100).flags2 = 1u << 22;  // capital
  LineCell &o = cell(1, u"o", 5, 0, 100);
  o.word_flags = 32;
  o.flags2 = 3u << 22;  // open
  line_height_steps(s_, line_.get());
  line_case_pass_forward(s_, line_.get());
  EXPECT_EQ(text(1), u"O");
  EXPECT_EQ((line_->cells[1].flags2 >> 22) & 3, 1u);

  line_->cells[0].flags2 = 2u << 22;  // small
  o.flags2 = 3u << 22;
  line_case_pass_backward(s_, line_.get());
  EXPECT_EQ(text(1), u"o") << "as tall as a small neighbour: small";
}

}  // namespace
