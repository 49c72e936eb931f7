// Two touching narrow letters read as one letter: the band of a line's small letters, and the
// cells whose geometry says they may hold a pair.
#include "engine/recognition/narrow_pairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A line image of `rows` rows and one word per row whose ink counts are given row by row (the
// count's leftmost pixels black); the band only counts ink, so where it lies does not matter.
std::vector<uint32_t> line_of_counts(const std::vector<int> &counts) {
  std::vector<uint32_t> bits(counts.size(), 0);
  for (size_t y = 0; y < counts.size(); ++y)
    bits[y] = counts[y] >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> counts[y]);
  return bits;
}

TEST(LineSmallBand, TheDensestLongestRunOfRowsIsTheBand) {
  struct Case {
    const char *name;
    std::vector<int> counts;
    int top, bottom;
  };
  const Case cases[] = {
      // Ascender stems above, a descender below: the band is where every letter has ink.
      {"ascenders and descenders", {0, 4, 4, 5, 20, 16, 14, 14, 22, 3, 3, 0}, 4, 9},
      // The quarter of the fullest row is the edge: 5 of 20 belongs, 4 does not.
      {"a quarter of the fullest row", {4, 5, 20, 12, 5, 4}, 1, 5},
      // A short run of capitals' rows denser than the band's edge loses to the longer band.
      {"the longer run wins", {12, 12, 0, 0, 12, 12, 12, 12, 0}, 4, 8},
      {"one row", {7}, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> bits = line_of_counts(c.counts);
    int top = -1, bottom = -1;
    ASSERT_EQ(line_small_band(bits.data(), static_cast<int>(c.counts.size()), 1, &top, &bottom), 0);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(bottom, c.bottom);
  }
}

TEST(LineSmallBand, ALineWithoutInkOrArgumentsHasNoBand) {
  const std::vector<uint32_t> blank = line_of_counts({0, 0, 0});
  int top = 0, bottom = 0;
  EXPECT_EQ(line_small_band(blank.data(), 3, 1, &top, &bottom), -1);
  EXPECT_EQ(line_small_band(nullptr, 3, 1, &top, &bottom), -1);
  EXPECT_EQ(line_small_band(blank.data(), 0, 1, &top, &bottom), -1);
  EXPECT_EQ(line_small_band(blank.data(), 3, 1, nullptr, &bottom), -1);
}

TEST(NarrowPairSuspect, AnXHeightReadingReachingPastTheBandIsSuspect) {
  // The band: rows 20 .. 41 (21 rows), so a third of it is 7 rows.
  struct Case {
    const char *name;
    int code, top, bottom, expected;
  };
  const Case cases[] = {
      {"ll read u, up to the ascender line", 'u', 6, 41, 1},
      {"ll read n, reaching 7 rows up", 'n', 13, 41, 1},
      {"a u 6 rows up stays", 'u', 14, 41, 0},
      {"il read o", 'o', 8, 42, 1},
      {"a pair reaching the descender line", 'w', 20, 48, 1},
      {"a u within the band", 'u', 20, 41, 0},
      {"an l reaches the ascender line by right", 'l', 6, 41, 0},
      {"an h reaches it too", 'h', 6, 41, 0},
      {"a code beyond ASCII", 0xFC, 6, 41, 0},
      {"no code", 0, 6, 41, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(narrow_pair_suspect(c.code, c.top, c.bottom, 20, 41), c.expected);
  }
  EXPECT_EQ(narrow_pair_suspect('u', 6, 40, 20, 20), 0) << "an empty band decides nothing";
}

// A capital I after a small letter is a stroke heavy serifs spread: the pass may read it l or i.
// Only the first I of the span counts, and only after a small letter.
TEST(NarrowInnerI, TheFirstIAfterASmallLetter) {
  struct Case {
    const char *name;
    std::u16string word;
    int from, to, expected;
  };
  const Case cases[] = {
      {"stilI", u"stilI", 0, 5, 4},
      {"wIB: the I of a cut pair's word", u"wIB", 0, 3, 1},
      {"a word's first I is a capital", u"It", 0, 2, -1},
      {"after a capital", u"AIr", 0, 3, -1},
      {"the first I decides", u"OIlI", 0, 4, -1},
      {"within the span only", u"stilI", 0, 4, -1},
      {"a span starting inside the word", u"wiIl", 2, 4, 2},
      {"no I", u"will", 0, 4, -1},
      {"a span past the word", u"tiI", 0, 9, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(narrow_inner_i(reinterpret_cast<const uint16_t *>(c.word.data()), static_cast<int>(c.word.size()),
                             c.from, c.to),
              c.expected);
  }
  EXPECT_EQ(narrow_inner_i(nullptr, 3, 0, 3), -1);
}

}  // namespace
