// Position pair rules: hyphen or underscore by the bottom against the references and neighbours,
// apostrophe or comma by the references, by the line's reference bottom, and on a one-cell line by
// the letter that ends the entry before; letters with a mark below; P or p by the evidence and,
// failing that, by the shape's votes.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/position_pairs.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class PositionPairsTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: - _, 1: ' ,, 2: H, 3: a, 4: ç with a full stop, 5: P p, 6: p (descender letter)
    start({make_list({u"-", u"_"}), make_list({u"'", u","}), make_list({u"H"}), make_list({u"a"}),
           make_list({u"\u00E7", u"."}), make_list({u"p", u"P"}), make_list({u"p"})},
          {3, 1, 3}, 1, {0x9600, 0, 0x81FE, 1, 0x81FE, 2, 0x81FC});
    e_.geometry = 0;
  }
  void pairs(int i) {
    line_decide_cells(s_, line_.get(), 0, 0);
    line_->cur = static_cast<int16_t>(i);
    cell_rules_pairs(s_, e_ptr_ != nullptr ? e_ptr_ : &e_, line_.get());
  }
  LineEntry e_{};
  LineEntry *e_ptr_ = nullptr;
};

TEST_F(PositionPairsTest, HyphenOrUnderscore) {
  cell(0, u"-", 0, 40, 20);
  line_->cell_count = 1;
  pairs(0);
  EXPECT_EQ(text(0), u"-") << "no reference and no neighbour: kept";
  line_->cur = 0;
  EXPECT_EQ(cell_decide_dash_underscore(s_, &e_, line_.get(), 45, 95), 0);

  // raised against the tall reference: a hyphen
  cell(0, u"H", 2);
  cell(1, u"_", 0, 40, 20).links[1] = 0;
  cell(2, u"H", 2);
  pairs(1);
  EXPECT_EQ(text(1), u"-");
  EXPECT_EQ(line_->cells[1].word_flags, 0x2004);
  // on the baseline with a next neighbour: an underscore
  cell(1, u"-", 0, 120, 8).links[1] = 0;
  pairs(1);
  EXPECT_EQ(text(1), u"_");
  EXPECT_EQ(line_->cells[1].word_flags, 0x2800);
}

TEST_F(PositionPairsTest, ApostropheOrCommaByPlace) {
  // no reference, no neighbour: below the line's reference bottom 64 it is a comma
  line_->reference_height = 64;
  cell(0, u"'", 1, 60, 20);
  cell(1, u"", PP_NO_ENTRY);
  pairs(0);
  EXPECT_EQ(text(0), u",");
  cell(0, u",", 1, 0, 20);
  pairs(0);
  EXPECT_EQ(text(0), u"'");

  // a tall reference: the top against a third of its height
  cell(0, u"H", 2);
  cell(1, u",", 1, 10, 20).links[1] = 0;
  cell(2, u"a", 3, 40, 88);
  pairs(1);
  EXPECT_EQ(text(1), u"'");
  cell(1, u"'", 1, 110, 20).links[1] = 0;
  pairs(1);
  EXPECT_EQ(text(1), u",");
}

TEST_F(PositionPairsTest, OneCellLineAfterALetter) {
  ASSERT_EQ(build_line_table(), 3);
  LineEntry *entries = r()->line_table;
  e_ptr_ = &entries[1];
  // the entry before ends with "a" (bottom 30); the mark's bottom is 22 higher: an apostrophe
  fake_.boxes = {{0, 10, 8, 30}, {10, 0, 12, 8}, {20, 10, 28, 30}};
  cell(0, u"'", 1, 0, 20, 30).code = 1;
  pairs(0);
  EXPECT_EQ(text(0), u"'");
  fake_.boxes[1] = {10, 20, 12, 28};
  cell(0, u"'", 1, 0, 20, 30).code = 1;
  pairs(0);
  EXPECT_EQ(text(0), u",");

  // after a letter with a descender the place decides; a one-cell line then takes the comma
  fake_.shape_of[0] = 6;
  line_->reference_height = 64;
  cell(0, u"'", 1, 0, 20, 30).code = 1;
  pairs(0);
  EXPECT_EQ(text(0), u",");
  EXPECT_EQ(line_->cells[0].chosen_alternative, 0) << "the apostrophe was decided";
}

TEST_F(PositionPairsTest, LettersWithAMarkBelow) {
  cell(0, u"\u00E7", 4, 40, 88);
  cell(1, u"H", 2);
  line_->cells[0].links[1] = 1;
  pairs(0);
  EXPECT_EQ(text(0), u"\u00E7") << "the list offers a full stop: unchanged";
}

TEST_F(PositionPairsTest, POrPFallsBackToVotes) {
  cell(0, u"p", 5, 40, 88);
  line_->cell_count = 1;
  line_->cur = 0;
  EXPECT_EQ(cell_decide_p_case(s_, &e_, line_.get(), 112, 80), 0) << "no evidence, equal votes";
  EXPECT_EQ(text(0), u"p");
  r()->altstats[5].w32[0] = 2;
  EXPECT_EQ(cell_decide_p_case(s_, &e_, line_.get(), 112, 80), 0);
  EXPECT_EQ(text(0), u"P") << "capital votes";

  // a small reference level with it: p
  cell(0, u"P", 5, 40, 88);
  cell(1, u"a", 3, 40, 88);
  line_->cells[0].links[0] = 1;
  line_->cur = 0;
  EXPECT_EQ(cell_decide_p_case(s_, &e_, line_.get(), 112, 80), 1);
  EXPECT_EQ(text(0), u"p");
  EXPECT_TRUE(line_->cells[0].word_flags & 0x2100);
}

}  // namespace
