// Finding table groups: a grid of small text blocks becomes a table group that owns the rules inside
// it (and, in the structure pass, a table of cells), a block far below it stays out, row labels
// of one or two lines join it (names beyond a column of figures too), a column of paragraphs
// stays text, the raggedness of a node's column profile, and memory failures of the pass.
#include "engine/interface/engine_error.h"
#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/table_groups.h"
#include "engine/layout/tests/structure_fixture.h"

namespace layout_test {
namespace {

class TableGroupsTest : public StructureTest {
 protected:
  // A block of two letter boxes at (x, y): 60 wide, 30 high, size 30.
  int number_block(int x, int y) { return make_block({add_component(comps_, x, x + 26, y, y + 30),
                                                      add_component(comps_, x + 34, x + 60, y, y + 30)}); }
  // Four columns 200 apart by eight rows 50 apart from (10, 100): 660 wide, 380 high.
  std::vector<int> grid() {
    std::vector<int> out;
    for (int r = 0; r < 8; ++r) {
      for (int k = 0; k < 4; ++k) out.push_back(number_block(10 + 200 * k, 100 + 50 * r));
    }
    return out;
  }
  int find_groups() { return layout_find_table_groups(context(), 30, blocks_, hrules_, vrules_, cells_); }
  // The last table group in pool order; -1 when there is none.
  int last_group() {
    int group = -1;
    for (int k : pool_indexes(blocks_))
      if (b(k)->type == BLOCK_TABLE_GROUP) group = k;
    return group;
  }
  std::vector<int> rule_owners(RecordPool *rules) {
    std::vector<int> out;
    for (int r : pool_indexes(rules)) out.push_back(rule(rules, r)->frame);
    return out;
  }
};

TEST_F(TableGroupsTest, GridOfSmallBlocksBecomesATableGroupOwningItsRules) {
  const std::vector<int> cells = grid();
  const int far = number_block(10, 680);  // 200 rows below the last row: never paired
  const int header_rule = add_rule(hrules_, 5, 675, 138, 142);
  const int outside_rule = add_rule(hrules_, 5, 675, 598, 602);
  const int gutter_rule = add_rule(vrules_, 100, 480, 138, 142);
  ASSERT_EQ(find_groups(), 0);
  std::vector<int> groups;
  for (int k : pool_indexes(blocks_)) {
    EXPECT_NE(b(k)->type, 9) << "a pairing node is left";
    if (b(k)->type == 11) groups.push_back(k);
  }
  ASSERT_EQ(groups.size(), 1u);
  const LayoutComponent *g = b(groups[0]);
  EXPECT_EQ(g->parent, -1);
  EXPECT_EQ(g->member_count, 32);
  EXPECT_EQ(g->size, 30);
  EXPECT_EQ(std::vector<int>({g->left, g->right, g->top, g->bottom}), std::vector<int>({10, 670, 100, 480}));
  EXPECT_EQ(g->sum_runs, 0);
  std::vector<int> members;
  for (int m = g->first_member; m >= 0; m = b(m)->next_sibling) {
    members.push_back(m);
    EXPECT_EQ(b(m)->parent, groups[0]);
  }
  EXPECT_EQ(members.back(), g->last_member);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, cells);
  EXPECT_EQ(b(far)->parent, -1);
  EXPECT_EQ(b(far)->type, BLOCK_TEXT);
  // The rules inside the group are its own; the lists are ordered by owner, free rules first.
  EXPECT_EQ(rule(hrules_, header_rule)->frame, groups[0]);
  EXPECT_EQ(rule(hrules_, outside_rule)->frame, -1);
  EXPECT_EQ(rule(vrules_, gutter_rule)->frame, groups[0]);
  EXPECT_EQ(rule_owners(hrules_), std::vector<int>({-1, groups[0]}));
}

TEST_F(TableGroupsTest, StructurePassGivesTheGroupCellsOnAGridOfFourColumnsAndEightRows) {
  grid();
  ASSERT_EQ(layout_build_structure(context(), 30, blocks_, cells_, lines_, comps_, hrules_, vrules_), 0);
  const std::vector<int> blocks = pool_indexes(blocks_);
  ASSERT_EQ(blocks.size(), 1u);
  const int t = blocks[0];
  EXPECT_EQ(b(t)->type, BLOCK_TEXT | BLOCK_TABLE);
  const std::vector<int> cells = table_cells(t);
  ASSERT_EQ(cells.size(), 32u);
  for (size_t i = 0; i < cells.size(); ++i) {
    const LayoutBlock *x = cell(cells[i]);
    const int r = static_cast<int>(i) / 4, k = static_cast<int>(i) % 4;
    EXPECT_EQ(std::vector<int>({x->left_column, x->right_column, x->top_row, x->bottom_row, x->row_end}),
              std::vector<int>({k, k + 1, r, r + 1, k == 3 ? 1 : 0}))
        << i;
    ASSERT_GE(x->first_line, 0);
    EXPECT_EQ(l(x->first_line)->member_count, 2);
  }
  EXPECT_EQ(pool_count(lines_), 32);
}

// Names standing far left of a table's figures, one block a row where the rows are set wide,
// pair among themselves before they reach the figures; they join the table group so that each
// row reads with its name. Leaders of dots there (blocks of a small character size) stay apart.
TEST_F(TableGroupsTest, RowLabelsBesideATableGroupJoinIt) {
  for (const int label_size : {18, 8}) {
    SCOPED_TRACE(label_size);
    free_pools();
    make_pools();
    const bool names = label_size == 18;
    std::vector<int> labels;
    for (int r = 0; r < 8; ++r) {
      const int top = 100 + 115 * r, bottom = top + 26;
      labels.push_back(make_block(letters(7, 10, names ? top : bottom - 6, bottom, 18), BLOCK_TEXT, label_size));
      for (int k = 0; k < 4; ++k) make_block(letters(3, 940 + 300 * k, top, bottom, 14), BLOCK_TEXT, 18);
    }
    ASSERT_EQ(find_groups(), 0);
    const int group = last_group();
    ASSERT_GE(group, 0);
    for (int k : labels) EXPECT_EQ(b(k)->parent, names ? group : -1);
    const LayoutComponent *g = b(group);
    EXPECT_EQ(g->member_count, names ? 40 : 32);
    EXPECT_EQ(std::vector<int>({g->left, g->right, g->top, g->bottom}),
              std::vector<int>({names ? 10 : 940, 1894, 100, 931}));
    int last = -1, count = 0;
    for (int m = g->first_member; m >= 0; m = b(m)->next_sibling) last = m, ++count;
    EXPECT_EQ(count, g->member_count);
    EXPECT_EQ(last, g->last_member);
  }
}

// A table of four columns on tinted rows set wide, as a worn grey page at 150 dpi leaves its text
// blocks (doubled to 300 dpi): the figures of its last two columns become a table group, and the
// names (left) stand beyond a column of figures (the orders) that joins the group first. The
// names join it after that column, so that each row reads from its name on; the paragraphs
// above and below and the note under the table stay text.
TEST_F(TableGroupsTest, NamesBeyondAColumnOfFiguresJoinTheGroupToo) {
  const struct {
    int type, left, right, top, bottom, size;
  } blocks[] = {
  {1, 255, 1064, 137, 218, 41},
  {1, 256, 2381, 268, 413, 25},
  {1, 2232, 2384, 460, 592, 28},
  {1, 255, 452, 461, 592, 35},
  {1, 1329, 1455, 480, 511, 25},
  {1, 1777, 1927, 482, 512, 22},
  {1, 1797, 1928, 560, 833, 27},
  {1, 1366, 1456, 560, 672, 28},
  {1, 274, 466, 639, 671, 27},
  {1, 2268, 2368, 641, 673, 20},
  {1, 274, 430, 718, 752, 30},
  {1, 2259, 2368, 721, 752, 23},
  {1, 1368, 1456, 721, 755, 26},
  {1, 274, 452, 796, 830, 28},
  {1, 1363, 1456, 798, 833, 26},
  {1, 2259, 2368, 799, 830, 23},
  {1, 274, 466, 877, 909, 27},
  {1, 2268, 2368, 879, 910, 24},
  {1, 1814, 1928, 879, 1072, 27},
  {1, 1393, 1454, 879, 910, 31},
  {1, 274, 376, 957, 989, 27},
  {1, 1394, 1456, 958, 990, 30},
  {1, 2260, 2368, 960, 990, 23},
  {1, 274, 418, 1035, 1067, 27},
  {1, 2260, 2368, 1037, 1069, 23},
  {1, 1367, 1456, 1037, 1071, 25},
  {1, 274, 549, 1114, 1147, 26},
  {1, 2268, 2368, 1117, 1148, 21},
  {1, 1814, 1927, 1117, 1152, 27},
  {1, 1393, 1454, 1117, 1148, 30},
  {1, 272, 366, 1194, 1227, 27},
  {1, 1792, 1927, 1196, 1232, 32},
  {1, 2252, 2365, 1197, 1228, 24},
  {1, 1362, 1456, 1197, 1232, 27},
  {1, 258, 1103, 1256, 1290, 20},
  {1, 257, 2377, 1330, 1482, 26},
  {1, 256, 2378, 1526, 1678, 25},
  {7, 248, 2392, 1712, 2520, 28},
  };
  std::vector<int> names, figures, text;
  for (const auto &k : blocks) {
    const int i = make_block({add_component(comps_, k.left, k.right, k.top, k.bottom)}, k.type, k.size);
    if (k.type != BLOCK_TEXT) continue;
    if (k.right - k.left > 800) text.push_back(i);
    else if (k.left < 600) names.push_back(i);
    else if (k.left < 1500) figures.push_back(i);
  }
  ASSERT_EQ(find_groups(), 0);
  const int group = last_group();
  ASSERT_GE(group, 0);
  for (int k : figures) EXPECT_EQ(b(k)->parent, group) << "figures " << b(k)->top;
  for (int k : names) EXPECT_EQ(b(k)->parent, group) << "name " << b(k)->top;
  for (int k : text) EXPECT_EQ(b(k)->parent, -1) << "text " << b(k)->top;
  EXPECT_EQ(b(group)->left, 255);
}

// Names of a table's rows joined two by two into blocks of two lines (rows set close, as a worn
// scan at 150 dpi leaves them) join the group as one-line names do; a block of many lines beside
// the group (a column of text) does not.
TEST_F(TableGroupsTest, RowLabelsOfTwoLinesJoinTheGroup) {
  for (const bool paragraph : {false, true}) {
    SCOPED_TRACE(paragraph);
    free_pools();
    make_pools();
    std::vector<int> labels;
    for (int r = 0; r < 8; ++r) {
      const int top = 100 + 40 * r, bottom = top + 26;
      for (int k = 0; k < 4; ++k) make_block(letters(3, 940 + 300 * k, top, bottom, 14), BLOCK_TEXT, 18);
      if (!paragraph && r % 2 == 1) {  // rows r - 1 and r in one block of two lines
        labels.push_back(make_block(join(letters(7, 10, top - 40, bottom - 40, 18), letters(7, 10, top, bottom, 18)),
                                    BLOCK_TEXT, 18));
      }
    }
    if (paragraph) labels.push_back(make_block(letters(7, 10, 100, 400, 18), BLOCK_TEXT, 18));
    ASSERT_EQ(find_groups(), 0);
    const int group = last_group();
    ASSERT_GE(group, 0);
    for (int k : labels) EXPECT_EQ(b(k)->parent, paragraph ? -1 : group);
  }
}

TEST_F(TableGroupsTest, ColumnOfParagraphsStaysText) {
  for (int r = 0; r < 8; ++r) make_block(letters(15, 10, 100 + 50 * r, 130 + 50 * r));
  ASSERT_EQ(find_groups(), 0);
  ASSERT_EQ(pool_count(blocks_), 8);
  for (int k : pool_indexes(blocks_)) {
    EXPECT_EQ(b(k)->type, BLOCK_TEXT);
    EXPECT_EQ(b(k)->parent, -1);
    EXPECT_EQ(b(k)->next_sibling, -1);
  }
}

TEST_F(TableGroupsTest, RaggednessAddsTheSquaredSwingsOfTheColumnProfile) {
  struct Case {
    const char *what;
    std::vector<std::vector<int>> leaves;  // left, right, top, bottom, size, member count
    int raggedness, size;
  };
  const Case cases[] = {
      // Profile 20 x 10, 0 x 20, 20 x 10: a fall and a final rise of 20 each, over a height of 20.
      {"side by side", {{0, 10, 0, 20, 10, 1}, {30, 40, 0, 20, 20, 3}}, (400 + 400) / 20, 17},
      // The upper block's span reaches down to the lower one: a flat profile of 70.
      {"stacked", {{0, 40, 0, 20, 30, 2}, {0, 40, 50, 70, 30, 2}}, 0, 30},
      // Stacked on the left, one block on the right: 70 x 10, 0 x 20, 20 x 10.
      {"uneven", {{0, 10, 0, 20, 30, 1}, {0, 10, 50, 70, 30, 1}, {30, 40, 0, 20, 30, 1}}, (4900 + 400) / 70, 30},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    free_pools();
    make_pools();
    const int node = make_block({}, BLOCK_PAIR_NODE);
    b(node)->left = b(node)->top = 32767;
    b(node)->right = b(node)->bottom = -32768;
    int previous = -1;
    for (const auto &v : k.leaves) {
      const int leaf = make_block({}, BLOCK_TEXT, v[4]);
      LayoutComponent *x = b(leaf);
      x->left = int16_t(v[0]), x->right = int16_t(v[1]), x->top = int16_t(v[2]), x->bottom = int16_t(v[3]);
      x->member_count = int16_t(v[5]);
      x->parent = int16_t(node);
      if (previous >= 0) b(previous)->next_sibling = int16_t(leaf);
      else b(node)->first_member = int16_t(leaf);
      previous = leaf;
      LayoutComponent *n = b(node);
      n->left = std::min(n->left, x->left), n->right = std::max(n->right, x->right);
      n->top = std::min(n->top, x->top), n->bottom = std::max(n->bottom, x->bottom);
    }
    int32_t v = -1;
    ASSERT_EQ(table_group_raggedness(Heap::ops(), blocks_, node, &v), 0);
    EXPECT_EQ(v, k.raggedness);
    EXPECT_EQ(b(node)->size, k.size);
  }
}

TEST_F(TableGroupsTest, MemoryFailuresEndTheSearchWithItsCodes) {
  auto setup = [&] {
    grid();
    add_rule(hrules_, 5, 675, 138, 142);
    add_rule(hrules_, 5, 675, 598, 602);
  };
  setup();
  const int start = Heap::calls;
  ASSERT_EQ(find_groups(), 0);
  const int needed = Heap::calls - start;
  ASSERT_GT(needed, 0);
  for (int fail = 1; fail <= needed; ++fail) {
    free_pools();
    make_pools();
    setup();
    ErrorLog::clear();
    Heap::fail_at = Heap::calls + fail;
    const int r = find_groups();
    Heap::fail_at = 0;
    ASSERT_EQ(r, -1) << "failure " << fail;
    const std::vector<int> codes = zone_codes();
    ASSERT_FALSE(codes.empty());
    const int last = codes.back();
    EXPECT_TRUE(last == LAYOUT_ERR_RECORD || last == LAYOUT_ERR_RAGGEDNESS || last == LAYOUT_ERR_RULE_SORT) << last;
  }
}

}  // namespace
}  // namespace layout_test
