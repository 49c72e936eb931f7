// Anchor choice and line case steps: the anchor of a line with case anchors, a twin cell made the
// anchor by its shape's small votes, Turkish strokes that never become anchors by votes, a twin
// after a small letter taken to its small twin, the case form of a Cyrillic-option line, and the
// reference letters of a neighbouring line.
#include <gtest/gtest.h>

#include "engine/postproc/anchor_choice.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class AnchorChoiceTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: o, 1: H, 2: a, 3: I, 4: s, 5: S
    start({make_list({u"o"}), make_list({u"H"}), make_list({u"a"}), make_list({u"I"}), make_list({u"s"}),
           make_list({u"S"})},
          {1, 5, 5});
  }
  void decide() {
    line_decide_cells(s_, line_.get(), 0, 0);
    line_measure(s_, line_.get());
    line_->word_start = 0;
    line_->word_end = line_->cell_count;
  }
  int weight() const { return (line_->line_flags >> 6) & 7; }
};

TEST_F(AnchorChoiceTest, CaseAnchorsGiveWeightOne) {
  cell(0, u"H", 1);
  cell(1, u"o", 0);
  cell(2, u"a", 2);
  cell(3, u"o", 0);
  decide();
  int count = 0;
  EXPECT_EQ(line_choose_anchor(s_, line_.get(), 3, &count, 0, 0), 2) << "the last anchor without a twin";
  EXPECT_EQ(weight(), 1);
  EXPECT_EQ(line_choose_anchor(s_, line_.get(), 3, &count, 0, 1), 0) << "in order";
  EXPECT_EQ(line_choose_anchor(s_, line_.get(), 5, &count, 0, 0), -1);
}

TEST_F(AnchorChoiceTest, SmallVotesMakeATwinTheAnchor) {
  cell(0, u"O", 0);
  cell(1, u"S", 5);
  decide();
  r()->altstats[5].w24[0] = 3;
  int count = 0;
  EXPECT_EQ(line_choose_anchor(s_, line_.get(), 4, &count, 0, 0), 1);
  EXPECT_EQ(text(1), u"s");
  EXPECT_EQ(weight(), 0);
  EXPECT_EQ((line_->cells[1].decision >> 14) & 0xFF, 5u) << "decided again as small";
}

TEST_F(AnchorChoiceTest, TurkishStrokesAreNoAnchorsByVotes) {
  r()->language = 30;
  cell(0, u"I", 3);
  cell(1, u"o", 0);
  decide();
  ASSERT_TRUE(line_->cells[0].decision & (1u << 30)) << "I has the dotless i as its twin";
  r()->altstats[3].w24[0] = 3;
  line_->line_flags |= 1u << 6;
  int count = 0;
  EXPECT_EQ(line_choose_anchor(s_, line_.get(), 4, &count, 0, 0), 0) << "only as a case anchor";
  EXPECT_EQ(text(0), u"I") << "not made small by the votes";
  EXPECT_EQ(weight(), 1);
  r()->language = 1;
  EXPECT_EQ(line_choose_anchor(s_, line_.get(), 4, &count, 0, 0), 0);
  EXPECT_EQ(text(0), u"i") << "elsewhere the small votes make it small";
  EXPECT_EQ(weight(), 0);
}

TEST_F(AnchorChoiceTest, TwinAfterASmallLetter) {
  cell(0, u"a", 2);
  cell(1, u"S", 5);
  cell(2, u"H", 1);
  line_->anchor = 0;
  line_->cur = 1;
  EXPECT_EQ(cell_twin_by_neighbour(s_, line_.get(), 0), 1);
  EXPECT_EQ(text(1), u"s");
  cell(1, u"S", 5);
  disallow({115});
  EXPECT_EQ(cell_twin_by_neighbour(s_, line_.get(), 0), 0);
  EXPECT_EQ(text(1), u"S") << "no small twin: put back";
}

TEST_F(AnchorChoiceTest, ScriptCaseStep) {
  // a capital first letter, more capitals, a twinless capital: the line in capitals
  cell(0, u"H", 1);
  cell(1, u"H", 1);
  cell(2, u"o", 0);
  decide();
  line_script_case_step(s_, line_.get());
  EXPECT_EQ(texts(), u"H|H|O");
  // a capitalised word of twins: small after the first letter
  cell(0, u"So", 5);
  cell(1, u"S", 5);
  cell(2, u"ooo", 0);
  decide();
  line_script_case_step(s_, line_.get());
  EXPECT_EQ(texts(), u"So|s|ooo");
  // a digit leaves the line alone
  cell(2, u"o1", 0);
  cell(1, u"S", 5);
  line_script_case_step(s_, line_.get());
  EXPECT_EQ(texts(), u"So|S|o1");
}

TEST_F(AnchorChoiceTest, ReferenceLettersOfANeighbouringLine) {
  // characters: H (the capital reference), then two S that add nothing
  fake_.boxes = {{0, 0, 10, 30}, {12, 10, 20, 30}, {22, 0, 30, 30}};
  LineEntry e{};
  e.start = 1;
  e.items = 3;
  e.geometry = 0;
  HeightVoteRecord rec{};
  EXPECT_EQ(line_count_case_shapes(s_, &e, 0, &rec), 1);
  EXPECT_EQ(rec.capital_height, 30);
  EXPECT_EQ(rec.small_height, 0);
  EXPECT_EQ(rec.bottom, 30);
}

}  // namespace
