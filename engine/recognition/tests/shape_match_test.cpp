// Shape matching: the comparison rules in both families, offsets, the interior plane, the
// selectors' checks and the row operations.
#include <gtest/gtest.h>

#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/shape_match.h"
#include "engine/recognition/tests/shape_images.h"

namespace {

class ShapeMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_set_error_handler(ErrorLog::record);
    ErrorLog::clear();
    set_match(1, 1);
  }
  void TearDown() override { engine_set_error_handler(nullptr); }

  // shape_compare of a against b at (dx, dy); planes by the current plane rule.
  int32_t compare(const TestImage &a, const TestImage &b, int dx = 1, int dy = 1, int threshold = 1000) {
    const std::vector<uint32_t> pa = a.with_plane(), pb = b.with_plane();
    const MatchImage da = a.descriptor(), db = b.descriptor();
    int32_t count = -7;
    EXPECT_EQ(shape_compare(threshold, dx, dy, pa.data(), pa.data() + a.rows * a.words, &da, pb.data(),
                            pb.data() + b.rows * b.words, &db, work_.data(), &count),
              0);
    return count;
  }
  // One comparator called directly, at dx = dy = 1.
  using Aligned = int (*)(int, const uint32_t *, const uint32_t *, const MatchImage *, const uint32_t *,
                          const uint32_t *, const MatchImage *, uint32_t *, int32_t *);
  using General = int (*)(int, int, int, const uint32_t *, const uint32_t *, const MatchImage *, const uint32_t *,
                          const uint32_t *, const MatchImage *, uint32_t *, int32_t *);
  int32_t aligned(Aligned f, const TestImage &a, const TestImage &b) {
    const std::vector<uint32_t> pa = a.with_plane(), pb = b.with_plane();
    const MatchImage da = a.descriptor(), db = b.descriptor();
    int32_t count = -7;
    EXPECT_EQ(f(1000, pa.data(), pa.data() + a.rows, &da, pb.data(), pb.data() + b.rows, &db, work_.data(), &count), 0);
    return count;
  }
  int32_t general(General f, const TestImage &a, const TestImage &b) {
    const std::vector<uint32_t> pa = a.with_plane(), pb = b.with_plane();
    const MatchImage da = a.descriptor(), db = b.descriptor();
    int32_t count = -7;
    EXPECT_EQ(f(1000, 1, 1, pa.data(), pa.data() + a.rows, &da, pb.data(), pb.data() + b.rows, &db, work_.data(),
                &count),
              0);
    return count;
  }

  // Counts of a against a second image at the nine offsets, in the order the offset search tries
  // them; each case names the second image, whether it comes first, and the rule, family and
  // threshold.
  struct OffsetCase {
    const TestImage *b;
    bool swapped;
    int rule, family, threshold;
    int32_t counts[9];
  };
  void expect_counts_at_offsets(const TestImage &a, std::initializer_list<OffsetCase> cases) {
    const int offsets[9][2] = {{1, 1}, {1, 0}, {1, 2}, {0, 1}, {2, 1}, {0, 0}, {0, 2}, {2, 0}, {2, 2}};
    int row = 0;
    for (const OffsetCase &k : cases) {
      for (int i = 0; i < 9; ++i) {
        set_match(k.rule, 1, k.family);
        const TestImage &first = k.swapped ? *k.b : a, &second = k.swapped ? a : *k.b;
        EXPECT_EQ(compare(first, second, offsets[i][0], offsets[i][1], k.threshold), k.counts[i])
            << "case " << row << ": against " << k.b->rows << " x " << k.b->width << (k.swapped ? " swapped" : "")
            << ", rule " << k.rule << " family " << k.family << " threshold " << k.threshold << " offset " << i;
      }
      ++row;
    }
  }

  std::vector<uint32_t> work_ = std::vector<uint32_t>(4096);
};

TEST_F(ShapeMatchTest, IdenticalImagesGiveZeroInEveryRuleAndFamily) {
  const TestImage images[] = {glyph(1), glyph(2, 20, 40), art({"..##..", ".#..#.", ".####.", ".#..#."})};
  for (const TestImage &image : images)
    for (int family : {MATCH_COUNTING, MATCH_FIRST_FAULT})
      for (int plane : {1, 2})
        for (int rule : {1, 2, 3}) {
          set_match(rule, plane, family);
          EXPECT_EQ(compare(image, image), 0) << "width " << image.width << " family " << family << " plane "
                                              << plane << " rule " << rule;
        }
}

TEST_F(ShapeMatchTest, CopyMovedRightMatchesAtOffsetZero) {
  const TestImage images[] = {glyph(3, 24, 16, 14), glyph(4, 18, 48, 46)};
  for (const TestImage &a : images) {
    const TestImage b = moved(a, 1, 0);
    for (int family : {MATCH_COUNTING, MATCH_FIRST_FAULT})
      for (int rule : {1, 2, 3}) {
        set_match(rule, 1, family);
        EXPECT_EQ(compare(a, b, 0, 1), 0) << "width " << a.width << " family " << family << " rule " << rule;
      }
  }
}

TEST_F(ShapeMatchTest, ThresholdZeroWithOneCountedPixel) {
  // A 3 x 3 block only A has: under rule 2 only its centre is stable in A (and B is blank).
  const TestImage a = art({"................", "................", "................", ".....###........",
                           ".....###........", ".....###........", "................", "................",
                           "................", "................"});
  const TestImage b = blank(a.rows, a.width);
  set_match(2, 1, MATCH_COUNTING);
  EXPECT_EQ(compare(a, b, 1, 1, 5), 1) << "exact below the threshold";
  EXPECT_EQ(compare(a, b, 1, 1, 0), 1);
  set_match(2, 1, MATCH_FIRST_FAULT);
  EXPECT_EQ(compare(a, b, 1, 1, 0), 1) << "threshold + 1";
  EXPECT_EQ(compare(a, b, 1, 1, 7), 8);
}

TEST_F(ShapeMatchTest, FirstFaultClearsInkBeyondTheWidthOfA) {
  // Ink past A's width (in the unused columns of its word) is part of A for the counting family
  // only.
  TestImage a = blank(12, 10);
  const TestImage b = a;
  a.width = 32;
  for (int y = 5; y <= 7; ++y)
    for (int x = 18; x <= 20; ++x) a.set(y, x);
  a.width = 10;
  set_match(2, 1, MATCH_COUNTING);
  EXPECT_EQ(compare(a, b), 1);
  set_match(2, 1, MATCH_FIRST_FAULT);
  EXPECT_EQ(compare(a, b, 1, 1, 0), 0);
}

TEST_F(ShapeMatchTest, RuleOneNeedsOppositeDifferingNeighbours) {
  const TestImage b = blank(14, 16);
  TestImage dot = b, run = b;
  dot.set(6, 6);
  for (int x = 5; x <= 7; ++x) run.set(6, x);
  set_match(1, 1);
  EXPECT_EQ(compare(dot, b), 0) << "an isolated pixel never counts";
  EXPECT_EQ(compare(run, b), 1) << "the middle of a run of three";
  set_match(1, 1, MATCH_FIRST_FAULT);
  EXPECT_EQ(compare(dot, b), 0);
  EXPECT_EQ(compare(run, b, 1, 1, 0), 1);
}

TEST_F(ShapeMatchTest, RuleTwoIgnoresStrokeEdges) {
  TestImage a = blank(16, 20), b = blank(16, 20);
  for (int y = 3; y < 13; ++y)
    for (int x = 6; x < 9; ++x) a.set(y, x), b.set(y, x);
  for (int y = 3; y < 13; ++y) b.set(y, 9);  // one column wider
  for (int plane : {1, 2})
    for (int family : {MATCH_COUNTING, MATCH_FIRST_FAULT}) {
      set_match(2, plane, family);
      EXPECT_EQ(compare(a, b), 0) << "plane " << plane;
    }
  set_match(3, 1);
  EXPECT_EQ(compare(a, b), 0) << "neither is the stroke rule fooled by a thicker stroke";
}

TEST_F(ShapeMatchTest, NarrowStrokeRuleCountsStrokesTheOtherImageMisses) {
  TestImage a = blank(16, 16), near = blank(16, 16), far = blank(16, 16);
  for (int y = 3; y < 13; ++y) a.set(y, 8), near.set(y, 7), far.set(y, 11);
  for (int family : {MATCH_COUNTING}) {
    set_match(3, 1, family);
    EXPECT_EQ(compare(a, near), 0) << "one pixel aside";
    EXPECT_EQ(compare(a, far), 2 * 8) << "every vertical stroke pixel of both";
    EXPECT_EQ(general(cmp_count_narrow, a, far), 2 * 8);
  }
  set_match(3, 1, MATCH_FIRST_FAULT);
  EXPECT_EQ(compare(a, near), 0);
  EXPECT_EQ(compare(a, far, 1, 1, 3), 4);
}

TEST_F(ShapeMatchTest, ExtraRowsOfTheTallerImageCountAlone) {
  const TestImage b = glyph(5, 12, 16);
  TestImage a = blank(b.rows + 3, b.width);
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.pixel(y, x)) a.set(y, x);
  for (int rule : {1, 2, 3})
    for (int family : {MATCH_COUNTING, MATCH_FIRST_FAULT}) {
      set_match(rule, 1, family);
      EXPECT_EQ(compare(a, b), 0) << "blank extra rows, rule " << rule;
    }
  // Ink in the extra rows counts by the one-image form.
  for (int y = b.rows - 1; y < a.rows - 1; ++y)
    for (int x = 4; x < 11; ++x) a.set(y, x);
  for (int rule : {1, 2, 3}) {
    set_match(rule, 1);
    EXPECT_GT(compare(a, b), 0) << "rule " << rule;
  }
  // The last row of the taller image is never tested.
  TestImage last = blank(b.rows + 2, b.width);
  for (int y = 0; y < b.rows; ++y)
    for (int x = 0; x < b.width; ++x)
      if (b.pixel(y, x)) last.set(y, x);
  for (int x = 0; x < b.width; ++x) last.set(last.rows - 1, x);
  set_match(2, 1);
  EXPECT_EQ(compare(last, b), 0);
}

TEST_F(ShapeMatchTest, AlignedNarrowComparatorsSkipRowOne) {
  const TestImage b = blank(14, 16);
  TestImage rule1 = b, rule2 = b;
  for (int x = 4; x <= 8; ++x) {
    for (int y = 0; y <= 1; ++y) rule1.set(y, x);
    for (int y = 0; y <= 2; ++y) rule2.set(y, x);
  }
  set_match(1, 1);
  EXPECT_EQ(general(cmp_count_narrow, rule1, b), 3);
  EXPECT_EQ(aligned(cmp_count_narrow_aligned, rule1, b), 0);
  set_match(2, 1);
  EXPECT_EQ(general(cmp_count_narrow, rule2, b), 3);
  EXPECT_EQ(aligned(cmp_count_narrow_aligned, rule2, b), 0);
  EXPECT_EQ(aligned(cmp_fault_narrow_aligned, rule2, b), 0);
  EXPECT_EQ(general(cmp_fault_narrow, rule2, b), 1001);
}

TEST_F(ShapeMatchTest, NarrowCountsAtEveryOffsetAndRule) {
  // A glyph against a copy one column right and two rows taller: once as it is, once with a
  // 3 x 3 block flipped and ink in its extra rows. Every offset, rule and family takes part,
  // the taller image's own rows, both shifts and the stroke and diagonal tests among them, each
  // way round. The counts were taken with the comparison over whole aligned grids.
  const TestImage a = glyph(11, 20, 19);
  TestImage copy = blank(a.rows + 2, a.width + 1);
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.pixel(y, x)) copy.set(y, x + 1);
  TestImage changed = copy;
  for (int y = 6; y < 9; ++y)
    for (int x = 12; x < 15; ++x) changed.set(y, x, !changed.pixel(y, x));
  for (int x = 3; x < 9; ++x) changed.set(a.rows, x), changed.set(a.rows + 1, x);
  const TestImage *c = &copy, *x = &changed;
  expect_counts_at_offsets(a, {
      {c, false, 1, MATCH_COUNTING, 1000, {0, 1, 2, 0, 37, 0, 0, 43, 62}},
      {c, false, 2, MATCH_COUNTING, 1000, {0, 0, 0, 0, 0, 0, 0, 3, 1}},
      {c, false, 3, MATCH_COUNTING, 1000, {1, 0, 0, 0, 44, 0, 0, 49, 63}},
      {c, false, 1, MATCH_FIRST_FAULT, 0, {0, 0, 0, 0, 1, 0, 0, 1, 1}},
      {c, false, 2, MATCH_FIRST_FAULT, 0, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {c, false, 3, MATCH_FIRST_FAULT, 0, {1, 0, 0, 0, 1, 0, 0, 1, 1}},
      {c, false, 1, MATCH_COUNTING, 7, {0, 1, 2, 0, 9, 0, 0, 8, 8}},
      {c, true, 1, MATCH_COUNTING, 1000, {0, 2, 1, 37, 0, 62, 43, 0, 0}},
      {c, true, 3, MATCH_COUNTING, 1000, {1, 0, 0, 44, 0, 63, 49, 0, 0}},
      {c, true, 3, MATCH_FIRST_FAULT, 0, {1, 0, 0, 1, 0, 1, 1, 0, 0}},
      {x, false, 1, MATCH_COUNTING, 1000, {9, 10, 11, 9, 46, 10, 9, 52, 71}},
      {x, false, 2, MATCH_COUNTING, 1000, {1, 1, 1, 1, 1, 1, 1, 4, 2}},
      {x, false, 3, MATCH_COUNTING, 1000, {13, 10, 10, 10, 54, 10, 10, 59, 73}},
      {x, false, 1, MATCH_COUNTING, 7, {9, 10, 8, 9, 8, 10, 9, 8, 11}},
      {x, true, 1, MATCH_COUNTING, 1000, {9, 11, 10, 46, 9, 71, 52, 9, 10}},
      {x, true, 2, MATCH_COUNTING, 1000, {1, 1, 1, 1, 1, 2, 4, 1, 1}},
      {x, true, 3, MATCH_COUNTING, 1000, {13, 10, 10, 54, 10, 73, 59, 10, 10}},
  });
}

TEST_F(ShapeMatchTest, WideCountsAtEveryOffsetAndRule) {
  // Wide images (two and three words a row) as in the narrow table above: a glyph against a copy
  // one column right and two rows taller, and against a wider copy with a block flipped, ink in
  // its extra rows and in its third word; a tall pair whose grids do not fit the comparator's own
  // room; small thresholds that end a comparison early, and ink in the last rows that only a
  // comparison read to its end meets. The counts were taken with the comparison over whole
  // aligned grids.
  const TestImage a = glyph(11, 30, 40);
  TestImage copy = blank(a.rows + 2, a.width + 1), changed = blank(a.rows + 2, 70);
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.pixel(y, x)) copy.set(y, x + 1), changed.set(y, x + 1);
  for (int y = 8; y < 11; ++y)
    for (int x = 30; x < 34; ++x) changed.set(y, x, !changed.pixel(y, x));
  for (int x = 3; x < 12; ++x) changed.set(a.rows, x), changed.set(a.rows + 1, x);
  for (int y = 10; y < 20; ++y)
    for (int x = 60; x < 66; ++x) changed.set(y, x);
  const TestImage *c = &copy, *x = &changed;
  expect_counts_at_offsets(a, {
      {c, false, 1, MATCH_COUNTING, 1000, {0, 0, 0, 0, 63, 0, 0, 87, 52}},
      {c, false, 2, MATCH_COUNTING, 1000, {0, 0, 0, 0, 0, 0, 0, 16, 1}},
      {c, false, 3, MATCH_COUNTING, 1000, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {c, false, 1, MATCH_FIRST_FAULT, 0, {0, 0, 0, 0, 1, 0, 0, 1, 1}},
      {c, false, 2, MATCH_FIRST_FAULT, 0, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
      {c, false, 3, MATCH_FIRST_FAULT, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {c, true, 1, MATCH_COUNTING, 1000, {0, 0, 0, 63, 0, 52, 87, 0, 0}},
      {c, true, 2, MATCH_FIRST_FAULT, 0, {0, 0, 0, 0, 0, 1, 1, 0, 0}},
      {x, false, 1, MATCH_COUNTING, 1000, {71, 71, 71, 71, 134, 71, 71, 158, 123}},
      {x, false, 2, MATCH_COUNTING, 1000, {43, 43, 43, 43, 43, 43, 43, 59, 44}},
      {x, false, 3, MATCH_COUNTING, 1000, {54, 54, 54, 54, 46, 54, 54, 46, 46}},
      {x, false, 1, MATCH_COUNTING, 7, {8, 8, 8, 8, 10, 8, 8, 10, 8}},
      {x, false, 2, MATCH_FIRST_FAULT, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {x, true, 1, MATCH_COUNTING, 1000, {71, 71, 71, 134, 71, 123, 158, 71, 71}},
      {x, true, 2, MATCH_COUNTING, 1000, {43, 43, 43, 43, 43, 44, 59, 43, 43}},
      {x, true, 3, MATCH_COUNTING, 1000, {54, 54, 54, 46, 54, 46, 46, 54, 54}},
      {x, true, 3, MATCH_COUNTING, 7, {8, 8, 8, 8, 8, 8, 8, 8, 8}},
      {x, true, 3, MATCH_FIRST_FAULT, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
  });
  // A tall image against a shorter, wider one: more cells than the comparator holds in its own
  // room, most rows the tall image's alone.
  const TestImage tall = glyph(4, 120, 60);
  TestImage wider = blank(80, 70);
  for (int y = 0; y < wider.rows; ++y)
    for (int x = 0; x < tall.width; ++x)
      if (tall.pixel(y, x)) wider.set(y, x + 1);
  const TestImage *w = &wider;
  expect_counts_at_offsets(tall, {
      {w, false, 1, MATCH_COUNTING, 1000, {218, 212, 225, 218, 569, 212, 225, 606, 546}},
      {w, false, 2, MATCH_COUNTING, 1000, {142, 137, 147, 142, 142, 137, 147, 203, 162}},
      {w, false, 1, MATCH_COUNTING, 7, {9, 10, 8, 9, 8, 10, 8, 8, 8}},
      {w, true, 3, MATCH_COUNTING, 1000, {84, 87, 84, 86, 84, 87, 86, 87, 82}},
      {w, true, 3, MATCH_FIRST_FAULT, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
  });
}

TEST_F(ShapeMatchTest, ImagesTooFarApartInSizeOrClassNeverMatch) {
  const TestImage a = glyph(6), wider = glyph(6, 24, 21);
  set_match(2, 1);
  EXPECT_GT(compare(a, wider), 0) << "width differs by 5";
}

TEST_F(ShapeMatchTest, SelectorsRefuseBadOffsetsWithTheirTrail) {
  const TestImage wide = glyph(7, 12, 40), narrow = glyph(7);
  struct Case {
    const TestImage &image;
    int family, dx, dy, first, second;
  } cases[] = {
      {wide, MATCH_COUNTING, 3, 1, 329, 61},  {wide, MATCH_FIRST_FAULT, 3, 1, 329, 69},
      {narrow, MATCH_COUNTING, 1, 3, 325, 57}, {narrow, MATCH_FIRST_FAULT, 1, 3, 325, 65},
  };
  for (const Case &c : cases) {
    set_match(1, 1, c.family);
    const std::vector<uint32_t> p = c.image.with_plane();
    const MatchImage d = c.image.descriptor();
    int32_t count = 42;
    ErrorLog::clear();
    EXPECT_EQ(shape_compare(0, c.dx, c.dy, p.data(), p.data() + d.rows * d.words, &d, p.data(),
                            p.data() + d.rows * d.words, &d, work_.data(), &count),
              -1);
    EXPECT_EQ(count, 42) << "the count is left as it was";
    ASSERT_EQ(ErrorLog::reports().size(), 2u);
    EXPECT_EQ(std::get<2>(ErrorLog::reports()[0]), c.first);
    EXPECT_EQ(std::get<2>(ErrorLog::reports()[1]), c.second);
  }
}

TEST_F(ShapeMatchTest, ImagesBeyondTheWorkAreasAreRefused) {
  const TestImage tall = blank(300, 8);
  const std::vector<uint32_t> p = tall.with_plane();
  const MatchImage d = tall.descriptor();
  int32_t count = 0;
  ErrorLog::clear();
  EXPECT_EQ(shape_compare(0, 1, 1, p.data(), p.data() + 300, &d, p.data(), p.data() + 300, &d, work_.data(), &count),
            -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 373));
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, 57));
  std::vector<uint32_t> plane(300);
  EXPECT_EQ(interior_plane(p.data(), plane.data(), &d), -1);
}

TEST_F(ShapeMatchTest, MatchingOffComparesNothing) {
  set_match(0, 1);
  int32_t count = 9;
  const TestImage a = glyph(8), b = glyph(9);
  const std::vector<uint32_t> pa = a.with_plane(), pb = b.with_plane();
  const MatchImage da = a.descriptor(), db = b.descriptor();
  EXPECT_EQ(cmp_count_narrow_aligned(0, pa.data(), pa.data() + a.rows, &da, pb.data(), pb.data() + b.rows, &db,
                                     work_.data(), &count),
            0);
  EXPECT_EQ(count, 0);
}

TEST_F(ShapeMatchTest, InteriorPlaneRules) {
  // Plane rule 3 has no form for narrow images above 10 rows and 6 columns.
  set_match(1, 3);
  const TestImage big = blank(12, 20), low = art({"........#####.......", "....................", "..###...............",
                                                  "....................", "...................."},
                                                 true);
  std::vector<uint32_t> plane(12, 0);
  MatchImage d = big.descriptor();
  EXPECT_EQ(interior_plane(big.bits.data(), plane.data(), &d), -1);
  // Eight rows: the horizontal three-pixel rule.
  d = low.descriptor();
  ASSERT_EQ(low.rows, 9);
  ASSERT_EQ(interior_plane(low.bits.data(), plane.data(), &d), 0);
  EXPECT_EQ(plane[0], ~0u);
  EXPECT_EQ(plane[low.rows - 1], ~0u);
  const auto bit = [&](int y, int x) { return (plane[y] >> (31 - x)) & 1u; };
  EXPECT_EQ(bit(2, 10), 1u) << "inside the run";
  EXPECT_EQ(bit(2, 8), 0u) << "the run's end";
  EXPECT_EQ(bit(2, 7), 0u) << "beside the run";
  EXPECT_EQ(bit(2, 3), 1u) << "background";
  EXPECT_EQ(bit(4, 3), 1u);
  EXPECT_EQ(bit(4, 2), 0u);
  // Plane rule 0 writes nothing.
  set_match(1, 0);
  std::vector<uint32_t> untouched(9, 0x5A5A5A5Au);
  EXPECT_EQ(interior_plane(low.bits.data(), untouched.data(), &d), 0);
  EXPECT_EQ(untouched[0], 0x5A5A5A5Au);
}

TEST_F(ShapeMatchTest, WidePlaneTakesNoSideNeighboursFromTheTopRows) {
  // A wide image all ink: the cross rule marks its interior stable except row 1, whose side
  // neighbours count as 0.
  TestImage solid = blank(6, 40);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 40; ++x) solid.set(y, x);
  set_match(1, 1);
  std::vector<uint32_t> plane(12, 0);
  const MatchImage d = solid.descriptor();
  ASSERT_EQ(interior_plane(solid.bits.data(), plane.data(), &d), 0);
  EXPECT_EQ(plane[0], ~0u);
  EXPECT_EQ(plane[2 * 2 + 0] & 0x7FFFFFFFu, 0x7FFFFFFFu) << "row 2 inside";
  EXPECT_EQ(plane[1 * 2 + 0] & 0x7FFFFFFFu, 0u) << "row 1";
  set_match(1, 4);
  EXPECT_EQ(interior_plane_wide(solid.bits.data(), plane.data(), &d), -1) << "no such plane rule";
}

TEST(RowOperations, ShiftXorPadAndCount) {
  const uint32_t row[2] = {0x80000001u, 0x80000000u};
  uint32_t out[2];
  row_shift_left(row, 2, out);
  EXPECT_EQ(out[0], 0x00000003u);
  EXPECT_EQ(out[1], 0x00000000u);
  row_shift_right(row, 2, out);
  EXPECT_EQ(out[0], 0x40000000u);
  EXPECT_EQ(out[1], 0xC0000000u);
  uint32_t same[2] = {row[0], row[1]};
  row_shift_right(same, 2, same);
  EXPECT_EQ(same[1], out[1]) << "in place";
  const uint32_t a[1] = {0xF0F0F0F0u}, b[3] = {0xFFFF0000u, 7, 9};
  uint32_t x[3];
  row_xor(a, 1, b, 3, x);
  EXPECT_EQ(x[0], 0x0F0FF0F0u);
  EXPECT_EQ(x[1], 7u);
  EXPECT_EQ(x[2], 9u);
  uint32_t padded[3] = {1, 1, 1};
  row_copy_pad(a, 1, padded, 3);
  EXPECT_EQ(padded[0], a[0]);
  EXPECT_EQ(padded[2], 0u);
  EXPECT_EQ(popcount32(0), 0);
  EXPECT_EQ(popcount32(0xFFFFFFFFu), 32);
  EXPECT_EQ(popcount32(0x80010300u), 4);
}

}  // namespace
