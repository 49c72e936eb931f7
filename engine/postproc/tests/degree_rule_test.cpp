// Degree sign: a small raised ring between a number and C becomes 176; a ring as tall as its
// digits is not, and keeps its case open when it is as big as a 0 before it; a raised ring after
// N becomes 176 by its place alone, and without 176 allowed only its kind changes; a full stop
// after the ring is unlinked so that the ring ends its word.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/degree_rule.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/size_case_rules.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class DegreeRuleTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: a ring (o, 0, °), 1: digits, 2: C, 3: N, 4: a full stop
    start({make_list({u"o", u"0", u"\u00B0"}), make_list({u"5"}), make_list({u"C"}), make_list({u"N"}),
           make_list({u"."})},
          {0, 1, 2});
    e_.geometry = 0;
  }
  int rule(int i, int *keep) {
    line_decide_cells(s_, line_.get(), 0, 0);
    line_measure(s_, line_.get());
    line_->cur = static_cast<int16_t>(i);
    return cell_rules_degree(s_, &e_, line_.get(), keep);
  }
  LineEntry e_{};
};

TEST_F(DegreeRuleTest, RaisedRingBetweenNumberAndC) {
  cell(0, u"2", 1);
  cell(1, u"5", 1);
  cell(2, u"o", 0, 0, 40);
  cell(3, u"C", 2);
  int keep = -1;
  EXPECT_EQ(rule(2, &keep), 1);
  EXPECT_EQ(text(2), u"\u00B0");
  EXPECT_EQ(keep, 0);
  const LineCell &c = line_->cells[2];
  EXPECT_EQ(c.decided_code, 176);
  EXPECT_EQ((c.flags2 >> 18) & 3, 1u) << "link kind 1";
  EXPECT_EQ(line_->decided_mark, 1);
  EXPECT_GE(cand_punct_tally(s_, cand_get(0), 176), 1);
}

TEST_F(DegreeRuleTest, FullSizeRingBesideDigitsStaysOpen) {
  cell(0, u"0", 1);
  cell(1, u"o", 0, 0, 127);
  cell(2, u"C", 2);
  int keep = 0;
  EXPECT_EQ(rule(1, &keep), 0);
  EXPECT_EQ(keep, 1) << "as big as the 0 before it";
  EXPECT_EQ(text(1), u"o");
  line_->cells[1].word_flags = 32;
  EXPECT_EQ(cell_case_rules(s_, line_.get(), &e_), 0);
  EXPECT_EQ((line_->cells[1].flags2 >> 22) & 3, 3u) << "case left open";
  EXPECT_EQ(text(1), u"o");
}

TEST_F(DegreeRuleTest, RaisedRingAfterN) {
  cell(0, u"N", 3);
  LineCell &ring = cell(1, u"o", 0, 0, 70);
  ring.links[1] = 0;  // its tall reference is the N
  ring.decision |= 8;
  int keep = 0;
  EXPECT_EQ(rule(1, &keep), 1);
  EXPECT_EQ(text(1), u"\u00B0");
  EXPECT_EQ(line_->cells[1].decision & 0xF, 4u);

  disallow({176});
  cell(1, u"o", 0, 0, 70).links[1] = 0;
  line_->cells[1].decision |= 8;
  EXPECT_EQ(rule(1, &keep), 1) << "the rule still settles the cell";
  EXPECT_EQ(text(1), u"o") << "without 176 allowed the text stays";
  EXPECT_EQ(line_->cells[1].decision & 0xF, 4u) << "the kind changes anyway";
}

TEST_F(DegreeRuleTest, FullStopAfterTheRingIsUnlinked) {
  cell(0, u"5", 1);
  cell(1, u"o", 0, 0, 40);
  cell(2, u".", 4);
  line_->cur = 1;
  ASSERT_EQ(cell_link_neighbours(s_, line_.get()), 1);
  ASSERT_NE(line_->next_cell, nullptr);
  EXPECT_EQ(cell_neighbours_even(s_, line_.get()), 1);
  EXPECT_EQ(line_->next_cell, nullptr);
  int keep = 0;
  EXPECT_EQ(rule(1, &keep), 1) << "judged at the end of the word after a digit";
  EXPECT_EQ(text(1), u"\u00B0");
}

TEST_F(DegreeRuleTest, HeightNearness) {
  LineCell &c = cell(0, u"o", 0, 0, 50);
  EXPECT_EQ(cell_height_near(s_, &c, 0, 0), 0);
  EXPECT_EQ(cell_height_near(s_, &c, 52, 0), 1);
  EXPECT_EQ(cell_height_near(s_, &c, 53, 0), 0);
  EXPECT_EQ(cell_height_near(s_, &c, 0, 80), 1) << "more than 60 per cent of 80";
  EXPECT_EQ(cell_height_near(s_, &c, 0, 90), 0);
}

}  // namespace
