// Case rules for size-only letters: a tall reference makes an x-height "O" small and hands the
// cell over as a small reference; "2" and "5" are left alone; the numero sign after "n"; the
// shape's votes when the line says nothing (depending on how often the shape occurs); a capital
// decision held back on a line taller than its word; doubt keeps the settled mark off.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/size_case_rules.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class SizeCaseRulesTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: o/O, 1: H, 2: n, 3: the digit 2
    start({make_list({u"o", u"O"}), make_list({u"H"}), make_list({u"n"}), make_list({u"2"})}, {0, 1, 2});
    e_.geometry = 0;
  }
  int rules(int i) {
    line_decide_cells(s_, line_.get(), 0, 0);
    line_->cur = static_cast<int16_t>(i);
    return cell_case_rules(s_, line_.get(), &e_);
  }
  int state(int i) const { return (line_->cells[i].flags2 >> 22) & 3; }
  void votes(int small, int capital, int occurrences) {
    r()->altstats[0].w24[0] = static_cast<uint16_t>(small);
    r()->altstats[0].w32[0] = static_cast<uint16_t>(capital);
    fake_.lists[0].occurrences = static_cast<uint16_t>(occurrences);
  }
  LineEntry e_{};
};

TEST_F(SizeCaseRulesTest, TallReferenceMakesAnXHeightLetterSmall) {
  cell(0, u"H", 1);
  cell(1, u"O", 0, 40, 88).links[1] = 0;
  EXPECT_EQ(rules(1), 16);
  EXPECT_EQ(text(1), u"o");
  EXPECT_EQ(state(1), 2);
  EXPECT_TRUE(line_->cells[1].word_flags & 0x2000);
  EXPECT_TRUE(line_->cells[1].decision & (1u << 31));
  EXPECT_EQ(line_->cells[0].links[0], 1) << "handed over as the previous cell's small reference";

  cell(1, u"o", 0, 0, 128).links[1] = 0;
  EXPECT_EQ(rules(1), 8) << "as tall as the H";
  EXPECT_EQ(text(1), u"O");
  EXPECT_EQ(state(1), 1);
}

TEST_F(SizeCaseRulesTest, TwoAndFiveAreLeftAlone) {
  cell(0, u"H", 1);
  cell(1, u"2", 3, 40, 88).links[1] = 0;
  EXPECT_EQ(rules(1), 0);
  EXPECT_EQ(state(1), 0);
  EXPECT_EQ(text(1), u"2");
}

TEST_F(SizeCaseRulesTest, NumeroSignAfterN) {
  cell(0, u"n", 2, 40, 88);
  LineCell &o = cell(1, u"o", 0, 0, 40);
  o.links[1] = 2;
  o.decision |= 8;
  cell(2, u"H", 1);
  EXPECT_EQ(rules(1), 0);
  EXPECT_EQ(text(1), u"\u00B0");
  EXPECT_EQ(line_->cells[1].decided_code, 176);
  EXPECT_EQ(line_->cells[1].decision & 0xF, 4u);
  EXPECT_EQ(state(1), 0) << "no case state";

  disallow({176});
  cell(1, u"o", 0, 0, 40).links[1] = 2;
  EXPECT_EQ(rules(1), 0);
  EXPECT_EQ(text(1), u"o");
  EXPECT_TRUE(line_->cells[1].word_flags & 0x2000) << "marked even when 176 is not allowed";
  EXPECT_EQ(state(1), 0);
}

TEST_F(SizeCaseRulesTest, ShapeVotesWhenTheLineSaysNothing) {
  cell(0, u"o", 0);
  votes(0, 3, 30);
  EXPECT_EQ(rules(0), 8) << "a shape seen 30 times follows its capital votes";
  EXPECT_EQ(text(0), u"O");
  cell(0, u"o", 0);
  votes(0, 3, 50);
  EXPECT_EQ(rules(0), 0) << "seen 50 times with fewer than 10 capital votes: open";
  EXPECT_EQ(state(0), 3);
  EXPECT_EQ(text(0), u"o");
}

TEST_F(SizeCaseRulesTest, HeldCapitalAndDoubtfulSmall) {
  // the line's tall letters stand higher than this word reaches: the height test doubts
  cell(0, u"o", 0);
  cell(1, u"", PP_NO_ENTRY);
  cell(2, u"H", 1);
  line_->tall_height = 150;
  votes(0, 3, 20);
  EXPECT_EQ(rules(0), 8);
  EXPECT_EQ(text(0), u"O");
  EXPECT_EQ(state(0), 0) << "held: no case state";
  EXPECT_FALSE(line_->cells[0].decision & (1u << 31)) << "held: no case anchor";
  EXPECT_FALSE(line_->cells[0].word_flags & 0x2000);

  cell(0, u"O", 0);
  votes(3, 0, 20);
  EXPECT_EQ(rules(0), 16);
  EXPECT_EQ(text(0), u"o");
  EXPECT_EQ(state(0), 2);
  EXPECT_FALSE(line_->cells[0].word_flags & 0x2000) << "a small decision in doubt";
}

TEST_F(SizeCaseRulesTest, Comparisons) {
  LineCell &c = cell(0, u"o", 0, 40, 88);
  LineCell &small = cell(1, u"n", 2, 40, 88);
  LineCell &tall = cell(2, u"H", 1, 0, 128);
  int doubt = 1;
  EXPECT_EQ(cell_compare_small_ref(s_, &c, &small, &doubt), 2);
  EXPECT_EQ(doubt, 0) << "the small comparison clears the doubt first";
  EXPECT_EQ(cell_compare_tall_ref(s_, &c, &tall, &doubt), 0);
  EXPECT_EQ(cell_compare_tall_ref(s_, &tall, &tall, &doubt), 1);
  EXPECT_EQ(cell_not_taller_than(s_, &c, &small), 1);
  EXPECT_EQ(cell_top_below(s_, &c, &tall), 1);
  EXPECT_EQ(cell_compare_other_ref(s_, &c, &tall), 2);
}

}  // namespace
