// The last passes over the final stream: letters alike in both cases (c o s u v w x z) take the
// case their height on the line gives, within what their word allows; a mark where a line-end
// hyphen stands is a hyphen; a rare character inside a word of plain letters gives way to a
// plain alternative that scores near it; a word the dictionary does not hold becomes the one
// word that touching or broken print explains, or that the characters' near alternatives make;
// a capital read for a stroke inside a sentence becomes small; a mark ending a word is told by
// where it stands on the baseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/line_case.h"
#include "engine/interface/tests/page_tables.h"

namespace {

constexpr uint16_t kSpace = 0x81FE, kLineEnd = 0x8100;

// A line of words whose characters may hold several letters: each (text, height) on a common
// baseline at 100; answers the stream.
using Cell = std::pair<std::string, int>;
std::vector<uint16_t> cells_line(PageTables &t, const std::vector<std::vector<Cell>> &words) {
  std::vector<uint16_t> stream;
  int x = 0;
  for (const auto &word : words) {
    if (!stream.empty()) stream.push_back(kSpace);
    for (const auto &[text, height] : word) {
      const int width = 12 * static_cast<int>(text.size());
      EXPECT_EQ(char_result_add(t.chars, x, 100 - height, x + width - 2, 100, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      std::copy(text.begin(), text.end(), t.chr(n)->text);
      t.chr(n)->text[text.size()] = 0;
      stream.push_back(static_cast<uint16_t>(n));
      x += width;
    }
  }
  stream.push_back(kLineEnd);
  return stream;
}

// One line of words: each letter a character of the given height on a common baseline; answers
// the stream (character numbers, spaces, a line end).
std::vector<uint16_t> line_of(PageTables &t, const std::vector<std::pair<std::string, std::vector<int>>> &words) {
  std::vector<std::vector<Cell>> cells;
  for (const auto &[text, heights] : words) {
    cells.emplace_back();
    for (size_t i = 0; i < text.size(); ++i) cells.back().emplace_back(std::string(1, text[i]), heights[i]);
  }
  return cells_line(t, cells);
}

std::string text_of(PageTables &t, const std::vector<uint16_t> &stream) {
  std::string s;
  for (uint16_t w : stream) {
    if (w == kSpace) s += ' ';
    else if (w < 0x8000) s += static_cast<char>(t.chr(w)->text[0]);
  }
  return s;
}

// A mark's box: its top, bottom and width.
struct MarkBox {
  int top, bottom, width;
};

// A line of words "mean" each ending in a mark: three full stops (6 by 6 on the baseline at 100),
// then `others` marks read `other` with box `other_box`, then one read `last` with `last_box`;
// the marks in that order (stream filled in).
std::vector<CharResult *> marks_line(PageTables &t, std::vector<uint16_t> &stream, int others, char other,
                                     MarkBox other_box, char last, MarkBox last_box) {
  std::vector<std::pair<std::string, std::vector<int>>> words;
  for (int i = 0; i < 3; ++i) words.push_back({"mean.", {20, 20, 20, 20, 20}});
  for (int i = 0; i < others; ++i) words.push_back({std::string("mean") + other, {20, 20, 20, 20, 20}});
  words.push_back({std::string("mean") + last, {20, 20, 20, 20, 20}});
  stream = line_of(t, words);
  std::vector<CharResult *> marks;
  for (uint16_t w : stream)
    if (w < 0x8000 && (t.chr(w)->text[0] == '.' || t.chr(w)->text[0] == ',')) marks.push_back(t.chr(w));
  EXPECT_EQ(marks.size(), static_cast<size_t>(3 + others + 1));
  for (size_t i = 0; i < marks.size(); ++i) {
    const MarkBox b = i + 1 == marks.size() ? last_box : i < 3 ? MarkBox{94, 100, 6} : other_box;
    marks[i]->top = static_cast<int16_t>(b.top);
    marks[i]->bottom = static_cast<int16_t>(b.bottom);
    marks[i]->right = static_cast<int16_t>(marks[i]->left + b.width);
  }
  return marks;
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
      {"the capital of a second word set together", "Documentcommand",
       {30, 20, 20, 20, 20, 20, 20, 26, 30, 20, 20, 20, 20, 20, 30}, "DocumentCommand"},
      {"the same twin at the x-height", "Documentcommand",
       {30, 20, 20, 20, 20, 20, 20, 26, 20, 20, 20, 20, 20, 20, 30}, "Documentcommand"},
      {"the same in a word starting small", "documentcommand",
       {30, 20, 20, 20, 20, 20, 20, 26, 30, 20, 20, 20, 20, 20, 30}, "documentcommand"},
      {"the same ending the word", "Toc", {30, 20, 30}, "Toc"},
      {"a word of capitals", "CoW", {30, 30, 30}, "COW"},
      {"between the two heights nothing is decided", "fOr", {30, 25, 20}, "fOr"},
      {"a capital starting a word inside a sentence, below the middle", "Sold", {24, 20, 30, 30}, "sold"},
      {"above the middle it keeps its case", "Sold", {26, 20, 30, 30}, "Sold"},
      {"a word of one letter", "O", {20}, "O"},
      {"a small first letter measured capital after a quote", "'sold", {30, 30, 20, 30, 30}, "'Sold"},
      {"a capital after a quote, inside a sentence, below the middle", "'Sold", {30, 24, 20, 30, 30}, "'sold"},
      {"one letter after a quote", "'O", {30, 20}, "'O"},
      {"zeros between small letters at the x-height", "sm00th", {20, 20, 20, 20, 30, 30}, "smooth"},
      {"zeros as tall as figures", "sm00th", {20, 20, 30, 30, 30, 30}, "sm00th"},
      {"a zero ending a word", "ran0", {20, 20, 20, 20}, "ran0"},
      {"a zero in a word of capitals", "WIP0", {30, 30, 30, 30}, "WIPO"},
      {"the same with a small twin and a closing mark", "wIP0)", {30, 30, 30, 30, 34}, "WIPO)"},
      {"a zero beside another figure", "AB10", {30, 30, 30, 30}, "AB10"},
      {"a zero after one capital", "B0", {30, 30}, "B0"},
      {"a zero beside a small letter", "AB0c", {30, 30, 30, 20}, "AB0c"},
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

// After a sentence's end a capital twin between the two heights starts the next sentence, and a
// small twin above the middle of them is a capital.
TEST(LineCaseTest, CapitalTwinsStartSentences) {
  struct Case {
    const char *word;
    std::vector<int> heights;
    const char *expected;
  };
  const Case cases[] = {
      {"Sold", {24, 20, 30, 30}, "Sold"},
      {"sold", {26, 20, 30, 30}, "Sold"},
      {"sold", {24, 20, 30, 30}, "sold"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + std::to_string(c.heights[0]));
    PageTables t;
    const std::vector<uint16_t> stream =
        line_of(t, {{"mean", {20, 20, 20, 20}}, {"hill.", {30, 30, 30, 30, 4}}, {c.word, c.heights}});
    ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(text_of(t, stream), std::string("mean hill. ") + c.expected);
  }
}

// A capital C or O is wider than a small o or e: a first C or O inside a sentence, short of a
// capital's full height yet above the middle, that is narrower than such a letter of its own word
// is small. Every letter is 10 wide; the first one's width is the case's.
TEST(LineCaseTest, NarrowRoundCapitalsInsideSentences) {
  struct Case {
    const char *name;
    const char *before;  // the word before
    const char *word;
    int height, width;   // the first letter's; x-height 20, capital height 30
    const char *expected;
  };
  const Case cases[] = {
      {"narrower than its o", "hill", "Cover", 26, 7, "cover"},
      {"narrower than its e", "hill", "Over", 26, 7, "over"},
      {"as wide as its o", "hill", "Cover", 26, 10, "Cover"},
      {"a capital's full height", "hill", "Cover", 28, 7, "Cover"},
      {"starting a sentence", "hill.", "Cover", 26, 7, "Cover"},
      {"no round letter beside it", "hill", "Cur", 26, 7, "Cur"},
      {"another twin", "hill", "Sore", 26, 7, "Sore"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    const std::string before = c.before, word = c.word;
    std::vector<int> word_heights(word.size(), 20);
    word_heights[0] = c.height;
    const std::vector<uint16_t> stream = line_of(
        t, {{"mean", {20, 20, 20, 20}}, {before, std::vector<int>(before.size(), 30)}, {word, word_heights}});
    CharResult *first = t.chr(stream[6 + before.size()]);
    first->right = static_cast<int16_t>(first->left + c.width);
    ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(text_of(t, stream), "mean " + before + " " + c.expected);
  }
}

// A character holding a touching pair of small letters counts as small letters of the word.
TEST(LineCaseTest, TouchingPairsCountAsSmallLetters) {
  PageTables t;
  const std::vector<uint16_t> stream =
      line_of(t, {{"mean", {20, 20, 20, 20}}, {"hill", {30, 30, 30, 30}}, {"Sxx", {20, 30, 30}}});
  CharResult *pair = t.chr(stream[11]), *other = t.chr(stream[12]);
  pair->text[0] = 't', pair->text[1] = 'i', pair->text[2] = 0;
  other->text[0] = 'l', other->text[1] = 'l', other->text[2] = 0;
  ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
  EXPECT_EQ(t.chr(stream[10])->text[0], 's');
}

// A p descends below the baseline: one standing on it and reaching above the middle of the
// x-height and the capital height starts its word as P. A Y stands on it: one after a word's first
// letter, in a word with a small letter, that reaches a quarter of the x-height below it is y.
TEST(LineCaseTest, LettersThatDescendTakeTheirCaseFromTheBaseline) {
  struct Case {
    const char *word;
    size_t at;        // the letter whose box is given
    int top, bottom;  // its box; baseline 100, x-height 20, capital height 30
    const char *expected;
  };
  const Case cases[] = {
      {"please", 0, 70, 100, "Please"}, {"please", 0, 74, 100, "Please"}, {"please", 0, 80, 108, "please"},
      {"please", 0, 72, 108, "please"}, {"please", 0, 78, 100, "please"},
      {"asYzan", 2, 80, 107, "asyzan"},  {"asYzan", 2, 70, 100, "asYzan"},  {"asYzan", 2, 80, 104, "asYzan"},
      {"Yzan", 0, 80, 107, "Yzan"},      {"ASYZ", 2, 80, 107, "ASYZ"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + std::to_string(c.top) + " " + std::to_string(c.bottom));
    PageTables t;
    const std::string word = c.word;
    std::vector<int> heights(word.size(), 20);
    for (size_t i = 0; i < word.size(); ++i)
      if (std::isupper(static_cast<unsigned char>(word[i])) || word[i] == 'l') heights[i] = 30;
    const std::vector<uint16_t> stream =
        line_of(t, {{"mean", {20, 20, 20, 20}}, {"hill", {30, 30, 30, 30}}, {word, heights}});
    CharResult *p = t.chr(stream[10 + c.at]);
    p->top = static_cast<int16_t>(c.top), p->bottom = static_cast<int16_t>(c.bottom);
    ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(text_of(t, stream), std::string("mean hill ") + c.expected);
  }
}

// In a word of capitals a small twin as tall as the word's capitals is a capital, on a line of
// capitals too, which has no x-height; a small letter measured small, a word of one other capital
// and a word with a small letter that has no twin keep theirs.
TEST(LineCaseTest, TwinsInWordsOfCapitals) {
  PageTables t;
  const std::vector<uint16_t> stream = line_of(t, {{"IN", {30, 30}},
                                                   {"cOURT", {30, 30, 30, 30, 30}},
                                                   {"MARsH", {30, 30, 30, 29, 30}},
                                                   {"URLs", {30, 30, 30, 20}},
                                                   {"CDs", {30, 30, 30}},
                                                   {"HEs", {30, 30, 30}},
                                                   {"NEsa", {30, 30, 30, 30}}});
  ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
  EXPECT_EQ(text_of(t, stream), "IN COURT MARSH URLs CDs HES NEsa");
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

std::string cells_text(PageTables &t, const std::vector<uint16_t> &stream) {
  std::string s;
  for (uint16_t w : stream) {
    if (w == kSpace) s += ' ';
    for (int k = 0; w < 0x8000 && k < CHAR_TEXT_SLOTS && t.chr(w)->text[k] != 0; ++k)
      s += static_cast<char>(t.chr(w)->text[k]);
  }
  return s;
}

// A capital twin read together with other letters in one character is small when the character
// stands no higher than a small letter would: by its height when all its letters are of x-height
// shape, by its top when it holds a taller letter. Such a character is never made a capital.
TEST(LineCaseTest, TwinsReadWithOtherLetters) {
  struct Case {
    const char *name;
    std::vector<Cell> word;
    const char *expected;
  };
  // x-height 20 (a e m n r), capital height 30 (h l d).
  const Case cases[] = {
      {"x-height letters at the x-height", {{"Sc", 20}, {"h", 30}, {"o", 20}, {"ol", 30}}, "school"},
      {"inside a sentence, below the middle", {{"Us", 24}, {"e", 20}}, "use"},
      {"inside a sentence, above the middle", {{"Us", 26}, {"e", 20}}, "Use"},
      {"a capital's height", {{"Sc", 30}, {"h", 30}, {"o", 20}, {"ol", 30}}, "School"},
      {"with a taller letter, its top at the x-height", {{"vi", 30}, {"sit", 30}, {"Ots", 20}}, "visitots"},
      {"with a taller letter, reaching above", {{"vi", 30}, {"sit", 30}, {"Ots", 30}}, "visitOts"},
      {"no small letter in the word", {{"OS", 20}}, "OS"},
      {"a small twin measured tall stays", {{"sc", 30}, {"h", 30}, {"o", 20}, {"ol", 30}}, "school"},
      {"a mark in the character", {{"S.", 20}, {"e", 20}}, "S.e"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    const std::vector<uint16_t> stream = cells_line(
        t, {{{"m", 20}, {"e", 20}, {"a", 20}, {"n", 20}}, {{"h", 30}, {"i", 30}, {"l", 30}, {"l", 30}}, c.word});
    ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(cells_text(t, stream), std::string("mean hill ") + c.expected);
  }
}

// A line whose letters touch, with fewer than two single letters of a height, is measured on the
// characters that hold them: x-height letters and small twins, letters with an ascender and no
// descender.
TEST(LineCaseTest, TouchingLettersMeasureTheLine) {
  const std::vector<Cell> soup = {{"s", 20}, {"O", 20}, {"U", 20}, {"p", 20}};
  PageTables t;
  std::vector<uint16_t> stream =
      cells_line(t, {{{"th", 30}, {"e", 20}}, {{"me", 20}, {"an", 20}}, {{"bo", 30}, {"ld", 30}}, soup});
  ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
  EXPECT_EQ(cells_text(t, stream), "the mean bold soup");
  // A character with a descender measures no capital height.
  PageTables u;
  stream = cells_line(u, {{{"th", 30}, {"e", 20}}, {{"me", 20}, {"an", 20}}, {{"hy", 30}}, soup});
  ASSERT_GE(line_case_by_height(u.chars, stream.data(), stream.size()), 0);
  EXPECT_EQ(cells_text(u, stream), "the mean hy sOUp");
}

// A word's first character read as m, as tall as a capital and wider than an M is, is Th; an M
// read small keeps its reading, as does a tall m inside a word.
TEST(LineCaseTest, TallWideFirstMIsTh) {
  struct Case {
    const char *name;
    const char *word;
    int width_of_m;  // the m's box; capital height 30
    const char *expected;
  };
  const Case cases[] = {
      {"Th touching", "me", 36, "The"},
      {"an M no wider than tall", "me", 30, "me"},
      {"a tall m inside a word", "em", 36, "em"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    const int m_at = c.word[0] == 'm' ? 0 : 1;
    const std::vector<uint16_t> stream =
        line_of(t, {{"mean", {20, 20, 20, 20}}, {"hill", {30, 30, 30, 30}}, {c.word, {m_at == 0 ? 30 : 20, m_at == 1 ? 30 : 20}}});
    CharResult *m = t.chr(stream[10 + m_at]);
    m->right = static_cast<int16_t>(m->left + c.width_of_m);
    ASSERT_GE(line_case_by_height(t.chars, stream.data(), stream.size()), 0);
    std::string text;
    for (int k = 10; k < 12; ++k)
      for (int i = 0; i < CHAR_TEXT_SLOTS && t.chr(stream[k])->text[i] != 0; ++i) text += static_cast<char>(t.chr(stream[k])->text[i]);
    EXPECT_EQ(text, c.expected);
  }
}

// The last mark of a line's last word becomes a hyphen when it lies halfway up the small
// letters, no taller than wide, and the next line goes on with a small letter.
TEST(LineCaseTest, LineEndMarksWhereHyphensStandAreHyphens) {
  struct Case {
    const char *name;
    int top, bottom, width;  // the mark's box; small letters stand from 80 to 100
    const char *next;
    const char *expected;
  };
  const Case cases[] = {
      {"a hyphen read as an apostrophe", 88, 92, 8, "rant", "mean igno-\nrant"},
      {"an apostrophe stands high", 78, 86, 3, "rant", "mean igno'\nrant"},
      {"a comma stands low", 96, 104, 3, "rant", "mean igno'\nrant"},
      {"a bar taller than wide", 84, 96, 3, "rant", "mean igno'\nrant"},
      {"the next line starts a sentence", 88, 92, 8, "Rant", "mean igno'\nRant"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream = line_of(t, {{"mean", {20, 20, 20, 20}}, {"igno'", {20, 20, 20, 20, 8}}});
    CharResult *mark = t.chr(stream[stream.size() - 2]);
    mark->top = static_cast<int16_t>(c.top);
    mark->bottom = static_cast<int16_t>(c.bottom);
    mark->right = static_cast<int16_t>(mark->left + c.width);
    const std::vector<uint16_t> next = line_of(t, {{c.next, {20, 20, 20, 20}}});
    stream.insert(stream.end(), next.begin(), next.end());
    ASSERT_GE(line_end_hyphens(t.chars, stream.data(), stream.size()), 0);
    std::string text;
    for (size_t i = 0; i + 1 < stream.size(); ++i)
      text += stream[i] == kLineEnd ? '\n' : stream[i] == kSpace ? ' ' : static_cast<char>(t.chr(stream[i])->text[0]);
    EXPECT_EQ(text, c.expected);
  }
  EXPECT_EQ(line_end_hyphens(nullptr, nullptr, 0), -1);
}

// A mark ending a word is told by where it stands: a full stop on the baseline, a comma hanging
// below it, whatever worn print made the recogniser read. A comma one pixel deep before a word
// that starts with a capital ends a sentence.
TEST(LineCaseTest, MarksAtWordEndsByWhereTheyStand) {
  struct Case {
    const char *name;
    const char *word;  // the second word; its character '#' is the mark
    char read;         // what the recogniser read the mark as
    int top, bottom, width;  // the mark's box; small letters stand from 80 to 100
    const char *expected;
    bool touching = false;  // every letter read together with a neighbour (heavy print)
    const char *first = "came";  // the first word
    const char *next = nullptr;  // a third word, after the mark
  };
  const Case cases[] = {
      {"a comma whose tail wore away", "mean#", '.', 92, 102, 6, "came mean,"},
      {"a band of round letters only", "sous#", ',', 94, 99, 5, "cows sous.", false, "cows"},
      {"a comma hanging, a band of round letters", "sous#", '.', 92, 102, 6, "cows sous,", false, "cows"},
      {"a worn comma where letters read in pairs", "mean#", '.', 92, 102, 6, "came mean,", true},
      {"a comma read as a letter", "mean#", 't', 93, 104, 5, "came mean,"},
      {"a full stop read as a comma", "mean#", ',', 94, 99, 5, "came mean."},
      {"a full stop read as a plus", "mean#", '+', 93, 100, 6, "came mean."},
      {"a full stop read as a hyphen", "mean#", '-', 97, 100, 4, "came mean."},
      {"a comma's tail above the baseline", "mean#", ',', 92, 100, 4, "came mean,"},
      {"one pixel deep a full stop stays", "mean#", '.', 94, 101, 6, "came mean."},
      {"one pixel deep a comma stays", "mean#", ',', 93, 101, 5, "came mean,"},
      {"one pixel deep before a capital", "mean#", ',', 93, 101, 5, "came mean. Some", false, "came", "Some"},
      {"one pixel deep before a small letter", "mean#", ',', 93, 101, 5, "came mean, some", false, "came", "some"},
      {"a hanging comma before a capital", "mean#", ',', 92, 102, 6, "came mean, Some", false, "came", "Some"},
      {"one pixel deep, a tall doubtful mark", "mean#", '+', 92, 101, 5, "came mean,"},
      {"one pixel deep, a round doubtful mark", "mean#", '+', 94, 101, 6, "came mean."},
      {"a hyphen stands halfway up", "mean#", '-', 88, 92, 8, "came mean-"},
      {"a letter as tall as the small letters", "mean#", 'o', 80, 100, 10, "came meano"},
      {"too wide for a mark", "mean#", '+', 93, 100, 12, "came mean+"},
      {"a subscript figure", "mean#", '2', 92, 103, 6, "came mean2"},
      {"inside a word", "me#an", '+', 93, 100, 6, "came me+an"},
      {"after another mark", "mean)#", '+', 93, 100, 6, "came mean)+"},
      {"before a closing quote", "mean#\"", '+', 93, 100, 6, "came mean.\""},
      {"alone after a word", "#", '+', 93, 100, 6, "came ."},
      {"a semicolon read as a colon", "mean#", ':', 80, 103, 5, "came mean;"},
      {"a colon read as a semicolon", "mean#", ';', 81, 100, 5, "came mean:"},
      {"a colon one pixel deep stays", "mean#", ':', 80, 101, 5, "came mean:"},
      {"a comma read as a semicolon", "mean#", ';', 93, 104, 5, "came mean,"},
      {"a full stop read as a colon", "mean#", ':', 94, 100, 6, "came mean."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::string word = c.word;
    const size_t at = word.find('#');
    word[at] = c.read;
    std::vector<int> heights(word.size(), 20);
    std::vector<std::pair<std::string, std::vector<int>>> words = {{c.first, {20, 20, 20, 20}}, {word, heights}};
    const size_t after = c.next != nullptr ? std::string(c.next).size() + 1 : 0;  // the third word and its space
    if (c.next != nullptr) words.push_back({c.next, std::vector<int>(after - 1, 20)});
    std::vector<uint16_t> stream = line_of(t, words);
    const size_t mark_at = stream.size() - 1 - after - word.size() + at;
    CharResult *mark = t.chr(stream[mark_at]);
    mark->top = static_cast<int16_t>(c.top);
    mark->bottom = static_cast<int16_t>(c.bottom);
    mark->right = static_cast<int16_t>(mark->left + c.width);
    if (word.back() == '"') {  // a closing quote stands high
      t.chr(stream[stream.size() - 2])->bottom = 88;
    }
    for (size_t i = 0; c.touching && i < stream.size(); ++i)
      if (i != mark_at && stream[i] < 0x8000) t.chr(stream[i])->text[1] = t.chr(stream[i])->text[0];
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(text_of(t, stream), c.expected);
  }
  EXPECT_EQ(line_marks_by_position(nullptr, nullptr, 0), -1);
}

// A line's last mark has all its neighbours on one side: on a slanted line it is measured against
// the baseline where it stands, not where the letters before it stand.
TEST(LineCaseTest, MarksAtLineEndsFollowTheLinesSlant) {
  struct Case {
    const char *name;
    double slope;       // pixels down per pixel right
    char read;          // what the recogniser read the mark as
    int top, bottom;    // the mark's box from the baseline under it (6 wide)
    char expected;
  };
  const Case cases[] = {
      {"a full stop at the end of a line falling right", 0.04, ',', -6, 0, '.'},
      {"a full stop at the end of a line rising right", -0.04, '.', -6, 0, '.'},
      {"a comma at the end of a line falling right", 0.04, '.', -6, 3, ','},
      {"a comma at the end of a line rising right", -0.04, '.', -6, 3, ','},
      {"a full stop at the end of a level line", 0.0, ',', -6, 0, '.'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<std::pair<std::string, std::vector<int>>> words = {
        {"came", {20, 20, 20, 20}}, {"mean", {20, 20, 20, 20}}, {"name", {20, 20, 20, 20}},
        {"mean#", {20, 20, 20, 20, 20}}};
    words.back().first.back() = c.read;
    std::vector<uint16_t> stream = line_of(t, words);
    CharResult *mark = t.chr(stream[stream.size() - 2]);
    for (uint16_t w : stream) {
      if (w >= 0x8000) continue;
      CharResult *r = t.chr(w);
      const int base = 100 + static_cast<int>(std::lround(c.slope * (r->left + r->right) / 2));
      if (r == mark) {
        r->top = static_cast<int16_t>(base + c.top), r->bottom = static_cast<int16_t>(base + c.bottom);
        r->right = static_cast<int16_t>(r->left + 6);
      } else {
        r->top = static_cast<int16_t>(base - 20), r->bottom = static_cast<int16_t>(base);
      }
    }
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(mark->text[0], c.expected);
  }
}

// The slant is the page's: a paragraph's short last line, whose own letters happen to fit a
// slant (two pixels higher towards its end), measures its full stop on the level baseline of the
// page's long lines.
TEST(LineCaseTest, AShortLineTakesThePagesSlant) {
  PageTables t;
  std::vector<uint16_t> stream = line_of(t, {{"came", {20, 20, 20, 20}}, {"mean", {20, 20, 20, 20}},
                                             {"name", {20, 20, 20, 20}}, {"came", {20, 20, 20, 20}},
                                             {"mean", {20, 20, 20, 20}}, {"name", {20, 20, 20, 20}}});
  const size_t first_short = stream.size();
  const std::vector<uint16_t> last = line_of(t, {{"came", {20, 20, 20, 20}}, {"mean.", {20, 20, 20, 20, 20}}});
  stream.insert(stream.end(), last.begin(), last.end());
  CharResult *mark = t.chr(stream[stream.size() - 2]);
  int letter = 0;
  for (size_t i = first_short; i + 2 < stream.size(); ++i) {
    if (stream[i] >= 0x8000) continue;
    CharResult *c = t.chr(stream[i]);
    const int base = letter++ < 4 ? 102 : 100;  // the short line's letters: higher towards its end
    c->top = static_cast<int16_t>(base - 20), c->bottom = static_cast<int16_t>(base);
  }
  mark->top = 95, mark->bottom = 101, mark->right = static_cast<int16_t>(mark->left + 6);
  ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
  EXPECT_EQ(mark->text[0], '.');
}

// A full stop one pixel below the baseline is a comma whose tail wore away when it is larger
// than the page's full stops.
TEST(LineCaseTest, WornCommasAreLargerThanThePagesFullStops) {
  struct Case {
    const char *name;
    int stops;               // full stops on the baseline, 6 by 6, before the mark
    int top, bottom, width;  // the mark's box, read "."; small letters stand from 80 to 100
    char expected;
  };
  const Case cases[] = {
      {"taller, wider and larger", 3, 93, 101, 8, ','},
      {"as large as the full stops", 3, 95, 101, 6, '.'},
      {"taller but no wider", 3, 93, 101, 6, '.'},
      {"too few full stops to compare with", 2, 93, 101, 8, '.'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<std::pair<std::string, std::vector<int>>> words;
    for (int i = 0; i <= c.stops; ++i) words.push_back({"mean.", {20, 20, 20, 20, 20}});
    std::vector<uint16_t> stream = line_of(t, words);
    std::vector<CharResult *> marks;
    for (uint16_t w : stream)
      if (w < 0x8000 && t.chr(w)->text[0] == '.') marks.push_back(t.chr(w));
    for (size_t i = 0; i < marks.size(); ++i) {
      const bool last = i + 1 == marks.size();
      marks[i]->top = static_cast<int16_t>(last ? c.top : 94);
      marks[i]->bottom = static_cast<int16_t>(last ? c.bottom : 100);
      marks[i]->right = static_cast<int16_t>(marks[i]->left + (last ? c.width : 6));
    }
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(marks.back()->text[0], c.expected);
    for (size_t i = 0; i + 1 < marks.size(); ++i) EXPECT_EQ(marks[i]->text[0], '.');
  }
}

// A zone grown a pixel each way before it is read has full stops two pixels taller and wider than
// another zone's: its marks are measured against its own full stops when it holds three.
TEST(LineCaseTest, MarksOfAGrownZoneAreMeasuredAgainstItsOwnFullStops) {
  struct Case {
    const char *name;
    int grown_stops;  // full stops of the second zone, 8 by 8 on the baseline, before its mark
    char expected;    // the second zone's last mark, 8 by 8 and a pixel deep, read "."
  };
  const Case cases[] = {
      {"three full stops of its own", 3, '.'},
      {"too few of its own: the page's full stops", 2, ','},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    // The first zone: five full stops of 6 by 6, most of the page's.
    std::vector<uint16_t> stream = line_of(t, std::vector<std::pair<std::string, std::vector<int>>>(
                                                  5, {"mean.", {20, 20, 20, 20, 20}}));
    stream.push_back(0x9601);  // a zone tag
    const size_t second = stream.size();
    const std::vector<uint16_t> grown = line_of(t, std::vector<std::pair<std::string, std::vector<int>>>(
                                                       static_cast<size_t>(c.grown_stops) + 1, {"mean.", {20, 20, 20, 20, 20}}));
    stream.insert(stream.end(), grown.begin(), grown.end());
    std::vector<CharResult *> marks;
    for (size_t i = 0; i < stream.size(); ++i) {
      if (stream[i] >= 0x8000 || t.chr(stream[i])->text[0] != '.') continue;
      CharResult *m = t.chr(stream[i]);
      const bool grown_zone = i >= second;
      m->top = static_cast<int16_t>(grown_zone ? 92 : 94);
      m->right = static_cast<int16_t>(m->left + (grown_zone ? 8 : 6));
      marks.push_back(m);
    }
    marks.back()->top = 93;
    marks.back()->bottom = 101;
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(marks.back()->text[0], c.expected);
    for (size_t i = 0; i + 1 < marks.size(); ++i) EXPECT_EQ(marks[i]->text[0], '.') << i;
  }
}

// The page's marks of one shape are one mark: a mark that does not hang takes the reading its
// shape's other marks were given when two of them at least, and three in four, agree.
TEST(LineCaseTest, MarksOfOneShapeTakeOneReading) {
  struct Case {
    const char *name;
    int commas;              // worn commas of shape 2 (8 by 9, a pixel deep: larger than the stops)
    char read;               // the mark's reading
    int shape;               // its shape (the full stops are shape 1)
    int top, bottom, width;  // its box; small letters stand from 80 to 100
    char expected;
  };
  const Case cases[] = {
      {"a worn comma on the baseline beside its shape's commas", 2, '.', 2, 94, 100, 6, ','},
      {"with one other mark of its shape", 1, '.', 2, 94, 100, 6, '.'},
      {"of the full stops' shape", 2, '.', 1, 94, 100, 6, '.'},
      {"of no shape", 2, '.', -1, 94, 100, 6, '.'},
      {"a full stop read as a comma, of the full stops' shape", 2, ',', 1, 93, 100, 4, '.'},
      {"a mark that hangs stays a comma whatever its shape", 2, '.', 1, 94, 103, 6, ','},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    std::vector<CharResult *> marks =
        marks_line(t, stream, c.commas, '.', {92, 101, 8}, c.read, {c.top, c.bottom, c.width});
    ASSERT_EQ(marks.size(), static_cast<size_t>(3 + c.commas + 1));
    for (size_t i = 0; i < marks.size(); ++i)
      marks[i]->shape = static_cast<int16_t>(i + 1 == marks.size() ? c.shape : i < 3 ? 1 : 2);
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(marks.back()->text[0], c.expected);
    for (size_t i = 0; i + 1 < marks.size(); ++i) EXPECT_EQ(marks[i]->text[0], i < 3 ? '.' : ',');
  }
}

// A mark read as a full stop that ends below the baseline is a comma when a full stop of its own
// line ends two pixels higher and is shorter: the comma's tail wore away, its depth is left.
TEST(LineCaseTest, CommasEndBelowTheFullStopsOfTheirLine) {
  struct Case {
    const char *name;
    int stop_top, stop_bottom;  // the line's three full stops, 5 wide; small letters 80 to 100
    int top, bottom;            // the last mark's box, 5 wide, read "."
    int shape;                  // the last mark's shape (the stops are shape 1)
    char expected;
  };
  const Case cases[] = {
      {"a pixel deep and taller, the stops a pixel high", 95, 99, 95, 101, -1, ','},
      {"the same, of the full stops' shape", 95, 99, 95, 101, 1, ','},
      {"only a pixel below the stops", 96, 100, 95, 101, -1, '.'},
      {"no taller than the stops", 95, 99, 97, 101, -1, '.'},
      {"on the baseline", 96, 98, 94, 100, -1, '.'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    std::vector<CharResult *> marks =
        marks_line(t, stream, 0, '.', {0, 0, 0}, '.', {c.top, c.bottom, 5});
    ASSERT_EQ(marks.size(), 4u);
    for (size_t i = 0; i + 1 < marks.size(); ++i) {
      marks[i]->top = static_cast<int16_t>(c.stop_top);
      marks[i]->bottom = static_cast<int16_t>(c.stop_bottom);
      marks[i]->right = static_cast<int16_t>(marks[i]->left + 5);
      marks[i]->shape = 1;
    }
    marks.back()->shape = static_cast<int16_t>(c.shape);
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(marks.back()->text[0], c.expected);
    for (size_t i = 0; i + 1 < marks.size(); ++i) EXPECT_EQ(marks[i]->text[0], '.');
  }
}

// A full stop or comma read together with the letters before it at a word's end is told by how
// far the character reaches below the baseline, when its letters stand on it.
TEST(LineCaseTest, MarksReadWithTheirLettersAreToldByTheirDepth) {
  struct Case {
    const char *name;
    const char *text;  // the last character of "da" + text
    int bottom;        // its bottom; the baseline is at 100, small letters 20 tall
    bool word_end;
    const char *expected;
  };
  const Case cases[] = {
      {"a comma read as a full stop", "wn.", 103, true, "wn,"},
      {"a full stop read as a comma", "wn,", 100, true, "wn."},
      {"a pixel deep: kept", "wn.", 101, true, "wn."},
      {"a letter with a descender", "yn.", 103, true, "yn."},
      {"not at the word's end", "wn.", 103, false, "wn."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<std::pair<std::string, std::vector<int>>> words = {{"mean", {20, 20, 20, 20}}, {"dax", {30, 20, 20}}};
    if (!c.word_end) words.back().first += "x", words.back().second.push_back(20);
    std::vector<uint16_t> stream = line_of(t, words);
    CharResult *joined = t.chr(stream[7]);
    for (int k = 0; k < 4; ++k) joined->text[k] = static_cast<uint16_t>(c.text[k]);
    joined->right = static_cast<int16_t>(joined->left + 30);
    joined->bottom = static_cast<int16_t>(c.bottom);
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    std::string got;
    for (int k = 0; joined->text[k] != 0; ++k) got += static_cast<char>(joined->text[k]);
    EXPECT_EQ(got, c.expected);
  }
}

// A full stop or comma that does not hang is told by the page's own marks: the one whose height
// and depth below the baseline it lies nearer to.
TEST(LineCaseTest, MarksTakeTheClassOfThePagesMarksTheyAreNearer) {
  struct Case {
    const char *name;
    int commas;              // hanging commas, 5 by 10 and 3 pixels deep, before the mark
    char read;               // the mark's reading
    int top, bottom, width;  // its box; full stops 6 by 6 on the baseline; small letters 80 to 100
    char expected;
  };
  const Case cases[] = {
      {"a full stop grown taller than wide, read as a comma", 3, ',', 95, 100, 3, '.'},
      {"the same without the page's commas stays", 2, ',', 95, 100, 3, ','},
      {"a full stop a pixel deep read as a comma", 3, ',', 95, 101, 5, '.'},
      {"a comma whose tail wore to a pixel, as tall as the commas", 3, '.', 91, 101, 5, ','},
      {"a comma on the baseline as tall as the commas stays", 3, ',', 90, 100, 5, ','},
      {"a mark between the two keeps its reading", 3, ',', 92, 101, 5, ','},
      {"the same read as a full stop", 3, '.', 92, 101, 5, '.'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    std::vector<CharResult *> marks =
        marks_line(t, stream, c.commas, ',', {93, 103, 5}, c.read, {c.top, c.bottom, c.width});
    ASSERT_EQ(marks.size(), static_cast<size_t>(3 + c.commas + 1));
    ASSERT_GE(line_marks_by_position(t.chars, stream.data(), stream.size()), 0);
    EXPECT_EQ(marks.back()->text[0], c.expected);
    for (size_t i = 0; i + 1 < marks.size(); ++i) EXPECT_EQ(marks[i]->text[0], i < 3 ? '.' : ',');
  }
}

// Alternatives by character number for the rare-letter pass: a table of (text, score) rows.
struct Alternatives {
  std::vector<std::vector<std::pair<std::u16string, int>>> of;
  static int get(void *self, int n, int k, uint16_t *codes, int *score) {
    auto *a = static_cast<Alternatives *>(self);
    if (n < 0 || n >= static_cast<int>(a->of.size()) || k < 0 || k >= static_cast<int>(a->of[n].size())) return -1;
    const auto &[text, s] = a->of[n][k];
    size_t i = 0;
    for (; i < text.size() && i < 15; ++i) codes[i] = text[i];
    codes[i] = 0;
    *score = s;
    return 0;
  }
};

TEST(LinePlainLettersTest, RareLettersInPlainWordsGiveWay) {
  struct Case {
    const char *name;
    std::string word;  // '#' stands for the rare character (U with diaeresis)
    std::vector<std::pair<std::u16string, int>> alternatives;
    const char *expected;
  };
  const Case cases[] = {
      {"a plain pair scoring near", "w#h", {{u"\u00DC", 20}, {u"it", 40}}, "with"},
      {"the plain reading scores far worse", "w#h", {{u"\u00DC", 20}, {u"it", 200}}, "w#h"},
      {"no plain alternative", "w#h", {{u"\u00DC", 20}, {u"\u00DB", 30}}, "w#h"},
      {"the word is not plain", "\xE9#t", {{u"\u00DC", 20}, {u"it", 40}}, "\xE9#t"},
      {"a word of capitals only", "W#H", {{u"\u00DC", 20}, {u"IT", 40}}, "W#H"},
      {"two rare characters among plain letters", "b#tt#r", {{u"\u00DC", 20}, {u"e", 40}}, "better"},
      {"rare characters as many as plain letters", "#a##", {{u"\u00DC", 20}, {u"e", 40}}, "#a##"},
      {"a control word: read first as a backslash", "#toprule", {{u"\\", 0}, {u"N", 12}, {u"\u00D1", 16}},
       "\\toprule"},
      {"a backslash read first inside a word gives way", "t#e", {{u"\\", 0}, {u"h", 12}}, "the"},
      {"a word's first rare letter, the backslash behind", "#toprule", {{u"\u00D1", 0}, {u"N", 12}, {u"\\", 16}},
       "Ntoprule"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    Alternatives alts;
    std::vector<uint16_t> stream;
    for (unsigned char ch : c.word) {
      ASSERT_EQ(char_result_add(t.chars, 0, 0, 10, 20, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      CharResult *r = t.chr(n);
      r->text[0] = ch == '#' ? 0xDC : ch;
      r->text[1] = 0;
      alts.of.resize(n + 1);
      if (ch == '#') alts.of[n] = c.alternatives;
      stream.push_back(static_cast<uint16_t>(n));
    }
    stream.push_back(kLineEnd);
    ASSERT_GE(line_plain_letters(t.chars, stream.data(), stream.size(), Alternatives::get, &alts), 0);
    std::string text;
    for (uint16_t w : stream) {
      if (w >= 0x8000) continue;
      for (int i = 0; i < CHAR_TEXT_SLOTS && t.chr(w)->text[i] != 0; ++i)
        text += t.chr(w)->text[i] == 0xDC ? '#' : static_cast<char>(t.chr(w)->text[i]);
    }
    EXPECT_EQ(text, c.expected);
  }
  EXPECT_EQ(line_plain_letters(nullptr, nullptr, 0, Alternatives::get, nullptr), -1);
}

// A Y touching its neighbours read as the yen sign ('#' below), alone or in a cell with them.
TEST(LinePlainLettersTest, AYenSignAmongCapitalsIsAY) {
  struct Case {
    const char *name;
    // One character's text each; a space parts two words, and a leading '_' makes the character
    // small and low (a comma read as a figure).
    std::vector<std::string> cells;
    const char *expected;
  };
  const Case cases[] = {
      {"in a cell of touching capitals", {"AN#"}, "ANY"},
      {"a cell of its own after a capital, a comma after it", {"M", "E", "R", "T#", ","}, "MERTY,"},
      {"a comma still read as a figure after it", {"I", "T#", "_1"}, "ITY1"},
      {"a figure as tall as the sign after it", {"I", "T#", "1"}, "IT#1"},
      {"before a capital", {"#", "E", "S"}, "YES"},
      {"before figures it is the sign", {"#", "1", "0", "0"}, "#100"},
      {"between a capital and a figure", {"A", "#", "5"}, "A#5"},
      {"beside small letters only", {"a", "#", "b"}, "a#b"},
      {"a word of its own", {"#"}, "#"},
      {"not across words", {"A", " ", "#", "1"}, "A #1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    Alternatives alts;
    std::vector<uint16_t> stream;
    for (const std::string &cell : c.cells) {
      if (cell == " ") {
        stream.push_back(kSpace);
        continue;
      }
      const bool low = cell[0] == '_';
      const std::string codes = low ? cell.substr(1) : cell;
      ASSERT_EQ(char_result_add(t.chars, 0, low ? 16 : 0, 10, low ? 24 : 20, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      CharResult *r = t.chr(n);
      for (size_t i = 0; i < codes.size(); ++i) r->text[i] = codes[i] == '#' ? 0xA5 : static_cast<uint8_t>(codes[i]);
      r->text[codes.size()] = 0;
      alts.of.resize(n + 1);
      stream.push_back(static_cast<uint16_t>(n));
    }
    stream.push_back(kLineEnd);
    ASSERT_GE(line_plain_letters(t.chars, stream.data(), stream.size(), Alternatives::get, &alts), 0);
    std::string text;
    for (uint16_t w : stream) {
      if (w == kSpace) text += ' ';
      if (w >= 0x8000) continue;
      for (int i = 0; i < CHAR_TEXT_SLOTS && t.chr(w)->text[i] != 0; ++i)
        text += t.chr(w)->text[i] == 0xA5 ? '#' : static_cast<char>(t.chr(w)->text[i]);
    }
    EXPECT_EQ(text, c.expected);
  }
}

// Words of print that lost its hairlines, and how common some of them are.
int broken_print_dictionary(void *, const uint16_t *word) {
  static const char *const kWords[] = {"hand", "seem", "the", "tho", "thy", "slide", "it's", "to", "on", "one", "by", "bye",
                                       "a", "it", "has", "hits"};
  std::string w;
  for (int i = 0; word[i] != 0; ++i) w += static_cast<char>(word[i] < 0x80 ? std::tolower(word[i]) : '?');
  for (const char *k : kWords)
    if (w == k) return 1;
  return 0;
}

int broken_print_values(void *, const uint16_t *word) {
  std::string w;
  for (int i = 0; word[i] != 0; ++i) w += static_cast<char>(word[i] < 0x80 ? word[i] : '?');
  return w == "the" ? 200 : w == "tho" || w == "thy" ? 3 : 0;
}

// A quote or apostrophe standing at the small letters' height inside a word is a broken letter;
// one at the capital height is a mark.
TEST(LineLowQuotesTest, QuotesAtTheSmallLettersHeightAreBrokenLetters) {
  // The quote's top at the x-height; at the capitals' (a mark); lifted a little above the small
  // letters but reaching below the middle of their band (an e's upper part).
  constexpr int kLow = 0, kHigh = 1, kLifted = 2;
  struct Case {
    const char *name;
    const char *word;  // after "hand seem" (x-height 20, tall letters 30): b h d l t T 30 high
    int place;
    bool values;                           // the language's word values given
    std::vector<std::pair<std::u16string, int>> quote_readings;
    const char *expected;
  };
  const Case cases[] = {
      {"the one letter that makes a word", "slid\"", kLow, false, {}, "slide"},
      {"an apostrophe", "slid'", kLow, false, {}, "slide"},
      {"a capital first", "Th\"", kLow, true, {}, "The"},
      {"ties go to the commoner word", "th\"", kLow, true, {}, "the"},
      {"... or to the one the readings hold", "th\"", kLow, false, {{u"\"", 0}, {u"y", 60}}, "thy"},
      {"ties without values or readings stay", "th\"", kLow, false, {}, "th\""},
      {"inside a word", "o\"e", kLow, false, {}, "one"},
      {"lifted, and as tall as the small letters", "slid\"", kLifted, false, {}, "slide"},
      {"a closing quote at the capital height stays", "slid\"", kHigh, false, {}, "slid\""},
      {"a held word with its apostrophe inside stays", "it's", kLow, false, {}, "it's"},
      {"no letter makes a word", "sl\"d", kLow, false, {}, "sl\"d"},
      {"the end of a y's arm after a held word", "by'", kLow, false, {}, "by'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<int> heights;
    for (const char *p = c.word; *p != 0; ++p) heights.push_back(std::strchr("bhdltT", *p) != nullptr ? 30 : 20);
    std::vector<uint16_t> stream =
        line_of(t, {{"hand", {30, 20, 20, 30}}, {"seem", {20, 20, 20, 20}}, {c.word, heights}});
    Alternatives readings;
    for (uint16_t w : stream) {
      if (w >= 0x8000) continue;
      CharResult *ch = t.chr(w);
      if (ch->text[0] != '"' && ch->text[0] != '\'') continue;
      if (c.place == kHigh) ch->top = 70, ch->bottom = 78;
      if (c.place == kLifted) ch->top = 75, ch->bottom = 92;
      if (!c.quote_readings.empty()) {
        readings.of.resize(w + 1);
        readings.of[w] = c.quote_readings;
      }
    }
    size_t count = stream.size();
    EXPECT_GE(line_low_quotes(t.chars, stream.data(), &count, Alternatives::get, broken_print_dictionary,
                              c.values ? broken_print_values : nullptr, &readings),
              0);
    EXPECT_EQ(text_of(t, stream), std::string("hand seem ") + c.expected);
  }
  PageTables t;
  size_t none = 0;
  EXPECT_EQ(line_low_quotes(t.chars, nullptr, &none, Alternatives::get, broken_print_dictionary, nullptr, nullptr), -1);
}

// An a broken apart reads as two short strokes, i and i, t or l, each no higher than the small
// letters (an i keeps its dot above them, a t its top): read so, a word of other letters too is
// read with an a when that makes a held word.
TEST(LineLowQuotesTest, ShortStrokePairsAreABrokenA) {
  struct Case {
    const char *name;
    std::vector<Cell> word;  // after "hand seem" (x-height 20, tall letters 30)
    const char *expected;
  };
  const Case cases[] = {
      {"i and t", {{"h", 30}, {"i", 20}, {"t", 20}, {"s", 20}}, "has"},
      {"i and i", {{"h", 30}, {"i", 20}, {"i", 20}, {"s", 20}}, "has"},
      {"one character read it", {{"h", 30}, {"it", 20}, {"s", 20}}, "has"},
      {"a t rising above the small letters", {{"h", 30}, {"i", 20}, {"t", 27}, {"s", 20}}, "hits"},
      {"an i with its dot", {{"h", 30}, {"i", 28}, {"t", 20}, {"s", 20}}, "hits"},
      {"alone: a broken n's stems as often", {{"i", 20}, {"i", 20}}, "ii"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<std::vector<Cell>> words = {{{"h", 30}, {"a", 20}, {"n", 20}, {"d", 30}},
                                            {{"s", 20}, {"e", 20}, {"e", 20}, {"m", 20}}, c.word};
    std::vector<uint16_t> stream = cells_line(t, words);
    size_t count = stream.size();
    Alternatives none;
    EXPECT_GE(line_low_quotes(t.chars, stream.data(), &count, Alternatives::get, broken_print_dictionary, nullptr,
                              &none),
              0);
    stream.resize(count);
    std::string text;
    for (uint16_t w : stream) {
      if (w == kSpace) text += ' ';
      for (int i = 0; w < 0x8000 && i < CHAR_TEXT_SLOTS && t.chr(w)->text[i] != 0; ++i)
        text += static_cast<char>(t.chr(w)->text[i]);
    }
    EXPECT_EQ(text, std::string("hand seem ") + c.expected);
  }
}

// A small dictionary that, like the language's, takes a word whatever its case, and answers 2 for
// a name it holds only capitalised read with a small initial.
int small_dictionary(void *, const uint16_t *word) {
  static const char *const kNames[] = {"barbour", "hilda", "malcolm"};
  static const char *const kWords[] = {"the",  "with",   "hall",    "turned",  "building", "little",
                                       "hat",  "bot",    "a",       "didn't",  "station",  "fumed",
                                       "hail", "pupils", "questions", "prices", "parties", "report",
                                       "population", "of", "number", "people", "weather", "simple",
                                       "hot", "four", "keep", "it", "to", "lo", "do", "and", "leave", "go", "we",
                                       "still", "every", "careful", "recipe", "which", "adults", "older",
                                       "left", "morning", "rooming", "through", "is", "in", "rest", "pour",
                                       "october", "years", "cat", "eat", "heart",
                                       "very", "sold", "district", "wade", "cuing", "village", "furred",
                                       "free", "flee", "twelve", "add", "ii", "bone", "this", "tiffs", "by",
                                       "additionally", "metric", "while", "piles", "will", "put", "pill", "on", "oil",
                                       "example", "format", "documents", "same", "major", "class", "optional",
                                       "material", "loaded", "generation", "degree", "from", "specifying",
                                       "continually", "byte", "for"};
  std::string w;
  for (int i = 0; word[i] != 0; ++i) w += static_cast<char>(word[i] < 0x80 ? std::tolower(word[i]) : '?');
  for (const char *k : kWords)
    if (w == k) return 1;
  for (const char *k : kNames)
    if (w == k) return word[0] >= 'a' && word[0] <= 'z' ? 2 : 1;
  return 0;
}

TEST(LineDictionaryWordsTest, NonWordsOfTouchingPrintBecomeTheWord) {
  struct Case {
    const char *name;
    std::vector<std::u16string> chars;  // the characters of one line, u" " between words
    const char *expected;
  };
  const Case cases[] = {
      {"ll read as H, not the rarer il (hail)", {u"h", u"a", u"H"}, "hall"},
      {"th read as the ffi ligature, a capital first", {u"\uFB03", u"e"}, "the"},
      {"th read as the letters ffi of one character", {u"ffi", u"e"}, "the"},
      {"w read as two v", {u"v", u"v", u"i", u"t", u"h"}, "with"},
      {"w read as v and a capital Y", {u"v", u"Y", u"i", u"t", u"h"}, "with"},
      {"rn read as m before t read as f (fumed), then a mark", {u"t", u"u", u"m", u"e", u"d", u","}, "turned,"},
      {"il read as d", {u"b", u"u", u"d", u"d", u"i", u"n", u"g"}, "building"},
      {"two edits: l read as I, tl as d", {u"I", u"i", u"t", u"d", u"e"}, "little"},
      {"two edits inside one character: li read as h, l as I", {u"httIe"}, "little"},
      {"two edits, the first's last character holding the second", {u"1", u"\u00F1c"}, "The"},
      {"a capital inside a small word", {u"s", u"t", u"a", u"t", u"I", u"o", u"n"}, "station"},
      {"'t read as T", {u"d", u"i", u"d", u"n", u"T"}, "didn't"},
      {"a word of one accented letter", {u"\u00E4"}, "a"},
      {"a word stays", {u"w", u"i", u"t", u"h"}, "with"},
      {"several words one edit away stay as read", {u"b", u"a", u"t"}, "bat"},
      {"a word of capitals only is left", {u"W", u"I", u"T", u"H"}, "WITH"},
      {"nothing near", {u"x", u"y", u"z"}, "xyz"},
      {"words apart", {u"t", u"h", u"e", u" ", u"h", u"a", u"H"}, "the hall"},
      {"a rarer confusion alone: il read as B", {u"p", u"u", u"p", u"B", u"s"}, "pupils"},
      {"ti read as d", {u"s", u"t", u"a", u"d", u"o", u"n"}, "station"},
      {"the ti ligature read as B", {u"Q", u"u", u"e", u"s", u"B", u"o", u"n", u"s"}, "Questions"},
      {"the ti ligature read as 6", {u"p", u"o", u"p", u"u", u"l", u"a", u"6", u"o", u"n"}, "population"},
      {"ri read as d", {u"P", u"d", u"c", u"e", u"s"}, "Prices"},
      {"rt read as ff", {u"p", u"a", u"ff", u"i", u"e", u"s"}, "parties"},
      {"rt read as n", {u"r", u"e", u"p", u"o", u"n"}, "report"},
      {"ou read as the oe ligature", {u"f", u"\u0153", u"r"}, "four"},
      {"ee read as the ae ligature", {u"k", u"\u00E6", u"p"}, "keep"},
      {"Th read as a figure and b", {u"1", u"b", u"e"}, "The"},
      {"Th read as a figure and n with a tilde, in one character", {u"1\u00F1", u"e"}, "The"},
      {"no small word is made of a name", {u"h", u"a", u"r", u"b", u"o", u"u", u"r"}, "harbour"},
      {"a name read small is left as read", {u"b", u"a", u"r", u"b", u"o", u"u", u"r"}, "barbour"},
      {"a name is made with its capital", {u"B", u"a", u"r", u"h", u"o", u"u", u"r"}, "Barbour"},
      {"heavy print: i read as f", {u"s", u"t", u"f", u"l", u"l"}, "still"},
      {"heavy print: r read as t", {u"e", u"v", u"e", u"t", u"y"}, "every"},
      {"heavy print: ul read as vd", {u"c", u"a", u"r", u"e", u"f", u"v", u"d"}, "careful"},
      {"heavy print: ul read as id inside one character", {u"care", u"fid"}, "careful"},
      {"heavy print: ci read as d", {u"r", u"e", u"d", u"p", u"e"}, "recipe"},
      {"heavy print: ic read as k", {u"w", u"h", u"k", u"h"}, "which"},
      {"heavy print: u read as o", {u"a", u"d", u"o", u"l", u"t", u"s"}, "adults"},
      {"rn read as m, not the rarer ro (rooming)", {u"m", u"o", u"m", u"i", u"n", u"g"}, "morning"},
      {"the rarer ro read as m alone", {u"t", u"h", u"m", u"u", u"g", u"h"}, "through"},
      {"the rarer ur read as m", {u"f", u"o", u"m"}, "four"},
      {"the rarer on read as ffl, one character", {u"b", u"ffl", u"e"}, "bone"},
      {"ffl inside a longer reading of one character is no rarer confusion", {u"bffle"}, "bffle"},
      {"heavy print: r read as x", {u"o", u"l", u"d", u"e", u"x"}, "older"},
      {"heavy print: t read as i", {u"l", u"e", u"f", u"i"}, "left"},
      {"heavy print: il read as u with a circumflex", {u"s", u"t", u"\u00FB", u"l"}, "still"},
      {"ry read as a stroke and y with two dots, in one character", {u"v", u"e", u"I\u00FF"}, "very"},
      {"n't read as n and a stroke", {u"d", u"i", u"d", u"n", u"I"}, "didn't"},
      {"the apostrophe of n't read as l", {u"d", u"i", u"d", u"n", u"l", u"t"}, "didn't"},
      {"broken print: l read as f", {u"s", u"o", u"f", u"d"}, "sold"},
      {"c touching t read as d", {u"d", u"i", u"s", u"t", u"r", u"i", u"d"}, "district"},
      {"the rarer e read as a", {u"s", u"i", u"m", u"p", u"l", u"a"}, "simple"},
      {"an accented letter read for another: t with a speck over it", {u"l", u"e", u"f", u"\u00CC"}, "left"},
      {"light print: ar read as ur in one character", {u"y", u"e", u"ur", u"s"}, "years"},
      {"the rarer re read as m", {u"c", u"a", u"m", u"f", u"u", u"l"}, "careful"},
      {"heavy print: r read as i with an accent, not its i read for l (flee)",
       {u"f", u"\u00EC", u"e", u"e"},
       "free"},
      {"light print: r read as a bare stem", {u"v", u"e", u"l", u"y"}, "very"},
      {"light print: an h's stem apart, its arch and an i read ff (not tiffs)", {u"T", u"l", u"ff", u"s"}, "This"},
      {"light print: an h's stem apart, its arch and an e read w", {u"t", u"l", u"w"}, "the"},
      {"light print: an o broken open, its right and the n read m",
       {u"a", u"d", u"d", u"i", u"t", u"i", u"c", u"m", u"a", u"l", u"l", u"y"},
       "additionally"},
      {"light print: an M broken at its diagonal read NI", {u"N", u"I", u"e", u"t", u"r", u"i", u"c"}, "Metric"},
      {"light print: an M broken at its diagonal read IAI", {u"IAI", u"e", u"t", u"r", u"i", u"c"}, "Metric"},
      {"light print: an M read INl, an e for a c", {u"I", u"N", u"l", u"a", u"l", u"e", u"o", u"l", u"m"}, "Malcolm"},
      {"a word split by a gap", {u"t", u"w", u"e", u"l", u" ", u"v", u"e"}, "twelve"},
      {"a held word is not joined to the next", {u"a", u" ", u"n", u"d"}, "a nd"},
      {"a mark between the halves keeps them apart", {u"t", u"w", u"e", u"l", u",", u" ", u"v", u"e"}, "twel, ve"},
      {"re read as m is no second edit", {u"f", u"m", u"m", u"d"}, "fmmd"},
      {"two edits: ll read as 0, e as c", {u"v", u"i", u"0", u"a", u"g", u"c"}, "village"},
      {"small print: il read as u", {u"w", u"h", u"u", u"e"}, "while"},
      {"small print: il read as u, the rarer for ll", {u"p", u"u", u"e", u"s"}, "piles"},
      {"small print: il read as u before an l", {u"w", u"u", u"l"}, "will"},
      {"a letter read for another before il read as u", {u"p", u"u", u"l"}, "put"},
      {"light print: an m's last arch read l", {u"e", u"x", u"a", u"n", u"l", u"p", u"l", u"e"}, "example"},
      {"light print: rm read nn", {u"f", u"o", u"n", u"n", u"a", u"t"}, "format"},
      {"light print: um grouped as mn", {u"d", u"o", u"c", u"m", u"n", u"e", u"n", u"t", u"s"}, "documents"},
      {"light print: um grouped as mn, d read cl",
       {u"c", u"l", u"o", u"c", u"m", u"n", u"e", u"n", u"t", u"s"},
       "documents"},
      {"light print: am grouped as mn", {u"s", u"m", u"n", u"e"}, "same"},
      {"light print: ma grouped as nm", {u"n", u"m", u"j", u"o", u"r"}, "major"},
      {"light print: la read hv", {u"c", u"h", u"v", u"s", u"s"}, "class"},
      {"light print: nal read mff", {u"o", u"p", u"t", u"i", u"o", u"m", u"ff"}, "optional"},
      {"light print: ial read as U with two dots and ff", {u"m", u"a", u"t", u"e", u"r", u"\u00DC", u"ff"}, "material"},
      {"light print: ad read ml", {u"l", u"o", u"m", u"l", u"e", u"d"}, "loaded"},
      {"light print: n read T", {u"g", u"e", u"n", u"e", u"r", u"a", u"t", u"i", u"o", u"T"}, "generation"},
      {"light print: r read T", {u"d", u"e", u"g", u"T", u"e", u"e"}, "degree"},
      {"light print: m read Tn", {u"f", u"r", u"o", u"T", u"n"}, "from"},
      {"light print: i read d after a y", {u"s", u"p", u"e", u"c", u"i", u"f", u"y", u"d", u"n", u"g"}, "specifying"},
      {"light print: t read T inside a word", {u"b", u"y", u"T", u"e"}, "byte"},
      {"light print: con read ecm", {u"e", u"c", u"m", u"t", u"i", u"n", u"u", u"a", u"l", u"l", u"y"}, "continually"},
      {"u read for n before il read as u", {u"o", u"u"}, "on"},
      {"il read as u is no second edit", {u"w", u"h", u"u", u"c"}, "whuc"},
      {"il read for an accented u's plain letter is no second edit", {u"w", u"\u00FA", u"I"}, "w\xFA" "I"},
      {"an accented capital made plain before its confusions (october)", {u"\u00D3", u"c", u"t", u"o", u"b", u"e", u"r"}, "October"},
      // Thresholded print: an o broken at its top and foot reads as a slashed o, small or
      // capital, which an English word never holds.
      {"thresholded print: o read as a slashed o", {u"f", u"\u00F8", u"r"}, "for"},
      {"thresholded print: o read as a slashed capital O", {u"\u00D8", u"f"}, "of"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    int x = 0;
    for (const std::u16string &ch : c.chars) {
      if (ch == u" ") {
        stream.push_back(kSpace);
        continue;
      }
      ASSERT_EQ(char_result_add(t.chars, x, 0, x + 10, 20, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      std::copy(ch.begin(), ch.end(), t.chr(n)->text);
      t.chr(n)->text[ch.size()] = 0;
      stream.push_back(static_cast<uint16_t>(n));
      x += 12;
    }
    stream.push_back(kLineEnd);
    size_t count = stream.size();
    Alternatives none;  // no readings: no character is read surely
    ASSERT_GE(line_dictionary_words(t.chars, stream.data(), &count, Alternatives::get, small_dictionary, nullptr, &none),
              0);
    std::string text;
    int right = 0;
    for (size_t k = 0; k < count; ++k) {
      const uint16_t w = stream[k];
      if (w == kSpace) text += ' ';
      if (w >= 0x8000) continue;
      for (int i = 0; i < CHAR_TEXT_SLOTS && t.chr(w)->text[i] != 0; ++i)
        text += static_cast<char>(t.chr(w)->text[i]);
      right = std::max<int>(right, t.chr(w)->right);
    }
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(right, x - 2);  // a character merged into another lends it its box
    EXPECT_EQ(stream[count - 1], kLineEnd);
  }
  size_t count = 0;
  EXPECT_EQ(line_dictionary_words(nullptr, nullptr, &count, Alternatives::get, small_dictionary, nullptr, nullptr), -1);
}

// An M broken at its diagonal starts a name no edit makes a dictionary word: its pieces are read
// M whatever the dictionary holds, only before small letters, one character or several.
TEST(LineBrokenCapitalsTest, ABrokenMStartingAWordIsReadM) {
  const struct {
    std::vector<std::vector<Cell>> words;
    std::string expected;
  } cases[] = {
      {{{{"I", 30}, {"A", 30}, {"l", 30}, {"i", 20}, {"t", 25}, {"t", 25}, {"e", 20}, {"l", 30}}}, "Mittel"},
      {{{{"INI", 30}, {"o", 20}, {"n", 20}, {"o", 20}}, {{"N", 30}, {"I", 30}, {"e", 20}, {"t", 25}}}, "Mono Met"},
      {{{{"I", 30}, {"N", 30}, {"l", 30}, {"a", 20}, {"l", 30}, {"e", 20}}}, "Male"},
      {{{{"(", 30}, {"I", 30}, {"A", 30}, {"I", 30}, {"a", 20}, {"y", 20}, {",", 5}}}, "(May,"},
      {{{{"I", 30}, {"N", 30}, {"I", 30}, {"T", 30}, {"i", 20}, {"a", 20}, {"l", 30}}}, "INITial"},
      {{{{"N", 30}, {"I", 30}, {"x", 20}}}, "NIx"},
      {{{{"a", 20}, {"N", 30}, {"I", 30}, {"e", 20}, {"t", 25}}}, "aNIet"},
      {{{{"N", 30}, {"I", 30}, {"C", 30}, {"E", 30}}}, "NICE"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.expected);
    PageTables t;
    std::vector<uint16_t> stream = cells_line(t, c.words);
    size_t count = stream.size();
    ASSERT_GE(line_broken_capitals(t.chars, stream.data(), &count), 0);
    stream.resize(count);
    EXPECT_EQ(cells_text(t, stream), c.expected);
    EXPECT_EQ(stream.back(), kLineEnd);
  }
  size_t count = 0;
  EXPECT_EQ(line_broken_capitals(nullptr, nullptr, &count), -1);
}

// The small dictionary with a rare word that ties with a common one ("Btde", "Iitde").
int dictionary_with_tittle(void *context, const uint16_t *word) {
  const uint16_t tittle[] = {'t', 'i', 't', 't', 'l', 'e', 0};
  return std::equal(tittle, tittle + 7, word) ? 1 : small_dictionary(context, word);
}

// The readings of no character, and how common the words are (absent: 0).
struct Valued : Alternatives {
  std::vector<std::pair<std::string, int>> values;
  static int get_value(void *self, const uint16_t *word) {
    std::string w;
    for (int i = 0; word[i] != 0; ++i) w += static_cast<char>(std::tolower(word[i]));
    for (const auto &[k, v] : static_cast<Valued *>(self)->values)
      if (w == k) return v;
    return 0;
  }
};

TEST(LineDictionaryWordsTest, TiedWordsGoToTheClearlyCommonerOne) {
  struct Case {
    const char *name;
    const char *word;  // one character a letter
    std::vector<std::pair<std::string, int>> values;
    const char *expected;
  };
  const Case cases[] = {
      {"i read for r and for l: the commoner free", "fiee", {{"free", 90}}, "free"},
      {"both as common: left as read", "fiee", {{"free", 90}, {"flee", 90}}, "fiee"},
      {"neither valued: left as read", "fiee", {}, "fiee"},
      {"li read as B beside the rarer ti (tittle)", "Btde", {{"little", 90}}, "little"},
      {"l read as I beside t read so (tittle)", "Iitde", {{"little", 90}}, "little"},
      {"a word the value table lacks is the rarer", "bat", {{"hat", 80}}, "hat"},
      {"the commoner of a short word is left to the page's words", "iI", {{"it", 90}}, "iI"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    int x = 0;
    for (const char *p = c.word; *p != 0; ++p) {
      ASSERT_EQ(char_result_add(t.chars, x, 0, x + 10, 20, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      t.chr(n)->text[0] = static_cast<uint16_t>(*p);
      t.chr(n)->text[1] = 0;
      stream.push_back(static_cast<uint16_t>(n));
      x += 12;
    }
    stream.push_back(kLineEnd);
    size_t count = stream.size();
    Valued valued;
    valued.values = c.values;
    ASSERT_GE(line_dictionary_words(t.chars, stream.data(), &count, Alternatives::get, dictionary_with_tittle,
                                    Valued::get_value, &valued),
              0);
    std::string text;
    for (size_t k = 0; k < count; ++k)
      for (int i = 0; stream[k] < 0x8000 && i < CHAR_TEXT_SLOTS && t.chr(stream[k])->text[i] != 0; ++i)
        text += static_cast<char>(t.chr(stream[k])->text[i]);
    EXPECT_EQ(text, c.expected);
  }
}

// Words of light print: held words whose stems are broken letters, and the words they stand for.
int light_print_dictionary(void *, const uint16_t *word) {
  static const char *const kWords[] = {"in",   "ill", "an",   "all", "any", "ally", "a",    "hand",
                                       "seem", "the", "he",   "hat", "that", "i",   "definition", "documents", "she",
                                       "characters", "changes", "have", "film", "cm", "on", "and", "we", "ye",
                                       "contact", "should", "section", "doer", "your", "turned",
                                       "indicate", "keyboard", "implementation", "decision", "can", "range",
                                       "didn't", "encoding", "version"};
  std::string w;
  for (int i = 0; word[i] != 0; ++i) w += static_cast<char>(word[i] < 0x80 ? std::tolower(word[i]) : '?');
  for (const char *k : kWords)
    if (w == k) return 1;
  return 0;
}

// The line as the word pass leaves it with light_print_dictionary, every text slot of each cell
// spelled; "(failed)" when the pass fails. The characters read as `readings` holds (none: no
// readings at all).
std::string light_line_read(PageTables &t, std::vector<uint16_t> &stream, const Alternatives &readings = {}) {
  size_t count = stream.size();
  Alternatives none = readings;
  if (line_dictionary_words(t.chars, stream.data(), &count, Alternatives::get, light_print_dictionary, nullptr,
                            &none) < 0)
    return "(failed)";
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    if (stream[k] == kSpace) text += ' ';
    for (int i = 0; stream[k] < 0x8000 && i < CHAR_TEXT_SLOTS && t.chr(stream[k])->text[i] != 0; ++i)
      text += static_cast<char>(t.chr(stream[k])->text[i]);
  }
  return text;
}

TEST(LineDictionaryWordsTest, ShortStemsOfLightPrintAreBrokenLetters) {
  // Each case's word stands after "hand seem" (x-height 20, tall letters 30) on one baseline.
  struct Case {
    const char *name;
    std::pair<std::string, std::vector<int>> word;  // its letters and their heights
    const char *expected;
  };
  const Case cases[] = {
      {"an n's stems read ll: a held word", {"ill", {30, 20, 20}}, "in"},
      {"an n's stems read ll after a small letter", {"all", {20, 20, 20}}, "an"},
      {"before a letter with a tail", {"ally", {20, 20, 20, 20}}, "any"},
      {"before a letter with a tail read as its capital", {"allY", {20, 20, 20, 30}}, "anY"},
      {"a non-word", {"definitioll", {30, 20, 30, 30, 20, 20, 28, 30, 20, 20, 20}}, "definition"},
      {"an n read H", {"iH", {30, 20}}, "in"},
      {"an a read as F and a stem", {"Fl", {20, 20}}, "a"},
      {"a long run of stems and an H in one word",
       {"docllllleHts", {30, 20, 20, 20, 20, 20, 20, 20, 20, 20, 25, 20}},
       "documents"},
      {"an h's stem apart, its arch and an a read m", {"clmracters", {20, 30, 20, 20, 20, 20, 20, 25, 20, 20}},
       "characters"},
      {"... with a broken n in the same word", {"clmHges", {20, 30, 20, 20, 20, 20, 20}}, "changes"},
      {"... at a word's start", {"Imve", {30, 20, 20, 20}}, "have"},
      {"an and cut one stem late: m, u and the d's tall stem", {"mul", {20, 20, 30}}, "and"},
      {"... not when the stem is short", {"mul", {20, 20, 20}}, "mul"},
      {"a W broken into a backslash and a y", {"\\ye", {30, 30, 20}}, "We"},
      {"... into two backslashes", {"\\\\e", {30, 30, 20}}, "We"},
      {"... not when the halves are short", {"\\ye", {20, 30, 20}}, "\\ye"},
      {"a held word with a tall l and an m is left", {"film", {30, 30, 30, 20}}, "film"},
      {"a short stem before an m is no h", {"clmracters", {20, 20, 20, 20, 20, 20, 20, 25, 20, 20}},
       "clmracters"},
      {"tall stems are l", {"ill", {30, 30, 30}}, "ill"},
      {"a stem only a little short is l", {"all", {20, 28, 28}}, "all"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream = line_of(t, {{"hand", {30, 20, 20, 30}}, {"seem", {20, 20, 20, 20}}, c.word});
    EXPECT_EQ(light_line_read(t, stream), std::string("hand seem ") + c.expected);
  }
}

// On a slanted line a word's stems stand higher or lower than the letters around: a stem is
// measured against the small letters' band carried to its own foot.
TEST(LineDictionaryWordsTest, StemsOfASlantedLineAreMeasuredAtTheirFoot) {
  struct Case {
    const char *name;
    int x_height, tall;  // of the line's letters
    int raised, height;  // how far the stems of "ill" stand above the baseline, and their height
    const char *expected;
  };
  const Case cases[] = {
      {"on the baseline", 20, 30, 0, 20, "in"},
      {"three pixels up the slant, a pixel taller", 20, 30, 3, 21, "in"},
      {"... too tall for a small letter", 20, 30, 3, 24, "ill"},
      {"floating above the baseline", 20, 30, 8, 20, "ill"},
      {"small print: a pixel up is no slant to tell", 11, 14, 1, 12, "ill"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    const int x = c.x_height, h = c.tall;
    std::vector<uint16_t> stream = line_of(t, {{"hand", {h, x, x, h}}, {"seem", {x, x, x, x}}, {"ill", {h, x, x}}});
    for (size_t k = 11; k <= 12; ++k) {
      CharResult *stem = t.chr(stream[k]);
      stem->bottom = static_cast<int16_t>(100 - c.raised);
      stem->top = static_cast<int16_t>(stem->bottom - c.height);
    }
    EXPECT_EQ(light_line_read(t, stream), std::string("hand seem ") + c.expected);
  }
}

// A line with no tall letter to measure against takes the measure of the page's lines whose small
// letters stand as high as its own, when two at least do; else it is left as read.
TEST(LineDictionaryWordsTest, LinesWithoutTallLettersTakeThePagesMeasure) {
  struct Case {
    const char *name;
    int lines_before, x_height, tall;  // measured lines before "seem ill", their heights
    const char *expected;
  };
  const Case cases[] = {
      {"alone on its page", 0, 0, 0, "seem ill"},
      {"after two lines of its x-height", 2, 20, 30, "seem in"},
      {"after one such line only", 1, 20, 30, "seem ill"},
      {"after lines of smaller print", 2, 14, 21, "seem ill"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    std::string before;
    for (int k = 0; k < c.lines_before; ++k) {
      const int x = c.x_height, h = c.tall;
      const std::vector<uint16_t> line = line_of(t, {{"hand", {h, x, x, h}}, {"seem", {x, x, x, x}}});
      stream.insert(stream.end(), line.begin(), line.end());
      before += "hand seem";
    }
    const std::vector<uint16_t> last = line_of(t, {{"seem", {20, 20, 20, 20}}, {"ill", {30, 20, 20}}});
    stream.insert(stream.end(), last.begin(), last.end());
    EXPECT_EQ(light_line_read(t, stream), before + c.expected);
  }
}

TEST(LineDictionaryWordsTest, BrokenStemsGoWithTheCOrETheReadingsHold) {
  // A word after "hand seem" (x-height 20, tall letters 30), its b d f h k 30 high, the others
  // (stems too) 20; the character at `at` reads `first` at 0 and `second` at `score`.
  struct Case {
    const char *name;
    const char *word;
    size_t at;
    const char *first, *second;
    int score;
    const char *expected;
  };
  const Case cases[] = {
      {"an n's stems read ll, a c read e that reads c near", "seetioll", 2, "e", "c", 7, "section"},
      {"... c a third of a good reading behind", "seetioll", 2, "e", "c", 33, "section"},
      {"... not when c reads far behind", "seetioll", 2, "e", "c", 56, "seetioll"},
      {"a swap goes with no stem read alone", "docI", 2, "c", "e", 2, "docI"},
      {"a stem read alone is r", "youI", 0, "y", "v", 90, "your"},
      {"an a read as F and a short t", "Ft", 0, "F", "E", 90, "a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<int> heights;
    for (const char *p = c.word; *p != 0; ++p) heights.push_back(std::strchr("bdfhk", *p) != nullptr ? 30 : 20);
    std::vector<uint16_t> stream =
        line_of(t, {{"hand", {30, 20, 20, 30}}, {"seem", {20, 20, 20, 20}}, {c.word, heights}});
    Alternatives readings;
    const uint16_t n = stream[10 + c.at];
    readings.of.resize(n + 1u);
    readings.of[n] = {{std::u16string(c.first, c.first + 1), 0}, {std::u16string(c.second, c.second + 1), c.score}};
    EXPECT_EQ(light_line_read(t, stream, readings), std::string("hand seem ") + c.expected);
  }
}

TEST(LineDictionaryWordsTest, LettersBrokenFromTheirBowlsOrJoins) {
  // A word after "hand seem" (x-height 20, tall letters 30), its b d f h k l 30 high, the others
  // 20, each 10 wide and 2 apart; the character at `at` is `width` wide (at its right) and, with a
  // score, reads itself at it.
  struct Case {
    const char *name;
    const char *word;
    size_t at;
    int width, score;
    const char *expected;
  };
  const Case cases[] = {
      {"a d's bowl read e beside its stem", "turneel", 5, 10, -1, "turned"},
      {"... not when the e is whole", "turneel", 5, 16, -1, "turneel"},
      {"an n and a d's bowl read m beside its stem", "imlicate", 1, 10, -1, "indicate"},
      {"an a broken open read with the r after it as a poor m", "keybomd", 5, 10, 109, "keyboard"},
      {"... not when the m reads well", "keybomd", 5, 10, 20, "keybomd"},
      {"an e broken at its eye read as a poor v", "vvrsion", 1, 10, 120, "version"},
      {"... not a v that reads well", "vvrsion", 1, 10, 20, "vvrsion"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<int> heights;
    for (const char *p = c.word; *p != 0; ++p) heights.push_back(std::strchr("bdfhkl", *p) != nullptr ? 30 : 20);
    std::vector<uint16_t> stream =
        line_of(t, {{"hand", {30, 20, 20, 30}}, {"seem", {20, 20, 20, 20}}, {c.word, heights}});
    const uint16_t n = stream[10 + c.at];
    t.chr(n)->left = static_cast<int16_t>(t.chr(n)->right - c.width);
    Alternatives readings;
    if (c.score >= 0) {
      readings.of.resize(n + 1u);
      readings.of[n] = {{std::u16string(1, static_cast<char16_t>(c.word[c.at])), c.score}};
    }
    EXPECT_EQ(light_line_read(t, stream, readings), std::string("hand seem ") + c.expected);
  }
}

// A speck read as an apostrophe inside a word of broken stems is no letter, or after a short stem
// the arm of an r; an apostrophe before a contraction's end stays.
TEST(LineDictionaryWordsTest, SpecksReadAsApostrophesInsideWords) {
  struct Case {
    const char *name;
    const char *word;  // after "hand seem" (x-height 20, tall letters 30): d 30 high, the others 20
    const char *expected;
  };
  const Case cases[] = {
      {"a speck after a letter", "c'aH", "can"},
      {"a speck after a short stem", "l'aHge", "range"},
      {"an apostrophe before a contraction's end", "didH't", "didn't"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<int> heights;
    for (const char *p = c.word; *p != 0; ++p) heights.push_back(*p == 'd' ? 30 : 20);
    std::vector<uint16_t> stream =
        line_of(t, {{"hand", {30, 20, 20, 30}}, {"seem", {20, 20, 20, 20}}, {c.word, heights}});
    EXPECT_EQ(light_line_read(t, stream), std::string("hand seem ") + c.expected);
  }
}

TEST(LineDictionaryWordsTest, OsReadAsMarksInWordsOfBrokenStems) {
  // A word after "hand seem" (x-height 20, tall letters 30), its b d f h k l 30 high, the others
  // (its I stems too) 20 on the baseline, 10 wide and 2 apart; the character at `at` reads `code` and
  // stands `height` high, its top `raised` above the others'.
  struct Case {
    const char *name;
    const char *word;
    size_t at;
    char16_t code;
    int height, raised;
    const char *expected;
  };
  const Case cases[] = {
      {"an o read as a degree sign", "implementati#II", 12, 0xB0, 20, 0, "implementation"},
      {"... not a ring above the small letters", "implementati#II", 12, 0xB0, 8, 12, "implementati\xB0II"},
      {"an i and an o broken open read as a u with two dots", "decis#m", 5, 0xDC, 30, 0, "decision"},
      {"... not one as short as the small letters", "decis#m", 5, 0xDC, 20, 0, "decis\xDCm"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<int> heights;
    for (const char *p = c.word; *p != 0; ++p) heights.push_back(std::strchr("bdfhkl", *p) != nullptr ? 30 : 20);
    heights[c.at] = c.height;
    std::vector<uint16_t> stream =
        line_of(t, {{"hand", {30, 20, 20, 30}}, {"seem", {20, 20, 20, 20}}, {c.word, heights}});
    CharResult *cell = t.chr(stream[10 + c.at]);
    cell->text[0] = c.code;
    cell->top = static_cast<int16_t>(cell->top - c.raised);
    cell->bottom = static_cast<int16_t>(cell->bottom - c.raised);
    EXPECT_EQ(light_line_read(t, stream), std::string("hand seem ") + c.expected);
  }
}

TEST(LineDictionaryWordsTest, AnOBrokenOpenBeforeAnNIsOn) {
  // A word after "hand seem" (x-height 20, tall letters 30): its c or e at `at` (width, gap to the
  // m after it) is the left side of an o or e broken open when it is narrow and touches the m;
  // the rest of the o or e read with the n or u after it is that m.
  struct Case {
    const char *name;
    const char *word;
    size_t at;
    int c_width, gap;
    const char *expected;
  };
  const Case cases[] = {
      {"a narrow c touching the m", "cm", 0, 10, 1, "on"},
      {"a whole c is left", "cm", 0, 16, 1, "cm"},
      {"a narrow c apart from the m is left", "cm", 0, 10, 6, "cm"},
      {"a gap of a fifth of the x-height", "cm", 0, 10, 4, "on"},
      {"the left side read e", "cemtact", 1, 9, 3, "contact"},
      {"the rest read with a u", "shemld", 2, 10, 1, "should"},
      {"an e broken open the same way", "cmcodiHg", 0, 10, 1, "encoding"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<int> heights;
    for (const char *p = c.word; *p != 0; ++p) heights.push_back(std::strchr("bdfhklt", *p) != nullptr ? 30 : 20);
    std::vector<uint16_t> stream =
        line_of(t, {{"hand", {30, 20, 20, 30}}, {"seem", {20, 20, 20, 20}}, {c.word, heights}});
    CharResult *cell = t.chr(stream[10 + c.at]);
    const CharResult *m = t.chr(stream[11 + c.at]);
    cell->right = static_cast<int16_t>(m->left - c.gap);
    cell->left = static_cast<int16_t>(cell->right - c.c_width);
    EXPECT_EQ(light_line_read(t, stream), std::string("hand seem ") + c.expected);
  }
}

TEST(LineDictionaryWordsTest, LettersCutOffByANarrowSpaceJoinTheirWord) {
  // Letters 10 wide, 2 apart, on one baseline; each word with the space after it.
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, int>> words;
    const char *expected;
  };
  const Case cases[] = {
      {"a t cut off before a held word", {{"seem", 16}, {"t", 5}, {"he", 16}, {"hand", 16}, {"seem", 0}},
       "seem the hand seem"},
      {"t hat", {{"seem", 16}, {"t", 6}, {"hat", 16}, {"hand", 16}, {"seem", 0}}, "seem that hand seem"},
      {"a word space stays", {{"seem", 16}, {"t", 16}, {"he", 16}, {"hand", 16}, {"seem", 0}}, "seem t he hand seem"},
      {"a t's lost arm widens its gap", {{"seem", 16}, {"t", 12}, {"he", 16}, {"hand", 16}, {"seem", 0}},
       "seem the hand seem"},
      {"another letter at that gap stays", {{"seem", 16}, {"s", 12}, {"he", 16}, {"hand", 16}, {"seem", 0}},
       "seem s he hand seem"},
      {"a and i are words", {{"seem", 16}, {"a", 5}, {"n", 16}, {"i", 5}, {"n", 16}, {"seem", 0}},
       "seem a n i n seem"},
      {"too few spaces to measure", {{"t", 5}, {"he", 16}, {"seem", 0}}, "t he seem"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    int x = 0;
    for (const auto &[word, space] : c.words) {
      for (char letter : word) {
        ASSERT_EQ(char_result_add(t.chars, x, 80, x + 10, 100, -1, 0, 0), 0);
        const int n = pool_last(t.chars);
        t.chr(n)->text[0] = static_cast<uint16_t>(letter);
        t.chr(n)->text[1] = 0;
        stream.push_back(static_cast<uint16_t>(n));
        x += 12;
      }
      x += space - 2;
      if (space > 0) stream.push_back(kSpace);
    }
    stream.push_back(kLineEnd);
    size_t count = stream.size();
    Alternatives none;
    ASSERT_GE(line_dictionary_words(t.chars, stream.data(), &count, Alternatives::get, light_print_dictionary,
                                    nullptr, &none),
              0);
    EXPECT_EQ(text_of(t, std::vector<uint16_t>(stream.begin(), stream.begin() + static_cast<long>(count))),
              c.expected);
  }
}

TEST(LineLetterReadingsTest, ShortFiguresReadAsLettersBetweenWords) {
  // Each character: its text now, and the recogniser's alternatives in order (\x01 the stroke).
  struct Char {
    std::u16string now;
    std::vector<std::u16string> alternatives;
  };
  struct Case {
    const char *name;
    std::vector<Char> chars;  // u" " between words
    const char *expected;
  };
  const Char n{u"n", {u"n"}}, o{u"o", {u"o"}}, s{u" ", {}};
  const Char zero{u"0", {u"o", u"0"}}, one{u"1", {u"\x01", u"f", u"!"}};
  const Char five{u"5", {u"5"}}, real_one{u"1", {u"1", u"l"}}, real_zero{u"0", {u"0", u"o"}};
  const Case cases[] = {
      {"of made 01 between words", {n, o, s, zero, one, s, n, o}, "no of no"},
      {"at the end of the line", {n, o, s, zero, one}, "no of"},
      {"a real figure read first as a digit", {n, o, s, real_one, real_zero, s, n, o}, "no 10 no"},
      {"between figures and a word", {five, five, s, zero, one, s, n, o}, "55 of no"},
      {"between figures", {five, five, s, zero, one, s, five}, "55 01 5"},
      {"alone on its line", {zero, one}, "01"},
      {"letters that make no word", {n, o, s, zero, Char{u"1", {u"\x01", u"l"}}, s, n, o}, "no 01 no"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    Alternatives alts;
    std::vector<uint16_t> stream;
    for (const Char &ch : c.chars) {
      if (ch.now == u" ") {
        stream.push_back(kSpace);
        continue;
      }
      ASSERT_EQ(char_result_add(t.chars, 0, 0, 10, 20, -1, 0, 0), 0);
      const int k = pool_last(t.chars);
      t.chr(k)->text[0] = ch.now[0];
      t.chr(k)->text[1] = 0;
      alts.of.resize(k + 1);
      for (size_t a = 0; a < ch.alternatives.size(); ++a) alts.of[k].push_back({ch.alternatives[a], 10 * int(a)});
      stream.push_back(static_cast<uint16_t>(k));
    }
    stream.push_back(kLineEnd);
    ASSERT_GE(line_letter_readings(t.chars, stream.data(), stream.size(), Alternatives::get, small_dictionary, &alts),
              0);
    EXPECT_EQ(text_of(t, stream), c.expected);
  }
  EXPECT_EQ(line_letter_readings(nullptr, nullptr, 0, Alternatives::get, small_dictionary, nullptr), -1);
}

// A character of a line for the passes that read alternatives: its text, its alternatives with
// their scores (none given: its text alone, score 0), its width and its height on a common
// baseline; u" " between words, u"\n" between lines.
struct ScoredChar {
  std::u16string now;
  std::vector<std::pair<std::u16string, int>> alternatives;
  int width = 6;
  int height = 20;
};

std::vector<uint16_t> scored_line(PageTables &tables, Alternatives &alts, const std::vector<ScoredChar> &chars) {
  std::vector<uint16_t> stream;
  for (const ScoredChar &ch : chars) {
    if (ch.now == u" " || ch.now == u"\n") {
      stream.push_back(ch.now == u" " ? kSpace : kLineEnd);
      continue;
    }
    EXPECT_EQ(char_result_add(tables.chars, 0, 40 - ch.height, ch.width, 40, -1, 0, 0), 0);
    const int k = pool_last(tables.chars);
    std::copy(ch.now.begin(), ch.now.end(), tables.chr(k)->text);
    tables.chr(k)->text[ch.now.size()] = 0;
    alts.of.resize(k + 1);
    alts.of[k] = ch.alternatives.empty() ? std::vector<std::pair<std::u16string, int>>{{ch.now, 0}} : ch.alternatives;
    stream.push_back(static_cast<uint16_t>(k));
  }
  stream.push_back(kLineEnd);
  return stream;
}

std::u16string scored_text(PageTables &tables, const std::vector<uint16_t> &stream) {
  std::u16string text;
  for (size_t i = 0; i + 1 < stream.size(); ++i) {
    const uint16_t w = stream[i];
    if (w == kSpace) text += u' ';
    if (w == kLineEnd) text += u'\n';
    if (w >= 0x8000) continue;
    for (int k = 0; k < CHAR_TEXT_SLOTS && tables.chr(w)->text[k] != 0; ++k)
      text += static_cast<char16_t>(tables.chr(w)->text[k]);
  }
  return text;
}

// A pass that reads alternatives and the dictionary, over a table of lines: each line's text
// after the pass; a null store is refused.
using ScoredPass = int (*)(RecordPool *, const uint16_t *, size_t, CharAlternative, WordCheck, void *);
struct ScoredCase {
  const char *name;
  std::vector<ScoredChar> chars;
  const char16_t *expected;
};

void run_scored_cases(ScoredPass pass, const std::vector<ScoredCase> &cases) {
  for (const ScoredCase &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables tables;
    Alternatives alts;
    const std::vector<uint16_t> stream = scored_line(tables, alts, c.chars);
    ASSERT_GE(pass(tables.chars, stream.data(), stream.size(), Alternatives::get, small_dictionary, &alts), 0);
    EXPECT_EQ(scored_text(tables, stream), std::u16string(c.expected));
  }
  EXPECT_EQ(pass(nullptr, nullptr, 0, Alternatives::get, small_dictionary, nullptr), -1);
}

// Two letters put for others make a word by chance where the image holds neither: in a character
// read surely (first reading within 20) the letter put in must be among its readings within 30 of
// the first, at its place in a reading as long as the character's text.
TEST(LineDictionaryWordsTest, HookEndsCutOffAnFJoinIt) {
  // "of": an o, then an f 29 pixels tall ending at x 19, then a mark 5 pixels wide; "by": a b,
  // then a y from the x-height (8) down to 35.
  struct Case {
    const char *name;
    const char16_t *word;  // the first letter, then the last
    int gap, top, height;  // the mark's distance from the last letter, its top and height
    const char *expected;
  };
  const Case cases[] = {
      {"the hook's end at the f's top", u"of", 1, 0, 5, "of"},
      {"touching the f", u"of", 0, 2, 5, "of"},
      {"a closing quote stands taller", u"of", 1, 0, 10, "of\""},
      {"a mark set apart", u"of", 3, 0, 5, "of\""},
      {"a mark below the f's top", u"of", 1, 5, 5, "of\""},
      {"no word before the mark", u"xf", 1, 0, 5, "xf\""},
      {"the end of a y's arm at its top", u"by", 1, 8, 7, "by"},
      {"a quote after a y stands above it", u"by", 1, 0, 7, "by\""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables t;
    std::vector<uint16_t> stream;
    const auto add = [&](uint16_t code, int left, int top, int right, int bottom) {
      ASSERT_EQ(char_result_add(t.chars, left, top, right, bottom, -1, 0, 0), 0);
      const int n = pool_last(t.chars);
      t.chr(n)->text[0] = code;
      t.chr(n)->text[1] = 0;
      stream.push_back(static_cast<uint16_t>(n));
    };
    const bool f = c.word[1] == 'f';
    add(c.word[0], 0, f ? 8 : 0, 10, 29);
    add(c.word[1], 12, f ? 0 : 8, 19, f ? 29 : 35);
    add('"', 19 + c.gap, c.top, 24 + c.gap, c.top + c.height);
    stream.push_back(kLineEnd);
    size_t count = stream.size();
    Alternatives none;
    ASSERT_GE(line_dictionary_words(t.chars, stream.data(), &count, Alternatives::get, small_dictionary, nullptr, &none),
              0);
    std::string text;
    for (size_t k = 0; k < count; ++k)
      if (stream[k] < 0x8000) text += static_cast<char>(t.chr(stream[k])->text[0]);
    EXPECT_EQ(text, c.expected);
    if (text.size() == 2) {
      EXPECT_EQ(t.chr(stream[1])->right, 24 + c.gap);  // the letter takes the mark's box
    }
  }
}

TEST(LineDictionaryWordsTest, TwoLettersPutForOthersNeedTheReadings) {
  using Char = ScoredChar;
  // Characters read surely (score 0) with no other reading.
  const Char w{u"w", {}}, o{u"o", {}}, d{u"d", {}}, c{u"c", {}}, i{u"i", {}}, n{u"n", {}}, g{u"g", {}};
  const Char s{u"s", {}}, t{u"t", {}}, f{u"f", {}}, l{u"l", {}}, e{u"e", {}}, stroke{u"I", {}}, capital_l{u"L", {}};
  const Char doubtful_n{u"n", {{u"n", 44}}}, dc{u"dc", {{u"dc", 24}, {u"de", 25}}};
  const std::vector<ScoredCase> cases = {
      {"neither letter among sure readings", {w, o, d, c}, u"wodc"},
      {"both letters among the readings", {w, Char{u"o", {{u"o", 0}, {u"a", 10}}}, d, Char{u"c", {{u"c", 0}, {u"e", 1}}}},
       u"wade"},
      {"doubtful readings back any letter", {w, Char{u"o", {{u"o", 40}}}, d, Char{u"c", {{u"c", 40}}}}, u"wade"},
      {"a letter just within reach", {Char{u"e", {{u"e", 0}, {u"c", 30}}}, doubtful_n, i, n, g}, u"cuing"},
      {"a letter just out of reach", {Char{u"e", {{u"e", 0}, {u"c", 31}}}, doubtful_n, i, n, g}, u"ening"},
      {"touching letters read without the one put in", {Char{u"wo", {{u"wo", 15}, {u"W0", 17}}}, dc}, u"wodc"},
      {"touching letters read with it in its place", {Char{u"wo", {{u"wo", 15}, {u"wa", 30}}}, dc}, u"wade"},
      {"touching letters read with it elsewhere", {Char{u"wo", {{u"wo", 15}, {u"ao", 20}}}, dc}, u"wodc"},
      {"one letter put for another needs no reading", {s, t, f, l, l}, u"still"},
      {"one letter put for another beside a pair read as one", {stroke, i, t, d, e}, u"little"},
      {"capitals made small need no reading", {Char{u"h", {}}, Char{u"a", {}}, capital_l, capital_l}, u"hall"},
      {"a letter read very badly may be any letter", {Char{u"h", {}}, e, Char{u"m", {{u"m", 192}}}, Char{u"r", {}}, t},
       u"heart"},
      {"a letter read badly, not that badly", {Char{u"h", {}}, e, Char{u"m", {{u"m", 150}}}, Char{u"r", {}}, t},
       u"hemrt"},
      {"two words a letter read very badly makes", {Char{u"h", {}}, Char{u"x", {{u"x", 200}}}, t}, u"hxt"},
      {"a capital alone read very badly is no small letter",
       {Char{u"a", {}}, Char{u"D", {{u"fl", 104}, {u"B", 136}, {u"D", 208}}}, d}, u"aDd"},
      {"a capital read very badly with its small letter among its readings",
       {Char{u"a", {}}, Char{u"D", {{u"D", 200}, {u"d", 210}}}, d}, u"add"},
      {"a capital read badly, not that badly", {Char{u"a", {}}, Char{u"D", {{u"D", 150}}}, d}, u"add"},
  };
  for (const ScoredCase &c : cases) {
    SCOPED_TRACE(c.name);
    PageTables tables;
    Alternatives alts;
    std::vector<uint16_t> stream = scored_line(tables, alts, c.chars);
    size_t count = stream.size();
    ASSERT_GE(line_dictionary_words(tables.chars, stream.data(), &count, Alternatives::get, small_dictionary, nullptr,
                                    &alts),
              0);
    stream.resize(count);
    EXPECT_EQ(scored_text(tables, stream), std::u16string(c.expected));
  }
}

// A non-word of four codes or more, or a shorter one read with a code no plain word holds there,
// takes the characters' near alternatives that make it the dictionary word of clearly least
// cost; a word the dictionary holds, far alternatives and near ties leave it as read.
TEST(LineAlternativeWordsTest, NearAlternativesMakeTheDictionaryWord) {
  using Char = ScoredChar;
  const Char W{u"W", {}}, a{u"a", {}}, t{u"t", {}}, h{u"h", {}}, e{u"e", {}}, r{u"r", {}}, s{u"s", {}};
  const Char i{u"i", {}}, p{u"p", {}}, l{u"l", {}}, sp{u" ", {}};
  const Char b{u"b", {}}, o{u"o", {}}, u{u"u", {}};
  const Char yen_e{u"\u00A5", {{u"\u00A5", 80}, {u"e", 110}}};
  run_scored_cases(line_alternative_words, {
      {"a symbol for a letter", {W, yen_e, a, t, h, e, r}, u"Weather"},
      {"a pair of letters read as one character", {s, i, Char{u"nA", {{u"nA", 100}, {u"m", 130}}}, p, l, e}, u"simple"},
      {"two characters", {s, i, Char{u"nA", {{u"nA", 100}, {u"m", 130}}}, p, Char{u"I", {{u"I", 0}, {u"l", 10}}}, e},
       u"simple"},
      {"the alternative far behind", {W, Char{u"\u00A5", {{u"\u00A5", 80}, {u"e", 200}}}, a, t, h, e, r}, u"W\u00A5ather"},
      {"a word the dictionary holds", {h, a, Char{u"l", {{u"l", 0}, {u"i", 5}}}, l}, u"hall"},
      {"two words at nearly the same cost", {h, a, Char{u"\u00F8", {{u"\u00F8", 50}, {u"l", 60}, {u"i", 63}}}, l},
       u"ha\u00F8l"},
      {"the nearer alternative", {h, a, Char{u"\u00F8", {{u"\u00F8", 50}, {u"l", 55}, {u"i", 90}}}, l}, u"hall"},
      {"a short word of plain letters is left", {h, Char{u"c", {{u"c", 50}, {u"a", 55}}}, t}, u"hct"},
      {"a short word with a rare letter", {h, Char{u"\u00F8", {{u"\u00F8", 50}, {u"a", 55}}}, t}, u"hat"},
      {"a short word with a capital after a small letter", {h, Char{u"A", {{u"A", 0}, {u"a", 8}}}, t}, u"hat"},
      {"a word of two letters is left", {i, Char{u"I", {{u"I", 0}, {u"t", 8}}}}, u"iI"},
      {"a mark made where a figure stood is refused", {Char{u"1", {{u"1", 50}, {u"'", 52}}}, h, a, l, l}, u"1hall"},
      {"no small word is made of a name", {Char{u"b", {{u"b", 0}, {u"h", 2}}}, i, l, Char{u"d", {}}, a}, u"bilda"},
      {"a name's capital read surely keeps its letter", {Char{u"H", {{u"H", 0}, {u"B", 41}}}, a, r, b, o, u, r},
       u"Harbour"},
      {"a name's capital read doubtfully", {Char{u"H", {{u"H", 30}, {u"B", 60}}}, a, r, b, o, u, r}, u"Barbour"},
      {"a name's capital with the letter near", {Char{u"H", {{u"H", 0}, {u"B", 20}}}, a, r, b, o, u, r}, u"Barbour"},
      {"marks around the word stay",
       {Char{u"(", {}}, W, yen_e, a, t, h, e, r, Char{u".", {}}, sp, W, yen_e, a, t, h, e, r}, u"(Weather. Weather"},
  });
}

// A capital read for a stroke at a word's start inside a sentence becomes small when a small
// reading scores as well (two letters: clearly better) and makes a word, a stroke read I or L
// that starts a word of three letters or more l whatever its scores, one that starts a word of
// two inside a line i; read together with the letters after it, when its readings hold the small
// letter near its own; names, sentence starts, titles and twins keep their capitals.
TEST(LineSmallInitialsTest, StrokeCapitalsInsideSentences) {
  using Char = ScoredChar;
  const Char t{u"t", {}}, h{u"h", {}}, e{u"e", {}}, i{u"i", {}}, l{u"l", {}}, a{u"a", {}}, sp{u" ", {}};
  const Char stroke_L{u"L", {{u"1", 0}, {u"I", 0}, {u"L", 0}, {u"l", 0}}};
  const Char stroke_2{u"L", {{u"f", 32}, {u"L", 112}, {u"i", 135}}}, s{u"s", {}}, ft{u"ft", {}};
  const Char real_L{u"L", {{u"L", 0}, {u"l", 40}, {u"1", 50}}};
  const std::vector<Char> ittle{i, t, t, l, e};
  auto line = [](std::vector<Char> a, const std::vector<Char> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  run_scored_cases(line_small_initials, {
      {"after a small letter", line({t, h, e, sp, stroke_L}, ittle), u"the little"},
      {"after a comma", line({h, a, t, Char{u",", {}}, sp, stroke_L}, ittle), u"hat, little"},
      {"on the next line", line({t, h, e, Char{u"\n", {}}, stroke_L}, ittle), u"the\nlittle"},
      {"a name: the small letter scores worse",
       line({t, h, e, sp, Char{u"F", {{u"F", 0}, {u"f", 40}}}}, {Char{u"o", {}}, Char{u"u", {}}, Char{u"r", {}}}),
       u"the Four"},
      {"a stroke read L is l, however its l scores", line({t, h, e, sp, real_L}, ittle), u"the little"},
      {"a stroke read L without an l among its readings",
       line({t, h, e, sp, Char{u"L", {{u"L", 31}, {u"i", 63}, {u"I", 90}}}}, ittle), u"the little"},
      {"a stroke read I", line({t, h, e, sp, Char{u"I", {{u"I", 0}, {u"1", 0}}}}, ittle), u"the little"},
      {"a printed L is wider than a stroke",
       line({t, h, e, sp, Char{u"L", {{u"L", 0}, {u"l", 0}}, 12}}, ittle), u"the Little"},
      {"after a full stop", line({h, a, t, Char{u".", {}}, sp, stroke_L}, ittle), u"hat. Little"},
      {"after a quote closing a worn word", line({h, Char{u"1", {}}, Char{u"'", {}}, sp, stroke_L}, ittle),
       u"h1' little"},
      {"after a quote closing a sentence", line({h, a, t, Char{u".", {}}, Char{u"'", {}}, sp, stroke_L}, ittle),
       u"hat.' Little"},
      {"after a lone bracket", line({Char{u")", {}}, sp, stroke_L}, ittle), u") Little"},
      // A list item's label ends no sentence but starts one.
      {"after an item's label", line({Char{u"c", {}}, Char{u")", {}}, sp, stroke_2}, {Char{u"f", {}}}), u"c) Lf"},
      {"after a bracketed label", line({Char{u"(", {}}, Char{u"d", {}}, Char{u")", {}}, sp, stroke_L}, ittle),
       u"(d) Little"},
      {"after roman numerals", line({Char{u"(", {}}, i, i, i, Char{u")", {}}, sp, stroke_L}, ittle), u"(iii) Little"},
      {"after a figure's label", line({Char{u"1", {}}, Char{u"2", {}}, Char{u")", {}}, sp, stroke_L}, ittle),
       u"12) Little"},
      {"after a word in brackets", line({Char{u"(", {}}, t, h, e, Char{u")", {}}, sp, stroke_L}, ittle),
       u"(the) little"},
      {"the small word is no word", line({t, h, e, sp, stroke_L}, {a, t, t}), u"the Latt"},
      {"two letters, the small one well ahead", line({t, h, e, sp, Char{u"I", {{u"t", 0}, {u"I", 42}}}}, {Char{u"o", {}}}),
       u"the to"},
      {"two letters at a tie: the stroke is l, which makes a word",
       line({t, h, e, sp, Char{u"I", {{u"l", 0}, {u"I", 0}, {u"t", 8}}}}, {Char{u"o", {}}}), u"the lo"},
      {"two letters at a tie, a printed I",
       line({t, h, e, sp, Char{u"I", {{u"l", 0}, {u"I", 0}, {u"t", 8}}, 12}}, {Char{u"o", {}}}), u"the Io"},
      {"a twin is left to its height",
       line({t, h, e, sp, Char{u"S", {{u"S", 0}, {u"s", 0}}}}, {t, a, t, i, Char{u"o", {}}, Char{u"n", {}}}),
       u"the Station"},
      {"a stroke starting a word of two letters is i", line({t, h, e, sp, stroke_2}, {s}), u"the is"},
      {"neither i nor l makes a word", line({t, h, e, sp, stroke_2}, {Char{u"x", {}}}), u"the Lx"},
      {"two letters at a line's start", line({t, h, e, Char{u"\n", {}}, stroke_2}, {s}), u"the\nLs"},
      {"two letters in a title", line({Char{u"H", {}}, a, t, sp, stroke_2}, {s, sp, Char{u"H", {}}, a, l, l}),
       u"Hat Ls Hall"},
      {"two letters before a name", line({t, h, e, sp, stroke_2}, {s, sp, Char{u"H", {}}, a, l, l}), u"the is Hall"},
      {"a stroke read with the letters after it", line({t, h, e, sp, Char{u"Le", {{u"Le", 8}, {u"le", 21}}}}, {ft}),
       u"the left"},
      {"read so, its small reading far behind", line({t, h, e, sp, Char{u"Le", {{u"Le", 8}, {u"le", 60}}}}, {ft}),
       u"the Left"},
      {"two letters read as one character", {t, h, e, sp, Char{u"Ln", {{u"Ln", 83}, {u"ln", 83}, {u"in", 140}}}},
       u"the in"},
      {"read so, no stroke among its near readings",
       {t, h, e, sp, Char{u"In", {{u"fn", 64}, {u"m", 96}, {u"in", 140}}}}, u"the In"},
  });
}

// A small t is narrower than the x-height letters: a first t starting a sentence and a quarter
// wider than the line's x-height letters is T.
TEST(LineSmallInitialsTest, WideTStartsSentences) {
  using Char = ScoredChar;
  const Char h{u"h", {}, 6, 30}, a{u"a", {}}, e{u"e", {}}, n{u"n", {}}, stop{u".", {}}, sp{u" ", {}};
  auto t = [](int width) { return Char{u"t", {}, width, 30}; };
  run_scored_cases(line_small_initials, {
      {"after a full stop", {h, a, t(6), stop, sp, t(10), h, e, sp, a, n}, u"hat. The an"},
      {"after a full stop, as narrow as a small t", {h, a, t(6), stop, sp, t(7), h, e, sp, a, n}, u"hat. the an"},
      {"inside a sentence", {h, a, t(6), sp, t(10), h, e, sp, a, n}, u"hat the an"},
      {"at the page's start", {t(10), h, e, sp, h, a, t(6), sp, a, n}, u"The hat an"},
  });
}

// A sentence starts with a capital: a first small i or l whose character also reads I near its
// first reading becomes I when the dictionary holds the word so (the word before an apostrophe).
TEST(LineSmallInitialsTest, SmallIStartsSentences) {
  using Char = ScoredChar;
  const Char h{u"h", {}}, a{u"a", {}}, t{u"t", {}}, s{u"s", {}}, stop{u".", {}}, sp{u" ", {}}, quote{u"\"", {}};
  const Char apostrophe{u"'", {}};
  auto it = [](int i_score) { return Char{u"it", {{u"t", 7}, {u"lt", 15}, {u"It", i_score}}}; };
  // A plain stroke and the t after it: l, 1 and I score alike.
  const Char lt{u"lt", {{u"lt", 0}, {u"1t", 0}, {u"It", 0}}};
  run_scored_cases(line_small_initials, {
      {"after a full stop and an opening quote", {h, a, t, stop, sp, quote, it(16), apostrophe, s}, u"hat. \"It's"},
      {"after a full stop", {h, a, t, stop, sp, it(16)}, u"hat. It"},
      {"inside a sentence", {h, a, t, sp, it(16)}, u"hat it"},
      {"the reading I far behind", {h, a, t, stop, sp, it(60)}, u"hat. it"},
      {"no reading I", {h, a, t, stop, sp, Char{u"it", {{u"t", 7}, {u"lt", 15}}}}, u"hat. it"},
      {"the word with I unknown", {h, a, t, stop, sp, it(16), a}, u"hat. ita"},
      {"a stroke read l after a full stop and an opening quote", {h, a, t, stop, sp, quote, lt, apostrophe, s},
       u"hat. \"It's"},
      {"a stroke read l inside a sentence", {h, a, t, sp, lt, apostrophe, s}, u"hat lt's"},
  });
}

// A capital whose top lies with the small letters' tops takes a small reading that makes a word,
// and so does a word of capitals all standing so, and a capital read together with its letters in
// a character well short of the capitals' height.
TEST(LineSmallInitialsTest, CapitalsAtTheXHeight) {
  using Char = ScoredChar;
  const Char t{u"t", {}, 6, 30}, h{u"h", {}, 6, 30}, e{u"e", {}}, a{u"a", {}}, s{u"s", {}}, sp{u" ", {}};
  auto capital_T = [](int height) { return Char{u"T", {{u"r", 0}, {u"T", 0}, {u"t", 21}}, 16, height}; };
  auto capital_P = [](int height) { return Char{u"P", {{u"p", 46}, {u"v", 96}}, 16, height}; };
  auto O = [](int height) { return Char{u"O", {}, 16, height}; };
  auto U = [](int height) { return Char{u"U", {}, 16, height}; };
  // A capital read together with the letter after it; its reading with a small t scores `to`.
  auto Lo = [](int height, int to) { return Char{u"Lo", {{u"Lo", 38}, {u"to", to}, {u"l\u00f8", 121}}, 16, height}; };
  run_scored_cases(line_small_initials, {
      {"at the x-height", {t, h, e, sp, h, a, t, sp, capital_T(20), e, s, t}, u"the hat rest"},
      {"at the capital height", {t, h, e, sp, h, a, t, sp, capital_T(30), e, s, t}, u"the hat Test"},
      {"the small reading makes no word", {t, h, e, sp, h, a, t, sp, capital_T(20), a, s, t}, u"the hat Tast"},
      {"a word of capitals at the x-height", {t, h, e, sp, h, a, t, sp, capital_P(20), O(20), U(20), capital_T(20)},
       u"the hat pour"},
      {"one of them at the capital height",
       {t, h, e, sp, h, a, t, sp, capital_P(20), O(30), U(20), capital_T(20)}, u"the hat POUT"},
      {"a capital without a small reading near", {t, h, e, sp, h, a, t, sp, Char{u"P", {{u"P", 0}, {u"p", 60}}, 16, 20},
       O(20), U(20), capital_T(20)}, u"the hat POUT"},
      {"read with its letters, short of the capitals", {t, h, e, sp, h, a, t, sp, Lo(24, 78)}, u"the hat to"},
      {"read with its letters, a capital's height", {t, h, e, sp, h, a, t, sp, Lo(30, 78)}, u"the hat Lo"},
      {"read with its letters, the small reading far", {t, h, e, sp, h, a, t, sp, Lo(24, 96)}, u"the hat Lo"},
  });
}

// A short word takes the near readings of its characters that make a dictionary word the page
// holds more often (twice at least, a word of one letter four times) than the word as read; a word
// the dictionary does not hold takes readings that score nearly as well as its own even when the
// page holds none; a capital inside a sentence becomes small where the page holds the word small
// and nowhere else with a capital.
TEST(LinePageWordsTest, ShortWordsThePageExplains) {
  // A line written as text: each code a character read as itself, but for the codes that stand
  // for the scored characters below.
  const std::vector<std::pair<char16_t, ScoredChar>> scored = {
      {u'#', {u"l", {{u"l", 0}, {u"t", 0}, {u"I", 0}}}},             // a stroke read l
      {u'$', {u"I", {{u"I", 0}, {u"t", 0}, {u"l", 0}}}},             // a stroke read I
      {u'%', {u"l", {{u"l", 0}, {u"t", 0}, {u"d", 0}}}},             // a stroke as near to d
      {u'8', {u"8", {{u"8", 28}, {u"a", 30}}}},                      // a figure or a letter
      {u'&', {u"8", {{u"8", 28}, {u"a", 60}}}},                      // a figure
      {u'1', {u"1", {{u"1", 0}, {u"I", 0}}}},                        // a figure or a capital
      {u'{', {u"O", {{u"O", 0}, {u"0", 0}}}},                        // a capital or a figure
      {u'}', {u"I", {{u"I", 0}, {u"1", 2}}}},                        // a stroke read I
      {u'<', {u"I", {{u"I", 0}, {u"1", 60}}}},                       // a capital I
      {u'U', {u"u", {{u"8", 180}, {u"u", 208}}}},                    // a u read badly
      {u'V', {u"u", {{u"u", 20}, {u"8", 180}}}},                     // a u read well
      {u'@', {u"1bc", {{u"1bc", 92}, {u"Tbc", 96}, {u"Tbe", 97}}}},  // broken print
      {u'L', {u"L", {{u"t", 14}, {u"L", 32}, {u"l", 56}}}},          // a capital or a small l
      {u'K', {u"L", {{u"L", 0}, {u"l", 90}}}},                       // a capital
      {u'C', {u"c", {{u"c", 0}, {u"e", 1}}}},                        // an e whose top was lost
      {u'D', {u"c", {{u"c", 0}, {u"e", 20}}}},                       // a c
      {u'E', {u"c", {{u"e", 0}, {u"c", 1}}}},                        // an e written c
      {u'^', {u"%", {}}},                                            // a percent sign
  };
  auto line = [&](std::u16string text) {
    std::vector<ScoredChar> chars;
    for (char16_t c : text) {
      auto f = std::find_if(scored.begin(), scored.end(), [c](const auto &x) { return x.first == c; });
      chars.push_back(f != scored.end() ? f->second : ScoredChar{std::u16string(1, c), {}});
    }
    return chars;
  };
  run_scored_cases(line_page_words, {
      {"a word read for the one the page holds", line(u"to to go #o the"), u"to to go to the"},
      {"the page holds it once only", line(u"to go #o the"), u"to go lo the"},
      {"the page holds the word as read as often", line(u"to to lo lo go #o the"), u"to to lo lo go lo the"},
      {"two words as near and as often held", line(u"to to do do go %o the"), u"to to do do go lo the"},
      {"a capital after a small letter", line(u"the i$ the"), u"the it the"},
      {"a figure read for a letter", line(u"a a a a the 8 the"), u"a a a a the a the"},
      {"a word of one letter the page holds twice only", line(u"a a the 8 the"), u"a a the 8 the"},
      {"a figure whose letter scores far worse", line(u"a a a a the & the"), u"a a a a the 8 the"},
      {"a figure between figures", line(u"a a 7 8 2"), u"a a 7 8 2"},
      {"a figure before a percent sign", line(u"a a a a at 8^ a year"), u"a a a a at 8% a year"},
      {"a figure of a list after a line end", line(u"a a a a the 7,\n8 and 9"), u"a a a a the 7,\n8 and 9"},
      {"a figure after a word ending in a comma", line(u"a a a a the,\n8 and"), u"a a a a the,\na and"},
      {"a figure is no capital", line(u"I I the 1 the"), u"I I the 1 the"},
      {"a non-word a reading as near makes a word", line(u"the wC the"), u"the we the"},
      {"a non-word whose reading falls further behind", line(u"the wD the"), u"the wc the"},
      {"a word with a c read behind an e the page holds", line(u"eat go \"Eat didn't"), u"eat go \"eat didn't"},
      {"the page holds no word the e makes", line(u"go \"Eat didn't"), u"go \"cat didn't"},
      {"a c read ahead of its e stays", line(u"eat go \"Cat didn't"), u"eat go \"cat didn't"},
      {"a letter read badly", line(u"and and go Und the"), u"and and go and the"},
      {"a letter read well", line(u"and and go Vnd the"), u"and and go und the"},
      {"a capital after a small letter may be any letter", line(u"of of go oT the"), u"of of go of the"},
      {"a letter read well is kept where a reading makes a word", line(u"is is go i$ the"), u"is is go it the"},
      {"a confusion of broken print inside a reading", line(u"The The go @ the"), u"The The go The the"},
      {"a capital inside a sentence", line(u"leave the Leave"), u"leave the leave"},
      {"a capital after a full stop", line(u"leave the. Leave"), u"leave the. Leave"},
      {"the page holds it with a capital elsewhere", line(u"leave Keave the Leave"), u"leave Leave the Leave"},
      {"the small letter scores far worse", line(u"leave the Keave"), u"leave the Leave"},
      {"across a line end", line(u"leave the\nLeave"), u"leave the\nleave"},
      {"a title keeps its capitals", line(u"leave The Leave"), u"leave The Leave"},
      // A numbered list: labels of figures at the lines' starts.
      {"a label read as a letter among labels of figures", line(u"2. The\n0. The\n3. The"), u"2. The\n0. The\n3. The"},
      {"a label read O", line(u"2. The\n{. The\n3. The"), u"2. The\n0. The\n3. The"},
      {"one read I", line(u"2. The\n}. The\n3. The"), u"2. The\n1. The\n3. The"},
      {"one label of figures only", line(u"{. The\n3. The"), u"O. The\n3. The"},
      {"before a small word", line(u"2. The\n{. the\n3. The"), u"2. The\nO. the\n3. The"},
      {"whose figure reads far behind", line(u"2. The\n<. The\n3. The"), u"2. The\nI. The\n3. The"},
      {"a capital word after it makes a title too", line(u"leave the Leave Act"), u"leave the Leave Act"},
      {"a small word after it does not", line(u"leave the Leave act"), u"leave the leave act"},
  });
}

// A capital starting a line after a line that ended well short of it, with no stop, starts after a
// heading and keeps its capital; after a full line it is inside a sentence. Each character is 10
// pixels wide and set 12 apart from the line's left end.
TEST(LinePageWordsTest, ACapitalAfterAHeadingLineStays) {
  for (const auto &[first, expected] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"leave go", u"leave go\nLeave the the the"},
           {u"leave go the the the", u"leave go the the the\nleave the the the"}}) {
    SCOPED_TRACE(std::string(first.begin(), first.end()));
    PageTables tables;
    Alternatives alts;
    std::vector<uint16_t> stream;
    int x = 0;
    for (char16_t c : first + u"\nLeave the the the") {
      if (c == u' ' || c == u'\n') {
        stream.push_back(c == u' ' ? kSpace : kLineEnd);
        x = c == u' ' ? x + 12 : 0;
        continue;
      }
      ASSERT_EQ(char_result_add(tables.chars, x, 20, x + 10, 40, -1, 0, 0), 0);
      const int k = pool_last(tables.chars);
      tables.chr(k)->text[0] = c;
      tables.chr(k)->text[1] = 0;
      alts.of.resize(k + 1);
      alts.of[k] = c == u'L' ? std::vector<std::pair<std::u16string, int>>{{u"L", 0}, {u"l", 0}}
                             : std::vector<std::pair<std::u16string, int>>{{std::u16string(1, c), 0}};
      stream.push_back(static_cast<uint16_t>(k));
      x += 12;
    }
    stream.push_back(kLineEnd);
    ASSERT_GE(line_page_words(tables.chars, stream.data(), stream.size(), Alternatives::get, small_dictionary, &alts), 0);
    EXPECT_EQ(scored_text(tables, stream), expected);
  }
}

}  // namespace
