// Descender rules: a g level with a near x-height letter is left alone; the vote threshold by the
// shape's class and occurrences; a y shape rewritten once its small votes pass the threshold; a g
// of the size and place of a tall letter read as 9; a capital verdict for g keeps its text.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/descender_rules.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class DescenderRulesTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: g with 9, 1: a, 2: y, 3: H, 4: j
    start({make_list({u"g", u"9"}, 3), make_list({u"a"}), make_list({u"y", u"Y"}), make_list({u"H"}),
           make_list({u"j"}, 3)},
          {0, 1});
    e_.geometry = 0;
  }
  int run(int i) {
    line_decide_cells(s_, line_.get(), 0, 0);
    line_->cur = static_cast<int16_t>(i);
    return cell_rules_descender_entry(s_, &e_, cand_get(line_->cells[i].entry), line_.get());
  }
  void votes(int entry, int small, int capital, int occurrences) {
    r()->altstats[entry].w24[0] = static_cast<uint16_t>(small);
    r()->altstats[entry].w32[0] = static_cast<uint16_t>(capital);
    fake_.lists[entry].occurrences = static_cast<uint16_t>(occurrences);
  }
  LineEntry e_{};
};

TEST_F(DescenderRulesTest, GLevelWithAnXHeightLetterIsLeftAlone) {
  line_->line_flags |= 0x8000;
  cell(0, u"a", 1, 40, 58);
  cell(1, u"g", 0, 40, 88).links[0] = 0;
  votes(0, 9, 0, 3);
  run(1);
  EXPECT_EQ(text(1), u"g");
  EXPECT_EQ(r()->altstats[0].w24[0], 9) << "nothing voted";
  EXPECT_EQ(r()->altstats[0].w32[0], 0);
}

TEST_F(DescenderRulesTest, Thresholds) {
  EXPECT_EQ(cand_descender_threshold(s_, cand_get(4)), 4) << "a rare j";
  fake_.lists[4].occurrences = 9;
  EXPECT_EQ(cand_descender_threshold(s_, cand_get(4)), 9);
  fake_.lists[0].occurrences = 2;
  EXPECT_EQ(cand_descender_threshold(s_, cand_get(0)), 18) << "class 3, not j";
  for (int klass : {5, 6, 33, 131}) {
    fake_.lists[0].klass = static_cast<uint8_t>(klass);
    EXPECT_EQ(cand_descender_threshold(s_, cand_get(0)), 32767) << klass;
  }
  fake_.lists[0].klass = 7;
  EXPECT_EQ(cand_descender_threshold(s_, cand_get(0)), 2);
}

TEST_F(DescenderRulesTest, YFollowsTheVotesOfItsShape) {
  cell(0, u"Y", 2, 0, 100);
  line_->cell_count = 1;
  votes(2, 2, 0, 3);
  EXPECT_EQ(run(0), 0);
  EXPECT_EQ(text(0), u"y") << "three occurrences: threshold 2, s - 1 > c";
  EXPECT_TRUE(line_->cells[0].word_flags & 0x2000);
  cell(0, u"Y", 2, 0, 100);
  votes(2, 2, 0, 4);
  run(0);
  EXPECT_EQ(text(0), u"Y") << "four occurrences: threshold 4";
  votes(2, 4, 1, 4);
  run(0);
  EXPECT_EQ(text(0), u"y");
}

TEST_F(DescenderRulesTest, GAsTallAsACapitalIsNine) {
  // the H is the g's tall reference two cells away, beyond a separator (no neighbour evidence)
  cell(0, u"H", 3, 0, 100);
  cell(1, u"", PP_NO_ENTRY);
  cell(2, u"g", 0, 0, 100).links[1] = 0;
  run(2);
  EXPECT_EQ(text(2), u"9");
  EXPECT_EQ(line_->cells[2].chosen_alternative, 1);
  EXPECT_EQ(line_->cells[2].alternative_end, 2);

  disallow({57});
  cell(2, u"g", 0, 0, 100).links[1] = 0;
  votes(0, 0, 30, 3);  // past the threshold 3 x 8 + 2 of a class-3 shape
  run(2);
  EXPECT_EQ(text(2), u"g") << "a capital verdict keeps the g";
  EXPECT_TRUE(line_->cells[2].word_flags & 0x2000);
}

}  // namespace
