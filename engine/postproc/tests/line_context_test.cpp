// Context walk and punctuation classes: the language-dependent marks, roman numerals, and the walk
// that tells a digit context from a letter context for a stroke or a ring ("1l0" versus "ola").
#include <gtest/gtest.h>

#include "engine/postproc/line_context.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class LineContextTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"l", u"1", u"I"}), make_list({u"x"}), make_list({u"y"})}, {0, 1, 2});
  }
};

TEST_F(LineContextTest, MarksDependOnLanguageAndDictionary) {
  EXPECT_EQ(is_closing_punct(s_, '<'), 0) << "no dictionary of type 2 or 137";
  EXPECT_EQ(is_closing_punct(s_, 187), 1);
  EXPECT_EQ(is_opening_punct(s_, '>'), 0);
  r()->language = 2;
  EXPECT_EQ(is_opening_punct(s_, '>'), 1);
  EXPECT_EQ(is_open_bracket(s_, '>'), 1);
  EXPECT_EQ(is_close_bracket(s_, '<'), 1);
  EXPECT_EQ(is_closing_mark(s_, '%'), 1);
  EXPECT_EQ(is_vwy(s_, 'w'), 1);
  EXPECT_EQ(is_aeo(s_, 'i'), 0);
  EXPECT_EQ(is_roman_numeral_text(s_, codes(u"XIV").data()), 1);
  EXPECT_EQ(is_roman_numeral_text(s_, codes(u"XIL").data()), 0);
  EXPECT_EQ(is_roman_numeral_text(s_, codes(u"").data()), 1);
}

TEST_F(LineContextTest, BackwardWalkReadsTheNearestDecidingCell) {
  // "2 l" : a digit before the stroke
  cell(0, u"2", 1);
  cell(1, u"l", 0);
  line_->cur = 1;
  EXPECT_EQ(line_match_back(s_, line_.get(), 1), 1);
  EXPECT_EQ(line_->previous_cell, &line_->cells[0]);
  // "a l": a letter
  cell(0, u"a", 1);
  EXPECT_EQ(line_match_back(s_, line_.get(), 1), 8);
  // "o. l": look-alike codes are passed over, the walk goes on to "5"
  cell(0, u"5", 1);
  cell(1, u"o.", 2);
  cell(2, u"l", 0);
  line_->cur = 2;
  EXPECT_EQ(line_match_back(s_, line_.get(), 2), 1);
  // a neighbour with a decided letter answers by it
  line_->cells[1].decided_code = 'x';
  cell(1, u"7", 2).decided_code = 'x';
  EXPECT_EQ(line_match_back(s_, line_.get(), 2), 8);
  EXPECT_EQ(line_->back_code, 'x');
  // from cell 0 nothing is tried
  line_->cur = 0;
  EXPECT_EQ(line_match_back(s_, line_.get(), 0), 4);
}

TEST_F(LineContextTest, SameShapeAndSeparators) {
  cell(0, u"3", 1);
  cell(1, u"l", 0);
  cell(2, u"l", 0);
  line_->cur = 2;
  EXPECT_EQ(line_match_back(s_, line_.get(), 2), 1) << "a cell of the same shape is passed over";
  cell(1, u"", PP_NO_ENTRY);
  EXPECT_EQ(line_match_back(s_, line_.get(), 2), 4) << "a separator ends the walk";
  r()->option15 = 1;
  EXPECT_EQ(line_match_back(s_, line_.get(), 2), 1) << "with option 15 it is stepped over";
}

TEST_F(LineContextTest, ForwardWalkAndVowels) {
  // "l" then a word of consonants: a letter context
  cell(0, u"l", 0);
  cell(1, u"xk", 1);
  line_->cur = 0;
  EXPECT_EQ(line_match_forward(s_, line_.get(), 0), 8);
  EXPECT_EQ(line_->forward_code, 'x');
  // "l" then "0": a digit
  cell(1, u"0", 1);
  EXPECT_EQ(line_match_forward(s_, line_.get(), 0), 1);
  EXPECT_EQ(line_->forward_code, '0');
  // a cell of two codes reads its own text: "la" proposes the letter l
  cell(0, u"la", 0);
  line_->letter_form = 0;
  EXPECT_EQ(line_match_cell(s_, line_.get(), 1, 1), 8);
  EXPECT_EQ(line_->letter_form, 108);
  EXPECT_EQ(line_->forward_code, 'a');
  EXPECT_EQ(line_match_cell(s_, line_.get(), 1, 3), 4) << "an unknown mode";
}

}  // namespace
