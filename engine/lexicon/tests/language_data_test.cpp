// The language data files the build makes (tools/ytr) read through the engine: every file loads
// as a trusted dictionary without a report, every word the generator kept is a full match of the
// word lookup, and English, German and French selected as recognition languages answer for
// common words.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/interface/lyn832.h"
#include "engine/interface/pp_binding.h"
#include "engine/interface/session.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/postproc/pp_module.h"

namespace {

const std::string kData = std::string(QUILLORA_BINARY_DIR) + "/data/";
const std::string kKept = std::string(QUILLORA_BINARY_DIR) + "/tools/ytr/kept/";

bool exists(const std::string &path) { return std::ifstream(path).good(); }

std::u16string from_utf8(const std::string &s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned code = c;
    int extra = 0;
    if (c >= 0xE0) {
      code = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      code = c & 0x1F;
      extra = 1;
    }
    for (int k = 1; k <= extra && i + static_cast<size_t>(k) < s.size(); ++k)
      code = code << 6 | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(static_cast<char16_t>(code));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// A word's codes with the zero that ends them, as the look-ups take them.
std::vector<uint16_t> zero_ended(const std::u16string &word) {
  std::vector<uint16_t> w(word.begin(), word.end());
  w.push_back(0);
  return w;
}

class LanguageDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::clear();
    ASSERT_LT(kData.size(), static_cast<size_t>(DATA_FOLDER_ROOM)) << "the build folder's path is too long";
    session_ = lyn7_init(nullptr, kData.c_str(), nullptr, ErrorLog::record, nullptr);
    ASSERT_NE(session_, nullptr);
    ErrorLog::clear();
  }
  void TearDown() override { EXPECT_EQ(lyn7_upset(), 0); }
  int lookup(PpSession *ls, const std::u16string &word, uint8_t *score = nullptr) {
    uint8_t s = 0;
    return lex_lookup_word(ls, zero_ended(word).data(), score != nullptr ? score : &s);
  }
  struct WordAnswer {
    const char16_t *word;
    int answer;
  };
  // Asks `look` about each word in the two English languages, which carry word values, and
  // expects its answer; German, without values, answers 0 for each of `none`.
  void expect_answers(int (*look)(PpSession *, const uint16_t *), const std::vector<WordAnswer> &cases,
                      const std::vector<std::u16string> &none) {
    for (const int language : {1, 6}) {
      PpSession *ls = pp_language_create(session_, language);
      ASSERT_NE(ls, nullptr);
      for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(look(ls, zero_ended(cases[k].word).data()), cases[k].answer) << language << " " << k;
      pp_language_free(session_, ls);
    }
    PpSession *ls = pp_language_create(session_, 2);
    ASSERT_NE(ls, nullptr);
    for (const auto &word : none) EXPECT_EQ(look(ls, zero_ended(word).data()), 0) << "German";
    pp_language_free(session_, ls);
  }
  EngineSession *session_ = nullptr;
};

TEST_F(LanguageDataTest, EnglishGermanAndFrenchAnswerForCommonWords) {
  // Selecting a language also loads the recognition data of its script; without it the language
  // session is made as set_lyn_language makes it.
  const bool selectable = resource_find("ocr", "latin") != nullptr;
  const struct {
    int language;
    std::vector<std::u16string> words;
  } cases[] = {
      // "it" and "he" lead on to "it'll" and "he'd": the possessive ending still follows them.
      // English holds both spellings ("color", "colour").
      {1, {u"the", u"house", u"information", u"Washington", u"don't", u"cat's", u"well-known", u"Houses.", u"It's",
           u"he's", u"color", u"colour", u"harbour", u"behaviour"}},
      {2, {u"und", u"Haus", u"Straße", u"Häuser", u"Bundesrepublik", u"Haustür"}},
      {3, {u"le", u"maison", u"été", u"aujourd'hui", u"l'homme", u"qu'il", u"Français"}},
  };
  for (const auto &c : cases) {
    PpSession *ls = nullptr;
    if (selectable) {
      ASSERT_EQ(set_lyn_language(session_, c.language), 0) << c.language;
      ls = engine_globals()->language_session;
    } else {
      ls = pp_language_create(session_, c.language);
    }
    ASSERT_NE(ls, nullptr);
    EXPECT_EQ(lex_ready(ls), 1) << c.language;
    for (const auto &w : c.words) {
      uint8_t score = 255;
      EXPECT_EQ(lookup(ls, w, &score), static_cast<int>(w.size())) << c.language << " " << w.size();
      EXPECT_LT(score, 255);
    }
    EXPECT_LT(lookup(ls, u"qxzvw"), 5) << c.language;
    if (!selectable) pp_language_free(session_, ls);
  }
  for (const auto &r : ErrorLog::reports())
    EXPECT_NE(std::get<1>(r), SEV_ERROR) << std::hex << std::get<0>(r) << " " << std::get<2>(r);
}

TEST_F(LanguageDataTest, EnglishWordValuesRankCommonWordsAboveRareOnes) {
  auto value = [](PpSession *ls, const std::u16string &word) {
    std::vector<uint16_t> w(word.begin(), word.end());
    w.push_back(0);
    return lex_lookup_value(ls, w.data());
  };
  // Each pair: a common word and a rarer one the same print reads alike.
  const std::pair<std::u16string, std::u16string> pairs[] = {
      {u"free", u"flee"}, {u"but", u"bot"}, {u"little", u"tittle"}, {u"report", u"capon"}, {u"will", u"wifi"}};
  for (const int language : {1, 6}) {
    PpSession *ls = pp_language_create(session_, language);
    ASSERT_NE(ls, nullptr);
    for (const auto &[common, rare] : pairs) {
      EXPECT_GT(value(ls, common), value(ls, rare)) << language << " " << common.size();
      EXPECT_GT(value(ls, common), 0);
    }
    // Case and the marks around a word do not matter; longer words and other codes are not looked up.
    EXPECT_EQ(value(ls, u"(The,"), value(ls, u"the"));
    EXPECT_EQ(value(ls, u"\"Little"), value(ls, u"little"));
    EXPECT_EQ(value(ls, u"something"), 0);
    EXPECT_EQ(value(ls, u"l1ttle"), 0);
    EXPECT_EQ(value(ls, u""), 0);
    pp_language_free(session_, ls);
  }
  // A language without values answers 0.
  PpSession *ls = pp_language_create(session_, 2);
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(value(ls, u"und"), 0);
  pp_language_free(session_, ls);
}

TEST_F(LanguageDataTest, EnglishShortWordsWithoutValuesAreRare) {
  // Letters, abbreviations and names the lists hold against the common words misread as them. A
  // language without values calls nothing rare.
  expect_answers(lex_lookup_rare_short,
                 {
                     {u"m", 1},   {u"K", 1},   {u"fl", 1},  {u"wt", 1},  {u"bot", 1}, {u"hem", 1},      {u"a", 0},
                     {u"I", 0},   {u"on", 0},  {u"is", 0},  {u"but", 0}, {u"sun", 0}, {u"(m,", 1},      {u"\"On", 0},
                     {u"cot", 1}, {u"rims", 0}, {u"fl1", 0}, {u"", 0},   {u"sm.", 1}, {u"heartily", 0},
                 },
                 {u"m"});
}

TEST_F(LanguageDataTest, EnglishWordsOfUpToEightLettersWithoutValuesAreUnvalued) {
  // Rarer words the lists hold, of any length the values cover, against common ones; longer words
  // and other codes are not looked up. A language without values calls nothing unvalued.
  expect_answers(lex_lookup_unvalued,
                 {
                     {u"m", 1},        {u"fl", 1},     {u"rims", 1},      {u"finis", 1},     {u"tittle", 1},
                     {u"heartily", 1}, {u"(Flee,", 1}, {u"I", 0},         {u"the", 0},       {u"little", 0},
                     {u"report", 0},   {u"\"Will", 0}, {u"something", 0}, {u"ancillary", 0}, {u"l1ttle", 0},
                     {u"", 0},
                 },
                 {u"m", u"finis"});
}

struct Built {
  const char *code;
  int language;
  int every;  // look up every n-th kept word
};

class EveryFileTest : public LanguageDataTest, public ::testing::WithParamInterface<Built> {};

TEST_P(EveryFileTest, LoadsTrustedAndFindsItsKeptWords) {
  const Built b = GetParam();
  const std::string file = kData + b.code + ".ytr";
  ASSERT_TRUE(exists(file)) << file << " was not made (its word list is not installed)";
  PpSession *ls = pp_language_create(session_, b.language);
  ASSERT_NE(ls, nullptr);
  PpSessionRecord *r = pp_record_lock(ls);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->flags & (PPF_LEXICON | PPF_NO_LEXICON | PPF_FALLBACK_LEXICON | PPF_PAIR_TABLE),
            PPF_LEXICON | PPF_PAIR_TABLE);
  const LexState *st = lex_state(ls);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->slots[0].type, b.language);
  EXPECT_GT(st->slots[0].trigram_count, 0);
  pp_record_unlock(ls);
  EXPECT_TRUE(ErrorLog::reports().empty());

  std::ifstream kept(kKept + b.code + ".kept");
  ASSERT_TRUE(kept.good());
  std::string line;
  int n = 0, checked = 0, missed = 0;
  std::u16string first_missed;
  const bool elision = b.language == 3 || b.language == 5 || b.language == 43;
  while (std::getline(kept, line)) {
    if (n++ % b.every != 0) continue;
    const std::u16string w = from_utf8(line.substr(line.find('\t') + 1));
    if (w.empty() || w[0] == u'\'' || w[0] == u'-') continue;
    // An elided word stored whole behind an elision that is a word of its own cannot be reached
    // (the searches never cross a word end at an apostrophe).
    const size_t q = w.find(u'\'');
    if (elision && q != std::u16string::npos && q + 1 < w.size()) continue;
    ++checked;
    if (lookup(ls, w) != static_cast<int>(w.size())) {
      if (missed++ == 0) first_missed = w;
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_EQ(missed, 0) << "first missed word of " << first_missed.size() << " codes";
  pp_language_free(session_, ls);
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryFileTest,
                         ::testing::Values(Built{"eng", 1, 1}, Built{"grm", 2, 1}, Built{"frn", 3, 1},
                                           Built{"spn", 4, 1}, Built{"itl", 5, 1}, Built{"brt", 6, 7},
                                           Built{"swd", 7, 7}, Built{"dan", 8, 7}, Built{"nrw", 9, 11},
                                           Built{"dut", 10, 7}, Built{"prt", 11, 7}, Built{"brz", 12, 7},
                                           Built{"pol", 20, 23}, Built{"ukr", 34, 23}, Built{"bul", 36, 23},
                                           Built{"cat", 43, 11}, Built{"nyn", 50, 11}, Built{"rus", 32, 23},
                                           Built{"grk", 17, 13}, Built{"cze", 18, 29}, Built{"rom", 21, 23}),
                         [](const auto &info) { return std::string(info.param.code); });

}  // namespace
