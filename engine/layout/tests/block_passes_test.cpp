// Block passes: members ordered by top, frames analysed again or dissolved, the text measure of a
// frame, members of white-on-black blocks, areas joining frames, frames joining one another, and
// stray attached marks.
#include "engine/layout/analysis_passes.h"
#include "engine/layout/block_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

// Builds blocks, components and rules by hand in record pools, runs a block pass over them and
// checks the chains, owners, types and boxes it leaves. A frame enters blocks_reanalyse as type 7
// with its crossing count in sum_pixels; it either becomes type 15, with the text found inside as
// child blocks of type 11, or is removed and gives up what it held. blocks_collect_members works
// on blocks of type 5 and frames of type 15, and blocks_drop_stray_marks compares the block of an
// attached mark with that of its base. Records refer to one another by pool index, with -1 for no
// link, so the checks follow indexes rather than pointers.
class BlockPassesTest : public PassTest {
 protected:
  // A text line of n character-like components of the given height from (x, top), 25 apart.
  void text_line(RecordPool *c, int x, int top, int n, int height = 30) {
    // Boxes 20 wide at a step of 25 leave gaps of 5, well below the character size of 30 given to
    // blocks_reanalyse, so a line holds together. Ten of them from x 120 end at 120 + 225 + 20 =
    // 365.
    for (int k = 0; k < n; ++k) add_component(c, x + 25 * k, x + 25 * k + 20, top, top + height, 300);
  }
};

// Sorting has to relink the member chain, move last_member to the new tail and set the size, while
// the member count stays as it was.
TEST_F(BlockPassesTest, MembersByTopGiveTheMeanHeightAndTheirOrder) {
  RecordPool *c = components();
  RecordPool *pool = blocks();
  const int b = add_block(pool, 0, 100, 0, 100, BLOCK_TEXT);
  const int m0 = add_component(c, 0, 10, 30, 40);
  const int m1 = add_component(c, 0, 10, 10, 30);
  const int m2 = add_component(c, 0, 10, 30, 42);
  const int m3 = add_component(c, 0, 10, 20, 28);
  // Added out of order on purpose: m2 goes in before m0 although both have top 30, so a sort that
  // merely kept the chain order for equal tops would fail here.
  for (int m : {m2, m0, m1, m3}) add_member(pool, b, c, m);
  ASSERT_EQ(block_members_by_top(context(), pool, b, c), 0);
  EXPECT_EQ(block_members(pool, b, c), (std::vector<int>{m1, m3, m0, m2}));  // equal tops by index
  EXPECT_EQ(block_at(pool, b)->last_member, m2);
  // The heights 10, 20, 12 and 8 sum to 50, and the integer division by 4 gives a mean of 12.
  EXPECT_EQ(block_at(pool, b)->size, (10 + 20 + 12 + 8) / 4);
  EXPECT_EQ(block_at(pool, b)->member_count, 4);
}

TEST_F(BlockPassesTest, TextMeasureSumsTheSwingsOfTheColumnProfile) {
  RecordPool *pool = blocks();
  // Two members apart: profile 4 4 4 4 0 0 8 8 8 8: a fall of 4, a last rise of 8.
  const int f = add_block(pool, 0, 10, 0, 10, 15);
  add_sub_block(pool, f, add_block(pool, 0, 4, 0, 4, 11));
  add_sub_block(pool, f, add_block(pool, 6, 10, 0, 8, 11));
  int64_t m = -1;
  ASSERT_EQ(frame_text_measure(Heap::ops(), pool, f, &m), 0);
  // Swings are squared before they are summed, so one deep gap outweighs several shallow ones: 4 *
  // 4 + 8 * 8 = 80, and 80 / 10 gives 8.
  EXPECT_EQ(m, (16 + 64) / 10);
  // A member reaching down to the next one below it that it touches across: 6 6 10 10 10 10 10
  // 10 0 0, one rise and a last fall, which does not count.
  const int g = add_block(pool, 0, 10, 0, 10, 15);
  add_sub_block(pool, g, add_block(pool, 0, 4, 0, 4, 11));
  add_sub_block(pool, g, add_block(pool, 2, 8, 6, 10, 11));
  ASSERT_EQ(frame_text_measure(Heap::ops(), pool, g, &m), 0);
  // The rise from 6 to 10 adds nothing because no counted fall follows it; the drop to 0 is the
  // closing one.
  EXPECT_EQ(m, 0);
}

// With no components to measure, the crossing count alone decides: 4 dissolves the frame and 25
// keeps it as an empty frame of type 15.
TEST_F(BlockPassesTest, FrameWithoutTextIsDissolvedUnlessItHasManyCrossings) {
  for (const int crossings : {4, 25}) {
    RecordPool *pool = blocks();
    RecordPool *c = components();
    RecordPool *horizontal = rules(), *vertical = rules();
    const int f = add_block(pool, 100, 500, 100, 500, 7);
    block_at(pool, f)->sum_pixels = crossings;
    // The lower rule is added first, so the order by position checked at the end differs from the
    // order of insertion.
    const int r1 = add_rule(horizontal, 100, 500, 300, 302, f);
    const int r0 = add_rule(horizontal, 100, 500, 100, 102, f);
    add_rule(vertical, 100, 500, 100, 102, f);
    ASSERT_EQ(blocks_reanalyse(context(), 30, pool, c, horizontal, vertical), 0);
    // The 8 merely tells the two cases of this test apart; the values tried are 4 and 25.
    if (crossings < 8) {
      EXPECT_EQ(pool_count(pool), 0);
      // The rules outlive a dissolved frame, so their frame index must be cleared or it would
      // point at a released record.
      for (int r : pool_indexes(horizontal)) EXPECT_EQ(rule_at(horizontal, r)->frame, -1);
      EXPECT_EQ(rule_at(vertical, pool_first(vertical))->frame, -1);
    } else {
      ASSERT_EQ(pool_count(pool), 1);
      EXPECT_EQ(block_at(pool, f)->type, 15);
      EXPECT_EQ(block_at(pool, f)->member_count, 0);
      EXPECT_EQ(rule_at(horizontal, r1)->frame, f);
    }
    EXPECT_EQ(pool_indexes(horizontal), (std::vector<int>{r0, r1}));  // sorted by position again
  }
}

TEST_F(BlockPassesTest, TextInsideAFrameBecomesItsMembers) {
  RecordPool *pool = blocks();
  RecordPool *c = components();
  RecordPool *horizontal = rules(), *vertical = rules();
  const int f = add_block(pool, 100, 500, 100, 300, 7);
  // 25 crossings are enough to keep the frame whatever its text looks like, so this test depends
  // only on how members are gathered.
  block_at(pool, f)->sum_pixels = 25;
  text_line(c, 120, 120, 10);
  text_line(c, 120, 170, 10);
  text_line(c, 700, 120, 4);  // outside the frame
  ASSERT_EQ(blocks_reanalyse(context(), 30, pool, c, horizontal, vertical), 0);
  const LayoutComponent *frame = block_at(pool, f);
  EXPECT_EQ(frame->type, 15);
  ASSERT_GE(frame->member_count, 1);
  int members = 0;
  // Two chains are nested here: the frame's children are blocks linked by next_sibling, and the
  // members of each child are components. The number of child blocks is left open; just the total
  // of 20 components is fixed.
  for (int m = frame->first_member; m >= 0; m = block_at(pool, m)->next_sibling) {
    const LayoutComponent *t = block_at(pool, m);
    EXPECT_EQ(t->type, 11);
    EXPECT_EQ(t->parent, f);
    EXPECT_EQ(t->size, 30);
    int last_top = -1;
    for (int k : block_members(pool, m, c)) {
      EXPECT_GE(comp_at(c, k)->top, last_top);
      last_top = comp_at(c, k)->top;
      ++members;
    }
  }
  EXPECT_EQ(members, 20);
  EXPECT_EQ(frame->size, 30);
  // The components outside are left for the block finding of the whole area.
  int free_components = 0;
  for (int i : pool_indexes(c)) free_components += comp_at(c, i)->owner == -1;
  // The four components of the line at x 700 lie beyond the frame's right side at 500 and must
  // keep owner -1.
  EXPECT_EQ(free_components, 4);
}

TEST_F(BlockPassesTest, FewCrossingsKeepAFrameOnlyWhenItsTextIsRagged) {
  // Two columns of lines 60 pixels apart in a frame 400 high: a deep gap in the column profile.
  // The same frame with one column has a flat profile and is dissolved.
  for (const bool two_columns : {true, false}) {
    RecordPool *pool = blocks();
    RecordPool *c = components();
    RecordPool *horizontal = rules(), *vertical = rules();
    const int f = add_block(pool, 100, 380, 100, 500, 7);
    // 4 crossings dissolved the empty frame above, so here the raggedness of the text has to
    // decide. The columns cover x 110 to 205 and 270 to 365, and the empty strip between them
    // gives the profile its deep swing.
    block_at(pool, f)->sum_pixels = 4;
    for (int line = 0; line < 8; ++line) {
      text_line(c, 110, 110 + 48 * line, 4);
      if (two_columns) text_line(c, 270, 110 + 48 * line, 4);
    }
    ASSERT_EQ(blocks_reanalyse(context(), 30, pool, c, horizontal, vertical), 0);
    bool frame_left = false;
    for (int b : pool_indexes(pool)) frame_left |= block_at(pool, b)->type == 15;
    EXPECT_EQ(frame_left, two_columns);
    if (!two_columns) {
      // Dissolving also removes the text blocks found inside the frame, not just the frame's own
      // record.
      EXPECT_EQ(pool_count(pool), 0);
      for (int i : pool_indexes(c)) {
        EXPECT_EQ(comp_at(c, i)->owner, -1);
        // Both the owner and the chain link are reset, since a leftover next_member would tie a
        // free component to a chain that no longer exists.
        EXPECT_EQ(comp_at(c, i)->next_member, -1);
      }
    }
  }
}

TEST_F(BlockPassesTest, WhiteOnBlackBlocksCollectTheFreeComponentsInside) {
  RecordPool *pool = blocks();
  RecordPool *c = components();
  const int area = add_block(pool, 100, 700, 60, 124, 5);
  const int other = add_block(pool, 0, 50, 0, 50, BLOCK_TEXT);
  // The component further right is stored first, so the expected chain b, a shows that members are
  // put in order and not taken as they come.
  const int a = add_component(c, 300, 320, 80, 110, 200);
  const int b = add_component(c, 140, 160, 70, 100, 100);
  // Reaches from 690 to 710 across the area's right side at 700; a component partly inside is not
  // collected.
  const int outside = add_component(c, 690, 710, 80, 100);
  // Lies wholly inside the area but already has an owner, and collecting must not take it away
  // from that block.
  const int owned = add_component(c, 400, 420, 80, 100);
  add_member(pool, other, c, owned);
  ASSERT_EQ(blocks_collect_members(context(), pool, c), 0);
  EXPECT_EQ(block_members(pool, area, c), (std::vector<int>{b, a}));
  const LayoutComponent *k = block_at(pool, area);
  EXPECT_EQ(k->member_count, 2);
  // The pixel counts of the two members add up, 100 + 200, and both are 30 high, which gives the
  // size.
  EXPECT_EQ(k->sum_pixels, 300);
  EXPECT_EQ(k->size, 30);
  EXPECT_EQ(comp_at(c, a)->owner, area);
  EXPECT_EQ(comp_at(c, outside)->owner, -1);
  EXPECT_EQ(comp_at(c, owned)->owner, other);
  EXPECT_EQ(block_members(pool, other, c), std::vector<int>{owned});
}

TEST_F(BlockPassesTest, WhiteOnBlackBlockJoinsAFrameJustAboveOrBelowIt) {
  struct Case {
    int gap, shift;
    bool joins;
  } cases[] = {{5, 0, true}, {8, 0, false}, {0, 0, true}, {5, 8, false}, {5, 7, true}};
  for (const Case &k : cases) {
    RecordPool *pool = blocks();
    RecordPool *c = components();
    const int f = add_block(pool, 100, 500, 100, 300, 15);
    // The block sits below the frame's bottom at 300, moved down by the gap and sideways by the
    // shift. With a gap of 5, a shift of 7 still joins and 8 does not; with no shift, a gap of 5
    // joins and 8 does not.
    const int a = add_block(pool, 100 + k.shift, 500 + k.shift, 300 + k.gap, 340 + k.gap, 5);
    ASSERT_EQ(blocks_collect_members(context(), pool, c), 0);
    const LayoutComponent *frame = block_at(pool, f);
    EXPECT_EQ(frame->member_count, k.joins ? 1 : 0) << k.gap << " " << k.shift;
    if (k.joins) {
      EXPECT_EQ(frame->first_member, a);
      // On joining, the block changes from type 5 to 15 and becomes a child of the frame, whose
      // bottom grows to take it in: 345 for a gap of 5.
      EXPECT_EQ(block_at(pool, a)->type, 15);
      EXPECT_EQ(block_at(pool, a)->parent, f);
      EXPECT_EQ(frame->bottom, 340 + k.gap);
    } else {
      EXPECT_EQ(block_at(pool, a)->type, 5);
    }
  }
}

TEST_F(BlockPassesTest, AlignedFramesJustApartBecomeOne) {
  RecordPool *pool = blocks();
  const int f1 = add_block(pool, 100, 500, 100, 300, 15);
  // Starts 6 below the first frame, with its left side off by 2 and its right side by 3, which
  // still counts as aligned. The third frame begins 20 below this one and stays separate even
  // after the first two have joined.
  const int f2 = add_block(pool, 102, 503, 306, 400, 15);
  const int far = add_block(pool, 100, 500, 420, 500, 15);
  const int m1 = add_block(pool, 110, 200, 110, 200, 11);
  const int m2 = add_block(pool, 110, 200, 310, 390, 11);
  add_sub_block(pool, f1, m1);
  add_sub_block(pool, f2, m2);
  ASSERT_EQ(blocks_collect_members(context(), pool, components()), 0);
  EXPECT_EQ(pool_indexes(pool), (std::vector<int>{f1, far, m1, m2}));
  const LayoutComponent *k = block_at(pool, f1);
  EXPECT_EQ(k->member_count, 2);
  EXPECT_EQ(k->bottom, 400);
  EXPECT_EQ(k->right, 503);
  EXPECT_EQ(block_at(pool, m2)->parent, f1);
  // The absorbed frame's child is linked in at the head of the chain, so m2 comes before m1, and
  // its parent must change because f2 no longer exists.
  EXPECT_EQ(k->first_member, m2);
  EXPECT_EQ(block_at(pool, m2)->next_sibling, m1);
}

TEST_F(BlockPassesTest, StrayMarksLeaveTheirBlockAndFreeTheirBase) {
  RecordPool *pool = blocks();
  RecordPool *c = components();
  const int frame = add_block(pool, 0, 1000, 0, 1000, 15);
  const int s1 = add_block(pool, 0, 100, 0, 100, 11);
  const int s2 = add_block(pool, 200, 300, 0, 100, 11);
  const int top1 = add_block(pool, 400, 500, 0, 100, BLOCK_TEXT);
  const int top2 = add_block(pool, 600, 700, 0, 100, BLOCK_TEXT);
  add_sub_block(pool, frame, s1);
  add_sub_block(pool, frame, s2);
  // A mark whose base lies in a sibling block under the same frame stays.
  const int base1 = add_component(c, 210, 220, 40, 60);
  // The mark and its base are in different blocks, s1 and s2, but both have the same frame as
  // parent, so the mark is not stray.
  const int mark1 = add_component(c, 10, 20, 20, 30, -1, COMPONENT_ATTACHED);
  comp_at(c, mark1)->attached_to = static_cast<int16_t>(base1);
  add_member(pool, s2, c, base1);
  add_member(pool, s1, c, mark1);
  // A mark whose base has no block leaves; so does one whose base is in another top-level block.
  const int free_base = add_component(c, 410, 420, 40, 60, -1, COMPONENT_UNDERLINED);
  const int mark2 = add_component(c, 410, 420, 60, 64, -1, COMPONENT_ATTACHED);
  const int letter = add_component(c, 430, 440, 40, 60);
  comp_at(c, mark2)->attached_to = static_cast<int16_t>(free_base);
  const int base3 = add_component(c, 610, 620, 40, 60, -1, COMPONENT_UNDERLINED);
  const int mark3 = add_component(c, 440, 460, 60, 64, -1, COMPONENT_ATTACHED);
  comp_at(c, mark3)->attached_to = static_cast<int16_t>(base3);
  // The two stray marks stand at the head and the tail of the chain around the letter, so dropping
  // them must update both first_member and last_member.
  add_member(pool, top1, c, mark2);
  add_member(pool, top1, c, letter);
  add_member(pool, top1, c, mark3);
  add_member(pool, top2, c, base3);
  ASSERT_EQ(blocks_drop_stray_marks(pool, c), 0);
  EXPECT_EQ(block_members(pool, s1, c), std::vector<int>{mark1});
  EXPECT_EQ(block_members(pool, top1, c), std::vector<int>{letter});
  EXPECT_EQ(block_at(pool, top1)->member_count, 1);
  EXPECT_EQ(block_at(pool, top1)->last_member, letter);
  // A base that loses its mark goes back to the ordinary class, whether it has no block or belongs
  // to another one.
  EXPECT_EQ(comp_at(c, free_base)->component_class, COMPONENT_ORDINARY);
  EXPECT_EQ(comp_at(c, base3)->component_class, COMPONENT_ORDINARY);
  // Seven components were added and the two stray marks are gone from the pool itself, not just
  // from their block's chain.
  EXPECT_EQ(pool_count(c), 5);
}

TEST_F(BlockPassesTest, BrokenChainsAndMarksWithoutBaseAreRefused) {
  RecordPool *pool = blocks();
  RecordPool *c = components();
  const int b = add_block(pool, 0, 100, 0, 100, BLOCK_TEXT);
  const int m = add_component(c, 0, 10, 0, 10, -1, COMPONENT_ATTACHED);
  add_member(pool, b, c, m);
  EXPECT_EQ(blocks_drop_stray_marks(pool, c), -1);  // attached to nothing
  comp_at(c, m)->component_class = COMPONENT_ORDINARY;
  // The chain still holds one component, so a walk that trusts the count would run past its end;
  // the pass has to return -1 instead.
  block_at(pool, b)->member_count = 2;
  EXPECT_EQ(blocks_drop_stray_marks(pool, c), -1);  // chain shorter than the count
  block_at(pool, b)->member_count = 1;
  EXPECT_EQ(blocks_drop_stray_marks(pool, c), 0);
  // A top-level table block's members are blocks, not components: it is not walked.
  const int table = add_block(pool, 0, 100, 0, 100, 15);
  // The count of 3 has no chain behind it, so the pass would return -1 if it walked this block as
  // it does a text block.
  block_at(pool, table)->member_count = 3;
  EXPECT_EQ(blocks_drop_stray_marks(pool, c), 0);
}

TEST_F(BlockPassesTest, EveryMemoryFailureReportsAndLeavesNothing) {
  // Fails the first allocation of the pass, then the second, and so on, until a run needs fewer
  // allocations than the one set to fail and succeeds.
  for (int fail = 1;; ++fail) {
    RecordPool *pool = blocks();
    RecordPool *c = components();
    RecordPool *horizontal = rules(), *vertical = rules();
    const int f = add_block(pool, 100, 500, 100, 300, 7);
    block_at(pool, f)->sum_pixels = 4;
    text_line(c, 120, 120, 10);
    add_rule(horizontal, 100, 500, 100, 102, f);
    // Taken after the pools are filled, so the comparison below covers just what the pass itself
    // allocates.
    const int kept = Heap::live;
    ErrorLog::clear();
    // Set to zero after the set-up, so that fail_at counts allocations from the start of the pass.
    Heap::calls = 0;
    Heap::fail_at = fail;
    const int r = blocks_reanalyse(context(), 30, pool, c, horizontal, vertical);
    Heap::fail_at = 0;
    if (r == 0) break;
    EXPECT_EQ(Heap::live, kept) << "after failure " << fail;
    const auto codes = zone_codes();
    ASSERT_FALSE(codes.empty());
    // Codes are logged from the inside outwards, so the last one names the step of the pass that
    // gave up.
    const int last = codes.back();
    EXPECT_TRUE(last == LAYOUT_ERR_BLOCKS || last == PASS_ERR_MEMBER_ORDER || last == PASS_ERR_RAGGEDNESS ||
                last == PASS_ERR_RULE_SORT || last == LAYOUT_ERR_MEMORY)
        << last;
    // Ends the test with a failure if the pass never succeeds, since the loop has no other bound.
    ASSERT_LT(fail, 200);
  }
}

}  // namespace
}  // namespace layout_test
