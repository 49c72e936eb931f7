// Table cells and grid: a ruled table of 3 x 2 cells with its grid numbers and borders (also as the
// layout code stream writes them), a drawn ruled table in a table zone beside a text zone, a
// vertical rule cutting a cell block in two, declared tables of one column kept or dissolved, close
// row lines merged, empty grid places, and memory failures.
#include <algorithm>
#include <tuple>

#include "engine/interface/char_results.h"
#include "engine/interface/code_stream.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/zone_store.h"
#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/table_cells.h"
#include "engine/layout/tests/structure_fixture.h"
#include "engine/layout/zone_segment.h"

namespace layout_test {
namespace {

// A cell as the tests read it: grid lines, borders, row end, and whether it holds a line.
using CellPlace = std::tuple<int, int, int, int, int, int, bool>;

class TableCellsTest : public StructureTest {
 protected:
  // The table node of a declared table zone over the given components (as zone segmentation
  // makes it): a sub-block with the table and compound bits holding them, under a node of type
  // 11 with the run sum that keeps it from being judged by its runs. Both boxes are `box`.
  int table_node(const std::vector<int> &members, std::vector<int> box) {
    const int sub = make_block(members, BLOCK_TEXT | BLOCK_TABLE | BLOCK_COMPOUND);
    const int node = make_block({}, BLOCK_TEXT | BLOCK_TABLE | BLOCK_COMPOUND);
    for (int k : {sub, node}) {
      LayoutComponent *x = b(k);
      x->left = int16_t(box[0]), x->right = int16_t(box[1]), x->top = int16_t(box[2]), x->bottom = int16_t(box[3]);
    }
    b(sub)->parent = int16_t(node);
    b(node)->first_member = b(node)->last_member = int16_t(sub);
    b(node)->member_count = 1;
    b(node)->sum_runs = 32767;
    return node;
  }
  int build(int minimum = 6) {
    return table_build_cells(context(), minimum, 1024, blocks_, hrules_, vrules_, cells_, lines_, comps_);
  }
  std::vector<CellPlace> places(int table) {
    std::vector<CellPlace> out;
    for (int k : table_cells(table)) {
      const LayoutBlock *x = cell(k);
      out.emplace_back(x->left_column, x->right_column, x->top_row, x->bottom_row, x->border_flags, x->row_end,
                       x->first_line >= 0);
    }
    return out;
  }
  // The layout code stream of table zone z alone, its lines read without words: the five values
  // after each cell tag 0xA705.
  std::vector<std::vector<int>> stream_cells(int z) {
    for (int k : pool_indexes(lines_)) {
      l(k)->first_member = l(k)->last_member = -1;
      l(k)->member_count = 0;
    }
    zone(z)->next_zone = -1;
    RecordPool *word_store = pool_create(Heap::ops(), 16, sizeof(WordRecord));
    RecordPool *char_store = pool_create(Heap::ops(), 16, sizeof(CharResult));
    MemBlock block = nullptr;
    std::vector<std::vector<int>> out;
    if (result_tables_build(Heap::ops(), 1, z, zones_, edges_, cells_, lines_, word_store, char_store, &block) != 0) {
      ADD_FAILURE() << "no layout code stream";
    } else {
      const uint16_t *stream = static_cast<const uint16_t *>(Heap::ops()->lock(&block));
      for (int i = 2; i + 5 < stream[0] + 2; ++i) {
        if (stream[i] != CS_CELL) continue;
        std::vector<int> values;
        for (int k = 1; k <= 5; ++k) values.push_back(stream[i + k] & 0x7FFF);
        out.push_back(values);
        i += 5;
      }
      Heap::ops()->unlock(&block);
      Heap::ops()->free(&block);
    }
    pool_destroy(word_store);
    pool_destroy(char_store);
    return out;
  }
  // A word of three letters in each place: columns from the lefts, rows from the (top, bottom).
  std::vector<int> words(const std::vector<int> &lefts, const std::vector<std::pair<int, int>> &rows) {
    std::vector<int> out;
    for (const auto &r : rows) {
      for (int x : lefts) out = join(out, letters(3, x, r.first, r.second));
    }
    return out;
  }
  // The ruled table: columns 20 | 220 | 420 | 620, rows 100 | 160 | 220, rules 3 pixels thick.
  int ruled_table() {
    const std::vector<int> text = words({50, 250, 450}, {{115, 145}, {175, 205}});
    for (int y : {100, 160, 220}) add_rule(hrules_, 18, 623, y - 1, y + 2);
    for (int x : {20, 220, 420, 620}) add_rule(vrules_, 98, 223, x - 1, x + 2);
    const int t = table_node(text, {18, 623, 98, 223});
    for (RecordPool *rules : {hrules_, vrules_}) {
      for (int r : pool_indexes(rules)) rule(rules, r)->frame = int16_t(t);
    }
    return t;
  }
};

TEST_F(TableCellsTest, RuledTableGetsItsGridNumbersAndBorders) {
  const int t = ruled_table();
  c(pool_indexes(comps_)[9])->component_class = COMPONENT_UNDERLINED;  // a letter of row 1, column 0
  ASSERT_EQ(build(), 0);
  ASSERT_EQ(pool_indexes(blocks_), std::vector<int>{t});  // the sub-blocks are gone
  EXPECT_EQ(b(t)->type, BLOCK_TEXT | BLOCK_TABLE);
  EXPECT_EQ(b(t)->member_count, 6);
  const std::vector<CellPlace> expected = {
      {0, 1, 0, 1, 15, 0, true}, {1, 2, 0, 1, 15, 0, true}, {2, 3, 0, 1, 15, 1, true},
      {0, 1, 1, 2, 15, 0, true}, {1, 2, 1, 2, 15, 0, true}, {2, 3, 1, 2, 15, 1, true}};
  EXPECT_EQ(places(t), expected);
  // Cells fill the grid between the rules and hold one line each.
  const std::vector<int> cells = table_cells(t);
  ASSERT_EQ(cells.size(), 6u);
  const LayoutBlock *first = cell(cells[0]);
  EXPECT_EQ(std::vector<int>({first->left, first->right, first->top, first->bottom}),
            std::vector<int>({20, 220, 100, 160}));
  for (int k : cells) {
    EXPECT_EQ(cell(k)->table, t);
    EXPECT_EQ(cell(k)->line_count, 1);
    EXPECT_EQ(l(cell(k)->first_line)->block, k);
    EXPECT_EQ(l(cell(k)->first_line)->member_count, 3);
  }
  EXPECT_EQ(cell(cells.back())->next_cell, -1);
  // The underline resting on the rule under its cell is the rule: the letter is plain text again.
  EXPECT_EQ(c(pool_indexes(comps_)[9])->component_class, COMPONENT_ORDINARY);
}

TEST_F(TableCellsTest, RuledTableCellsReachTheLayoutCodeStream) {
  const int t = ruled_table();
  ASSERT_EQ(layout_build_structure(context(), 30, blocks_, cells_, lines_, comps_, hrules_, vrules_), 0);
  ASSERT_EQ(b(t)->type & BLOCK_TABLE, BLOCK_TABLE);
  const int z = rect_zone(0, 700, 0, 300, ZONE_TABLE);
  zone(z)->first_line = b(t)->first_member;
  zone(z)->line_count = b(t)->member_count;
  const std::vector<std::vector<int>> expected = {{0, 1, 0, 1, 15}, {1, 2, 0, 1, 15}, {2, 3, 0, 1, 15},
                                                  {0, 1, 1, 2, 15}, {1, 2, 1, 2, 15}, {2, 3, 1, 2, 15}};
  EXPECT_EQ(stream_cells(z), expected);
}

// A page with a drawn table of three columns and two rows, ruled all round and between the cells,
// a word in every cell, and two lines of text below it.
BilevelImage ruled_table_page() {
  BilevelImage image(900, 560);
  for (int y : {100, 180, 260}) image.fill(PixelBox{40, 703, y, y + 3});
  for (int x : {40, 260, 480, 700}) image.fill(PixelBox{x, x + 3, 100, 263});
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSans.ttf"), 32);
  EXPECT_TRUE(r.ok());
  const char *words[2][3] = {{"Item", "Count", "Price"}, {"Pears", "12", "3.50"}};
  for (int row = 0; row < 2; ++row) {
    for (int k = 0; k < 3; ++k) r.draw(image, 70 + 220 * k, 150 + 80 * row, words[row][k]);
  }
  r.draw(image, 40, 380, "Prices are given per crate and");
  r.draw(image, 40, 430, "include the delivery to the shop.");
  return image;
}

TEST_F(TableCellsTest, DrawnRuledTableZoneGivesCellsWhileATextZoneKeepsItsLines) {
  BilevelImage image = ruled_table_page();
  ImageRecord page = image.record();
  RecordPool *members = nullptr;
  const int table = rect_zone(20, 740, 80, 290, ZONE_TABLE);
  ASSERT_EQ(zone_segment(context(), 0, &page, &page, zone(table), edges_, cells_, lines_, &members), 0);
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(zone(table)->kind, ZONE_TABLE);
  EXPECT_EQ(zone(table)->line_count, 6);
  std::vector<CellPlace> got;
  int k = zone(table)->first_line;
  for (int i = 0; k >= 0 && i < 100; ++i, k = cell(k)->next_cell) {
    const LayoutBlock *x = cell(k);
    got.emplace_back(x->left_column, x->right_column, x->top_row, x->bottom_row, x->border_flags, x->row_end,
                     x->first_line >= 0);
  }
  ASSERT_EQ(got.size(), 6u);
  for (size_t i = 0; i < got.size(); ++i) {
    const int row = static_cast<int>(i) / 3, column = static_cast<int>(i) % 3;
    EXPECT_EQ(std::get<0>(got[i]), column) << i;
    EXPECT_EQ(std::get<1>(got[i]), column + 1) << i;
    EXPECT_EQ(std::get<2>(got[i]), row) << i;
    EXPECT_EQ(std::get<3>(got[i]), row + 1) << i;
    EXPECT_EQ(std::get<4>(got[i]), 15) << i;  // ruled on all four sides
    EXPECT_EQ(std::get<5>(got[i]), column == 2 ? 1 : 0) << i;
    EXPECT_TRUE(std::get<6>(got[i])) << i;
  }
  // The cells as the layout code stream writes them.
  const std::vector<std::vector<int>> tags = stream_cells(table);
  ASSERT_EQ(tags.size(), 6u);
  for (size_t i = 0; i < tags.size(); ++i) {
    const int row = static_cast<int>(i) / 3, column = static_cast<int>(i) % 3;
    EXPECT_EQ(tags[i], std::vector<int>({column, column + 1, row, row + 1, 15})) << i;
  }
  pool_destroy(members);
  members = nullptr;
  // The text below the table, as a text zone: two lines.
  const int text = rect_zone(20, 740, 330, 460, ZONE_TEXT);
  ASSERT_EQ(zone_segment(context(), 0, &page, &page, zone(text), edges_, cells_, lines_, &members), 0);
  ASSERT_NE(members, nullptr);
  EXPECT_EQ(zone(text)->kind, ZONE_TEXT);
  EXPECT_EQ(line_chain(lines_, zone(text)->first_line).size(), 2u);
  pool_destroy(members);
}

TEST_F(TableCellsTest, VerticalRuleCutsACellBlockAndBordersOnlyItsSides) {
  // Two columns of three rows whose words lie 18 apart, with one vertical rule between them.
  const std::vector<int> text = words({20, 110}, {{100, 130}, {150, 180}, {200, 230}});
  c(text[0])->component_class = COMPONENT_UNDERLINED;
  const int t = table_node(text, {20, 182, 100, 230});
  add_rule(vrules_, 90, 240, 100, 103, t);
  ASSERT_EQ(build(), 0);
  EXPECT_EQ(b(t)->type, BLOCK_TEXT | BLOCK_TABLE);
  const std::vector<CellPlace> expected = {{0, 1, 0, 1, 2, 0, true}, {1, 2, 0, 1, 1, 1, true},
                                           {0, 1, 1, 2, 2, 0, true}, {1, 2, 1, 2, 1, 1, true},
                                           {0, 1, 2, 3, 2, 0, true}, {1, 2, 2, 3, 1, 1, true}};
  EXPECT_EQ(places(t), expected);
  EXPECT_EQ(cell(table_cells(t)[0])->right, 101);
  EXPECT_EQ(c(text[0])->component_class, COMPONENT_UNDERLINED);  // no rule under that cell
}

TEST_F(TableCellsTest, DeclaredTableOfOneColumnIsKeptOnlyWithSixLines) {
  for (int rows : {5, 6}) {
    SCOPED_TRACE(rows);
    free_pools();
    make_pools();
    std::vector<std::pair<int, int>> spans;
    for (int r = 0; r < rows; ++r) spans.emplace_back(100 + 40 * r, 130 + 40 * r);
    const std::vector<int> text = words({20}, spans);
    const int t = table_node(text, {20, 92, 100, 130 + 40 * (rows - 1)});
    const int sub = b(t)->first_member;
    const int owned = add_rule(hrules_, 20, 92, 134, 137, t);
    const int free_rule = add_rule(hrules_, 20, 92, 400, 403);
    ASSERT_EQ(build(), 0);
    if (rows == 5) {
      // Dissolved: the sub-block is text again with every component, nothing else is left.
      ASSERT_EQ(pool_indexes(blocks_), std::vector<int>{sub});
      EXPECT_EQ(b(sub)->type, BLOCK_TEXT);
      EXPECT_EQ(b(sub)->parent, -1);
      EXPECT_EQ(b(sub)->member_count, 15);
      std::vector<int> members = member_chain(comps_, b(sub)->first_member);
      std::sort(members.begin(), members.end());
      EXPECT_EQ(members, text);
      for (int m : text) {
        EXPECT_EQ(c(m)->owner, sub);
        EXPECT_EQ(c(m)->shared_count, 0);
      }
      EXPECT_EQ(pool_count(cells_), 0);
      EXPECT_EQ(pool_count(lines_), 0);
      EXPECT_EQ(pool_indexes(hrules_), std::vector<int>{free_rule});
      (void)owned;
    } else {
      ASSERT_EQ(pool_indexes(blocks_), std::vector<int>{t});
      // The rule between the first two lines borders them.
      std::vector<CellPlace> expected;
      for (int r = 0; r < 6; ++r) expected.emplace_back(0, 1, r, r + 1, r == 0 ? 8 : r == 1 ? 4 : 0, 1, true);
      EXPECT_EQ(places(t), expected);
    }
  }
}

TEST_F(TableCellsTest, RowLinesLessThan32ApartMergeUnlessACellRunsBetweenThem) {
  // Three columns; the middle column's first cell ends higher than the others', so its row line
  // lies `step` above theirs.
  for (int step : {20, 40}) {
    SCOPED_TRACE(step);
    free_pools();
    make_pools();
    const int split = 120 + step;  // where the outer columns' first cells end
    std::vector<int> text = join(letters(3, 20, 100, split), letters(3, 20, split + 5, 200));
    text = join(text, join(letters(3, 200, 100, 120), letters(3, 200, 125, 200)));
    text = join(text, join(letters(3, 400, 100, split), letters(3, 400, split + 5, 200)));
    const int t = table_node(text, {20, 472, 100, 200});
    ASSERT_EQ(build(), 0);
    ASSERT_EQ(pool_indexes(blocks_), std::vector<int>{t});
    std::vector<CellPlace> expected;  // columns 20 | 146 | 336 | 472
    if (step == 20) {
      // One line at the outer columns' gap; the middle cells meet at it too.
      expected = {{0, 1, 0, 1, 0, 0, true}, {1, 2, 0, 1, 0, 0, true}, {2, 3, 0, 1, 0, 1, true},
                  {0, 1, 1, 2, 0, 0, true}, {1, 2, 1, 2, 0, 0, true}, {2, 3, 1, 2, 0, 1, true}};
      EXPECT_EQ(cell(table_cells(t)[1])->bottom, 142);
    } else {
      expected = {{0, 1, 0, 2, 0, 0, true}, {1, 2, 0, 1, 0, 0, true}, {2, 3, 0, 2, 0, 1, true},
                  {1, 2, 1, 3, 0, 1, true}, {0, 1, 2, 3, 0, 0, true}, {2, 3, 2, 3, 0, 1, true}};
    }
    EXPECT_EQ(places(t), expected);
  }
}

TEST_F(TableCellsTest, GridPlaceWithoutTextGetsAnEmptyCell) {
  // Three by three words with the middle one missing.
  std::vector<int> text;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      if (r != 1 || k != 1) text = join(text, letters(3, 20 + 200 * k, 100 + 50 * r, 130 + 50 * r));
    }
  }
  const int t = table_node(text, {20, 492, 100, 230});
  ASSERT_EQ(build(), 0);
  ASSERT_EQ(pool_indexes(blocks_), std::vector<int>{t});
  const std::vector<CellPlace> expected = {
      {0, 1, 0, 1, 0, 0, true}, {1, 2, 0, 1, 0, 0, true},  {2, 3, 0, 1, 0, 1, true},
      {0, 1, 1, 2, 0, 0, true}, {1, 2, 1, 2, 0, 0, false}, {2, 3, 1, 2, 0, 1, true},
      {0, 1, 2, 3, 0, 0, true}, {1, 2, 2, 3, 0, 0, true},  {2, 3, 2, 3, 0, 1, true}};
  EXPECT_EQ(places(t), expected);
  const LayoutBlock *empty = cell(table_cells(t)[4]);
  EXPECT_EQ(empty->first_line, -1);
  EXPECT_EQ(empty->table, t);
  EXPECT_EQ(std::vector<int>({empty->left, empty->right, empty->top, empty->bottom}),
            std::vector<int>({156, 356, 140, 190}));
}

TEST_F(TableCellsTest, MemoryFailuresLeaveTheTrailOfTheFailingStep) {
  ruled_table();
  const int start = Heap::calls;
  ASSERT_EQ(build(), 0);
  const int needed = Heap::calls - start;
  ASSERT_GT(needed, 0);
  for (int fail = 1; fail <= needed; ++fail) {
    free_pools();
    make_pools();
    ruled_table();
    ErrorLog::clear();
    Heap::fail_at = Heap::calls + fail;
    const int r = build();
    Heap::fail_at = 0;
    ASSERT_EQ(r, -1) << "failure " << fail;
    const std::vector<int> codes = zone_codes();
    ASSERT_FALSE(codes.empty());
    const int last = codes.back();
    EXPECT_TRUE(last == LAYOUT_ERR_MEMBER_SORT || last == LAYOUT_ERR_TABLE_CELL_BLOCKS ||
                last == LAYOUT_ERR_BUILD_LINES || last == LAYOUT_ERR_TABLE_LINE_CELLS ||
                last == LAYOUT_ERR_TABLE_GRID || last == LAYOUT_ERR_TABLE_CELL_ORDER || last == LAYOUT_ERR_MEMORY)
        << "failure " << fail << " ends with " << last;
  }
}

}  // namespace
}  // namespace layout_test
