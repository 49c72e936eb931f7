// Splitting by known shapes: the image operations of the cut search, the search of one level and
// its continuation, the limits of a splitting attempt, and split cells in a word's lattice.
#include "engine/recognition/shape_cut_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/shape_splits.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"

using lattice::Lattice;
using lattice::Reading;
using linetest::TestMemory;

namespace {

// An image in normal order, `rows` rows of `words` words.
struct Bits {
  int rows = 0, width = 0, words = 0;
  std::vector<uint32_t> data;
  Bits(int r, int w) : rows(r), width(w), words((w + 31) / 32), data(static_cast<size_t>(r) * words, 0) {}
  void set(int x, int y) { data[static_cast<size_t>(y) * words + x / 32] |= 0x80000000u >> (x % 32); }
  // Pastes art (one string per row, '#' black) with its top left corner at (x, y).
  void paste(const std::vector<std::string> &art, int x, int y) {
    for (size_t r = 0; r < art.size(); ++r)
      for (size_t c = 0; c < art[r].size(); ++c)
        if (art[r][c] == '#') set(x + static_cast<int>(c), y + static_cast<int>(r));
  }
};

// A ring 10 columns wide and 14 rows high, and a letter H 14 wide and 10 high.
const std::vector<std::string> kRing = {
    "##########", "##########", "##########", "###....###", "###....###", "###....###", "###....###",
    "###....###", "###....###", "###....###", "###....###", "##########", "##########", "##########"};
const std::vector<std::string> kAitch = {
    "####......####", "####......####", "####......####", "####......####", "##############",
    "##############", "####......####", "####......####", "####......####", "####......####"};

// The art framed by two blank rows above and below.
Bits framed(const std::vector<std::string> &art) {
  Bits b(static_cast<int>(art.size()) + 4, static_cast<int>(art[0].size()));
  b.paste(art, 0, 2);
  return b;
}

// Parts in a row, bottoms aligned, in an image of the tallest part's height with two blank rows
// above and below; `gap` white columns between parts.
Bits row_of(const std::vector<const std::vector<std::string> *> &parts, int gap = 0) {
  int width = 0, height = 0;
  for (const auto *p : parts) {
    width += static_cast<int>((*p)[0].size());
    height = std::max(height, static_cast<int>(p->size()));
  }
  width += gap * (static_cast<int>(parts.size()) - 1);
  Bits b(height + 4, width);
  int x = 0;
  for (const auto *p : parts) {
    b.paste(*p, x, 2 + height - static_cast<int>(p->size()));
    x += static_cast<int>((*p)[0].size()) + gap;
  }
  return b;
}

class ShapeSplitTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mem_ = TestMemory::callbacks();
    base_ = shapebase_create(&mem_);
    ASSERT_NE(base_, nullptr);
    ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  }
  void TearDown() override {
    shapebase_page_close(base_, nullptr);
    shapebase_destroy(&mem_, base_);
    TestMemory::reset();
    EngineTest::TearDown();
  }
  // Enters a shape into page 0 with one reading; its record number.
  int learn(const std::vector<std::string> &art, const char16_t *text) {
    Bits b = framed(art);
    CandidateRecord c = lattice::candidates({{text, 12}}, b.rows - 4);
    int shape = -1;
    EXPECT_EQ(shape_add(base_, b.data.data(), b.rows, b.width, 0, &c, &shape), 0);
    return shape;
  }
  void learn_ring_and_aitch() {
    ASSERT_EQ(learn(kRing, u"o"), 0);
    ASSERT_EQ(learn(kAitch, u"H"), 1);
  }
  ShapeTableSlot *pages() { return shapebase_pages(base_); }
  // The piece as the cut search takes it: the bits, then the interior plane under the split
  // settings of page 0.
  std::vector<uint32_t> piece(const Bits &b, MatchImage *d) {
    EXPECT_EQ(match_settings_for_split(pages(), 0, b.data.data(), b.rows, b.width), 0);
    std::vector<uint32_t> out(2 * b.data.size(), 0);
    std::copy(b.data.begin(), b.data.end(), out.begin());
    *d = MatchImage{static_cast<int16_t>(b.rows), static_cast<int16_t>(b.width), static_cast<int16_t>(b.words),
                    static_cast<int16_t>(4 * b.data.size()), 0, 0};
    EXPECT_EQ(interior_plane(out.data(), out.data() + b.data.size(), d), 0);
    d->size = static_cast<int16_t>(2 * d->size);
    return out;
  }
  struct Parts {
    int count = 0;
    std::vector<int> records, widths, tops, bottoms;
  };
  Parts search(const Bits &b, int expect = 0) {
    uint8_t count = 0;
    int16_t records[SPLIT_MAX_ENTRIES] = {};
    int32_t widths[SPLIT_MAX_ENTRIES] = {}, tops[SPLIT_MAX_ENTRIES] = {}, bottoms[SPLIT_MAX_ENTRIES] = {};
    EXPECT_EQ(split_search(base_, b.data.data(), b.rows, b.width, &count, records, widths, tops, bottoms), expect);
    Parts p;
    p.count = count;
    for (int i = 0; i < count; ++i) {
      p.records.push_back(records[i]);
      p.widths.push_back(widths[i]);
      p.tops.push_back(tops[i]);
      p.bottoms.push_back(bottoms[i]);
    }
    return p;
  }
  Parts cut(const Bits &b, int lowest, int highest, int expect = 0) {
    MatchImage d;
    const std::vector<uint32_t> bits = piece(b, &d);
    uint8_t count = 0;
    int16_t records[SPLIT_MAX_ENTRIES] = {};
    int32_t widths[SPLIT_MAX_ENTRIES] = {}, above[SPLIT_MAX_ENTRIES] = {}, below[SPLIT_MAX_ENTRIES] = {};
    EXPECT_EQ(cut_by_shapes(pages(), 0, 1, lowest, highest, bits.data(), &d, &count, records, above, below, widths),
              expect);
    Parts p;
    p.count = count;
    for (int i = 0; i < count; ++i) {
      p.records.push_back(records[i]);
      p.widths.push_back(widths[i]);
      p.tops.push_back(above[i]);
      p.bottoms.push_back(below[i]);
    }
    return p;
  }
  MemCallbacks mem_{};
  ShapeBase *base_ = nullptr;
};

TEST(ShapeCutImagesTest, LeftmostInkByHalving) {
  struct Case {
    uint32_t word;
    int column;
  };
  const Case cases[] = {{0x80000000u, 0}, {0x00000001u, 31}, {0x00010000u, 15}, {0x00010800u, 15},
                        {0x00000800u, 20}, {0x0000FFFFu, 16}, {0xFFFFFFFFu, 0},  {0x40000001u, 1}};
  for (const Case &c : cases) {
    int column = -1;
    EXPECT_EQ(find_leftmost_ink(c.word, &column), 0);
    EXPECT_EQ(column, c.column) << std::hex << c.word;
  }
  int column = 7;
  EXPECT_EQ(find_leftmost_ink(0, &column), -1);
}

TEST(ShapeCutImagesTest, TrimmingKeepsTwoBlankRowsAndMovesThePlane) {
  // 10 rows, ink in rows 4 .. 6; the plane rows hold their row number.
  std::vector<uint32_t> image(20, 0);
  for (int y = 4; y <= 6; ++y) image[y] = 0x0F000000u;
  for (int y = 0; y < 10; ++y) image[10 + y] = static_cast<uint32_t>(y);
  MatchImage d{10, 8, 1, 80, 0, 0};
  int32_t above = 1, below = 0;
  uint32_t *start = trim_blank_rows(image.data(), &d, &above, &below);
  ASSERT_EQ(start, image.data() + 2);
  EXPECT_EQ(d.rows, 7);
  EXPECT_EQ(d.size, 56);
  EXPECT_EQ(above, 3);
  EXPECT_EQ(below, 1);
  for (int y = 0; y < 7; ++y) EXPECT_EQ(start[7 + y], static_cast<uint32_t>(y + 2)) << "plane row " << y;
  // Ink only right of the width, or only in the two top rows, is no ink.
  std::vector<uint32_t> outside(20, 0);
  outside[5] = 0x00800000u;  // column 8 of a piece 8 wide
  outside[0] = outside[1] = 0xFF000000u;
  MatchImage o{10, 8, 1, 80, 0, 0};
  EXPECT_EQ(trim_blank_rows(outside.data(), &o, &above, &below), nullptr);
}

TEST(ShapeCutImagesTest, CroppingPacksBothPlanesAndRightPartsShiftAcrossWords) {
  // 3 rows of 2 words: row y holds y + 1 in its first word and 0xA0000000 in its second.
  std::vector<uint32_t> image(12, 0);
  for (int y = 0; y < 3; ++y) {
    image[2 * y] = static_cast<uint32_t>(y + 1);
    image[2 * y + 1] = 0xA0000000u;
    image[6 + 2 * y] = 0x100u + y;  // plane
    image[6 + 2 * y + 1] = 0xB0000000u;
  }
  std::vector<uint32_t> copy = image;
  MatchImage d{3, 40, 2, 48, 0, 0};
  ASSERT_EQ(crop_width(36, copy.data(), &d), copy.data());
  EXPECT_EQ(d.words, 2) << "the same words: only the width changes";
  EXPECT_EQ(d.width, 36);
  ASSERT_EQ(crop_width(20, copy.data(), &d), copy.data());
  EXPECT_EQ(d.words, 1);
  EXPECT_EQ(d.size, 24);
  EXPECT_EQ(std::vector<uint32_t>(copy.begin(), copy.begin() + 6),
            (std::vector<uint32_t>{1, 2, 3, 0x100, 0x101, 0x102}));
  EXPECT_EQ(crop_width(21, copy.data(), &d), nullptr) << "never wider";
  // Columns 30 .. 39 of the first image: bits 30, 31 of the first word, then the second word.
  std::vector<uint32_t> right(12, 0xFFFFFFFFu);
  MatchImage r{};
  MatchImage src{3, 40, 2, 48, 0, 0};
  ASSERT_EQ(image_right_part(30, image.data(), &src, right.data(), &r), right.data());
  EXPECT_EQ(r.width, 10);
  EXPECT_EQ(r.words, 1);
  EXPECT_EQ(r.size, 24);
  EXPECT_EQ(right[0], 0x68000000u) << "row 0: 01 then 1010, cleared beyond the width";
  EXPECT_EQ(right[1], 0xA8000000u) << "row 1: 10 then 1010";
  EXPECT_EQ(right[3], 0x2C000000u) << "plane row 0: 00 then 1011";
  EXPECT_EQ(image_right_part(40, image.data(), &src, right.data(), &r), nullptr);
}

TEST(ShapeCutImagesTest, FirstInkLimitIsTheLaterStartOfTheFirstAndLastInkRows) {
  std::vector<uint32_t> image(7, 0);
  image[2] = 0x00F00000u;  // from column 8
  image[3] = 0x80000000u;
  image[4] = 0x0F000000u;  // from column 4
  MatchImage d{7, 32, 1, 28, 0, 0};
  int column = 0;
  EXPECT_EQ(first_ink_limit(image.data(), &d, &column), 0);
  EXPECT_EQ(column, 8);
  image[4] = 0;
  EXPECT_EQ(first_ink_limit(image.data(), &d, &column), -1) << "a blank last ink row";
}

TEST_F(ShapeSplitTest, TwoKnownShapesSideBySideSplitRightFirstWithTheirMargins) {
  learn_ring_and_aitch();
  const Bits both = row_of({&kRing, &kAitch});
  const Parts p = search(both);
  ASSERT_EQ(p.count, 2);
  EXPECT_EQ(p.records, (std::vector<int>{1, 0})) << "the H (rightmost) first";
  EXPECT_EQ(p.widths, (std::vector<int>{14, 10}));
  EXPECT_EQ(p.tops, (std::vector<int>{4, 0})) << "the H is four rows lower than the ring";
  EXPECT_EQ(p.bottoms, (std::vector<int>{0, 0}));
  EXPECT_EQ(cut_search_accepted(), 2) << "one accepted comparison per part";
  // Five parts are the most one attempt finds: the fifth must match its remainder whole.
  const Bits five = row_of({&kRing, &kAitch, &kRing, &kAitch, &kRing});
  const Parts p5 = search(five);
  ASSERT_EQ(p5.count, 5);
  EXPECT_EQ(p5.records, (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_EQ(p5.widths, (std::vector<int>{10, 14, 10, 14, 10}));
  const Bits six = row_of({&kRing, &kAitch, &kRing, &kAitch, &kRing, &kAitch});
  EXPECT_EQ(search(six).count, 0);
}

TEST_F(ShapeSplitTest, ImagesThatAreNeverSplit) {
  // With a single shape in page 0 nothing is split.
  ASSERT_EQ(learn(kRing, u"o"), 0);
  EXPECT_EQ(search(row_of({&kRing, &kRing})).count, 0);
  ASSERT_EQ(learn(kAitch, u"H"), 1);
  EXPECT_EQ(search(row_of({&kRing, &kRing})).count, 2);
  // 15 columns are never searched; 17 are.
  const std::vector<std::string> narrow_ring = {"########", "########", "###..###", "###..###", "###..###",
                                                "###..###", "###..###", "###..###", "###..###", "########",
                                                "########", "########", "########", "########"};
  ASSERT_EQ(learn(narrow_ring, u"0"), 2);
  EXPECT_EQ(search(row_of({&narrow_ring, &narrow_ring}, -1)).count, 0);
  EXPECT_EQ(cut_search_accepted(), 0) << "15 columns";
  EXPECT_EQ(search(row_of({&narrow_ring, &narrow_ring}, 1)).count, 2) << "17 columns";
  // An image at least twice as high as wide, or of more than 256 words, is not searched.
  Bits tall(40, 20);
  tall.paste(kRing, 0, 2);
  tall.paste(kRing, 10, 24);
  EXPECT_EQ(search(tall).count, 0);
  EXPECT_EQ(cut_search_accepted(), 0);
  Bits large(100, 90);
  large.paste(kRing, 0, 2);
  large.paste(kAitch, 10, 6);
  EXPECT_EQ(search(large).count, 0);
  EXPECT_EQ(cut_search_accepted(), 0);
}

TEST_F(ShapeSplitTest, OneLevelOfTheSearch) {
  learn_ring_and_aitch();
  // A piece that is its shape (within two columns) is one part of its own width.
  const Parts whole = cut(row_of({&kAitch}), 8, 14);
  ASSERT_EQ(whole.count, 1);
  EXPECT_EQ(whole.records[0], 1);
  EXPECT_EQ(whole.widths[0], 14);
  // A left part narrower than the lowest width allowed is never tried.
  EXPECT_EQ(cut(row_of({&kRing, &kAitch}), 11, 24).count, 0);
  // Eight accepted comparisons end every further search of the attempt.
  cut_search_reset();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cut(row_of({&kRing, &kAitch}), 8, 24).count, 2) << i;
  EXPECT_EQ(cut_search_accepted(), SPLIT_MAX_ACCEPTED);
  EXPECT_EQ(cut(row_of({&kRing, &kAitch}), 8, 24).count, 0);
  cut_search_reset();
  EXPECT_EQ(cut(row_of({&kRing, &kAitch}), 8, 24).count, 2);
}

TEST_F(ShapeSplitTest, ShapesOfFewerThanTenRowsNeverCut) {
  const std::vector<std::string> low_a = {"##########", "###....###", "###....###", "###....###", "##########"};
  const std::vector<std::string> low_b = {"###......###", "###......###", "############", "###......###",
                                          "###......###"};
  ASSERT_EQ(learn(low_a, u"a"), 0);
  ASSERT_EQ(learn(low_b, u"b"), 1);
  const Bits both = row_of({&low_a, &low_b});
  EXPECT_EQ(cut(both, 8, both.width).count, 0);
  EXPECT_EQ(search(both).count, 0);
}

TEST_F(ShapeSplitTest, FailuresAreReported) {
  learn_ring_and_aitch();
  // A piece without ink below its second row.
  Bits blank(18, 20);
  blank.set(3, 0);
  MatchImage d;
  const std::vector<uint32_t> bits = piece(blank, &d);
  uint8_t count = 9;
  int16_t records[SPLIT_MAX_ENTRIES];
  int32_t widths[SPLIT_MAX_ENTRIES], above[SPLIT_MAX_ENTRIES], below[SPLIT_MAX_ENTRIES];
  ErrorLog::clear();
  EXPECT_EQ(cut_by_shapes(pages(), 0, 1, 8, 20, bits.data(), &d, &count, records, above, below, widths), -1);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_SPLIT, SEV_ERROR, SPLIT_ERR_NO_INK));
  // A piece larger than the search's work area.
  Bits wide(30, 300);
  wide.paste(kRing, 0, 2);
  MatchImage large{30, 300, 10, 2 * 30 * 10 * 4, 0, 0};
  std::vector<uint32_t> large_bits(2 * wide.data.size(), 0);
  std::copy(wide.data.begin(), wide.data.end(), large_bits.begin());
  ErrorLog::clear();
  EXPECT_EQ(cut_by_shapes(pages(), 0, 1, 8, 300, large_bits.data(), &large, &count, records, above, below, widths), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 373));
  // Page settings the matcher cannot take: the search's own settings, then the shape's page.
  ErrorLog::clear();
  ASSERT_EQ(page_setting_change(pages(), 0, 17, 9), 0);
  search(row_of({&kRing, &kAitch}), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 21));
  ASSERT_EQ(page_setting_change(pages(), 0, 17, 1), 0);
  MatchImage pd;
  const std::vector<uint32_t> both = piece(row_of({&kRing, &kAitch}), &pd);
  ASSERT_EQ(page_setting_change(pages(), 0, 17, 9), 0);
  ErrorLog::clear();
  EXPECT_EQ(cut_by_shapes(pages(), 0, 1, 8, 24, both.data(), &pd, &count, records, above, below, widths), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SPLIT, SEV_ERROR, SPLIT_ERR_SETTINGS));
  ASSERT_EQ(page_setting_change(pages(), 0, 17, 1), 0);
  // A record without a stored result.
  CandidateRecord c;
  ErrorLog::clear();
  EXPECT_EQ(cell_set_from_shape(base_, 40, &c), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 182));
}

TEST_F(ShapeSplitTest, ASplitCellBecomesStraightCutsAndCellsWithTheShapesResults) {
  learn_ring_and_aitch();
  // The cell's image: the ring and the H in rows 5 .. 18 of a line 24 rows high.
  const int rows = 24;
  Bits cell(rows, 24);
  cell.paste(kRing, 0, 5);
  cell.paste(kAitch, 10, 9);
  Lattice l(mem_, rows);
  const int f = l.add_cut(30, 30, 0), g = l.add_cut(54, 54);
  const int whole = l.add_cell(f, g, {}, 5, 19);
  ClassifierSettings settings{};
  ASSERT_EQ(split_by_shapes(base_, &settings, cell.data.data(), rows, cell.width, l.cuts, f, l.cells), 1);
  const int k = pool_next(l.cuts, f);
  ASSERT_NE(k, g);
  EXPECT_EQ(pool_next(l.cuts, k), g);
  const CutRecord *middle = l.cut(k);
  EXPECT_EQ(middle->left_edge, 40);
  EXPECT_EQ(middle->right_edge, 40);
  EXPECT_EQ(middle->gap, 0);
  for (int i = 0; i < rows; ++i) {
    EXPECT_EQ(cut_before(l.cut(k))[i], 0);
    EXPECT_EQ(cut_after(l.cut(k), rows)[i], 0);
  }
  // The left part heads the first cut's chain, before the whole cell.
  const CharCell *left = l.cell(l.cut(f)->first_cell);
  EXPECT_EQ(left->right_cut, k);
  EXPECT_EQ(left->next_at_cut, whole);
  EXPECT_EQ(left->top, 5);
  EXPECT_EQ(left->bottom, 19);
  EXPECT_EQ(left->shape, -1);
  EXPECT_EQ(left->score, 12);
  EXPECT_EQ(lattice::readings_of(left->candidates), (std::vector<Reading>{{u"o", 12}}));
  EXPECT_EQ(l.cut(f)->cell_count, 2);
  const CharCell *right = l.cell(l.cut(k)->first_cell);
  EXPECT_EQ(right->right_cut, g);
  EXPECT_EQ(right->top, 9);
  EXPECT_EQ(right->bottom, 19);
  EXPECT_EQ(lattice::readings_of(right->candidates), (std::vector<Reading>{{u"H", 12}}));
  // Without a shape base, or for an image too large, nothing is split.
  EXPECT_EQ(split_by_shapes(nullptr, &settings, cell.data.data(), rows, cell.width, l.cuts, f, l.cells), 0);
  Bits large(96, 70);  // 88 ink rows of 3 words with four blank rows: 264 words
  large.paste(kRing, 0, 4);
  large.paste(kAitch, 10, 82);
  Lattice tall(mem_, 96);
  const int tf = tall.add_cut(0, 0, 0), tg = tall.add_cut(70, 70);
  tall.add_cell(tf, tg, {}, 4, 92);
  EXPECT_EQ(split_by_shapes(base_, &settings, large.data.data(), 96, 70, tall.cuts, tf, tall.cells), 0);
  EXPECT_EQ(pool_count(tall.cuts), 2);
}

}  // namespace
