// The word path search: the string store, the beam search, dictionary rescoring, periods for noise,
// and the refinements of the chosen path.
#include "engine/recognition/word_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"
#include "engine/recognition/tests/ocr_test_data.h"
#include "engine/recognition/word_segmentation.h"

using lattice::Lattice;
using lattice::Reading;
using linetest::TestMemory;

namespace {

// The text along the path a regrouping left chosen, each cell's first reading, and the path's
// cells in `path`; a text no case expects when the chosen path cannot be followed.
std::u16string chosen_text(Lattice &l, std::vector<int> *path) {
  path->clear();
  if (!chosen_path_cells(l.cuts, l.cells, path)) return u"<no chosen path>";
  std::u16string text;
  for (const int x : *path) text += lattice::text_of(l.cell(x)->candidates, 0);
  return text;
}

// A dictionary of the test: the words it knows with their scores; every call is counted.
struct FakeLexicon {
  static std::map<std::u16string, int> &words() {
    static std::map<std::u16string, int> w;
    return w;
  }
  static int &ready_answer() {
    static int r = 1;
    return r;
  }
  // Words held only capitalised (among words(), written small).
  static std::set<std::u16string> &names() {
    static std::set<std::u16string> n;
    return n;
  }
  static int &lookups() {
    static int n = 0;
    return n;
  }
  // Held short words the word values call rare.
  static std::set<std::u16string> &rare() {
    static std::set<std::u16string> r;
    return r;
  }
  // Held words of any length that no word value holds.
  static std::set<std::u16string> &unvalued_words() {
    static std::set<std::u16string> u;
    return u;
  }
  // Word values (higher commoner); a word not listed has none.
  static std::map<std::u16string, int> &values() {
    static std::map<std::u16string, int> v;
    return v;
  }
  static int ready(PpSession *) { return ready_answer(); }
  static int value(PpSession *, const uint16_t *word) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    const auto it = values().find(w);
    return it != values().end() ? it->second : 0;
  }
  static int unvalued(PpSession *, const uint16_t *word) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    return unvalued_words().count(w) != 0 ? 1 : 0;
  }
  static int rare_short(PpSession *, const uint16_t *word) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    return rare().count(w) != 0 ? 1 : 0;
  }
  static int small_refused(PpSession *, const uint16_t *word) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    return !w.empty() && w[0] >= u'a' && w[0] <= u'z' && names().count(w) != 0 ? 1 : 0;
  }
  static int lookup(PpSession *, const uint16_t *word, uint8_t *score) {
    ++lookups();
    *score = 255;
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    auto it = words().find(w);
    // A name is found with its capital too.
    if (it == words().end() && !w.empty() && w[0] >= u'A' && w[0] <= u'Z' &&
        names().count(static_cast<char16_t>(w[0] + 32) + w.substr(1)) != 0)
      it = words().find(static_cast<char16_t>(w[0] + 32) + w.substr(1));
    if (it == words().end()) {
      // As the language session's look-up: the codes confirmed, of a word's beginning one fewer
      // than it has (of "th" for "the", 1), 0 when the first code begins no word.
      size_t longest = 0;
      for (const auto &[known, score] : words()) {
        size_t n = 0;
        while (n < w.size() && n < known.size() && w[n] == known[n]) ++n;
        longest = std::max(longest, n);
      }
      return longest > 0 ? static_cast<int>(longest) - 1 : 0;
    }
    *score = static_cast<uint8_t>(it->second);
    return static_cast<int>(w.size());
  }
};

class WordPathTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mem_ = TestMemory::callbacks();
    TestMemory::reset();
    FakeLexicon::words().clear();
    FakeLexicon::ready_answer() = 1;
    FakeLexicon::lookups() = 0;
    FakeLexicon::names().clear();
    FakeLexicon::rare().clear();
    FakeLexicon::unvalued_words().clear();
    FakeLexicon::values().clear();
    const LexiconCalls calls{FakeLexicon::ready,      FakeLexicon::lookup,   FakeLexicon::small_refused,
                             FakeLexicon::rare_short, FakeLexicon::unvalued, FakeLexicon::value};
    word_path_lexicon_install(&calls);
    for (int c = 33; c < 1280; ++c) session_->allowed_table[c] = 1;
  }
  void TearDown() override {
    word_path_lexicon_install(nullptr);
    if (data_ != nullptr) ocrdata_free(data_);
    TestMemory::reset();
    EngineTest::TearDown();
  }
  PpSession *lexicon() { return reinterpret_cast<PpSession *>(&lexicon_storage_); }
  // The readings of the best path of a fresh search (text, score), in their order.
  std::vector<Reading> best_readings(Lattice &l, int *length = nullptr, bool rescore = false) {
    RecordPool *paths = nullptr, *lists = nullptr;
    StringStore *strings = nullptr;
    int best = -1;
    EXPECT_EQ(paths_build(&mem_, data_, l.cuts, pool_first(l.cuts), l.cells, &paths, &best, &lists, &strings), 0);
    if (rescore) {
      EXPECT_EQ(paths_dictionary_rescore(lexicon(), paths, &best, strings), 0);
    }
    std::vector<Reading> out;
    const auto *p = static_cast<const CharCell *>(pool_record(paths, best));
    for (int k = 0; k < p->candidates.count; ++k) {
      std::u16string s;
      for (auto *c = static_cast<const uint16_t *>(strings_at(strings, p->candidates.string_index[k])); *c; ++c)
        s += static_cast<char16_t>(*c);
      out.emplace_back(s, p->candidates.score[k]);
    }
    if (length != nullptr) *length = p->path_length;
    pool_destroy(paths);
    pool_destroy(lists);
    strings_free(strings);
    return out;
  }
  MemCallbacks mem_{};
  OcrData *data_ = nullptr;
  int lexicon_storage_ = 0;
};

TEST_F(WordPathTest, StringStoreGrowsByTheLargerOfSixtyFourAndTheRequest) {
  StringStore *s = strings_create(&mem_, 64, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(strings_reserve(s, 10), 0);
  EXPECT_EQ(strings_reserve(s, 50), 10);
  EXPECT_EQ(s->capacity, 64);
  static_cast<uint16_t *>(strings_at(s, 10))[0] = 77;
  EXPECT_EQ(strings_reserve(s, 100), 60);
  EXPECT_EQ(s->capacity, 164);
  EXPECT_EQ(static_cast<uint16_t *>(strings_at(s, 10))[0], 77) << "growth keeps what the store holds";
  EXPECT_EQ(strings_reserve(s, 10), 160);
  EXPECT_EQ(s->capacity, 228);
  TestMemory::allowance() = 0;
  EXPECT_EQ(strings_reserve(s, 100), -1);
  TestMemory::reset();
  EXPECT_EQ(static_cast<uint16_t *>(strings_at(s, 10))[0], 77) << "a refused growth keeps the store";
  strings_free(s);
}

TEST_F(WordPathTest, TheCheapestChainOfCellsIsWrittenIntoTheCuts) {
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20});
  l.add_cell(c[0], c[2], {{u"d", 50}});
  l.add_cell(c[0], c[1], {{u"a", 10}, {u"o", 30}});
  l.add_cell(c[1], c[2], {{u"b", 20}});
  int best = 0;
  ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best), 0);
  EXPECT_EQ(best, 30);
  EXPECT_EQ(l.path(), (std::vector<int>{c[0], c[1], c[2]}));
  EXPECT_EQ(best_readings(l), (std::vector<Reading>{{u"ab", 30}, {u"ob", 50}}));
  // A better whole cell wins.
  Lattice m(mem_, 10);
  const auto d = m.add_cuts({0, 10, 20});
  m.add_cell(d[0], d[2], {{u"d", 25}});
  m.add_cell(d[0], d[1], {{u"a", 10}});
  m.add_cell(d[1], d[2], {{u"b", 20}});
  ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, m.cuts, d[0], m.cells, &best), 0);
  EXPECT_EQ(best, 25);
  EXPECT_EQ(m.path(), (std::vector<int>{d[0], d[2]}));
}

TEST_F(WordPathTest, UnrecognisedCellsCostTheFullScore) {
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20, 30});
  l.add_cell(c[0], c[1], {{u"a", 10}});
  l.add_cell(c[1], c[2], {});
  l.add_cell(c[2], c[3], {{u"c", 5}});
  EXPECT_EQ(best_readings(l), (std::vector<Reading>{{u"ac", 270}}));
  Lattice m(mem_, 10);
  const auto d = m.add_cuts({0, 10, 20});
  m.add_cell(d[0], d[1], {});
  m.add_cell(d[1], d[2], {{u"x", 7}});
  EXPECT_EQ(best_readings(m), (std::vector<Reading>{{u"x", 262}}));
}

TEST_F(WordPathTest, OnlyTheTwelveBestPathsSurviveAStep) {
  // Three stretches with four readings each: 64 complete paths, 12 kept.
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20, 30});
  for (int s = 0; s < 3; ++s)
    for (int k = 0; k < 4; ++k) l.add_cell(c[s], c[s + 1], {{std::u16string(1, static_cast<char16_t>('a' + k)), 10 * k + s}});
  RecordPool *paths = nullptr, *lists = nullptr;
  StringStore *strings = nullptr;
  int best = -1;
  ASSERT_EQ(paths_build(&mem_, nullptr, l.cuts, c[0], l.cells, &paths, &best, &lists, &strings), 0);
  EXPECT_EQ(pool_count(paths), PATH_BEAM);
  int previous = -1, n = 0;
  for (int p = best; p != -1; p = static_cast<CharCell *>(pool_record(paths, p))->next_at_cut, ++n) {
    const int score = static_cast<CharCell *>(pool_record(paths, p))->score;
    EXPECT_GE(score, previous);
    previous = score;
  }
  EXPECT_EQ(n, PATH_BEAM) << "the kept paths are chained in score order";
  EXPECT_EQ(static_cast<CharCell *>(pool_record(paths, best))->score, 0 + 1 + 2);
  pool_destroy(paths);
  pool_destroy(lists);
  strings_free(strings);
}

TEST_F(WordPathTest, TheDictionaryPenaltyUsesTheBestPathsCellCount) {
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20, 30});
  l.add_cell(c[0], c[3], {{u"w", 100}});
  l.add_cell(c[0], c[1], {{u"a", 10}});
  l.add_cell(c[1], c[2], {{u"b", 10}});
  l.add_cell(c[2], c[3], {{u"c", 10}});
  FakeLexicon::words()[u"w"] = 0;
  int length = 0;
  EXPECT_EQ(best_readings(l, &length), (std::vector<Reading>{{u"abc", 30}}));
  EXPECT_EQ(length, 3);
  // "abc" is no word: 3 x 255 more; "w" is one at score 0.
  const auto rescored = best_readings(l, &length, true);
  EXPECT_EQ(rescored, (std::vector<Reading>{{u"w", 100}}));
  int best = 0;
  ASSERT_EQ(word_choose_path(&mem_, nullptr, lexicon(), l.cuts, c[0], l.cells, &best), 0);
  EXPECT_EQ(best, 30) << "the score before the dictionary";
  EXPECT_EQ(l.path(), (std::vector<int>{c[0], c[3]}));
  // Without the dictionary's consent (not ready, or the fallback answer) nothing is looked up.
  for (int answer : {0, 2}) {
    FakeLexicon::ready_answer() = answer;
    FakeLexicon::lookups() = 0;
    ASSERT_EQ(word_choose_path(&mem_, nullptr, lexicon(), l.cuts, c[0], l.cells, &best), 0);
    EXPECT_EQ(FakeLexicon::lookups(), 0);
    EXPECT_EQ(l.path(), (std::vector<int>{c[0], c[1], c[2], c[3]}));
  }
  FakeLexicon::ready_answer() = -1;
  EXPECT_EQ(word_choose_path(&mem_, nullptr, lexicon(), l.cuts, c[0], l.cells, &best), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_DICT_STATE));
}

TEST_F(WordPathTest, TheDictionaryReachesOnlySoFarBehindASureReading) {
  // Three cells read "abc" (no word) at `cell` each; one cell over all three reads the word "w".
  struct Case {
    const char *what;
    int cell, word;
    std::u16string wins;
  };
  for (const Case &k : std::vector<Case>{
           {"a sure reading yields to a word near it", 2, 100, u"w"},
           {"a sure reading keeps ahead of a word far behind", 2, 107, u"abc"},
           {"the reach counts from the best score", 10, 130, u"w"},
           {"one point past the reach", 10, 131, u"abc"},
           {"a doubtful reading yields to a word however far", 11, 400, u"w"},
       }) {
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 10, 20, 30});
    l.add_cell(c[0], c[3], {{u"w", k.word}});
    l.add_cell(c[0], c[1], {{u"a", k.cell}});
    l.add_cell(c[1], c[2], {{u"b", k.cell}});
    l.add_cell(c[2], c[3], {{u"c", k.cell}});
    FakeLexicon::words()[u"w"] = 0;
    const auto rescored = best_readings(l, nullptr, true);
    ASSERT_FALSE(rescored.empty()) << k.what;
    EXPECT_EQ(rescored[0].first, k.wins) << k.what;
  }
}

TEST_F(WordPathTest, UprightStrokesTiedWithLOrIGiveTheirPlacesToOtherWords) {
  // A light "felt": the f and e read two ways each and the l's cell reads every upright stroke
  // at one score. The stroke spellings filled the best path's eight readings, so "felt" was not
  // among them for the dictionary to find.
  struct Case {
    const char *what;
    std::vector<Reading> strokes;
    std::u16string word;
  };
  const std::u16string stroke_code(1, char16_t{1});  // read as l, I or 1 by the word's context
  for (const Case &k : std::vector<Case>{
           {"marks tied with l give way", {{u"\\", 0}, {u"]", 0}, {u"l", 0}, {u"|", 0}, {u"[", 0}}, u"felt"},
           {"the stroke code keeps its place", {{stroke_code, 0}, {u"l", 0}}, u"fe" + stroke_code + u"t"},
           {"l and I both keep their places", {{u"I", 0}, {u"\\", 0}, {u"]", 0}, {u"l", 0}}, u"felt"},
           {"the digit 1 keeps its place", {{u"1", 0}, {u"l", 0}}, u"fe1t"},
           {"a mark scoring better than l stays", {{u"|", 0}, {u"l", 5}}, u"fe|t"},
       }) {
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 10, 20, 30, 40});
    l.add_cell(c[0], c[1], {{u"t", 0}, {u"f", 0}});
    l.add_cell(c[1], c[2], {{u"c", 0}, {u"e", 10}});
    l.add_cell(c[2], c[3], k.strokes);
    l.add_cell(c[3], c[4], {{u"t", 0}});
    bool found = false;
    for (const Reading &r : best_readings(l)) found = found || r.first == k.word;
    EXPECT_TRUE(found) << k.what;
  }
}

TEST_F(WordPathTest, StrokesBesideSmallLettersAreLookedUpAsL) {
  // A light "slow": its l reads only as marks and the stroke code, and its w as two v's, which
  // score better. The path over the whole w spells the word once its stroke is taken for an l.
  struct Case {
    const char *what;
    std::u16string first, stroke, next, word;
    bool whole_w;  // the path takes the cell over the whole w
  };
  const std::u16string stroke_code(1, char16_t{1});
  for (const Case &k : std::vector<Case>{
           {"a backslash", u"s", u"\\", u"o", u"slow", true},
           {"the stroke code", u"s", stroke_code, u"o", u"slow", true},
           {"a bracket after a capital", u"S", u"]", u"o", u"Slow", true},
           {"a stroke beside no small letter", u"S", u"|", u"O", u"SLOw", false},
           {"a word with a figure", u"5", u"\\", u"o", u"5low", false},
       }) {
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 10, 20, 30, 40, 50});
    l.add_cell(c[0], c[1], {{k.first, 0}});
    l.add_cell(c[1], c[2], {{k.stroke, 0}});
    l.add_cell(c[2], c[3], {{k.next, 0}});
    l.add_cell(c[3], c[5], {{u"w", 40}});
    l.add_cell(c[3], c[4], {{u"v", 0}});
    l.add_cell(c[4], c[5], {{u"v", 0}});
    FakeLexicon::words()[k.word] = 0;
    int best = 0;
    ASSERT_EQ(word_choose_path(&mem_, nullptr, lexicon(), l.cuts, c[0], l.cells, &best), 0) << k.what;
    const std::vector<int> whole{c[0], c[1], c[2], c[3], c[5]}, parts{c[0], c[1], c[2], c[3], c[4], c[5]};
    EXPECT_EQ(l.path(), k.whole_w ? whole : parts) << k.what;
  }
}

TEST_F(WordPathTest, APathThroughACellThatReadNothingMakesNoWord) {
  // "home" with the h's stem apart: the stem reads "I", a word, and the rest of the piece read
  // as one cell reads nothing. The path I + nothing spelt "I" and beat "home" read from the parts.
  struct Case {
    const char *what;
    int mode;
    std::vector<int> path;  // indices into the cuts
  };
  for (const Case &k : {Case{"ordinary print", 0, {0, 1, 2, 3, 4, 5}},
                        Case{"small print keeps the word's credit", PATH_MODE_SMALL_PRINT, {0, 1, 5}}}) {
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 7, 14, 30, 45, 60});
    l.add_cell(c[1], c[5], {});
    l.add_cell(c[0], c[1], {{u"I", 0}});
    l.add_cell(c[0], c[2], {{u"h", 16}});
    l.add_cell(c[1], c[2], {{u"\\", 14}});
    l.add_cell(c[2], c[3], {{u"o", 4}});
    l.add_cell(c[3], c[4], {{u"m", 0}});
    l.add_cell(c[4], c[5], {{u"c", 110}, {u"e", 111}});
    FakeLexicon::words()[u"I"] = 0;
    int best = 0;
    ASSERT_EQ(word_choose_path_mode(&mem_, nullptr, lexicon(), l.cuts, c[0], l.cells, k.mode, &best), 0) << k.what;
    std::vector<int> want;
    for (int i : k.path) want.push_back(c[static_cast<size_t>(i)]);
    EXPECT_EQ(l.path(), want) << k.what;
  }
}

TEST_F(WordPathTest, AOneCellWordAndAMixedScriptReading) {
  Lattice one(mem_, 10);
  const auto c = one.add_cuts({0, 10});
  one.add_cell(c[0], c[1], {{u"x", 20}});
  int best = 0;
  ASSERT_EQ(word_choose_path(&mem_, nullptr, lexicon(), one.cuts, c[0], one.cells, &best), 0);
  EXPECT_EQ(FakeLexicon::lookups(), 0) << "a single path is never rescored";
  EXPECT_EQ(one.path(), (std::vector<int>{c[0], c[1]}));

  // "qб" belongs to no one script (q has no Cyrillic look-alike): 255 without a look-up.
  Lattice l(mem_, 10);
  const auto d = l.add_cuts({0, 10, 20});
  l.add_cell(d[0], d[1], {{u"q", 10}});
  l.add_cell(d[1], d[2], {{u"\u0431", 10}, {u"b", 30}});
  FakeLexicon::words()[u"q\u0431"] = 0;
  FakeLexicon::words()[u"qb"] = 100;
  const auto r = best_readings(l, nullptr, true);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (Reading{u"q\u0431", 20 + 2 * 255})) << "even a word of the dictionary";
  EXPECT_EQ(r[1], (Reading{u"qb", 40 + 2 * 100}));
  EXPECT_EQ(FakeLexicon::lookups(), 1);
}

TEST_F(WordPathTest, ANoiseCellReadsAsAPeriodWhereAPeriodSits) {
  // One geometry record: letters stand 50 high on the baseline, the period 10.
  ocrpack::Container c;
  c.tables = 9;
  c.trailer = ocrtest::zero_trailer(9);
  auto geometry = [&](int code, int e1, int e2, int w) {
    const int v[3] = {e1, e2, w};
    for (int k = 0; k < 3; ++k) c.trailer[static_cast<size_t>(6 + k) * 1280 + code] = static_cast<uint8_t>(static_cast<int8_t>(v[k]));
  };
  geometry('a', 50, 0, 40);
  geometry('b', 50, 0, 40);
  geometry('.', 10, 0, 10);
  data_ = ocrtest::load(c);
  ASSERT_NE(data_, nullptr);
  ASSERT_EQ(ocrdata_lock(data_), 0);
  for (bool low : {true, false}) {
    Lattice l(mem_, 40);
    const auto k = l.add_cuts({0, 10, 20, 26});
    l.add_cell(k[0], k[1], {{u"a", 10}}, 10, 30);
    l.add_cell(k[1], k[2], {{u"b", 10}}, 10, 30);
    const int noise = l.add_cell(k[2], k[3], {{u"", NOISE_SCORE}}, low ? 26 : 10, low ? 30 : 14);
    ASSERT_TRUE(cell_is_noise(l.cell(noise)));
    int best = 0;
    ASSERT_EQ(word_choose_path(&mem_, data_, nullptr, l.cuts, k[0], l.cells, &best), 0);
    EXPECT_EQ(lattice::text_of(l.cell(noise)->candidates, 0), low ? u"." : u"") << (low ? "on the baseline" : "high up");
    EXPECT_EQ(cell_is_noise(l.cell(noise)), low ? 0 : 1);
  }
}

// The case of a capital twin (u/U) is chosen by the last cell's own height against the next
// cell's, not by the whole path's: after a d the path is as high as the d, a small u is not.
// A data set with one geometry record: a tall d, a capital U and the x-height letters `small`.
OcrData *case_geometry_set(std::initializer_list<int> small) {
  ocrpack::Container c;
  c.tables = 9;
  c.trailer = ocrtest::zero_trailer(9);
  auto geometry = [&](int code, int e1, int w) {
    const int v[3] = {e1, 0, w};
    for (int k = 0; k < 3; ++k) c.trailer[static_cast<size_t>(6 + k) * 1280 + code] = static_cast<uint8_t>(static_cast<int8_t>(v[k]));
  };
  geometry('d', 70, 40);
  geometry('U', 65, 50);
  for (int code : small) geometry(code, 45, 40);
  return ocrtest::load(c);
}

TEST_F(WordPathTest, TheCaseOfALetterIsChosenByItsOwnHeight) {
  data_ = case_geometry_set({'u', 'e'});
  ASSERT_NE(data_, nullptr);
  ASSERT_EQ(ocrdata_lock(data_), 0);
  struct Case {
    int u_top;  // the u cell's first ink row (the baseline is row 65)
    const char16_t *reading;
  };
  // Scored afresh, and then within one word's memo of case choices, where the second round of
  // the same texts is answered from the memo: the boxes are part of its key, and the case it
  // chose for the earlier text is given back with the score.
  for (const bool remembered : {false, true}) {
    if (remembered) {
      ASSERT_EQ(path_case_memo_open(), 1);
    }
    for (int round = 0; round < 2; ++round)
      for (const Case &k : {Case{20, u"due"}, Case{0, u"dUe"}}) {
        Lattice l(mem_, 70);
        const auto cut = l.add_cuts({0, 10, 20, 30});
        l.add_cell(cut[0], cut[1], {{u"d", 10}}, 0, 65);
        l.add_cell(cut[1], cut[2], {{u"u", 10}}, k.u_top, 65);
        l.add_cell(cut[2], cut[3], {{u"e", 10}}, 20, 65);
        const auto readings = best_readings(l);
        ASSERT_FALSE(readings.empty());
        EXPECT_EQ(readings.front().first, k.reading)
            << "u from row " << k.u_top << (remembered ? ", remembered" : "") << ", round " << round;
      }
    path_case_memo_close();
  }
}

// Readings of a path that differ in an earlier cell but end in the same cell text share that
// text's case choice against the next cell: every one of them is rewritten alike, whether the
// pair is scored afresh or answered from the memo, and at every place in the reading order.
TEST_F(WordPathTest, ReadingsEndingInOneTextTakeOneCaseChoice) {
  data_ = case_geometry_set({'u', 'e', 'a', 'n'});
  ASSERT_NE(data_, nullptr);
  ASSERT_EQ(ocrdata_lock(data_), 0);
  for (const bool remembered : {false, true}) {
    if (remembered) {
      ASSERT_EQ(path_case_memo_open(), 1);
    }
    for (const int u_top : {20, 0}) {
      Lattice l(mem_, 70);
      const auto cut = l.add_cuts({0, 10, 20, 30});
      // The first cell reads three ways, each a reading of the path that ends in "u".
      l.add_cell(cut[0], cut[1], {{u"d", 10}, {u"a", 12}, {u"n", 14}}, 0, 65);
      l.add_cell(cut[1], cut[2], {{u"u", 10}}, u_top, 65);
      l.add_cell(cut[2], cut[3], {{u"e", 10}}, 20, 65);
      std::vector<std::u16string> texts;
      for (const Reading &r : best_readings(l)) texts.push_back(r.first);
      const std::u16string u = u_top == 0 ? u"U" : u"u";
      for (const char16_t *first : {u"d", u"a", u"n"}) {
        const std::u16string want = first + u + u"e";
        EXPECT_NE(std::find(texts.begin(), texts.end(), want), texts.end())
            << "reading " << std::string(want.begin(), want.end()) << ", u from row " << u_top
            << (remembered ? ", remembered" : "");
      }
    }
    path_case_memo_close();
  }
}

// The memo of case choices lasts from word to word, but never past its data set: a set loaded
// after the first was freed (perhaps at its address, with as many tables) is scored afresh. In the
// second set the capital U is as low as the u, so a tall u cell no longer reads U.
TEST_F(WordPathTest, RememberedCaseChoicesDoNotOutliveTheirDataSet) {
  auto load = [&](int capital_top) {
    ocrpack::Container c;
    c.tables = 9;
    c.trailer = ocrtest::zero_trailer(9);
    auto geometry = [&](int code, int e1, int w) {
      const int v[3] = {e1, 0, w};
      for (int k = 0; k < 3; ++k)
        c.trailer[static_cast<size_t>(6 + k) * 1280 + code] = static_cast<uint8_t>(static_cast<int8_t>(v[k]));
    };
    geometry('d', 70, 40);
    geometry('U', capital_top, 50);
    for (int code : {'u', 'e'}) geometry(code, 45, 40);
    data_ = ocrtest::load(c);
    ASSERT_NE(data_, nullptr);
    ASSERT_EQ(ocrdata_lock(data_), 0);
  };
  const struct {
    int capital_top;
    const char16_t *reading;
  } sets[] = {{65, u"dUe"}, {45, u"due"}, {65, u"dUe"}};
  for (const auto &set : sets) {
    if (data_ != nullptr) {
      ASSERT_EQ(ocrdata_free(data_), 0);
    }
    data_ = nullptr;
    load(set.capital_top);
    // Two words in a row with the same cells: the second is answered from the memo.
    for (int word = 0; word < 2; ++word) {
      ASSERT_EQ(path_case_memo_open(), 1);
      Lattice l(mem_, 70);
      const auto cut = l.add_cuts({0, 10, 20, 30});
      l.add_cell(cut[0], cut[1], {{u"d", 10}}, 0, 65);
      l.add_cell(cut[1], cut[2], {{u"u", 10}}, 0, 65);
      l.add_cell(cut[2], cut[3], {{u"e", 10}}, 20, 65);
      const auto readings = best_readings(l);
      path_case_memo_close();
      ASSERT_FALSE(readings.empty());
      EXPECT_EQ(readings.front().first, set.reading) << "U top " << set.capital_top << ", word " << word;
    }
  }
}

// In small print a letter's ink rows are a few pixels of a noisy image (a speck of the line above
// makes an n as tall as an h), so a case-geometry penalty point costs 1 there instead of 3: an n
// with a speck over it then beats pieces that read as an r and a c, unless the geometry is far off.
// At ordinary sizes a penalty's points above 30 cost 2 and above 60 cost 1: an n whose top is a
// little off (a penalty of 36: 102 points, not 108) beats pieces that cost 5 points more than it,
// and one with a speck over it (66: 156 points, not 198) beats pieces that read poorly.
TEST_F(WordPathTest, LargeOrSmallPrintGeometryPenaltiesWeighLessThanTheReadings) {
  ocrpack::Container c;
  c.tables = 9;
  c.trailer = ocrtest::zero_trailer(9);
  for (int code : {'e', 'n', 'r', 'c'}) {
    const int v[3] = {45, 0, 40};  // small letters 45 high on the baseline
    for (int k = 0; k < 3; ++k) c.trailer[static_cast<size_t>(6 + k) * 1280 + code] = static_cast<uint8_t>(static_cast<int8_t>(v[k]));
  }
  data_ = ocrtest::load(c);
  ASSERT_NE(data_, nullptr);
  ASSERT_EQ(ocrdata_lock(data_), 0);
  struct Case {
    const char *what;
    int n_top;  // the n cell's first ink row (the baseline is row 65, the small letters start at 20)
    int mode;
    int c_score;  // the c piece's score (the r piece scores 60)
    bool whole_wins;
  };
  const Case cases[] = {
      {"a speck over the n, ordinary print", 10, 0, 60, false},
      {"the n's top a little off, ordinary print", 13, 0, 55, true},
      {"the n's top a little off, pieces that read better, ordinary print", 13, 0, 45, false},
      {"a speck over the n, pieces that read poorly, ordinary print", 10, 0, 110, true},
      {"a speck over the n, small print", 10, PATH_MODE_SMALL_PRINT, 60, true},
      {"the n as tall as the line, small print", 0, PATH_MODE_SMALL_PRINT, 60, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Lattice l(mem_, 70);
    const auto cut = l.add_cuts({0, 10, 20, 30});
    l.add_cell(cut[0], cut[1], {{u"e", 10}}, 20, 65);
    l.add_cell(cut[1], cut[3], {{u"n", 10}}, k.n_top, 65);
    l.add_cell(cut[1], cut[2], {{u"r", 60}}, 20, 65);
    l.add_cell(cut[2], cut[3], {{u"c", k.c_score}}, 20, 65);
    int best = 0;
    ASSERT_EQ(word_choose_path_mode(&mem_, data_, nullptr, l.cuts, cut[0], l.cells, k.mode, &best), 0);
    const std::vector<int> whole{cut[0], cut[1], cut[3]};
    EXPECT_EQ(l.path(), k.whole_wins ? whole : cut);
    int span = 0;
    ASSERT_EQ(span_best_score_mode(&mem_, data_, l.cuts, cut[0], l.cells, k.mode, &span), 0);
    EXPECT_EQ(span, best) << "the span's score is the word search's";
  }
}

TEST_F(WordPathTest, ACellTakesTheReadingsOfItsSubPaths) {
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20});
  const int m = l.add_cell(c[0], c[2], {{u"m", 60}});
  l.add_cell(c[0], c[1], {{u"r", 10}});
  l.add_cell(c[1], c[2], {{u"n", 10}});
  EXPECT_EQ(cell_take_subpaths(&mem_, nullptr, 0, 30, l.cuts, l.cells, m), 0) << "60 - 20 is beyond a margin of 30";
  EXPECT_EQ(lattice::readings_of(l.cell(m)->candidates), (std::vector<Reading>{{u"m", 60}}));
  ASSERT_EQ(cell_take_subpaths(&mem_, nullptr, 0, 128, l.cuts, l.cells, m), 1);
  // 256 - 256 x 246 x 246 / 65536 = 20.
  EXPECT_EQ(lattice::readings_of(l.cell(m)->candidates), (std::vector<Reading>{{u"rn", 20}, {u"m", 60}}));
  EXPECT_EQ(l.cell(m)->score, 20);
  // The newest cell of its cut has no sub-paths to take.
  EXPECT_EQ(cell_take_subpaths(&mem_, nullptr, 0, 255, l.cuts, l.cells, l.cut(c[0])->first_cell), 0);
}

TEST_F(WordPathTest, ASubPathPassesOverNewerCellsThatReachBeyondTheCell) {
  // The whole piece "gu" was split into g|u; a later merge left a cell from the split to past the
  // piece newest at the split cut. The sub-path g, u must still be found behind it.
  struct Case {
    const char *what;
    bool wide_cell;  // a newer cell from the split cut to beyond the piece
  };
  for (const Case &k : {Case{"no wider cell", false}, Case{"a newer wider cell", true}}) {
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 10, 20, 30});
    const int whole = l.add_cell(c[0], c[2], {});
    l.add_cell(c[0], c[1], {{u"g", 10}});
    l.add_cell(c[1], c[2], {{u"u", 10}});
    l.add_cell(c[2], c[3], {{u"i", 10}});
    if (k.wide_cell) l.add_cell(c[1], c[3], {{u"m", 150}});
    ASSERT_EQ(cell_take_subpaths(&mem_, nullptr, 0, 255, l.cuts, l.cells, whole), 1) << k.what;
    const auto r = lattice::readings_of(l.cell(whole)->candidates);
    ASSERT_FALSE(r.empty()) << k.what;
    EXPECT_EQ(r.front().first, u"gu") << k.what;
  }
}

TEST_F(WordPathTest, WithCountModeOneACellBringsInAtLeastOneReading) {
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20});
  std::vector<Reading> eight;
  for (int k = 0; k < 8; ++k) eight.emplace_back(std::u16string(1, static_cast<char16_t>('A' + k)), 30 + k);
  const int m = l.add_cell(c[0], c[2], eight);
  l.add_cell(c[0], c[1], {{u"r", 5}, {u"i", 8}});
  l.add_cell(c[1], c[2], {{u"n", 5}});
  ASSERT_EQ(cell_take_subpaths(&mem_, nullptr, 1, 255, l.cuts, l.cells, m), 1);
  const auto r = lattice::readings_of(l.cell(m)->candidates);
  ASSERT_EQ(r.size(), 8u);
  EXPECT_EQ(r[0].first, u"rn") << "one reading came in and went first";
  EXPECT_EQ(std::count_if(r.begin(), r.end(), [](const Reading &x) { return x.first == u"in"; }), 0);
}

TEST_F(WordPathTest, PathStepsMergeIntoTheCellOfAPairAndOfAWholePiece) {
  // Pairs: the path a|b is replaced by the cell over both when it scores close enough.
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20, 30});
  const int w = l.add_cell(c[0], c[2], {{u"w", 40}});
  l.add_cell(c[0], c[1], {{u"v", 10}});
  l.add_cell(c[1], c[2], {{u"v", 10}});
  l.add_cell(c[2], c[3], {{u"x", 10}});
  int best = 0;
  ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best), 0);
  EXPECT_EQ(l.path(), (std::vector<int>{c[0], c[1], c[2], c[3]}));
  ASSERT_EQ(path_merge_cells(&mem_, nullptr, l.cuts, l.cells), 0);
  EXPECT_EQ(l.path(), (std::vector<int>{c[0], c[2], c[3]}));
  EXPECT_EQ(lattice::text_of(l.cell(w)->candidates, 0), u"vv");

  // A cell over a pair that scores far worse is not taken, and is not tried again.
  Lattice m(mem_, 10);
  const auto d = m.add_cuts({0, 10, 20});
  const int bad = m.add_cell(d[0], d[2], {{u"d", 200}});
  m.add_cell(d[0], d[1], {{u"c", 5}});
  m.add_cell(d[1], d[2], {{u"l", 5}});
  ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, m.cuts, d[0], m.cells, &best), 0);
  ASSERT_EQ(path_merge_cells(&mem_, nullptr, m.cuts, m.cells), 0);
  EXPECT_EQ(m.path(), (std::vector<int>{d[0], d[1], d[2]}));
  EXPECT_EQ(m.cell(bad)->score, CANDIDATE_NO_SCORE);

  // A whole piece cut in three (inner cuts of gap 0): the path goes through the piece's cell.
  Lattice p(mem_, 10);
  const int p0 = p.add_cut(0, 0, 0), p1 = p.add_cut(8, 8, 0), p2 = p.add_cut(16, 16, 0), p3 = p.add_cut(24, 24, 3),
            p4 = p.add_cut(34, 34, 2);
  const int whole = p.add_cell(p0, p3, {{u"m", 90}});
  p.add_cell(p0, p1, {{u"i", 5}});
  p.add_cell(p1, p2, {{u"i", 5}});
  p.add_cell(p2, p3, {{u"i", 5}});
  p.add_cell(p3, p4, {{u"a", 5}});
  ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, p.cuts, p0, p.cells, &best), 0);
  EXPECT_EQ(p.path(), (std::vector<int>{p0, p1, p2, p3, p4}));
  ASSERT_EQ(path_merge_cells(&mem_, nullptr, p.cuts, p.cells), 0);
  EXPECT_EQ(p.path(), (std::vector<int>{p0, p3, p4}));
  EXPECT_EQ(lattice::text_of(p.cell(whole)->candidates, 0), u"iii");
}

TEST_F(WordPathTest, APairCellMadeAfterThePathsOwnCellKeepsThePathsReading) {
  // "co" of "comedy": the c and the o are read, a merge makes the cell over both ("w" at 112),
  // then a repair cut inside the c makes two newer cells. The merged cell's sub-paths start with
  // those newer cells only, never with the path's own c: taking it put "(:o" for "co".
  struct Case {
    const char *what;
    bool pair_first;  // the pair cell is older than the path's cells
    std::vector<int> path;  // indices into the cuts
    std::u16string first;   // the first path cell's best text after the merge
  };
  for (const Case &k : {Case{"pair made first", true, {0, 3, 4}, u"co"},
                        Case{"pair made after the path's cell", false, {0, 2, 3, 4}, u"c"}}) {
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 5, 10, 20, 30});
    if (k.pair_first) l.add_cell(c[0], c[3], {{u"w", 112}});
    l.add_cell(c[0], c[2], {{u"c", 0}});
    l.add_cell(c[2], c[3], {{u"o", 2}});
    l.add_cell(c[3], c[4], {{u"y", 5}});
    if (!k.pair_first) l.add_cell(c[0], c[3], {{u"w", 112}});
    l.add_cell(c[0], c[1], {{u"(", 36}});
    l.add_cell(c[1], c[2], {{u":", 12}});
    int best = 0;
    ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best), 0) << k.what;
    ASSERT_EQ(path_merge_cells(&mem_, nullptr, l.cuts, l.cells), 0) << k.what;
    std::vector<int> want;
    for (int i : k.path) want.push_back(c[static_cast<size_t>(i)]);
    EXPECT_EQ(l.path(), want) << k.what;
    const int first = cell_to(l.cuts, l.cells, c[0], l.cut(c[0])->path_next);
    ASSERT_NE(first, -1) << k.what;
    EXPECT_EQ(lattice::text_of(l.cell(first)->candidates, 0), k.first) << k.what;
  }
}

// Small print: the halves of a broken letter read as symbols with near-perfect scores.
TEST_F(WordPathTest, InSmallPrintRareSymbolPiecesCostMoreThanTheWholeLetter) {
  struct Case {
    const char *what;
    std::vector<Reading> left, right;  // the two pieces
    Reading whole;                     // the cell over both
    int mode;
    bool whole_wins;
  };
  const Case cases[] = {
      {"symbol halves of a u, ordinary print", {{u"\\", 0}}, {{u"3", 0}}, {u"u", 60}, 0, false},
      {"symbol halves of a u, small print", {{u"\\", 0}}, {{u"3", 0}}, {u"u", 60}, PATH_MODE_SMALL_PRINT, true},
      {"a bar and a tilde, small print", {{u"|", 10}}, {{u"~", 0}}, {u"n", 120}, PATH_MODE_SMALL_PRINT, true},
      {"a piece read as two codes, one a symbol", {{u"\\1", 0}}, {{u"3", 0}}, {u"m", 90}, PATH_MODE_SMALL_PRINT,
       true},
      {"a symbol's next reading is a letter", {{u"\\", 0}, {u"i", 20}}, {{u"3", 0}}, {u"u", 60},
       PATH_MODE_SMALL_PRINT, false},
      {"touching letters stay apart", {{u"r", 0}}, {{u"n", 0}}, {u"m", 60}, PATH_MODE_SMALL_PRINT, false},
      {"a figure and a period stay apart", {{u"1", 0}}, {{u".", 0}}, {u"l", 20}, PATH_MODE_SMALL_PRINT, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 10, 20});
    l.add_cell(c[0], c[2], {k.whole});
    l.add_cell(c[0], c[1], k.left);
    l.add_cell(c[1], c[2], k.right);
    int best = 0;
    ASSERT_EQ(word_choose_path_mode(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, k.mode, &best), 0);
    const std::vector<int> whole{c[0], c[2]}, pieces{c[0], c[1], c[2]};
    EXPECT_EQ(l.path(), k.whole_wins ? whole : pieces);
    int span = 0;
    ASSERT_EQ(span_best_score_mode(&mem_, nullptr, l.cuts, c[0], l.cells, k.mode, &span), 0);
    EXPECT_EQ(span, best) << "the span's score is the word search's";
  }
  // The cell's own scores stay as read: the refinements after the search see them unweighed.
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10});
  const int tilde = l.add_cell(c[0], c[1], {{u"~", 4}});
  int best = 0;
  ASSERT_EQ(word_choose_path_mode(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, PATH_MODE_SMALL_PRINT, &best), 0);
  EXPECT_EQ(best, 4 + PATH_SYMBOL_COST);
  EXPECT_EQ(l.cell(tilde)->candidates.score[0], 4);
}

TEST_F(WordPathTest, InLightPrintStemsWithinTheSmallLettersBandGiveWayToTheLetter) {
  // "cn" of light print: a c read surely, then an n whose arch is lost, its two stems read as bars
  // and the cell over both as n (or H) behind them. Rows are those of the line image; the band of
  // small letters runs from row 10 to 30 where the c sets it.
  struct Case {
    const char *what;
    Reading first;                   // the word's first cell
    int first_top;
    int stem_top;                    // the stems' and the whole cell's first ink row
    std::vector<Reading> stem;       // each stem's readings
    std::u16string read;             // the chosen path's first readings
  };
  const std::vector<Reading> bars{{u"l", 0}, {u"\x01", 0}, {u"1", 7}, {u"I", 20}, {u"i", 40}};
  const Case cases[] = {
      {"stems within the band read as the letter", {u"c", 0}, 10, 10, bars, u"cn"},
      {"a stem within the slack of the band", {u"c", 0}, 10, 8, bars, u"cn"},
      {"stems as tall as ascenders stay bars", {u"c", 0}, 10, 0, bars, u"cll"},
      {"no surely read small letter: no band", {u"c", 60}, 10, 10, bars, u"cll"},
      {"a tall letter sets no band", {u"d", 0}, 0, 10, bars, u"dll"},
      {"stems read as small letters stay so", {u"c", 0}, 10, 10, {{u"i", 0}, {u"l", 5}}, u"cii"},
      {"stems read as t within the band", {u"c", 0}, 10, 10, {{u"t", 0}, {u"f", 4}, {u"i", 40}}, u"cn"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Lattice l(mem_, 40);
    const auto c = l.add_cuts({0, 10, 20, 30});
    l.add_cell(c[1], c[3], {{u"n", 36}, {u"H", 36}}, k.stem_top, 30);
    l.add_cell(c[0], c[1], {k.first}, k.first_top, 30);
    l.add_cell(c[1], c[2], k.stem, k.stem_top, 30);
    l.add_cell(c[2], c[3], k.stem, k.stem_top, 30);
    ASSERT_GE(path_weigh_light_stems(l.cells), 0);
    int best = 0;
    ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best), 0);
    std::u16string read;
    std::vector<int> cells;
    ASSERT_TRUE(chosen_path_cells(l.cuts, l.cells, &cells));
    for (const int x : cells) read += lattice::text_of(l.cell(x)->candidates, 0);
    EXPECT_EQ(read, k.read);
  }
  // A weighed cell's readings stay ordered by score, its own best first.
  Lattice l(mem_, 40);
  const auto c = l.add_cuts({0, 10, 20});
  l.add_cell(c[0], c[1], {{u"o", 0}}, 10, 30);
  const int stem = l.add_cell(c[1], c[2], {{u"l", 0}, {u"I", 3}, {u"i", 20}, {u"t", 30}}, 10, 30);
  EXPECT_GT(path_weigh_light_stems(l.cells), 0);
  const std::vector<Reading> weighed = lattice::readings_of(l.cell(stem)->candidates);
  ASSERT_EQ(weighed.size(), 4u);
  EXPECT_EQ(weighed.front(), (Reading{u"i", 20}));
  for (size_t k = 1; k < weighed.size(); ++k) EXPECT_LE(weighed[k - 1].second, weighed[k].second);
  EXPECT_EQ(l.cell(stem)->score, 20);
  EXPECT_EQ(path_weigh_light_stems(nullptr), -1);
}

TEST_F(WordPathTest, InLightPrintAWordsStemsAreGroupedAgainIntoADictionaryWord) {
  // A word's lead cells (one a cell), then five stems: the path read them m + n ("drmn"), the
  // lattice also holds u + m over the same stems ("drum").
  struct Case {
    const char *what;
    std::vector<std::vector<Reading>> lead;
    std::vector<Reading> u;  // the cell over the first two stems
    std::vector<std::u16string> words;
    int answer;
    std::u16string delivered;
  };
  const std::vector<std::vector<Reading>> dr{{{u"d", 0}}, {{u"r", 0}, {u"i", 5}}};
  const Case cases[] = {
      {"stems regrouped within the margin", dr, {{u"u", 40}}, {u"drum"}, 1, u"drum"},
      {"beyond the margin nothing changes", dr, {{u"u", 65}}, {u"drum"}, 0, u"drmn"},
      {"a long word's margin is wider", {{{u"x", 0}}, {{u"z", 0}}, {{u"x", 0}}, {{u"z", 0}}, {{u"x", 0}}, {{u"z", 0}}},
       {{u"u", 65}}, {u"xzxzxzum"}, 1, u"xzxzxzum"},
      {"a word the dictionary holds stays", dr, {{u"u", 40}}, {u"drmn", u"drum"}, 0, u"drmn"},
      {"an n stands for a u as well", dr, {{u"n", 30}, {u"H", 35}}, {u"drum"}, 1, u"drum"},
      {"the path's own cells read otherwise are no regrouping", dr, {{u"u", 40}}, {u"dimn"}, 0, u"drmn"},
      {"a short word stays as read", {{{u"r", 0}}}, {{u"u", 40}}, {u"rum"}, 0, u"rmn"},
      {"a c for an e is left as read", {{{u"s", 0}}, {{u"e", 0}, {u"c", 80}}}, {{u"u", 40}}, {u"scum"}, 1,
       u"seum"},
      {"a figure 0 among stems is an o", {{{u"d", 0}}, {{u"0", 0}, {u"o", 0}}}, {{u"u", 40}}, {u"doum"}, 1,
       u"doum"},
      {"a bar the path read 1 is an l", {{{u"d", 0}}, {{u"1", 0}, {u"l", 10}}}, {{u"u", 40}}, {u"dlum"}, 1, u"dlum"},
      {"a bowl and stem the path read a is a d", {{{u"s", 0}}, {{u"a", 0}, {u"d", 10}}}, {{u"u", 40}}, {u"sdum"}, 1,
       u"sdum"},
      {"a marked letter among stems is a broken arch", {{{u"d", 0}}, {{u"\u00FC", 0}, {u"o", 10}}}, {{u"u", 40}},
       {u"doum"}, 1, u"doum"},
      {"a bracket inside a word is a broken bowl", {{{u"s", 0}}, {{u"(", 0}, {u"c", 10}}}, {{u"u", 40}}, {u"scum"},
       1, u"scum"},
      {"a marked capital after a small letter is no word", dr, {{u"\u00DC", 40}}, {u"dr\u00DCm"}, 0, u"drmn"},
      {"a figure inside a word is a broken letter", {{{u"d", 0}}, {{u"6", 0}, {u"o", 10}}}, {{u"u", 40}}, {u"doum"},
       1, u"doum"},
      {"a sign beyond Latin-1 is a broken letter", {{{u"\u0153", 0}, {u"c", 10}}, {{u"r", 0}}}, {{u"u", 40}},
       {u"crum"}, 1, u"crum"},
      {"as many figures as letters are a number",
       {{{u"1", 0}, {u"l", 5}}, {{u"0", 0}, {u"o", 5}}, {{u"0", 0}, {u"o", 5}}}, {{u"u", 40}}, {u"looum"}, 0,
       u"100mn"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    for (const auto &w : k.words) FakeLexicon::words()[w] = 100;
    Lattice l(mem_, 30);
    std::vector<int> columns;
    for (size_t i = 0; i <= k.lead.size() + 5; ++i) columns.push_back(10 * static_cast<int>(i));
    const auto c = l.add_cuts(columns);
    const size_t s = k.lead.size();  // the first stem's cut
    for (size_t i = 0; i < s; ++i) l.add_cell(c[i], c[i + 1], k.lead[i]);
    for (size_t i = s; i < s + 5; ++i) l.add_cell(c[i], c[i + 1], {{u"l", 0}, {u"i", 45}});
    l.add_cell(c[s], c[s + 2], k.u);
    l.add_cell(c[s + 2], c[s + 5], {{u"m", 20}});
    l.add_cell(c[s], c[s + 3], {{u"m", 10}});
    l.add_cell(c[s + 3], c[s + 5], {{u"n", 10}});
    for (size_t i = 0; i < s; ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
    l.cut(c[s])->path_next = static_cast<int16_t>(c[s + 3]);
    l.cut(c[s + 3])->path_next = static_cast<int16_t>(c[s + 5]);
    EXPECT_EQ(path_regroup_light_stems(lexicon(), l.cuts, l.cells, 60), k.answer);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), k.delivered);
    // A regrouped word's new cells are kept apart from the page's shapes.
    if (k.answer == 1) {
      EXPECT_EQ(l.cell(path.back())->apart, 1);
    }
  }
  Lattice l(mem_, 10);
  EXPECT_EQ(path_regroup_light_stems(nullptr, l.cuts, l.cells, 60), -1);
}

TEST_F(WordPathTest, InLightPrintAWordItsStemsCannotMendIsSpelledAgainWhole) {
  // "cold" of light print: the c and the o's arcs read "m", the l "D" (a capital, no stem, fixed
  // between the runs of stems), the d's bowl and stem "h". The lattice holds the c, the o, the l
  // and the d behind them; the stems' search keeps the "D" and spells "coDd", no word.
  struct Case {
    const char *what;
    int d;                           // the score of the d over the last two pieces
    bool split;                      // the last two pieces read "i" and "d" apart as well
    std::vector<std::u16string> words;
    int answer;
    std::u16string delivered;
  };
  const Case cases[] = {
      {"a word costing clearly less than the chosen path is taken", 35, false, {u"cold"}, 1, u"cold"},
      {"one costing less by less than the margin is not", 45, false, {u"cold"}, 0, u"mDh"},
      {"a word no dictionary holds stays as read", 35, false, {u"colt"}, 0, u"mDh"},
      {"a text two codes longer than the chosen one is not taken", 35, true, {u"colid"}, 0, u"mDh"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    for (const auto &w : k.words) FakeLexicon::words()[w] = 100;
    for (const bool whole : {false, true}) {
      Lattice l(mem_, 30);
      const auto c = l.add_cuts({0, 10, 20, 30, 40, 50});
      l.add_cell(c[0], c[1], {{u"c", 0}, {u"(", 0}});
      l.add_cell(c[1], c[2], {{u"o", 5}, {u"0", 5}});
      l.add_cell(c[0], c[2], {{u"m", 40}});
      l.add_cell(c[2], c[3], {{u"D", 10}, {u"l", 20}});
      l.add_cell(c[3], c[5], {{u"h", 30}, {u"d", k.d}});
      if (k.split) {
        l.add_cell(c[3], c[4], {{u"i", 0}});
        l.add_cell(c[4], c[5], {{u"d", 0}});
      }
      l.cut(c[0])->path_next = static_cast<int16_t>(c[2]);
      l.cut(c[2])->path_next = static_cast<int16_t>(c[3]);
      l.cut(c[3])->path_next = static_cast<int16_t>(c[5]);
      const int answer = whole ? path_regroup_light_word(lexicon(), l.cuts, l.cells, -20)
                               : path_regroup_light_stems(lexicon(), l.cuts, l.cells, 60);
      EXPECT_EQ(answer, whole ? k.answer : 0);
      std::vector<int> path;
      EXPECT_EQ(chosen_text(l, &path), whole ? k.delivered : u"mDh");
    }
  }
  Lattice l(mem_, 10);
  EXPECT_EQ(path_regroup_light_word(nullptr, l.cuts, l.cells, -20), -1);
}

TEST_F(WordPathTest, InLightPrintAShortWordClosingInBrokenStemsIsSpelledAgainWhereAValueHoldsIt) {
  // "you" of light print: the u's cup lost, its stems read as backslashes at no cost; the cell
  // over both reads u, and n a little further, far behind them. Short words the word values call
  // rare ("yon") are no word.
  struct Case {
    const char *what;
    std::vector<Reading> first;  // the first cell's readings
    std::vector<std::u16string> words;
    std::vector<std::u16string> rare;
    int u;                          // the score of the u over both stems
    int answer;
    std::u16string delivered;
  };
  const std::vector<Reading> y{{u"y", 0}};
  const Case cases[] = {
      {"a valued word of three letters far behind the stems is taken", y, {u"you"}, {}, 78, 1, u"you"},
      {"over a rare one at the same cost", y, {u"yon", u"you"}, {u"yon"}, 78, 1, u"you"},
      {"a rare word alone is not taken", y, {u"yon"}, {u"yon"}, 78, 0, u"yo\\\\"},
      {"beyond the reach nothing changes", y, {u"you"}, {}, 95, 0, u"yo\\\\"},
      {"the letters before the stems are kept", {{u"v", 0}, {u"y", 5}}, {u"you"}, {}, 78, 0, u"vo\\\\"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    for (const auto &w : k.words) FakeLexicon::words()[w] = 100;
    FakeLexicon::rare() = std::set<std::u16string>(k.rare.begin(), k.rare.end());
    Lattice l(mem_, 30);
    const auto c = l.add_cuts({0, 10, 20, 25, 30});
    l.add_cell(c[0], c[1], k.first);
    l.add_cell(c[1], c[2], {{u"o", 0}});
    l.add_cell(c[2], c[3], {{u"\\", 0}, {u"'", 2}});
    l.add_cell(c[3], c[4], {{u"\\", 0}, {u"'", 2}});
    l.add_cell(c[2], c[4], {{u"u", k.u}, {u"n", k.u + 4}});
    for (size_t i = 0; i + 1 < c.size(); ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
    EXPECT_EQ(path_regroup_light_word(lexicon(), l.cuts, l.cells, -20), k.answer);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), k.delivered);
  }
}

TEST_F(WordPathTest, InLightPrintAWordAsReadYieldsToACommonerWordOfALetterReadCloseBehind) {
  // "but" of light print read "bat": the u's broken cup reads a, and u a little behind it. Both are
  // dictionary words; the word values rank "but" higher. So "eases" for "cases": the c's bowl
  // reads e, and a one-letter c or e stands for its twin at its own score.
  struct Case {
    const char *what;
    std::vector<std::vector<Reading>> cells;
    std::map<std::u16string, int> words;  // held words and their values (0: none)
    int answer;
    std::u16string delivered;
  };
  const std::vector<Reading> b{{u"b", 0}}, t{{u"t", 0}}, s{{u"s", 0}};
  const Case cases[] = {
      {"a commoner word within reach is taken", {b, {{u"a", 4}, {u"u", 20}}, t}, {{u"bat", 80}, {u"but", 90}}, 1,
       u"but"},
      {"not beyond the reach", {b, {{u"a", 4}, {u"u", 40}}, t}, {{u"bat", 80}, {u"but", 90}}, 0, u"bat"},
      {"not a word valued the same", {b, {{u"a", 4}, {u"u", 20}}, t}, {{u"bat", 90}, {u"but", 90}}, 0, u"bat"},
      {"not a text the dictionary lacks", {b, {{u"a", 4}, {u"u", 20}}, t}, {{u"bat", 80}}, 0, u"bat"},
      {"not where two words rank highest", {b, {{u"a", 4}, {u"u", 20}, {u"i", 25}}, t},
       {{u"bat", 80}, {u"but", 90}, {u"bit", 90}}, 0, u"bat"},
      {"nor in a word with a capital", {{{u"B", 0}}, {{u"a", 4}, {u"u", 20}}, t},
       {{u"bat", 80}, {u"but", 90}}, 0, u"Bat"},
      {"the twin of a one-letter e is a c", {{{u"e", 3}}, {{u"a", 0}}, s, {{u"e", 0}}, s},
       {{u"eases", 0}, {u"cases", 90}}, 1, u"cases"},
      {"an unvalued word as read keeps its letters where no other word is held",
       {{{u"e", 3}}, {{u"a", 0}}, s, {{u"e", 0}}, s}, {{u"eases", 0}}, 0, u"eases"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    FakeLexicon::values().clear();
    for (const auto &[w, v] : k.words) {
      FakeLexicon::words()[w] = 100;
      if (v > 0) FakeLexicon::values()[w] = v;
    }
    Lattice l(mem_, 30);
    l.add_path(k.cells);
    EXPECT_EQ(path_choose_valued_light_word(lexicon(), l.cuts, l.cells, 30), k.answer);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), k.delivered);
    // The cell read as the word needs it is kept apart from the page's shapes.
    ASSERT_EQ(path.size(), k.cells.size());
    for (size_t i = 0; i < path.size(); ++i) {
      const bool changed =
          k.answer == 1 && candidates_string(&l.cell(path[i])->candidates, 0)[0] != k.cells[i][0].first[0];
      EXPECT_EQ(l.cell(path[i])->apart, changed ? 1 : 0);
    }
  }
  Lattice l(mem_, 10);
  EXPECT_EQ(path_choose_valued_light_word(nullptr, l.cuts, l.cells, 30), -1);
}

TEST_F(WordPathTest, InLightPrintAWordNoDictionaryHoldsTakesTheOneWordALookAlikeLetterSpells) {
  // "style" of light print read "styde": a speck beside the l's stem made it a d, and no reading of
  // the cell is an l. A d so broken is an l; the one dictionary word one such letter away is taken.
  struct Case {
    const char *what;
    std::u16string read;
    std::vector<std::u16string> words;
    int answer;
    std::u16string delivered;
  };
  const Case cases[] = {
      {"the one word a look-alike letter spells is taken", u"styde", {u"style"}, 1, u"style"},
      {"so is a y whose tail is lost, read v", u"emplov", {u"employ", u"employee"}, 1, u"employ"},
      {"not where two words are as near", u"hable", {u"bable", u"habie"}, 0, u"hable"},
      {"not a word the dictionary holds as read", u"styde", {u"styde", u"style"}, 0, u"styde"},
      {"not a letter unlike the one read", u"stype", {u"style"}, 0, u"stype"},
      {"not a short word", u"bide", {u"bile"}, 0, u"bide"},
      {"not a word with a capital", u"Styde", {u"style"}, 0, u"Styde"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    for (const auto &w : k.words) FakeLexicon::words()[w] = 100;
    Lattice l(mem_, 30);
    std::vector<std::vector<Reading>> cells;
    for (size_t i = 0; i < k.read.size(); ++i) cells.push_back({{k.read.substr(i, 1), 0}, {u"3", 24}});
    l.add_path(cells);
    EXPECT_EQ(path_respell_light_letter(lexicon(), l.cuts, l.cells), k.answer);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), k.delivered);
    ASSERT_EQ(path.size(), k.read.size());
    for (size_t i = 0; i < path.size(); ++i)
      EXPECT_EQ(l.cell(path[i])->apart, k.delivered[i] != k.read[i] ? 1 : 0);
  }
  Lattice l(mem_, 10);
  EXPECT_EQ(path_respell_light_letter(nullptr, l.cuts, l.cells), -1);
}

TEST_F(WordPathTest, InLightPrintABrokenNClosingAWordIsRegrouped) {
  // "sion" of light print whose n lost its arch: its left stem, the serif on top, reads a T and a
  // backslash alike, its right stem a backslash; the lattice holds the n over both behind them.
  struct Case {
    const char *what;
    std::vector<Reading> left;  // the left stem's readings
    int answer;
    std::u16string delivered;
  };
  const Case cases[] = {
      {"stems read as backslashes at their best are the n", {{u"T", 0}, {u"\\", 0}, {u"l", 90}}, 1, u"sion"},
      {"a backslash behind the stem's best reading is not", {{u"T", 0}, {u"\\", 20}, {u"l", 90}}, 0, u"sioT\\"},
  };
  FakeLexicon::words().clear();
  FakeLexicon::words()[u"sion"] = 100;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Lattice l(mem_, 30);
    const auto c = l.add_cuts({0, 10, 20, 30, 40, 50});
    l.add_cell(c[0], c[1], {{u"s", 0}});
    l.add_cell(c[1], c[2], {{u"i", 0}});
    l.add_cell(c[2], c[3], {{u"o", 0}});
    l.add_cell(c[3], c[4], k.left);
    l.add_cell(c[4], c[5], {{u"\\", 0}, {u"'", 9}});
    l.add_cell(c[3], c[5], {{u"n", 34}, {u"H", 81}});
    for (int i = 0; i < 5; ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
    EXPECT_EQ(path_regroup_light_stems(lexicon(), l.cuts, l.cells, 60), k.answer);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), k.delivered);
  }
}

TEST_F(WordPathTest, InThresholdedPrintAWordsPiecesAreGroupedAgainIntoADictionaryWord) {
  // "the" broken by a threshold: the t's stem read "!", the h's two stems "'" and ".", each at
  // the best score; the lattice holds the t, the h over both stems and the e behind them.
  struct Case {
    const char *what;
    std::vector<Reading> h;  // the cell over the h's two stems
    std::vector<std::u16string> words;
    int answer;
    std::u16string delivered;
  };
  const Case cases[] = {
      {"pieces regrouped into a word of three letters", {{u"h", 60}}, {u"the"}, 1, u"the"},
      {"beyond the margin nothing changes", {{u"h", 190}}, {u"the"}, 0, u"!'.e"},
      {"a core of two letters is not asked about", {{u"h", 60}}, {u"he"}, 0, u"!'.e"},
      {"a capital letter is not spelled", {{u"H", 60}}, {u"tHe"}, 0, u"!'.e"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    for (const auto &w : k.words) FakeLexicon::words()[w] = 100;
    for (const bool broken : {true, false}) {
      Lattice l(mem_, 30);
      const auto c = l.add_cuts({0, 10, 20, 30, 40});
      l.add_cell(c[0], c[1], {{u"!", 10}, {u"t", 40}});
      l.add_cell(c[1], c[2], {{u"'", 0}, {u"l", 5}});
      l.add_cell(c[2], c[3], {{u".", 0}});
      l.add_cell(c[1], c[3], k.h);
      l.add_cell(c[3], c[4], {{u"e", 20}});
      for (int i = 0; i < 4; ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
      // Light print's regrouping keeps to its runs of stems and its letters of stems and bowls:
      // the same word stays as read there.
      const int answer = broken ? path_regroup_broken_letters(lexicon(), l.cuts, l.cells, 200)
                                : path_regroup_light_stems(lexicon(), l.cuts, l.cells, 200);
      EXPECT_EQ(answer, broken ? k.answer : 0);
      std::vector<int> path;
      EXPECT_EQ(chosen_text(l, &path), broken ? k.delivered : u"!'.e");
    }
  }
  Lattice l(mem_, 10);
  EXPECT_EQ(path_regroup_broken_letters(nullptr, l.cuts, l.cells, 200), -1);
}

TEST_F(WordPathTest, InThresholdedPrintALongWordsLettersAreGroupedFromTheirPieces) {
  // Each letter of a word of six broken in two pieces read "l" and "." at the best score; the
  // cell over both pieces reads the letter `behind` points behind, and a wrong letter a little
  // further.
  struct Case {
    const char *what;
    std::u16string word;
    int behind;
    std::vector<std::u16string> words;
    int thresholded;  // the answers of thresholded print's and broken print's searches
    int broken;
    std::vector<std::u16string> unvalued = {};  // held words no word value holds
  };
  const Case cases[] = {
      {"a word of many broken letters is found where the margin grows with its pieces", u"parent", 60, {u"parent"},
       1, 0},
      {"a held word no word value holds is not spelled from thresholded pieces", u"parent", 30, {u"parent"}, 0, 1,
       {u"parent"}},
      {"both find a word within the plain margin", u"parent", 30, {u"parent"}, 1, 1},
      {"a word no dictionary holds stays as read", u"parent", 60, {u"parents"}, 0, 0},
      {"beyond the grown margin nothing changes", u"parent", 110, {u"parent"}, 0, 0},
      {"a capital may open a word of thresholded print", u"Parent", 30, {u"Parent"}, 1, 0},
      {"a capital inside a word is not spelled", u"paRent", 30, {u"paRent"}, 0, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    for (const auto &w : k.words) FakeLexicon::words()[w] = 100;
    FakeLexicon::unvalued_words() = std::set<std::u16string>(k.unvalued.begin(), k.unvalued.end());
    for (const bool thresholded : {true, false}) {
      Lattice l(mem_, 30);
      std::vector<int> columns;
      for (size_t i = 0; i <= 2 * k.word.size(); ++i) columns.push_back(5 * static_cast<int>(i));
      const auto c = l.add_cuts(columns);
      for (size_t i = 0; i < k.word.size(); ++i) {
        l.add_cell(c[2 * i], c[2 * i + 1], {{u"l", 0}});
        l.add_cell(c[2 * i + 1], c[2 * i + 2], {{u".", 0}});
        const char16_t wrong = k.word[i] == u'e' ? u'c' : u'o';
        l.add_cell(c[2 * i], c[2 * i + 2],
                   {{std::u16string(1, k.word[i]), k.behind}, {std::u16string(1, wrong), k.behind + 5}});
      }
      for (size_t i = 0; i + 1 < c.size(); ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
      const int answer = thresholded ? path_regroup_thresholded_letters(lexicon(), l.cuts, l.cells, 200)
                                     : path_regroup_broken_letters(lexicon(), l.cuts, l.cells, 200);
      EXPECT_EQ(answer, thresholded ? k.thresholded : k.broken);
      std::vector<int> path;
      EXPECT_EQ(chosen_text(l, &path), answer == 1 ? k.word : u"l.l.l.l.l.l.");
    }
  }
  const std::u16string word = u"parent";
  // Texts that begin no dictionary word are not searched on: the look-ups stay few although the
  // word's cells spell 2 ^ 6 texts within the margin.
  FakeLexicon::words().clear();
  FakeLexicon::words()[u"xxxxxx"] = 100;
  FakeLexicon::lookups() = 0;
  Lattice l(mem_, 30);
  std::vector<int> columns;
  for (size_t i = 0; i <= 2 * word.size(); ++i) columns.push_back(5 * static_cast<int>(i));
  const auto c = l.add_cuts(columns);
  for (size_t i = 0; i < word.size(); ++i) {
    l.add_cell(c[2 * i], c[2 * i + 1], {{u"l", 0}});
    l.add_cell(c[2 * i + 1], c[2 * i + 2], {{u".", 0}});
    l.add_cell(c[2 * i], c[2 * i + 2], {{std::u16string(1, word[i]), 20}, {u"o", 25}});
  }
  for (size_t i = 0; i + 1 < c.size(); ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
  EXPECT_EQ(path_regroup_thresholded_letters(lexicon(), l.cuts, l.cells, 200), 0);
  EXPECT_LT(FakeLexicon::lookups(), 16);
  EXPECT_EQ(path_regroup_thresholded_letters(nullptr, l.cuts, l.cells, 200), -1);
}

TEST_F(WordPathTest, InThresholdedPrintACapitalOpensOnlyAnEmptyText) {
  // An opening quote read surely, then "Parent" broken into pieces that read "l" and "." at the
  // best score, each whole letter 30 behind. The capital may open the word's text, but not follow
  // the quote: "'Parent" is not spelled, while the same letters with no quote before them are.
  FakeLexicon::words().clear();
  FakeLexicon::words()[u"Parent"] = 100;
  const std::u16string word = u"Parent";
  for (const bool quoted : {false, true}) {
    SCOPED_TRACE(quoted ? "after a quote" : "first");
    Lattice l(mem_, 30);
    std::vector<int> columns;
    const int start = quoted ? 1 : 0;
    for (size_t i = 0; i <= 2 * word.size() + start; ++i) columns.push_back(5 * static_cast<int>(i));
    const auto c = l.add_cuts(columns);
    if (quoted) l.add_cell(c[0], c[1], {{u"'", 0}});
    for (size_t i = 0; i < word.size(); ++i) {
      const size_t a = start + 2 * i;
      l.add_cell(c[a], c[a + 1], {{u"l", 0}});
      l.add_cell(c[a + 1], c[a + 2], {{u".", 0}});
      l.add_cell(c[a], c[a + 2], {{std::u16string(1, word[i]), 30}});
    }
    for (size_t i = 0; i + 1 < c.size(); ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
    const int answer = path_regroup_thresholded_letters(lexicon(), l.cuts, l.cells, 200);
    EXPECT_EQ(answer, quoted ? 0 : 1);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), quoted ? u"'l.l.l.l.l.l." : u"Parent");
  }
}

TEST_F(WordPathTest, InThresholdedPrintShortWordsAreGroupedToWordsTheValuesHold) {
  // A two-letter word over four narrow cells (columns 0 to 20). The chosen path and the other
  // cells of the lattice, each as {first cut, last cut, reading, score}.
  struct Cell {
    int from, to;
    std::u16string text;
    int score;
  };
  struct Case {
    const char *what;
    std::vector<Cell> path, others;
    std::vector<std::u16string> rare;  // held words the word values call rare
    int answer;
    std::u16string delivered;
  };
  const std::vector<Cell> pieces = {{0, 1, u"l", 0}, {1, 2, u".", 0}, {2, 3, u"l", 0}, {3, 4, u".", 0}};
  const std::vector<Cell> whole = {{0, 2, u"o", 40}, {2, 4, u"f", 40}};
  const std::vector<Cell> misread = {{0, 2, u"f", 0}, {2, 4, u"l", 0}};
  const std::vector<Cell> apart = {{0, 1, u"o", 20}, {1, 4, u"f", 20}};
  const Case cases[] = {
      {"a broken word of two letters is grouped from its pieces", pieces, whole, {}, 1, u"of"},
      {"a short word no table values is not spelled", pieces, whole, {u"of"}, 0, u"l.l."},
      {"a short word read as one no table values is searched", misread, apart, {u"fl"}, 1, u"of"},
      {"a short word a table values stays as read", misread, apart, {}, 0, u"fl"},
  };
  FakeLexicon::words().clear();
  for (const char16_t *w : {u"of", u"fl"}) FakeLexicon::words()[w] = 100;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::rare().clear();
    for (const auto &w : k.rare) FakeLexicon::rare().insert(w);
    auto draw = [&k](Lattice &lattice) {
      const auto c = lattice.add_cuts({0, 5, 10, 15, 20});
      for (const Cell &x : k.path) {
        lattice.add_cell(c[x.from], c[x.to], {{x.text, x.score}});
        lattice.cut(c[x.from])->path_next = static_cast<int16_t>(c[x.to]);
      }
      for (const Cell &x : k.others) lattice.add_cell(c[x.from], c[x.to], {{x.text, x.score}});
    };
    Lattice l(mem_, 30);
    draw(l);
    EXPECT_EQ(path_regroup_thresholded_letters(lexicon(), l.cuts, l.cells, 200), k.answer);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), k.delivered);
    // Broken print keeps to words of three letters and more.
    if (k.answer == 1) {
      Lattice b(mem_, 30);
      draw(b);
      EXPECT_EQ(path_regroup_broken_letters(lexicon(), b.cuts, b.cells, 200), 0);
    }
  }
}

TEST_F(WordPathTest, InThresholdedPrintBrokenLettersReadAsTheirPlainTwins) {
  // "look" broken by the threshold: the path's own cells read the l and the o's as something
  // else, and no cell of the lattice reads l or o.
  struct Case {
    const char *what;
    std::u16string l, o1, o2;  // the readings of the l and the two o's
    int answer;
    std::u16string delivered;
  };
  const Case cases[] = {
      {"slashed o's read as o", u"l", u"\u00D8", u"\u00F8", 1, u"look"},
      {"an o with marks and a degree sign read as o", u"l", u"\u00F6", u"\u00B0", 1, u"look"},
      {"a zero reads as o", u"l", u"0", u"o", 1, u"look"},
      {"a one reads as l", u"1", u"o", u"o", 1, u"look"},
      {"a word of as many figures as letters is a number", u"1", u"0", u"o", 0, u"10ok"},
      {"a capital I reads as l", u"I", u"o", u"\u00D8", 1, u"look"},
      {"a marked letter of another kind stays", u"l", u"\u00D8", u"\u00FC", 0, u"l\u00D8\u00FCk"},
  };
  FakeLexicon::words().clear();
  FakeLexicon::words()[u"look"] = 100;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (const bool thresholded : {true, false}) {
      Lattice l(mem_, 30);
      const auto c = l.add_cuts({0, 5, 12, 19, 26});
      l.add_cell(c[0], c[1], {{k.l, 0}});
      l.add_cell(c[1], c[2], {{k.o1, 10}});
      l.add_cell(c[2], c[3], {{k.o2, 10}});
      l.add_cell(c[3], c[4], {{u"k", 0}});
      for (int i = 0; i < 4; ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
      // Broken print's search keeps such readings.
      const int answer = thresholded ? path_regroup_thresholded_letters(lexicon(), l.cuts, l.cells, 200)
                                     : path_regroup_broken_letters(lexicon(), l.cuts, l.cells, 200);
      EXPECT_EQ(answer, thresholded ? k.answer : 0);
      std::vector<int> path;
      EXPECT_EQ(chosen_text(l, &path), thresholded ? k.delivered : k.l + k.o1 + k.o2 + u"k");
    }
  }
}

TEST_F(WordPathTest, InThresholdedPrintSmallLettersAreNotReadOverTallInk) {
  // "wi" and two bars broken by a threshold: the path read the bars "I" and "."; the lattice
  // also holds the cell over both bars, read n. Bars as tall as the i's dot are the "ll" of
  // "will", which no n stands for; bars as high as the w are an n whose arch was lost.
  struct Case {
    const char *what;
    int w_score;   // the w's score: a surely read small letter sets the band of small letters
    int bars_top;  // the bars' first ink row; the w spans rows 10 to 30, the i 2 to 30
    int answer;
    std::u16string delivered;
  };
  const Case cases[] = {
      {"bars rising above the band are no n", 0, 0, 0, u"wiI."},
      {"bars within the band read as the n", 0, 10, 1, u"win"},
      {"bars a little above the band still read as the n", 0, 5, 1, u"win"},
      {"no surely read small letter: no band", 60, 0, 1, u"win"},
  };
  FakeLexicon::words().clear();
  FakeLexicon::words()[u"win"] = 100;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    for (const bool thresholded : {true, false}) {
      Lattice l(mem_, 30);
      const auto c = l.add_cuts({0, 10, 15, 20, 25});
      l.add_cell(c[0], c[1], {{u"w", k.w_score}}, 10, 30);
      l.add_cell(c[1], c[2], {{u"i", 0}}, 2, 30);
      l.add_cell(c[2], c[3], {{u"I", 0}, {u"l", 40}}, k.bars_top, 30);
      l.add_cell(c[3], c[4], {{u".", 0}, {u"l", 40}}, k.bars_top, 30);
      l.add_cell(c[2], c[4], {{u"n", 30}, {u"H", 35}}, k.bars_top, 30);
      for (int i = 0; i < 4; ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
      const int answer = thresholded ? path_regroup_thresholded_letters(lexicon(), l.cuts, l.cells, 200)
                                     : path_regroup_broken_letters(lexicon(), l.cuts, l.cells, 200);
      EXPECT_EQ(answer, k.answer);
      std::vector<int> path;
      EXPECT_EQ(chosen_text(l, &path), k.delivered);
    }
  }
}

TEST_F(WordPathTest, InThresholdedPrintAWordNoTallerThanItsSmallLettersSpellsNoRisingLetter) {
  // An a broken by a threshold: its bowl's side and hook read i, its stem t, both at the best
  // score; the cell over both reads a well behind. The line's characters stand 24 rows high.
  struct Case {
    const char *what;
    int top;  // the cells' first ink row; they end at row 30
    std::u16string path;
    int a_score;
    int answer;
    std::u16string delivered;
  };
  const Case cases[] = {
      {"ink within the small letters reads no i or t", 10, u"it", 144, 1, u"a"},
      {"ink as tall as the line's characters stays as read", 4, u"it", 144, 0, u"it"},
      {"a path without a rising letter stays as read", 10, u"nu", 144, 0, u"nu"},
      {"a number stays as read", 10, u"1t", 144, 0, u"1t"},
      {"beyond the margin nothing changes", 10, u"it", 260, 0, u"it"},
  };
  FakeLexicon::words().clear();
  for (const char16_t *w : {u"it", u"nu", u"a"}) FakeLexicon::words()[w] = 100;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Lattice l(mem_, 40);
    const auto c = l.add_cuts({0, 5, 10});
    l.add_cell(c[0], c[1], {{k.path.substr(0, 1), 16}}, k.top, 30);
    l.add_cell(c[1], c[2], {{k.path.substr(1, 1), 12}}, k.top, 30);
    l.add_cell(c[0], c[2], {{u"a", k.a_score}}, k.top, 30);
    for (int i = 0; i < 2; ++i) l.cut(c[i])->path_next = static_cast<int16_t>(c[i + 1]);
    EXPECT_EQ(path_read_band_word(lexicon(), l.cuts, l.cells, 24, 200), k.answer);
    std::vector<int> path;
    EXPECT_EQ(chosen_text(l, &path), k.delivered);
  }
  Lattice l(mem_, 10);
  EXPECT_EQ(path_read_band_word(nullptr, l.cuts, l.cells, 24, 200), -1);
}

TEST_F(WordPathTest, InSmallPrintSymbolPiecesOfThePathGiveWayToAWholeLetter) {
  struct Case {
    const char *what;
    std::vector<std::vector<Reading>> pieces;  // the path's cells, in order
    Reading whole;                             // the cell over all of them
    bool joined;
    int mode = PATH_MODE_SMALL_PRINT;
  };
  constexpr int kThresholded = PATH_MODE_SMALL_PRINT | PATH_MODE_THRESHOLDED;
  const Case cases[] = {
      {"a backslash and a figure under a u", {{{u"\\", 0}}, {{u"3", 0}}}, {u"u", 60}, true},
      {"three pieces under an m", {{{u"1", 0}}, {{u"\\", 0}}, {{u"1", 2}}}, {u"m", 90}, true},
      {"a bracket and a period under an h", {{{u"[", 0}}, {{u".", 0}}}, {u"h", 40}, true},
      {"the whole letter reads poorly", {{{u"\\", 0}}, {{u"3", 0}}}, {u"u", 140}, false},
      {"a letter among the pieces", {{{u"r", 0}}, {{u"\\", 0}}}, {u"n", 40}, false},
      {"figures and a period", {{{u"46", 0}}, {{u"1", 0}}, {{u".", 0}}}, {u"l", 20}, false},
      {"the whole reads as a mark, not a letter", {{{u"\\", 0}}, {{u"3", 0}}}, {u"%", 20}, false},
      {"the whole reads as two letters", {{{u"\\", 0}}, {{u"3", 0}}}, {u"ii", 20}, false},
      // Thresholded print: the stems of an n read as quote marks.
      {"quote marks under an n, light print", {{{u"'", 0}}, {{u"\"", 0}}}, {u"n", 40}, false},
      {"quote marks under an n, thresholded print", {{{u"'", 0}}, {{u"\"", 0}}}, {u"n", 40}, true, kThresholded},
      {"a stroke and a quote under an h, thresholded", {{{u"1", 0}}, {{u"'", 3}}}, {u"h", 70}, true, kThresholded},
      {"a quote beside a letter, thresholded", {{{u"r", 0}}, {{u"'", 0}}}, {u"n", 40}, false, kThresholded},
      {"a stroke and a colon under an m, thresholded", {{{u"1", 0}}, {{u":", 0}}}, {u"m", 80}, true, kThresholded},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Lattice l(mem_, 10);
    std::vector<int> columns;
    for (size_t i = 0; i <= k.pieces.size(); ++i) columns.push_back(10 * static_cast<int>(i));
    const auto c = l.add_cuts(columns);
    const int n = static_cast<int>(k.pieces.size());
    l.add_cell(c[0], c[n], {k.whole});
    for (int i = 0; i < n; ++i) l.add_cell(c[i], c[i + 1], k.pieces[i]);
    int best = 0;
    ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best), 0);
    ASSERT_EQ(l.path(), c) << "the pieces are the path before";
    EXPECT_EQ(path_prefer_whole_letters(l.cuts, l.cells, k.mode), k.joined ? 1 : 0);
    const std::vector<int> joined{c[0], c[n]};
    EXPECT_EQ(l.path(), k.joined ? joined : c);
  }
  // Pieces of two letters in one word: each chain is joined under its own letter, and a plain
  // letter between them stays.
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20, 30, 40, 50});
  l.add_cell(c[0], c[2], {{u"u", 30}});
  l.add_cell(c[0], c[1], {{u"\\", 0}});
  l.add_cell(c[1], c[2], {{u"3", 0}});
  l.add_cell(c[2], c[3], {{u"s", 0}});
  l.add_cell(c[3], c[5], {{u"n", 30}});
  l.add_cell(c[3], c[4], {{u"1", 0}});
  l.add_cell(c[4], c[5], {{u"\\", 0}});
  int best = 0;
  ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best), 0);
  EXPECT_EQ(path_prefer_whole_letters(l.cuts, l.cells, PATH_MODE_SMALL_PRINT), 2);
  EXPECT_EQ(l.path(), (std::vector<int>{c[0], c[2], c[3], c[5]}));
  EXPECT_EQ(path_prefer_whole_letters(nullptr, l.cells, PATH_MODE_SMALL_PRINT), -1);
}

TEST_F(WordPathTest, InSmallPrintTheChosenCellsPutAPlainReadingBeforeARareSymbol) {
  struct Case {
    const char *what;
    std::vector<Reading> readings, weighed;
    int mode = PATH_MODE_SMALL_PRINT;
  };
  constexpr int kThresholded = PATH_MODE_SMALL_PRINT | PATH_MODE_THRESHOLDED;
  const Case cases[] = {
      {"a plain letter within the cost comes first", {{u"\\", 0}, {u"l", 30}, {u"~", 40}},
       {{u"l", 30}, {u"\\", PATH_SYMBOL_COST}, {u"~", 40 + PATH_SYMBOL_COST}}},
      {"a plain letter beyond the cost stays second", {{u"|", 0}, {u"l", 200}},
       {{u"|", PATH_SYMBOL_COST}, {u"l", 200}}},
      {"a lone symbol keeps its reading", {{u"~", 120}}, {{u"~", 254}}},
      {"the joined readings of two pieces", {{u"\\3", 0}, {u"u", 30}}, {{u"u", 30}, {u"\\3", PATH_SYMBOL_COST}}},
      {"figures and marks are not weighed", {{u"1", 0}, {u"(", 5}, {u"l", 9}}, {{u"1", 0}, {u"(", 5}, {u"l", 9}}},
      // A heavy "abo" read as six apostrophes: no text holds a run of quotes a letter wide.
      {"a run of quote marks", {{u"''''''", 181}, {u"abo", 200}}, {{u"abo", 200}, {u"''''''", 254}}},
      {"an apostrophe and a double quote", {{u"'\"", 40}, {u"n", 90}}, {{u"n", 90}, {u"'\"", 40 + PATH_SYMBOL_COST}}},
      {"a double quote is not weighed", {{u"''", 59}, {u"\"", 60}, {u"a", 100}},
       {{u"''", 59}, {u"\"", 60}, {u"a", 100}}},
      {"a quote beside a letter is not weighed", {{u"'s", 20}, {u"s", 40}}, {{u"'s", 20}, {u"s", 40}}},
      // Thresholded print: the stems and arcs left of its letters read as quote marks.
      // There a mark costs the worst score: a letter far behind it still comes first.
      {"thresholded: an apostrophe before a letter", {{u"'", 0}, {u"i", 200}},
       {{u"i", 200}, {u"'", THRESHOLDED_SYMBOL_COST}}, kThresholded},
      {"thresholded: a double quote before a letter", {{u"\"", 10}, {u"n", 60}},
       {{u"n", 60}, {u"\"", THRESHOLDED_SYMBOL_COST}}, kThresholded},
      {"thresholded: a quote beside a letter", {{u"'s", 0}, {u"s", 40}}, {{u"s", 40}, {u"'s", THRESHOLDED_SYMBOL_COST}},
       kThresholded},
      {"thresholded: a colon before a letter", {{u":", 0}, {u"i", 40}}, {{u"i", 40}, {u":", THRESHOLDED_SYMBOL_COST}},
       kThresholded},
      {"thresholded: a colon in light print is not weighed", {{u":", 0}, {u"i", 40}}, {{u":", 0}, {u"i", 40}}},
      {"thresholded: a comma keeps its reading", {{u",", 0}, {u"l", 60}}, {{u",", 0}, {u"l", 60}}, kThresholded},
      {"thresholded: a bracket keeps its reading", {{u"(", 0}, {u"c", 60}}, {{u"(", 0}, {u"c", 60}}, kThresholded},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Lattice l(mem_, 10);
    const auto c = l.add_cuts({0, 10, 20});
    const int cell = l.add_cell(c[0], c[1], k.readings);
    const int off_path = l.add_cell(c[0], c[2], {{u"\\", 0}, {u"u", 60}});
    l.add_cell(c[1], c[2], {{u"a", 0}});
    l.cut(c[0])->path_next = static_cast<int16_t>(c[1]);
    l.cut(c[1])->path_next = static_cast<int16_t>(c[2]);
    EXPECT_EQ(path_weigh_symbol_cells(l.cuts, l.cells, k.mode), k.readings == k.weighed ? 0 : 1);
    EXPECT_EQ(lattice::readings_of(l.cell(cell)->candidates), k.weighed);
    EXPECT_EQ(l.cell(cell)->score, k.weighed.front().second);
    EXPECT_EQ(lattice::text_of(l.cell(off_path)->candidates, 0), u"\\") << "a cell off the path stays";
  }
  EXPECT_EQ(path_weigh_symbol_cells(nullptr, nullptr, PATH_MODE_SMALL_PRINT), -1);
}

// The chosen cells' readings spell a dictionary word: the word's readings come first in their cells
// where they cost little more than the best ones.
TEST_F(WordPathTest, TheChosenCellsSpellADictionaryWordWithinTheMargin) {
  struct Case {
    const char *what;
    std::vector<std::vector<Reading>> cells;
    std::vector<std::u16string> words;
    int mode;
    const char16_t *delivered;
    int answer;
  };
  const std::vector<Reading> b_or_h{{u"b", 10}, {u"h", 40}};
  const Case cases[] = {
      {"a figure gives way to a letter", {{{u"c", 0}}, {{u"0", 10}, {u"o", 20}}, {{u"p", 0}}, {{u"y", 0}}},
       {u"copy"}, 0, u"copy", 1},
      {"at ordinary sizes a letter keeps its reading", {{{u"t", 0}}, b_or_h, {{u"e", 0}}}, {u"the"}, 0, u"tbe", 0},
      {"in small print a letter gives way too", {{{u"t", 0}}, b_or_h, {{u"e", 0}}}, {u"the"}, PATH_MODE_SMALL_PRINT,
       u"the", 1},
      {"beyond the margin nothing changes", {{{u"c", 0}}, {{u"0", 10}, {u"o", 10 + WORD_CHOICE_MARGIN + 1}},
                                            {{u"p", 0}}, {{u"y", 0}}},
       {u"copy"}, 0, u"c0py", 0},
      {"the cheapest of two words", {{{u"b", 0}}, {{u"0", 10}, {u"o", 40}, {u"a", 30}}, {{u"t", 0}}},
       {u"bot", u"bat"}, 0, u"bat", 1},
      {"a word read as one stays", {{{u"c", 0}}, {{u"a", 10}, {u"o", 11}}, {{u"t", 0}}}, {u"cat", u"cot"},
       PATH_MODE_SMALL_PRINT, u"cat", 0},
      {"marks and figures are not put in", {{{u"a", 0}}, {{u"1", 10}, {u"%", 11}, {u"8", 12}, {u"n", 30}}, {{u"d", 0}}},
       {u"a%d", u"a8d", u"and"}, 0, u"and", 1},
      {"a short word needs readings as good", {{{u"0", 10}, {u"o", 20}}, {{u"f", 0}}}, {u"of"}, 0, u"0f", 0},
      {"a short word with readings as good", {{{u"0", 10}, {u"o", 10}}, {{u"f", 0}}}, {u"of"}, 0, u"of", 1},
      {"mostly figures: a number", {{{u"1", 0}}, {{u"0", 10}, {u"o", 10}}, {{u"s", 0}}}, {u"1os"}, 0, u"10s", 0},
      {"the reading of a cell of several codes", {{{u"c", 0}}, {{u"1i", 10}, {u"li", 20}}, {{u"p", 0}}},
       {u"clip"}, 0, u"clip", 1},
      {"a name is made with its capital, not small", {{{u"6", 0}, {u"b", 10}, {u"B", 20}}, {{u"i", 0}}, {{u"l", 0}}},
       {u"bil"}, 0, u"Bil", 1},
      {"a name read small stays as read", {{{u"b", 0}, {u"6", 10}}, {{u"i", 0}}, {{u"l", 0}}}, {u"bil"}, 0, u"bil", 0},
      // The dictionary answers whatever the case: a capital after a small letter is no word's
      // ("still" read "sh1t" with "I" behind the stroke), while all capitals make one.
      {"no capital after a small letter", {{{u"s", 0}}, {{u"h", 0}}, {{u"1", 0}, {u"l", 6}, {u"I", 22}}, {{u"t", 0}}},
       {u"shIt"}, 0, u"sh1t", 0},
      {"a word all in capitals", {{{u"S", 0}}, {{u"H", 0}}, {{u"1", 0}, {u"l", 6}, {u"I", 22}}, {{u"T", 0}}},
       {u"SHIT"}, 0, u"SHIT", 1},
      // "ft" is held, but the word values call it rare: in small print a held word close behind
      // it is taken ("it" read "ft", its i's dot joined to the stem).
      {"in small print a rare short word gives way", {{{u"ft", 85}, {u"it", 90}}}, {u"ft", u"it"},
       PATH_MODE_SMALL_PRINT, u"it", 1},
      {"at ordinary sizes a rare short word stays", {{{u"ft", 85}, {u"it", 90}}}, {u"ft", u"it"}, 0, u"ft", 0},
      {"a rare short word with the held word far behind",
       {{{u"ft", 85}, {u"it", 86 + WORD_CHOICE_RARE_MARGIN}}}, {u"ft", u"it"}, PATH_MODE_SMALL_PRINT, u"ft", 0},
      {"a rare short word gives way to no other rare one", {{{u"ft", 85}, {u"fl", 88}}}, {u"ft", u"fl"},
       PATH_MODE_SMALL_PRINT, u"ft", 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    FakeLexicon::words().clear();
    for (const auto &w : k.words) FakeLexicon::words()[w] = 100;
    FakeLexicon::names() = {u"bil"};
    FakeLexicon::rare() = {u"ft", u"fl"};
    Lattice l(mem_, 10);
    const std::vector<int> cells = l.add_path(k.cells);
    EXPECT_EQ(path_choose_dictionary_word(lexicon(), l.cuts, l.cells, k.mode, WORD_CHOICE_MARGIN,
                                          WORD_CHOICE_SHORT_MARGIN),
              k.answer);
    std::u16string text;
    for (int cell : cells) text += lattice::text_of(l.cell(cell)->candidates, 0);
    EXPECT_EQ(text, k.delivered);
  }
}

TEST_F(WordPathTest, AChosenReadingComesFirstAtTheCellsBestScore) {
  FakeLexicon::words()[u"ado"] = 100;
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20, 30, 36});
  l.add_cell(c[0], c[1], {{u"a", 0}});
  const int d = l.add_cell(c[1], c[2], {{u"4", 10}, {u"A", 15}, {u"d", 35}, {u"J", 60}});
  l.add_cell(c[2], c[3], {{u"o", 0}});
  const int noise = l.add_cell(c[3], c[4], {{u"", NOISE_SCORE}});
  for (int k = 0; k < 4; ++k) l.cut(c[k])->path_next = static_cast<int16_t>(c[k + 1]);
  ASSERT_EQ(path_choose_dictionary_word(lexicon(), l.cuts, l.cells, 0, WORD_CHOICE_MARGIN, 0), 1);
  EXPECT_EQ(lattice::readings_of(l.cell(d)->candidates),
            (std::vector<Reading>{{u"d", 10}, {u"4", 10}, {u"A", 15}, {u"J", 60}}))
      << "the others keep their order behind it";
  EXPECT_EQ(l.cell(d)->score, 10);
  EXPECT_EQ(lattice::text_of(l.cell(noise)->candidates, 0), u"") << "a noise cell is no part of the word";
  // The look-ups of a word are bounded: eight cells of eight readings (small print, where letters
  // give way too) hold no word.
  Lattice m(mem_, 10);
  std::vector<int> columns;
  for (int i = 0; i <= 8; ++i) columns.push_back(10 * i);
  const auto e = m.add_cuts(columns);
  for (int i = 0; i < 8; ++i) {
    m.add_cell(e[i], e[i + 1],
               {{u"g", 0}, {u"q", 1}, {u"w", 2}, {u"x", 3}, {u"y", 4}, {u"z", 5}, {u"v", 6}, {u"k", 7}});
    m.cut(e[i])->path_next = static_cast<int16_t>(e[i + 1]);
  }
  FakeLexicon::lookups() = 0;
  EXPECT_EQ(path_choose_dictionary_word(lexicon(), m.cuts, m.cells, PATH_MODE_SMALL_PRINT, WORD_CHOICE_MARGIN, 0), 0);
  EXPECT_EQ(FakeLexicon::lookups(), WORD_CHOICE_LOOKUPS);
  // Without the dictionary's consent nothing is looked up.
  for (int answer : {0, 2}) {
    FakeLexicon::ready_answer() = answer;
    FakeLexicon::lookups() = 0;
    EXPECT_EQ(path_choose_dictionary_word(lexicon(), l.cuts, l.cells, 0, WORD_CHOICE_MARGIN, 0), 0);
    EXPECT_EQ(FakeLexicon::lookups(), 0);
  }
  EXPECT_EQ(path_choose_dictionary_word(nullptr, l.cuts, l.cells, 0, WORD_CHOICE_MARGIN, 0), -1);
}

TEST_F(WordPathTest, EnrichingGivesAnOlderPathCellTheReadingsOfNewerOnes) {
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20});
  const int old_cell = l.add_cell(c[0], c[2], {{u"H", 5}});
  l.add_cell(c[0], c[1], {{u"l", 90}});
  l.add_cell(c[1], c[2], {{u"t", 90}});
  int best = 0;
  ASSERT_EQ(word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best), 0);
  EXPECT_EQ(l.path(), (std::vector<int>{c[0], c[2]}));
  ASSERT_EQ(path_enrich_cells(&mem_, nullptr, l.cuts, l.cells), 0);
  const auto r = lattice::readings_of(l.cell(old_cell)->candidates);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (Reading{u"H", 5}));
  EXPECT_EQ(r[1].first, u"lt");
}

TEST_F(WordPathTest, FailuresAreReportedAndLeaveNothingBehind) {
  Lattice l(mem_, 10);
  const auto c = l.add_cuts({0, 10, 20});
  l.add_cell(c[0], c[1], {{u"a", 10}});
  l.add_cell(c[1], c[2], {{u"b", 10}});
  // Every allocation in turn refused: the search fails cleanly (the leak checker sees the rest).
  for (int allowance = 0; allowance < 40; ++allowance) {
    TestMemory::allowance() = allowance;
    int best = 0;
    const int rc = word_choose_path(&mem_, nullptr, nullptr, l.cuts, c[0], l.cells, &best);
    TestMemory::reset();
    if (rc == 0) break;
    EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_PATH_BUILD)) << allowance;
    ErrorLog::clear();
  }
}

}  // namespace
