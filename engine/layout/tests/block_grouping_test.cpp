// Grouping components into blocks: words joined along a line, a column gutter that keeps them
// apart (also one narrower than the character size, between lines of prose only and wider than
// their word spaces; one beside justified lines whose word spaces pass the character size, also
// under a heading whose word space lies in the gutter; a caption at the top of a column stays out of a heading across the columns),
// paragraphs as blocks with components as members, leftover specks (a stop past a line's end
// kept), and the cluster route of the Asian path with vertical writing.
#include <algorithm>

#include "engine/interface/engine_error.h"
#include "engine/layout/area_components.h"
#include "engine/layout/column_gutters.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/tests/layout_test_support.h"

namespace layout_test {
namespace {

class BlockGroupingTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  }
  void TearDown() override {
    for (RecordPool *p : {comps_, blocks_}) {
      if (p != nullptr) pool_destroy(p);
    }
    LayoutTest::TearDown();
  }
  // A word of n letters (20 wide, 30 high, gaps 4) starting at x on the rows top..top + 30.
  int word(int n, int x, int top) {
    for (int k = 0; k < n; ++k) add_component(comps_, x + 24 * k, x + 24 * k + 20, top, top + 30);
    return x + 24 * n - 4;  // its right
  }
  int find_blocks(int size = 30) {
    EXPECT_EQ(pool_sort_by_bottom(Heap::ops(), comps_), 0);
    return layout_find_blocks(context(), blocks_, comps_, 0, 4000, 0, 4000, size, 1, 1);
  }
  const LayoutComponent *b(int i) { return static_cast<const LayoutComponent *>(pool_record(blocks_, i)); }
  const AreaComponent *c(int i) { return static_cast<const AreaComponent *>(pool_record(comps_, i)); }
  RecordPool *comps_ = nullptr, *blocks_ = nullptr;
};

TEST_F(BlockGroupingTest, WordsOfALineJoinAcrossGapsBelowTheCharacterSize) {
  const int end = word(4, 10, 100);
  word(5, end + 28, 100);  // gap 28 < 30
  ASSERT_EQ(find_blocks(), 0);
  ASSERT_EQ(pool_count(blocks_), 1);
  const LayoutComponent *blk = b(pool_first(blocks_));
  EXPECT_EQ(blk->type, BLOCK_TEXT);
  EXPECT_EQ(blk->member_count, 9);
  EXPECT_EQ(blk->size, 30);
  for (int m : member_chain(comps_, blk->first_member)) EXPECT_EQ(c(m)->owner, pool_first(blocks_));
}

TEST_F(BlockGroupingTest, GapBetweenOneAndTwoSizesFollowsTheColumnsAbove) {
  // Two columns of lines, the left ending at 318 and the right starting at 350: the gap of 32 lies
  // between one and two character sizes, and the lines around show a gutter of that width, so
  // the columns stay apart.
  for (int row = 0; row < 4; ++row) {
    word(13, 10, 100 + 45 * row);   // 10 .. 318
    word(10, 350, 100 + 45 * row);  // 350 .. 586
  }
  ASSERT_EQ(find_blocks(), 0);
  EXPECT_EQ(pool_count(blocks_), 2);
  // Without the columns above, the same gap joins.
  pool_destroy(comps_);
  pool_destroy(blocks_);
  comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
  blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
  word(13, 10, 100);
  word(10, 362, 100);  // gap 44 between 318 and 362
  ASSERT_EQ(find_blocks(), 0);
  EXPECT_EQ(pool_count(blocks_), 1);
}

TEST_F(BlockGroupingTest, NarrowGutterKeepsColumnsOfProseApartButNotCellsOrWordGaps) {
  // Lines of words of 5 letters (or as the case says), word gaps 12 (or as the case says): three
  // words before the gap (or as the case says) and three after it, each side more than 12
  // character sizes wide.
  int space = 12, letters = 5;
  auto words = [&](int n, int x, int top) {
    for (int w = 0; w < n; ++w) x = word(letters, x, top) + (w + 1 < n ? space : 0);
    return x;
  };
  struct Case {
    const char *what;
    int rows;        // rows of text on both sides, 45 apart
    bool cells;      // short cells (one word of 3 letters) instead of prose lines
    int gap_rows;    // rows (from the top) whose gap is 24; the others have no gap there
    int space;       // the word spaces of the lines
    int letters;     // letters of each word of the lines
    int before;      // words before the gap
    size_t blocks;   // blocks found
  };
  const Case cases[] = {
      {"two columns, gutter 24 (below the size 30)", 6, false, 6, 12, 5, 3, 2},
      {"a table of short cells with the same gaps", 6, true, 6, 12, 5, 3, 1},
      {"one wide word gap in a paragraph", 6, false, 1, 12, 5, 3, 1},
      {"light print: word spaces of 20 lined up in a river of 24", 6, false, 6, 20, 5, 3, 1},
      // Lines that begin with one long word and go on in long words hold few word spaces
      // within reach of the band: four, where eight were once needed to measure them.
      {"long words: word spaces of 20 lined up in a river of 24", 3, false, 3, 20, 16, 1, 1},
  };
  for (const Case &k : cases) {
    space = k.space;
    letters = k.letters;
    SCOPED_TRACE(k.what);
    pool_destroy(comps_);
    pool_destroy(blocks_);
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
    for (int row = 0; row < k.rows; ++row) {
      const int top = 100 + 45 * row;
      if (k.cells) {
        word(3, word(3, 10, top) + 24, top);
      } else if (row < k.gap_rows) {
        words(3, words(k.before, 10, top) + 24, top);
      } else {
        word(7, words(3, 10, top) + 12, top);  // the line runs on across the place of the gap
      }
    }
    ASSERT_EQ(find_blocks(), 0);
    EXPECT_EQ(pool_count(blocks_), k.blocks);
  }
}

TEST_F(BlockGroupingTest, GutterBesideJustifiedLinesWithWideWordSpaces) {
  // Six rows, 45 apart, of two pieces of text side by side: lines of four words of four letters
  // (size 30) or short cells of one word, the word spaces and the gap between the pieces as the
  // case says. Justified narrow columns stretch their word spaces past the size.
  // A heading across the two columns above them may leave a word space of its own in the gutter:
  // its words narrow the band there to that space, which must not make the columns' stretched
  // word spaces count as breaks.
  struct Case {
    const char *what;
    int space;     // word spaces of the lines
    int gutter;    // gap between the left and right pieces
    bool cells;    // one word of three letters on each side instead of lines
    bool heading;  // a heading above, across the gutter, with a word space of 24 inside it
    int found;     // layout_column_gutter's answer
  };
  const Case cases[] = {
      {"justified columns: word spaces 36, gutter 64", 36, 64, false, false, 1},
      {"justified columns: word spaces 40, gutter 60", 40, 60, false, false, 1},
      {"ordinary columns: word spaces 12, gutter 64", 12, 64, false, false, 1},
      {"justified columns under a heading across the gutter", 36, 64, false, true, 1},
      {"justified columns, spaces 44, under a heading across the gutter", 44, 64, false, true, 1},
      {"word spaces 36 lined up in a river of 40", 36, 40, false, false, 0},
      {"a table of short cells, gap 64", 36, 64, true, false, 0},
      {"rows of cells 48 apart under a heading across the gap of 64", 48, 64, true, true, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    pool_destroy(comps_);
    comps_ = pool_create(Heap::ops(), 256, sizeof(AreaComponent));
    auto line = [&](int x, int top) {
      if (k.cells) {  // one cell, or rows of four cells beside a heading
        if (!k.heading) return word(3, x, top);
        for (int w = 0; w < 3; ++w) x = word(3, x, top) + k.space;
        return word(3, x, top);
      }
      for (int w = 0; w < 3; ++w) x = word(4, x, top) + k.space;
      return word(4, x, top);
    };
    GutterBox left{}, right{};
    for (int row = 0; row < 6; ++row) {
      const int top = 100 + 45 * row;
      const int end = line(10, top);
      const int far = line(end + k.gutter, top);
      if (row == 0) {
        left = {10, end, top, top + 30};
        right = {end + k.gutter, far, top, top + 30};
        if (k.heading) {  // letters up to 20 into the gutter, a space of 24, letters on from 44
          for (int x = end + 20; x - 20 >= 10; x -= 24) add_component(comps_, x - 20, x, 40, 70);
          for (int x = end + 44; x < far; x += 24) add_component(comps_, x, x + 20, 40, 70);
        }
      }
    }
    EXPECT_EQ(layout_column_gutter(Heap::ops(), comps_, 30, left, right), k.found);
  }
}

TEST_F(BlockGroupingTest, OneGutterIndexFollowsItsStoreBetweenQuestions) {
  // Two columns of six prose lines (four words of four letters, spaces 12), a gutter of 64 between
  // them; the question is asked about the first row. One index answers all the questions while
  // components come and go: a picture across the gutter (taller than the rows the index keeps by
  // top row) ends the band, and so does a word run across the gutter on the second row.
  auto line = [&](int x, int top) {
    for (int w = 0; w < 3; ++w) x = word(4, x, top) + 12;
    return word(4, x, top);
  };
  GutterBox left{}, right{};
  for (int row = 0; row < 6; ++row) {
    const int top = 100 + 45 * row;
    const int end = line(10, top);
    const int far = line(end + 64, top);
    if (row == 0) {
      left = {10, end, top, top + 30};
      right = {end + 64, far, top, top + 30};
    }
  }
  const int mid = (left.right + right.left) / 2;  // the picture's middle
  layout_internal::GutterIndex index(Heap::ops(), comps_);
  auto both = [&](int expected) {
    EXPECT_EQ(index.gutter(30, left, right), expected);
    EXPECT_EQ(index.gutter(30, right, left), expected);  // asked again, the boxes swapped
    EXPECT_EQ(layout_column_gutter(Heap::ops(), comps_, 30, left, right), expected);
  };
  {
    SCOPED_TRACE("columns");
    both(1);
  }
  const int picture = add_component(comps_, mid - 100, mid + 100, 150, 400, 5000);
  {
    SCOPED_TRACE("a picture across the gutter below the first row");
    both(0);
  }
  ASSERT_EQ(pool_unlink(comps_, picture), 0);
  {
    SCOPED_TRACE("the picture released");
    both(1);
  }
  const int across = add_component(comps_, left.right - 10, right.left + 10, 145, 175, 600);
  {
    SCOPED_TRACE("a word across the gutter on the second row");
    both(0);
  }
  // Moved in place, out of the gutter: the store's count and ends stay, so the index is told.
  auto *moved = static_cast<AreaComponent *>(pool_record(comps_, across));
  moved->left = 2000;
  moved->right = 2084;
  index.reset();
  {
    SCOPED_TRACE("the word moved away");
    both(1);
  }
}

TEST_F(BlockGroupingTest, ACaptionAtTheTopOfAColumnStaysOutOfTheHeadingAcrossTheColumns) {
  // A heading from 10 to 874 over two columns of prose lines (10 .. 382 and 440 .. 812, gutter 58);
  // the right column opens with a caption on the rows of the left column's first line.
  auto prose = [&](int x, int top) { return word(5, word(5, word(5, x, top) + 12, top) + 12, top); };
  // A component of its own before a line, to find the line's owner by.
  auto marked = [&](int x, int top, auto line) {
    const int first = add_component(comps_, x, x + 20, top, top + 30);
    line(x + 24, top);
    return first;
  };
  const int heading = marked(10, 40, [&](int x, int top) { word(35, x, top); });
  const int caption = marked(440, 100, [&](int x, int top) { prose(x, top); });
  int right_column = -1;
  for (int row = 0; row < 6; ++row) {
    prose(10, 100 + 45 * row);
    if (row == 1) right_column = marked(440, 100 + 45 * row, [&](int x, int top) { prose(x, top); });
    else if (row > 1) prose(440, 100 + 45 * row);
  }
  ASSERT_EQ(find_blocks(), 0);
  EXPECT_NE(c(caption)->owner, c(heading)->owner);
  EXPECT_EQ(c(caption)->owner, c(right_column)->owner);
}

TEST_F(BlockGroupingTest, ParagraphsFarApartAreBlocksAndSpecksAreDropped) {
  for (int row = 0; row < 3; ++row) word(10, 10, 100 + 40 * row);
  for (int row = 0; row < 3; ++row) word(10, 10, 600 + 40 * row);
  const int speck = add_component(comps_, 400, 402, 300, 302, 3);  // 3 pixels, touching no line
  const int mark = add_component(comps_, 252, 256, 112, 116, 6);    // right of a line, touching it
  ASSERT_EQ(find_blocks(), 0);
  ASSERT_EQ(pool_count(blocks_), 2);
  int members = 0;
  for (int k : pool_indexes(blocks_)) {
    members += b(k)->member_count;
    EXPECT_GE(b(k)->size, 29);  // the mean member height
  }
  EXPECT_EQ(members, 61);
  const std::vector<int> left = pool_indexes(comps_);
  EXPECT_EQ(std::find(left.begin(), left.end(), speck), left.end());
  EXPECT_NE(c(mark)->owner, -1);
}

TEST_F(BlockGroupingTest, AStopPastAParagraphsLastLineStaysWithItAndOtherSpecksGo) {
  // A paragraph whose last line ends at x 246 on row 180, and a speck of 3 pixels past that end.
  struct Case {
    const char *what;
    int gap, top;
    bool kept;
  };
  const Case cases[] = {
      {"on the baseline", 3, 177, true},
      {"at mid-height", 3, 160, false},
      {"on the baseline a word gap away", 20, 177, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    pool_destroy(comps_);
    pool_destroy(blocks_);
    comps_ = pool_create(Heap::ops(), 64, sizeof(AreaComponent));
    blocks_ = pool_create(Heap::ops(), 16, sizeof(LayoutComponent));
    for (int row = 0; row < 3; ++row) word(10, 10, 100 + 40 * row);
    const int end = word(10, 10, 150);
    const int speck = add_component(comps_, end + k.gap, end + k.gap + 3, k.top, k.top + 3, 3);
    ASSERT_EQ(find_blocks(), 0);
    ASSERT_EQ(pool_count(blocks_), 1);
    const std::vector<int> left = pool_indexes(comps_);
    const bool kept = std::find(left.begin(), left.end(), speck) != left.end();
    EXPECT_EQ(kept, k.kept);
    if (kept) {
      EXPECT_EQ(c(speck)->owner, pool_first(blocks_));
    }
  }
}

TEST_F(BlockGroupingTest, ClusterRouteFindsColumnsOfVerticalWriting) {
  // Asian path: three columns of square characters stacked with small vertical gaps and wide
  // gaps between the columns; specks of at most 4 x 4 are dropped first.
  settings_.asian_path = 1;
  for (int col = 0; col < 3; ++col) {
    for (int k = 0; k < 8; ++k) add_component(comps_, 100 + 120 * col, 140 + 120 * col, 100 + 46 * k, 140 + 46 * k);
  }
  const int speck = add_component(comps_, 20, 23, 20, 23, 9);
  ASSERT_EQ(find_blocks(40), 0);
  ASSERT_EQ(pool_count(blocks_), 3);
  for (int k : pool_indexes(blocks_)) {
    EXPECT_EQ(b(k)->vertical, 1);
    EXPECT_EQ(b(k)->member_count, 8);
    EXPECT_EQ(b(k)->right - b(k)->left, 40);
  }
  const std::vector<int> left = pool_indexes(comps_);
  EXPECT_EQ(std::find(left.begin(), left.end(), speck), left.end());
  // The first-run fields are given back after the gaps were kept in them.
  for (int m : left) EXPECT_EQ(c(m)->first_run, -1);
}

}  // namespace
}  // namespace layout_test
