// A group of three figures after a thousands comma: which path steps hold one that was misread
// (the comma in a cell of its own or in the group's first), and where its ink is cut into
// figures.
#include "engine/recognition/figure_groups.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A step of `width` columns after a blank of `gap`, reading `best` with its first figure
// `behind` its best (-1 none); a best "," or `comma_near` offers a comma near its best.
struct StepSpec {
  int gap, width, best, behind;
  bool comma_near = false;
};

std::vector<FigureStep> steps_of(const std::vector<StepSpec> &specs) {
  std::vector<FigureStep> steps;
  int x = 0;
  for (const StepSpec &s : specs) {
    FigureStep f;
    f.left = x + s.gap;
    f.right = f.left + s.width;
    f.best = s.best;
    f.figure_behind = s.behind;
    f.comma = s.best == ',' || s.comma_near;
    x = f.right;
    steps.push_back(f);
  }
  return steps;
}

constexpr int kMany = 0;  // a best reading of several codes

// A word's steps, the group's first step a finder should answer for them (-1 none) and the
// figure width it should set.
struct GroupCase {
  const char *name;
  std::vector<StepSpec> steps;
  int group, figure_width;
};

template <size_t N>
void expect_groups(int (*find)(const std::vector<FigureStep> &, int *), const GroupCase (&cases)[N]) {
  for (const GroupCase &c : cases) {
    SCOPED_TRACE(c.name);
    int width = 0;
    EXPECT_EQ(find(steps_of(c.steps), &width), c.group);
    if (c.group >= 0) {
      EXPECT_EQ(width, c.figure_width);
    }
  }
}

TEST(FigureGroupAfterComma, FindsAMisreadGroupOfThreeFiguresToTheWordsEnd) {
  const StepSpec two{0, 13, '2', 0}, zero_as_o{2, 14, 'o', 0}, comma{1, 4, ',', -1};
  const GroupCase cases[] = {
      // "20,CO)": halves of zeros and a cell across two of them.
      {"halves and a cell of two", {two, zero_as_o, comma, {2, 7, 'c', -1}, {1, 26, kMany, -1}, {2, 7, ')', -1}}, 3, 14},
      // "20,ocX¥": three touching zeros read as one cell of several letters.
      {"one cell of letters", {two, zero_as_o, comma, {0, 42, kMany, -1}}, 3, 14},
      // "20,tXX1": the comma reads a quote first, a comma just behind it.
      {"a comma behind a quote",
       {two, zero_as_o, {1, 4, '\'', -1, true}, {2, 4, 't', -1}, {3, 11, 'x', -1}, {4, 10, 'x', -1}, {4, 4, '1', 0}},
       3, 14},
      // "$20,CO)": a sign before the figures does not matter.
      {"a sign before", {{0, 8, '$', -1}, two, zero_as_o, comma, {2, 20, 'C', -1}, {1, 21, 'O', -1}}, 4, 14},
      // "10,xx": the 1 is narrow, the widest figure sets the width.
      {"a narrow 1 before", {{0, 5, '1', 0}, zero_as_o, comma, {2, 20, 'x', -1}, {1, 21, 'x', -1}}, 3, 14},
      // Nothing to mend: "20,000" read as three figures.
      {"three figures read", {two, zero_as_o, comma, {2, 14, '0', -1}, {0, 14, '0', -1}, {0, 14, '0', -1}}, -1, 0},
      // Too narrow ("20,c") or too wide ("20,oooo") for three figures.
      {"one figure wide", {two, zero_as_o, comma, {2, 14, 'c', -1}}, -1, 0},
      {"four figures wide", {two, zero_as_o, comma, {2, 56, kMany, -1}}, -1, 0},
      // A comma between words of letters, or after letters whose figure reading is far behind.
      {"no figures before", {{0, 14, 'a', -1}, comma, {2, 42, kMany, -1}}, -1, 0},
      {"a quote, no comma", {two, zero_as_o, {1, 4, '\'', -1}, {2, 42, kMany, -1}}, -1, 0},
      {"figure readings far behind", {{0, 14, 'I', 40}, {0, 14, 'o', 20}, comma, {2, 42, kMany, -1}}, -1, 0},
      {"a comma ending the word", {two, zero_as_o, comma}, -1, 0},
      {"a comma first", {comma, {2, 42, kMany, -1}}, -1, 0},
  };
  expect_groups(figure_group_after_comma, cases);
}

TEST(FigureGroupTouchingComma, FindsAGroupWhoseCommaLiesInItsFirstCell) {
  const StepSpec two{0, 13, '2', 0}, zero{2, 14, '0', 0}, slash{2, 8, '/', -1}, half{0, 6, ')', -1};
  const GroupCase cases[] = {
      // "20/300": the comma and the first zero's left read "/", its right ")".
      {"a comma in a cell with half a zero", {two, zero, slash, half, zero, zero}, 2, 14},
      {"a sign before the figures", {{0, 8, '$', -1}, two, zero, slash, half, zero, zero}, 3, 14},
      {"a comma offered in the group", {two, zero, {2, 8, '/', -1, true}, half, zero, zero}, -1, 0},
      {"every step a figure", {two, zero, {2, 14, '3', 0}, zero, zero}, -1, 0},
      {"two figures wide", {two, zero, slash, {0, 14, '0', 0}}, -1, 0},
      {"four figures wide", {two, zero, slash, half, zero, zero, zero}, -1, 0},
      {"letters first", {{0, 14, 'a', -1}, {0, 14, 'b', -1}, slash, half, zero, zero}, -1, 0},
      // "of 20/300" segmented as one word, its o read "0": the span after "0" is far too wide.
      {"a figure before a word's letters", {{0, 14, '0', 0}, {2, 11, 'f', -1}, two, zero, slash, half, zero, zero}, 4,
       14},
      {"a light zero read o first", {two, {2, 14, 'o', 0}, slash, half, zero, zero}, -1, 0},
  };
  expect_groups(figure_group_touching_comma, cases);
}

TEST(FigureGroupCommaPart, FindsTheFiguresAfterACommaPartedByWhite) {
  // A span's ink: `lead` blank columns, a run of `mark` columns, `gap` blank ones, then `figures`
  // columns of ink; figures 14 wide.
  auto ink = [](int lead, int mark, int gap, int figures) {
    std::vector<int> v(size_t(lead), 0);
    v.insert(v.end(), size_t(mark), 3);
    v.insert(v.end(), size_t(gap), 0);
    v.insert(v.end(), size_t(figures), 9);
    return v;
  };
  struct Case {
    const char *name;
    std::vector<int> ink;
    int answer, mark_end;
  };
  const Case cases[] = {
      {"a comma, white and three figures", ink(0, 4, 2, 42), 6, 4},
      {"blank columns before the comma", ink(2, 3, 1, 42), 6, 5},
      {"a comma touching the figures", ink(0, 4, 0, 42), -1, 0},
      {"a mark wider than half a figure", ink(0, 8, 2, 42), -1, 0},
      {"two figures after it", ink(0, 4, 2, 28), -1, 0},
      {"four figures after it", ink(0, 4, 2, 56), -1, 0},
      {"no ink after it", ink(0, 4, 2, 0), -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int mark_end = 0;
    EXPECT_EQ(figure_group_comma_part(c.ink, 14, &mark_end), c.answer);
    if (c.answer >= 0) {
      EXPECT_EQ(mark_end, c.mark_end);
    }
  }
  int mark_end = 0;
  EXPECT_EQ(figure_group_comma_part(ink(0, 4, 2, 42), 0, &mark_end), -1);
  EXPECT_EQ(figure_group_comma_part(ink(0, 4, 2, 42), 14, nullptr), -1);
}

TEST(FigureGroupColumns, CutsAtTheThinnestColumnNearEachThird) {
  struct Case {
    const char *name;
    std::vector<int> ink;
    int figure_width, first, second, answer;
  };
  // Three touching zeros of 10 columns: thin where they meet, at columns 9 and 21.
  std::vector<int> touching(30, 8);
  touching[9] = touching[21] = 2;
  // The same with a blank column near the start, outside a quarter figure of the third.
  std::vector<int> blank_far = touching;
  blank_far[3] = 0;
  const Case cases[] = {
      {"where the zeros meet", touching, 10, 9, 21, 0},
      {"a blank far from the thirds", blank_far, 10, 9, 21, 0},
      {"even ink: at the thirds", std::vector<int>(30, 5), 10, 10, 20, 0},
      {"too narrow to cut", std::vector<int>(5, 5), 10, 0, 0, -1},
      {"no figure width", std::vector<int>(30, 5), 0, 0, 0, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int columns[2] = {};
    ASSERT_EQ(figure_group_columns(c.ink, c.figure_width, columns), c.answer);
    if (c.answer != 0) continue;
    EXPECT_EQ(columns[0], c.first);
    EXPECT_EQ(columns[1], c.second);
  }
}

}  // namespace
