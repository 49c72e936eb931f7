// The text notation of reference shapes: parsing record texts and writing them back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/recognition/text_notation.h"
#include "tools/ocrpack/ocrpack.h"

namespace {

// The codes of a text, or {-1} when it does not parse.
std::vector<int> parse(const std::string &text) {
  uint16_t codes[NOTATION_MAX_CODES + 1];
  const int n = notation_parse(text.data(), static_cast<int>(text.size()), codes, NOTATION_MAX_CODES + 1);
  if (n < 0) return {-1};
  return std::vector<int>(codes, codes + n);
}

TEST(TextNotation, ParsesEveryKindOfElement) {
  const struct {
    std::string text;
    std::vector<int> codes;
  } cases[] = {
      {"a", {97}},
      {"ab", {97, 98}},
      {"abc", {97, 98, 99}},
      {"~", {126}},
      {"\\I", {1}},           // the dotless stroke
      {"\\e", {224}},
      {"\\w", {255}},
      {"^j.", {11}},
      {"^EU", {12}},
      {"^E\"", {203}},
      {"^A\\", {192}},        // a backslash as a form's character
      {"^D-", {208}},         // 208 and 272 share the form: the first wins
      {"^zv", {382}},
      {"`v%", {3}},
      {"`t%", {9}},
      {"`IO", {1025}},
      {"`No", {1024}},
      {"`dh", {1119}},
      {"/A'", {902}},
      {"/al", {945}},
      {"/cx", {1018}},
      {"/tn", {964, 951}},    // the four digraphs
      {"/ai", {945, 953}},
      {"/ll", {955, 955}},
      {"/nn", {957, 957}},
      {"<<", {171}},          // whole texts
      {">>", {187}},
      {"<<<", {60, 60, 60}},
      {"<", {60}},
      {"\\", {92}},           // lead characters too short for their form stand for themselves
      {"^", {94}},
      {"`", {96}},
      {"/", {47}},
      {"/o", {47, 111}},
      {"^A", {94, 65}},
      {"^D", {94, 68}},
      {"a\\", {97, 92}},
      {"\\e\\", {224, 92}},
      {"\\aa", {233, 97}},
      {"/tnx", {964, 951, 120}},
      {"a b", {97}},          // the text ends at a space
      {std::string("x\0y", 3), {120}},
      {"", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(parse(c.text), c.codes) << c.text;
}

TEST(TextNotation, RefusesWhatNamesNoCode) {
  const std::string cases[] = {
      "`g'",             // the main table's form of code 10 is never matched
      "\\Q", "^QQ", "`zz", "/zz",     // full forms without an entry
      "abcd",            // four codes do not fit a reference shape's string
      std::string("a\x80", 2), std::string("\x01", 1), std::string("a\x7f", 2),
  };
  for (const auto &text : cases) EXPECT_EQ(parse(text), std::vector<int>{-1}) << text;
}

TEST(TextNotation, LooksAtFourBytesAtMost) {
  const char text[] = {'a', 'b', 'c', 'd', 'e'};
  uint16_t codes[8];
  EXPECT_EQ(notation_parse(text, 5, codes, 8), 4) << "room for more codes, but only four bytes are read";
  EXPECT_EQ(notation_parse("ab", 2, codes, 2), -1) << "no room for two codes and the terminator";
  EXPECT_EQ(notation_parse(nullptr, 2, codes, 8), -1);
}

TEST(TextNotation, EveryStorableCodeIsWrittenAndReadBack) {
  int storable = 0;
  for (int c = 1; c < 1280; ++c) {
    const uint16_t codes[] = {static_cast<uint16_t>(c), 0};
    const std::string text = ocrpack::format_text(codes);
    if (text.empty()) continue;
    ++storable;
    EXPECT_EQ(parse(text), std::vector<int>{c}) << c << " as " << text;
  }
  // 94 plain characters, 42 backslash forms, 155 caret forms (272 shares 208's), 7 grave-accent
  // forms of the main table (3..9), 73 Greek and 93 Cyrillic forms, and the whole texts of 171, 187.
  EXPECT_EQ(storable, 94 + 42 + 155 + 7 + 73 + 93 + 2);
  const uint16_t unstorable[][3] = {{10, 0, 0}, {272, 0, 0}, {2, 0, 0}, {127, 0, 0}, {2000, 0, 0}, {912, 0, 0}};
  for (const auto &codes : unstorable) EXPECT_EQ(ocrpack::format_text(codes), "") << codes[0];
}

TEST(TextNotation, StringsOfSeveralCodes) {
  const struct {
    std::vector<uint16_t> codes;
    std::string text;
  } cases[] = {
      {{964, 951, 0}, "/tn"}, {{102, 102, 105, 0}, "ffi"}, {{47, 111, 0}, "/o"},
      {{111, 47, 0}, "o/"},   {{97, 92, 0}, "a\\"},       {{224, 92, 0}, "\\e\\"},
      {{0}, ""},
  };
  for (const auto &c : cases) EXPECT_EQ(ocrpack::format_text(c.codes.data()), c.text) << c.text;
  const std::vector<uint16_t> too_long[] = {{97, 98, 99, 100, 0}, {945, 946, 0}, {92, 97, 0}};
  for (const auto &codes : too_long) EXPECT_EQ(ocrpack::format_text(codes.data()), "") << codes[0] << " " << codes[1];
}

}  // namespace
