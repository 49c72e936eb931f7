// Look-alikes on whole lines: a stroke between digits reads in a digit context and its shape is
// given its digit reading, between letters in a letter context; a ring in a number reads in a
// digit context and is no degree sign; a word of capitals whose round letters were read small
// gets them as capitals from the heights of the boxes, and a word of small letters the reverse.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/degree_rule.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_context.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class LineScenariosTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: a stroke (l, 1, I), 1: a ring (O, 0, o), 2: 5, 3: a, 4: e, 5: N
    start({make_list({u"l", u"1", u"I"}), make_list({u"O", u"0", u"o"}), make_list({u"5"}), make_list({u"a"}),
           make_list({u"e"}), make_list({u"N"})},
          {0, 1});
    e_.geometry = 0;
  }
  LineEntry e_{};
};

TEST_F(LineScenariosTest, StrokeBetweenDigitsOrLetters) {
  cell(0, u"5", 2);
  cell(1, u"l", 0);
  cell(2, u"5", 2);
  line_->cur = 1;
  EXPECT_EQ(line_match_back(s_, line_.get(), 1), 1) << "a digit before";
  EXPECT_EQ(line_match_forward(s_, line_.get(), 1), 1) << "a digit after";
  line_key_entry_votes(s_, line_.get(), 0, 1);
  EXPECT_EQ(line_->cells[1].chosen_alternative, 1) << "the shape's digit reading";
  EXPECT_EQ(u16(cand_alt_string_quiet(s_, cand_get(0), line_->cells[1].chosen_alternative)), u"1");

  cell(0, u"a", 3);
  cell(1, u"l", 0);
  cell(2, u"e", 4);
  line_->cur = 1;
  EXPECT_EQ(line_match_back(s_, line_.get(), 1), 8) << "a letter before";
  EXPECT_EQ(line_match_forward(s_, line_.get(), 1), 8) << "a letter after";
  line_key_entry_votes(s_, line_.get(), 0, 1);
  EXPECT_EQ(line_->cells[1].chosen_alternative, 0) << "letters around a letter reading: no change";
}

TEST_F(LineScenariosTest, RingInANumber) {
  cell(0, u"5", 2);
  cell(1, u"O", 1);
  cell(2, u"5", 2);
  line_decide_cells(s_, line_.get(), 0, 0);
  line_measure(s_, line_.get());
  line_->cur = 1;
  EXPECT_EQ(line_match_back(s_, line_.get(), 1), 1);
  EXPECT_EQ(line_match_forward(s_, line_.get(), 1), 1);
  int keep = 0;
  EXPECT_EQ(cell_rules_degree(s_, &e_, line_.get(), &keep), 0) << "as tall as its digits: no degree sign";
  EXPECT_EQ(text(1), u"O");

  cell(0, u"N", 5);
  cell(2, u"e", 4);
  line_->cur = 1;
  EXPECT_EQ(line_match_forward(s_, line_.get(), 1), 8) << "letters around the ring";
}

TEST_F(LineScenariosTest, RoundLettersTakeTheCaseOfTheirBoxes) {
  // N O O N with the rings read small but standing as high as the N
  cell(0, u"N", 5, 0);
  cell(1, u"o", 1, 0);
  cell(2, u"o", 1, 0);
  cell(3, u"N", 5, 0);
  line_decide_all(s_, &e_, line_.get());
  EXPECT_EQ(texts(), u"N|O|O|N");

  // a e O e with the ring read capital but standing at x-height
  cell(0, u"a", 3, 16);
  cell(1, u"e", 4, 16);
  cell(2, u"O", 1, 16);
  cell(3, u"e", 4, 16);
  line_->line_flags = 0;
  line_decide_all(s_, &e_, line_.get());
  EXPECT_EQ(texts(), u"a|e|o|e");
}

}  // namespace
