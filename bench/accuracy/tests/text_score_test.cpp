// The page benches' scores: what folding makes equal, and how words in any order and numbers
// are counted.
#include <gtest/gtest.h>

#include <string>

#include "bench/accuracy/text_score.h"

namespace {

using text_score::score_page;

TEST(TextScore, FoldingMakesTypographicFormsEqual) {
  struct Case {
    std::u32string a, b;
  };
  const Case cases[] = {
      {U"  one\n\ttwo\r\n three \f", U"one two three"},
      {U"\uFB01nd \uFB02at e\uFB00ort o\uFB03ce ba\uFB04e", U"find flat effort office baffle"},
      {U"\u2018it\u2019s\u2019 \u201Cso\u201D", U"'it's' \"so\""},
      {U"1990\u20131995 \u2014 a\u2212b pre\u00ADset", U"1990-1995 - a-b preset"},
      {U"no\u00A0break", U"no break"},
  };
  for (const Case &c : cases) {
    const auto s = score_page(c.b, c.a);
    EXPECT_EQ(s.char_errors, 0u) << std::string(c.b.begin(), c.b.end());
    EXPECT_EQ(s.word_errors, 0u);
  }
}

TEST(TextScore, WordsInAnyOrderUseEachReadWordOnce) {
  // Columns read in the other order: every word found, the order wrong.
  const auto swapped = score_page(U"left column right column", U"right column left column");
  EXPECT_EQ(swapped.words, 4u);
  EXPECT_EQ(swapped.bag_found, 4u);
  EXPECT_GT(swapped.word_errors, 0u);
  // One "the" read cannot stand for two in the truth.
  const auto once = score_page(U"the cat and the dog", U"the cat and dog");
  EXPECT_EQ(once.bag_found, 4u);
}

TEST(TextScore, NumbersAreFoundWithoutTheirPunctuation) {
  const auto s = score_page(U"(1,204) rose 4.2%. Total: 9,037.", U"1,204 rose 4.2% Total 9,037 7");
  EXPECT_EQ(s.numbers, 3u);
  EXPECT_EQ(s.numbers_found, 3u);
}

TEST(TextScore, FiguresOfLostAndOverlongReadings) {
  const auto lost = score_page(U"some text", U" \n ");
  EXPECT_EQ(lost.lost, 1);
  EXPECT_DOUBLE_EQ(lost.char_pc(), 0.0);
  // A reading much longer than its truth scores 0 %, never below.
  const auto overlong = score_page(U"ab", U"xxxxxxxxxx yyyyyyyy");
  EXPECT_DOUBLE_EQ(overlong.char_pc(), 0.0);
  EXPECT_DOUBLE_EQ(overlong.word_pc(), 0.0);
  text_score::TextFigures sum;
  sum.add(score_page(U"abcd", U"abcd"));
  sum.add(score_page(U"abcd", U"abxd"));
  EXPECT_EQ(sum.pages, 2);
  EXPECT_DOUBLE_EQ(sum.char_pc(), 87.5);
}

}  // namespace
