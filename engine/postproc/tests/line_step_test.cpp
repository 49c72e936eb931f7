// Line step: pieces of a text line cut at a space are joined when the joint continues a word (the
// French elision l'a, the English contraction I'm) and left apart otherwise; the item between
// them moves in front as the neutral tag; entries that end a text line or precede an empty one are
// never joined; the mark test reads only the second item; the one-item votes and their verdict.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

using Words = std::vector<uint16_t>;

class LineStepTest : public LineTest {
 protected:
  // Characters of the shapes given, cut into entries by the layout stream given.
  void table(std::vector<CandidateList> lists, const std::vector<int> &shapes, Words stream, int language = 1) {
    start(std::move(lists), shapes, language, std::move(stream));
    set_flags(0, PPF_FALLBACK_LEXICON | PPF_LEXICON);
    ASSERT_GE(build_line_table(), 0);
    e_ = r()->line_table;
  }
  Words stream() const {
    const uint16_t *in = r()->input;
    return Words(in + 2, in + 2 + in[0]);
  }
  // "(" + a letter, then "'" + a letter, cut at a space; a gap of 12 pixels at the cut.
  void elision(char16_t first, char16_t after, int language) {
    table({make_list({u"("}), make_list({std::u16string(1, first)}), make_list({u"'"}),
           make_list({std::u16string(1, after)})},
          {0, 1, 2, 3}, {0x9600, 0, 1, 0x81FE, 2, 3, 0x81FC}, language);
    fake_.boxes = {{0, 0, 3, 20}, {4, 0, 7, 20}, {19, 0, 21, 6}, {22, 8, 30, 20}};
    disallow({305, 44});  // no look-alike of another size: the line's decisions keep the texts
    values_ = {8, 8, 8, 8};
    line_values_ = {10, 10, 10, 10};
  }
  LineEntry *e_ = nullptr;
};

TEST_F(LineStepTest, FrenchElisionJoinsThePieces) {
  elision('l', 'a', 3);
  ASSERT_EQ(r()->line_count, 2);
  EXPECT_EQ(line_process(s_, &e_[0], line_.get()), 1);
  EXPECT_EQ(e_[0].items, 0);
  EXPECT_EQ(e_[1].items, 4);
  EXPECT_EQ(e_[1].start, 2);
  EXPECT_TRUE(e_[1].decision_flags & 0x40000000u) << "run again";
  EXPECT_TRUE(e_[1].layout_flags & (LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) << "takes over the first piece's start";
  EXPECT_EQ(stream(), (Words{0x9600, 0x8010, 0, 1, 2, 3, 0x81FC})) << "the space moves in front as 0x8010";
}

TEST_F(LineStepTest, EnglishLeavesAnElisionApart) {
  elision('l', 'a', 1);
  EXPECT_EQ(line_process(s_, &e_[0], line_.get()), 0);
  EXPECT_EQ(e_[0].items, 2);
  EXPECT_EQ(stream(), (Words{0x9600, 0, 1, 0x81FE, 2, 3, 0x81FC}));
}

TEST_F(LineStepTest, EnglishContractionJoins) {
  elision('I', 'm', 1);
  EXPECT_EQ(line_process(s_, &e_[0], line_.get()), 1) << "I'm";
  EXPECT_EQ(e_[1].items, 4);
}

TEST_F(LineStepTest, EntriesThatAreNeverJoined) {
  elision('l', 'a', 3);
  e_[0].layout_flags |= LINE_ENDS_TEXT_LINE;
  EXPECT_EQ(line_process(s_, &e_[0], line_.get()), 0);
  e_[0].layout_flags &= ~static_cast<uint32_t>(LINE_ENDS_TEXT_LINE);
  e_[0].layout_flags |= LINE_LAST_OF_BLOCK;
  EXPECT_EQ(line_process(s_, &e_[0], line_.get()), 0);
  e_[0].layout_flags &= ~static_cast<uint32_t>(LINE_LAST_OF_BLOCK);
  const uint16_t items = e_[1].items;
  e_[1].items = 0;
  EXPECT_EQ(line_process(s_, &e_[0], line_.get()), 0) << "followed by an empty entry";
  e_[1].items = items;
  EXPECT_EQ(line_process(s_, &e_[1], line_.get()), 0) << "the last entry: nothing after it";
  EXPECT_EQ(stream(), (Words{0x9600, 0, 1, 0x81FE, 2, 3, 0x81FC}));
}

TEST_F(LineStepTest, SeparatorMovesAndMarks) {
  table({make_list({u"a"})}, {0, 0, 0}, {0x9600, 0, 0x800D, 0x9502, 1, 0x81F9, 2, 0x81FC});
  ASSERT_EQ(r()->line_count, 3);
  EXPECT_EQ(word_is_marked(s_, &e_[0]), 1) << "its second item is 0x800D";
  EXPECT_EQ(word_is_marked(s_, &e_[1]), 0) << "one item: reads the item after it";
  EXPECT_EQ(entry_move_separator(s_, &e_[0]), 1);
  EXPECT_EQ(stream(), (Words{0x9600, 0x8010, 0, 0x800D, 1, 0x81F9, 2, 0x81FC})) << "a run of spaces becomes 0x8010";
  EXPECT_EQ(e_[0].start, 2);
  LineEntry whole = e_[1];
  whole.start = 4;
  whole.items = 1;
  EXPECT_EQ(entry_move_separator(s_, &whole), 1);
  EXPECT_EQ(stream(), (Words{0x9600, 0x8010, 0, 0x800D, 0x81F9, 1, 2, 0x81FC})) << "another tag keeps its value";
  whole.items = 1;
  EXPECT_EQ(entry_move_separator(s_, &whole), 0) << "the item after it is a character";
}

// A closing mark standing apart is merged into the word before it when its gap is small against
// the gap in front of that word; the dots of a leader stay words of their own however far the
// title stands from its number ("7 ab . . . . 7", the title two leader gaps from the 7), while a
// mark that begins no run of four like-spaced marks is merged as before.
TEST_F(LineStepTest, LeaderDotsStayApartFromTheTitle) {
  const struct {
    const char *what;
    std::vector<int16_t> dot_gaps;  // the gaps before the four characters after "ab"
    char16_t fourth;                // the fourth of them
    int merged;
  } cases[] = {
      {"a leader", {25, 25, 26, 25}, u'.', 0},
      {"a leader of gaps a third apart", {24, 30, 32, 28}, u'.', 0},
      {"a leader with a dot read as a quote", {25, 25, 26, 25}, u'"', 0},
      {"three dots before a figure", {25, 25, 25, 25}, u'7', 1},
      {"dots of unlike gaps", {25, 40, 25, 25}, u'.', 1},
  };
  for (const auto &c : cases) {
    table({make_list({u"7"}), make_list({u"a"}), make_list({u"b"}), make_list({u"."}),
           make_list({std::u16string(1, c.fourth)})},
          {0, 1, 2, 3, 3, 3, 4, 0},
          {0x9600, 0, 0x81FE, 1, 2, 0x81FE, 3, 0x81FE, 4, 0x81FE, 5, 0x81FE, 6, 0x81FE, 7, 0x81FC});
    fake_.boxes = {{0, 0, 8, 20},      {58, 6, 66, 20},    {69, 6, 77, 20},    {102, 16, 105, 20},
                   {130, 16, 133, 20}, {159, 16, 162, 20}, {187, 16, 190, 20}, {215, 0, 223, 20}};
    disallow({305, 44});
    values_ = {0, 50, 3, c.dot_gaps[0], c.dot_gaps[1], c.dot_gaps[2], c.dot_gaps[3], 25};
    line_values_.assign(8, 6);
    ASSERT_EQ(r()->line_count, 7) << c.what;
    EXPECT_EQ(line_merge_marks(s_, line_.get(), &e_[1]), c.merged) << c.what;
    EXPECT_EQ(e_[1].items, c.merged ? 0 : 2) << c.what;
  }
}

TEST_F(LineStepTest, HeightVerdict) {
  start({make_list({u"a"})}, {0});
  const struct {
    int capital, small, h;
    int first, second, too_small;
  } cases[] = {
      {30, 20, 31, 1, 0, 0},   // at least the capital height
      {30, 20, 20, 0, 1, 0},   // the small height
      {30, 20, 10, 0, 0, 1},   // far shorter than the small height
      {30, 20, 25, 0, 0, 0},   // between
      {0, 0, 25, 0, 0, 0},     // no reference
  };
  for (const auto &c : cases) {
    HeightVoteRecord rec{};
    rec.capital_height = c.capital;
    rec.small_height = c.small;
    int32_t second = -1;
    int too_small = -1;
    height_ratio_verdict(s_, &rec, &second, c.h, &too_small);
    EXPECT_EQ(rec.capital_height, c.first) << c.h;
    EXPECT_EQ(second, c.second) << c.h;
    EXPECT_EQ(too_small, c.too_small) << c.h;
  }
}

TEST_F(LineStepTest, OneItemVotes) {
  // the line before holds "a" (height 20) and "A" (height 30); then a line of one character
  table({make_list({u"a"}), make_list({u"A"}), make_list({u"o", u"O"})}, {0, 1, 2},
        {0x9600, 0, 1, 0x8100, 2, 0x81FE, 0, 0x81FC});
  fake_.boxes = {{0, 10, 8, 30}, {10, 0, 18, 30}, {20, 10, 28, 40}};
  ASSERT_EQ(r()->line_count, 3);
  fake_.lists[2].height = 30;
  EXPECT_EQ(lines_one_item_pass(s_, r()->line_count), 0);
  EXPECT_EQ(tally_w56(s_, cand_get(2)), 0) << "the one-item line begins a text line: no vote";
  EXPECT_EQ(tally_w54(s_, cand_get(2)), 0);
  e_[1].layout_flags &= ~static_cast<uint32_t>(LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK);
  EXPECT_EQ(lines_one_item_pass(s_, r()->line_count), 0);
  EXPECT_EQ(tally_w54(s_, cand_get(2)), 1) << "as tall as the capital";
}

}  // namespace
