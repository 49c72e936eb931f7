// Look-alike choice by context: a stroke among digits is proposed as "1" and a round "O" in a
// number as "0"; the alphabet-run test reads a stroke between g, h and j, k as "I" and one between
// j, k and m, n as "l"; a short list of "I" and "l" makes a one-code cell a stroke; a "2" of a
// confirmed shape never becomes "Z"; an "O" after a raised or lowered neighbour stays "O". The
// stem heights: f, t and l read alike are written by the stem's top against the line's ascender
// and x-height lines, measured from the neighbours' boxes (a light 10 point page at 300 dpi); a
// zero at the small letters' height in a word of letters is an o, and a figure from 3 to 9 there
// (or a dollar sign there) the small letter its shape offers; a period's cell of a bullet's size
// among the small letters is the bullet sign.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/lookalike_choice.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

enum { kDigit2, kDigit5, kStrokeL1, kRoundO, kDotless, kShortIl, kTwoZ, kLetters };

class LookalikeChoiceTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    std::vector<CandidateList> lists = {make_list({u"2"}),       make_list({u"5"}),          make_list({u"l", u"1"}, 10),
                                        make_list({u"O", u"0"}), make_list({u"\x01", u"I", u"l"}), make_list({u"l", u"I"}, 10),
                                        make_list({u"2", u"Z"}, 3)};
    for (char16_t c = u'a'; c <= u'z'; ++c) lists.push_back(make_list({std::u16string(1, c)}));
    start(lists, {0});
    const uint8_t both[] = {0, 1};
    cand_set_shortlist(cand_get(kStrokeL1), both, 2);
    cand_set_shortlist(cand_get(kShortIl), both, 2);
  }
  // The line's cells from a text: digits 2 and 5 and the small letters are plain shapes, the
  // upper-case codes given stand for the shape named.
  void line(const std::u16string &text, int special, int at) {
    line_->cell_count = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      const char16_t c = text[static_cast<size_t>(i)];
      int shape = c == u'2' ? kDigit2 : c == u'5' ? kDigit5 : c >= u'a' && c <= u'z' ? kLetters + (c - u'a') : -1;
      if (i == at) shape = special;
      cell(i, i == at ? u16(cand_selected_string(s_, cand_get(special))) : std::u16string(1, c), shape);
    }
  }
  uint16_t decide(int at) {
    line_->cur = static_cast<int16_t>(at);
    cell_choose_by_context(s_, cand_get(line_->cells[at].entry), line_.get());
    EXPECT_EQ(line_->family, 0) << "the family word is cleared afterwards";
    return line_->cells[at].decided_code;
  }
};

TEST_F(LookalikeChoiceTest, DigitFormsAmongDigits) {
  line(u"2?5", kStrokeL1, 1);
  EXPECT_EQ(decide(1), u'1') << "a stroke read l among digits";
  EXPECT_EQ(line_->decided_mark, 1);
  line(u"2?5", kRoundO, 1);
  EXPECT_EQ(decide(1), u'0') << "an O in a number";
  line(u"2?5", kDotless, 1);
  EXPECT_EQ(decide(1), u'1') << "the dotless stroke with digits on both sides";
  line(u"ab?cd", kStrokeL1, 2);
  EXPECT_EQ(decide(2), u'l') << "among letters the letter form stays";
}

TEST_F(LookalikeChoiceTest, AlphabetRuns) {
  line(u"xgh?jk", kDotless, 3);
  EXPECT_EQ(decide(3), u'I');
  line(u"xjk?mn", kDotless, 3);
  EXPECT_EQ(decide(3), u'l');
  const uint16_t hg[] = {'h', 'g', 'x', 0}, kj[] = {'K', '.', 'j', 0}, other[] = {'a', 'b', 0};
  EXPECT_EQ(text_unit_class(hg), UNIT_I);
  EXPECT_EQ(text_unit_class(kj), UNIT_L) << "either case, marks skipped";
  EXPECT_EQ(text_unit_class(other), UNIT_NONE);
}

TEST_F(LookalikeChoiceTest, ShortListOfIAndLMakesAStroke) {
  line(u"2?5", kShortIl, 1);
  const uint16_t text[] = {'l', 0};
  EXPECT_EQ(alt_single_class(s_, cand_get(kShortIl), text), 1);
  EXPECT_EQ(alt_single_class(s_, cand_get(kStrokeL1), text), 'l');
}

TEST_F(LookalikeChoiceTest, ConfirmedTwoNeverBecomesZ) {
  line(u"ab?cd", kTwoZ, 2);
  EXPECT_EQ(decide(2), 0);
  cand_class_op(cand_get(kTwoZ), FOP_SET, 2);
  line(u"ab?cd", kTwoZ, 2);
  EXPECT_EQ(decide(2), u'Z') << "an unconfirmed shape among letters";
}

TEST_F(LookalikeChoiceTest, RoundOAfterARaisedNeighbourStaysO) {
  line(u"2?5", kRoundO, 1);
  line_->cells[0].flags2 |= 0x40000;
  EXPECT_EQ(decide(1), u'O');
  EXPECT_EQ(line_->decided_mark, 1) << "proposed, even in a digit context";
}

// The bands of a light 10 point line at 300 dpi: ascender line 231, x-height line 239 (the
// stems of f and l reach 231-233, a t's stops at 236-237).
constexpr StemBands kBands{231, 239, 261};

TEST(StemHeights, ClassOfATop) {
  const struct {
    int top, shown;
    const char *what;
  } cases[] = {
      {231, STEM_TALL, "on the ascender line"},
      {233, STEM_TALL, "an f's top two pixels under it"},
      {234, STEM_UNKNOWN, "between a quarter and half the band"},
      {235, STEM_SHORT, "half the band under it"},
      {237, STEM_SHORT, "a t's top"},
      {238, STEM_UNKNOWN, "at the x-height: a broken stem, not a t"},
      {250, STEM_UNKNOWN, "under the x-height line"},
  };
  for (const auto &c : cases) EXPECT_EQ(stem_height_class(&kBands, c.top), c.shown) << c.what;
  const StemBands narrow{231, 234, 261};
  EXPECT_EQ(stem_height_class(&narrow, 231), STEM_UNKNOWN) << "bands too close to tell";
  EXPECT_EQ(stem_height_class(nullptr, 231), STEM_UNKNOWN);
}

TEST(StemHeights, BandsFromNeighbours) {
  std::vector<StemNeighbour> near = {
      {'h', {0, 231, 18, 261}},   {'a', {20, 240, 36, 261}},  {'d', {38, 231, 56, 261}},
      {'e', {58, 239, 74, 262}},  {'o', {76, 239, 94, 261}},  {'d', {96, 238, 114, 261}},  // its top lost
      {'p', {116, 240, 134, 270}}, {'h', {136, 281, 154, 311}},                            // a descender, the next line
      {'n', {156, 240, 172, 261}}, {'b', {174, 230, 192, 261}},
  };
  StemBands b{};
  ASSERT_EQ(stem_bands_measure(near.data(), static_cast<int>(near.size()), 261, 29, &b), 1);
  EXPECT_EQ(b.ascender, 231) << "the median of the tall letters on the baseline";
  EXPECT_EQ(b.x_height, 240);
  EXPECT_EQ(b.baseline, 261);
  EXPECT_EQ(stem_bands_measure(near.data(), 3, 261, 29, &b), 0) << "one tall letter is not enough";
  EXPECT_EQ(stem_bands_measure(near.data(), static_cast<int>(near.size()), 311, 29, &b), 0)
      << "a cell on the next line finds one tall letter and no small ones";
}

enum { kH, kA, kD, kE, kO, kN, kTL, kFT, kBrace, kSureL, kMark, kMarkFar, kZero, kEight, kEightFar, kStemShapes };

class StemChoiceTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    std::vector<CandidateList> lists = {make_list({u"h"}), make_list({u"a"}), make_list({u"d"}),
                                        make_list({u"e"}), make_list({u"o"}), make_list({u"n"}),
                                        make_list({u"t", u"l"}), make_list({u"f", u"t"}),
                                        make_list({u"'", u"f", u"t", u"{"}), make_list({u"l", u"t"}),
                                        make_list({u"'", u",", u"t"}), make_list({u"'", u",", u"t"}),
                                        make_list({u"0"}), make_list({u"8", u"B", u"s", u"a"}),
                                        make_list({u"8", u"s"})};
    scores(lists[kTL], {0, 0});
    scores(lists[kFT], {0, 0});
    scores(lists[kBrace], {0, 0, 0, 10});
    scores(lists[kSureL], {0, 12});
    scores(lists[kMark], {2, 6, 10});
    scores(lists[kMarkFar], {2, 6, 16});
    scores(lists[kEight], {59, 60, 121, 86});
    scores(lists[kEightFar], {10, 60});
    // h a d e o [stem] n h e: the stem is character 5.
    fake_.boxes = {{0, 231, 18, 261},  {20, 240, 36, 261},  {38, 231, 56, 261},  {58, 239, 74, 262}, {76, 239, 94, 261},
                   {96, 231, 104, 261}, {106, 240, 122, 261}, {124, 231, 142, 261}, {144, 240, 160, 261}};
    start(lists, {kH, kA, kD, kE, kO, kTL, kN, kH, kE});
  }
  static void scores(CandidateList &l, std::initializer_list<int> s) {
    int k = 0;
    for (const int v : s) l.score[k++] = static_cast<uint8_t>(v);
  }
  // The line with the stem cell of the shape given, written as given, its box top and bottom.
  std::u16string settle(int shape, const std::u16string &written, int top, int bottom) {
    fake_.shape_of[5] = shape;
    fake_.boxes[5][1] = static_cast<int16_t>(top);
    fake_.boxes[5][3] = static_cast<int16_t>(bottom);
    const std::u16string texts = u"hadeo?nhe";
    const int shapes[] = {kH, kA, kD, kE, kO, shape, kN, kH, kE};
    for (int i = 0; i < 9; ++i) {
      LineCell &c = cell(i, i == 5 ? written : std::u16string(1, texts[static_cast<size_t>(i)]), shapes[i]);
      for (int k = 0; k < 4; ++k) c.box[k] = fake_.boxes[static_cast<size_t>(i)][static_cast<size_t>(k)];
    }
    const int changed = line_settle_stems(s_, line_.get());
    EXPECT_EQ(changed, text(5) != written ? 1 : 0);
    return text(5);
  }
};

TEST_F(StemChoiceTest, LetterOfTheStemsHeight) {
  const struct {
    int shape;
    std::u16string written;
    int top, bottom;
    std::u16string expected;
    const char *what;
  } cases[] = {
      {kTL, u"l", 236, 261, u"t", "a short stem written l"},
      {kTL, u"l", 232, 261, u"l", "a tall stem keeps its l"},
      {kTL, u"l", 238, 261, u"l", "a stem up to the x-height only: undecided"},
      {kFT, u"t", 232, 261, u"f", "a tall stem written t"},
      {kFT, u"t", 237, 261, u"t", "a short stem keeps its t"},
      {kBrace, u"{", 232, 261, u"f", "a brace standing on the baseline"},
      {kBrace, u"{", 232, 266, u"{", "a brace reaching under the baseline"},
      {kSureL, u"l", 236, 261, u"l", "t scores 12 behind: the reading is sure"},
      {kMark, u",", 236, 261, u"t", "a comma as tall as a t, on the baseline"},
      {kMark, u"'", 236, 261, u"t", "an apostrophe as tall as a t, on the baseline"},
      {kMark, u",", 236, 258, u",", "a mark ending over the baseline"},
      {kMarkFar, u",", 236, 261, u",", "t scores 14 behind the mark"},
      {kH, u"h", 236, 261, u"h", "other letters are left alone"},
      {kTL, u"1", 237, 261, u"t", "a one among letters, a t's stem"},
      {kTL, u"1", 232, 261, u"1", "a one reaching the ascender line"},
  };
  for (const auto &c : cases) EXPECT_EQ(settle(c.shape, c.written, c.top, c.bottom), c.expected) << c.what;
  settle(kFT, u"t", 232, 261);
  EXPECT_EQ(line_->cells[5].chosen_alternative, 0) << "the cell takes the alternative written";
}

// Small print: a stroke read "1" and a zero as one word between separators ("hade 10 he"), the
// boxes given (top, bottom).
TEST_F(StemChoiceTest, ZeroAtTheSmallLettersHeightBesideAStem) {
  const struct {
    int stem_top, zero_top, zero_bottom;
    std::u16string expected;
    const char *what;
  } cases[] = {
      {236, 239, 261, u"to", "a zero at the x-height beside a t's stem"},
      {236, 240, 261, u"to", "a pixel under the x-height line"},
      {236, 231, 261, u"10", "a zero as tall as the capitals is a figure"},
      {236, 239, 265, u"10", "a zero reaching under the baseline"},
      {239, 239, 261, u"10", "a one no taller than the zero: old-style figures"},
  };
  for (const auto &c : cases) {
    const std::u16string texts = u"hade|10|he";
    for (int i = 0; i < 10; ++i) {
      const bool sep = i == 4 || i == 7;
      const int shape = i == 5 ? kTL : i == 6 ? kZero : i < 4 ? kH + i : i == 8 ? kH : kE;
      LineCell &cl = cell(i, sep ? std::u16string() : std::u16string(1, texts[static_cast<size_t>(i)]),
                          sep ? PP_NO_ENTRY : shape);
      for (int k = 0; k < 4; ++k) cl.box[k] = fake_.boxes[static_cast<size_t>(std::min(i, 8))][static_cast<size_t>(k)];
    }
    line_->cells[5].box[1] = static_cast<int16_t>(c.stem_top);
    line_->cells[6].box[1] = static_cast<int16_t>(c.zero_top);
    line_->cells[6].box[3] = static_cast<int16_t>(c.zero_bottom);
    line_settle_stems(s_, line_.get());
    EXPECT_EQ(text(5) + text(6), c.expected) << c.what;
  }
}

TEST_F(StemChoiceTest, ZeroInAWordOfLetters) {
  EXPECT_EQ(settle(kZero, u"0", 231, 261), u"0") << "as tall as the capitals";
  EXPECT_EQ(settle(kZero, u"0", 239, 261), u"o") << "between letters, at the x-height";
  cell(5, u"0", kZero).box[1] = 239;  // the same box, written 0 again
  for (int k : {0, 2, 3}) line_->cells[5].box[k] = fake_.boxes[5][static_cast<size_t>(k)];
  cell(3, u"5", kE);
  EXPECT_EQ(line_settle_stems(s_, line_.get()), 0);
  EXPECT_EQ(text(5), u"0") << "a figure in the word: a number";
}

TEST_F(StemChoiceTest, FigureAtTheSmallLettersHeight) {
  const struct {
    int shape;
    std::u16string written;
    int top, bottom;
    std::u16string expected;
    const char *what;
  } cases[] = {
      {kEight, u"8", 239, 261, u"a", "an eight at the x-height: the best small letter"},
      {kEight, u"5", 240, 261, u"a", "a five a pixel under the x-height line"},
      {kEight, u"$", 239, 261, u"a", "a dollar sign at the x-height"},
      {kEight, u"8", 231, 261, u"8", "as tall as the capitals"},
      {kEight, u"8", 236, 261, u"8", "between the lines"},
      {kEight, u"8", 239, 265, u"8", "reaching under the baseline"},
      {kEight, u"2", 239, 261, u"2", "an old-style two is as tall as the small letters"},
      {kEightFar, u"8", 239, 261, u"8", "the small letter scores 50 behind"},
  };
  for (const auto &c : cases) EXPECT_EQ(settle(c.shape, c.written, c.top, c.bottom), c.expected) << c.what;
  settle(kEight, u"8", 239, 261);
  EXPECT_EQ(line_->cells[5].chosen_alternative, 3) << "the cell takes the alternative written";
}

// The eight standing alone ("hade 8 nhe") and in a word with another figure ("hade 58 he").
TEST_F(StemChoiceTest, FigureAloneOrBesideAFigure) {
  const struct {
    std::u16string texts;
    std::u16string expected;
    const char *what;
    int figures_top = 0;  // the other figures' top when given
  } cases[] = {
      {u"hade|8|he", u"a", "a word of one figure"},
      {u"had|58|he", u"8", "a figure beside it: a number"},
      {u"ha|158|he", u"a", "lining figures beside it, the capitals' height", 231},
      {u"ha|158|he", u"8", "figures beside it a quarter band taller", 236},
  };
  for (const auto &c : cases) {
    for (int i = 0; i < 9; ++i) {
      const char16_t t = c.texts[static_cast<size_t>(i)];
      const bool sep = t == u'|';
      const int shape = i == 5 ? kEight : i == 4 && t == u'5' ? kEightFar : i < 4 ? kH + i : kE;
      LineCell &cl = cell(i, sep ? std::u16string() : std::u16string(1, t), sep ? PP_NO_ENTRY : shape);
      for (int k = 0; k < 4; ++k) cl.box[k] = fake_.boxes[static_cast<size_t>(i)][static_cast<size_t>(k)];
    }
    line_->cells[5].box[1] = 239;
    for (int i : {3, 4})
      if (c.figures_top != 0) line_->cells[static_cast<size_t>(i)].box[1] = static_cast<int16_t>(c.figures_top);
    line_settle_stems(s_, line_.get());
    EXPECT_EQ(text(5), c.expected) << c.what;
  }
}

// A period's cell standing alone as a word at the start of its line (the "o" before it ends the
// line above: "hadeo" over ". nhe"), of a bullet's size among the small letters (band 240 to
// 261), is the bullet sign; a period, a blot over the letters, a wide or a large blot stay
// periods, and so do a blot inside a word and one after a word of its line.
TEST_F(StemChoiceTest, BulletInTheSmallLettersBand) {
  const std::u16string bullet(1, char16_t{0x95});
  fake_.boxes[4] = {76, 199, 94, 221};
  // The line "hade|?|nhe" with cell 5 written "." in the box given; its text.
  auto alone = [&](int left, int top, int right, int bottom) {
    const std::u16string texts = u"hadeo?nhe";
    for (int i = 0; i < 9; ++i) {
      const bool sep = i == 4 || i == 6;
      LineCell &c = cell(i, sep ? std::u16string() : i == 5 ? u"." : std::u16string(1, texts[static_cast<size_t>(i)]),
                         sep ? PP_NO_ENTRY : i < 4 ? kH + i : i == 5 ? kE : kN);
      for (int k = 0; k < 4; ++k) c.box[k] = fake_.boxes[static_cast<size_t>(i)][static_cast<size_t>(k)];
    }
    const int16_t box[4] = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                            static_cast<int16_t>(bottom)};
    for (int k = 0; k < 4; ++k) line_->cells[5].box[k] = fake_.boxes[5][static_cast<size_t>(k)] = box[k];
    line_settle_stems(s_, line_.get());
    return text(5);
  };
  const struct {
    int left, top, right, bottom;
    std::u16string expected;
    const char *what;
  } cases[] = {
      {96, 244, 110, 258, bullet, "a round blot in the middle of the band"},
      {96, 242, 113, 259, bullet, "a blot nearly as tall as the band, on the baseline"},
      {96, 256, 101, 261, u".", "a period"},
      {96, 250, 104, 258, u".", "under half the band tall"},
      {96, 250, 106, 261, u".", "half the band tall, standing on the baseline"},
      {96, 238, 110, 252, u".", "hanging from the x-height line"},
      {96, 246, 116, 258, u".", "a blot much wider than tall"},
      {96, 235, 124, 263, u".", "a blot over a quarter taller than the band"},
      {96, 226, 108, 238, u".", "a blot over the small letters"},
  };
  for (const auto &c : cases) EXPECT_EQ(alone(c.left, c.top, c.right, c.bottom), c.expected) << c.what;
  fake_.boxes[5][0] = 96;
  fake_.boxes[5][2] = 110;
  EXPECT_EQ(settle(kE, u".", 244, 258), u".") << "a blot between letters of a word";
  fake_.boxes[4] = {76, 239, 94, 261};
  EXPECT_EQ(alone(96, 244, 110, 258), u".") << "a blot after a word of its line";
  disallow({0x95});
  EXPECT_EQ(alone(96, 244, 110, 258), u".") << "a page that does not allow the bullet";
}

TEST_F(StemChoiceTest, NoBandsNoChange) {
  for (size_t i : {0u, 2u, 7u}) chars_.set(i, u"x");
  EXPECT_EQ(settle(kTL, u"l", 236, 261), u"l") << "no tall letter near: the ascender line is unknown";
}

}  // namespace
