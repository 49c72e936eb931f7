// Pieces of a line, their gaps, the fixed-pitch grouping, word cuts, slant and shear.
#include "engine/recognition/line_pieces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/tests/line_test_support.h"

using linetest::LineImage;
using linetest::TestMemory;

namespace {

struct Piece {
  int left, right, top, bottom, gap, hint_column, hint_row;
};

class LinePiecesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestMemory::reset();
    ErrorLog::clear();
    engine_set_error_handler(ErrorLog::record);
  }
  void TearDown() override {
    if (pool_ != nullptr) pool_destroy(pool_);
    engine_set_error_handler(nullptr);
    TestMemory::reset();
  }
  // The pieces of the whole image (union mode as given).
  std::vector<Piece> pieces_of(const LineImage &im, int union_mode = 0, int first = 0, int width = -1) {
    if (pool_ != nullptr) pool_destroy(pool_);
    pool_ = pool_create(&mem_, LINE_POOL_GROWTH, line_piece_record_size(im.rows));
    EXPECT_NE(pool_, nullptr);
    EXPECT_EQ(line_pieces(&mem_, union_mode, im.bits.data(), im.rows, im.words, first,
                          width < 0 ? im.width() - first : width, pool_),
              0);
    std::vector<Piece> out;
    for (int p = pool_first(pool_); p != -1; p = pool_next(pool_, p)) {
      const auto *lp = static_cast<const LinePiece *>(pool_record(pool_, p));
      out.push_back({lp->left, lp->right, lp->top, lp->bottom, lp->gap, lp->hint_column, lp->hint_row});
    }
    return out;
  }
  LinePiece *piece(int k) {
    int p = pool_first(pool_);
    while (k-- > 0) p = pool_next(pool_, p);
    return static_cast<LinePiece *>(pool_record(pool_, p));
  }
  MemCallbacks mem_ = TestMemory::callbacks();
  RecordPool *pool_ = nullptr;
};

TEST_F(LinePiecesTest, RowRunsReadTheReversedWordsFromTheLeft) {
  LineImage im(1, 3);
  for (int x : {0, 1, 2, 31, 32, 33, 70, 94, 95}) im.set(x, 0);
  int16_t out[100];
  struct Case {
    int first, width;
    std::vector<int16_t> expected;
  };
  const Case cases[] = {
      {0, 96, {0, 3, 31, 34, 70, 71, 94, 96}},  // a run across a word boundary, one closed at the end
      {1, 40, {1, 3, 31, 34}},                  // the scan starts inside a run
      {32, 10, {32, 34}},
      {40, 20, {}},
      {94, 1, {94, 95}},                        // a run cut by the scanned width
  };
  for (const Case &c : cases) {
    const int n = row_runs(im.row(0), im.words, c.first, c.width, out);
    ASSERT_EQ(n, static_cast<int>(c.expected.size())) << c.first;
    for (int i = 0; i < n; ++i) EXPECT_EQ(out[i], c.expected[i]) << c.first << " boundary " << i;
  }
  EXPECT_EQ(row_runs(im.row(0), im.words, 90, 10, out), -1) << "beyond the row";
}

TEST_F(LinePiecesTest, AnEmptyLineHasNoPieces) {
  LineImage im(20, 2);
  EXPECT_TRUE(pieces_of(im).empty());
  EXPECT_TRUE(ErrorLog::reports().empty());
}

TEST_F(LinePiecesTest, PiecesAreOrderedWithBordersAndMiddleColumnsOutsideTheirInk) {
  //            0         1         2
  //            0123456789012345678901234
  LineImage im = LineImage::from_art({
      "                         ",
      "   ##                    ",
      "  ####         #         ",
      "  #  #         #    ###  ",
      "  ####         #    # #  ",
      "               #    ###  ",
      "                         ",
  });
  const auto p = pieces_of(im);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].left, 2);
  EXPECT_EQ(p[0].right, 6);
  EXPECT_EQ(p[0].top, 1);
  EXPECT_EQ(p[0].bottom, 5);
  EXPECT_EQ(p[1].left, 15);
  EXPECT_EQ(p[1].top, 2);
  EXPECT_EQ(p[1].bottom, 6);
  EXPECT_EQ(p[2].left, 20);
  EXPECT_EQ(p[2].right, 23);
  EXPECT_EQ(p[0].gap, 0);
  LinePiece *ring = piece(0);
  const int16_t *lb = piece_left_border(ring), *rb = piece_right_border(ring, im.rows);
  EXPECT_EQ(lb[3], 2);
  EXPECT_EQ(rb[3], 6) << "a row's two runs joined through the row above make one border pair";
  EXPECT_EQ(lb[1], 3);
  EXPECT_EQ(rb[1], 5);
  EXPECT_EQ(lb[0], 4);
  EXPECT_EQ(rb[0], 4) << "above its ink a piece holds its middle column";
  EXPECT_EQ(lb[6], 4);
  EXPECT_EQ(rb[6], 4) << "below its ink too";
}

TEST_F(LinePiecesTest, ADotJoinsTheStrokeBelowItsMiddle) {
  // A dot over a stroke, and a dot whose middle misses the stroke below it.
  LineImage im = LineImage::from_art({
      " ##         ###    ",
      " ##         ###    ",
      "                   ",
      "                   ",
      " ##           ###  ",
      " ##           ###  ",
      " ##           ###  ",
      " ##           ###  ",
  });
  auto p = pieces_of(im);
  ASSERT_EQ(p.size(), 3u) << "the first dot's middle propagates into its stroke";
  EXPECT_EQ(p[0].top, 0);
  EXPECT_EQ(p[0].bottom, 8);
  EXPECT_EQ(p[1].left, 12);
  EXPECT_EQ(p[1].bottom, 2) << "a propagated copy is not ink";
  p = pieces_of(im, 1);
  ASSERT_EQ(p.size(), 2u) << "with the union mode the whole dot propagates and reaches the stroke";
  EXPECT_EQ(p[1].left, 12);
  EXPECT_EQ(p[1].right, 17);
  EXPECT_EQ(p[1].top, 0);
}

TEST_F(LinePiecesTest, CharactersTouchingInOneRowFormOnePiece) {
  LineImage im = LineImage::from_art({
      "####   ####",
      "#  #   #  #",
      "#  #####  #",
      "####   ####",
  });
  const auto p = pieces_of(im);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].left, 0);
  EXPECT_EQ(p[0].right, 11);
}

TEST_F(LinePiecesTest, SpecksAreRemovedButTwoPixelsAreKept) {
  LineImage im = LineImage::from_art({
      " #     #     ",
      "       #     ",
      "             ",
      "            #",
  });
  const auto p = pieces_of(im);
  ASSERT_EQ(p.size(), 1u) << "single pixels go, wherever they stand in the line";
  EXPECT_EQ(p[0].left, 7);
  EXPECT_EQ(p[0].bottom, 2);
}

// A doubled line of small print: an L whose foot ends at column 5, a piece standing at its
// right above the foot, and a bar at columns 12-13.
TEST_F(LinePiecesTest, APixelSpeckAgainstTheLetterBeforeItIsDropped) {
  struct Case {
    const char *what;
    int left, right, top, bottom;  // the piece right of the L
    bool dropped;
  };
  const Case cases[] = {
      {"a one-pixel speck sharing the foot's last column", 4, 7, 2, 5, true},
      {"the same speck a column clear of the foot", 5, 8, 2, 5, false},
      {"a piece four columns wide (a small stop)", 4, 8, 2, 5, false},
      {"a piece four rows tall", 4, 7, 1, 5, false},
  };
  for (const Case &c : cases) {
    LineImage im(8, 1);
    im.fill(0, 2, 0, 8);
    im.fill(0, 5, 7, 8);
    im.fill(c.left, c.right, c.top, c.bottom);
    im.fill(12, 14, 0, 8);
    ASSERT_EQ(pieces_of(im).size(), 3u) << c.what;
    EXPECT_EQ(pieces_drop_pixel_specks(pool_, im.rows), c.dropped ? 1 : 0) << c.what;
    std::vector<Piece> p;
    for (int k = pool_first(pool_); k != -1; k = pool_next(pool_, k)) {
      const auto *lp = static_cast<const LinePiece *>(pool_record(pool_, k));
      p.push_back({lp->left, lp->right, lp->top, lp->bottom, lp->gap, 0, 0});
    }
    ASSERT_EQ(p.size(), c.dropped ? 2u : 3u) << c.what;
    EXPECT_EQ(p[0].right, 5) << c.what;
    if (c.dropped) {
      EXPECT_EQ(p[1].gap, piece_gap(im.rows, piece(0), piece(1))) << "the bar's gap is from the L";
    }
  }
  // The first piece of a line has no letter before it.
  LineImage im(8, 1);
  im.fill(0, 3, 2, 5);
  im.fill(6, 8, 0, 8);
  ASSERT_EQ(pieces_of(im).size(), 2u);
  EXPECT_EQ(pieces_drop_pixel_specks(pool_, im.rows), 0);
  EXPECT_EQ(pieces_drop_pixel_specks(nullptr, im.rows), -1);
}

// A tall stem (an f broken below its hook) and, right of it, the outline of a small round letter
// (rows 6-15, columns 7-15). A fragment stands above the round letter, apart from it by blank rows;
// its middle column propagates into the letter's top or left side, so that it starts as part of
// that letter's piece.
TEST_F(LinePiecesTest, AHookBrokenOffOverTheNextLetterGoesToTheStemBeforeIt) {
  struct Case {
    const char *what;
    int stem_left, stem_top;       // the stem: 3 columns wide down to row 16
    int left, right, top, bottom;  // the fragment
    bool moved;
    int letter_right = 16;         // the letter's last column + 1
  };
  const Case cases[] = {
      {"a hook at the stem's top, hanging over the letter's left edge", 2, 1, 6, 9, 0, 3, true},
      {"a dot over the letter's middle", 2, 1, 10, 13, 0, 3, false},
      {"the hook three blank columns from the stem", 0, 1, 6, 9, 0, 3, false},
      {"a fragment taller than a third of the letter", 2, 1, 6, 9, 0, 4, false},
      {"the piece before as short as the letter", 2, 6, 6, 9, 0, 3, false},
      {"a dot a column left of a stem (an i)", 2, 1, 6, 9, 0, 3, false, 10},
      {"a fragment starting at the letter's left edge (an i touching the letter after it)", 2, 1, 7, 10, 0, 3,
       false},
  };
  for (const Case &c : cases) {
    LineImage im(16, 1);
    im.fill(c.stem_left, c.stem_left + 3, c.stem_top, 16);
    im.fill(7, c.letter_right, 6, 7);
    im.fill(7, c.letter_right, 15, 16);
    im.fill(7, 8, 6, 16);
    im.fill(c.letter_right - 1, c.letter_right, 6, 16);
    im.fill(c.left, c.right, c.top, c.bottom);
    auto p = pieces_of(im);
    ASSERT_EQ(p.size(), 2u) << c.what;
    ASSERT_EQ(p[1].top, c.top) << c.what << ": the fragment starts on the letter's piece";
    EXPECT_EQ(pieces_give_top_fragments(pool_, im.bits.data(), im.rows, im.words), 0) << c.what;
    const LinePiece *stem = piece(0), *letter = piece(1);
    EXPECT_EQ(letter->top, c.moved ? 6 : c.top) << c.what;
    EXPECT_EQ(letter->left, c.moved ? 7 : std::min(7, c.left)) << c.what;
    EXPECT_EQ(stem->top, c.moved ? c.top : c.stem_top) << c.what;
    EXPECT_EQ(stem->right, c.moved ? c.right : c.stem_left + 3) << c.what;
    if (c.moved) {
      EXPECT_EQ(piece_left_border(piece(1))[1], (7 + 16) / 2) << "a row without ink holds the middle";
      EXPECT_EQ(piece_right_border(piece(0), im.rows)[1], c.right);
      EXPECT_EQ(letter->gap, piece_gap(im.rows, piece(0), piece(1))) << "the gap is measured again";
    }
  }
  EXPECT_EQ(pieces_give_top_fragments(nullptr, nullptr, 16, 1), -1);
}

// The same stem and a round letter (rows 6-15, from letter_left to column 15), with the hook
// broken off as a piece of its own (its middle column passes left of the letter): it goes to the
// stem when it hangs over the letter's left edge.
TEST_F(LinePiecesTest, AHookPieceOfItsOwnOverTheNextLetterGoesToTheStemBeforeIt) {
  struct Case {
    const char *what;
    int stem_left, stem_top;       // the stem: 3 columns wide down to row 16
    int left, right, top, bottom;  // the hook
    int letter_left;
    bool moved;
  };
  const Case cases[] = {
      {"a hook beside the stem's top, hanging over the letter's left edge", 2, 2, 6, 9, 0, 3, 8, true},
      {"a hook beside the stem, ending at the letter's left edge", 1, 2, 5, 8, 0, 3, 8, false},
      {"the hook three blank columns from the stem", 0, 2, 6, 9, 0, 3, 8, false},
      {"the stem as short as the letter", 2, 6, 6, 9, 0, 3, 8, false},
  };
  for (const Case &c : cases) {
    LineImage im(16, 1);
    im.fill(c.stem_left, c.stem_left + 3, c.stem_top, 16);
    im.fill(c.letter_left, 16, 6, 7);
    im.fill(c.letter_left, 16, 15, 16);
    im.fill(c.letter_left, c.letter_left + 1, 6, 16);
    im.fill(15, 16, 6, 16);
    im.fill(c.left, c.right, c.top, c.bottom);
    ASSERT_EQ(pieces_of(im).size(), 3u) << c.what << ": the hook is a piece of its own";
    EXPECT_EQ(pieces_give_top_fragments(pool_, im.bits.data(), im.rows, im.words), 0) << c.what;
    std::vector<LinePiece *> after;
    for (int q = pool_first(pool_); q != -1; q = pool_next(pool_, q))
      after.push_back(static_cast<LinePiece *>(pool_record(pool_, q)));
    ASSERT_EQ(after.size(), c.moved ? 2u : 3u) << c.what;
    LinePiece *stem = after[0], *letter = after.back();
    EXPECT_EQ(stem->top, c.moved ? c.top : c.stem_top) << c.what;
    EXPECT_EQ(stem->right, c.moved ? c.right : c.stem_left + 3) << c.what;
    EXPECT_EQ(letter->left, c.letter_left) << c.what;
    EXPECT_EQ(letter->top, 6) << c.what;
    if (c.moved) {
      EXPECT_EQ(letter->gap, piece_gap(im.rows, stem, letter)) << "the gap is measured again";
    }
  }
}

// Three stems standing on the baseline (rows 6-15) and, right of them, a stem from row 6 to row 21
// with a tail in rows 20-21 reaching back under the white before it, as a j's does.
TEST_F(LinePiecesTest, ATailBelowTheBaselineIsNoPartOfTheGapBeforeTheLetter) {
  struct Case {
    const char *what;
    int tail_left, tail_top;  // the tail runs from tail_left to the stem, tail_top to row 21
    bool widened;
  };
  const Case cases[] = {
      {"a tail reaching six columns back below the baseline", 24, 20, true},
      {"a tail reaching one column back", 29, 20, false},
      {"ink reaching back above the baseline (a bowl)", 24, 14, false},
  };
  auto draw = [](LineImage *im, bool tail, const Case &c) {
    for (int x : {0, 8, 16}) im->fill(x, x + 3, 6, 16);
    im->fill(30, 33, 6, 22);
    if (tail) im->fill(c.tail_left, 33, c.tail_top, 22);
  };
  for (const Case &c : cases) {
    LineImage bare(24, 2);
    draw(&bare, false, c);
    const int body_gap = pieces_of(bare)[3].gap;
    LineImage im(24, 2);
    draw(&im, true, c);
    const std::vector<Piece> before = pieces_of(im);
    ASSERT_EQ(before.size(), 4u) << c.what;
    ASSERT_LT(before[3].gap, body_gap) << c.what << ": the ink reaching back closes the gap";
    EXPECT_EQ(pieces_gap_past_tails(pool_, im.rows), c.widened ? 1 : 0) << c.what;
    EXPECT_EQ(piece(3)->gap, c.widened ? body_gap : before[3].gap) << c.what;
    for (int k = 1; k < 3; ++k) EXPECT_EQ(piece(k)->gap, before[k].gap) << c.what << ": the stems' gaps stay";
  }
  EXPECT_EQ(pieces_gap_past_tails(nullptr, 24), -1);
}

// Two bars side by side as pieces of their own: the left ends at column 5, the right begins
// `white` columns later.
TEST_F(LinePiecesTest, GapMeasureCountsWhiteColumnsFromOne) {
  const int rows = 6;
  std::vector<int16_t> left(line_piece_record_size(rows) / 2), right(line_piece_record_size(rows) / 2);
  auto *a = reinterpret_cast<LinePiece *>(left.data());
  auto *b = reinterpret_cast<LinePiece *>(right.data());
  const struct {
    int white, gap;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 7}};
  for (const auto &c : cases) {
    for (int i = 0; i < rows; ++i) {
      piece_left_border(a)[i] = 2;
      piece_right_border(a, rows)[i] = 5;
      piece_left_border(b)[i] = static_cast<int16_t>(5 + c.white);
      piece_right_border(b, rows)[i] = static_cast<int16_t>(8 + c.white);
    }
    EXPECT_EQ(piece_gap(rows, a, b), c.gap) << c.white << " white columns";
  }
  // The same through line_pieces: bars two columns apart.
  LineImage im(10, 1);
  im.fill(2, 5, 1, 9);
  im.fill(7, 10, 1, 9);
  const auto p = pieces_of(im);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].gap, 0);
  EXPECT_EQ(p[1].gap, 2);
}

TEST_F(LinePiecesTest, GapGrowsAcrossRowsFromTheNearestPoint) {
  // A diagonal gap: the left piece reaches column 5 only in its top row, the right piece begins
  // at column 9 only in its bottom row; every row takes its neighbours' growth.
  LineImage im = LineImage::from_art({
      "######             ",
      "###           #####",
      "###           #####",
      "###      ##########",
  });
  const auto p = pieces_of(im);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].gap, 3) << "the top row's reach spreads down to the bottom row's";
}

TEST_F(LinePiecesTest, OverlappingPiecesMergeAndLeaveACutHint) {
  // An overhang on the left and a lower piece with a straight left edge that starts under it.
  LineImage im = LineImage::from_art({
      "#########     ",
      "#########     ",
      "##            ",
      "##            ",
      "##            ",
      "##            ",
      "##            ",
      "##    ####    ",
      "##    ####    ",
      "##    ####    ",
      "##    ####    ",
  });
  const auto p = pieces_of(im);
  ASSERT_EQ(p.size(), 1u) << "the lower piece's middle lies left of the overhang's end";
  EXPECT_EQ(p[0].right, 10);
  EXPECT_EQ(p[0].hint_column, 6);
  EXPECT_EQ(p[0].hint_row, 7);
}

TEST_F(LinePiecesTest, TooTallLinesAndTooManyRunsYieldNoPieces) {
  LineImage tall(LINE_MAX_ROWS + 1, 1);
  tall.fill(0, 3, 0, 10);
  EXPECT_TRUE(pieces_of(tall).empty());
  // 64 rows of 1,024 columns with a run on every other pixel: more runs than the store holds.
  LineImage dense(64, 32);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 1024; x += 2) dense.set(x, y);
  EXPECT_TRUE(pieces_of(dense).empty());
  EXPECT_TRUE(ErrorLog::reports().empty());
}

TEST_F(LinePiecesTest, ARefusedRunStoreIsReported) {
  LineImage im(4, 1);
  im.fill(0, 3, 0, 4);
  pool_ = pool_create(&mem_, LINE_POOL_GROWTH, line_piece_record_size(im.rows));
  TestMemory::allowance() = 0;
  EXPECT_EQ(line_pieces(&mem_, 0, im.bits.data(), im.rows, im.words, 0, 32, pool_), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_MEMORY));
}

TEST_F(LinePiecesTest, PitchGroupingGrowsPiecesToOneAndAHalfPitches) {
  // Six bars 3 wide, 2 apart: with pitch 10 pieces may grow to 15 columns.
  LineImage im(8, 1);
  for (int k = 0; k < 6; ++k) im.fill(5 * k, 5 * k + 3, 0, 8);
  pieces_of(im);
  ASSERT_EQ(pool_count(pool_), 6);
  ASSERT_EQ(pieces_merge_for_pitch(pool_, im.rows, 10, 3), 0);
  std::vector<std::pair<int, int>> spans;
  for (int p = pool_first(pool_); p != -1; p = pool_next(pool_, p)) {
    const auto *lp = static_cast<const LinePiece *>(pool_record(pool_, p));
    spans.emplace_back(lp->left, lp->right);
    EXPECT_LE(2 * (lp->right - lp->left), 30);
  }
  // Each bar takes its neighbour at k = 6 (2 x 8 <= 18); a pair of pairs would need 2 x 18 > 30.
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0], std::make_pair(0, 8));
  EXPECT_EQ(spans[1], std::make_pair(10, 18));
  EXPECT_EQ(spans[2], std::make_pair(20, 28));
  // Without a gap allowance pieces that do not touch stay apart.
  pieces_of(im);
  ASSERT_EQ(pieces_merge_for_pitch(pool_, im.rows, 10, 0), 0);
  EXPECT_EQ(pool_count(pool_), 6);
}

TEST_F(LinePiecesTest, ShearShiftsFollowTheSlantTable) {
  const int expected[] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 11, 12};
  for (int d = 0; d <= SLANT_MAX_DEGREES; ++d) {
    EXPECT_EQ(slant_table(d), expected[d]);
    EXPECT_EQ(slant_table(d), static_cast<int>(std::lround(40 * std::tan(d * M_PI / 180))));
  }
  int shifts[40];
  ASSERT_EQ(shear_row_shifts(15, 40, shifts), 0);
  EXPECT_EQ(shifts[0], 0);
  EXPECT_GE(shifts[39], 10);
  EXPECT_LE(shifts[39], 11);
  for (int i = 1; i < 40; ++i) EXPECT_LE(shifts[i] - shifts[i - 1], 1);
  ASSERT_EQ(shear_row_shifts(0, 40, shifts), 0);
  EXPECT_EQ(shifts[39], 0);
}

TEST_F(LinePiecesTest, SlantShearMovesLowerRowsRightAndStartsAtTheInk) {
  // A vertical bar at column 40 of a 64-pixel image, 20 rows.
  const int rows = 20, width = 64;
  std::vector<uint32_t> image(rows * 2, 0);
  for (int y = 0; y < rows; ++y) image[y * 2 + 1] = 0x80000000u >> 8;  // column 40
  const uint32_t *out = nullptr;
  int out_width = 0;
  int16_t *shifts = nullptr;
  ASSERT_EQ(slant_shear(&mem_, 12, image.data(), rows, width, &out, &out_width, &shifts), 0);
  int expected[rows];
  shear_row_shifts(12, rows, expected);
  EXPECT_EQ(out_width, expected[rows - 1] + 1);
  for (int y = 0; y < rows; ++y) {
    EXPECT_EQ(shifts[y], expected[y] - 40);
    EXPECT_EQ(row_first_black(out + y, out_width), expected[y]) << y;
  }
  handle_free(&mem_, const_cast<uint32_t *>(out));
  handle_free(&mem_, shifts);
  ASSERT_EQ(slant_shear(&mem_, 0, image.data(), rows, width, &out, &out_width, &shifts), 0);
  EXPECT_EQ(out, image.data());
  EXPECT_EQ(shifts, nullptr);
  EXPECT_EQ(row_first_black(image.data() + 2, width), 40);
  EXPECT_EQ(row_end_black(image.data() + 2, width), 41);
}

TEST_F(LinePiecesTest, UprightWordHasNoSlantAndALeaningWordHasOne) {
  const int rows = 40;
  LineImage upright(rows, 4), leaning(rows, 4);
  int shifts[rows];
  shear_row_shifts(12, rows, shifts);
  const int last = shifts[rows - 1];
  for (int k = 0; k < 5; ++k) {
    upright.fill(10 + 12 * k, 13 + 12 * k, 0, rows);
    // Italic bars: the top leans right, so the trial that moves lower rows right straightens them.
    for (int y = 0; y < rows; ++y)
      leaning.fill(10 + 12 * k + last - shifts[y], 13 + 12 * k + last - shifts[y], y, y + 1);
  }
  EXPECT_EQ(word_slant(&mem_, upright.bits.data(), rows, 4, 5, 80), 0);
  const int s = word_slant(&mem_, leaning.bits.data(), rows, 4, 5, 90);
  EXPECT_EQ(s, 12);
  // Each trial's slant is found, in words starting anywhere in a row word and running over the
  // next ones, in lines taller than one step of the histogram's room.
  for (const int degrees : {6, 9, 12, 15})
    for (const int start : {0, 37, 70})
      for (const int tall : {40, 64}) {
        LineImage bars(tall, 6);
        int at[64];
        shear_row_shifts(degrees, tall, at);
        for (int k = 0; k < 6; ++k)
          for (int y = 0; y < tall; ++y)
            bars.fill(start + 12 * k + at[tall - 1] - at[y], start + 3 + 12 * k + at[tall - 1] - at[y], y, y + 1);
        EXPECT_EQ(word_slant(&mem_, bars.bits.data(), tall, 6, start, start + 90), degrees)
            << degrees << " degrees from column " << start << ", " << tall << " rows";
      }
}

TEST_F(LinePiecesTest, WordCutsCarryGapsHintsAndProfilesClampedToTheOverlap) {
  // Piece A: rows 0..5 at columns 2..8 (its lower rows end at 5); piece B at 7..12 overlapping A
  // by one column only in rows 0..1 (B's left border is 7 there, 10 below).
  const int rows = 6;
  RecordPool *pieces = pool_create(&mem_, 8, line_piece_record_size(rows));
  auto add = [&](int left, int right, int gap, const std::vector<int> &lb, const std::vector<int> &rb) {
    const int p = pool_take(pieces, POOL_APPEND);
    auto *lp = static_cast<LinePiece *>(pool_record(pieces, p));
    std::memset(reinterpret_cast<char *>(lp) + 4, 0, line_piece_record_size(rows) - 4);
    lp->left = static_cast<int16_t>(left);
    lp->right = static_cast<int16_t>(right);
    lp->bottom = rows;
    lp->gap = static_cast<int16_t>(gap);
    for (int i = 0; i < rows; ++i) {
      piece_left_border(lp)[i] = static_cast<int16_t>(lb[i]);
      piece_right_border(lp, rows)[i] = static_cast<int16_t>(rb[i]);
    }
    return p;
  };
  const int a = add(2, 8, 4, {2, 2, 3, 4, 4, 4}, {8, 8, 5, 5, 5, 5});
  const int b = add(7, 12, 1, {7, 7, 10, 10, 10, 10}, {12, 12, 12, 12, 12, 12});
  static_cast<LinePiece *>(pool_record(pieces, b))->hint_column = 9;
  static_cast<LinePiece *>(pool_record(pieces, b))->hint_row = 3;
  static_cast<LinePiece *>(pool_record(pieces, a))->next_in_word = static_cast<int16_t>(b);
  LineWord word{};
  word.left = 2;
  word.right = 12;
  word.gap = 4;
  word.first_piece = static_cast<int16_t>(a);
  word.piece_count = 2;
  RecordPool *cuts = nullptr;
  LineImage im(rows, 1);
  ASSERT_EQ(word_make_cuts(&mem_, im.bits.data(), rows, 1, &word, pieces, &cuts), 0);
  ASSERT_EQ(pool_count(cuts), 3);
  std::vector<CutRecord *> c;
  for (int k = pool_first(cuts); k != -1; k = pool_next(cuts, k)) c.push_back(static_cast<CutRecord *>(pool_record(cuts, k)));
  EXPECT_EQ(c[0]->left_edge, 2);
  EXPECT_EQ(c[0]->right_edge, 2);
  EXPECT_EQ(c[0]->gap, 4);
  EXPECT_EQ(c[1]->left_edge, 8);
  EXPECT_EQ(c[1]->right_edge, 7);
  EXPECT_EQ(c[1]->gap, 1);
  EXPECT_EQ(c[1]->hint_column, 9);
  EXPECT_EQ(c[1]->hint_row, 3);
  EXPECT_EQ(c[2]->left_edge, 12);
  EXPECT_EQ(c[2]->right_edge, 12);
  for (int i = 0; i < rows; ++i) {
    EXPECT_LE(cut_before(c[1])[i], 1) << "profile bytes stay within the overlap";
    EXPECT_LE(cut_after(c[1], rows)[i], 1);
    EXPECT_EQ(cut_before(c[0])[i], 0);
    EXPECT_EQ(cut_after(c[0], rows)[i], 0) << "the word's first cut is a clean band";
    EXPECT_EQ(cut_after(c[2], rows)[i], 0);
  }
  EXPECT_EQ(cut_before(c[1])[2], 1) << "row 2 of A ends 3 columns early, cut to the overlap";
  EXPECT_EQ(cut_before(c[1])[0], 0);
  EXPECT_EQ(cut_after(c[1], rows)[2], 1);
  for (auto *cr : c) {
    EXPECT_EQ(cr->first_cell, -1);
    EXPECT_EQ(cr->path_next, -1);
  }
  pool_destroy(cuts);
  // A cut pool that cannot be made is reported and leaves no pool.
  TestMemory::allowance() = 0;
  EXPECT_EQ(word_make_cuts(&mem_, im.bits.data(), rows, 1, &word, pieces, &cuts), -1);
  EXPECT_EQ(cuts, nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_POOL));
  TestMemory::reset();
  pool_destroy(pieces);
}

}  // namespace
