// Pair and trigram tables of the language data file and the context scores read from them.
#include <cstring>

#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/tests/lex_test_support.h"
#include "engine/lexicon/word_lists.h"
#include "engine/lexicon/ytr_format.h"

namespace {

const std::vector<std::u16string> kWords = {u"cat", u"dog", u"egg", u"fig", u"gnu", u"hat",
                                            u"ink", u"jam", u"kit", u"lap", u"mud", u"nut"};

// Fixture around one session: open() leaves s_ with its record and trigram tables locked, the
// helpers and tests work on it, and TearDown undoes the locks. A test calls open() once, as a
// second call would overwrite s_ without releasing the first session.
class WordListsTest : public LexTest {
 protected:
  // A session of `language` whose file holds pairs and trigrams; record and tables locked, the
  // trigram tables locked, the allowed codes those of a Latin page.
  PpSession *open(int language, const char *name) {
    ytr::FileSpec spec = spec_with_words(static_cast<uint16_t>(language), kWords);
    // The values pick out edge cases: (t, h) sums to 210, (h, e) is present with 0 + 0, (h, e, s)
    // is present with score 0, and (e, s, 0) is the key that a text of two codes produces.
    spec.pairs = {{'t', 'h', 200, 10}, {'h', 'e', 0, 0}, {'e', 's', 30, 40}};
    spec.word_list = true;
    spec.trigrams = {{{'t', 'h', 'e'}, 90, 0}, {{'h', 'e', 's'}, 0, 0}, {{'e', 's', 0}, 20, 0}, {{'t', 'h', 't'}, 5, 0}};
    host_.files[name] = file_bytes(spec);
    s_ = create(language);
    EXPECT_NE(s_, nullptr);
    PpSessionRecord *r = lock(s_);
    std::memset(r->allowed, 0, PP_CODES);
    for (int c = 32; c < 383; ++c) r->allowed[c] = 1;
    // The record has to be locked first: wordlists_lock returns at once without s->record, and it
    // sets its flag there.
    wordlists_lock(s_);
    return s_;
  }
  // Undoes open() in reverse, since wordlists_unlock also needs the record. A test that never
  // calls open() leaves s_ null and skips this.
  void TearDown() override {
    if (s_ != nullptr) {
      wordlists_unlock(s_);
      unlock(s_);
      pp_session_destroy(s_);
    }
    LexTest::TearDown();
  }
  int pair(uint16_t x, uint16_t y, int *misses = nullptr) {
    const uint16_t p[2] = {x, y};
    int m = 0;
    return pair_table_score(s_, p, misses != nullptr ? misses : &m);
  }
  // word_ngram_score reads only line_text from the record, so the cells can stay empty.
  int text_score(const std::u16string &text) {
    LineRecord *rec = new LineRecord{};
    const auto t = u16z(text);
    std::memcpy(rec->line_text, t.data(), 2 * t.size());
    const int v = word_ngram_score(s_, rec);
    delete rec;
    return v;
  }
  PpSession *s_ = nullptr;
};

TEST_F(WordListsTest, PairScoresFromRulesAndTable) {
  open(1, "eng.ytr");
  int misses = 0;
  EXPECT_EQ(pair('t', 'h', &misses), 210);
  EXPECT_EQ(pair('T', 'H', &misses), 210) << "codes fold to small letters";
  EXPECT_EQ(pair('h', 'e', &misses), 1) << "a found pair scores at least 1";
  EXPECT_EQ(misses, 0);
  // No rule covers (q, x) and the table lacks it, so the count goes from 0 to 1.
  EXPECT_EQ(pair('q', 'x', &misses), 0);
  EXPECT_EQ(misses, 1);
  const struct {
    uint16_t x, y;
    int score;
  } rules[] = {{'a', '/', 255}, {'(', 'a', 255}, {'\'', '\'', 255}, {'\'', 's', 255}, {'\'', 'S', 255},
               {',', ',', 255}, {',', 'a', 0},   {'.', '.', 128},   {'a', '.', 255}, {'a', '"', 255},
               {'a', 187, 255}, {'a', '-', 255}};
  for (const auto &r : rules) EXPECT_EQ(pair(r.x, r.y), r.score) << r.x << " " << r.y;
}

TEST_F(WordListsTest, ApostropheSIsEnglishOnly) {
  open(2, "grm.ytr");
  // The rule gives 0 outside English, the search then finds no such pair, and the result stays 0.
  EXPECT_EQ(pair('\'', 's'), 0);
  EXPECT_EQ(pair('"', 's'), 255) << "other opening marks before a letter";
  EXPECT_EQ(pair('\'', '\''), 255);
}

TEST_F(WordListsTest, TrigramHashAndRules) {
  EXPECT_EQ(trigram_hash(0, 0, 0), 0);
  // 46341 squared is 2147488281, which wraps to -2147479015; divided by 2048 toward zero that is
  // -1048573, whose low 10 bits are 3. An arithmetic right shift rounds down and would end in 2.
  EXPECT_EQ(trigram_hash(46341, 0, 0), 3) << "h * h wraps to a negative product";
  EXPECT_EQ(trigram_hash('t', 'h', 'e'), ytr_trigram_hash('t', 'h', 'e'));
  open(1, "eng.ytr");
  EXPECT_EQ(triple_rule(s_, '.', '.', '.'), 255);
  EXPECT_EQ(triple_rule(s_, ',', ',', ','), 128);
  EXPECT_EQ(triple_rule(s_, 'I', '\'', 'm'), 64);
  EXPECT_EQ(triple_rule(s_, '1', '2', '3'), 255);
  EXPECT_EQ(triple_rule(s_, 'a', '/', 'b'), 1);
  EXPECT_EQ(triple_rule(s_, '(', 't', 'h'), 210) << "an opening mark before a pair";
  EXPECT_EQ(triple_rule(s_, '(', 'q', 'x'), 0);
  EXPECT_EQ(triple_rule(s_, 'n', '\'', 's'), 64);
  // 0 stands for no rule, which sends trigram_score on to the table.
  EXPECT_EQ(triple_rule(s_, 'a', 'b', 'c'), 0);
}

TEST_F(WordListsTest, TrigramScoresAndWordScores) {
  open(1, "eng.ytr");
  int misses = 0;
  const auto the = u16z(u"the");
  EXPECT_EQ(trigram_score(s_, the.data(), &misses, 0), 90);
  const auto hes = u16z(u"HES");
  EXPECT_EQ(trigram_score(s_, hes.data(), &misses, 0), 1) << "found with score 0";
  const auto xyz = u16z(u"xyz");
  EXPECT_EQ(trigram_score(s_, xyz.data(), &misses, 0), 0);
  EXPECT_EQ(misses, 1);
  const auto a1b = u16z(u"a1b");
  // The mixed triple overwrites the count of 1 with -1, the mark that makes word_ngram_score give
  // up.
  EXPECT_EQ(trigram_score(s_, a1b.data(), &misses, 0), 0);
  EXPECT_EQ(misses, -1) << "letters and digits together";
  // Word scores divide by the number of triples less one.
  EXPECT_EQ(text_score(u"t"), 1);
  EXPECT_EQ(text_score(u""), 0);
  EXPECT_EQ(text_score(u"es"), 20) << "a two-code text is the triple (e, s, 0)";
  EXPECT_EQ(text_score(u"thes"), 90 + 1) << "two triples summed and divided by 1";
  EXPECT_EQ(text_score(u"the"), 90);
  EXPECT_EQ(text_score(u"1th"), 0) << "a triple with letters and digits voids the score";
  // Without locked tables nothing scores.
  wordlists_unlock(s_);
  EXPECT_EQ(trigram_score(s_, the.data(), &misses, 0), 0);
  wordlists_lock(s_);
  EXPECT_NE(s_->record->flags & PPF_TRIGRAMS_LOCKED, 0);
}

TEST_F(WordListsTest, CellPlausibility) {
  open(1, "eng.ytr");
  LineRecord *rec = new LineRecord{};
  const char16_t *texts[] = {u"t", u"h", u"e", u"9", u"9"};
  for (int i = 0; i < 5; ++i) {
    rec->cells[i].entry = static_cast<uint16_t>(i);
    rec->cells[i].text[0] = texts[i][0];
  }
  // cell_at refuses indexes from cell_count up, so with a count of 0 the checks below would all
  // return 0.
  rec->cell_count = 5;
  EXPECT_EQ(cells_pair_plausible(s_, rec, 0, 1), 1);
  EXPECT_EQ(cells_pair_plausible(s_, rec, 3, 4), 1) << "digits";
  EXPECT_EQ(cells_triple_plausible(s_, rec, 0, 1, 2), 1) << "the key (x, y1, x) for a one-code middle";
  rec->cells[1].text[1] = 'e';  // a two-code middle: the key (t, h, e)
  EXPECT_EQ(cells_triple_plausible(s_, rec, 0, 1, 2), 1);
  rec->cells[1].text[1] = 'x';  // (t, h, x) is not in the table
  EXPECT_EQ(cells_triple_plausible(s_, rec, 0, 1, 2), 0);
  rec->cells[1].text[1] = 0;
  // The middle cell is a plain h again, so the pair tested next is (h, q), which the table lacks.
  rec->cells[2].text[0] = 'q';
  EXPECT_EQ(cells_pair_plausible(s_, rec, 1, 2), 0);
  delete rec;
}

}  // namespace
