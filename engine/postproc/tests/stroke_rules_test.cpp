// Stroke and default rules: a short low solidus at the end of a line is a comma when its shape
// offers one; a stroke as tall as the line's letters is left alone; in English a short high stroke
// before the last cell is an apostrophe; a "p" among capitals becomes "P" only when that makes the
// bottom step fit; a fixed "ç" is left to itself.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/stroke_rules.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class StrokeRulesTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: a stroke with comma and apostrophe, 1: a stroke with neither, 2: A, 3: Ap/AP, 4: B, 5: ç
    start({make_list({u"/", u",", u"'"}, 2), make_list({u"/"}, 2), make_list({u"A"}), make_list({u"Ap", u"AP"}),
           make_list({u"B"}), make_list({u"\u00E7"})},
          {2, 0});
    e_.geometry = 0;
  }
  int stroke(int i, int tall, int x) {
    stats_[LINE_TALL_WORDS].value = static_cast<uint16_t>(tall);
    stats_[LINE_X_WORDS].value = static_cast<uint16_t>(x);
    line_->cur = static_cast<int16_t>(i);
    return cell_rules_stroke(s_, &e_, line_.get(), stats_);
  }
  LineEntry e_{};
  LineHeightPair stats_[4] = {};
};

TEST_F(StrokeRulesTest, LowSolidusAtTheEndIsAComma) {
  cell(0, u"A", 2);
  cell(1, u"/", 0, 90, 30);
  EXPECT_EQ(stroke(1, 100, 0), 1);
  EXPECT_EQ(text(1), u",");
  const LineCell &c = line_->cells[1];
  EXPECT_EQ(c.first_test_alternative, 2);
  EXPECT_EQ(c.chosen_alternative, 1);
  EXPECT_EQ(c.decision & 0xF, 4u);
  EXPECT_EQ(cand_punct_tally(s_, cand_get(0), 44), 1);

  cell(1, u"/", 1, 90, 30);
  EXPECT_EQ(stroke(1, 100, 0), 1);
  EXPECT_EQ(text(1), u"/") << "no comma or apostrophe to be made";
}

TEST_F(StrokeRulesTest, TallStrokeIsLeftAlone) {
  cell(0, u"A", 2);
  cell(1, u"l", 0, 10, 95);
  EXPECT_EQ(stroke(1, 100, 0), 1);
  EXPECT_EQ(text(1), u"l");
  fake_.lists[0].klass = 5;
  cell(1, u"l", 0, 90, 30);
  EXPECT_EQ(stroke(1, 100, 0), 0) << "only shapes of classes 2 and 11";
}

TEST_F(StrokeRulesTest, HighShortStrokeInEnglish) {
  cell(0, u"A", 2);
  cell(1, u"l", 0, 10, 20);
  cell(2, u"A", 2);
  EXPECT_EQ(stroke(1, 0, 60), 1);
  EXPECT_EQ(text(1), u"'");
  r()->language = 3;
  cell(1, u"l", 0, 10, 20);
  EXPECT_EQ(stroke(1, 0, 60), 1);
  EXPECT_EQ(text(1), u"l") << "not the last cell, and not English";
}

TEST_F(StrokeRulesTest, CapitalPWhenTheBottomStepFits) {
  cell(0, u"Ap", 3, 0, 100);
  cell(1, u"B", 4, 0, 100);
  line_decide_cells(s_, line_.get(), 0, 0);
  line_->cur = 0;
  cell_link_neighbours(s_, line_.get());
  line_->cells[0].measured_bottom_step = 0;  // on one baseline with the B
  EXPECT_EQ(cell_try_capital_p(s_, &e_, cand_get(3), line_.get()), 1);
  EXPECT_EQ(text(0), u"AP");
  EXPECT_EQ(line_->cells[0].expected_bottom_step, 0);

  cell(0, u"Ap", 3, 0, 100);
  line_decide_cells(s_, line_.get(), 0, 0);
  line_->cur = 0;
  cell_link_neighbours(s_, line_.get());
  line_->cells[0].measured_bottom_step = 1;
  EXPECT_EQ(cell_try_capital_p(s_, &e_, cand_get(3), line_.get()), 0);
  EXPECT_EQ(text(0), u"Ap");
  EXPECT_EQ(line_->cells[0].expected_bottom_step, -2) << "the steps come back";
}

TEST_F(StrokeRulesTest, FixedCedillaIsLeftToItself) {
  LineCell &c = cell(0, u"\u00E7", 5, 0, 100);
  c.raw_word_flags = 0x200;
  c.flags |= 0x02;
  line_->cells[0].links[0] = 1;
  cell(1, u"a", 2, 0, 100);
  line_->cur = 0;
  EXPECT_EQ(cell_rules_default(s_, &e_, line_.get()), 0);
  EXPECT_EQ(text(0), u"\u00E7");
}

}  // namespace
