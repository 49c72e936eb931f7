// Look-alike choice by context: a stroke among digits is proposed as "1" and a round "O" in a
// number as "0"; the alphabet-run test reads a stroke between g, h and j, k as "I" and one between
// j, k and m, n as "l"; a short list of "I" and "l" makes a one-code cell a stroke; a "2" of a
// confirmed shape never becomes "Z"; an "O" after a raised or lowered neighbour stays "O".
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/lookalike_choice.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

enum { kDigit2, kDigit5, kStrokeL1, kRoundO, kDotless, kShortIl, kTwoZ, kLetters };

class LookalikeChoiceTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    std::vector<CandidateList> lists = {make_list({u"2"}),       make_list({u"5"}),          make_list({u"l", u"1"}, 10),
                                        make_list({u"O", u"0"}), make_list({u"\x01", u"I", u"l"}), make_list({u"l", u"I"}, 10),
                                        make_list({u"2", u"Z"}, 3)};
    for (char16_t c = u'a'; c <= u'z'; ++c) lists.push_back(make_list({std::u16string(1, c)}));
    start(lists, {0});
    const uint8_t both[] = {0, 1};
    cand_set_shortlist(cand_get(kStrokeL1), both, 2);
    cand_set_shortlist(cand_get(kShortIl), both, 2);
  }
  // The line's cells from a text: digits 2 and 5 and the small letters are plain shapes, the
  // upper-case codes given stand for the shape named.
  void line(const std::u16string &text, int special, int at) {
    line_->cell_count = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      const char16_t c = text[static_cast<size_t>(i)];
      int shape = c == u'2' ? kDigit2 : c == u'5' ? kDigit5 : c >= u'a' && c <= u'z' ? kLetters + (c - u'a') : -1;
      if (i == at) shape = special;
      cell(i, i == at ? u16(cand_selected_string(s_, cand_get(special))) : std::u16string(1, c), shape);
    }
  }
  uint16_t decide(int at) {
    line_->cur = static_cast<int16_t>(at);
    cell_choose_by_context(s_, cand_get(line_->cells[at].entry), line_.get());
    EXPECT_EQ(line_->family, 0) << "the family word is cleared afterwards";
    return line_->cells[at].decided_code;
  }
};

TEST_F(LookalikeChoiceTest, DigitFormsAmongDigits) {
  line(u"2?5", kStrokeL1, 1);
  EXPECT_EQ(decide(1), u'1') << "a stroke read l among digits";
  EXPECT_EQ(line_->decided_mark, 1);
  line(u"2?5", kRoundO, 1);
  EXPECT_EQ(decide(1), u'0') << "an O in a number";
  line(u"2?5", kDotless, 1);
  EXPECT_EQ(decide(1), u'1') << "the dotless stroke with digits on both sides";
  line(u"ab?cd", kStrokeL1, 2);
  EXPECT_EQ(decide(2), u'l') << "among letters the letter form stays";
}

TEST_F(LookalikeChoiceTest, AlphabetRuns) {
  line(u"xgh?jk", kDotless, 3);
  EXPECT_EQ(decide(3), u'I');
  line(u"xjk?mn", kDotless, 3);
  EXPECT_EQ(decide(3), u'l');
  const uint16_t hg[] = {'h', 'g', 'x', 0}, kj[] = {'K', '.', 'j', 0}, other[] = {'a', 'b', 0};
  EXPECT_EQ(text_unit_class(hg), UNIT_I);
  EXPECT_EQ(text_unit_class(kj), UNIT_L) << "either case, marks skipped";
  EXPECT_EQ(text_unit_class(other), UNIT_NONE);
}

TEST_F(LookalikeChoiceTest, ShortListOfIAndLMakesAStroke) {
  line(u"2?5", kShortIl, 1);
  const uint16_t text[] = {'l', 0};
  EXPECT_EQ(alt_single_class(s_, cand_get(kShortIl), text), 1);
  EXPECT_EQ(alt_single_class(s_, cand_get(kStrokeL1), text), 'l');
}

TEST_F(LookalikeChoiceTest, ConfirmedTwoNeverBecomesZ) {
  line(u"ab?cd", kTwoZ, 2);
  EXPECT_EQ(decide(2), 0);
  cand_class_op(cand_get(kTwoZ), FOP_SET, 2);
  line(u"ab?cd", kTwoZ, 2);
  EXPECT_EQ(decide(2), u'Z') << "an unconfirmed shape among letters";
}

TEST_F(LookalikeChoiceTest, RoundOAfterARaisedNeighbourStaysO) {
  line(u"2?5", kRoundO, 1);
  line_->cells[0].flags2 |= 0x40000;
  EXPECT_EQ(decide(1), u'O');
  EXPECT_EQ(line_->decided_mark, 1) << "proposed, even in a digit context";
}

}  // namespace
