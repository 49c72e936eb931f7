// Line class decision: a Latin line without script options stays class 1 and keeps its cells; a
// Greek line is class 2 from its text; a Latin line that converts to Greek is tried in Greek and
// keeps class 2 when that reading fits no worse; a cell takes its Greek alternative only when its
// score stays close.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/tests/line_test_support.h"
#include "engine/recognition/char_tables.h"

namespace {

class LineClassTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: a, 1: b, 2: B or Greek capital beta, 3: Greek capital alpha, 4: A
    start({make_list({u"a"}), make_list({u"b"}), make_list({u"B", u"\u0392"}), make_list({u"\u0391"}),
           make_list({u"A"})},
          {0, 1});
    e_.geometry = 0;
  }
  int klass() const { return (e_.decision_flags >> 22) & 7; }
  LineEntry e_{};
};

TEST_F(LineClassTest, LatinLineWithoutScriptOptions) {
  cell(0, u"a", 0, 16);
  cell(1, u"b", 1, 0);
  line_->jitter = 77;
  line_set_class(s_, &e_, line_.get(), 0, 0);
  EXPECT_EQ(klass(), 1);
  EXPECT_FALSE(e_.decision_flags & (1u << 25));
  EXPECT_EQ(texts(), u"a|b");
  EXPECT_EQ(line_->cells[0].script_class, 1);
  EXPECT_EQ(line_->jitter, line_box_jitter(s_, line_.get())) << "restored, the jitter measured again";
}

TEST_F(LineClassTest, GreekText) {
  r()->greek_option = 1;
  cell(0, u"\u0391", 3);
  cell(1, u"\u0392", 2);
  line_set_class(s_, &e_, line_.get(), 0, 0);
  EXPECT_EQ(klass(), 2);
  EXPECT_TRUE(e_.decision_flags & (1u << 25)) << "from the text as a whole";
  EXPECT_TRUE(line_->cells[0].flags2 & (1u << 31)) << "a cell of letters";
}

TEST_F(LineClassTest, ConvertibleLatinTriedInGreek) {
  r()->greek_option = 1;
  ASSERT_EQ(allowed_prepare(allowed_.data()), 0);
  cell(0, u"A", 4);
  cell(1, u"B", 2);
  EXPECT_EQ(text_script_verdict(s_, codes(u"AB").data()), 3);
  line_set_class(s_, &e_, line_.get(), 0, 0);
  EXPECT_EQ(klass(), 2) << "the Greek reading fits no worse";
  allowed_release();
}

TEST_F(LineClassTest, GreekAlternativeOnlyWhenTheScoreIsClose) {
  r()->greek_option = 1;
  EXPECT_EQ(score_close(s_, 5, 255), 1) << "a poor current reading may change";
  EXPECT_EQ(score_close(s_, 4, 69), 0);
  EXPECT_EQ(score_close(s_, 4, 68), 1);
  cell(0, u"a", 0, 16);
  cell(1, u"B", 2, 0);
  cell(2, u"a", 0, 16);
  line_->cur = 1;
  EXPECT_EQ(cell_choose_script_alt(s_, &e_, line_.get(), 2), 1);
  EXPECT_EQ(text(1), u"\u0392");
  EXPECT_EQ(line_->cells[1].chosen_alternative, 1);
  EXPECT_EQ(cand_shortlist_len(cand_get(2)), 0) << "the short list comes back";

  fake_.lists[2].score[1] = 200;
  cell(1, u"B", 2, 0);
  line_->cur = 1;
  EXPECT_EQ(cell_choose_script_alt(s_, &e_, line_.get(), 2), 0);
}

}  // namespace
