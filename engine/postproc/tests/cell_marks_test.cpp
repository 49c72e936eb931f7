// Cell marks and the refresh after a line decision: a small one-code cell next to a clearly
// taller letter of normal depth is marked raised or lowered (the margin depends on whether the
// neighbour is an x-height form), never without a previous neighbour; the degree pass makes a
// raised ring "°" unless it is as large as a digit before it; the refresh takes each cell's
// classes from its chosen alternative, decides a "0" anew, and scales the sizes once.
#include <gtest/gtest.h>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/tests/line_test_support.h"

namespace {

constexpr uint32_t kRaised = 0x40000, kLowered = 0x80000;

class CellMarksTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    start({make_list({u"x"}), make_list({u"2"}), make_list({u"A"}), make_list({u"p"}), make_list({u"o", u"O", u"\u00B0"}),
           make_list({u"1"}), make_list({u"3"}), make_list({u"9"}), make_list({u"5"}), make_list({u"a", u"q"})},
          {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    e_.geometry = static_cast<uint8_t>(r()->geometry_count);
  }
  uint32_t marks(int i) const { return line_->cells[i].flags2 & (kRaised | kLowered); }
  LineEntry e_{};
};

TEST_F(CellMarksTest, RaisedAndLoweredNextToATallerLetter) {
  struct Case {
    const char16_t *neighbour;
    int entry, top, height;  // the "2" after a neighbour of top 40 and height 60
    uint32_t mark, line_flag;
  };
  const Case cases[] = {
      {u"x", 0, 20, 30, kRaised, 0x40},   // bottom above the neighbour's middle, top above its top
      {u"x", 0, 90, 30, kLowered, 0x80},  // top in its lower half, bottom below its bottom
      {u"x", 0, 50, 30, 0, 0},            // in between
      {u"x", 0, 40, 55, 0, 0},            // not taller by more than half the tolerance
      {u"x", 0, 20, 45, kRaised, 0x40},   // taller by 15: enough beside an x-height letter
      {u"A", 2, 20, 45, 0, 0},            // but not beside a capital (one and a half tolerances)
      {u"A", 2, 20, 30, kRaised, 0x40},
      {u"p", 3, 20, 30, 0, 0},            // a neighbour with a descender never counts
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "after " << static_cast<char>(c.neighbour[0]) << ", top " << c.top
                                    << ", height " << c.height);
    line_->cell_count = 0;
    e_.decision_flags = 0;
    cell(0, c.neighbour, c.entry, 40, 60);
    cell(1, u"2", 1, c.top, c.height);
    line_->cur = 0;
    cell_position_marks(s_, line_.get(), &e_);
    EXPECT_EQ(marks(1), c.mark);
    EXPECT_EQ(e_.decision_flags & 0xC0u, c.line_flag);
    EXPECT_EQ(marks(0), 0u);
    EXPECT_EQ(line_->cur, 0) << "the current cell comes back";
  }
}

TEST_F(CellMarksTest, NoMarkWithoutAPreviousNeighbour) {
  cell(0, u"2", 1, 20, 30);  // the first cell
  cell(1, u"x", 0, 40, 60);
  cell(2, u"", PP_NO_ENTRY);
  cell(3, u"2", 1, 20, 30);  // after a separator
  cell_position_marks(s_, line_.get(), &e_);
  EXPECT_EQ(marks(0), 0u);
  EXPECT_EQ(marks(3), 0u);
  EXPECT_EQ(e_.decision_flags & 0xC0u, 0u);

  cell(1, u"2", 1, 20, 30);  // a neighbour of the same shape passes, none before it decides
  cell(2, u"2", 1, 20, 30);
  cell(3, u"x", 0, 40, 60);
  cell_position_marks(s_, line_.get(), &e_);
  EXPECT_EQ(marks(1) | marks(2), 0u);
}

TEST_F(CellMarksTest, DegreePassStopsAtDigitSizedRings) {
  LexCell *ring = lexcell_of(s_, 4);
  ASSERT_NE(ring, nullptr);
  ring->trial[0] = 2;  // the degree sign is tried first
  ring->trial_len = 1;
  cand_punct_tally_add(s_, cand_get(4), 176, 1);
  struct Case {
    const char16_t *digit;
    int entry, value;
    const char16_t *result;
  };
  const Case cases[] = {
      {u"1", 5, 21, u"o"},       // within 2 of a "1"
      {u"1", 5, 40, u"\u00B0"},
      {u"3", 6, 30, u"o"},       // more than 60 % of a "3"
      {u"9", 7, 40, u"\u00B0"},  // half of a "9"
      {u"9", 7, 20, u"o"},       // as large as the "9"
      {u"5", 8, 21, u"\u00B0"},  // other digits set no limit
  };
  e_.layout_flags = 0x400;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<char>(c.digit[0]) << " of value " << c.value);
    line_->cell_count = 0;
    cell(0, c.digit, c.entry).scaled_value = static_cast<int16_t>(c.value);
    cell(1, u"5", 8);
    cell(2, u"o", 4, 0, 40).scaled_value = 20;
    line_decide_cells(s_, line_.get(), e_.geometry, 0);
    line_measure(s_, line_.get());
    line_fix_degree(s_, &e_, line_.get());
    EXPECT_EQ(text(2), c.result);
  }
  EXPECT_EQ(cand_punct_tally(s_, cand_get(4), 176), 1) << "the pass does not tally";

  line_->cell_count = 0;
  cell(0, u"5", 8);
  cell(1, u"o", 4, 0, 40).scaled_value = 20;
  line_decide_cells(s_, line_.get(), e_.geometry, 0);
  line_measure(s_, line_.get());
  e_.layout_flags = 0;
  line_fix_degree(s_, &e_, line_.get());
  EXPECT_EQ(text(1), u"o") << "only on lines flagged 0x400";
  e_.layout_flags = 0x400;
  ring->trial[0] = 0;
  line_fix_degree(s_, &e_, line_.get());
  EXPECT_EQ(text(1), u"o") << "only when the degree sign is tried first";
}

TEST_F(CellMarksTest, RefreshTakesClassesFromTheChosenAlternative) {
  // Boxes: the chosen "q" of the shape "a"/"q" (rows 10..50) and a "0" read from the ring shape
  // (30..50) in one word. The ring's readings have the shape's height as their value; the "q"
  // shape has no values (0), which must not shrink its cell.
  for (CandidateList &l : fake_.lists) {
    l.height = 40;
    for (uint8_t &v : l.value) v = 40;
  }
  for (uint8_t &v : fake_.lists[9].value) v = 0;
  const int g = e_.geometry;
  LineCell &q = cell(0, u"q", 9);
  q.chosen_alternative = 1;
  LineCell &zero = cell(1, u"0", 4);
  const int16_t tops[] = {10, 30};
  for (int i = 0; i < 2; ++i) {
    LineCell &c = line_->cells[i];
    c.box[0] = static_cast<int16_t>(10 * i);
    c.box[2] = static_cast<int16_t>(10 * i + 8);
    c.box[1] = tops[i];
    c.box[3] = 50;
    c.prev_edge = i == 0 ? -1 : 8;
    c.decision = 0;  // classes 0 until the refresh
  }
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(testing::Message() << "pass " << pass);
    line_update_flags(s_, &e_, line_.get());
    EXPECT_EQ(static_cast<int>((q.decision >> 14) & 0xFF), posclass_top(s_, g, u'q'));
    EXPECT_EQ(static_cast<int>((q.decision >> 22) & 0xFF), posclass_bottom(s_, g, u'q'));
    EXPECT_EQ(static_cast<int>((zero.decision >> 14) & 0xFF), posclass_top(s_, g, u'0')) << "decided anew";
    EXPECT_EQ(static_cast<int>((zero.decision >> 22) & 0xFF), posclass_bottom(s_, g, u'0'));
    EXPECT_EQ(q.top_relative, 0);
    EXPECT_EQ(q.cell_height, 128);
    EXPECT_EQ(zero.top_relative, 64);
    EXPECT_EQ(zero.cell_height, 64);
  }
}

}  // namespace
