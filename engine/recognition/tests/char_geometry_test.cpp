// Case twins checked against their written lists, and the geometry checks over recognition data
// whose geometry records the tests fill in.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/char_geometry.h"
#include "engine/recognition/tests/ocr_test_data.h"
#include "engine/recognition/tests/written_codes.h"

namespace {

// Compares the case lookups with lists written out by hand, then runs the geometry checks on small
// data sets built in memory. Each test that needs geometry first calls load, which writes extents
// and widths into a container's trailer, loads it and locks the set; the geometry functions then
// read that set with zero-terminated code strings made by s. The session's table of allowed codes,
// filled in SetUp, is shared state that decides which twin strings are accepted.
const char kTwinPairs[] = R"(C c, O o, P p, S s, U u, V v, W w, X x, Y y, Z z, Ç ç, Ì ì, Í í, Î î, Ï ï, Ò ò, Ó ó, Ô ô, Õ õ, Ö ö, Ø ø, Ù ù, Ú ú, Û û, Ü ü, Ý ý, Þ þ, Ć ć, Ĉ ĉ, Ċ ċ, Č č, Ĩ ĩ, Ī ī, Ĭ ĭ, Ĵ ĵ, Ō ō, Ŏ ŏ, Ő ő, Ś ś, Ŝ ŝ, Ş ş, Š š, Ũ ũ, Ū ū, Ŭ ŭ, Ů ů, Ű ű, Ų ų, Ŵ ŵ, Ŷ ŷ, Ÿ ÿ, Ź ź, Ż ż, Ž ž, Κ κ, Ο ο, Π π, Φ φ, Χ χ, Ψ ψ, Ѓ ѓ, Є є, Ѕ ѕ, Ї ї, Љ љ, Њ њ, Ќ ќ, Ў ў, Џ џ, В в, Г г, Д д, Ж ж, З з, И и, Й й, К к, Л л, М м, Н н, О о, П п, Р р, С с, Т т, У у, Ф ф, Х х, Ц ц, Ч ч, Ш ш, Щ щ, Ъ ъ, Ы ы, Ь ь, Э э, Ю ю, Я я)";
// This list and the next hold the exceptions: a code of the pairs above that stands in neither has
// kind 1.
const char kKindTwo[] = R"(P, Y, p, y, Ý, ý, ÿ, Ĵ, ĵ, Ŷ, ŷ, Ÿ, Р, р)";
const char kKindZero[] = R"(Ç, ç, Ø, ø, Þ, þ, Φ, φ, Χ, χ, Ψ, ψ, Ў, ў, У, у, Ф, ф)";

// The closing zero ends the string for the functions under test, and comparing an output with
// s(...) therefore checks its terminator too.
std::vector<uint16_t> s(std::initializer_list<int> codes) {
  std::vector<uint16_t> v(codes.begin(), codes.end());
  v.push_back(0);
  return v;
}

TEST(CaseTwins, EveryEntryIsTheListedOne) {
  std::map<int, int> twin, kind;
  for (const std::string &item : written::items(kTwinPairs)) {
    const size_t space = item.find(' ');
    const int capital = written::code_of(item.substr(0, space)), small = written::code_of(item.substr(space + 1));
    ASSERT_GT(capital, 0) << item;
    ASSERT_GT(small, 0) << item;
    twin[capital] = small;
    // The sign gives the direction: a capital maps to its small code as a positive number, a small
    // code to its capital as a negative one.
    twin[small] = -capital;
    kind[capital] = kind[small] = 1;
  }
  // Two entries for each of the 98 pairs; a code listed twice would merge in the map and make the
  // count fall short.
  EXPECT_EQ(twin.size(), 2u * 98);
  twin['0'] = 'o';  // without the way back
  // i gets a kind below but no twin entry, so the loop expects case_twin('i') to be 0.
  twin[0x0130] = 'i';
  kind['0'] = kind[0x0130] = kind['i'] = 1;
  for (const std::string &item : written::items(kKindTwo)) kind[written::code_of(item)] = 2;
  for (const std::string &item : written::items(kKindZero)) kind[written::code_of(item)] = 0;
  for (int c = 0; c < 1280; ++c) {
    EXPECT_EQ(case_twin(c), twin.count(c) ? twin[c] : 0) << "code " << c;
    EXPECT_EQ(twin_kind(c), kind.count(c) ? kind[c] : 0) << "code " << c;
  }
  EXPECT_EQ(case_twin(5000), 0);
}

class Geometry : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Codes below 33 are not switched on here, and 1280 is the end of the code range the tables
    // cover.
    for (int c = 33; c < 1280; ++c) session_->allowed_table[c] = 1;
  }
  void TearDown() override {
    if (set_ != nullptr) ocrdata_free(set_);
    EngineTest::TearDown();
  }
  // Data with `records` geometry records; each entry is (record, code, E1, E2, W).
  void load(int records, const std::vector<std::vector<int>> &entries, char version = '0') {
    ocrpack::Container c;
    c.tables = 6 + 3 * records;
    c.version = version;
    c.trailer = ocrtest::zero_trailer(c.tables);
    // Each table holds 1280 bytes, one per code, and a record's three tables follow the first six.
    // The width of O (code 79) in record 0 lands at (6 + 2) x 1280 + 79 = 10,319. Going through
    // int8_t keeps negative extents: -6 is stored as byte 250.
    for (const auto &e : entries)
      for (int k = 0; k < 3; ++k)
        c.trailer[static_cast<size_t>(6 + 3 * e[0] + k) * 1280 + e[1]] = static_cast<uint8_t>(static_cast<int8_t>(e[2 + k]));
    set_ = ocrtest::load(c);
    ASSERT_NE(set_, nullptr);
    ASSERT_EQ(ocrdata_lock(set_), 0);
  }
  OcrData *set_ = nullptr;
};

TEST_F(Geometry, TwinStringsKeepKindsApartAndStayAllowed) {
  uint16_t out[8];
  EXPECT_EQ(ustr_small_twin(s({'C', 'O'}).data(), out), 1);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), s({'c', 'o'}));
  EXPECT_EQ(ustr_small_twin(s({'P', 'C'}).data(), out), 0) << "kinds 2 and 1 mixed";
  EXPECT_EQ(ustr_small_twin(s({'P'}).data(), out), 1) << "one code is not tested for kinds";
  EXPECT_EQ(ustr_small_twin(s({'P', 0x00C7}).data(), out), 1) << "kind 0 mixes with anything";
  EXPECT_EQ(ustr_small_twin(s({'A'}).data(), out), 0) << "no twin";
  EXPECT_EQ(ustr_small_twin(s({'0'}).data(), out), 1);
  EXPECT_EQ(out[0], 'o');
  EXPECT_EQ(ustr_capital_twin(s({'0'}).data(), out), 0) << "0 has no capital twin";
  EXPECT_EQ(ustr_capital_twin(s({'o'}).data(), out), 1);
  EXPECT_EQ(out[0], 'O');
  EXPECT_EQ(ustr_capital_twin(s({0x0455, 0x0441}).data(), out), 1);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 3), s({0x0405, 0x0421}));
  // Only o is barred while c stays allowed, so one barred code is enough to refuse the whole
  // string.
  session_->allowed_table['o'] = 0;
  EXPECT_EQ(ustr_small_twin(s({'C', 'O'}).data(), out), 0) << "the twin string must be allowed";
  EXPECT_EQ(ustr_small_twin(s({2000}).data(), out), 0);
}

TEST_F(Geometry, AspectCheckPenalisesImplausibleRatios) {
  // Ratios (W x 128 / (E1 + E2)) in record 0: O 128, 0 91, Q 128, "-" 320, « 256.
  load(1, {{0, 'O', 70, 0, 70}, {0, 'o', 50, 0, 50}, {0, '0', 70, 0, 50}, {0, 'Q', 70, 0, 70},
           {0, '-', 10, 0, 25}, {0, 171, 20, 0, 40}});
  // The penalty is how far b = w x 128 / h lies outside the range, and 0 inside it. For Q at 70 x
  // 50, b is 6,400 / 70 = 91, which is 5 below 96; at 70 x 120 it is 219, which is 59 above 160.
  const struct {
    std::vector<uint16_t> text;
    int h, w, penalty;
    const char *why;
  } cases[] = {
      {s({'Q'}), 70, 70, 0, "ratio 128 inside [96, 160]"},
      {s({'Q'}), 70, 50, 5, "b = 91 below 128 - 32"},
      {s({'O'}), 70, 50, 0, "\"0\" gives O the ratio 91 as well"},
      {s({'O', 1}), 70, 50, 5, "a second code 1 stops the \"0\" ratio"},
      {s({'Q'}), 70, 120, 59, "b = 219 above 128 + 32"},
      {s({'-'}), 10, 20, 0, "b = 256: the hyphen's range starts at 277"},
      {s({'-'}), 10, 15, 53, "b = 192 below 277 - 32"},
      {s({'<', '<'}), 20, 20, 96, "<< is looked up as «: b = 128 below 256 - 32"},
      {s({'<'}), 20, 20, 0, "no geometry for <: no penalty"},
      {s({'c'}), 50, 50, 0, "c has no geometry, its capital twin C neither"},
  };
  for (const auto &c : cases) {
    // Starting from -1 shows that a penalty of 0 was written by the call and not left over.
    int penalty = -1;
    EXPECT_EQ(geom_aspect_check(set_, c.text.data(), 300, 0, c.h, c.w, &penalty), 0) << c.why;
    EXPECT_EQ(penalty, c.penalty) << c.why;
  }
  int penalty = -1;
  EXPECT_EQ(geom_aspect_check(set_, s({'Q'}).data(), 300, 0, 0, 5, &penalty), -1) << "no height";
  // The refused call still overwrites the -1 with 0.
  EXPECT_EQ(penalty, 0);
  int ratio = 0;
  EXPECT_EQ(geom_ratio(set_, 0, s({'O', 'o'}).data(), &ratio), 0);
  // The widths give 70 + 50 = 120 and the larger height is 70, so the ratio is 219.
  EXPECT_EQ(ratio, 120 * 128 / 70) << "widths add up, extents take the largest";
  // An answer of 1 means valid input without geometry; -1 is kept for a record or code out of
  // range.
  EXPECT_EQ(geom_ratio(set_, 0, s({'A'}).data(), &ratio), 1);
  EXPECT_EQ(geom_ratio(set_, 1, s({'O'}).data(), &ratio), -1) << "no record 1";
  EXPECT_EQ(geom_ratio(set_, 0, s({1280}).data(), &ratio), -1);
}

TEST_F(Geometry, MagneticInkDataUsesTheDistance) {
  // E-13B-like extents in pixels at 300 dpi; the unit is the resolution.
  load(1, {{0, 'A', 35, 0, 27}, {0, 'C', 33, -6, 27}}, '1');
  // Each deviation loses two pixels of slack and is then squared. In the flagged rows 7,650 is 17
  // x 450 and 8,100 is 27 x 300, so an image column weighs one and a half times a column of the
  // record, and a narrow image costs less.
  const struct {
    int flag, h, w, d;
  } cases[] = {
      {0, 35, 27, 0},    // exact
      {0, 45, 27, 64},   // 10 rows too high: (10 - 2)^2
      {0, 35, 37, 64},   // 10 columns too wide
      {0, 35, 17, 64},   // 10 columns too narrow
      {1, 35, 17, 0},    // narrow, with the flag: |2 x (7,650 - 8,100) / 600| = 1, less 2
      {1, 35, 7, 196},   // 2 x (3,150 - 8,100) / 600 = -16 -> 16 - 2 = 14
      {0, 36, 28, 0},    // within the two pixels of slack
  };
  for (const auto &c : cases) {
    int d = -1;
    ASSERT_EQ(geom_distance(set_, 0, s({'A'}).data(), 300, c.flag, c.h, c.w, &d), 0);
    EXPECT_EQ(d, c.d) << c.h << "x" << c.w << " flag " << c.flag;
  }
  int d = -1;
  EXPECT_EQ(geom_distance(set_, 0, s({'B'}).data(), 300, 0, 35, 27, &d), 1) << "no extents";
  EXPECT_EQ(d, 0);
  int penalty = -1;
  ASSERT_EQ(geom_aspect_check(set_, s({'A'}).data(), 300, 0, 45, 27, &penalty), 0);
  EXPECT_EQ(penalty, 64) << "version 1: the aspect check is the distance";
  // C's second extent is -6, so its expected height is 27 and not 33; without the sign this image
  // would be penalised.
  ASSERT_EQ(geom_aspect_check(set_, s({'C'}).data(), 300, 0, 27, 27, &penalty), 0);
  EXPECT_EQ(penalty, 0) << "on-us: 33 - 6 rows high";
}

TEST_F(Geometry, PairScoresCompareTopsAndBottoms) {
  // a: x-height 50; b: ascender 70; no descenders. Record 1 has no extents for them.
  load(2, {{0, 'a', 50, 0, 40}, {0, 'b', 70, 0, 40}});
  // The tops of a and b should differ by 70 - 50 = 20 and the bottoms by 0. The score is the
  // squared error: m1 = 10 gives 100, m2 = 5 gives 25, and m1 = 0 gives 400, which is capped at
  // 255.
  const struct {
    int m1, m2, score1, score2;
  } cases[] = {{20, 0, 0, 0}, {10, 0, 100, 100}, {0, 0, 255, 255}, {20, 5, 25, 25}};
  for (const auto &c : cases) {
    int s1 = -1, s2 = -1;
    ASSERT_EQ(geom_pair_score(set_, 0, s({'a'}).data(), s({'b'}).data(), 70, c.m1, c.m2, &s1, &s2), 0);
    EXPECT_EQ(s1, c.score1) << c.m1 << " " << c.m2;
    EXPECT_EQ(s2, c.score2) << c.m1 << " " << c.m2;
  }
  int s1 = 0, s2 = 0, best = -1;
  EXPECT_EQ(geom_pair_score(set_, 1, s({'a'}).data(), s({'b'}).data(), 70, 20, 0, &s1, &s2), 1);
  EXPECT_EQ(geom_pair_score(set_, 0, s({'a'}).data(), s({2000}).data(), 70, 20, 0, &s1, &s2), -1);
  EXPECT_EQ(geom_pair_score(set_, 0, s({'a'}).data(), s({'b'}).data(), 0, 20, 0, &s1, &s2), -1);
  // Record 1 has nothing for this pair, so the best score comes from record 0 alone: (10 - 20)^2 =
  // 100.
  ASSERT_EQ(geom_best_pair_score(set_, s({'a'}).data(), s({'b'}).data(), 70, 10, 0, &best), 0);
  EXPECT_EQ(best, 100);
  // Here missing extents are a success with score 0, where geom_pair_score answers 1.
  ASSERT_EQ(geom_best_pair_score(set_, s({'x'}).data(), s({'b'}).data(), 70, 10, 0, &best), 0);
  EXPECT_EQ(best, 0) << "no record has extents for the pair";
  EXPECT_EQ(geom_best_pair_score(set_, s({1300}).data(), s({'b'}).data(), 70, 10, 0, &best), -1);
}

TEST_F(Geometry, CaseChoiceTakesTheTwinThatFits) {
  // c small (50), C and T capitals (70); both images start at the same top.
  load(1, {{0, 'c', 50, 0, 40}, {0, 'C', 70, 0, 40}, {0, 'T', 70, 0, 40}, {0, 'o', 50, 0, 40}, {0, 'O', 70, 0, 40}});
  // Named vectors are needed because geom_choose_case rewrites the strings in place.
  auto sc = s({'c'}), st = s({'T'});
  int score = -1;
  // With equal tops, c against T misses the expected 20 rows and scores 255, while C against T is
  // exact.
  ASSERT_EQ(geom_choose_case(set_, 1, 1, sc.data(), st.data(), 70, 0, 0, &score), 0);
  EXPECT_EQ(sc, s({'C'})) << "a capital next to a capital of the same top";
  EXPECT_EQ(st, s({'T'}));
  EXPECT_EQ(score, 0);

  sc = s({'c'});
  ASSERT_EQ(geom_choose_case(set_, 0, 1, sc.data(), st.data(), 70, 0, 0, &score), 0);
  EXPECT_EQ(sc, s({'c'})) << "s may not change, T has no capital twin";
  EXPECT_EQ(score, 255);

  // t = "o" may change to "O": tried with s fixed.
  auto so = s({'T'}), to = s({'o'});
  // The two flags permit changes to the first and the second string separately; T stays and only o
  // is swapped.
  ASSERT_EQ(geom_choose_case(set_, 0, 1, so.data(), to.data(), 70, 0, 0, &score), 0);
  EXPECT_EQ(to, s({'O'}));
  EXPECT_EQ(score, 0);

}

TEST_F(Geometry, CaseChoiceKeepsAPairThatAlreadyFits) {
  // c 50 high, C 52, T 70: the pair (c, T) scores (m1 - 20)^2, the pair (C, T) (m1 - 18)^2.
  load(1, {{0, 'c', 50, 0, 40}, {0, 'C', 52, 0, 40}, {0, 'T', 70, 0, 40}});
  auto a = s({'c'}), b = s({'T'});
  int score = -1;
  // At m1 = 18 the pair as given scores (18 - 20)^2 = 4, low enough that the twin is not tried.
  ASSERT_EQ(geom_choose_case(set_, 1, 1, a.data(), b.data(), 70, 18, 0, &score), 0);
  EXPECT_EQ(a, s({'c'})) << "a first score of 4 changes nothing, though C would score 0";
  EXPECT_EQ(score, 4);
  // a still holds c from the call before. At m1 = 15 it scores 25 and C scores (15 - 18)^2 = 9, so
  // the lower one is written back.
  ASSERT_EQ(geom_choose_case(set_, 1, 1, a.data(), b.data(), 70, 15, 0, &score), 0);
  EXPECT_EQ(a, s({'C'})) << "25 is tried: C scores 9";
  EXPECT_EQ(score, 9);
  // The last call left C in a, so c is restored before the next case.
  a = s({'c'});
  ASSERT_EQ(geom_choose_case(set_, 1, 1, a.data(), b.data(), 70, 30, 0, &score), 0);
  EXPECT_EQ(a, s({'c'})) << "C (144) is no better than c (100)";
  EXPECT_EQ(score, 100);
  // 1290 lies past the 1280 codes, so the call fails outright instead of scoring the pair as one
  // without extents.
  EXPECT_EQ(geom_choose_case(set_, 1, 1, a.data(), s({1290}).data(), 70, 30, 0, &score), -1);
}

}  // namespace
