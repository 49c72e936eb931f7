// Joint tests: the joint text with the cells' continuation marks, a number or an address running
// across the joint, the gap on the boxes against the engine's values, the gaps of an entry, and
// the value tests that merge a lone mark.
#include <gtest/gtest.h>

#include "engine/postproc/joint_checks.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

class JointTestsTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"x"})}, {0, 0, 0, 0}, 1, {0x9600, 0, 1, 0x81FE, 2, 3, 0x81FC});
  }
  // Cells of the texts given; the cell at `joint` ends its piece (continuation mark).
  int joint(std::initializer_list<std::u16string> texts, int at) {
    int i = 0;
    for (const auto &t : texts) cell(i++, t, 0);
    line_->cells[at].flags2 |= 1u << 20;
    line_->cur = static_cast<int16_t>(at);
    int k = -1;
    joint_text_build(line_.get(), &k);
    return k;
  }
};

TEST_F(JointTestsTest, JointText) {
  const int k = joint({u"ab", u"cd", u"e"}, 1);
  EXPECT_EQ(k, 5) << "J = 0 0 a b c d e: the last code of the current cell";
  const uint8_t m[] = {0, 0, 0, 0, 2, 2, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(line_->joint_marks[i], m[i]) << i;
  EXPECT_EQ(line_->joint_text[7], 0);
}

TEST_F(JointTestsTest, NumbersAndAddressesContinue) {
  int k = joint({u"3", u",5"}, 0);
  EXPECT_EQ(joint_continues_test(s_, line_.get(), k), 1) << "3,5";
  k = joint({u"3", u"a"}, 0);
  EXPECT_EQ(joint_continues_test(s_, line_.get(), k), 0);
  // "http:" cut before "//x": the line reads as an address
  k = joint({u"h", u"t", u"t", u"p", u":", u"/", u"/", u"x"}, 4);
  EXPECT_EQ(joint_continues_test(s_, line_.get(), k), 1);
  EXPECT_TRUE(line_->line_flags & LINE_ADDRESS);
  EXPECT_EQ(line_->joint_marks[k + 1], 0);
  line_->line_flags = 0;
  k = joint({u"h", u"t", u"t", u"q", u":", u"/", u"/", u"x"}, 4);
  EXPECT_EQ(joint_continues_test(s_, line_.get(), k), 0);
  EXPECT_EQ(line_looks_like_url(s_, line_.get()), 0);
}

TEST_F(JointTestsTest, GapAgainstTheValues) {
  joint({u"a", u"b"}, 0);
  values_ = {20, 8, 0, 0};
  line_values_ = {10, 10, 0, 0};
  line_->cells[1].code = 1;
  const struct {
    int16_t right_of_first, left_of_second;
    int expected;
  } cases[] = {{10, 10, 1}, {10, 12, 1}, {10, 20, 0}, {10, 40, 0}, {10, 17, 1}};
  for (const auto &c : cases) {
    fake_.boxes = {{0, 0, c.right_of_first, 20}, {c.left_of_second, 0, 50, 20}};
    line_->line_flags = 0;
    line_->cells[0].flags4 = 0;
    EXPECT_EQ(joint_gap_test(s_, line_.get()), c.expected) << c.left_of_second - c.right_of_first;
  }
  EXPECT_TRUE(line_->line_flags & LINE_WIDE_JOINT) << "a gap of 7 against a cell value of 20";
  line_->cells[0].flags4 |= 0x08;
  fake_.boxes[1] = {40, 0, 50, 20};
  EXPECT_EQ(joint_gap_test(s_, line_.get()), 1) << "a marked joint passes";
}

TEST_F(JointTestsTest, EntryGapsAndValues) {
  ASSERT_EQ(build_line_table(), 2);
  LineEntry *e = r()->line_table;
  fake_.boxes = {{0, 0, 8, 20}, {10, 0, 18, 20}, {30, 0, 38, 20}, {40, 0, 48, 20}};
  EntryGaps g{};
  entry_gaps(s_, &e[0], &g);
  EXPECT_EQ(g.before, 0) << "the entry begins a text line";
  EXPECT_EQ(g.after, 12);
  EXPECT_EQ(g.inner, 2);
  EXPECT_EQ(g.char_width, 8);
  entry_gaps(s_, &e[1], &g);
  EXPECT_EQ(g.before, 12);
  EXPECT_EQ(g.after, 0) << "the entry ends a text line";
  EXPECT_EQ(entry_edge_bits(&e[0]), 1);
  EXPECT_EQ(entry_edge_bits(&e[1]), 2);
  EXPECT_EQ(entries_apart(s_, &e[0], &e[1]), 0);
  EXPECT_EQ(entries_apart(s_, &e[1], &e[0]), 1);
  values_ = {8, 8, 9, 8};
  line_values_ = {10, 10, 10, 10};
  EXPECT_EQ(entries_close_by_value(s_, line_.get(), &e[0], &e[1]), 1) << "a value within half the line value";
  values_ = {8, 8, 40, 8};
  EXPECT_EQ(entries_close_by_value(s_, line_.get(), &e[0], &e[1]), 0);
}

// Two pieces printed as words ("0161 496") stay apart: their gap is above the line's word-gap
// value, at least twice the middle gap inside them and half as wide again as the widest. A break
// no wider than the gaps between the letters, or one under the line value, is left to the joint
// tests.
TEST_F(JointTestsTest, APlainSpaceBetweenPieces) {
  ASSERT_EQ(build_line_table(), 2);
  LineEntry *e = r()->line_table;
  const struct {
    std::vector<int> values;
    int line_value, expected;
  } cases[] = {{{0, 5, 15, 6}, 8, 1},  {{0, 5, 12, 6}, 8, 1}, {{0, 5, 11, 6}, 8, 0}, {{0, 5, 15, 9}, 8, 0},
               {{0, 3, 8, 2}, 8, 0},   {{0, 5, 15, 6}, 0, 0}, {{0, 0, 15, 0}, 8, 0}};
  for (const auto &c : cases) {
    values_.assign(c.values.begin(), c.values.end());
    line_values_.assign(4, static_cast<int16_t>(c.line_value));
    EXPECT_EQ(entry_gap_is_plain_space(s_, &e[0]), c.expected)
        << c.values[1] << " " << c.values[2] << " " << c.values[3] << " against " << c.line_value;
  }
  EXPECT_EQ(entry_gap_is_plain_space(s_, &e[1]), 0) << "the last piece of the line";
}

// "496 0347": the gap of 8 between "4" and "7" (the 7's open foot) is the widest inside the pieces,
// but a space of 15 beside middle gaps of 5 is still a plain space; one of 11 is not.
class JointLongPiecesTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"x"})}, {0, 0, 0, 0, 0, 0, 0}, 1, {0x9600, 0, 1, 2, 0x81FE, 3, 4, 5, 6, 0x81FC});
  }
};

TEST_F(JointLongPiecesTest, OneWideGapInsideDoesNotHideAPlainSpace) {
  ASSERT_EQ(build_line_table(), 2);
  LineEntry *e = r()->line_table;
  line_values_.assign(7, 8);
  for (const auto &[space, expected] : {std::pair{15, 1}, std::pair{11, 0}}) {
    values_ = {0, 5, 4, static_cast<int16_t>(space), 5, 3, 8};
    EXPECT_EQ(entry_gap_is_plain_space(s_, &e[0]), expected) << space;
  }
}

// "0113 496": a "1" sits in a figure's full cell, so the gaps beside it are the widest inside the
// figures, and they hide the space between the groups. Between two figures they are left out of
// the widest; before a mark ("17 .00") they still count.
class JointFigureGroupsTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"0"}), make_list({u"1"}), make_list({u"3"}), make_list({u"4"})}, {0, 1, 1, 2, 3, 2, 0}, 1,
          {0x9600, 0, 1, 2, 3, 0x81FE, 4, 5, 6, 0x81FC});
  }
};

TEST_F(JointFigureGroupsTest, GapsBesideAOneHideNoSpaceBetweenFigures) {
  ASSERT_EQ(build_line_table(), 2);
  line_values_.assign(7, 5);
  const struct {
    char16_t first_of_second;
    int16_t space;
    int expected;
  } cases[] = {{u'4', 8, 1}, {u'4', 5, 0}, {u'.', 8, 0}};
  for (const auto &c : cases) {
    const uint16_t text[] = {c.first_of_second, 0};
    uint16_t old[PP_CHAR_TEXT], attr = 0;
    ASSERT_EQ(pp_char_read(r()->result_tables, 4, old, &attr), 0);
    ASSERT_EQ(pp_char_write(r()->result_tables, 4, text, attr), 0);
    values_ = {0, 3, 6, 3, c.space, 3, 2};
    EXPECT_EQ(entry_gap_is_plain_space(s_, &r()->line_table[0]), c.expected)
        << static_cast<char>(c.first_of_second) << " after a space of " << c.space;
  }
}

}  // namespace
