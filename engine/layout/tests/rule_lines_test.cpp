// Rule lines and ruled frames: the rule images, a lone rule, grids with and without text, a grid
// inside a white-on-black area, the candidate filter, sorting and joining, characters recovered
// inside a frame, flat pieces along a rule, empty ruled blocks, and memory failures.
#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/rule_lines.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

struct RuleOut {
  RecordPool *horizontal = nullptr, *vertical = nullptr;
  ImageRecord *rule_image = nullptr, *horizontal_image = nullptr, *vertical_image = nullptr;
};

class RuleLinesTest : public PassTest {
 protected:
  // layout_find_rule_lines over the whole reduced image (f = 4).
  int find(BilevelImage &reduced, RecordPool *comps, RecordPool *pool, RuleOut &out) {
    ImageRecord r = reduced.record();
    const int result = layout_find_rule_lines(context(), &r, 0, 4 * reduced.width(), 0, 4 * reduced.height(), comps,
                                              pool, &out.horizontal, &out.vertical, &out.rule_image,
                                              &out.horizontal_image, &out.vertical_image);
    if (result == 0) {
      keep(out.horizontal);
      keep(out.vertical);
      keep(out.rule_image);
      keep(out.horizontal_image);
      keep(out.vertical_image);
    }
    return result;
  }
};

// A grid of n x n one-pixel lines `step` apart from (origin, origin).
void grid(BilevelImage &image, int n, int step, int origin) {
  const int end = origin + (n - 1) * step + 1;
  for (int i = 0; i < n; ++i) {
    image.fill(PixelBox{origin, end, origin + i * step, origin + i * step + 1});
    image.fill(PixelBox{origin + i * step, origin + i * step + 1, origin, end});
  }
}

TEST_F(RuleLinesTest, RuleImageKeepsLongThinStrokesInsideItsRectangle) {
  BilevelImage reduced(200, 100);
  reduced.fill(PixelBox{20, 120, 20, 22});   // a rule 400 page pixels long
  reduced.fill(PixelBox{20, 40, 40, 42});    // too short
  reduced.fill(PixelBox{20, 120, 60, 80});   // too thick
  reduced.fill(PixelBox{150, 152, 10, 90});  // vertical
  ImageRecord r = reduced.record();
  ImageRecord *h = keep(rule_image_horizontal(context(), 8, 40, 48, &r, 0, 200, 0, 100));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(black_in(h, PixelBox{20, 120, 18, 24}), 100 * 6);  // widened by one row twice
  EXPECT_EQ(black_in(h), 100 * 6);
  ImageRecord *v = keep(rule_image_vertical(context(), 8, 40, 48, &r, 0, 200, 0, 100));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(black_in(v, PixelBox{148, 154, 10, 90}), 80 * 6);
  EXPECT_EQ(black_in(v), 80 * 6);
  // Outside the rectangle nothing is taken.
  ImageRecord *part = keep(rule_image_horizontal(context(), 8, 40, 48, &r, 0, 200, 30, 100));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(black_in(part), 0);
}

TEST_F(RuleLinesTest, LoneRuleUnderTextIsARuleOfNoFrame) {
  BilevelImage reduced(200, 100);
  reduced.fill(PixelBox{20, 120, 50, 51});
  reduced.fill(PixelBox{25, 30, 40, 48});  // letters above it, apart from it
  reduced.fill(PixelBox{35, 40, 40, 48});
  RecordPool *pool = blocks();
  RuleOut out;
  ASSERT_EQ(find(reduced, components(), pool, out), 0);
  EXPECT_EQ(pool_count(pool), 0);
  ASSERT_EQ(pool_count(out.horizontal), 1);
  EXPECT_EQ(pool_count(out.vertical), 0);
  const RuleLine *rule = rule_at(out.horizontal, pool_first(out.horizontal));
  EXPECT_EQ(rule->frame, -1);
  EXPECT_EQ(rule->start, 80);
  EXPECT_EQ(rule->end, 480);
  EXPECT_NEAR(rule->position, 202, 4);
  // The rule left the reduced image for the rule image; the letters stayed.
  EXPECT_EQ(black_in(out.rule_image, PixelBox{20, 120, 50, 51}), 100);
  EXPECT_EQ(reduced.black_count(), 2 * 5 * 8);
}

TEST_F(RuleLinesTest, GridBecomesAFrameWithItsCrossings) {
  BilevelImage reduced(200, 200);
  grid(reduced, 5, 40, 10);
  RecordPool *pool = blocks();
  RuleOut out;
  ASSERT_EQ(find(reduced, components(), pool, out), 0);
  ASSERT_EQ(pool_count(pool), 1);
  const int f = pool_first(pool);
  const LayoutComponent *frame = block_at(pool, f);
  EXPECT_EQ(frame->type, 7);
  EXPECT_EQ(frame->left, 40);
  EXPECT_EQ(frame->right, 4 * 171);
  EXPECT_EQ(frame->sum_pixels, 25);
  EXPECT_EQ(frame->sum_runs, 5 * 4 * 161);
  EXPECT_EQ(frame->sum_splits, 5 * 4 * 161);
  EXPECT_EQ(frame->parent, -1);
  EXPECT_EQ(frame->member_count, 0);
  ASSERT_EQ(pool_count(out.horizontal), 5);
  ASSERT_EQ(pool_count(out.vertical), 5);
  int last = -1;
  for (int r : pool_indexes(out.horizontal)) {
    EXPECT_EQ(rule_at(out.horizontal, r)->frame, f);
    EXPECT_GT(rule_at(out.horizontal, r)->position, last);  // sorted by position
    last = rule_at(out.horizontal, r)->position;
  }
  EXPECT_EQ(reduced.black_count(), 0);  // rules out, the frame's box cleared
}

TEST_F(RuleLinesTest, DenseTableIsRuleWorkOnlyWhileItsTextStaysBelowItsCrossingsShare) {
  // 121 crossings: rule work when (22 - 12) A < E although 24 A >= E. Each 5 x 5 blob standing
  // on a line keeps 15 pixels after the rules leave (A); E counts the grid and the blobs.
  for (const auto &[blobs, frame] : {std::pair{20, true}, std::pair{40, false}}) {
    BilevelImage reduced(240, 240);
    grid(reduced, 11, 20, 10);
    for (int k = 0; k < blobs; ++k) {
      const int cx = 10 + (k % 10) * 20 + 8, line = 10 + (k / 10 + 1) * 20;
      reduced.fill(PixelBox{cx, cx + 5, line - 5, line});
    }
    RecordPool *pool = blocks();
    RuleOut out;
    ASSERT_EQ(find(reduced, components(), pool, out), 0);
    EXPECT_EQ(pool_count(pool), frame ? 1 : 0) << blobs;
    EXPECT_EQ(pool_count(out.horizontal), frame ? 11 : 0) << blobs;
  }
}

TEST_F(RuleLinesTest, GridInsideAWhiteOnBlackAreaMakesNoFrame) {
  BilevelImage reduced(200, 200);
  grid(reduced, 5, 40, 10);
  RecordPool *comps = components();
  add_component(comps, 0, 800, 0, 800, 300000, COMPONENT_WHITE_ON_BLACK);
  RecordPool *pool = blocks();
  RuleOut out;
  ASSERT_EQ(find(reduced, comps, pool, out), 0);
  EXPECT_EQ(pool_count(pool), 0);
  EXPECT_EQ(pool_count(out.horizontal), 5);
  EXPECT_EQ(pool_count(out.vertical), 5);
  for (int r : pool_indexes(out.vertical)) EXPECT_EQ(rule_at(out.vertical, r)->frame, -1);
}

TEST_F(RuleLinesTest, CandidateFilterKeepsTheSmallerOfOverlappingCandidates) {
  RecordPool *c = components();
  const int tiny = add_component(c, 0, 10, 0, 10);           // small both ways: goes
  const int thin = add_component(c, 50, 90, 50, 52, 80);     // thin, inside the next
  const int big = add_component(c, 40, 100, 40, 100, 500);   // larger box: goes, thin takes it
  const int inner = add_component(c, 150, 190, 150, 190);    // not thin, inside the next
  const int outer = add_component(c, 140, 240, 140, 240);    // larger: goes, inner keeps its box
  rule_candidates_filter(context(), c);
  EXPECT_EQ(pool_indexes(c), (std::vector<int>{thin, inner}));
  const AreaComponent *t = comp_at(c, thin);
  EXPECT_EQ(t->left, 40);
  EXPECT_EQ(t->bottom, 100);
  EXPECT_EQ(t->pixel_count, 580);
  EXPECT_EQ(comp_at(c, inner)->right, 190);
  (void)tiny;
  (void)big;
  (void)outer;
}

TEST_F(RuleLinesTest, SortingByFrameAndPositionThenJoiningRulesOfNoFrame) {
  RecordPool *r = rules();
  const int a = add_rule(r, 100, 200, 50, 52, -1);  // position 51
  const int b = add_rule(r, 0, 80, 20, 22, 3);      // frame 3
  const int c = add_rule(r, 201, 300, 51, 53, -1);  // position 52, one pixel after a: joins
  const int d = add_rule(r, 303, 400, 51, 53, -1);  // three pixels after: stays
  const int e = add_rule(r, 0, 90, 10, 12, -1);     // position 11
  ASSERT_EQ(rules_sort(Heap::ops(), r), 0);
  EXPECT_EQ(pool_indexes(r), (std::vector<int>{e, a, c, d, b}));
  rules_join(r);
  EXPECT_EQ(pool_indexes(r), (std::vector<int>{e, a, d, b}));
  EXPECT_EQ(rule_at(r, a)->start, 100);
  EXPECT_EQ(rule_at(r, a)->end, 300);
}

TEST_F(RuleLinesTest, CharactersTouchingAFramesRulesAreRecovered) {
  // Reduced images of 100 x 100: horizontal rules at rows 50 and 61, a vertical rule at column
  // 20; the reduced image holds what is left after the rules were taken out.
  BilevelImage reduced(100, 100), h(100, 100), v(100, 100);
  h.fill(PixelBox{0, 100, 50, 51});
  h.fill(PixelBox{0, 100, 61, 62});
  v.fill(PixelBox{20, 21, 0, 100});
  reduced.fill(PixelBox{40, 45, 44, 50});  // a letter standing on the rule
  reduced.fill(PixelBox{70, 75, 20, 26});  // a letter touching nothing
  reduced.fill(PixelBox{22, 24, 51, 61});  // a broken piece of the vertical rule
  reduced.fill(PixelBox{90, 91, 30, 31});  // a speck
  RecordPool *pool = blocks();
  const int f = add_block(pool, 0, 400, 0, 400, 7);
  RecordPool *horizontal = rules(), *vertical = rules();
  add_rule(vertical, 0, 400, 86, 90, f);  // position 88, next to the piece at 88..96
  RecordPool *comps = components();
  add_component(comps, 300, 310, 300, 310);
  ImageRecord rr = reduced.record(), rh = h.record(), rv = v.record();
  ASSERT_EQ(frames_recover_components(context(), pool, comps, horizontal, vertical, &rr, &rh, &rv), 0);
  ASSERT_EQ(pool_count(comps), 2);
  const AreaComponent *letter = comp_at(comps, pool_last(comps));  // bottom 206 < 310
  EXPECT_EQ(letter->left, 4 * 39 - 6);
  EXPECT_EQ(letter->right, 4 * 45 + 6);
  EXPECT_EQ(letter->top, 4 * 44 - 6);
  EXPECT_EQ(letter->bottom, 4 * 50 + 6);
  EXPECT_EQ(letter->pixel_count, 30 * 16);
  EXPECT_EQ(letter->component_class, COMPONENT_ORDINARY);
  ASSERT_EQ(pool_count(vertical), 2);
  const RuleLine *added = rule_at(vertical, pool_last(vertical));
  EXPECT_EQ(added->frame, f);
  EXPECT_EQ(added->start, 4 * 51);
  EXPECT_EQ(added->end, 4 * 61);
  EXPECT_EQ(added->position, 4 * 23);
}

TEST_F(RuleLinesTest, FlatComponentsAlongARulePieceWidenIt) {
  RecordPool *pieces = components();
  const int piece = add_component(pieces, 20, 60, 10, 11);  // reduced pixels
  RecordPool *comps = components();
  const int dash = add_component(comps, 244, 284, 40, 44);                       // reduced 61..71, rows 10..11
  const int letter = add_component(comps, 60, 100, 40, 44, -1, COMPONENT_UNDERLINED);
  const int far = add_component(comps, 300, 340, 40, 44);                        // columns 75..85: too far
  const int tall = add_component(comps, 0, 40, 36, 44);                          // 8 high
  rules_absorb_flat_components(4, pieces, comps);
  EXPECT_EQ(pool_indexes(comps), (std::vector<int>{letter, far, tall}));
  EXPECT_EQ(comp_at(pieces, piece)->left, 20);
  EXPECT_EQ(comp_at(pieces, piece)->right, 71);
  (void)dash;
}

TEST_F(RuleLinesTest, EmptyTopLevelRuledBlocksArePaintedAndLeave) {
  BilevelImage reduced(100, 100), rule_image(100, 100);
  rule_image.fill(PixelBox{0, 100, 0, 100});
  RecordPool *pool = blocks();
  RecordPool *comps = components();
  const int empty = add_block(pool, 0, 40, 0, 40, 7);
  const int held = add_block(pool, 100, 200, 0, 40, 15);
  const int sub = add_block(pool, 100, 200, 0, 40, 5);
  const int text = add_block(pool, 200, 240, 200, 240, BLOCK_TEXT);
  add_sub_block(pool, held, sub);
  add_member(pool, text, comps, add_component(comps, 200, 210, 200, 210));
  ImageRecord rr = reduced.record(), ri = rule_image.record();
  blocks_paint_empty_ruled(context(), pool, &rr, &ri);
  EXPECT_EQ(pool_indexes(pool), (std::vector<int>{held, sub, text}));
  EXPECT_EQ(reduced.black_count(), 100);
  EXPECT_EQ(black_in(&ri, PixelBox{0, 10, 0, 10}), 0);
  EXPECT_EQ(rule_image.black_count(), 100 * 100 - 100);
  (void)empty;
}

TEST_F(RuleLinesTest, EveryMemoryFailureReportsAndLeavesNothing) {
  BilevelImage reduced(200, 200);
  grid(reduced, 5, 40, 10);
  const int live = Heap::live;
  for (int fail = 1;; ++fail) {
    BilevelImage work = reduced;
    RecordPool *pool = blocks();
    RecordPool *comps = components();
    const int kept = Heap::live;
    ErrorLog::clear();
    Heap::calls = 0;
    Heap::fail_at = fail;
    RuleOut out;
    const int r = find(work, comps, pool, out);
    Heap::fail_at = 0;
    if (r == 0) break;
    EXPECT_EQ(Heap::live, kept) << "after failure " << fail;
    EXPECT_EQ(out.horizontal, nullptr);
    EXPECT_EQ(out.rule_image, nullptr);
    EXPECT_FALSE(zone_codes().empty());
    drop(pool);
    drop(comps);
    ASSERT_LT(fail, 300);
  }
  (void)live;
}

}  // namespace
}  // namespace layout_test
