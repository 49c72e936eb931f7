// The variant choice by trigrams on a session with the English language data made by the build: a
// stroke read "I" inside a small-letter word becomes "l" ("fiIm" -> "film"); a reading that stands
// for the small i takes the shape's "i", or its "I" after capitals; the recogniser's valued
// reading wins over a far better scored one only while the latter has under an eighth of its
// value; the first cell, a shape read "I" first and lines with the blocking flags are left alone;
// a letter triple counts only before the text's last code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/interface/host_services.h"
#include "engine/lexicon/word_lists.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/tests/line_test_support.h"
#include "engine/postproc/variant_choice.h"

namespace {

// Shapes: the strokes "l", "I", "1" as a short list; the same with "I" first; "l", "I" and "i";
// "l" and "t"; "1" and "I"; then the small and capital letters.
enum { kStroke, kStrokeIFirst, kStrokeOrI, kStrokeOrT, kOneOrI, kSmall, kCapital = kSmall + 26 };

// The English language data file, served to the session as the only file there is.
struct EnglishFile {
  static std::vector<uint8_t> bytes;
  static size_t at;
  static int open(int kind, int, const char *name) {
    if (kind != FILE_LANGUAGE_DATA || name == nullptr || std::string(name) != "eng.ytr") return 0;
    at = 0;
    return 1;
  }
  static int close(int file) { return file == 1 ? 0 : -1; }
  static long read(void *buffer, long count, int file) {
    if (file != 1 || count < 0) return -1;
    const size_t got = std::min(static_cast<size_t>(count), bytes.size() - at);
    std::memcpy(buffer, bytes.data() + at, got);
    at += got;
    return static_cast<long>(got);
  }
  static int seek(long offset, int file) {
    if (file != 1 || offset < 0 || static_cast<size_t>(offset) > bytes.size()) return -1;
    at = static_cast<size_t>(offset);
    return 0;
  }
};
std::vector<uint8_t> EnglishFile::bytes;
size_t EnglishFile::at = 0;

class LineVariantChoiceTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    std::ifstream in(std::string(QUILLORA_DATA_DIR) + "/eng.ytr", std::ios::binary);
    ASSERT_TRUE(in) << "the build makes the English language data";
    EnglishFile::bytes.assign(std::istreambuf_iterator<char>(in), {});
    // The language data is read through files of this test, which can seek.
    auto *m = static_cast<PpModule *>(table_.lock(&table_.module));
    ASSERT_NE(m, nullptr);
    m->table.file_open = EnglishFile::open;
    m->table.file_close = EnglishFile::close;
    m->table.file_read = EnglishFile::read;
    m->table.file_seek_to = EnglishFile::seek;
    table_.unlock(&table_.module);
    std::vector<CandidateList> lists = {make_list({u"l", u"I", u"1"}, 10), make_list({u"I", u"l", u"1"}, 10),
                                        make_list({u"l", u"I", u"i"}, 10), make_list({u"l", u"t"}, 10),
                                        make_list({u"1", u"I"}, 10)};
    for (char16_t c = u'a'; c <= u'z'; ++c) lists.push_back(make_list({std::u16string(1, c)}));
    for (char16_t c = u'A'; c <= u'Z'; ++c) lists.push_back(make_list({std::u16string(1, c)}));
    start(lists, {0});
    const uint8_t all[] = {0, 1, 2};
    for (int k : {kStroke, kStrokeIFirst, kStrokeOrI}) cand_set_shortlist(cand_get(k), all, 3);
    for (int k : {kStrokeOrT, kOneOrI}) cand_set_shortlist(cand_get(k), all, 2);
    wordlists_lock(s_);
    ASSERT_NE(r()->flags & PPF_TRIGRAMS_LOCKED, 0u) << "English has a trigram table";
  }
  void TearDown() override {
    if (s_ != nullptr && s_->record != nullptr) wordlists_unlock(s_);
    LineTest::TearDown();
  }
  // The line's cells from a text, every cell of kind 1: letters are their own shapes, the
  // stroke shape given stands at `at` with the text written there.
  void line(const std::u16string &text, int stroke = -1, int at = -1) {
    line_->cell_count = 0;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      const char16_t c = text[static_cast<size_t>(i)];
      const int shape = i == at ? stroke : c >= u'a' && c <= u'z' ? kSmall + (c - u'a') : kCapital + (c - u'A');
      cell(i, std::u16string(1, c), shape).decision = 1;
    }
    line_build_text(line_.get());
  }
  int score(int at, const std::u16string &variant, int *mixed = nullptr) {
    std::vector<uint16_t> t = codes(variant);
    int m = 0;
    const int v = variant_trigram_score(s_, line_.get(), at, t.data(), &m, 0);
    if (mixed != nullptr) *mixed = m;
    return v;
  }
  std::u16string try_variants() {
    LineEntry entry{};
    line_try_variants(s_, &entry, line_.get());
    return u16(line_->line_text);
  }
  int kind(int i) const { return static_cast<int>(line_->cells[i].decision & 0xF); }
};

TEST_F(LineVariantChoiceTest, StrokeInsideASmallLetterWordReadsAsL) {
  for (const char16_t *word : {u"fiIm", u"wiIl", u"stiIl"}) {
    SCOPED_TRACE(std::u16string(word).size());
    const std::u16string w(word);
    const int at = static_cast<int>(w.find(u'I'));
    line(w, kStroke, at);
    std::u16string want = w;
    want[static_cast<size_t>(at)] = u'l';
    EXPECT_EQ(try_variants(), want);
    EXPECT_EQ(kind(at), 7) << "a changed letter cell takes its changed kind";
    EXPECT_EQ(kind(0), 1);
  }
  // Another cell that mixes the cases (a capital I of its own shape) does not count against "l".
  line(u"FinaIIy", kStroke, 4);
  EXPECT_EQ(try_variants(), u"FinalIy");
}

TEST_F(LineVariantChoiceTest, MixedReadingsAreRefusedOnALineThatIsNotMixed) {
  line(u"fiIm", kStroke, 2);
  int mixed = 0;
  EXPECT_EQ(score(2, u"I", &mixed), 0) << "a capital after a small letter";
  EXPECT_EQ(mixed, 1);
  EXPECT_EQ(score(2, u"1", &mixed), 0) << "a digit after a letter";
  EXPECT_EQ(mixed, 1);
  EXPECT_GT(score(2, u"l", &mixed), 0);
  EXPECT_EQ(mixed, 0);
  line_->mixed_case = 1;
  EXPECT_GT(score(2, u"I", &mixed), 0) << "a line already mixed lets the capital be scored";
  EXPECT_EQ(mixed, 1);
  EXPECT_EQ(score(2, u"", &mixed), 0) << "an empty reading never scores";
  // On a mixed line "sIt" scores better than "slt", but while a reading keeps the cases apart
  // those that mix them are dropped; when every reading mixes them the best scored one stands.
  LineEntry entry{};
  line(u"sIt", kStroke, 1);
  line_->mixed_case = 1;
  ASSERT_GT(score(1, u"I"), score(1, u"l"));
  line_choose_variants(s_, &entry, line_.get());
  EXPECT_EQ(u16(line_->line_text), u"slt");
  line(u"s1t", kOneOrI, 1);
  line_->mixed_case = 1;
  line_choose_variants(s_, &entry, line_.get());
  EXPECT_EQ(u16(line_->line_text), u"sIt");
}

TEST_F(LineVariantChoiceTest, CellsLeftAlone) {
  struct Case {
    const char16_t *name;
    std::u16string text;
    int shape, at;
    uint32_t layout;
    uint32_t clear_flags;
  } cases[] = {
      {u"first cell", u"1eeex", kStroke, 0, 0, 0},
      {u"shape read I first", u"fiIm", kStrokeIFirst, 2, 0, 0},
      {u"small i between capitals", u"OILSSSX", kStrokeOrI, 1, 0, 0},
      {u"layout 0x20", u"fiIm", kStroke, 2, 0x20, 0},
      {u"layout 0x100", u"fiIm", kStroke, 2, 0x100, 0},
      {u"layout 0x400", u"fiIm", kStroke, 2, 0x400, 0},
      {u"no trigrams, no pairs", u"fiIm", kStroke, 2, 0, PPF_TRIGRAMS_LOCKED | PPF_PAIR_TABLE},
  };
  const uint32_t flags = r()->flags;
  for (const Case &k : cases) {
    SCOPED_TRACE(std::u16string(k.name).size());
    r()->flags = flags & ~k.clear_flags;
    line(k.text, k.shape, k.at);
    LineEntry entry{};
    entry.layout_flags = k.layout;
    line_try_variants(s_, &entry, line_.get());
    EXPECT_EQ(u16(line_->line_text), k.text);
    EXPECT_EQ(kind(k.at), 1);
  }
  r()->flags = flags;
  // A plain small-letter line with no triple is not looked at; a line of three equal letters only
  // counts when another code follows.
  EXPECT_EQ(line_has_letter_triple(s_, nullptr, codes(u"eee").data()), 0);
  EXPECT_EQ(line_has_letter_triple(s_, nullptr, codes(u"eeex").data()), 1);
  EXPECT_EQ(line_has_letter_triple(s_, nullptr, codes(u"x111x").data()), 0) << "digits";
  EXPECT_EQ(line_has_letter_triple(s_, nullptr, codes(u"eEex").data()), 0);
}

TEST_F(LineVariantChoiceTest, ValuedReadingWinsOnlyOverAFarWeakerOne) {
  // "film" and "fitm": both readings of the stroke cell score, one better than the other.
  line(u"film", kStrokeOrT, 2);
  const int l = score(2, u"l"), t = score(2, u"t");
  ASSERT_GT(l, 0);
  ASSERT_GT(t, 0);
  ASSERT_NE(l, t);
  const uint16_t better = l > t ? u'l' : u't', worse = l > t ? u't' : u'l';
  const int better_alt = better == u'l' ? 0 : 1;
  // Weights of the better scored and the other reading: the other wins while the better one's
  // weight x 128 / the largest weight is below 16.
  struct Case {
    uint16_t better_weight, worse_weight;
    uint16_t want;
  } cases[] = {{5, 100, worse}, {12, 100, worse}, {13, 100, better}, {0, 100, worse}, {5, 0, better}, {0, 0, better}};
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << k.better_weight << " " << k.worse_weight);
    CandidateList *list = cand_get(kStrokeOrT);
    list->w432[better_alt] = k.better_weight;
    list->w432[1 - better_alt] = k.worse_weight;
    line(u"film", kStrokeOrT, 2);
    LineEntry entry{};
    line_choose_variants(s_, &entry, line_.get());
    EXPECT_EQ(line_->cells[2].text[0], k.want);
    EXPECT_EQ(kind(2), k.want == u'l' ? 1 : 7) << "only a changed cell takes its changed kind";
  }
}

TEST_F(LineVariantChoiceTest, ASmallIReadingTakesTheSmallIAlternativeOrTheCapitalAfterCapitals) {
  // "I" stands for the shape's "i": after a small letter it takes the alternative "i".
  line(u"wIll", kStrokeOrI, 1);
  line_->cells[1].decided_code = u'l';
  EXPECT_EQ(try_variants(), u"wIll");
  EXPECT_EQ(line_->cells[1].chosen_alternative, 2);
  EXPECT_EQ(line_->cells[1].decided_code, 0);
  EXPECT_EQ(kind(1), 7);
  // After two capitals it stays "I", the shape's own "I".
  line(u"DRInk", kStrokeOrI, 2);
  line_->cells[2].decided_code = u'l';
  line_->cells[2].chosen_alternative = 0;
  EXPECT_EQ(try_variants(), u"DRInk");
  EXPECT_EQ(line_->cells[2].chosen_alternative, 1);
  EXPECT_EQ(line_->cells[2].decided_code, 0);
  EXPECT_EQ(kind(2), 7);
}

}  // namespace
