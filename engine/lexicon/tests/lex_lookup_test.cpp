// The word lookup of word segmentation: counts and scores of full and partial matches, hyphen and
// slash joins, the English possessive, French elisions, compounds, words held only capitalised,
// and sessions whose dictionary cannot be used.
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/tests/lex_test_support.h"

namespace {

// A test opens one session and leaves it in s_, where TearDown finds it and destroys it before
// LexTest is torn down. A second open in the same test would overwrite s_ and lose the first
// session.
class LookupTest : public LexTest {
 protected:
  PpSession *open(int language, const char *name, const std::vector<std::u16string> &words, uint8_t flag = 0) {
    ytr::FileSpec spec = spec_with_words(static_cast<uint16_t>(language), words);
    spec.flag = flag;
    return open(language, name, spec);
  }
  PpSession *open(int language, const char *name, const ytr::FileSpec &spec) {
    // The file has to be in the host before the session is created, because creation is what reads
    // it.
    host_.files[name] = file_bytes(spec);
    s_ = create(language);
    EXPECT_NE(s_, nullptr);
    return s_;
  }
  void TearDown() override {
    if (s_ != nullptr) pp_session_destroy(s_);
    LexTest::TearDown();
  }
  // count and score of a lookup
  std::pair<int, int> look(const std::u16string &w) {
    // Starts at 0, so a 255 in the result was written by the lookup itself.
    uint8_t score = 0;
    const auto z = u16z(w);
    const int n = lex_lookup_word(s_, z.data(), &score);
    return {n, score};
  }
  PpSession *s_ = nullptr;
};

// Enough sections above the digits for a trusted dictionary.
const std::vector<std::u16string> kFill = {u"dog", u"fig", u"gnu", u"hat", u"ink", u"jam", u"kit", u"lap", u"mud",
                                           u"nut", u"owl"};

std::vector<std::u16string> with_fill(std::vector<std::u16string> words) {
  words.insert(words.end(), kFill.begin(), kFill.end());
  return words;
}

// The count covers the codes accepted, marks included, while the score follows the scale checked
// in MatchScoresByLength. "word." counts 5 but scores 191, the value for four matches; "cat's"
// counts 5 and scores 143, the value for five; "wordy" stops at 3 and scores 207; "..." counts 3
// and keeps 255, the value for no match.
TEST_F(LookupTest, EnglishCountsAndScores) {
  open(1, "eng.ytr",
       with_fill({u"a", u"cat", u"word", u"absolute", u"well", u"known", u"email", u"and", u"or", u"it", u"it'll"}));
  EXPECT_EQ(lex_ready(s_), 1);
  const struct {
    std::u16string word;
    int count, score;
  } cases[] = {
      {u"word", 4, 191},      {u"absolute", 8, 0},   {u"a", 1, 239},        {u"Word", 4, 191},
      {u"word.", 5, 191},     {u"(word", 5, 191},    {u"wordy", 3, 207},    {u"...", 3, 255},
      {u"e-mail", 6, 95},    {u"well-known", 10, 0}, {u"cat's", 5, 143},   {u"and/or", 6, 95},
      {u"1word", 0, 255},     {u"xyz", 0, 255},      {u"", 0, 255},
      // An apostrophe after "it" leads into "it'll"; the possessive ending still follows "it".
      {u"it's", 4, 191},      {u"It's", 4, 191},     {u"it'll", 5, 143},
  };
  for (const auto &c : cases) {
    const auto [n, score] = look(c.word);
    EXPECT_EQ(n, c.count) << std::string(c.word.begin(), c.word.end());
    EXPECT_EQ(score, c.score) << std::string(c.word.begin(), c.word.end());
  }
}

// Words the lists hold only capitalised (end mark 3) are still found whatever their case, but
// one read with a small initial shaped unlike its capital is refused.
TEST_F(LookupTest, WordsHeldOnlyCapitalised) {
  ytr::FileSpec spec = spec_with_words(1, with_fill({u"cat"}));
  // Assigning a section replaces the one made from the words. The fill has no word in b, so this
  // one is new, while the o section below takes the place of the one that held "owl".
  spec.sections['b'] = ytr::build_section({section_word(u"bar"), section_word(u"barbour", 3)});
  spec.sections['o'] = ytr::build_section({section_word(u"oslo", 3)});
  open(1, "eng.ytr", spec);
  ASSERT_EQ(lex_ready(s_), 1);
  EXPECT_EQ(look(u"barbour").first, 7) << "the lookup itself takes the word in any case";
  // "barbour" is refused because small b is shaped unlike B; "oslo" passes because o looks the
  // same in both cases. The marks around a word and its possessive ending do not hide it:
  // "barbour's," is judged as "barbour".
  const struct {
    std::u16string word;
    int refused;
  } cases[] = {
      {u"barbour", 1}, {u"(barbour.", 1}, {u"Barbour", 0}, {u"BARBOUR", 0},
      {u"bar", 0},     {u"barbours", 0}, {u"oslo", 0},    {u"xyz", 0},
      {u"", 0},        {u"barbour's", 1}, {u"barbour's,", 1}, {u"Barbour's", 0},
      {u"bar's", 0},
  };
  for (const auto &c : cases) {
    const auto z = u16z(c.word);
    EXPECT_EQ(lex_lookup_small_refused(s_, z.data()), c.refused) << std::string(c.word.begin(), c.word.end());
  }
  // A session without a lexicon answers -1, which keeps it apart from 0, "not refused".
  PpSession none{};
  EXPECT_EQ(lex_lookup_small_refused(&none, u16z(u"barbour").data()), -1);
}

TEST_F(LookupTest, FrenchElision) {
  std::vector<std::u16string> words = with_fill({u"l'", u"homme", u"cat"});
  open(3, "frn.ytr", words);
  EXPECT_EQ(look(u"l'homme").first, 7);
  EXPECT_EQ(look(u"l'chat").first, 1) << "only the codes after the first are counted";
}

TEST_F(LookupTest, GermanCompounds) {
  // The flag 1 allows compounds: "haustür" is 4 + 3 codes and "haustürtor" 4 + 3 + 3. The list
  // holds "iii", so "IIII" has a long partial match and still must not reach 4.
  open(2, "grm.ytr", with_fill({u"haus", u"tür", u"tor", u"in", u"iii"}), 1);
  EXPECT_EQ(look(u"haustür").first, 7);
  EXPECT_EQ(look(u"haustürtor").first, 10) << "three words";
  EXPECT_NE(look(u"haustür.").first, 8) << "the split runs over the trimmed word";
  EXPECT_NE(look(u"hausxtür").first, 8);
  EXPECT_LT(look(u"IIII").first, 4) << "strokes are never split into compounds";
}

TEST_F(LookupTest, CompoundsNeedTheDictionaryFlag) {
  open(2, "grm.ytr", with_fill({u"haus", u"tür"}), 0);
  EXPECT_EQ(look(u"haustür").first, 3) << "h, then a, u, s matched; no word end at the string's end";
}

TEST_F(LookupTest, UntrustedAndMissingDictionaries) {
  // A fallback dictionary gives count 0 even for "cat", which it holds; no lexicon at all gives
  // -1. The score is 255 in both cases.
  open(1, "eng.ytr", {u"cat", u"cut"});  // too few sections: a fallback dictionary
  const int ready = lex_ready(s_);
  EXPECT_GT(ready, 1);
  EXPECT_EQ(look(u"cat").first, 0);
  EXPECT_EQ(look(u"cat").second, 255);
  PpSession none{};
  uint8_t score = 0;
  const auto w = u16z(u"cat");
  EXPECT_EQ(lex_ready(&none), 0);
  EXPECT_EQ(lex_lookup_word(&none, w.data(), &score), -1);
  EXPECT_EQ(score, 255);
}

TEST_F(LookupTest, MatchScoresByLength) {
  open(1, "eng.ytr", with_fill({u"cat"}));
  PpSessionRecord *r = lock(s_);
  ASSERT_NE(r, nullptr);
  const int expected[] = {255, 239, 223, 207, 191, 143, 95, 47, 0, 0};
  // The first four matches take 16 each off 255 (down to 191), the next three 48 each (down to
  // 47), and from eight on the score is 0.
  for (int m = 0; m < 10; ++m) EXPECT_EQ(lex_match_score(s_, 0, m), expected[m]) << m;
  EXPECT_EQ(lex_match_score(s_, 4, 2), 255);
  unlock(s_);
}

}  // namespace
