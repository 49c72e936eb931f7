// Accented letters: the split under the accent, the composition tables, the shape and placement
// penalties, and the decomposition end to end on packed data (é, ć, i and ¡, Ё, the breve
// variant, a mark that makes no letter with its body), with the weakened body reading where no
// accent can be used.
#include <gtest/gtest.h>

#include "engine/recognition/accents.h"
#include "engine/recognition/group_scoring.h"
#include "engine/recognition/tests/classifier_fixture.h"
#include "engine/recognition/text_notation.h"

namespace {

using namespace ctest;

TEST(Accents, SplitFindsTheGapUnderTheMark) {
  const Image mark = glyph('\'', 6, 6), body = glyph('e', 21, 16);
  const Image letter = accented(mark, 3, body);
  int s = -1, t = -1, m = -1;
  ASSERT_EQ(accent_split(letter.data(), letter.h, letter.w, &s, &t, &m), 0);
  EXPECT_EQ(s, mark.h);
  EXPECT_EQ(t, mark.h + 3);
  EXPECT_EQ(m, 0);
  // Seven rows or fewer: no split.
  ASSERT_EQ(accent_split(glyph('#', 7, 5).data(), 7, 5, &s, &t, &m), 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(m, 5);
  // A thin waist in the band (rows 2..5 of 16): the split goes below it, the body starts there.
  Image waist(16, 8);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 8; ++c) waist.set(r, c);
  for (int c = 0; c < 8; ++c) {
    waist.set(3, c, c == 1 || c == 5);   // two pixels in two runs: weight 4
    waist.set(4, c, c >= 2 && c <= 4);   // three pixels in one run: weight 3
  }
  ASSERT_EQ(accent_split(waist.data(), 16, 8, &s, &t, &m), 0);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(accent_split(nullptr, 16, 8, &s, &t, &m), -1);
}

TEST(Accents, CompositionTables) {
  const struct {
    int base, type, code;
  } cases[] = {
      {'e', 0, 233},  {'c', 0, 263},   {1, 0, 237},      {1082, 0, 1116}, {'E', 1, 200},   {11, 2, 309},
      {1, 2, 206},    {305, 2, 238},   {1045, 3, 1025},  {933, 3, 939},   {'N', 4, 209},   {'u', 5, 367},
      {6, 6, 7},      {1091, 6, 1118}, {1, 7, 'i'},      {',', 7, ';'},   {'J', 7, 'j'},   {1030, 7, 1031},
      {'o', 8, 333},  {'U', 9, 368},   {'o', 10, 972},   {1016, 10, 1017}, {'x', 0, 0},    {'A', 9, 0},
  };
  for (const auto &c : cases) {
    int code = -1;
    ASSERT_EQ(accent_compose(c.base, c.type, &code), 0);
    EXPECT_EQ(code, c.code) << c.base << " under type " << c.type;
  }
  int code = 0;
  EXPECT_EQ(accent_compose('e', 11, &code), -1);
  EXPECT_EQ(accent_compose('e', -1, &code), -1);
  const uint16_t acute[] = {'\'', 0}, tonos[] = {'|', 0}, two[] = {'\'', '\'', 0}, x[] = {'x', 0};
  EXPECT_EQ(accent_mark_type(acute), 0);
  EXPECT_EQ(accent_mark_type(tonos), 10);
  EXPECT_EQ(accent_mark_type(two), -1);
  EXPECT_EQ(accent_mark_type(x), -1);
}

TEST(Accents, ShapePenaltyIsHalfTheElongationOutsideTheRange) {
  const struct {
    int type, ah, aw, penalty;
  } cases[] = {
      {0, 6, 6, 0},    // square: c = 0 inside -5 .. 22
      {0, 3, 30, 61},  // c = 16 x 30 / 3 - 16 = 144: (144 - 22) / 2
      {0, 20, 2, 69},  // c = 16 - 16 x 20 / 2 = -144: (-5 + 144) / 2
      {8, 2, 10, 0},   // macron: c = 64 inside 20 .. 80
      {8, 4, 4, 10},   // a square macron: (20 - 0) / 2
      {5, 5, 5, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(accent_shape_penalty(c.type, c.ah, c.aw), c.penalty) << c.type;
  // Only the eleven types have ranges; an empty accent has no shape.
  EXPECT_EQ(accent_shape_penalty(11, 4, 4), -1);
  EXPECT_EQ(accent_shape_penalty(12, 4, 4), -1);
  EXPECT_EQ(accent_shape_penalty(0, 0, 4), -1);
  EXPECT_EQ(accent_shape_penalty(0, 4, 0), -1);
}

class AccentData : public ClassifierFixture {
 protected:
  Image acute_ = glyph('\'', 6, 6), dot_ = glyph('.', 3, 3), colon_ = glyph(':', 4, 12), breve_ = glyph('v', 5, 8);
  Image e_ = glyph('e', 21, 16), c_ = glyph('c', 21, 16), bar_ = glyph('#', 20, 3);
  // Bodies and marks of the Latin and Cyrillic letters below.
  std::vector<GlyphCase> cases() const {
    std::vector<GlyphCase> out;
    append(out, routed("e", e_, 0, 30, 24, whole_sizes()));
    append(out, routed("c", c_, 0, 30, 24, whole_sizes()));
    append(out, routed("\\I", bar_, 0, 30, 24, whole_sizes()));
    append(out, routed("'", acute_, GROUP_KIND_ACCENT, 9, 12, accent_sizes()));
    append(out, routed(".", dot_, GROUP_KIND_ACCENT, 9, 12, accent_sizes()));
    append(out, routed(":", colon_, GROUP_KIND_ACCENT, 9, 12, accent_sizes()));
    append(out, routed("v", breve_, GROUP_KIND_ACCENT, 9, 12, accent_sizes()));
    return out;
  }
  ClassifierResult decompose(const Image &im, int grid_height = 30, int expect = 0) {
    ClassifierSettings s = settings();
    ClassifierResult r;
    EXPECT_EQ(classify_accented(set_, &s, grid_height, 24, im.data(), im.h, im.w, &r), expect);
    return r;
  }
};

TEST_F(AccentData, PlacementPenaltyMeasuresInThirtySecondsOfTheWidth) {
  std::vector<uint8_t> trailer = open_trailer();
  set_placement(trailer, 233, 8, 12, 20, 24, 10, 14);
  ASSERT_NE(build(cases(), false, trailer), nullptr);
  // al = 3, ar = 9 of 16: L = 6 (2 below 8), R = 18 (2 below 20), W = 12 (inside).
  int p = -1;
  ASSERT_EQ(accent_placement_penalty(set_, 233, 3, 9, 16, &p), 0);
  EXPECT_EQ(p, 4);
  ASSERT_EQ(accent_placement_penalty(set_, 233, 6, 14, 16, &p), 0);  // L 12, R 28, W 16
  EXPECT_EQ(p, 0 + 4 + 2);
  EXPECT_EQ(accent_placement_penalty(set_, 1280, 3, 9, 16, &p), -1);
  EXPECT_EQ(p, 0);
  EXPECT_EQ(accent_placement_penalty(set_, 233, 3, 9, 0, &p), -1);
}

TEST_F(AccentData, AnAcuteOverEReadsAsEAcute) {
  std::vector<GlyphCase> all = cases();
  const Image letter = accented(acute_, 3, e_);
  // A whole-shape reference of the accented letter, for the body height of a whole-image pass.
  append(all, routed("\\a", letter, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(all), nullptr);
  ClassifierResult r = classify(letter);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{233});
  EXPECT_EQ(r.score[0], 0);
  EXPECT_EQ(r.body_height[0], e_.h);
  // The whole-image pass alone finds the whole shape; an accented letter's body height is the
  // height below its accent.
  r = classify(letter, settings(0x0D));
  const int k = find(r, Codes{233});
  ASSERT_GE(k, 0);
  EXPECT_EQ(r.score[k], 0);
  EXPECT_EQ(r.body_height[k], e_.h);
}

TEST_F(AccentData, WithoutTheAccentFlagNothingIsComposed) {
  ASSERT_NE(build(cases()), nullptr);
  const ClassifierResult r = classify(accented(acute_, 3, e_), settings(0x0D));
  EXPECT_EQ(find(r, Codes{233}), -1);
}

TEST_F(AccentData, CUnderAnAcuteIsTriedAsE) {
  ASSERT_NE(build(cases()), nullptr);
  const Image letter = accented(acute_, 3, c_);
  allow({263});
  ClassifierResult r = classify(letter);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{263}) << "ć when it is allowed";
  forbid({263});
  r = classify(letter);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{233}) << "é when only é is allowed";
}

TEST_F(AccentData, ADotOverTheStrokeGivesIAndTheInvertedExclamationMark) {
  ASSERT_NE(build(cases()), nullptr);
  const Image letter = accented(dot_, 2, bar_);
  allow({161});
  ClassifierResult r = classify(letter);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(text(r, 0), codes("i"));
  EXPECT_EQ(text(r, 1), Codes{161});
  EXPECT_EQ(r.score[0], r.score[1]);
  forbid({161});
  r = classify(letter);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text(r, 0), codes("i"));
}

TEST_F(AccentData, CyrillicAndVariantBodiesCompose) {
  std::vector<GlyphCase> all = cases();
  append(all, routed("`IE", e_, 0, 30, 24, whole_sizes()));     // Е
  const Image i_variant = glyph('n', 21, 16);
  append(all, routed("`i%", i_variant, 0, 30, 24, whole_sizes()));  // the variant of и
  ASSERT_NE(build(all), nullptr);
  allow({1025, 7});
  ClassifierResult r = classify(accented(colon_, 3, e_));
  EXPECT_GE(find(r, Codes{1025}), 0) << "Е under a diaeresis is Ё";
  r = classify(accented(breve_, 3, i_variant));
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{7}) << "the variant of и under a breve is the variant of й";
}

TEST_F(AccentData, AMarkWhoseBestReadingMakesNoLetterLeavesItToTheWholeShapes) {
  // A breve reads best as "v", which makes no letter with o (the caron's type has no o), and
  // second as "~": the o with a tilde composed from that lesser reading is no sure answer, so the
  // whole-character groups are asked too, and their whole o-breve wins.
  const Image o = glyph('o', 21, 16);
  const Image letter = accented(breve_, 3, o);
  std::vector<GlyphCase> all = cases();
  append(all, routed("o", o, 0, 30, 24, whole_sizes()));
  for (GlyphCase tilde : routed("~", breve_, GROUP_KIND_ACCENT, 9, 12, accent_sizes())) {
    std::vector<uint32_t> near;
    for (int d = 2; d <= 6 && near.empty(); ++d) near = at_distance(tilde.rows, tilde.H, tilde.W, d);
    if (near.empty()) continue;
    tilde.rows = near;
    all.push_back(tilde);
  }
  const uint16_t o_breve[2] = {335, 0};
  char o_breve_text[8] = {};
  ASSERT_GT(notation_format(o_breve, o_breve_text, sizeof o_breve_text), 0);
  append(all, routed(o_breve_text, letter, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(all), nullptr);
  allow({245, 283, 335});

  ClassifierSettings s = settings();
  ClassifierResult r;
  bool uncovered = false;
  ASSERT_EQ(classify_accented_checked(set_, &s, 30, 24, letter.data(), letter.h, letter.w, &r, &uncovered), 0);
  EXPECT_TRUE(uncovered);
  const int tilde = find(r, Codes{245});
  ASSERT_GE(tilde, 0) << "the tilde reading still composes";
  EXPECT_GT(r.score[tilde], 0);

  r = classify(letter);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{335});

  // A breve over e makes a letter with its best reading ("v": e with a caron): a sure answer.
  const Image e_breve = accented(breve_, 3, e_);
  ASSERT_EQ(classify_accented_checked(set_, &s, 30, 24, e_breve.data(), e_breve.h, e_breve.w, &r, &uncovered), 0);
  EXPECT_FALSE(uncovered);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{283});
}

TEST_F(AccentData, MarksOutsideTheLetterLeaveTheWeakenedBody) {
  ASSERT_NE(build(cases()), nullptr);
  // A mark beyond three quarters of the width, or ending left of the first third.
  for (int left : {13, 0}) {
    const ClassifierResult r = decompose(accented(dot_, 3, e_, left));
    ASSERT_GE(r.count, 1) << left;
    EXPECT_EQ(text(r, 0), codes("e"));
    EXPECT_EQ(r.score[0], 96) << "a certain body weakened";
    EXPECT_EQ(r.body_height[0], e_.h);
  }
}

TEST_F(AccentData, ImagesWithoutAUsableSplit) {
  const Image small_e = glyph('e', 12, 10);
  std::vector<GlyphCase> all = cases();
  append(all, routed("e", small_e, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(all), nullptr);
  // Seven rows: never split.
  EXPECT_EQ(decompose(accented(dot_, 1, glyph('#', 3, 3))).count, 0);
  // An upper part of one row: the weakened body alone.
  Image line(1, 6);
  for (int c = 0; c < 6; ++c) line.set(0, c);
  const ClassifierResult r = decompose(accented(line, 3, small_e));
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), codes("e"));
  EXPECT_EQ(r.score[0], 96);
  // No gap and no thin row: the body starts below the middle.
  EXPECT_EQ(decompose(glyph('#', 20, 10)).count, 0);
}

TEST_F(AccentData, ComposedLettersFarWorseThanTheBodyFollowIt) {
  // A placement range for L that the acute misses by 13 costs 13 squared, 169: é scores 169, more
  // than 56 beyond the weakened body (96), which comes first.
  const Image letter = accented(acute_, 3, e_);
  const int L = 32 * ((e_.w - acute_.w) / 2) / e_.w;
  std::vector<uint8_t> trailer = open_trailer();
  set_placement(trailer, 233, L + 13, L + 13, -128, 127, -128, 127);
  ASSERT_NE(build(cases(), false, trailer), nullptr);
  ClassifierResult r = decompose(letter);
  ASSERT_GE(r.count, 2);
  EXPECT_EQ(text(r, 0), codes("e"));
  EXPECT_EQ(r.score[0], 96);
  const int k = find(r, Codes{233});
  ASSERT_GT(k, 0);
  EXPECT_EQ(r.score[k], 169);
  // Missed by 12 (144): close enough, the composed letters stand alone.
  set_placement(trailer, 233, L + 12, L + 12, -128, 127, -128, 127);
  ASSERT_NE(build(cases(), false, trailer), nullptr);
  r = decompose(letter);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{233});
  EXPECT_EQ(r.score[0], 144);
  EXPECT_EQ(find(r, codes("e")), -1);
}

TEST_F(AccentData, ScoresOfBodyAndAccentCombine) {
  // The body reads "e" at 20 (distance 3 in a 36 x 24 group: 24, scaled by 30 / 36); the accent
  // reads "'" at 40 (two shapes at distances 6 and 7 in a 9 x 12 group: 30, scaled by 12 / 9),
  // 10 after the division by 4: é scores 255 - 235 x 245 x 255 / 65,025 = 30.
  const auto body = at_distance(normalised(e_, 36, 24), 36, 24, 3);
  const auto mark6 = at_distance(normalised(acute_, 9, 12), 9, 12, 6);
  const auto mark7 = at_distance(normalised(acute_, 9, 12), 9, 12, 7);
  ASSERT_FALSE(body.empty());
  ASSERT_FALSE(mark6.empty());
  ASSERT_FALSE(mark7.empty());
  ASSERT_NE(build({GlyphCase{"e", 36, 24, 0, body, 3}, GlyphCase{"'", 9, 12, GROUP_KIND_ACCENT, mark6, 3},
                   GlyphCase{"'", 9, 12, GROUP_KIND_ACCENT, mark7, 3}}),
            nullptr);
  ClassifierSettings s = settings();
  ClassifierResult part;
  s.group_kind = GROUP_KIND_WHOLE;
  ASSERT_EQ(classify_by_groups(set_, &s, 36, 24, e_.data(), e_.h, e_.w, &part), 0);
  ASSERT_EQ(part.count, 1);
  EXPECT_EQ(part.score[0], 20);
  s.group_kind = GROUP_KIND_ACCENT;
  ASSERT_EQ(classify_by_groups(set_, &s, 9, 12, acute_.data(), acute_.h, acute_.w, &part), 0);
  ASSERT_EQ(part.count, 1);
  EXPECT_EQ(part.score[0], 40);
  const ClassifierResult r = decompose(accented(acute_, 3, e_), 36);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text(r, 0), Codes{233});
  EXPECT_EQ(r.score[0], 30);
}

TEST_F(AccentData, MarksThatAreNoAccentAndEmptyPartsFail) {
  std::vector<GlyphCase> all = cases();
  append(all, routed("x", acute_, GROUP_KIND_ACCENT, 9, 12, accent_sizes()));
  ASSERT_NE(build(all), nullptr);
  ClassifierResult r = decompose(accented(acute_, 3, e_), 30, -1);
  EXPECT_TRUE(reported(CLASSIFIER_ERR_MARK));
  ErrorLog::clear();
  r = classify(accented(acute_, 3, e_), settings(), -1);
  EXPECT_TRUE(reported(CLASSIFIER_ERR_MARK));
  EXPECT_TRUE(reported(CLASSIFIER_ERR_ACCENT));
  // An image whose first rows are empty has an empty upper part.
  ASSERT_NE(build(cases()), nullptr);
  ErrorLog::clear();
  const Image letter = accented(acute_, 3, e_);
  Image lowered(letter.h + 2, letter.w);
  for (int row = 0; row < letter.h; ++row)
    for (int c = 0; c < letter.w; ++c)
      if (letter.at(row, c)) lowered.set(row + 2, c);
  decompose(lowered, 30, -1);
  EXPECT_TRUE(reported(CLASSIFIER_ERR_EMPTY_PART));
}

}  // namespace
