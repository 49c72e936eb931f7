// Reading language data files: the pair table at session creation, dictionaries with their
// sections, word values and trigram tables, the fallback to the language-0 file, and damaged or
// truncated files, which load nothing and leave no block behind.
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/tests/lex_test_support.h"

namespace {

const std::vector<std::u16string> kWords = {u"cat", u"cut", u"cuts", u"dog", u"egg", u"fig", u"gnu", u"hat",
                                            u"ink", u"jam", u"kit", u"lap", u"mud", u"nut"};

class LexLoadTest : public LexTest {
 protected:
  void put(const std::string &name, const std::vector<uint8_t> &bytes) { host_.files[name] = bytes; }
  bool warned(int code) const { return ErrorLog::contains(MOD_POSTPROC, 0, code); }
  int flags(PpSession *s) {
    const int f = lock(s)->flags;
    unlock(s);
    return f;
  }
};

TEST_F(LexLoadTest, LoadsPairsSectionsAndOptions) {
  ytr::FileSpec spec = spec_with_words(1, kWords);
  spec.options = 0x10;
  spec.flag = 1;
  spec.pairs = {{'t', 'h', 200, 3}, {'a', 'b', 1, 2}, {0x100, 'a', 5, 5}};
  put("eng.ytr", file_bytes(spec));
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  PpSessionRecord *r = lock(s);
  EXPECT_EQ(r->flags & (PPF_LEXICON | PPF_NO_LEXICON | PPF_PAIR_TABLE | PPF_FALLBACK_LEXICON),
            PPF_LEXICON | PPF_PAIR_TABLE);
  ASSERT_EQ(r->pair_count, 3u);
  const auto *pairs = static_cast<const PairEntry *>(r->pairs);
  EXPECT_EQ(pairs[0].first, 0x100);  // low byte 0x00 sorts first
  EXPECT_EQ(pairs[1].first, 'a');
  EXPECT_EQ(pairs[2].value1, 200);
  EXPECT_EQ(r->dictionary_count, 1);
  LexState *st = lex_state(s);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->option_word, 0x10);
  const WordDictionary &d = st->slots[0];
  EXPECT_EQ(d.type, 1);
  EXPECT_EQ(d.flag, 1);
  for (const auto &[code, words] : spec.sections) {
    const DictSection *sec = d.sections[code];
    ASSERT_NE(sec, nullptr) << code;
    ASSERT_EQ(sec->count, words.size());
    EXPECT_EQ(sec->bound, sec->count);
    EXPECT_EQ(sec->second_header, words.size() + 2);
    EXPECT_EQ(0, std::memcmp(sec->words, words.data(), 2 * words.size())) << "deciphered words " << code;
    EXPECT_EQ(sec->words[sec->count], 0);
    EXPECT_EQ(sec->words[sec->count + 1], 0);
  }
  EXPECT_EQ(d.sections['b'], nullptr);
  unlock(s);
  pp_session_destroy(s);
}

TEST_F(LexLoadTest, MissingFileFallsBackToLanguageZero) {
  // Neither file: no lexicon.
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(warned(0x1000));
  EXPECT_EQ(flags(s) & (PPF_NO_LEXICON | PPF_LEXICON | PPF_PAIR_TABLE), PPF_NO_LEXICON);
  lock(s);
  EXPECT_EQ(lex_no_language_data(s), 0);
  unlock(s);
  pp_session_destroy(s);
  // A file shorter than 4 bytes counts as missing; the language-0 file is taken instead.
  put("eng.ytr", {0, 1, 0});
  put("nop.ytr", file_bytes(spec_with_words(0, kWords)));
  ErrorLog::clear();
  s = create(1);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(warned(0x1000));
  EXPECT_EQ(flags(s) & (PPF_NO_LEXICON | PPF_LEXICON | PPF_FALLBACK_LEXICON), PPF_LEXICON | PPF_FALLBACK_LEXICON);
  lock(s);
  EXPECT_EQ(lex_no_language_data(s), 1) << "the language-0 file is a \"nop\" file";
  unlock(s);
  pp_session_destroy(s);
}

TEST_F(LexLoadTest, NoPairsReadsTheTableAtOffset24) {
  ytr::FileSpec spec = spec_with_words(1, kWords);
  spec.pairs.clear();
  spec.table.assign(1792, 0);
  spec.table[0] = 0xAB;
  spec.table[1791] = 0xCD;
  put("eng.ytr", file_bytes(spec));
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(flags(s) & (PPF_PAIR_TABLE | PPF_LEXICON), PPF_LEXICON);
  lock(s);
  EXPECT_EQ(lex_state(s)->slots[0].table[0], 0xAB);
  EXPECT_EQ(lex_state(s)->slots[0].table[1791], 0xCD);
  unlock(s);
  pp_session_destroy(s);
}

TEST_F(LexLoadTest, TruncatedFilesAreRefusedWithTheirWarning) {
  ytr::FileSpec spec = spec_with_words(1, kWords);
  spec.pairs = {{'a', 'b', 1, 1}, {'b', 'c', 1, 1}};
  const std::vector<uint8_t> whole = file_bytes(spec);
  const struct {
    size_t length;
    int warning;
  } cases[] = {{5, 0x1003}, {17, 0x1003}, {18, 0x1004}, {19, 0x1004}, {20, 0x1005}, {21, 0x1006},
               {23, 0x1007}, {30, 0x1008}, {36, 0x1009}, {36 + 1791, 0x1009}, {36 + 1792 + 100, 0x100A}};
  for (const auto &c : cases) {
    put("eng.ytr", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(c.length)));
    ErrorLog::clear();
    PpSession *s = create(1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(warned(c.warning)) << c.length;
    EXPECT_EQ(flags(s) & (PPF_NO_LEXICON | PPF_LEXICON), PPF_NO_LEXICON) << c.length;
    pp_session_destroy(s);
  }
  // Cut inside the sections: the load fails without a warning of its own.
  put("eng.ytr", std::vector<uint8_t>(whole.begin(), whole.end() - 8));
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(flags(s) & (PPF_NO_LEXICON | PPF_LEXICON), PPF_NO_LEXICON);
  lock(s);
  EXPECT_EQ(lex_state(s)->slots[0].sections['c'], nullptr) << "a failed load keeps no section";
  unlock(s);
  pp_session_destroy(s);
}

TEST_F(LexLoadTest, DamagedSectionsAreRefused) {
  const std::vector<std::vector<uint16_t>> damaged = {
      {0x0800 | 'c', 99},                     // a child beyond the section
      {0x0800 | 'c', 2, 0x0800 | 'a', 2},     // a cycle
      {0x3800 | 'c', 1},                      // a counted list past the end
      {'c', 2, 0x8000 | 'a', 0},              // a 0-ended list without its end
  };
  for (const auto &words : damaged) {
    ytr::FileSpec spec = spec_with_words(1, kWords);
    spec.sections['c'] = words;
    put("eng.ytr", file_bytes(spec));
    ErrorLog::clear();
    PpSession *s = create(1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(warned(LEX_WARN_DAMAGED_SECTION));
    EXPECT_EQ(flags(s) & (PPF_NO_LEXICON | PPF_LEXICON), PPF_NO_LEXICON);
    pp_session_destroy(s);
  }
  // A section count beyond the 16-bit index room.
  ytr::FileSpec spec = spec_with_words(1, kWords);
  spec.sections['c'] = std::vector<uint16_t>(LEX_SECTION_MAX_WORDS + 1, 0);
  spec.sections['c'][0] = 'c';
  put("eng.ytr", file_bytes(spec));
  ErrorLog::clear();
  PpSession *s = create(1);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(warned(LEX_WARN_DAMAGED_SECTION));
  pp_session_destroy(s);
}

TEST(LexSectionSound, ChildrenBeforeTheirParentAreCheckedToo) {
  // Each section is followed by the two zero words a loaded section has. A node shared by
  // several parents, or lying before its parent, is sound unless it leads round again.
  struct Case {
    std::vector<uint16_t> words;
    int sound;
  } const cases[] = {
      {{0x0800 | 'c', 2, 0x0800 | 'a', 4, 't', 0}, 1},           // every child after its node
      {{0x0800 | 'c', 4, 'a', 0, 0x0800 | 't', 2}, 1},           // a leaf before its parent
      {{0x1000 | 'c', 3, 5, 'a', 0, 0x0800 | 't', 3}, 1},        // a node shared by two parents
      {{0x0800 | 'c', 4, 0x0800 | 'a', 4, 0x0800 | 't', 2}, 0},  // a cycle through a node before
      {{0x0800 | 'c', 4, 'a', 9, 0x0800 | 't', 2}, 0},           // a node before: a child beyond the end
      {{0x0800 | 'c', 4, 0x3800 | 'a', 0, 0x0800 | 't', 2}, 0},  // a node before: a counted list past the end
      {{0x0800 | 'c', 4, 'a', 0, 'b', 2}, 0},                    // a 0-ended list without its end
  };
  for (const Case &c : cases) {
    std::vector<uint16_t> words = c.words;
    const int m = static_cast<int>(words.size());
    words.insert(words.end(), {0, 0});
    EXPECT_EQ(lex_section_sound(words.data(), m), c.sound) << "case " << (&c - cases);
  }
}

TEST_F(LexLoadTest, DeepSectionsAreCheckedToTheirEnd) {
  // A chain of nodes far deeper than any word: sound as it stands, damaged when its last node
  // leads back to its second.
  constexpr int kDepth = 300;
  std::vector<uint16_t> chain;
  for (int i = 0; i + 1 < kDepth; ++i) chain.insert(chain.end(), {0x0800 | 'c', static_cast<uint16_t>(2 * i + 2)});
  chain.insert(chain.end(), {'c', 0});
  for (bool cycle : {false, true}) {
    ytr::FileSpec spec = spec_with_words(1, kWords);
    spec.sections['c'] = chain;
    if (cycle) {
      spec.sections['c'][2 * (kDepth - 1)] = 0x0800 | 'c';
      spec.sections['c'][2 * (kDepth - 1) + 1] = 2;
    }
    put("eng.ytr", file_bytes(spec));
    ErrorLog::clear();
    PpSession *s = create(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(warned(LEX_WARN_DAMAGED_SECTION), cycle);
    EXPECT_EQ(flags(s) & PPF_NO_LEXICON, cycle ? PPF_NO_LEXICON : 0);
    pp_session_destroy(s);
  }
}

TEST_F(LexLoadTest, TrailerSectionsAndTheirEnd) {
  ytr::FileSpec spec = spec_with_words(1, kWords);
  // No trailer byte at all: loads.
  spec.trailer = false;
  put("eng.ytr", file_bytes(spec));
  PpSession *s = create(1);
  EXPECT_EQ(flags(s) & PPF_LEXICON, PPF_LEXICON);
  pp_session_destroy(s);
  // 0x22: word values (25 words make 2 records), then the trigram section.
  spec.trailer = true;
  spec.word_values = true;
  spec.values.assign(25, 0);
  spec.values[0] = 'c';
  spec.values[9] = 77;
  spec.word_list = true;
  spec.trigrams = {{{'c', 'a', 't'}, 40, 0}, {{'c', 'u', 't'}, 0, 0}};
  put("eng.ytr", file_bytes(spec));
  s = create(1);
  ASSERT_EQ(flags(s) & PPF_LEXICON, PPF_LEXICON);
  lock(s);
  LexState *st = lex_state(s);
  EXPECT_EQ(st->slots[0].value_records, 2u);
  EXPECT_EQ(st->value_dictionaries, 1);
  EXPECT_EQ(st->slots[0].trigram_count, 2);
  unlock(s);
  pp_session_destroy(s);
  // The trigram section must end with "i", hold 11-byte records and 1,024 buckets.
  std::vector<uint8_t> bytes = file_bytes(spec);
  bytes.back() = 'x';
  put("eng.ytr", bytes);
  ErrorLog::clear();
  s = create(1);
  EXPECT_TRUE(warned(0x100B));
  EXPECT_EQ(flags(s) & (PPF_NO_LEXICON | PPF_LEXICON | PPF_TRIGRAMS_LOCKED), PPF_NO_LEXICON);
  pp_session_destroy(s);
  bytes = file_bytes(spec);
  const size_t p = bytes.size() - 1 - 4 * 1024 - 2 * 11 - 5;  // the "p" section's header
  ASSERT_EQ(bytes[p - 1], 'p');
  for (int field : {2, 3}) {  // record size byte, then the bucket count's high byte
    std::vector<uint8_t> bad = bytes;
    bad[p + static_cast<size_t>(field)] ^= 0x01;
    put("eng.ytr", bad);
    ErrorLog::clear();
    s = create(1);
    EXPECT_TRUE(warned(0x100B)) << field;
    pp_session_destroy(s);
  }
}

TEST_F(LexLoadTest, FewSectionsAboveDigitsMakeAFallbackDictionary) {
  put("eng.ytr", file_bytes(spec_with_words(1, {u"0", u"12", u"abc", u"bcd"})));
  PpSession *s = create(1);
  EXPECT_EQ(flags(s) & (PPF_LEXICON | PPF_FALLBACK_LEXICON), PPF_LEXICON | PPF_FALLBACK_LEXICON);
  pp_session_destroy(s);
}

TEST_F(LexLoadTest, NamedSessionsAndFurtherLanguages) {
  put("mine.ytr", file_bytes(spec_with_words(3, kWords)));
  put("eng.ytr", file_bytes(spec_with_words(1, kWords)));
  PpSession *s = pp_session_create_named(&table_, "mine.ytr");
  ASSERT_NE(s, nullptr);
  pp_session_add_language(s, 1, nullptr);
  lock(s);
  EXPECT_EQ(s->record->language, 3);
  EXPECT_EQ(s->record->dictionary_count, 2);
  EXPECT_EQ(lex_state(s)->slots[0].type, 3);
  EXPECT_EQ(lex_state(s)->slots[1].type, 1);
  EXPECT_NE(lex_state(s)->slots[1].sections['c'], nullptr);
  unlock(s);
  pp_session_destroy(s);
}

TEST_F(LexLoadTest, EveryAllocationFailureLeavesNothingBehind) {
  ytr::FileSpec spec = spec_with_words(1, kWords);
  spec.word_list = true;
  spec.trigrams = {{{'c', 'a', 't'}, 40, 0}};
  put("eng.ytr", file_bytes(spec));
  const int baseline = host_.live;
  for (int n = 1; n < 400; ++n) {
    host_.alloc_calls = 0;
    host_.fail_alloc_at = n;
    PpSession *s = create(1);
    host_.fail_alloc_at = -1;
    if (s != nullptr) pp_session_destroy(s);
    ASSERT_EQ(host_.live, baseline) << "allocation " << n;
    if (s != nullptr && host_.alloc_calls < n) break;  // no allocation failed any more
  }
}

TEST_F(LexLoadTest, LockingKeepsTheSectionsReadable) {
  put("eng.ytr", file_bytes(spec_with_words(1, kWords)));
  PpSession *s = create(1);
  lock(s);
  const DictSection *before = lex_state(s)->slots[0].sections['c'];
  lex_lock_all(s);
  lex_lock_all(s);
  lex_unlock_all(s);
  lex_unlock_all(s);
  lex_unlock_all(s);  // one too many: ignored
  const DictSection *after = lex_state(s)->slots[0].sections['c'];
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(before, after);
  EXPECT_EQ(after->words[0] & 0x7FF, 'c');
  unlock(s);
  pp_session_destroy(s);
}

}  // namespace
