// The word space inside a grouped number: which spaces go, which stay, and the stream's count.
#include "app/output/number_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Characters of the test stream: index -> code and ink box.
struct Glyph {
  uint16_t code;
  int16_t box[4];
};
std::vector<Glyph> g_glyphs;

int read_one(int32_t, int index, uint16_t *codes) {
  if (index < 0 || index >= static_cast<int>(g_glyphs.size())) return -1;
  codes[0] = g_glyphs[index].code;
  codes[1] = 0;
  return 1;
}
int read_box(int32_t, int index, int16_t *box) {
  if (index < 0 || index >= static_cast<int>(g_glyphs.size())) return -1;
  for (int k = 0; k < 4; ++k) box[k] = g_glyphs[index].box[k];
  return 0;
}

// A line of text: characters 26 pixels apart, 36 high; a ' ' in the text is a space word of
// the stream whose gap (the pixels between the inks around it) is `gap`.
std::vector<uint16_t> line(const std::string &text, int gap, uint16_t space = 0x81FE) {
  g_glyphs.clear();
  std::vector<uint16_t> words;
  int x = 100;
  for (char c : text) {
    if (c == ' ') {
      words.push_back(space);
      x += gap - 4;
      continue;
    }
    const int16_t width = c == ',' || c == '.' ? 8 : 22;
    g_glyphs.push_back(Glyph{static_cast<uint16_t>(c), {static_cast<int16_t>(x), 200, static_cast<int16_t>(x + width), 236}});
    words.push_back(static_cast<uint16_t>(g_glyphs.size() - 1));
    x += width + 4;
  }
  words.push_back(0x8100);
  std::vector<uint16_t> stream = {static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size() + 16)};
  stream.insert(stream.end(), words.begin(), words.end());
  return stream;
}

// The stream's text again, a space word written as ' '.
std::string text_of(const std::vector<uint16_t> &stream) {
  std::string out;
  for (int i = 0; i < stream[0]; ++i) {
    const uint16_t w = stream[2 + i];
    if (w < 0x8000) out += static_cast<char>(g_glyphs[w].code);
    else if (w == 0x81FE || (w >> 8) == 0x95) out += ' ';
  }
  return out;
}

TEST(NumberGroups, OnlyANarrowSpaceBeforeAGroupOfThreeDigitsGoes) {
  struct Case {
    const char *text;
    int gap;
    uint16_t space;
    const char *want;
  } cases[] = {
      {"24, 700 t", 14, 0x81FE, "24,700 t"},      // the separator's usual gap
      {"1.250, 400", 14, 0x9501, "1.250,400"},    // a run of one space; every group
      {"3. 125", 14, 0x81FE, "3.125"},
      {"24, 700 t", 30, 0x81FE, "24, 700 t"},     // as wide as a word space: kept
      {"24, 7000", 14, 0x81FE, "24, 7000"},       // not a group of three
      {"24, 70 t", 14, 0x81FE, "24, 70 t"},
      {"ab, 700", 14, 0x81FE, "ab, 700"},         // no digit before the separator
      {"24; 700", 14, 0x81FE, "24; 700"},         // not a group separator
      {"24, 700", 14, 0x9502, "24, 700"},         // two spaces
  };
  for (const Case &c : cases) {
    std::vector<uint16_t> s = line(c.text, c.gap, c.space);
    const int before = s[0];
    const int removed = join_number_groups(s.data(), read_one, read_box);
    EXPECT_EQ(text_of(s), c.want) << c.text;
    EXPECT_EQ(s[0], before - removed) << c.text;
    EXPECT_EQ(s[1], before + 16) << c.text;  // the second count is the caller's
  }
}

TEST(NumberGroups, NothingIsReadPastTheStreamsCount) {
  std::vector<uint16_t> s = line("24, 700", 14);
  s[0] = 4;  // the stream ends after the space: "24," then the space
  EXPECT_EQ(join_number_groups(s.data(), read_one, read_box), 0);
  EXPECT_EQ(s[0], 4);
  EXPECT_EQ(join_number_groups(nullptr, read_one, read_box), 0);
  EXPECT_EQ(join_number_groups(s.data(), nullptr, read_box), 0);
}

}  // namespace
