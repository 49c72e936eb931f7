// Readings of a shape over its variant groups and its short list: counts and spellings in mixed
// radix, the placeholder that stands for every varying position, the Cyrillic exception, the
// look-alike list test, the short-list readings with a requested kind, and the dotless stroke
// read by the letter before it.
#include <gtest/gtest.h>

#include "engine/lexicon/line_readings.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/shortlist_readings.h"
#include "engine/postproc/tests/line_test_support.h"
#include "engine/postproc/word_variants.h"

namespace {

class WordVariantsTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    // 0: O° (groups of 2 and 3), 1: the Cyrillic pe, 2: strokes, 3: o/a, 4: O and °, 5: a and 5,
    // 6: the dotless stroke, 7: "ab", 8: "AB", 9: "12", 10: "O"
    start({make_list({u"O\u00B0"}), make_list({u"\u043F"}), make_list({u"\x01", u"l"}), make_list({u"o", u"a"}),
           make_list({u"O", u"\u00B0"}), make_list({u"a", u"5"}), make_list({u"\x01"}), make_list({u"ab"}),
           make_list({u"AB"}), make_list({u"12"}), make_list({u"O"})},
          {0});
  }
  CandidateList *list(int i) { return cand_get(i); }
  std::u16string spell(int i, int n, uint16_t placeholder = 31, int kind = 0) {
    uint16_t out[PP_CELL_TEXT];
    VariantRequest q{out, PP_CELL_TEXT, n, placeholder, kind, 0, -1, 0};
    cell_variant_text(s_, list(i), &q);
    return u16(out);
  }
  std::u16string shortlist_spell(int i, int n, int kind = 0, int *alternative = nullptr) {
    uint16_t out[PP_CELL_TEXT];
    VariantRequest q{out, PP_CELL_TEXT, n, 31, kind, 0, -1, 0};
    shortlist_reading_text(s_, list(i), &q);
    if (alternative != nullptr) *alternative = q.alternative;
    return u16(out);
  }
};

TEST_F(WordVariantsTest, ReadingsOfTwoGroupedCodesInMixedRadix) {
  int count = 0, has = 0;
  EXPECT_EQ(cell_count_variants(s_, list(0), &count, &has, 0), 1);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(spell(0, 4), u"O\u00B0") << "reading 4: variant 0 of O, variant 2 of the degree sign";
  EXPECT_EQ(spell(0, 1), u"0o");
  EXPECT_EQ(spell(0, 5, u'?'), u"??") << "a placeholder stands for every varying position";
  // With digits wanted the O reads as its one digit member.
  cell_count_variants(s_, list(10), &count, &has, 32);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(has, 1);
  EXPECT_EQ(spell(10, 0, 31, 32), u"0");
  EXPECT_EQ(spell(10, 0, 31, 28), u"O");
}

// A line's reading count stops where a count may go no further: five cells of six readings, then
// a cell whose text alone has more than a million (6^8), once multiplied past what an int holds.
TEST_F(WordVariantsTest, LineReadingCountStopsAtTheMostACountHolds) {
  fake_.lists[7] = make_list({u"O\u00B0O\u00B0O\u00B0O\u00B0O\u00B0O\u00B0O\u00B0O\u00B0"});
  for (int i = 0; i < 6; ++i) cell_kind_put(&cell(i, u"O", i < 5 ? 0 : 7), 1);
  int counted = 0;
  EXPECT_EQ(line_count_readings(s_, line_.get(), &counted, 0, nullptr), VARIANT_COUNT_MAX);
  EXPECT_EQ(counted, 6);
}

TEST_F(WordVariantsTest, CyrillicPeCountsOneReadingUnderTheCyrillicOption) {
  int count = 0, has = 0;
  cell_count_variants(s_, list(1), &count, &has, 0);
  EXPECT_EQ(count, 2);
  r()->cyrillic_option = 1;
  EXPECT_EQ(cell_count_variants(s_, list(1), &count, &has, 0), 0);
  EXPECT_EQ(count, 1);
}

TEST_F(WordVariantsTest, LookAlikeLists) {
  EXPECT_EQ(cand_is_lookalike_list(s_, list(2)), 0) << "only one of 1, I, l";
  fake_.lists[2] = make_list({u"1", u"l"});
  EXPECT_EQ(cand_is_lookalike_list(s_, list(2)), 1);

  CandidateList *ao = list(3);
  ao->klass = 10;
  EXPECT_EQ(cand_is_lookalike_list(s_, ao), 0);
  const uint8_t both[] = {0, 1};
  cand_set_shortlist(ao, both, 2);
  r()->flags |= PPF_FALLBACK_LEXICON;
  EXPECT_EQ(cand_is_lookalike_list(s_, ao), 1);
  EXPECT_EQ(altrow_b100(s_, ao, 10), 1);
}

TEST_F(WordVariantsTest, ShortListReadings) {
  CandidateList *l = list(4);
  const uint8_t both[] = {0, 1};
  cand_set_shortlist(l, both, 2);
  int total = 0, groups = 0;
  EXPECT_EQ(shortlist_reading_count(s_, l, &total, &groups, 0), 5) << "2 spellings of O, 3 of the degree sign";
  EXPECT_NE(groups, 0);
  int owner = -1;
  EXPECT_EQ(shortlist_spell(4, 2, 0, &owner), u"o") << "reading 2: the first spelling of the second alternative";
  EXPECT_EQ(owner, 1);
  EXPECT_EQ(shortlist_spell(4, 1), u"0");

  CandidateList *a5 = list(5);
  cand_set_shortlist(a5, both, 2);
  EXPECT_EQ(shortlist_reading_count(s_, a5, nullptr, nullptr, 32), 1) << "the a adds no digit reading";
  EXPECT_EQ(shortlist_spell(5, 0, 32), u"5");
  // The O has exactly one digit member: one spelling, replaced by it.
  EXPECT_EQ(shortlist_reading_count(s_, list(10), nullptr, nullptr, 32), 1);
  EXPECT_EQ(shortlist_spell(10, 0, 32), u"0");
}

TEST_F(WordVariantsTest, AShortListStandsForTheWholeText) {
  fake_.lists[3] = make_list({u"rn", u"m"});
  CandidateList *l = list(3);
  const uint8_t both[] = {0, 1};
  cand_set_shortlist(l, both, 2);
  int count = 0;
  cell_count_variants(s_, l, &count, nullptr, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(spell(3, 1), u"m");
  EXPECT_EQ(spell(3, 0), u"rn");
}

TEST_F(WordVariantsTest, DotlessStrokeReadByTheLetterBefore) {
  struct Case {
    int before;
    char16_t want;
    uint32_t flags;
  } cases[] = {{7, u'l', 0x100}, {8, u'I', 0x100}, {9, u'1', 0x300}};
  for (const Case &k : cases) {
    line_->cell_count = 0;
    cell(0, u16(cand_alt_string(s_, list(k.before), 0)), k.before);
    cell(1, u"\x01", 6);
    line_->cur = 1;
    EXPECT_EQ(cell_choose_dotless_variant(s_, line_.get(), list(6), nullptr, 0), 1);
    EXPECT_EQ(text(1), std::u16string(1, k.want)) << "after " << k.before;
    EXPECT_EQ(line_->cells[1].flags & 0x300u, k.flags);
    EXPECT_EQ(line_->cells[1].variant_code, k.want);
  }
  // Alone on its line the stroke is only marked.
  line_->cell_count = 0;
  cell(0, u"\x01", 6);
  line_->cur = 0;
  EXPECT_EQ(cell_choose_dotless_variant(s_, line_.get(), list(6), nullptr, 0), 0);
  EXPECT_EQ(line_->cells[0].flags & 0x100u, 0x100u);
  EXPECT_EQ(text(0), u"\x01");
}

}  // namespace
