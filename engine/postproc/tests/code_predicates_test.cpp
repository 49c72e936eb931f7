// Code predicates: the class-bit and code-class predicates on the generated decision tables, their
// answers for empty strings, mixed case with the French elision, stroke prefixes, the allowed-code
// choices, the class union of size-only letters with hyphens and of variant codes, and the
// neighbour links, searches and size comparisons of a cell.
#include <gtest/gtest.h>

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

// String predicates need only the session, while the neighbour and size tests also place cells on
// the fixture's line. Two shapes suffice, because those tests ask only whether two cells share an
// entry.
class CodePredicatesTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // A cell's text need not occur in its entry's list: later tests put "c" on entry 1, whose list
    // holds only "b". The entry number makes two cells the same shape, not their text.
    start({make_list({u"a"}), make_list({u"b"})}, {0, 1});
  }
  // The buffer made by codes() is a temporary that lives until the full expression ends, so its
  // pointer is valid for the whole call to f but not afterwards.
  int on(int (*f)(PpSession *, const uint16_t *), const std::u16string &t) { return f(s_, codes(t).data()); }
};

struct Case {
  const char *name;
  int (*f)(PpSession *, const uint16_t *);
  std::u16string text;
  int expected;
};

TEST_F(CodePredicatesTest, ClassBitPredicates) {
  // The "all" predicates hold for an empty string, whereas the "has", "last is" and "ends with"
  // ones fail, so a caller of the former must test for emptiness itself. For mixed case, "ABc" and
  // "aB" count but a leading capital as in "Abc" does not, and the hyphen in "a-B" keeps the two
  // cases apart.
  const Case cases[] = {
      {"all upper of empty", ustr_all_upper, u"", 1},
      {"all lower of empty", ustr_all_lower, u"", 1},
      {"all letters of empty", ustr_all_letters, u"", 1},
      {"all digits of empty", ustr_all_digits, u"", 1},
      {"all punct of empty", ustr_all_punct, u"", 1},
      {"has digit of empty", ustr_has_digit, u"", 0},
      {"has letter of empty", ustr_has_letter, u"", 0},
      {"has digit", ustr_has_digit, u"ab3", 1},
      {"all punct", ustr_all_punct, u".,;", 1},
      {"has symbol", ustr_has_symbol, u"a$", 1},
      {"symbols no letter: digits skipped", ustr_symbols_no_letter, u"3%", 1},
      {"symbols no letter: a letter", ustr_symbols_no_letter, u"%a", 0},
      {"symbols no letter: digits only", ustr_symbols_no_letter, u"33", 0},
      {"letter then digit", ustr_letter_then_digit, u"a-3", 1},
      {"digit then letter", ustr_letter_then_digit, u"3a", 0},
      {"capitalised Ab", ustr_capitalised, u"Ab", 1},
      {"capitalised AB", ustr_capitalised, u"AB", 0},
      {"capitalised aB", ustr_capitalised, u"aB", 0},
      {"capitalised 3A", ustr_capitalised, u"3A", 0},
      {"case break aB", ustr_case_break, u"aB", 1},
      {"case break Ab", ustr_case_break, u"Ab", 0},
      {"mixed ABc", ustr_mixed_case, u"ABc", 1},
      {"mixed Abc", ustr_mixed_case, u"Abc", 0},
      {"mixed aB", ustr_mixed_case, u"aB", 1},
      {"mixed a-B", ustr_mixed_case, u"a-B", 0},
      {"marks then letters", ustr_marks_then_letters, u"(\u00ABab", 1},
      {"marks then letters: a mark after", ustr_marks_then_letters, u"(a(", 0},
      {"letters then marks", ustr_letters_then_marks, u"ab!)", 1},
      {"letters then marks: a letter after", ustr_letters_then_marks, u"a!b", 0},
      {"last is letter of empty", ustr_last_is_letter, u"", 0},
      {"ends with hyphen of empty", ustr_ends_with_hyphen, u"", 0},
      {"stroke prefix l I 1", ustr_stroke_prefix, u"lI1", 1},
      {"stroke prefix of empty", ustr_stroke_prefix, u"", 0},
      {"stroke prefix with a letter after", ustr_stroke_prefix, u"lIa", 0},
      {"all class 16", ustr_all_class16, u"aemnr", 1},
      {"all class 8 or 64", ustr_all_class8_64, u"AbI", 1},
      {"all class 256", ustr_all_class256, u"gjqy", 1},
      {"all allowed twins", ustr_all_allowed, u"coS", 1},
      {"all allowed twins: a has none", ustr_all_allowed, u"ca", 0},
      {"currency", ustr_is_currency, u"\u00A3", 1},
      {"B like", ustr_is_B_like, u"\u0432", 1},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the name tells
  // which row failed.
  for (const Case &c : cases) EXPECT_EQ(on(c.f, c.text), c.expected) << c.name;
}

TEST_F(CodePredicatesTest, FrenchElisionKeepsCaseAfterArticles) {
  // The exemption needs both this language value and an article before the apostrophe: "x'A" stays
  // mixed here, and "l'A" is mixed again once the language is 1.
  r()->language = 3;
  EXPECT_EQ(on(ustr_mixed_case, u"l'A"), 0);
  EXPECT_EQ(on(ustr_mixed_case, u"x'A"), 1);
  r()->language = 1;
  EXPECT_EQ(on(ustr_mixed_case, u"l'A"), 1);
}

TEST_F(CodePredicatesTest, AllowedCodeChoices) {
  disallow({108, 73, 95});
  EXPECT_EQ(code_resolve_stroke(s_, 1, 31), 108) << "neither l nor I allowed: l";
  EXPECT_EQ(code_resolve_stroke(s_, 49, 31), 49);
  EXPECT_EQ(code_resolve_stroke(s_, 108, 31), 49) << "l not allowed: the digit one";
  EXPECT_EQ(code_resolve_stroke(s_, 2, 31), 103);
  // Both arguments are read and written: the disallowed 95 in b is overwritten with the allowed 45
  // from a. When neither is allowed, the answer is 0 and both keep their values.
  uint16_t a = 45, b = 95;
  EXPECT_EQ(codes_pick_allowed(s_, &a, &b), 1);
  EXPECT_EQ(b, 45);
  a = 95;
  b = 108;
  EXPECT_EQ(codes_pick_allowed(s_, &a, &b), 0) << "neither allowed";
  EXPECT_EQ(a, 95);
  EXPECT_EQ(b, 108);
  EXPECT_EQ(code_is_symbol(s_, 37), 1);
  // This differs from ustr_has_symbol, which accepts "a$" in the table above, so the two tests are
  // not interchangeable.
  EXPECT_EQ(code_is_symbol(s_, 36), 0) << "the dollar sign is no symbol here";
  EXPECT_EQ(code_is_symbol(s_, 31), 0);
  EXPECT_EQ(code_is_symbol(s_, 1), 0) << "the stroke resolves to a letter";
}

TEST_F(CodePredicatesTest, ClassUnion) {
  // The start value 0x40 is dropped from this result, while "aT" below keeps its start value: 16 |
  // 8 | 0x100.
  EXPECT_EQ(ustr_class_union(s_, codes(u"o-").data(), 0x40), 32) << "size-only letter and hyphen, whatever start";
  EXPECT_EQ(ustr_class_union(s_, codes(u"-o-").data(), 0), 32);
  // The mask checks the one bit that t adds and leaves the rest of the union open.
  EXPECT_EQ(ustr_class_union(s_, codes(u"ot").data(), 0) & 0x4000, 0x4000) << "t adds 0x4000";
  EXPECT_EQ(ustr_class_union(s_, codes(u"ae").data(), 0), 16);
  EXPECT_EQ(ustr_class_union(s_, codes(u"aT").data(), 0x100), 16 | 8 | 0x100);
  // A code of a variant group stands for the group's representative (the stroke code 1 for l).
  EXPECT_NE(ustr_class_union(s_, codes(std::u16string(1, char16_t(1))).data(), 0), 0);
}

TEST_F(CodePredicatesTest, NeighboursAndSearches) {
  // cells: A, separator, c, x, c(same shape as the current), o ; current cell 2
  cell(0, u"A", 0);
  cell(1, u"", PP_NO_ENTRY);
  cell(2, u"c", 1);
  cell(3, u"x", 0);
  cell(4, u"c", 1);
  cell(5, u"o", 0);
  line_->cur = 2;
  EXPECT_EQ(cell_link_neighbours(s_, line_.get()), 1);
  EXPECT_EQ(line_prev_index(line_.get()), -1) << "a separator is no neighbour";
  EXPECT_EQ(line_next_index(line_.get()), 3);
  EXPECT_EQ(line_->cells[2].own_next, 4) << "the cell's own link: index + 1";
  // Cell 0 has nothing before it and a separator after it, so no neighbour is linked and the
  // answer is 0.
  line_->cur = 0;
  EXPECT_EQ(cell_link_neighbours(s_, line_.get()), 0);

  line_->cur = 4;
  // The word bounds limit the twin search and must be set first. The word starts after the
  // separator, and its end, 6, is one past the last cell, 5.
  line_->word_start = 2;
  line_->word_end = 6;
  EXPECT_EQ(cell_find_twin_neighbours(s_, line_.get()), 1);
  EXPECT_EQ(line_prev_index(line_.get()), 3) << "the farthest match before, the same shape skipped";
  EXPECT_EQ(line_next_index(line_.get()), 5);
  // Cell 2 changes from entry 1, the current cell's own shape, to entry 0, so it is no longer
  // skipped and now matches along with cell 3.
  cell(2, u"x", 0);
  EXPECT_EQ(cell_find_twin_neighbours(s_, line_.get()), 1);
  EXPECT_EQ(line_prev_index(line_.get()), 2) << "two matches: the one nearer the word's start";
}

TEST_F(CodePredicatesTest, SizeComparisons) {
  cell(0, u"a", 0, 40, 88);
  cell(1, u"o", 1, 40, 88);
  cell(2, u"b", 0, 0, 128);
  line_->cur = 1;
  // The links are set by hand instead of by cell_link_neighbours, so each side can be made null in
  // turn. Cells 0 and 1 are both 88 high, and cell 2 is 128 high.
  line_->previous_cell = &line_->cells[0];
  line_->next_cell = nullptr;
  EXPECT_EQ(cell_not_taller(s_, line_.get()), 1);
  EXPECT_EQ(cell_shorter_than_neighbours(s_, line_.get()), 0);
  line_->next_cell = &line_->cells[2];
  EXPECT_EQ(cell_shorter_than_neighbours(s_, line_.get()), 0) << "the previous one is as tall";
  // A null neighbour is left out of the comparison: only cell 2 remains, and 88 is less than 128.
  // With cell 0 linked, its equal height was enough to make the answer 0.
  line_->previous_cell = nullptr;
  EXPECT_EQ(cell_shorter_than_neighbours(s_, line_.get()), 1);
  EXPECT_EQ(cell_not_below_neighbours(s_, line_.get()), 1) << "top 40 lies below the neighbour's top 0";
  // Only the top moves, from 0 to 60, which puts the current cell's top 20 units above it.
  line_->cells[2].top_relative = 60;
  EXPECT_EQ(cell_not_below_neighbours2(s_, line_.get()), 0) << "top 40 stands more than tol above top 60";
  line_->cells[2].cell_height = 0;
  EXPECT_EQ(cell_not_taller(s_, line_.get()), 0) << "a neighbour of height 0";
}

}  // namespace
