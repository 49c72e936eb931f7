// The last case pass: letters alike in both cases (c o s u v w x z) take the case their height on
// the line gives, within what their word allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/line_case.h"
#include "engine/interface/tests/page_tables.h"

namespace {

constexpr uint16_t kSpace = 0x81FE, kLineEnd = 0x8100;

// One line of words: each letter a character of the given height on a common baseline; answers
// the stream (character numbers, spaces, a line end).
std::vector<uint16_t> line_of(PageTables &t, const std::vector<std::pair<std::string, std::vector<int>>> &words) {
  std::vector<uint16_t> stream;
  int x = 0;
  for (const auto &[text, heights] : words) {
    if (!stream.empty()) stream.push_back(kSpace);
    for (size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(char_result_add(t.chars, x, 100 - heights[i], x + 10, 100, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      CharResult *c = t.chr(n);
      c->text[0] = static_cast<uint16_t>(text[i]);
      c->text[1] = 0;
      stream.push_back(static_cast<uint16_t>(n));
      x += 12;
    }
  }
  stream.push_back(kLineEnd);
  return stream;
}

std::string text_of(PageTables &t, const std::vector<uint16_t> &stream) {
  std::string s;
  for (uint16_t w : stream) {
    if (w == kSpace) s += ' ';
    else if (w < 0x8000) s += static_cast<char>(t.chr(w)->text[0]);
  }
  return s;
}

TEST(LineCaseTest, TwinsTakeTheCaseOfTheirHeight) {
  struct Case {
    const char *name;
    std::string word;
    std::vector<int> heights;
    const char *expected;
  };
  // x-height 20 (a e m n r), capital height 30 (h l d and capitals without a twin).
  const Case cases[] = {
      {"capitals inside a small word", "fOUr", {30, 20, 20, 20}, "four"},
      {"a capital first letter measured small", "WeStern", {20, 20, 20, 30, 20, 20, 20}, "western"},
      {"a real capital keeps its case", "Sold", {30, 20, 30, 30}, "Sold"},
      {"a small first letter measured capital", "sold", {30, 20, 30, 30}, "Sold"},
      {"a small letter measured capital inside a small word", "cosy", {20, 30, 20, 20}, "cosy"},
      {"a word of capitals", "CoW", {30, 30, 30}, "COW"},
      {"between the two heights nothing is decided", "fOr", {30, 25, 20}, "fOr"},
      {"a word of one letter", "O", {20}, "O"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    const std::vector<uint16_t> stream =
        line_of(t, {{"mean", {20, 20, 20, 20}}, {"hill", {30, 30, 30, 30}}, {c.word, c.heights}, {"ran", {20, 20, 20}}});
    ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(text_of(t, stream), std::string("mean hill ") + c.expected + " ran");
  }
}

// Without two letters of each height the line has no measure, and nothing changes; a null store or
// stream is refused.
TEST(LineCaseTest, LinesWithoutAMeasureAreLeftAlone) {
  PageTables t;
  const std::vector<uint16_t> stream = line_of(t, {{"fOUr", {30, 20, 20, 20}}, {"mn", {20, 20}}});
  EXPECT_EQ(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
  EXPECT_EQ(text_of(t, stream), "fOUr mn");
  EXPECT_EQ(line_case_by_height(nullptr, stream.data(), stream.size()), -1);
  EXPECT_EQ(line_case_by_height(t.chars, nullptr, 0), -1);
}

}  // namespace
