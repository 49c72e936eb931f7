// Two touching narrow letters read as one letter: the band of a line's small letters, the cells
// whose geometry says they may hold a pair, and the pass that reads a word's path again through
// the cells its lattice holds.
#include "engine/recognition/narrow_pairs.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/recognition/line_recognition.h"
#include "engine/recognition/narrow_pairs_tools.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"
#include "engine/recognition/word_path.h"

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
// Whatever letters the span reads, only a core of ASCII letters and inner apostrophes, small after
// its first letter or all capitals, can be a dictionary word.
TEST(SpanMayMakeWord, OnlyACoreTheSpansLettersCanCompleteMayMakeAWord) {
  struct Case {
    const char *name;
    std::u16string word;
    size_t at, length;
    bool may;
  };
  const std::u16string any(1, narrow_pairs_tools::kAnyLetter);
  const Case cases[] = {
      {"letters around the span", u"evenhtg", 3, 3, true},
      {"marks at the ends are no part of the core", u"(eve?g),", 4, 1, true},
      {"the span at the word's start", u"Bshing", 0, 1, true},
      {"the span at the word's end", u"stil|", 4, 1, true},
      {"an inner apostrophe", u"it'?", 3, 1, true},
      {"the span is the whole word", u"nht", 0, 3, true},
      {"an opening quote of any form before the core", u"\u00ABIt?s", 3, 1, true},
      {"capitals with the span", u"AB?D", 2, 1, true},
      {"a capital first, small letters after", u"Wa?er", 2, 1, true},
      {"a mark inside the core", u"ab\\c?d", 4, 1, false},
      {"a figure inside the core", u"a1b?c", 3, 1, false},
      {"a letter beyond ASCII inside the core", u"\u00E5s?", 2, 1, false},
      {"a stop between letters", u"ab.c?d", 4, 1, false},
      {"a mark before the span is no part of the core", u"'?", 1, 1, true},
      {"a capital after small letters", u"aB?c", 2, 1, false},
      {"a capital after small letters, the span first", u"?aBc", 0, 1, false},
      // kAnyLetter: a code another reading may make a letter of either case.
      {"any letter between small letters", u"a" + any + u"?c", 2, 1, true},
      {"any letter at the end stays in the core", u"Ab?" + any, 2, 1, true},
      {"any letter leaves a capital after small letters", u"aB?" + any, 2, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(narrow_pairs_tools::span_may_make_word(c.word, c.at, c.length), c.may);
  }
}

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

// A cell of a hand-made lattice: from cut `from` to cut `to` (indices into the word's cuts), its
// readings, and whether its ink reaches the ascender line (rows 0 .. 16) or stays in the band of
// the small letters (rows 4 .. 16); `bottom` ends its ink higher (a mark above the letters).
struct CellSpec {
  int from, to;
  std::vector<lattice::Reading> readings;
  bool tall;
  int bottom = 16;
};

// Runs the pass over a hand-made lattice whose first `path_cells` cells are the chosen path, the
// others added before them (so that each path cell is its cut's newest, as after the search), and
// answers what it answered, the path's text afterwards and which path cells are kept apart from
// the shape base. The line: ascender rows 0 .. 3 hold a little ink, the band rows 4 .. 15 much,
// all in the first 32 columns (a row's last word: the words run in reversed order); the word's
// cells lie at columns 40 and beyond, so that a new cut finds no ink to cut. A `tall_line` holds as
// much ink in the ascender rows as in the band (a line of tall letters), so its band is rows 0 .. 15.
struct Passed {
  int answer;
  std::u16string read;
  std::string apart;  // per cell of the path: '1' when its shape is to be kept apart
};

Passed pass_over(const std::vector<CellSpec> &cells, size_t path_cells, int line_flags = 0, bool tall_line = false) {
  constexpr int kRows = 20;
  std::vector<uint32_t> image(2 * kRows, 0);
  for (int y = 0; y < 16; ++y) image[2 * y + 1] = y < 4 && !tall_line ? 0xE0000000u : 0xFFFFF000u;
  static int storage = 0;
  linetest::TestMemory::reset();
  const MemCallbacks mem = linetest::TestMemory::callbacks();
  lattice::Lattice l(mem, kRows);
  int last = 0;
  for (const CellSpec &x : cells) last = std::max(last, x.to);
  std::vector<int> columns;
  for (int k = 0; k <= last; ++k) columns.push_back(40 + 4 * k);
  const std::vector<int> cuts = l.add_cuts(columns, 0);
  for (size_t i = path_cells; i < cells.size(); ++i) {
    const CellSpec &x = cells[i];
    l.add_cell(cuts[x.from], cuts[x.to], x.readings, x.tall ? 0 : 4, x.bottom);
  }
  for (size_t i = 0; i < path_cells; ++i) {
    const CellSpec &x = cells[i];
    l.add_cell(cuts[x.from], cuts[x.to], x.readings, x.tall ? 0 : 4, x.bottom);
    l.cut(cuts[x.from])->path_next = static_cast<int16_t>(cuts[x.to]);
  }
  SegmentContext ctx{};
  ctx.mem = &mem;
  ctx.lexicon = reinterpret_cast<PpSession *>(&storage);
  ctx.image = image.data();
  ctx.rows = kRows;
  ctx.words_per_row = 2;
  ctx.char_height = 16;
  ClassifierSettings settings{};
  settings.flags = line_flags;
  if (line_flags != 0) ctx.settings = &settings;
  const int answer = path_split_narrow_pairs(&ctx, l.cuts, l.cells);
  Passed p{answer, {}, {}};
  const std::vector<int> path = l.path();
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const CharCell *c = l.cell(cell_to(l.cuts, l.cells, path[i], path[i + 1]));
    p.read += lattice::text_of(c->candidates, 0);
    p.apart += c->apart != 0 ? '1' : '0';
  }
  return p;
}

// A word whose chosen path reads a stretch of touching letters as one cell: the pass may read the
// stretch through the chains of cells the lattice holds over its own cuts, when their readings
// make the word a dictionary word printed small. The cells lie right of the line's ink, so that a
// new cut finds nothing to cut and only the lattice's own cells are tried.
TEST(PathSplitNarrowPairs, AStretchReadAsOneCellIsReadThroughTheCellsOverItsCuts) {
  struct Case {
    const char *name;
    std::vector<CellSpec> lattice;  // the path's cells first (cut order), then the others
    size_t path_cells;
    std::set<std::u16string> held;
    std::u16string read;  // the path's text afterwards
    int answer;
    std::set<std::u16string> capital_only = {};  // held words the dictionary holds only capitalised
  };
  const std::vector<lattice::Reading> stroke = {{u"1", 0}, {u"I", 0}, {u"l", 0}};
  // A stroke the classifier reads 1 first and l far behind: an l at the 1's score.
  const std::vector<lattice::Reading> figure_one = {{u"1", 9}, {u"I", 12}, {u"l", 45}};
  const Case cases[] = {
      {"a whole piece read with figures: its cells spell the word",
       {{0, 4, {{u"vi11", 32}, {u"viII", 35}}, true}, {4, 5, {{u"age", 5}}, false},
        {0, 1, {{u"v", 0}}, false}, {1, 2, {{u"i", 0}}, true}, {2, 3, stroke, true}, {3, 4, figure_one, true}},
       2, {u"village"}, u"village", 1},
      {"the dictionary holds no word of them",
       {{0, 4, {{u"vi11", 32}, {u"viII", 35}}, true}, {4, 5, {{u"age", 5}}, false},
        {0, 1, {{u"v", 0}}, false}, {1, 2, {{u"i", 0}}, true}, {2, 3, stroke, true}, {3, 4, stroke, true}},
       2, {u"vintage"}, u"vi11age", 0},
      {"a capital at the word's start read for F and i",
       {{0, 2, {{u"B", 18}}, true}, {2, 3, {{u"shing", 20}}, true}, {0, 1, {{u"F", 10}}, true},
        {1, 2, {{u"i", 5}}, true}},
       2, {u"Fishing"}, u"Fishing", 1},
      {"a tall reading of two codes: fl for il",
       {{0, 1, {{u"st", 0}}, true}, {1, 3, {{u"fl", 20}}, true}, {3, 4, {{u"l", 0}}, true},
        {1, 2, {{u"i", 10}}, true}, {2, 3, {{u"l", 0}, {u"I", 0}}, true}},
       3, {u"still"}, u"still", 1},
      // Strokes read I or 1 never come into a word of small letters.
      {"hall stays: no I in a small word",
       {{0, 1, {{u"h", 0}}, true}, {1, 2, {{u"a", 0}}, false}, {2, 4, {{u"U", 20}}, true},
        {2, 3, {{u"I", 0}}, true}, {3, 4, {{u"I", 0}, {u"1", 0}}, true}},
       3, {u"haII"}, u"haU", 0},
      {"a word the dictionary holds keeps its tall cell",
       {{0, 1, {{u"h", 0}}, true}, {1, 2, {{u"o", 0}}, false}, {2, 4, {{u"ld", 10}}, true},
        {2, 3, {{u"l", 0}}, true}, {3, 4, {{u"l", 0}}, true}},
       3, {u"hold", u"holl"}, u"hold", 0},
      {"parts that read poorly together",
       {{0, 4, {{u"vi11", 32}}, true}, {4, 5, {{u"age", 5}}, false}, {0, 1, {{u"v", 0}}, false},
        {1, 2, {{u"i", 0}}, true}, {2, 3, {{u"l", 20}}, true}, {3, 4, {{u"l", 21}}, true}},
       2, {u"village"}, u"vi11age", 0},
      // Strokes read as a bar, a backslash or the bare stroke's code stand for an l beside a
      // tall cell: through its I, or by an l reading behind.
      {"strokes read l in the chain and beside it",
       {{0, 1, {{u"st", 0}}, true}, {1, 3, {{u"fl", 20}}, true}, {3, 4, {{u"\u0001", 0}, {u"\\", 0}, {u"l", 30}}, true},
        {1, 2, {{u"i", 0}}, true}, {2, 3, {{u"|", 0}, {u"I", 2}}, true}},
       3, {u"still"}, u"still", 1},
      // The chain t, B, e spells the cell's own text; read through it, the B after a small letter
      // holds "tl", whose t reads too far behind the f to serve the whole cell.
      {"a capital inside a tall cell's own chain",
       {{0, 1, {{u"li", 0}}, true}, {1, 5, {{u"tBe", 54}}, true}, {1, 2, {{u"t", 0}}, true},
        {2, 4, {{u"B", 30}}, true}, {4, 5, {{u"e", 7}}, false}, {2, 3, {{u"f", 0}, {u"t", 20}}, true},
        {3, 4, {{u"l", 0}}, true}},
       2, {u"little"}, u"little", 1},
      {"a part read far behind its own best",
       {{0, 1, {{u"st", 0}}, true}, {1, 3, {{u"fl", 20}}, true}, {3, 4, {{u"l", 0}}, true},
        {1, 2, {{u"f", 0}, {u"i", 15}}, true}, {2, 3, {{u"l", 0}, {u"I", 0}}, true}},
       3, {u"still"}, u"stfll", 0},
      // Broad letters read otherwise, or the same letters without accents, are the dictionary's
      // later choice, not a mend of touching narrow letters.
      {"tb read th", {{0, 2, {{u"tb", 0}}, true}, {2, 3, {{u"e", 0}}, false}, {0, 1, {{u"t", 0}}, true},
                      {1, 2, {{u"h", 2}}, true}},
       2, {u"the"}, u"tbe", 0},
      {"an accent set aside", {{0, 2, {{u"\u00ECn", 0}}, true}, {0, 1, {{u"i", 0}}, true},
                               {1, 2, {{u"n", 0}}, false}},
       1, {u"in"}, u"\u00ECn", 0},
      {"a tall letter's cell that stays in the band is no pair",
       {{0, 1, {{u"h", 0}}, true}, {1, 2, {{u"a", 0}}, false}, {2, 4, {{u"d", 20}}, false},
        {2, 3, {{u"l", 0}}, true}, {3, 4, {{u"l", 0}}, true}},
       3, {u"hall"}, u"had", 0},
      // Two touching strokes read as a double quote: standing on the line from the ascenders
      // down, they are letters; a quote mark stands above the small letters.
      {"two strokes on the line read as a quote",
       {{0, 2, {{u"\"", 21}, {u"fl", 34}, {u"n", 37}, {u"H", 48}}, true}, {2, 3, {{u"s", 4}}, false},
        {0, 1, {{u"i", 0}}, true}, {1, 2, {{u"t", 4}}, true}},
       2, {u"its"}, u"its", 1},
      {"a quote above the small letters",
       {{0, 2, {{u"\"", 21}, {u"fl", 34}}, true, 7}, {2, 3, {{u"s", 4}}, false},
        {0, 1, {{u"i", 0}}, true, 7}, {1, 2, {{u"t", 4}}, true, 7}},
       2, {u"its"}, u"\"s", 0},
      // The dictionary holds "Bill" only: no cut makes the small word.
      {"a word held only capitalised is not made small",
       {{0, 1, {{u"b", 0}}, true}, {1, 2, {{u"i", 0}}, true}, {2, 4, {{u"U", 20}}, true},
        {2, 3, {{u"l", 0}}, true}, {3, 4, {{u"l", 0}}, true}},
       3, {u"bill"}, u"biU", 0, {u"bill"}},
  };
  static std::set<std::u16string> capital_only;
  const auto small_refused = [](PpSession *, const uint16_t *word) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    return capital_only.count(w) != 0 ? 1 : 0;
  };
  const LexiconCalls calls{linetest::HeldWords::ready, linetest::HeldWords::lookup, small_refused, nullptr,
                           nullptr, nullptr};
  word_path_lexicon_install(&calls);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    linetest::HeldWords::held() = c.held;
    capital_only = c.capital_only;
    const Passed p = pass_over(c.lattice, c.path_cells);
    EXPECT_EQ(p.answer, c.answer);
    EXPECT_EQ(p.read, c.read);
  }
  word_path_lexicon_install(nullptr);
}

// A case of the broad-cell step: a hand-made lattice, the words the dictionary holds, and the
// path's text, the pass's answer and the cells kept apart afterwards.
struct BroadCase {
  const char *name;
  std::vector<CellSpec> lattice;  // the path's cells first (cut order), then the others
  size_t path_cells;
  std::set<std::u16string> held;
  std::u16string read;
  int answer;
  std::string apart;  // the path's cells whose readings the word chose, kept out of the shape base
  int line_flags = 0;  // the line's reading mode (LINE_MODE_...)
  bool tall_line = false;  // the line's band takes in the ascender rows
};

template <size_t N>
void check_broad_cases(const BroadCase (&cases)[N]) {
  const LexiconCalls calls{linetest::HeldWords::ready, linetest::HeldWords::lookup, nullptr, nullptr, nullptr, nullptr};
  word_path_lexicon_install(&calls);
  for (const BroadCase &c : cases) {
    SCOPED_TRACE(c.name);
    linetest::HeldWords::held() = c.held;
    const Passed p = pass_over(c.lattice, c.path_cells, c.line_flags, c.tall_line);
    EXPECT_EQ(p.answer, c.answer);
    EXPECT_EQ(p.read, c.read);
    EXPECT_EQ(p.apart, c.apart);
  }
  word_path_lexicon_install(nullptr);
}

// A broad cell of a word the dictionary does not hold, reading poorly: touching letters of any
// width ("nin" read "nht", "tw" read "hv"). The pass reads it through the chains of cells over its
// own cuts when their readings are cheaper a letter than the whole and make a dictionary word.
// The cells stay in the band of the small letters, so none is a tall cell.
TEST(PathSplitNarrowPairs, ABroadCellReadingPoorlyIsReadThroughItsParts) {
  const std::vector<CellSpec> nin = {{1, 2, {{u"n", 2}}, false}, {2, 3, {{u"i", 73}}, false},
                                     {3, 5, {{u"n", 4}}, false}};
  auto evening = [&](int whole_score, std::vector<CellSpec> parts) {
    std::vector<CellSpec> cells = {{0, 1, {{u"eve", 0}}, false}, {1, 5, {{u"nht", whole_score}}, false},
                                   {5, 6, {{u"g", 0}}, false}};
    cells.insert(cells.end(), parts.begin(), parts.end());
    return cells;
  };
  // "Fi" read "B" whole; the lattice holds F and i.
  auto fishing = [](int whole_score, int i_score) {
    return std::vector<CellSpec>{{0, 4, {{u"B", whole_score}}, false}, {4, 9, {{u"shing", 0}}, false},
                                 {0, 3, {{u"F", 0}}, false}, {3, 4, {{u"i", i_score}}, false}};
  };
  // "two" read "h", "v", "o"; the lattice holds t and a w from inside h to the end of v.
  auto two = [](int h_score, int v_score, int w_score, std::vector<lattice::Reading> o = {{u"o", 0}}) {
    return std::vector<CellSpec>{{0, 4, {{u"h", h_score}}, false}, {4, 6, {{u"v", v_score}}, false},
                                 {6, 7, o, false},                 {0, 2, {{u"t", 0}}, false},
                                 {2, 6, {{u"w", w_score}}, false}};
  };
  // "d" of "done" cut into a "c" and a narrow "t" reading `t_score`; the lattice holds the d
  // across both.
  auto done = [](int t_score, int d_score) {
    return std::vector<CellSpec>{{0, 1, {{u"c", 0}}, false}, {1, 2, {{u"t", t_score}}, false},
                                 {2, 5, {{u"one", 0}}, false}, {0, 2, {{u"d", d_score}}, false}};
  };
  // "he" of "the" read as one accented letter; the lattice holds an i and an l over it.
  auto marked = [](int i_score, int l_score) {
    return std::vector<CellSpec>{{0, 1, {{u"t", 0}}, false},       {1, 5, {{u"\u00CB", 120}}, false},
                                 {5, 6, {{u"e", 0}}, false},       {1, 3, {{u"i", i_score}}, false},
                                 {3, 5, {{u"l", l_score}}, false}};
  };
  // "al" of "also" read as one accented letter `width` cuts wide (four columns a cut, the character
  // height 16); the lattice holds an a reading 57 and an l over it.
  auto also = [](int width) {
    return std::vector<CellSpec>{{0, width, {{u"\u00E5", 136}}, false}, {width, width + 4, {{u"so", 0}}, false},
                                 {0, width / 2, {{u"a", 57}}, false},     {width / 2, width, {{u"l", 0}}, false}};
  };
  // "free" read "kee" as one cell; the lattice holds f (behind a mark), an r reading `r` and the
  // two e's.
  auto free = [](std::vector<lattice::Reading> r) {
    return std::vector<CellSpec>{{0, 4, {{u"kee", 191}}, false},
                                 {0, 1, {{u"'", 36}, {u"f", 60}}, false},
                                 {1, 2, r, false},
                                 {2, 3, {{u"e", 0}}, false},
                                 {3, 4, {{u"e", 34}}, false}};
  };
  // A letter broken at its join leaves a stroke in the next cell: "stayed" read "sta", "y", "w"
  // and "f", the y's arm in the w. The lattice holds the y with its arm, the e and the d.
  auto stayed = [](int y_score, int w_score) {
    return std::vector<CellSpec>{{0, 1, {{u"sta", 0}}, false},      {1, 4, {{u"y", y_score}}, false},
                                 {4, 8, {{u"w", w_score}}, false},  {8, 10, {{u"f", 96}}, false},
                                 {1, 5, {{u"y", 10}}, false},       {5, 7, {{u"e", 5}}, false},
                                 {7, 10, {{u"d", 8}}, false}};
  };
  // "bou" of "bought" read "bc" and "m", both poorly, the two `width` cuts wide; the lattice holds
  // the b, the o across the cut between them and the u, read `u` (reaching the ascenders when
  // `tall_u`).
  auto bought = [](int width, std::vector<lattice::Reading> u = {{u"u", 20}}, bool tall_u = false) {
    return std::vector<CellSpec>{{0, 5, {{u"bc", 51}}, false},         {5, width, {{u"m", 152}}, false},
                                 {width, width + 1, {{u"ght", 0}}, false}, {0, 3, {{u"b", 10}}, false},
                                 {3, 6, {{u"o", 12}}, false},             {6, width, u, tall_u}};
  };
  // A broken u read best as a u with a circumflex, the plain u far behind.
  const std::vector<lattice::Reading> hat_u = {{u"\u00FB", 36}, {u"u", 184}};
  // "theatre" read "t", "hc", "w" and "c": light e's read c first, e a little behind; the lattice
  // holds the a, t and r under the w. The "hc" cell is too wide to be read in a span with the w.
  auto theatre = [](int e_behind) {
    return std::vector<CellSpec>{{0, 1, {{u"t", 0}}, false},
                                 {1, 5, {{u"hc", 1}, {u"he", 1 + e_behind}}, false},
                                 {5, 10, {{u"w", 224}}, false},
                                 {10, 11, {{u"c", 0}, {u"e", e_behind}}, false},
                                 {5, 7, {{u"a", 0}}, false},
                                 {7, 8, {{u"t", 0}}, false},
                                 {8, 10, {{u"r", 0}}, false}};
  };
  // "co" of "comedy" read "m" as one cell far off any shape, and its y, broken, read `y`; the
  // lattice holds the c and the o.
  auto comedy = [](std::vector<lattice::Reading> y) {
    return std::vector<CellSpec>{{0, 4, {{u"m", 212}}, false}, {4, 5, {{u"med", 0}}, false},
                                 {5, 6, y, false},                {0, 2, {{u"c", 0}}, false},
                                 {2, 4, {{u"o", 12}}, false}};
  };
  // "It'" of "\u00ABIt's" read "ff" as one cell; the lattice holds the I, the t and the apostrophe,
  // read as a t (ink in rows `top` .. `bottom`; the small letters' band is rows 4 .. 15).
  auto its = [](bool top, int bottom) {
    return std::vector<CellSpec>{{0, 1, {{u"\u00AB", 18}}, true}, {1, 5, {{u"ff", 90}}, true},
                                 {5, 6, {{u"s", 0}}, false},       {1, 3, {{u"I", 0}}, true},
                                 {3, 4, {{u"t", 0}}, false},       {4, 5, {{u"t", 0}}, top, bottom}};
  };
  const BroadCase cases[] = {
      {"three letters read as three others", evening(106, nin), 3, {u"evening"}, u"evening", 1, "01110"},
      {"a raised part between letters read as the apostrophe", its(true, 3), 3, {u"It's"}, u"\u00ABIt's", 1,
       "01110"},
      {"a part in the small letters' band is no apostrophe", its(false, 16), 3, {u"It's"}, u"\u00ABffs", 0, "000"},
      // A part read best as one letter may read worse than other parts (BROAD_LETTER_MOST).
      {"a part read best as one letter, past the parts' limit", free({{u"r", 104}}), 1, {u"free"}, u"free", 1,
       "1111"},
      {"a part read best as one letter, past the letters' limit", free({{u"r", 111}}), 1, {u"free"}, u"kee", 0,
       "0"},
      {"a part's letter behind its best, past the parts' limit", free({{u"t", 100}, {u"r", 104}}), 1, {u"free"},
       u"kee", 0, "0"},
      {"a part read best as two letters, past the parts' limit",
       {{0, 4, {{u"kee", 191}}, false}, {0, 1, {{u"'", 36}, {u"f", 60}}, false}, {1, 3, {{u"re", 104}}, false},
        {3, 4, {{u"e", 34}}, false}},
       1, {u"free"}, u"kee", 0, "0"},
      // An accented reading is a broad cell too, but its parts must read surely: strokes of one
      // letter read poorly ("h" cut into "il").
      {"an accented cell whose parts read surely", marked(15, 20), 3, {u"tile"}, u"tile", 1, "0110"},
      {"an accented cell whose parts read poorly", marked(33, 52), 3, {u"tile"}, u"t\u00CBe", 0, "000"},
      // One wider than a letter holds several letters: its parts read as loosely as any broad cell's.
      {"an accented cell wider than a letter", also(6), 2, {u"also"}, u"also", 1, "110"},
      {"an accented cell as wide as a letter", also(5), 2, {u"also"}, u"\u00E5so", 0, "00"},
      {"an accented cell wider than a letter in small print", also(6), 2, {u"also"}, u"\u00E5so", 0, "00",
       LINE_MODE_SMALL_PRINT},
      {"a ligature read as two other letters",
       {{0, 4, {{u"\u0153", 158}}, false}, {4, 5, {{u"tter", 0}}, false}, {0, 2, {{u"b", 13}}, false},
        {2, 4, {{u"u", 8}}, false}},
       2, {u"butter"}, u"butter", 1, "110"},
      {"the cell reads well", evening(30, nin), 3, {u"evening"}, u"evenhtg", 0, "000"},
      {"the parts make no word", evening(106, nin), 3, {u"evenings"}, u"evenhtg", 0, "000"},
      {"the parts read worse a letter than the whole", evening(70, nin), 3, {u"evening"}, u"evenhtg", 0, "000"},
      {"a part reads too poorly",
       evening(250, {{1, 2, {{u"n", 2}}, false}, {2, 3, {{u"i", 111}}, false}, {3, 5, {{u"n", 4}}, false}}), 3,
       {u"evening"}, u"evenhtg", 0, "000"},
      // A cell no letter fits (118) lets a part read up to three quarters of its score.
      {"a cell reading just worse than the limit", fishing(35, 20), 2, {u"Fishing"}, u"Fishing", 1, "110"},
      {"a part read loosely in a cell no letter fits", fishing(118, 84), 2, {u"Fishing"}, u"Fishing", 1, "110"},
      {"a part read loosely only where no letter fits", fishing(100, 84), 2, {u"Fishing"}, u"Bshing", 0, "00"},
      // "tw" read "h" and "v": the w lies across the cut between the two path cells.
      {"a letter across two poor cells", two(128, 86, 5), 3, {u"two"}, u"two", 1, "110"},
      {"a neighbour reading surely is not joined", two(50, 8, 5), 3, {u"two"}, u"hvo", 0, "000"},
      // A letter cut too narrow reads well; the part it lost leaves the next cell reading nothing.
      {"a neighbour reading surely is joined to a very poor cell", two(128, 8, 5), 3, {u"two"}, u"two", 1, "110"},
      {"a very poor cell and a sure neighbour whose parts read loosely", two(128, 8, 60), 3, {u"two"}, u"hvo", 0,
       "000"},
      // The letter beside the span may read poorly as well: its next reading, close behind, is taken.
      {"another cell read by its close next reading", two(128, 86, 5, {{u"a", 0}, {u"o", 15}}), 3, {u"two"},
       u"two", 1, "110"},
      {"another cell's next reading too far behind", two(128, 86, 5, {{u"a", 0}, {u"o", 25}}), 3, {u"two"},
       u"hva", 0, "000"},
      // Other cells read c where a reading close behind has e (BROAD_PLAIN_MARGIN): all of them at once.
      {"other cells' c read e close behind", theatre(0), 4, {u"theatre"}, u"theatre", 1, "001110"},
      {"other cells' e too far behind their c", theatre(11), 4, {u"theatre"}, u"thcwc", 0, "0000"},
      // Beside a single broad cell, another cell reading poorly may take its next reading as far
      // behind as the dictionary's choice of a word allows; a cell reading surely keeps its own.
      {"a second poor cell read by its next reading", comedy({{u"M", 104}, {u"y", 129}}), 3, {u"comedy"},
       u"comedy", 1, "1100"},
      {"a second cell reading surely", comedy({{u"M", 20}, {u"y", 45}}), 3, {u"comedy"}, u"mmedM", 0, "000"},
      {"a second poor cell's next reading too far behind", comedy({{u"M", 104}, {u"y", 140}}), 3, {u"comedy"},
       u"mmedM", 0, "000"},
      {"a very poor cell read with both its neighbours", stayed(42, 208), 4, {u"stayed"}, u"stayed", 1, "0111"},
      {"a very poor cell beside a neighbour reading surely", stayed(8, 208), 4, {u"stayed"}, u"staywf", 0, "0000"},
      {"a poor cell read with both its neighbours, not very poor", stayed(42, 55), 4, {u"stayed"}, u"staywf", 0,
       "0000"},
      // Two poor cells reading three letters together span three letters' width (40 columns, 250
      // hundredths of the height), but no more than BROAD_THREE_SPAN_WIDTH.
      {"two poor cells reading three letters", bought(10), 3, {u"bought"}, u"bought", 1, "1110"},
      {"two poor cells reading three letters, too wide", bought(12), 3, {u"bought"}, u"bcmght", 0, "000"},
      // An accent needs ink above the small letters: a part read best as an accented letter
      // whose ink stays at their height reads the plain letter, at the accented one's score.
      {"an accented part at the small letters' height", bought(10, hat_u), 3, {u"bought"}, u"bought", 1, "1110"},
      {"an accented part reaching above the small letters", bought(10, hat_u, true), 3, {u"bought"}, u"bcmght", 0,
       "000"},
      // A narrow cell reading one letter very poorly is read with a neighbour, here as one letter.
      {"a narrow poor cell and its neighbour read as one letter", done(81, 12), 3, {u"done"}, u"done", 1, "10"},
      {"a narrow cell reading fairly is not read with its neighbour", done(45, 12), 3, {u"done"}, u"ctone", 0,
       "000"},
      {"the letter across the two cells reads poorly", done(81, 45), 3, {u"done"}, u"ctone", 0, "000"},
      // "m" cut into a broad "n" and a "v", both reading poorly; the lattice holds the m whole.
      {"two poor cells read as one letter",
       {{0, 1, {{u"a", 0}}, false}, {1, 5, {{u"n", 128}}, false}, {5, 7, {{u"v", 86}}, false},
        {1, 7, {{u"m", 5}}, false}},
       3, {u"am"}, u"am", 1, "01"},
      {"a part's reading far behind its best",
       evening(250, {{1, 2, {{u"n", 2}}, false}, {2, 3, {{u"l", 0}, {u"i", 40}}, false}, {3, 5, {{u"n", 4}}, false}}),
       3, {u"evening"}, u"evenhtg", 0, "000"},
      {"a pair over four cuts",
       {{0, 4, {{u"hv", 80}}, false}, {4, 5, {{u"o", 0}}, false}, {0, 1, {{u"t", 5}}, false},
        {1, 4, {{u"w", 5}}, false}},
       2, {u"two"}, u"two", 1, "110"},
      // "wm" is a word, but three letters read as one are no cut of touching letters.
      {"parts reading two letters fewer",
       {{0, 4, {{u"wffl", 160}}, false}, {0, 1, {{u"w", 0}}, false}, {1, 4, {{u"m", 2}}, false}}, 1, {u"wm"},
       u"wffl", 0, "0"},
      {"parts reading one letter fewer",
       {{0, 4, {{u"wffl", 160}}, false}, {0, 1, {{u"w", 0}}, false}, {1, 4, {{u"ol", 2}}, false}}, 1, {u"wol"},
       u"wol", 1, "11"},
      // Three cuts (12 columns) are narrower than four fifths of the character height (16).
      {"a cell narrower than a letter",
       {{0, 3, {{u"hv", 80}}, false}, {3, 4, {{u"o", 0}}, false}, {0, 1, {{u"t", 5}}, false},
        {1, 3, {{u"w", 5}}, false}},
       2, {u"two"}, u"hvo", 0, "00"},
  };
  check_broad_cases(cases);
}

// A letter of x-height broken into two upright strokes ("u" of "harbour" read "lL"): where both
// strokes stand within the small letters' height, the cell across them is read as one letter,
// taken when it makes the word a dictionary word. A stroke reaching the ascenders is an l.
TEST(PathSplitNarrowPairs, TwoStrokesAtTheXHeightAreReadAsOneLetter) {
  // "our" read "o", "l", "L", "r"; the lattice holds the u across the strokes, reading `u`.
  auto our = [](std::vector<lattice::Reading> u, bool tall_stroke) {
    return std::vector<CellSpec>{{0, 1, {{u"o", 0}}, false}, {1, 2, {{u"l", 9}}, tall_stroke},
                                 {2, 3, {{u"L", 0}}, false}, {3, 4, {{u"r", 0}}, false},
                                 {1, 3, u, false}};
  };
  // "Mill" read "M", "i", "1", "1"; the lattice holds an n across the strokes. `capital`: the word's
  // first letter reads M, else an i (a dot reaches the ascenders, but an i tells nothing of them).
  auto mill = [](bool tall_strokes, bool capital) {
    return std::vector<CellSpec>{{0, 1, {{capital ? u"M" : u"i", 0}}, true}, {1, 2, {{u"i", 0}}, true},
                                 {2, 3, {{u"1", 9}}, tall_strokes}, {3, 4, {{u"1", 9}}, tall_strokes},
                                 {2, 4, {{u"n", 88}}, false}};
  };
  const BroadCase cases[] = {
      {"two strokes read as one letter", our({{u"u", 88}}, false), 4, {u"our"}, u"our", 1, "010"},
      {"one stroke reaches the ascenders", our({{u"u", 88}}, true), 4, {u"our"}, u"olLr", 0, "0000"},
      {"the letter across them reads too poorly", our({{u"u", 111}}, false), 4, {u"our"}, u"olLr", 0, "0000"},
      {"the letter across them makes no word", our({{u"u", 88}}, false), 4, {u"ours"}, u"olLr", 0, "0000"},
      {"the letter across them is no letter of x-height", our({{u"d", 20}}, false), 4, {u"odr"}, u"olLr", 0,
       "0000"},
      {"a word of two strokes only",
       {{0, 1, {{u"l", 9}}, false}, {1, 2, {{u"L", 0}}, false}, {0, 2, {{u"a", 40}}, false}}, 2, {u"a"}, u"a", 1,
       "1"},
      // A line of tall letters ("Mill" alone in a table cell) takes the ascenders into its band;
      // the word's capital then tells where the small letters stand.
      {"two strokes as tall as the word's capital", mill(true, true), 4, {u"Min", u"Mill"}, u"Mi11", 0, "0000",
       0, true},
      {"two strokes of x-height beside a capital", mill(false, true), 4, {u"Min", u"Mill"}, u"Min", 1, "001", 0,
       true},
      {"two tall strokes in a word without a tall letter", mill(true, false), 4, {u"iin"}, u"iin", 1, "001", 0,
       true},
  };
  check_broad_cases(cases);
}

// Light print breaks the arch of an n off its stems, and the classifier reads the two stems with
// their serifs as H ("encodings" read "eHcodiHgs"). An H never stands at the small letters'
// height: there its reading as a small letter of x-height,
// when close enough behind, comes first, whether or not the word is one the dictionary holds.
// Other capitals are left to the later passes.
TEST(PathSplitNarrowPairs, ACapitalAtTheSmallLettersHeightReadsItsSmallLetter) {
  // "one" read "o", "H", "e"; `tall`: the H reaches the ascender line.
  auto one = [](std::vector<lattice::Reading> h, bool tall, int sure = 0) {
    return std::vector<CellSpec>{{0, 1, {{u"o", sure}}, false}, {1, 2, h, tall}, {2, 3, {{u"e", sure}}, false}};
  };
  const BroadCase cases[] = {
      {"an H of x-height", one({{u"H", 30}, {u"D", 70}, {u"n", 79}}, false), 3, {}, u"one", 0, "000"},
      {"a word the dictionary holds", one({{u"H", 30}, {u"n", 79}}, false), 3, {u"one"}, u"one", 0, "000"},
      {"an H reaching the ascenders", one({{u"H", 30}, {u"n", 79}}, true), 3, {}, u"oHe", 0, "000"},
      {"the small letter too far behind", one({{u"H", 0}, {u"n", 81}}, false), 3, {}, u"oHe", 0, "000"},
      {"the small letter reads too poorly", one({{u"H", 40}, {u"n", 111}}, false), 3, {}, u"oHe", 0, "000"},
      {"no small letter of x-height behind it", one({{u"H", 30}, {u"h", 40}}, false), 3, {}, u"oHe", 0, "000"},
      {"no surely read small letter in the word", one({{u"H", 30}, {u"n", 79}}, false, 40), 3, {}, u"oHe", 0,
       "000"},
      {"a capital shaped as its small letter", one({{u"O", 10}, {u"o", 20}}, false), 3, {}, u"oOe", 0, "000"},
      {"another capital", one({{u"D", 10}, {u"o", 20}}, false), 3, {}, u"oDe", 0, "000"},
  };
  check_broad_cases(cases);
}

// A word read as a short word the dictionary holds, which the word values call rare ("fm" for
// "for"), is tried as a word no dictionary holds: the m's cuts read "or" and make "for". A short
// word the values hold, or one in small print, stays.
TEST(PathSplitNarrowPairs, AShortWordTheValuesCallRareIsReadThroughItsCuts) {
  struct Case {
    const char *name;
    std::set<std::u16string> rare;
    bool small_print;
    std::u16string read;
    int answer;
  };
  const Case cases[] = {
      {"a rare short word", {u"fm"}, false, u"for", 1},
      {"a short word the values hold", {}, false, u"fm", 0},
      {"a rare short word in small print", {u"fm"}, true, u"fm", 0},
  };
  const std::vector<CellSpec> fm = {{0, 1, {{u"f", 0}}, false}, {1, 5, {{u"m", 40}}, false},
                                    {1, 3, {{u"o", 5}}, false}, {3, 5, {{u"r", 8}}, false}};
  const LexiconCalls calls{linetest::HeldWords::ready, linetest::HeldWords::lookup, nullptr,
                           linetest::HeldWords::rare_short, nullptr, nullptr};
  word_path_lexicon_install(&calls);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    linetest::HeldWords::held() = {u"fm", u"for"};
    linetest::HeldWords::rare() = c.rare;
    const Passed p = pass_over(fm, 2, c.small_print ? LINE_MODE_SMALL_PRINT : 0);
    EXPECT_EQ(p.answer, c.answer);
    EXPECT_EQ(p.read, c.read);
  }
  linetest::HeldWords::rare().clear();
  word_path_lexicon_install(nullptr);
}

// A broad cell reading well as other letters: heavy print joins "im" into "bn", "rmi" into "mú".
// Its parts must read surely and make a dictionary word; a part read f may stand for an i, and
// another cell's accents may be set aside where a near reading has none. One cut is four columns,
// the character height sixteen: a part of one cut is as narrow as a stroke, of two cuts wider.
TEST(PathSplitNarrowPairs, ABroadCellReadingWellAsOtherLettersIsReadThroughItsParts) {
  // "im" read "bn"; the lattice holds the i, read f as heavy print's i is, and the m.
  auto improves = [](int m_score) {
    return std::vector<CellSpec>{{0, 4, {{u"bn", 11}}, false}, {4, 5, {{u"proves", 0}}, false},
                                 {0, 1, {{u"f", 0}, {u"l", 12}}, false}, {1, 4, {{u"m", m_score}}, false}};
  };
  // "rmi" read "mú", and the next cell "ttí" first with "tti" `plain` behind it.
  auto permitting = [](int plain) {
    return std::vector<CellSpec>{{0, 2, {{u"pe", 7}}, false},
                                 {2, 6, {{u"m\u00FA", 19}}, false},
                                 {6, 7, {{u"tt\u00ED", 0}, {u"tti", plain}}, false},
                                 {7, 8, {{u"ng", 0}}, false},
                                 {2, 3, {{u"r", 0}}, false},
                                 {3, 5, {{u"m", 0}}, false},
                                 {5, 6, {{u"i", 0}}, false}};
  };
  // "Th" read "Tb": the h's stem and bowl cut apart read "il".
  auto the = [](int i_from) {
    return std::vector<CellSpec>{{0, 4, {{u"Tb", 17}}, false}, {4, 5, {{u"e", 0}}, false},
                                 {0, i_from, {{u"T", 6}}, false}, {i_from, 3, {{u"i", 6}}, false},
                                 {3, 4, {{u"l", 0}}, false}};
  };
  const BroadCase cases[] = {
      {"parts reading surely, an f for an i", improves(0), 2, {u"improves"}, u"improves", 1, "110"},
      {"a part reading poorly", improves(35), 2, {u"improves"}, u"bnproves", 0, "00"},
      {"another cell's accent set aside", permitting(7), 4, {u"permitting"}, u"permitting", 1, "011100"},
      {"an accent whose plain letters lie far behind", permitting(12), 4, {u"permitting"},
       u"pem\u00FAtt\u00EDng", 0, "0000"},
      {"a part wider than a stroke reads no i", the(1), 2, {u"Tile"}, u"Tbe", 0, "00"},
      {"a stroke-wide part reads i", the(2), 2, {u"Tile"}, u"Tile", 1, "1110"},
      // The cell offers "bo" read "ho" itself: the dictionary chooses later, and the next cell of
      // the word ("ur" cut into "ut") is not tried either.
      {"a cell offering the word's letters leaves the word",
       {{0, 4, {{u"bo", 4}, {u"ho", 12}}, false}, {4, 8, {{u"ur", 2}}, false}, {0, 2, {{u"b", 1}, {u"h", 4}}, false},
        {2, 4, {{u"o", 0}}, false}, {4, 6, {{u"u", 1}}, false}, {6, 8, {{u"t", 0}}, false}},
       2, {u"hour", u"bout"}, u"bour", 0, "00"},
      // Bare strokes are passed over as marks by the look-up: "fu" cut into "hi" would make "hill".
      {"a word holding bare strokes",
       {{0, 4, {{u"fu", 1}}, false}, {4, 5, {{u"\u0001", 0}}, false}, {5, 6, {{u"\u0001", 0}}, false},
        {0, 3, {{u"h", 0}}, false}, {3, 4, {{u"i", 0}}, false}},
       3, {u"hi"}, u"fu\u0001\u0001", 0, "000"},
  };
  check_broad_cases(cases);
}

// Heavy print joins letters the classifier knows in no join: the cell reads as marks or stray
// letters far off any shape ("ev" read "~" at 232, "oo" read "cX¥" at 111). Such a cell is broad
// too, but only when it reads worse than BROAD_LOST_SCORE, and not when it reads a figure.
TEST(PathSplitNarrowPairs, ABroadCellReadAsMarksIsReadThroughItsParts) {
  // "ev" of "evening" read as one mark; the lattice holds the e and the v.
  auto evening = [](std::u16string whole, int whole_score) {
    return std::vector<CellSpec>{{0, 4, {{whole, whole_score}}, false}, {4, 5, {{u"ening", 0}}, false},
                                 {0, 2, {{u"e", 3}}, false}, {2, 4, {{u"v", 4}}, false}};
  };
  const BroadCase cases[] = {
      {"a mark far off any shape", evening(u"~", 232), 2, {u"evening"}, u"evening", 1, "110"},
      {"marks and letters far off any shape",
       {{0, 1, {{u"r", 0}}, false}, {1, 5, {{u"cX¥", 111}}, false}, {5, 6, {{u"f", 0}}, false},
        {1, 3, {{u"o", 6}}, false}, {3, 5, {{u"o", 9}}, false}},
       3, {u"roof"}, u"roof", 1, "0110"},
      {"a mark reading no worse than the limit", evening(u"~", BROAD_LOST_SCORE), 2, {u"evening"}, u"~ening", 0,
       "00"},
      {"a figure far off any shape", evening(u"7", 232), 2, {u"evening"}, u"7ening", 0, "00"},
  };
  check_broad_cases(cases);
}

// A cut through the middle letter of "the" leaves "t" and the h's stem reading "d" poorly, the
// h's bowl and the e reading "\u00E6" far off any shape. Such a ligature is no letter with a
// speck: the span of the two cells reads its parts as loosely as a cell read as marks, each part
// no worse than BROAD_LOST_SCORE.
TEST(PathSplitNarrowPairs, ALigatureFarOffAnyShapeIsReadWithItsNeighbour) {
  // The lattice holds t, an h across the middle cut, and e; or t, i, l and e.
  auto the = [](int mark_score, int h_score, std::u16string mark = u"\u00E6") {
    return std::vector<CellSpec>{{0, 4, {{u"d", 51}}, false},       {4, 8, {{mark, mark_score}}, false},
                                 {0, 2, {{u"t", 18}}, false},       {2, 6, {{u"h", h_score}}, false},
                                 {6, 8, {{u"e", 58}}, false}};
  };
  auto tile = [](int i_score) {
    return std::vector<CellSpec>{{0, 4, {{u"d", 51}}, false},  {4, 8, {{u"\u00E6", 101}}, false},
                                 {0, 2, {{u"t", 18}}, false},  {2, 3, {{u"i", i_score}}, false},
                                 {3, 6, {{u"l", 8}}, false},   {6, 8, {{u"e", 58}}, false}};
  };
  const BroadCase cases[] = {
      {"a letter across a poor cell and a lost mark", the(101, 49), 2, {u"the"}, u"the", 1, "111"},
      {"a mark reading no worse than the limit", the(BROAD_LOST_SCORE, 49), 2, {u"the"}, u"d\u00E6", 0, "00"},
      {"a part reading worse than a lost cell", the(101, 61), 2, {u"the"}, u"d\u00E6", 0, "00"},
      // An accented letter is one letter with a speck: its parts still read surely.
      {"an accented letter far off any shape", the(101, 49, u"\u00E5"), 2, {u"the"}, u"d\u00E5", 0, "00"},
      {"a stem and a bowl read as strokes", tile(78), 2, {u"tile"}, u"d\u00E6", 0, "00"},
      {"strokes reading well", tile(20), 2, {u"tile"}, u"tile", 1, "1111"},
  };
  check_broad_cases(cases);
}

// Small print's touching letters read as one letter no shape fits may still spell a word the
// dictionary holds ("ve" of "very" read "w" at 200: "wry"). In small print such a cell of a held
// word is read through its parts too, and a chain making another held word replaces it.
TEST(PathSplitNarrowPairs, ACellNoReadingFitsInAHeldWordOfSmallPrintIsReadThroughItsParts) {
  // "very" read "w", "r", "y"; the lattice holds a v and an e under the w.
  auto very = [](int w_score, int e_score) {
    return std::vector<CellSpec>{{0, 4, {{u"w", w_score}}, false}, {4, 5, {{u"r", 8}}, false},
                                 {5, 6, {{u"y", 20}}, false},      {0, 2, {{u"v", 10}}, false},
                                 {2, 4, {{u"e", e_score}}, false}};
  };
  const BroadCase cases[] = {
      {"a held word's cell no reading fits", very(200, 15), 3, {u"wry", u"very"}, u"very", 1, "1100",
       LINE_MODE_SMALL_PRINT},
      {"a held word's cell reading poorly but near a shape", very(BROAD_HELD_LOST_SCORE - 1, 15), 3,
       {u"wry", u"very"}, u"wry", 0, "000", LINE_MODE_SMALL_PRINT},
      {"the parts make no held word", very(200, 15), 3, {u"wry"}, u"wry", 0, "000", LINE_MODE_SMALL_PRINT},
      {"a part reading too poorly", very(200, 111), 3, {u"wry", u"very"}, u"wry", 0, "000", LINE_MODE_SMALL_PRINT},
      // Another held word on the dictionary's say alone: parts that do not read surely.
      {"parts making a held word that read unsurely", very(200, 55), 3, {u"wry", u"very"}, u"wry", 0, "000",
       LINE_MODE_SMALL_PRINT},
      {"a held word outside small print", very(200, 15), 3, {u"wry", u"very"}, u"wry", 0, "000"},
  };
  check_broad_cases(cases);
}

}  // namespace
