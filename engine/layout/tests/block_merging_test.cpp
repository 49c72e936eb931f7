// Merging blocks and placing rule lines: blocks of one column, a heading beside a paragraph, words
// of one line split into two blocks, the columns of a table without rules (and texts of another
// line pitch side by side that are none), rules under lines and rules of their own, the contracts of
// block_merge and the line order, and memory failures inside the merging passes.
#include <algorithm>

#include "engine/interface/engine_error.h"
#include "engine/layout/analysis_passes.h"
#include "engine/layout/block_merging.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/tests/structure_fixture.h"

namespace layout_test {
namespace {

class BlockMergingTest : public StructureTest {
 protected:
  int build_lines() { return block_build_lines(context(), blocks_, lines_, comps_); }
};

TEST_F(BlockMergingTest, ParagraphsOfOneColumnJoinUnlessASecondBlockAlsoFollows) {
  // A: two lines of 12 letters; B: two lines of 6 letters 30 rows below A (less than 2.5 sizes).
  const int a = make_block(join(letters(12, 10, 100, 130), letters(12, 10, 140, 170)));
  const int bb = make_block(join(letters(6, 10, 200, 230), letters(6, 10, 240, 270)));
  ASSERT_EQ(build_lines(), 0);
  ASSERT_EQ(layout_merge_type1_blocks(context(), 30, blocks_, lines_, comps_), 0);
  ASSERT_EQ(pool_indexes(blocks_), std::vector<int>{a});
  const std::vector<int> chain = block_lines(a);
  ASSERT_EQ(chain.size(), 4u);
  const int tops[] = {100, 140, 200, 240};
  for (size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(l(chain[i])->top, tops[i]) << i;
    EXPECT_EQ(l(chain[i])->block, a);
  }
  EXPECT_EQ(b(a)->bottom, 270);
  (void)bb;

  // The same column with a third block below A and beside B: A has two followers, none joins.
  free_pools();
  make_pools();
  make_block(join(letters(12, 10, 100, 130), letters(12, 10, 140, 170)));
  make_block(join(letters(6, 10, 200, 230), letters(6, 10, 240, 270)));
  make_block(letters(5, 230, 205, 235));
  ASSERT_EQ(build_lines(), 0);
  ASSERT_EQ(layout_merge_type1_blocks(context(), 30, blocks_, lines_, comps_), 0);
  EXPECT_EQ(pool_count(blocks_), 3);
}

TEST_F(BlockMergingTest, HeadingJoinsAParagraphOnlyWhenItsLineMeetsAParagraphLine) {
  // A paragraph of 50-row lines whose last line is short, and a line of 30-row letters lying in
  // the paragraph's box beside that last line.
  struct Case {
    int heading_left;
    size_t blocks;
    int last_line_members;
  };
  for (const Case &k : {Case{220, 2, 4}, Case{100, 1, 11}}) {
    SCOPED_TRACE(k.heading_left);
    free_pools();
    make_pools();
    const int p = make_block(join(join(letters(15, 10, 100, 150), letters(15, 10, 170, 220)), letters(4, 10, 240, 290)));
    make_block(letters(7, k.heading_left, 255, 285));
    ASSERT_EQ(build_lines(), 0);
    ASSERT_EQ(layout_merge_blocks_pass2(context(), 30, blocks_, lines_, comps_), 0);
    EXPECT_EQ(pool_indexes(blocks_).size(), k.blocks);
    const std::vector<int> chain = block_lines(p);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(l(chain[2])->member_count, k.last_line_members);
    std::vector<int> lefts;
    for (int m : member_chain(comps_, l(chain[2])->first_member)) lefts.push_back(c(m)->left);
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
  }
}

TEST_F(BlockMergingTest, WordsOfOneLineInTwoBlocksBecomeOneLineWhenCloseEnough) {
  // Two one-line blocks side by side; the gap between them is 40 (below 2a and below twice the
  // size threshold) or 70.
  for (int gap : {40, 70}) {
    SCOPED_TRACE(gap);
    free_pools();
    make_pools();
    const int x = make_block(letters(5, 10, 100, 130));
    make_block(letters(5, 134 + gap, 100, 130));
    ASSERT_EQ(build_lines(), 0);
    ASSERT_EQ(layout_merge_blocks_pass2(context(), 30, blocks_, lines_, comps_), 0);
    if (gap == 40) {
      ASSERT_EQ(pool_count(blocks_), 1);
      const std::vector<int> chain = block_lines(x);
      ASSERT_EQ(chain.size(), 1u);
      EXPECT_EQ(l(chain[0])->member_count, 10);
      EXPECT_EQ(l(chain[0])->right, 134 + gap + 124);
      EXPECT_EQ(pool_count(lines_), 1);
    } else {
      EXPECT_EQ(pool_count(blocks_), 2);
    }
  }
}

TEST_F(BlockMergingTest, ColumnsOfATableWithoutRulesJoinWhenTheirLinesShareRows) {
  // Names at 10 and numbers at 400 (gap 234), four rows 60 apart; the numbers either on the rows
  // of the names or half a row lower.
  for (const int shift : {0, 30}) {
    SCOPED_TRACE(shift);
    free_pools();
    make_pools();
    std::vector<int> names, numbers;
    for (int row = 0; row < 4; ++row) {
      names = join(names, letters(6, 10, 100 + 60 * row, 130 + 60 * row));
      numbers = join(numbers, letters(5, 400, 100 + shift + 60 * row, 130 + shift + 60 * row));
    }
    const int x = make_block(names);
    make_block(numbers);
    ASSERT_EQ(build_lines(), 0);
    ASSERT_EQ(layout_merge_blocks_pass2(context(), 30, blocks_, lines_, comps_), 0);
    if (shift != 0) {
      EXPECT_EQ(pool_count(blocks_), 2);
      continue;
    }
    ASSERT_EQ(pool_indexes(blocks_), std::vector<int>{x});
    const std::vector<int> rows = block_lines(x);
    ASSERT_EQ(rows.size(), 4u);
    for (int r : rows) EXPECT_EQ(l(r)->member_count, 11);  // each row read across
  }
}

TEST_F(BlockMergingTest, BlocksSideBySideJoinAsTableColumnsOnlyWhenTheirRowsAgree) {
  // A block of short lines at x 10 and one of longer lines at x 400 (gap 188, too short for
  // lines of columns, so no gutter parts them), both starting on row 100. Lines of another pitch
  // and size (small print beside a block of code) meet on two rows by chance, the others stand
  // half a line off; a wrapped cell's next line stands beside white space.
  struct Case {
    const char *what;
    int left_pitch, left_height, left_lines;
    int right_pitch, right_height, right_lines;
    int blocks;
  };
  const Case cases[] = {
      {"code beside small print of another pitch", 48, 30, 4, 36, 22, 6, 2},
      {"rows of a table", 60, 30, 4, 60, 30, 4, 1},
      {"a table whose right cells wrap onto two lines", 120, 30, 3, 60, 30, 6, 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    free_pools();
    make_pools();
    std::vector<int> left, right;
    for (int i = 0, top = 100; i < k.left_lines; ++i, top += k.left_pitch)
      left = join(left, letters(8, 10, top, top + k.left_height));
    for (int i = 0, top = 100; i < k.right_lines; ++i, top += k.right_pitch)
      right = join(right, letters(10, 400, top, top + k.right_height, 16));
    make_block(left);
    make_block(right);
    ASSERT_EQ(build_lines(), 0);
    ASSERT_EQ(layout_merge_blocks_pass2(context(), 30, blocks_, lines_, comps_), 0);
    EXPECT_EQ(pool_count(blocks_), k.blocks);
  }
}

TEST_F(BlockMergingTest, RulesUnderlineTheLineAboveThemOrBecomeRuleBlocks) {
  std::vector<int> word = letters(6, 10, 100, 130);
  const int descender = add_component(comps_, 166, 186, 100, 142);
  const int accent = add_component(comps_, 12, 18, 90, 96, -1, COMPONENT_ATTACHED);
  c(accent)->attached_to = static_cast<int16_t>(word[0]);
  const int text = make_block(join(word, {descender, accent}));
  ASSERT_EQ(build_lines(), 0);
  add_rule(hrules_, 10, 190, 134, 137);            // under the word, inside the block's rows
  add_rule(hrules_, 10, 190, 299, 302);            // in free space
  add_rule(hrules_, 10, 190, 118, 122, 5);         // owned by a table: the free rules end here
  add_rule(hrules_, 10, 190, 399, 402);            // after an owned rule: not placed
  for (int m : word) c(m)->shared_count = 3;
  ASSERT_EQ(layout_assign_lines(hrules_, blocks_, lines_, comps_), 0);
  for (int m : join(word, {descender})) {
    EXPECT_EQ(c(m)->component_class, COMPONENT_UNDERLINED) << m;
    EXPECT_EQ(c(m)->shared_count, 0) << m;
  }
  EXPECT_EQ(c(accent)->component_class, COMPONENT_ATTACHED);
  const std::vector<int> blocks = pool_indexes(blocks_);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], text);
  const LayoutComponent *r = b(blocks[1]);
  EXPECT_EQ(r->type, BLOCK_TEXT | BLOCK_RULED);
  EXPECT_EQ(std::vector<int>({r->left, r->right, r->top, r->bottom}), std::vector<int>({10, 190, 299, 302}));
  EXPECT_EQ(r->first_member, -1);
  EXPECT_EQ(r->member_count, 0);
  EXPECT_EQ(r->parent, -1);
  // No rule list: nothing to place.
  EXPECT_EQ(layout_assign_lines(nullptr, blocks_, lines_, comps_), 0);
}

TEST_F(BlockMergingTest, MergeAndLineOrderContracts) {
  const int x = make_block(letters(3, 10, 100, 130), BLOCK_TEXT, 30);
  const int y = make_block(letters(3, 10, 200, 230), BLOCK_TEXT, 24);
  ASSERT_EQ(build_lines(), 0);
  const int32_t runs = b(x)->sum_runs + b(y)->sum_runs;
  EXPECT_EQ(block_merge(blocks_, -1, y, lines_), -1);
  EXPECT_EQ(block_merge(blocks_, x, x, lines_), -1);
  EXPECT_EQ(pool_count(blocks_), 2);
  const int first_of_y = b(y)->first_member;
  ASSERT_EQ(block_merge(blocks_, x, y, lines_), 0);
  EXPECT_EQ(pool_indexes(blocks_), std::vector<int>{x});
  EXPECT_EQ(b(x)->size, 24);
  EXPECT_EQ(b(x)->sum_runs, runs);
  EXPECT_EQ(b(x)->member_count, 2);
  EXPECT_EQ(b(x)->bottom, 230);
  EXPECT_EQ(l(first_of_y)->block, x);
  // The chain out of order: sorted back by the middle of the cores.
  const std::vector<int> chain = block_lines(x);
  ASSERT_EQ(chain.size(), 2u);
  b(x)->first_member = static_cast<int16_t>(chain[1]);
  b(x)->last_member = static_cast<int16_t>(chain[0]);
  l(chain[1])->next_line = static_cast<int16_t>(chain[0]);
  l(chain[1])->prev_line = -1;
  l(chain[0])->next_line = -1;
  l(chain[0])->prev_line = static_cast<int16_t>(chain[1]);
  ASSERT_EQ(block_sort_lines_by_middle(Heap::ops(), b(x), lines_), 0);
  EXPECT_EQ(block_lines(x), chain);
  EXPECT_EQ(l(chain[1])->prev_line, chain[0]);
  EXPECT_EQ(b(x)->last_member, chain[1]);
  LayoutComponent empty{};
  empty.first_member = -1;
  ErrorLog::clear();
  EXPECT_EQ(block_sort_lines_by_middle(Heap::ops(), &empty, lines_), -1);
  EXPECT_TRUE(zone_codes().empty());
}

TEST_F(BlockMergingTest, MemoryFailuresDuringMergingReportTheirTrailAndLeakNothing) {
  auto setup = [&] {
    make_block(letters(5, 10, 100, 130));
    make_block(letters(5, 174, 100, 130));
    make_block(join(letters(6, 10, 170, 200), letters(6, 10, 210, 240)));
    add_rule(hrules_, 10, 300, 299, 302);
  };
  setup();
  const int start = Heap::calls;
  ASSERT_EQ(layout_build_structure(context(), 30, blocks_, cells_, lines_, comps_, hrules_, vrules_), 0);
  ASSERT_EQ(pool_count(blocks_), 2);  // the words, joined, continued by the column below; the rule block
  const int needed = Heap::calls - start;
  ASSERT_GT(needed, 0);
  int failures = 0;
  for (int fail = 1; fail <= needed; ++fail) {
    free_pools();
    make_pools();
    setup();
    ErrorLog::clear();
    Heap::fail_at = Heap::calls + fail;
    const int r = layout_build_structure(context(), 30, blocks_, cells_, lines_, comps_, hrules_, vrules_);
    Heap::fail_at = 0;
    if (r == 0) continue;
    ++failures;
    const std::vector<int> codes = zone_codes();
    ASSERT_GE(codes.size(), 2u) << "failure " << fail;
    const int last = codes.back();
    EXPECT_TRUE(last == LAYOUT_ERR_BLOCK_SORT || last == LAYOUT_ERR_BUILD_LINES || last == LAYOUT_ERR_MERGE_PASS2 ||
                last == LAYOUT_ERR_MERGE_TYPE1 || last == LAYOUT_ERR_ASSIGN_LINES || last == LAYOUT_ERR_PITCH ||
                last == LAYOUT_ERR_TABLE_GROUPS || last == LAYOUT_ERR_TABLE_CELLS)
        << "failure " << fail << " ends with " << last;
  }
  EXPECT_EQ(failures, needed);
}

}  // namespace
}  // namespace layout_test
