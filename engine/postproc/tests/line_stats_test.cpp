// Line statistics and styles: style A from the second scores of a line's letters (digits and signs
// do not count), the line value, the page's gap of line values that gives style B and short lines
// between or beside such lines, the bullet chains, and the counted-line tally.
#include <gtest/gtest.h>

#include "engine/postproc/cand.h"
#include "engine/postproc/line_stats.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

// Both bits are tested: 0x8000 must be set and 0x10000 clear. Testing 0x8000 alone would also
// accept an entry that has both.
bool style_b(const LineEntry &e) { return (e.layout_flags & 0x18000u) == 0x8000u; }

class LineStatsTest : public LineTest {
 protected:
  // n one-character lines cut at spaces (one block); line i's character has shape shapes[i].
  void lines(std::vector<CandidateList> lists, const std::vector<int> &shapes) {
    std::vector<uint16_t> stream = {0x9600};
    // Two shapes give 0x9600, 0, 0x81FE, 1, 0x81FC, the last space being replaced by the end tag.
    // With no shapes that replacement would hit the block tag, so at least one is needed.
    for (size_t i = 0; i < shapes.size(); ++i) stream.insert(stream.end(), {static_cast<uint16_t>(i), 0x81FE});
    stream.back() = 0x81FC;
    start(std::move(lists), shapes, 1, stream);
    ASSERT_EQ(build_line_table(), static_cast<int>(shapes.size()));
    e_ = r()->line_table;
  }
  // Needs lines() first and no more values than rows, as e_ points into the session's table. A
  // value is stored in a byte, so it must lie within 0 to 255. The statistics must be refreshed
  // here before a page pass reads them.
  void values(std::initializer_list<int> v) {
    int i = 0;
    for (int x : v) e_[i++].line_value = static_cast<uint8_t>(x);
    block_value_stats(s_, nullptr, e_);
  }
  LineEntry *e_ = nullptr;
};

TEST_F(LineStatsTest, StyleAFromScores) {
  auto high = make_list({u"a"});
  high.score2[0] = 250;
  auto digits = make_list({u"12"});
  digits.score2[0] = 250;
  auto sign = make_list({u"%"});
  sign.score2[0] = 250;
  lines({high, digits, sign}, {1, 2, 0});
  LineEntry &e = e_[0];
  cell(0, u"12", 1);
  cell(1, u"%", 2);
  // Set beforehand so that the first check proves the style bits are cleared, not just left unset.
  // All three shapes score 250, so only the texts decide.
  e.layout_flags |= 0x4000;
  line_collect_scores(s_, &e, line_.get());
  EXPECT_EQ(e.layout_flags & 0x6000, 0u) << "only digits and signs: no style";
  cell(2, u"a", 0);
  line_collect_scores(s_, &e, line_.get());
  EXPECT_EQ(e.layout_flags & 0x6000, 0x2000u) << "a poorly scored letter";
  EXPECT_EQ(line_->cells[2].score2, 250);
}

TEST_F(LineStatsTest, LineValue) {
  auto comma = make_list({u","});
  comma.b428 = 40;
  auto a = make_list({u"a"});
  a.b428 = 3;
  lines({comma, a}, {0});
  cell(0, u",", 0);
  cell(1, u",", 0);
  EXPECT_EQ(line_mean_b428(s_, line_.get()), 0) << "commas only";
  cell(1, u"a", 1);
  cell(2, u"a", 1);
  cell(3, u"a", 1);
  line_->cells[3].text[0] = 'b';
  // The comma stays out of the mean: with it, (40 + 3 * 3) / 4 would give 12.
  EXPECT_EQ(line_mean_b428(s_, line_.get()), 3);
}

TEST_F(LineStatsTest, StyleBAboveTheWidestGap) {
  lines({make_list({u"a"})}, std::vector<int>(10, 0));
  values({20, 20, 20, 60, 20, 60, 20, 20, 20, 20});
  // Must be read before the page pass, which puts its threshold in the same field. The mean is (8
  // * 20 + 2 * 60) / 10 = 28.
  EXPECT_EQ(r()->page_measures[0], 28) << "the page mean";
  EXPECT_EQ(page_line_value_classes(s_), 0);
  EXPECT_EQ(r()->page_measures[0], 59) << "the threshold: the last empty bin below 60";
  EXPECT_EQ(r()->page_measures[1], 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(style_b(e_[i]), i == 3 || i == 5 || i == 4) << i;
}

TEST_F(LineStatsTest, NoWideGapNoStyleB) {
  lines({make_list({u"a"})}, std::vector<int>(8, 0));
  values({20, 24, 28, 32, 36, 40, 44, 48});
  EXPECT_EQ(page_line_value_classes(s_), 0);
  // A line value is a byte, so none can exceed 255 and no line passes this threshold.
  EXPECT_EQ(r()->page_measures[0], 255);
  EXPECT_EQ(r()->page_measures[1], 255);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(style_b(e_[i])) << i;
}

TEST_F(LineStatsTest, FirstEntryNeverTakesStyleBFromItsNeighbour) {
  lines({make_list({u"a"})}, std::vector<int>(6, 0));
  values({20, 60, 20, 20, 20, 20});
  page_line_value_classes(s_);
  EXPECT_FALSE(style_b(e_[0]));
  EXPECT_TRUE(style_b(e_[1]));
}

TEST_F(LineStatsTest, BulletChains) {
  lines({make_list({u"."})}, std::vector<int>(5, 0));
  fake_.boxes = {{0, 0, 4, 4}, {1, 0, 5, 4}, {100, 0, 104, 4}, {3, 0, 7, 4}, {50, 0, 54, 4}};
  for (int i : {0, 1}) e_[i].style_flags |= LINE_STYLE_BULLET;
  EXPECT_EQ(page_bullets(s_), 0) << "two bullets change nothing";
  EXPECT_TRUE(e_[1].style_flags & LINE_STYLE_BULLET);
  for (int i : {2, 3}) e_[i].style_flags |= LINE_STYLE_BULLET;
  EXPECT_EQ(page_bullets(s_), 1);
  for (int i : {0, 1, 3}) EXPECT_TRUE(e_[i].style_flags & LINE_STYLE_BULLET) << i;
  EXPECT_FALSE(e_[2].style_flags & LINE_STYLE_BULLET) << "the bullet standing apart";
  EXPECT_FALSE(e_[4].style_flags & LINE_STYLE_BULLET);
}

TEST_F(LineStatsTest, BulletMarkOfOneItemLines) {
  lines({make_list({u"*"}), make_list({u"a"}), make_list({u"\u0095"})}, {0, 1, 0, 2});
  for (int i : {1, 3}) e_[i].layout_flags |= LINE_BEGINS_TEXT_LINE;
  EXPECT_EQ(page_lines_style(s_), 0);
  EXPECT_TRUE(e_[0].style_flags & LINE_STYLE_BULLET) << "the block's first line begins a text line";
  EXPECT_FALSE(e_[1].style_flags & LINE_STYLE_BULLET);
  EXPECT_FALSE(e_[2].style_flags & LINE_STYLE_BULLET) << "does not begin a text line";
  EXPECT_TRUE(e_[3].style_flags & LINE_STYLE_BULLET) << "the bullet sign itself";
}

TEST_F(LineStatsTest, CountedLines) {
  lines({make_list({u"a"})}, {0});
  cell(0, u"a", 0);
  cell(1, u"", PP_NO_ENTRY);
  line_count_flagged(s_, &e_[0], line_.get());
  EXPECT_EQ(altrow_w124(s_, cand_get(0)), 0);
  // The cells are the same as in the first call, so this flag alone lets the line count.
  e_[0].style_flags |= LINE_STYLE_COUNTED;
  line_count_flagged(s_, &e_[0], line_.get());
  EXPECT_EQ(altrow_w124(s_, cand_get(0)), 1);
}

}  // namespace
