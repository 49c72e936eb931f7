// Case resolution: evidence of the case anchors, one-cell lines by votes, the case votes of the
// shapes with a fixed cell stopping them, the two readings compared by their fit (capitals on a
// tie), the twin tests, and the scan for small and capital reference letters of a line.
#include <gtest/gtest.h>

#include "engine/postproc/case_resolution.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class CaseResolutionTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // shapes: o, A, B, x, s, Greek capital delta, 0, a
    start({make_list({u"o"}), make_list({u"A"}), make_list({u"B"}), make_list({u"x"}), make_list({u"s"}),
           make_list({u"\u0394"}), make_list({u"0"}), make_list({u"a"})},
          {6, 7, 1, 0});
  }
  void decide() {
    line_decide_cells(s_, line_.get(), 0, 0);
    line_measure(s_, line_.get());
  }
  void votes(int entry, int lower, int upper) {
    r()->altstats[entry].w24[0] = static_cast<uint16_t>(lower);
    r()->altstats[entry].w32[0] = static_cast<uint16_t>(upper);
  }
};

TEST_F(CaseResolutionTest, AnchorsDecideTheLine) {
  cell(0, u"A", 1);
  cell(1, u"o", 0);
  cell(2, u"B", 2);
  decide();
  int applied = 1;
  line_resolve_case(s_, line_.get(), 0, &applied);
  EXPECT_EQ(texts(), u"A|O|B") << "a capital met as the second letter";
  EXPECT_EQ(applied, 1);

  cell(1, u"o", 0);
  cell(2, u"\u0394", 5);
  decide();
  EXPECT_EQ(line_case_evidence(s_, line_.get()), 2) << "Latin and Greek anchors";
  line_resolve_case(s_, line_.get(), 0, &applied);
  EXPECT_EQ(text(1), u"o");
}

TEST_F(CaseResolutionTest, OneCellLineByVotes) {
  cell(0, u"O", 0);
  line_->cell_count = 1;
  decide();
  int applied = 1;
  line_resolve_case(s_, line_.get(), 0, &applied);
  EXPECT_EQ(text(0), u"o") << "no votes: small";
  votes(0, 0, 3);
  line_resolve_case(s_, line_.get(), 0, &applied);
  EXPECT_EQ(text(0), u"O") << "only capital votes";
}

TEST_F(CaseResolutionTest, VotesAndAFixedCell) {
  cell(0, u"o", 0);
  cell(1, u"s", 4);
  cell(2, u"x", 3);
  decide();
  votes(0, 0, 4);
  votes(3, 0, 4);
  line_->cells[1].flags |= 0x02;
  line_case_by_votes(s_, line_.get(), 0);
  EXPECT_EQ(texts(), u"O|s|x") << "the fixed cell stops the step";
  EXPECT_EQ(line_->per_cell_b[0], 4);
}

TEST_F(CaseResolutionTest, ReadingsCompareByFitCapitalsOnATie) {
  // o above, x lower by one class unit pair: both readings miss equally
  cell(0, u"o", 0, 0);
  cell(1, u"x", 3, 16);
  decide();
  line_case_by_votes(s_, line_.get(), 0);
  EXPECT_EQ(texts(), u"O|X");
  // level cells: the small reading fits exactly and stays
  cell(0, u"O", 0, 0);
  cell(1, u"X", 3, 0);
  decide();
  line_case_by_votes(s_, line_.get(), 0);
  EXPECT_EQ(texts(), u"o|x");
}

TEST_F(CaseResolutionTest, TwinTests) {
  EXPECT_EQ(text_twins_allowed(s_, codes(u"co").data()), 1);
  EXPECT_EQ(text_twins_allowed(s_, codes(u"Pp").data()), 1) << "class 512 with allowed twins";
  EXPECT_EQ(text_twins_allowed(s_, codes(u"ab").data()), 0);
  EXPECT_EQ(text_twins_allowed(s_, codes(u"").data()), 1);
  cell(0, u"X", 3);
  cell(1, u"Y", 3);
  decide();
  EXPECT_EQ(word_letters_or_marks(s_, line_.get()), 1);
  EXPECT_EQ(line_all_marked(s_, line_.get()), 0);
  cell(1, u"y", 3);
  EXPECT_EQ(word_letters_or_marks(s_, line_.get()), 0);
}

TEST_F(CaseResolutionTest, ScanForReferenceLetters) {
  // characters "0", "a", "A", "o": the zero is skipped, a is the small, A the capital reference
  fake_.boxes = {{0, 0, 10, 30}, {12, 10, 20, 30}, {22, 2, 32, 30}, {34, 10, 42, 30}};
  LineEntry e{};
  e.start = 1;
  e.items = 4;
  e.geometry = 0;
  HeightVoteRecord rec{};
  ASSERT_EQ(line_scan_codes(s_, &e, 0, &rec), 1);
  EXPECT_EQ(rec.small_height, 20);
  EXPECT_EQ(rec.capital_height, 28);
  EXPECT_EQ(rec.small_top, 10);
  EXPECT_EQ(rec.capital_top, 2);
  EXPECT_EQ(u16(rec.text), u"A");
  HeightVoteRecord none{};
  e.items = 1;
  EXPECT_EQ(line_scan_codes(s_, &e, 0, &none), 0) << "only the zero";
}

}  // namespace
