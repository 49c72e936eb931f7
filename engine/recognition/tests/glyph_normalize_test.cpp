// Glyph normalisation: the midpoint distribution, scaling in both directions, thickening,
// thinning and straightening, the run profile and the cutting utilities, and the refusal of
// images larger than the fixed work areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/tests/classifier_test_data.h"

namespace {

using ctest::Image;

// The pixels of an image as strings of '#' and '.', for readable comparisons.
std::vector<std::string> picture(const Image &im) {
  std::vector<std::string> out;
  for (int r = 0; r < im.h; ++r) {
    std::string row;
    for (int c = 0; c < im.w; ++c) row += im.at(r, c) ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

Image scaled(const Image &src, int H, int W) {
  Image in = src, out(H, W);
  EXPECT_EQ(scale_bitmap(in.bits.data(), in.h, in.w, out.bits.data(), H, W), 0);
  EXPECT_EQ(in.bits, src.bits) << "the source is left as it was";
  return out;
}

TEST(GlyphNormalize, MidpointDistributionSpreadsTheRemainderEvenly) {
  const struct {
    int units, cells;
    std::vector<int> expected;
  } cases[] = {
      {10, 4, {2, 3, 2, 3}},
      {4, 10, {0, 1, 0, 0, 1, 0, 1, 0, 0, 1}},
      {7, 7, {1, 1, 1, 1, 1, 1, 1}},
      {24, 5, {4, 5, 5, 5, 5}},
      {0, 3, {0, 0, 0}},
  };
  for (const auto &c : cases) {
    std::vector<int> out(c.cells, -1);
    ASSERT_EQ(midpoint_distribution(c.units, c.cells, out.data()), 0);
    EXPECT_EQ(out, c.expected) << c.units << " over " << c.cells;
  }
  int out[1];
  EXPECT_EQ(midpoint_distribution(5, 0, out), -1);
  EXPECT_EQ(midpoint_distribution(-1, 2, out), -1);
}

TEST(GlyphNormalize, ScalingReducesAndStretchesByBlocks) {
  // An all-black 8 x 8 image is all black at 4 x 4 and at 16 x 16.
  const Image black = ctest::glyph('#', 8, 8);
  EXPECT_EQ(scaled(black, 4, 4).ink(), 16);
  EXPECT_EQ(scaled(black, 16, 16).ink(), 256);
  // Stretching makes every pixel a 2 x 2 block.
  Image checker(8, 8);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) checker.set(r, c, (r + c) % 2 == 0);
  const Image big = scaled(checker, 16, 16);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c) ASSERT_EQ(big.at(r, c), checker.at(r / 2, c / 2)) << r << "," << c;
  // Equal sizes copy.
  EXPECT_EQ(scaled(checker, 8, 8).bits, checker.bits);
}

TEST(GlyphNormalize, StretchingRepeatsEveryPixelByTheMidpointDistribution) {
  // Widths up to a whole row word and past it, with uneven repeats; a single column fills a
  // 32-pixel row. Every output pixel is the source pixel of its block.
  const struct {
    int h, w, H, W;
  } cases[] = {{4, 1, 6, 32}, {3, 5, 7, 32}, {5, 7, 9, 24}, {2, 3, 2, 30}, {6, 20, 9, 40}, {3, 31, 4, 32}};
  for (const auto &k : cases) {
    Image src(k.h, k.w);
    for (int r = 0; r < k.h; ++r)
      for (int c = 0; c < k.w; ++c) src.set(r, c, (r * 7 + c * 3) % 5 < 2 || c == k.w - 1);
    const Image out = scaled(src, k.H, k.W);
    std::vector<int> cols(k.w), rows(k.h);
    midpoint_distribution(k.W, k.w, cols.data());
    midpoint_distribution(k.H, k.h, rows.data());
    for (int r = 0, y = 0; r < k.h; y += rows[r], ++r)
      for (int i = 0; i < rows[r]; ++i)
        for (int c = 0, x = 0; c < k.w; x += cols[c], ++c)
          for (int j = 0; j < cols[c]; ++j)
            ASSERT_EQ(out.at(y + i, x + j), src.at(r, c)) << k.w << " to " << k.W << " at " << y + i << "," << x + j;
  }
}

TEST(GlyphNormalize, ScalingReducesRowsAndStretchesTheCutColumns) {
  // 40 x 10 to 30 x 24: rows fall in groups of 1 or 2 (40 over 30), so a row pattern of period
  // 4 keeps its black rows; the ink columns 2..6 are stretched over all 24 columns.
  Image src(40, 10);
  for (int r = 0; r < 40; ++r)
    if (r % 4 == 0)
      for (int c = 2; c < 7; ++c) src.set(r, c);
  const Image out = scaled(src, 30, 24);
  int groups[30];
  midpoint_distribution(40, 30, groups);
  std::vector<bool> expected;
  for (int g = 0, r = 0; g < 30; r += groups[g], ++g) {
    bool black = false;
    for (int i = 0; i < groups[g]; ++i) black = black || (r + i) % 4 == 0;
    expected.push_back(black);
  }
  // The reduced rows are cut to their ink (first and last black rows) and stretched back to 30.
  int first = 0, last = 29;
  while (!expected[first]) ++first;
  while (!expected[last]) --last;
  const int rows = last - first + 1;
  int reps[30];
  midpoint_distribution(30, rows, reps);
  for (int i = 0, r = 0; i < rows; r += reps[i], ++i)
    for (int k = 0; k < reps[i]; ++k)
      for (int c = 0; c < 24; ++c) ASSERT_EQ(out.at(r + k, c), expected[first + i]) << "row " << r + k << " col " << c;
}

TEST(GlyphNormalize, ScalingDownInBothDirectionsPlacesTheCutImageTopLeft) {
  // 60 x 48 to 30 x 24: blocks of 2 x 2 need (2 + 2) / 2 = 2 black pixels; a 20 x 20 square in
  // the middle becomes a 10 x 10 square at the top left, the rest white.
  Image src(60, 48);
  for (int r = 20; r < 40; ++r)
    for (int c = 14; c < 34; ++c) src.set(r, c);
  const Image out = scaled(src, 30, 24);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 24; ++c) ASSERT_EQ(out.at(r, c), r < 10 && c < 10) << r << "," << c;
  // A block with a single black pixel stays white when both directions are reduced.
  Image dots(60, 48);
  for (int r = 0; r < 60; r += 2)
    for (int c = 0; c < 48; c += 2) dots.set(r, c);
  EXPECT_EQ(scaled(dots, 30, 24).ink(), 0);
}

// The reduction of note 2 pixel by pixel: blocks of the midpoint groups, black from `need` black
// pixels, cut to the ink; the image scale_bitmap makes of it when both directions are reduced (at
// the top left) or when one is (its groups of rows or columns as they stand, the other
// direction's ink stretched over the whole side).
Image reduced_by_blocks(const Image &src, int H, int W) {
  const bool cols = src.w > W, rows = src.h > H;
  std::vector<int> cg(cols ? W : src.w, 1), rg(rows ? H : src.h, 1);
  if (cols) midpoint_distribution(src.w, W, cg.data());
  if (rows) midpoint_distribution(src.h, H, rg.data());
  const int need = ((cols ? src.w / W : 1) + (rows ? src.h / H : 1)) / 2;
  Image red(static_cast<int>(rg.size()), static_cast<int>(cg.size()));
  for (int g = 0, r0 = 0; g < red.h; r0 += rg[g], ++g)
    for (int c = 0, x0 = 0; c < red.w; x0 += cg[c], ++c) {
      int black = 0;
      for (int r = r0; r < r0 + rg[g]; ++r)
        for (int x = x0; x < x0 + cg[c]; ++x) black += src.at(r, x) ? 1 : 0;
      red.set(g, c, black >= need);
    }
  int top = red.h, bottom = -1, left = red.w, right = -1;
  for (int r = 0; r < red.h; ++r)
    for (int c = 0; c < red.w; ++c)
      if (red.at(r, c)) top = std::min(top, r), bottom = std::max(bottom, r), left = std::min(left, c),
                        right = std::max(right, c);
  Image out(H, W);
  if (bottom < 0) return out;
  const int ch = bottom - top + 1, cw = right - left + 1;
  std::vector<int> rr(ch, 1), cr(cw, 1);
  if (!(cols && rows)) {
    midpoint_distribution(W, cw, cr.data());
    if (ch <= H) midpoint_distribution(H, ch, rr.data());
  }
  for (int r = 0, y = 0; r < ch && y < H; y += rr[r], ++r)
    for (int i = 0; i < rr[r] && y + i < H; ++i)
      for (int c = 0, x = 0; c < cw; x += cr[c], ++c)
        for (int j = 0; j < cr[c]; ++j) out.set(y + i, x + j, red.at(top + r, left + c));
  return out;
}

TEST(GlyphNormalize, ReductionFollowsTheBlockRuleAtEveryRatio) {
  // Rows only, columns only and both, under twice (one black pixel makes a block) and at twice
  // or more (counted), from one word up to four, with ink in the padding bits past the width.
  const struct {
    int h, w, H, W;
  } cases[] = {{40, 20, 30, 24}, {59, 12, 30, 16}, {30, 45, 30, 32}, {20, 31, 10, 16}, {45, 36, 30, 24},
               {44, 40, 30, 24}, {60, 48, 30, 24}, {100, 30, 30, 12}, {70, 100, 30, 32}, {31, 33, 30, 32},
               {90, 120, 30, 24}, {14, 26, 10, 16}};
  uint32_t seed = 12345;
  auto coin = [&](int in_100) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % 100) < in_100;
  };
  for (const auto &k : cases)
    for (const int density : {3, 30, 70}) {
      Image src(k.h, k.w);
      for (int r = 0; r < k.h; ++r)
        for (int c = 0; c < k.w; ++c) src.set(r, c, coin(density));
      Image dirty = src;
      if (k.w % 32 != 0)
        for (int r = 0; r < k.h; ++r) dirty.bits[r * src.words() + src.words() - 1] |= 0xFFFFFFFFu >> (k.w % 32);
      Image out(k.H, k.W);
      ASSERT_EQ(scale_bitmap(dirty.bits.data(), k.h, k.w, out.bits.data(), k.H, k.W), 0);
      EXPECT_EQ(picture(out), picture(reduced_by_blocks(src, k.H, k.W)))
          << k.h << " x " << k.w << " to " << k.H << " x " << k.W << ", ink " << density << " in 100";
    }
}

TEST(GlyphNormalize, ScalingRefusesSizesOutsideItsRange) {
  std::vector<uint32_t> src(256 * 8, 0xFFFFFFFFu), dest(30, 0xABCDEF01u);
  const std::pair<int, int> bad[] = {{0, 10}, {10, 0}, {256, 10}, {10, 256}};
  for (const auto &[n, w] : bad) {
    EXPECT_EQ(scale_bitmap(src.data(), n, w, dest.data(), 30, 24), -1) << n << " x " << w;
    for (uint32_t v : dest) ASSERT_EQ(v, 0xABCDEF01u) << "nothing written";
  }
}

TEST(GlyphNormalize, ThickenMediumDoublesOnePixelRuns) {
  // A single pixel in a 20 x 16 image gains the pixel to its left and the one below it.
  Image im(20, 16);
  im.set(5, 7);
  ASSERT_EQ(thicken_medium(im.bits.data(), 20, 16), 0);
  EXPECT_EQ(im.ink(), 3);
  EXPECT_TRUE(im.at(5, 7) && im.at(5, 6) && im.at(6, 7));
  // At the edges: first column grows right, last row grows up; two-pixel runs stay.
  Image edge(20, 16);
  edge.set(19, 0);
  edge.set(3, 4);
  edge.set(3, 5);
  edge.set(4, 4);
  edge.set(4, 5);
  ASSERT_EQ(thicken_medium(edge.bits.data(), 20, 16), 0);
  EXPECT_TRUE(edge.at(19, 0) && edge.at(19, 1) && edge.at(18, 0));
  EXPECT_EQ(edge.ink(), 3 + 4);
}

TEST(GlyphNormalize, ThickenLargeMakesShortRunsThreeLong) {
  // A single pixel of a 30 x 24 image becomes a plus of three by three pixels.
  Image im(30, 24);
  im.set(10, 10);
  ASSERT_EQ(thicken_large(im.bits.data(), 30, 24), 0);
  EXPECT_EQ(picture(ctest::crop(im)), (std::vector<std::string>{".#.", "###", ".#."}));
  // A one-pixel line in the last row fills the last three rows; a pixel in the first column
  // covers columns 0..2 and one in the last column the last three.
  Image line(30, 24);
  for (int c = 0; c < 24; ++c) line.set(29, c);
  ASSERT_EQ(thicken_large(line.bits.data(), 30, 24), 0);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 24; ++c) ASSERT_EQ(line.at(r, c), r >= 27) << r << "," << c;
  Image sides(30, 24);
  sides.set(5, 0);
  sides.set(15, 23);
  ASSERT_EQ(thicken_large(sides.bits.data(), 30, 24), 0);
  for (int c : {0, 1, 2}) EXPECT_TRUE(sides.at(5, c));
  for (int c : {21, 22, 23}) EXPECT_TRUE(sides.at(15, c));
  EXPECT_FALSE(sides.at(5, 3));
  // A run of three or more stays as it is.
  Image bar(30, 24);
  for (int r = 4; r < 7; ++r)
    for (int c = 4; c < 9; ++c) bar.set(r, c);
  const Image before = bar;
  ASSERT_EQ(thicken_large(bar.bits.data(), 30, 24), 0);
  EXPECT_EQ(bar.bits, before.bits);
}

TEST(GlyphNormalize, ThickeningRefusesGroupsWiderThanThirty) {
  Image im(30, 32);
  im.set(3, 3);
  const Image before = im;
  EXPECT_EQ(thicken_large(im.bits.data(), 30, 32), -1);
  EXPECT_EQ(thicken_medium(im.bits.data(), 30, 31), -1);
  EXPECT_EQ(im.bits, before.bits);
}

TEST(GlyphNormalize, NormaliseThickensBySizeClass) {
  const Image letter = ctest::glyph('o', 40, 30, 0.05);
  const struct {
    int H, W;
    int (*thicken)(uint32_t *, int, int);
  } classes[] = {{12, 12, nullptr}, {20, 16, thicken_medium}, {30, 24, thicken_large}, {30, 32, nullptr}};
  for (const auto &k : classes) {
    Image plain(k.H, k.W), expected(k.H, k.W), got(k.H, k.W);
    Image work = letter;
    ASSERT_EQ(scale_bitmap(work.bits.data(), letter.h, letter.w, expected.bits.data(), k.H, k.W), 0);
    if (k.thicken != nullptr) k.thicken(expected.bits.data(), k.H, k.W);
    ASSERT_EQ(normalise_to_group(letter.data(), letter.h, letter.w, got.bits.data(), k.H, k.W), 0);
    EXPECT_EQ(got.bits, expected.bits) << k.H << " x " << k.W;
  }
}

class GlyphErrors : public EngineTest {};

TEST_F(GlyphErrors, NormaliseRefusesImagesLargerThanItsWorkingCopy) {
  // 100 rows of 7 words do not fit 512 words: refused with 66, nothing written.
  const Image wide(100, 200);
  std::vector<uint32_t> dest(30, 0x5A5A5A5Au);
  EXPECT_EQ(normalise_to_group(wide.data(), 100, 200, dest.data(), 30, 24), -1);
  EXPECT_TRUE(ErrorLog::contains(GLYPH_MODULE, GLYPH_SEVERITY, GLYPH_ERR_SCALE));
  for (uint32_t v : dest) ASSERT_EQ(v, 0x5A5A5A5Au);
  // 256 rows fit the copy but not the scaling.
  ErrorLog::clear();
  const Image tall(256, 2);
  EXPECT_EQ(normalise_to_group(tall.data(), 256, 2, dest.data(), 30, 24), -1);
  EXPECT_TRUE(ErrorLog::contains(GLYPH_MODULE, GLYPH_SEVERITY, GLYPH_ERR_SCALE));
}

TEST_F(GlyphErrors, ThinningRefusesImagesLargerThanItsPlanes) {
  // 120 rows of 63 columns: padded to 122 rows of 3 words = 366 words, more than a plane.
  Image big(120, 63);
  for (int r = 0; r < 120; ++r) big.set(r, 30);
  std::vector<uint32_t> dest(120 * 2, 0);
  int h2 = -1, w2 = -1;
  EXPECT_EQ(thin_and_straighten(big.data(), 120, 63, dest.data(), &h2, &w2), -1);
  EXPECT_TRUE(ErrorLog::contains(GLYPH_MODULE, GLYPH_SEVERITY, GLYPH_ERR_THIN));
  // 120 rows of 62 columns fit (122 x 2 words).
  Image fits(120, 62);
  for (int r = 0; r < 120; ++r) fits.set(r, 30);
  EXPECT_EQ(thin_and_straighten(fits.data(), 120, 62, dest.data(), &h2, &w2), 0);
  EXPECT_EQ(h2, 120);
  EXPECT_EQ(w2, 1);
}

Image thin(const Image &im) {
  Image out(im.h, im.w);
  int h2 = 0, w2 = 0;
  EXPECT_EQ(thin_and_straighten(im.data(), im.h, im.w, out.bits.data(), &h2, &w2), 0);
  Image result(h2, w2);
  for (int r = 0; r < h2; ++r)
    for (int c = 0; c < w2; ++c)
      if ((out.bits[r * ((w2 + 31) / 32) + c / 32] >> (31 - c % 32)) & 1u) result.set(r, c);
  return result;
}

TEST(GlyphNormalize, ThinningErodesOnlyBoldStrokes) {
  // A ring with one-pixel strokes has no inside: it is only cut to its ink.
  const Image ring = ctest::glyph('o', 30, 24, 0.02);
  const Image kept = thin(ring);
  EXPECT_EQ(kept.bits, ctest::crop(ring).bits);
  // A solid 20 x 20 block is bold: two erosions by the cross leave 16 x 16.
  Image block(24, 24);
  for (int r = 2; r < 22; ++r)
    for (int c = 2; c < 22; ++c) block.set(r, c);
  const Image thinned = thin(block);
  EXPECT_EQ(thinned.h, 16);
  EXPECT_EQ(thinned.w, 16);
  EXPECT_EQ(thinned.ink(), 256);
}

TEST(GlyphNormalize, StraighteningShearsBySlopeTableLines) {
  const int *slopes = slope_table();
  EXPECT_EQ(slopes[0], 0);
  EXPECT_EQ(slopes[12], 9);
  EXPECT_EQ(slopes[45], 40);
  // An upright bar stays as it is.
  Image upright(40, 10);
  for (int r = 0; r < 40; ++r)
    for (int c = 4; c < 7; ++c) upright.set(r, c);
  const Image same = thin(upright);
  EXPECT_EQ(same.h, 40);
  EXPECT_EQ(same.w, 3);
  // A bar leaning right along the digital line of slope index 12 (g = 9) is straightened.
  const int g = slopes[12];
  Image leaning(40, 20);
  int acc = 2 * g - 40, shift = 0;
  for (int r = 0; r < 40; ++r) {
    if (r > 0) {
      if (acc > 0) {
        ++shift;
        acc += 2 * g - 80;
      } else {
        acc += 2 * g;
      }
    }
    for (int c = 0; c < 3; ++c) leaning.set(r, 14 - shift + c);  // top right, bottom left
  }
  const Image straight = thin(leaning);
  EXPECT_EQ(straight.h, 40);
  EXPECT_EQ(straight.w, 3);
  EXPECT_EQ(straight.ink(), 120);
  // Leaning the other way (top left) needs a negative slope, whose line starts at the bottom row.
  Image mirrored(40, 20);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 20; ++c)
      if (leaning.at(39 - r, c)) mirrored.set(r, c);
  EXPECT_EQ(thin(mirrored).w, 3);
}

TEST(GlyphNormalize, RowProfileCountsRunsAndEdges) {
  Image im(3, 40);
  for (int c : {2, 3, 4, 10, 33, 34, 39}) im.set(0, c);  // runs 2-4, 10, 33-34, 39 (ends black)
  im.set(2, 31);
  im.set(2, 32);  // one run across the word boundary
  int counts[3], runs[3], left[3], right[3];
  ASSERT_EQ(row_profile(im.data(), 0, 3, 0, 40, 2, counts, runs, left, right), 0);
  EXPECT_EQ(counts[0], 7);
  EXPECT_EQ(runs[0], 4);
  EXPECT_EQ(left[0], 2);
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(left[1], 40);
  EXPECT_EQ(right[1], 40);
  EXPECT_EQ(runs[2], 1);
  EXPECT_EQ(left[2], 31);
  EXPECT_EQ(right[2], 7);
  // A column range: columns 3 .. 11 of row 0 hold 2 runs (3-4, 10), white run of 1 at the right.
  ASSERT_EQ(row_profile(im.data(), 0, 1, 3, 12, 2, counts, runs, left, right), 0);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(runs[0], 2);
  EXPECT_EQ(left[0], 0);
  EXPECT_EQ(right[0], 1);
  EXPECT_EQ(row_profile(im.data(), 0, 1, 0, 65, 2, counts, runs, left, right), -1);
}

TEST(GlyphNormalize, CuttingAndCroppingToTheInk) {
  Image im(6, 50);
  im.set(2, 20);
  im.set(3, 45);
  im.set(4, 33);
  // Columns 30..49: rows 3 and 4 hold black; bits past the new width stay clear.
  std::vector<uint32_t> dest(6, 0xFFFFFFFFu);
  int top = -1, bottom = -1, width = -1;
  const uint32_t *first = cut_columns(30, 50, im.data(), 6, 50, dest.data(), &top, &bottom, &width);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, dest.data() + 3);
  EXPECT_EQ(top, 3);
  EXPECT_EQ(bottom, 5);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(dest[3], 0x80000000u >> 15);
  EXPECT_EQ(dest[4], 0x80000000u >> 3);
  EXPECT_EQ(dest[0], 0u);
  EXPECT_EQ(cut_columns(0, 10, im.data(), 6, 50, dest.data(), &top, &bottom, &width), nullptr);
  EXPECT_EQ(cut_columns(10, 51, im.data(), 6, 50, dest.data(), &top, &bottom, &width), nullptr);

  ASSERT_EQ(rows_extent(im.data(), 6, 50, &top, &bottom), im.data() + 2 * 2);
  EXPECT_EQ(top, 2);
  EXPECT_EQ(bottom, 5);
  int left = -1, right = -1;
  ASSERT_EQ(columns_extent(im.data(), 6, 50, &left, &right), 0);
  EXPECT_EQ(left, 20);
  EXPECT_EQ(right, 46);
  const Image empty(4, 10);
  EXPECT_EQ(rows_extent(empty.data(), 4, 10, &top, &bottom), nullptr);
  EXPECT_EQ(columns_extent(empty.data(), 4, 10, &left, &right), -1);

  // Cropping: the image itself when its ink spans every column, else the cut; NULL without
  // black in the cut's first row.
  Image spans(2, 5);
  spans.set(0, 0);
  spans.set(1, 4);
  std::vector<uint32_t> out(2, 0);
  EXPECT_EQ(crop_columns_to_black(spans.data(), 2, 5, out.data(), &left, &right), spans.data());
  Image inner(2, 10);
  inner.set(0, 3);
  inner.set(1, 6);
  ASSERT_EQ(crop_columns_to_black(inner.data(), 2, 10, out.data(), &left, &right), out.data());
  EXPECT_EQ(left, 3);
  EXPECT_EQ(right, 7);
  EXPECT_EQ(out[0], 0x80000000u);
  EXPECT_EQ(out[1], 0x80000000u >> 3);
  Image low(2, 10);
  low.set(1, 4);
  EXPECT_EQ(crop_columns_to_black(low.data(), 2, 10, out.data(), &left, &right), nullptr);
  EXPECT_EQ(crop_columns_to_black(empty.data(), 4, 10, out.data(), &left, &right), nullptr);
}

}  // namespace
