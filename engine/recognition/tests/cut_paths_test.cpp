// Cut paths: the map of a cell's paths of least ink, queries between row limits, the parts a cut
// must leave, slanted cells, and cuts made from paths.
#include "engine/recognition/cut_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/line_pieces.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"

using linetest::TestMemory;

namespace {

// A cell image in normal order (pixel x is bit 31 - x % 32 of word x / 32).
struct Cell {
  int rows = 0, width = 0, words = 0;
  std::vector<uint32_t> bits;
  Cell(int r, int w) : rows(r), width(w), words((w + 31) / 32), bits(static_cast<size_t>(r) * words, 0) {}
  void set(int x, int y) { bits[static_cast<size_t>(y) * words + x / 32] |= 0x80000000u >> (x % 32); }
  bool get(int x, int y) const {
    if (x < 0 || x >= width || y < 0 || y >= rows) return false;
    return (bits[static_cast<size_t>(y) * words + x / 32] >> (31 - x % 32)) & 1u;
  }
  void fill(int left, int right, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) set(x, y);
  }
  static Cell from_art(const std::vector<std::string> &art) {
    Cell c(static_cast<int>(art.size()), static_cast<int>(art[0].size()));
    for (int y = 0; y < c.rows; ++y)
      for (int x = 0; x < c.width; ++x)
        if (art[y][x] == '#') c.set(x, y);
    return c;
  }
};

class CutPathsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mem_ = TestMemory::callbacks();
  }
  void TearDown() override {
    for (CutMap *m : maps_) cut_map_free(&mem_, m);
    TestMemory::reset();
    EngineTest::TearDown();
  }
  CutMap *build(const Cell &c, int min_part = 3, int char_height = 12, int slant = 0) {
    CutMap *m = cut_map_build(&mem_, slant, c.bits.data(), c.rows, c.width, char_height, min_part);
    if (m != nullptr) maps_.push_back(m);
    return m;
  }
  // A query over the whole width in every row.
  struct Cut {
    int found = 0, left_edge = 0, right_edge = 0;
    std::vector<int16_t> left, right;
  };
  static Cut find(CutMap *m, int rows, int from, int to) {
    Cut c;
    std::vector<int16_t> lo(rows, static_cast<int16_t>(from)), hi(rows, static_cast<int16_t>(to));
    c.left.assign(rows, -1);
    c.right.assign(rows, -1);
    c.found = cut_map_find(m, from, lo.data(), to, hi.data(), &c.left_edge, c.left.data(), &c.right_edge, c.right.data());
    return c;
  }
  MemCallbacks mem_{};
  std::vector<CutMap *> maps_;
};

// Two blocks joined by a bar one row high.
Cell bridged(int rows, int bridge_row = 5) {
  Cell c(rows, 16);
  c.fill(0, 6, 0, rows);
  c.fill(10, 16, 0, rows);
  c.fill(6, 10, bridge_row, bridge_row + 1);
  return c;
}

TEST_F(CutPathsTest, ABridgeOfOneRowIsCutThroughItsMiddleAndUsedColumnsAreNotOfferedAgain) {
  const Cell c = bridged(12);
  CutMap *m = build(c);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rows, 12);
  EXPECT_EQ(m->width, 16);
  EXPECT_EQ(m->row_shifts, nullptr);
  // The sides of the cell never end a cut; the bridge costs one black pixel from either side.
  for (int x : {0, 1, 2, 13, 14, 15}) {
    EXPECT_EQ(m->down_cost[x], CUT_COST_BLOCKED) << x;
    EXPECT_EQ(m->up_cost[x], CUT_COST_BLOCKED) << x;
  }
  for (int x = 6; x < 10; ++x) {
    EXPECT_EQ(m->down_cost[x], 12) << x;
    EXPECT_EQ(m->up_cost[x], 12) << x;
  }
  const Cut first = find(m, 12, 0, 16);
  ASSERT_EQ(first.found, 1);
  EXPECT_EQ(first.left, std::vector<int16_t>(12, 7)) << "the middle of the run of equal costs, straight down";
  EXPECT_EQ(first.right, first.left);
  EXPECT_EQ(first.left_edge, 7);
  EXPECT_EQ(first.right_edge, 7);
  EXPECT_EQ(m->down_cost[7], CUT_COST_BLOCKED);
  const Cut second = find(m, 12, 0, 16);
  ASSERT_EQ(second.found, 1);
  EXPECT_NE(second.left_edge, 7) << "a column once used is not offered again";
  EXPECT_GE(second.left_edge, 6);
  EXPECT_LE(second.left_edge, 9);
}

TEST_F(CutPathsTest, SmallCellsAndNarrowRegionsAreNeverCut) {
  struct Case {
    int rows, from, to, found;
    const char *why;
  };
  const Case cases[] = {
      {9, 0, 16, 0, "9 mapped rows"},
      {10, 0, 16, 1, "10 mapped rows"},
      {12, 4, 10, 0, "6 columns: no more than twice the smallest part"},
      {12, 3, 10, 1, "7 columns"},
      {40, 3, 12, 0, "9 columns under 40 rows: less than a quarter of the height"},
      {36, 3, 12, 1, "9 columns under 36 rows"},
  };
  for (const Case &k : cases) {
    const Cell c = bridged(k.rows, 5);
    CutMap *m = build(c);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(find(m, k.rows, k.from, k.to).found, k.found) << k.why;
  }
  // A cell narrower than the smallest part has no map.
  Cell narrow(12, 2);
  narrow.fill(0, 2, 0, 12);
  EXPECT_EQ(build(narrow), nullptr);
}

TEST_F(CutPathsTest, ACutLeavingAPartTooNarrowIsRejectedAndTheNextColumnTried) {
  // A stroke two columns wide, a white column, then two blocks joined by a bridge.
  const Cell c = Cell::from_art({
      "##..###########.......#######",
      "##..###########.......#######",
      "##..###########.......#######",
      "##..###########.......#######",
      "##..#########################",
      "##..###########.......#######",
      "##..###########.......#######",
      "##..###########.......#######",
      "##..###########.......#######",
      "##..###########.......#######",
      "##..###########.......#######",
      "##..###########.......#######",
  });
  CutMap *m = build(c);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->down_cost[3], 0) << "the white column is the cheapest";
  const Cut cut = find(m, 12, 0, c.width);
  ASSERT_EQ(cut.found, 1);
  EXPECT_GT(cut.left_edge, 14);
  EXPECT_LT(cut.left_edge, 22) << "the bridge, not the white column";
  EXPECT_EQ(m->down_cost[3], CUT_COST_BLOCKED);
}

TEST_F(CutPathsTest, CutsEndInValleysOfTheInkAndFollowTheirPathBack) {
  // Two stems joined at the top by an arch: from below, the white between them reaches up to the
  // arch, so a downward path ends in that valley after crossing the arch.
  const Cell c = Cell::from_art({
      "....................",
      "..################..",
      "..################..",
      "..###..........###..",
      "..###..........###..",
      "..###..........###..",
      "..###..........###..",
      "..###..........###..",
      "..###..........###..",
      "..###..........###..",
      "..###..........###..",
      "..###..........###..",
  });
  CutMap *m = build(c, 3, 12);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->down_cost[10], 24) << "two rows of the arch";
  const Cut cut = find(m, 12, 0, c.width);
  ASSERT_EQ(cut.found, 1);
  EXPECT_EQ(cut.left[1], cut.left[11]) << "straight on below the arch";
  EXPECT_GE(cut.left[0], 6);
  EXPECT_LE(cut.left[0], 13);
  // Upside down, the upward paths end in the valley above the joining bar.
  Cell flipped(c.rows, c.width);
  for (int y = 0; y < c.rows; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.get(x, y)) flipped.set(x, c.rows - 1 - y);
  CutMap *up = build(flipped, 3, 12);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->up_cost[10], 24);
  EXPECT_EQ(up->down_cost[10], 24) << "the bar is crossed going down as well";
  const Cut under = find(up, 12, 0, c.width);
  ASSERT_EQ(under.found, 1);
  EXPECT_EQ(under.left[0], under.left[10]) << "straight above the bar";
}

TEST_F(CutPathsTest, ASlantedGapIsCutAlongTheSlantWithDifferentSides) {
  // Two leaning bars 8 columns wide with a white gap of 4 columns between them, leaning as
  // slant 15 shears them back upright.
  const int rows = 40, slant = 15;
  int shifts[rows];
  ASSERT_EQ(shear_row_shifts(slant, rows, shifts), 0);
  const int lean = shifts[rows - 1];
  Cell c(rows, 20 + lean + 2);
  for (int y = 0; y < rows; ++y) {
    const int x0 = lean - shifts[y];
    c.fill(x0, x0 + 8, y, y + 1);
    c.fill(x0 + 12, x0 + 20, y, y + 1);
  }
  CutMap *m = build(c, 3, 40, slant);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->row_shifts, nullptr);
  EXPECT_EQ(m->width, 20);
  const Cut cut = find(m, rows, 0, c.width);
  ASSERT_EQ(cut.found, 1);
  // A white corridor: its sides are traced from its first and its last white column.
  for (int y = 0; y < rows; ++y) {
    EXPECT_TRUE(c.get(cut.left[y] - 1, y)) << "the left bar ends at the left side, row " << y;
    for (int x = cut.left[y]; x <= cut.right[y]; ++x) EXPECT_FALSE(c.get(x, y)) << x << " " << y;
    EXPECT_TRUE(c.get(cut.right[y] + 1, y)) << "the right bar begins behind the right side, row " << y;
  }
  EXPECT_GT(cut.left[0], cut.left[rows - 1]) << "the cut leans with the bars";
  // The cut made from it follows both sides with its profile.
  lattice::Lattice lat(mem_, rows);
  const int f = lat.add_cut(0, 0, 0), g = lat.add_cut(c.width, c.width);
  const int k = cut_insert_from_path(0, rows, rows, 100, lat.cuts, g, cut.left.data(), cut.right.data());
  ASSERT_GE(k, 0);
  EXPECT_EQ(pool_next(lat.cuts, f), k);
  EXPECT_EQ(pool_next(lat.cuts, k), g);
  CutRecord *r = lat.cut(k);
  EXPECT_EQ(r->left_edge, 100 + cut.left_edge);
  EXPECT_EQ(r->right_edge, 100 + cut.right_edge);
  EXPECT_EQ(r->gap, 0);
  EXPECT_EQ(r->first_cell, -1);
  EXPECT_EQ(r->path_next, -1);
  EXPECT_EQ(cut_before(r)[rows - 1], cut.left_edge - cut.left[rows - 1]);
  EXPECT_GT(cut_before(r)[rows - 1], 0);
  EXPECT_EQ(cut_after(r, rows)[0], cut.right[0] - cut.right_edge);
  EXPECT_GT(cut_after(r, rows)[0], 0);
}

TEST_F(CutPathsTest, CutsFromPathsKeepTheirProfileOverTheInkRowsOnly) {
  lattice::Lattice lat(mem_, 10);
  const int g = lat.add_cut(50, 50);
  const int16_t left[4] = {3, 5, 4, 6}, right[4] = {3, 7, 9, 6};
  const int k = cut_insert_from_path(2, 6, 10, 20, lat.cuts, g, left, right);
  ASSERT_GE(k, 0);
  CutRecord *r = lat.cut(k);
  EXPECT_EQ(r->left_edge, 26);
  EXPECT_EQ(r->right_edge, 23);
  const uint8_t *before = cut_before(r), *after = cut_after(r, 10);
  EXPECT_EQ(std::vector<int>(before, before + 10), (std::vector<int>{0, 0, 3, 1, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(after, after + 10), (std::vector<int>{0, 0, 0, 4, 6, 3, 0, 0, 0, 0}));
  // Bad rows are refused without a report; a cut that cannot be had is reported.
  ErrorLog::clear();
  EXPECT_EQ(cut_insert_from_path(6, 6, 10, 0, lat.cuts, g, left, right), -1);
  EXPECT_EQ(cut_insert_from_path(2, 11, 10, 0, lat.cuts, g, left, right), -1);
  EXPECT_TRUE(ErrorLog::reports().empty());
  lattice::Lattice full(mem_, 10);
  const int only = full.add_cut(0, 0);
  for (int i = 0; i < 7; ++i) full.add_cut(i, i);  // the first growth step is used up
  TestMemory::allowance() = 0;
  EXPECT_EQ(cut_insert_from_path(0, 4, 10, 0, full.cuts, only, left, right), -1);
  TestMemory::reset();
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_RECORD));
}

// An upright on the left (columns 2-5, from row `left_top`), a stroke `stroke_rows` high leaving
// it at `stroke_top` (two rows high over columns 6 and 7, then `stroke_rows` over columns 8-13),
// and an upright on the right (columns 14-17, from row `right_top`); all to row 19.
Cell arm(int left_top, int stroke_top, int stroke_rows, int right_top) {
  Cell c(20, 20);
  c.fill(2, 6, left_top, 20);
  c.fill(6, 8, stroke_top, stroke_top + 2);
  c.fill(8, 14, stroke_top, stroke_top + stroke_rows);
  c.fill(14, 18, right_top, 20);
  return c;
}

TEST_F(CutPathsTest, AnArmCutBesideItsStemIsAlsoCutBeforeTheUprightItRunsInto) {
  struct Case {
    Cell cell;
    int found;
    const char *why;
  };
  const Case cases[] = {
      {arm(6, 6, 3, 0), 1, "an r's arm meeting the side of a taller stem"},
      {arm(6, 6, 4, 0), 1, "the arm two rows thicker where it meets the stem"},
      {arm(6, 6, 5, 0), 0, "the stroke thickens past two rows: no arm"},
      {arm(6, 6, 3, 6), 0, "an arch running into the top of its next stem (n, m)"},
      {arm(6, 6, 3, 5), 0, "the next stem rising no more than two rows above the stroke"},
      {arm(0, 17, 3, 0), 0, "a foot at the bottom, not leaving its stem's top"},
      {arm(3, 6, 3, 0), 0, "the stroke leaving its stem three rows below the stem's top"},
  };
  for (const Case &k : cases) {
    CutMap *m = build(k.cell);
    ASSERT_NE(m, nullptr) << k.why;
    const Cut first = find(m, 20, 0, 20);
    ASSERT_EQ(first.found, 1) << k.why;
    ASSERT_GE(first.left_edge, 6) << k.why;
    ASSERT_LE(first.left_edge, 7) << k.why << ": the cut of least ink crosses the stroke beside the left stem";
    Cut end;
    std::vector<int16_t> lo(20, 0), hi(20, 20);
    end.left.assign(20, -1);
    end.right.assign(20, -1);
    end.found = cut_map_find_stroke_end(m, 0, lo.data(), 20, hi.data(), &end.left_edge, end.left.data(),
                                        &end.right_edge, end.right.data());
    EXPECT_EQ(end.found, k.found) << k.why;
    if (end.found == 1) {
      EXPECT_EQ(end.left, std::vector<int16_t>(20, 14)) << k.why << ": straight down before the upright";
      EXPECT_EQ(end.right, end.left) << k.why;
      EXPECT_EQ(end.left_edge, 14) << k.why;
    }
    // The end is offered once, for the last cut through ink only.
    EXPECT_EQ(cut_map_find_stroke_end(m, 0, lo.data(), 20, hi.data(), &end.left_edge, end.left.data(),
                                      &end.right_edge, end.right.data()),
              0)
        << k.why;
  }
  // Without a cut before it there is no stroke to follow.
  CutMap *fresh = build(arm(6, 6, 3, 0));
  ASSERT_NE(fresh, nullptr);
  std::vector<int16_t> lo(20, 0), hi(20, 20), left(20), right(20);
  int le = 0, re = 0;
  EXPECT_EQ(cut_map_find_stroke_end(fresh, 0, lo.data(), 20, hi.data(), &le, left.data(), &re, right.data()), 0);
}

TEST_F(CutPathsTest, FailuresToShearOrToGetMemoryAreReported) {
  const Cell c = bridged(12);
  ErrorLog::clear();
  EXPECT_EQ(build(c, 3, 12, 20), nullptr) << "no such slant";
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_SHEAR));
  for (int slant : {0, 15}) {
    CutMap *m = nullptr;
    for (int allowance = 0; allowance < 8 && m == nullptr; ++allowance) {
      ErrorLog::clear();
      TestMemory::allowance() = allowance;
      m = build(c, 3, 12, slant);
      TestMemory::reset();
      if (m != nullptr) break;
      EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_MEMORY)) << slant << " " << allowance;
      if (slant != 0 && allowance == 0) {
        EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_SHEAR));
      }
    }
    EXPECT_NE(m, nullptr) << "built once the memory is there, slant " << slant;
  }
}

}  // namespace
