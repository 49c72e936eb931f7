// Letter rules: string tests with their empty-string answers, tops of accented letters, runs of one
// shape, key cells read as letters among digits (a "l" in "1l0" given its digit reading) and as
// digits among letters, the stroke pairs "lI" and "Il", the capital L, and trimming to letters.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class LetterRulesTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: the stroke shape (l, 1, I), 1: a digit, 2: a letter, 3: lI pair, 4: l with L
    start({make_list({u"l", u"1", u"I"}), make_list({u"5"}), make_list({u"a"}), make_list({u"lI", u"LI", u"li"}),
           make_list({u"l", u"L"})},
          {0, 1, 2});
  }
};

TEST_F(LetterRulesTest, StringTests) {
  struct {
    const char *name;
    int (*f)(PpSession *, const uint16_t *);
    std::u16string text;
    int expected;
  } const cases[] = {
      {"last code of empty", ustr_last_code, u"", 0},
      {"last code", ustr_last_code, u"ab", 'b'},
      {"ends lower", ustr_ends_lower, u"Ab", 1},
      {"ends lower: not all letters", ustr_ends_lower, u"b1", 0},
      {"ends upper", ustr_ends_upper, u"aB", 1},
      {"first letter upper", text_first_letter_upper, u"1Ab", 1},
      {"no letter", text_no_letter, u"1.", 1},
      {"no letter of empty", text_no_letter, u"", 0},
      {"only symbols", ustr_only_symbols, u"%$", 1},
      {"only symbols with a digit", ustr_only_symbols, u"%1", 0},
      {"all periods", text_all_periods, u"...", 3},
      {"all hyphens of mixed", text_all_hyphens, u"-.", 0},
      {"quote pair", text_is_quote_pair, u"''", 1},
      {"guillemet pair", text_is_guillemet_pair, u">>", 1},
      {"I or i", text_is_I_or_i, u"i", 1},
      {"8-bit", ustr_all_8bit, u"a\u0100", 0},
      {"Latin or Cyrillic", text_latin_cyrillic, u"a\u0430", 1},
      {"none with a mark above", ustr_none_flag1, u"e\u00E9", 0},
      {"a Cyrillic letter", ustr_has_flag4, u"x\u0430", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(c.f(s_, codes(c.text).data()), c.expected) << c.name;
  EXPECT_EQ(texts_apostrophe_comma_pair(s_, codes(u"'").data(), codes(u",").data()), 1);
  EXPECT_EQ(text_alt0_single_letter(s_, 2, 1), 1);
  EXPECT_EQ(text_alt0_single_letter(s_, 0, 1), 0) << "alternative 0 is l";
}

TEST_F(LetterRulesTest, TopsOfTexts) {
  LineEntry e{};
  e.geometry = 0;
  EXPECT_EQ(text_tops_consistent(s_, &e, codes(u"\u00F3o").data()), 0) << "a mark above fails";
  EXPECT_EQ(text_tops_consistent(s_, &e, codes(u"oX").data()), 1) << "no accented size-only code";
  EXPECT_EQ(text_tops_consistent(s_, &e, codes(u"").data()), 1);
  EXPECT_EQ(text_tops_consistent_g(s_, codes(u"ox").data(), 0), 1) << "no accented code: all tops equal";
  EXPECT_EQ(text_tops_consistent_g(s_, codes(u"oX").data(), 0), 0);
  EXPECT_EQ(tops_within_one_g(s_, 0, codes(u"oX").data(), 0), 0) << "X stands two classes above o";
}

TEST_F(LetterRulesTest, LongRunsOfOneShape) {
  for (int n : {6, 7}) {
    line_ = std::make_unique<LineRecord>();
    for (int i = 0; i < n; ++i) cell(i, u"-", 1);
    cell(n, u"", PP_NO_ENTRY);
    line_->cur = 0;
    EXPECT_EQ(line_mark_long_runs(s_, line_.get()), n == 7 ? 1 : 0) << n << " cells";
    EXPECT_EQ((line_->cells[0].flags2 & 0x4000000u) != 0, n == 7);
  }
}

TEST_F(LetterRulesTest, KeyCellsAmongDigitsAndLetters) {
  // "5 l 5": the key shape (the stroke) reads as a letter between digits: it takes alternative 1
  cell(0, u"5", 1);
  cell(1, u"l", 0);
  cell(2, u"5", 1);
  KindCounts k{};
  line_kind_codes(s_, line_.get(), 0, &k);
  EXPECT_EQ(k.key_letters, 1);
  EXPECT_EQ(k.digits, 2);
  line_key_entry_votes(s_, line_.get(), 0, 1);
  EXPECT_EQ(line_->cells[1].chosen_alternative, 1);
  EXPECT_EQ(tally_w8(s_, cand_get(0), 1), 1) << "the choice is tallied";
  // "a 1 a": the key reads as a digit between letters
  cell(0, u"a", 2);
  cell(1, u"1", 0);
  cell(2, u"a", 2);
  line_key_entry_votes(s_, line_.get(), 0, 0);
  EXPECT_EQ(line_->cells[1].chosen_alternative, 0);
  EXPECT_EQ(tally_w8(s_, cand_get(0), 0), 1);
}

TEST_F(LetterRulesTest, StrokePairsFollowTheLine) {
  cell(0, u"AB", 2);
  cell(1, u"lI", 3);
  cell(2, u"CD", 2);
  line_->cur = 1;
  EXPECT_EQ(cell_stroke_pairs(s_, line_.get()), 1);
  EXPECT_EQ(text(1), u"LI");
  cell(0, u"ab", 2);
  cell(1, u"lI", 3);
  cell(2, u"cd", 2);
  EXPECT_EQ(cell_stroke_pairs(s_, line_.get()), 1);
  EXPECT_EQ(text(1), u"li");
  cell(0, u"Ab", 2);
  cell(1, u"lI", 3);
  cell(2, u"", PP_NO_ENTRY);
  EXPECT_EQ(cell_stroke_pairs(s_, line_.get()), 0) << "equal counts";
  EXPECT_EQ(text(1), u"lI");
}

TEST_F(LetterRulesTest, CapitalLOnlyWithTheSwitch) {
  cell(0, u"l", 4);
  line_->cur = 0;
  cell_l_to_L(s_, line_.get());
  EXPECT_EQ(text(0), u"l");
  line_->capital_l = 1;
  cell_l_to_L(s_, line_.get());
  EXPECT_EQ(text(0), u"L");
  EXPECT_TRUE(line_->cells[0].word_flags & 0x2000);
}

TEST_F(LetterRulesTest, TrimToLetters) {
  auto t = codes(u"(ab1).");
  text_trim_to_letters(s_, t.data(), 6);
  EXPECT_EQ(u16(t.data()), u"ab1");
  auto u = codes(u"(a)");
  text_trim_to_letters(s_, u.data(), 3);
  EXPECT_EQ(u16(u.data()), u"(a)") << "a single letter: unchanged";
}

}  // namespace

namespace {

TEST_F(LetterRulesTest, CaseChangesAndMarks) {
  // proposals: a small letter after two capitals, a capital after a small letter
  cell(0, u"AB", 2).decided_code = 'X';
  cell(1, u"c", 2).decided_code = 'y';
  cell(2, u"D", 2).decided_code = 'z';
  cell(3, u"e", 2);
  line_clear_proposals_at_case_change(s_, line_.get());
  EXPECT_EQ(line_->cells[0].decided_code, 'X');
  EXPECT_EQ(line_->cells[1].decided_code, 0);
  EXPECT_EQ(line_->cells[2].decided_code, 0);

  // a small twinless letter after two twinless capitals tallies the current cell's choice
  cell(0, u"AB", 2);
  cell(1, u"d", 2);
  line_->cell_count = 2;
  line_->cur = 1;
  cell_tally_case_break(s_, line_.get());
  EXPECT_EQ(tally_w8(s_, cand_get(2), 0), 1);
  line_->cur = 0;
  cell_tally_case_break(s_, line_.get());
  EXPECT_EQ(tally_w8(s_, cand_get(2), 0), 1) << "the break is not in the current cell";

  // an exclamation mark before a word
  cell(0, u"!", 1);
  cell(1, u"ab", 2);
  cell_exclamation_before_word(s_, line_.get(), 0);
  EXPECT_EQ(tally_w8(s_, cand_get(1), 0), 1);
  cell(1, u"a1", 2);
  cell_exclamation_before_word(s_, line_.get(), 0);
  EXPECT_EQ(tally_w8(s_, cand_get(1), 0), 1) << "not a word of letters";
}

}  // namespace
