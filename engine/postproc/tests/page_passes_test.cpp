// The page line passes and the word passes: a page of undecided characters comes out of the
// decision pass with plain attributes and a final stream without style runs; the address test of
// a line; the marked-cell test of the line finish; the pair exemptions of the pair-fit count; and
// the normalisation of the alternatives' context scores into the shape's statistics.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/postproc/cand.h"
#include "engine/postproc/page_line_passes.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/word_passes.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

using Words = std::vector<uint16_t>;

class PagePassesTest : public LineTest {};

TEST_F(PagePassesTest, UndecidedCharactersLeaveThePageWithPlainAttributes) {
  // 0: a word letter, 1: a shape the line load does not know (class 7), 2: a one-code mark.
  fake_.lists = {make_list({u"a", u"o"}, 4), make_list({u"b"}, 7), make_list({u"."}, 3)};
  open_session();
  set_flags(0, PPF_NO_LEXICON);
  page({0, 1, 0, 2, 0, 0, -1});
  for (size_t i = 0; i < chars_.attrs.size(); ++i) chars_.attrs[i] = 0xAAAA;  // as the engine hands them in
  chars_.set(6, u"x", 0xAAAA);
  const Words layout = {0x9600, 0, 1, 0x81FE, 2, 3, 0x8100, 4, 5, 0x81FE, 6, 0x8100, 0x81FC};
  EXPECT_EQ(run(layout), 0);
  for (size_t i = 0; i < chars_.attrs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(chars_.attrs[i], 0xAAAA);
    EXPECT_EQ(chars_.attrs[i] & 0x30, 0) << "no style run on an unstyled line";
  }
  EXPECT_EQ(chars_.text(1), u"b") << "the unknown shape keeps its reading";
  EXPECT_EQ(chars_.text(6), u"x") << "a character without a shape keeps its text";
  const Words out = stream_words(output_);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](uint16_t w) { return w == 0x8004 || w == 0x8005; }), 0);
}

TEST_F(PagePassesTest, AddressesBeginWithinTheFirstThreeCodes) {
  start({make_list({u"a"})});
  const struct {
    std::vector<std::u16string> cells;
    int address;
  } cases[] = {
      {{u"w", u"w", u"w", u".", u"x"}, 1},
      {{u"W", u"W", u"W"}, 1},
      {{u"(", u"h", u"t", u"t", u"p"}, 1},
      {{u"a", u"b", u"ftp"}, 1},
      {{u"a", u"b", u"c", u"w", u"w", u"w"}, 0},
      {{u"ww"}, 0},
      {{u"http"}, 1},
      {{u"h", u"t", u"x", u"p"}, 0},
      {{u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"www"}, 0},
  };
  for (const auto &c : cases) {
    std::u16string joined;
    for (const auto &t : c.cells) joined += t + u"|";
    SCOPED_TRACE(std::string(joined.begin(), joined.end()));
    line_->cell_count = 0;
    for (size_t i = 0; i < c.cells.size(); ++i) cell(static_cast<int>(i), c.cells[i], 0);
    EXPECT_EQ(line_looks_like_address(s_, line_.get()), c.address);
  }
}

TEST_F(PagePassesTest, MarkedCellsNeedATwinAndNoAnchorOrFixedCell) {
  start({make_list({u"a"})});
  const struct {
    uint32_t decision[2], flags[2];
    int marked;
  } cases[] = {
      {{0, 0}, {0, 0}, 0},
      {{0x40000000u, 0}, {0, 0}, 1},
      {{0x40000000u, 0x80000000u}, {0, 0}, 0},
      {{0x40000000u, 0}, {0, 0x2}, 0},
      {{0xC0000000u, 0}, {0, 0}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.marked);
    for (int i = 0; i < 2; ++i) {
      cell(i, u"a", 0);
      line_->cells[i].decision = c.decision[i];
      line_->cells[i].flags = c.flags[i];
    }
    EXPECT_EQ(line_has_marked_cells(s_, line_.get()), c.marked);
  }
  line_->cell_count = 0;
  EXPECT_EQ(line_has_marked_cells(s_, line_.get()), 0) << "an empty record";
}

TEST_F(PagePassesTest, PairExemptions) {
  start({make_list({u"a"})});
  const struct {
    char16_t a, b;
    int answer;
  } cases[] = {
      {u'/', u'7', 255}, {u'7', u'/', 255}, {u'(', u'a', 255}, {u'7', u'$', 255}, {u'a', u')', 255},
      {u'a', u'.', 255}, {u'a', u'"', 255}, {u'.', u'.', 128}, {u',', u',', 128}, {u'\'', u'\'', 128},
      {u',', u'a', 255}, {u'a', u'b', 0},   {u'7', u'a', 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE((std::string{static_cast<char>(c.a), static_cast<char>(c.b)}));
    EXPECT_EQ(pair_exempt(s_, c.a, c.b), c.answer);
  }
}

TEST_F(PagePassesTest, ContextScoresAreAddedAboveTheirMinimum) {
  start({make_list({u"a", u"o", u"e"})});
  CandidateList *l = cand_get(0);
  ASSERT_NE(l, nullptr);
  for (int k = 0; k < 3; ++k) cand_w546_op(l, FOP_SET, k, 0);
  AltTryRecord tries[3] = {};
  tries[0].score = 12;
  tries[1].score = 5;
  tries[2].score = 0x7FFF;  // not tried
  alts_normalise(s_, l, tries, line_.get(), 3);
  EXPECT_EQ(cand_w546(l, 0), 7);
  EXPECT_EQ(cand_w546(l, 1), 0);
  EXPECT_EQ(cand_w546(l, 2), 0) << "an alternative not tried gains nothing";
  // A second line adds to the first; the values stay counted from the smallest.
  tries[0].score = 0;
  tries[1].score = 4;
  tries[2].score = 9;
  alts_normalise(s_, l, tries, line_.get(), 3);
  EXPECT_EQ(cand_w546(l, 0), 3);  // 7 + 0 - 4
  EXPECT_EQ(cand_w546(l, 1), 0);  // 0 + 4 - 4
  EXPECT_EQ(cand_w546(l, 2), 5);  // 0 + 9 - 4
}

}  // namespace
