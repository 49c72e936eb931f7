// The classifier end to end on recognition data packed from drawn images: whole letters through
// the tree walk, votes and confidence tables (flat and clustered trees), the dot and pitch rules,
// the wide path with its pieces, the accent decomposition after a weak or empty whole reading,
// look-alike strings, geometry, scaling by group size, degraded print, thinning, and the refusal
// of images too large for the working bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/recognition/accents.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/group_scoring.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/tests/classifier_fixture.h"
#include "engine/recognition/text_notation.h"
#include "engine/recognition/wide_count.h"

namespace {

using namespace ctest;

// The letters of the whole-character tests, at three sizes each.
struct Drawn {
  char letter;
  Image image;
};
std::vector<Drawn> letters() {
  std::vector<Drawn> out;
  for (char c : {'o', 'c', 'e', 'n', 'l'})
    for (auto [h, w] : {std::pair{40, 32}, std::pair{30, 24}, std::pair{24, 18}}) out.push_back({c, glyph(c, h, w)});
  return out;
}

std::vector<GlyphCase> letter_specs() {
  std::vector<GlyphCase> cases;
  for (const Drawn &d : letters()) append(cases, routed(std::string(1, d.letter), d.image, 0, 30, 24, whole_sizes()));
  return cases;
}

class ClassifierTrees : public ClassifierFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ClassifierTrees, DrawnLettersReadThemselves) {
  const bool clustered = GetParam();
  ASSERT_NE(build(letter_specs(), clustered), nullptr);
  for (const Drawn &d : letters()) {
    const ClassifierResult r = classify(d.image);
    ASSERT_GE(r.count, 1) << d.letter << " " << d.image.h << "x" << d.image.w;
    EXPECT_EQ(text(r, 0), Codes{static_cast<uint16_t>(d.letter)}) << d.image.h << "x" << d.image.w;
    EXPECT_EQ(r.score[0], 0);
    EXPECT_EQ(r.margin_a[0], 0);
    EXPECT_EQ(r.margin_b[0], 0);
    EXPECT_EQ(r.body_height[0], d.image.h);
    for (int k = 1; k < r.count; ++k) EXPECT_GE(r.score[k], r.score[k - 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(FlatAndClustered, ClassifierTrees, ::testing::Values(false, true));

TEST_F(ClassifierFixture, ClusteredTreesCompareFewerShapes) {
  // The 30 x 24 group holds every letter at every size; its clustered tree has inner nodes, and
  // the walk for one letter lists only some of the shapes, its own among them.
  ASSERT_NE(build(letter_specs(), true), nullptr);
  ShapeGroup *group = ocrdata_group(set_, 0);
  ASSERT_EQ(group->height, 30);
  ASSERT_EQ(group->width, 24);
  GroupTree *tree = group_tree(group->data);
  const int shapes = group_shape_count(group->data);
  ASSERT_GT(shapes, 8);
  EXPECT_GT(tree->node_count, shapes + 1);
  const Image o = glyph('o', 40, 32);
  const auto image = normalised(o, 30, 24);
  std::vector<uint32_t> planes(4 * 30, 0);
  std::copy(image.begin(), image.end(), planes.begin());
  plane_solid_3x3(planes.data(), 30, 24, planes.data() + 60);
  plane_solid_pairs(planes.data(), 30, 24, planes.data() + 90);
  std::vector<int32_t> costs(2 * 720), walk(1 + 2 * tree->leaf_count);
  group_costs(planes.data(), 30, 24, costs.data());
  ASSERT_GT(group_tree_walk(tree, costs.data(), 2, walk.data()), 0);
  EXPECT_LT(walk[0], shapes);
  bool own = false;
  for (int i = 0; i < walk[0]; ++i) {
    const ShapeEntry *e = group_shape(group->data, walk[1 + 2 * i]);
    own = own || (e->codes[0] == 'o' && std::equal(image.begin(), image.end(), shape_rows(group_shape(group->data, walk[1 + 2 * i]))));
  }
  EXPECT_TRUE(own);
}

TEST_F(ClassifierFixture, TheWalkOrderAnswersAsTheLinks) {
  // A clustered tree walked through its walk order and by its links lists the same leaves with
  // the same scores, for every allowed set, budget and cost vector (those of drawn letters, and
  // random ones from sparse to dense).
  ASSERT_NE(build(letter_specs(), true), nullptr);
  GroupTree *tree = group_tree(ocrdata_group(set_, 0)->data);
  std::mt19937 rng(7);
  std::vector<std::vector<int32_t>> costs;
  for (const Drawn &d : letters()) {
    const auto image = normalised(d.image, 30, 24);
    std::vector<uint32_t> planes(4 * 30, 0);
    std::copy(image.begin(), image.end(), planes.begin());
    plane_solid_3x3(planes.data(), 30, 24, planes.data() + 60);
    plane_solid_pairs(planes.data(), 30, 24, planes.data() + 90);
    costs.emplace_back(2 * 720);
    group_costs(planes.data(), 30, 24, costs.back().data());
  }
  for (int dense : {50, 10, 3}) {
    costs.emplace_back(2 * 720);
    for (int32_t &c : costs.back()) c = rng() % dense == 0 ? static_cast<int32_t>(rng() % 5) : 0;
  }
  auto walked = [&](const std::vector<int32_t> &c, int budget) {
    std::vector<int32_t> out(1 + 2 * tree->leaf_count, -1);
    const int n = group_tree_walk(tree, c.data(), budget, out.data());
    out.resize(1 + 2 * std::max(n, 0));
    return out;
  };
  for (const auto &allowed : {std::vector<int>{'o', 'c', 'e', 'n', 'l'}, {'e', 'l'}, {'n'}}) {
    std::memset(session_->allowed_table, 0, sizeof session_->allowed_table);
    for (int c : allowed) session_->allowed_table[c] = 1;
    ocrdata_unlock(set_);
    ASSERT_EQ(ocrdata_prepare(set_, session_->allowed_table), 0);
    ocrdata_lock(set_);
    tree = group_tree(ocrdata_group(set_, 0)->data);
    const int order = tree->walk_count;
    ASSERT_GT(order, 0) << "a clustered tree has a walk order";
    int listed = 0;
    for (const auto &c : costs)
      for (int budget : {0, 2, 5, 255}) {
        const auto in_order = walked(c, budget);
        tree->walk_count = -1;
        const auto by_links = walked(c, budget);
        tree->walk_count = order;
        EXPECT_EQ(in_order, by_links) << "budget " << budget;
        listed += by_links[0];
      }
    EXPECT_GT(listed, 0);
  }
}

TEST_F(ClassifierFixture, TheMaskWalkAnswersAsTheCostWalk) {
  // The walk through the position masks lists the same leaves with the same scores as the walk
  // with group_costs' vector of the same planes, for every allowed set and budget: planes of drawn
  // letters (with their solid planes) and random planes from sparse to dense.
  ASSERT_NE(build(letter_specs(), true), nullptr);
  std::mt19937 rng(11);
  std::vector<std::vector<uint32_t>> planes;
  for (const Drawn &d : letters()) {
    const auto image = normalised(d.image, 30, 24);
    std::vector<uint32_t> p(4 * 30, 0);
    std::copy(image.begin(), image.end(), p.begin());
    plane_solid_3x3(p.data(), 30, 24, p.data() + 60);
    plane_solid_pairs(p.data(), 30, 24, p.data() + 90);
    planes.push_back(p);
  }
  for (int dense : {40, 8, 2}) {
    std::vector<uint32_t> p(4 * 30, 0);
    for (uint32_t &row : p)
      for (int c = 0; c < 32; ++c)  // bits beyond the 24 columns too: they must not count
        if (rng() % dense == 0) row |= 0x80000000u >> c;
    planes.push_back(p);
  }
  const bool wide = wide_vectors();
  for (const auto &allowed : {std::vector<int>{'o', 'c', 'e', 'n', 'l'}, {'e', 'l'}}) {
    std::memset(session_->allowed_table, 0, sizeof session_->allowed_table);
    for (int c : allowed) session_->allowed_table[c] = 1;
    ocrdata_unlock(set_);
    ASSERT_EQ(ocrdata_prepare(set_, session_->allowed_table), 0);
    ocrdata_lock(set_);
    GroupTree *tree = group_tree(ocrdata_group(set_, 0)->data);
    EXPECT_EQ(tree->walk_mask_vectors > 0, wide) << "masks are kept where the processor has 512-bit vectors";
    int listed = 0;
    // Both counts of the masks' bits where the processor has them: by table and by instruction;
    // the best one again afterwards, also when a check below ends the test.
    struct BestCounts {
      ~BestCounts() { group_tree_walk_counts(-1); }
    } best_counts;
    for (int instruction : {0, 1}) {
      if (group_tree_walk_counts(instruction) != instruction) continue;
      for (const auto &p : planes)
        for (int budget : {0, 2, 5, 255}) {
          std::vector<int32_t> costs(2 * 720), by_costs(1 + 2 * tree->leaf_count, -1), by_masks(by_costs);
          group_costs(p.data(), 30, 24, costs.data());
          const int n = group_tree_walk(tree, costs.data(), budget, by_costs.data());
          const int m = group_tree_walk_planes(tree, p.data(), 30, 24, budget, by_masks.data());
          if (!wide) {
            EXPECT_EQ(m, TREE_WALK_NO_MASKS);
            continue;
          }
          ASSERT_EQ(m, n) << "budget " << budget << ", instruction " << instruction;
          by_costs.resize(1 + 2 * n);
          by_masks.resize(1 + 2 * n);
          EXPECT_EQ(by_masks, by_costs) << "budget " << budget << ", instruction " << instruction;
          listed += n;
        }
    }
    EXPECT_GT(listed, 0);
    // Without a walk order the caller walks with the costs.
    const int order = tree->walk_count;
    tree->walk_count = -1;
    std::vector<int32_t> out(1 + 2 * tree->leaf_count);
    EXPECT_EQ(group_tree_walk_planes(tree, planes[0].data(), 30, 24, 2, out.data()), TREE_WALK_NO_MASKS);
    tree->walk_count = order;
    EXPECT_EQ(group_tree_walk_planes(tree, planes[0].data(), 20, 24, 2, out.data()), -1) << "the group is 30 x 24";
    EXPECT_EQ(group_tree_walk_planes(tree, planes[0].data(), 30, 24, 256, out.data()), -1);
  }
}

TEST_F(ClassifierFixture, ReadingsFollowTheAllowedLetters) {
  // The same image read again after the allowed letters change: a letter no longer allowed is
  // never answered from an earlier reading, and comes back once it is allowed again.
  ASSERT_NE(build(letter_specs(), true), nullptr);
  const Image o = glyph('o', 40, 32);
  auto prepare = [&](std::initializer_list<int> codes) {
    std::memset(session_->allowed_table, 0, sizeof session_->allowed_table);
    for (int c : codes) session_->allowed_table[c] = 1;
    ASSERT_EQ(ocrdata_prepare(set_, session_->allowed_table), 0);
  };
  // The group scorer itself, which leaves the allowed letters to the tree's enabled nodes.
  GroupData *group = ocrdata_group(set_, 0)->data;
  const auto image = normalised(o, 30, 24);
  const ClassifierSettings s = settings();
  auto scored = [&]() {
    ClassifierResult r;
    classifier_result_clear(&r);
    r.count = CLASSIFIER_MAX;
    EXPECT_EQ(group_score(group, &s, image.data(), 30, 24, &r), 0);
    return r;
  };
  prepare({'o', 'c', 'e', 'n', 'l'});
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(text(classify(o), 0), Codes{'o'});
    EXPECT_EQ(text(scored(), 0), Codes{'o'});
  }
  prepare({'c', 'e', 'n', 'l'});
  EXPECT_EQ(find(classify(o), Codes{'o'}), -1);
  EXPECT_EQ(find(scored(), Codes{'o'}), -1);
  prepare({'o', 'c', 'e', 'n', 'l'});
  EXPECT_EQ(text(classify(o), 0), Codes{'o'});
  EXPECT_EQ(text(scored(), 0), Codes{'o'});
}

TEST_F(ClassifierFixture, AMarkAboveTheStemNeedsAGap) {
  // The data holds the bar under "l" and under "i" (masked comparison cannot tell a thin gap from
  // ink) and the dotted i under "i". A bar without a gap reads l before i; the dotted i stays i.
  const Image bar = glyph('l', 40, 16), dotted = glyph('i', 40, 16);
  std::vector<GlyphCase> cases;
  append(cases, routed("i", bar, 0, 30, 24, whole_sizes()));
  append(cases, routed("l", bar, 0, 30, 24, whole_sizes()));
  append(cases, routed("i", dotted, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(cases), nullptr);
  const ClassifierResult b = classify(bar);
  EXPECT_EQ(text(b, 0), Codes{'l'});
  const int i = find(b, Codes{'i'});
  ASSERT_GE(i, 0);
  EXPECT_GT(b.score[i], b.score[0]);
  const ClassifierResult d = classify(dotted);
  EXPECT_EQ(text(d, 0), Codes{'i'});
  EXPECT_EQ(d.score[0], 0);
  // In degraded print dots touch their stems: both readings of the bar stay level.
  ClassifierSettings s = settings();
  s.degraded = 1;
  const ClassifierResult g = classify(bar, s);
  ASSERT_GE(find(g, Codes{'i'}), 0);
  ASSERT_GE(find(g, Codes{'l'}), 0);
  EXPECT_EQ(g.score[find(g, Codes{'i'})], g.score[find(g, Codes{'l'})]);
}

TEST_F(ClassifierFixture, ALetterWithoutAMarkReadsBeforeItsAccentedForms) {
  // Whole shapes of "ó" and "å" that match a plain o as well as its own shape does, listed first.
  // Without an empty row above the letter, ó costs a little (a mark needs a gap); the ring, which
  // often touches its letter, costs nothing.
  const Image o = glyph('o', 30, 24);
  auto text_of = [](uint16_t code) {
    const uint16_t codes[2] = {code, 0};
    char text[8] = {};
    EXPECT_GT(notation_format(codes, text, sizeof text), 0);
    return std::string(text);
  };
  std::vector<GlyphCase> cases;
  append(cases, routed(text_of(243), o, 0, 30, 24, whole_sizes()));
  append(cases, routed(text_of(229), o, 0, 30, 24, whole_sizes()));
  append(cases, routed("o", o, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(cases), nullptr);
  allow({229, 243});
  const ClassifierResult r = classify(o);
  const int plain = find(r, Codes{'o'}), acute = find(r, Codes{243}), ring = find(r, Codes{229});
  ASSERT_GE(plain, 0);
  ASSERT_GE(acute, 0);
  ASSERT_GE(ring, 0);
  EXPECT_LT(plain, acute);
  EXPECT_EQ(r.score[plain], 0);
  EXPECT_EQ(r.score[acute], 4);
  EXPECT_EQ(r.score[ring], 0);
}

TEST_F(ClassifierFixture, AWeakWholeReadingIsDecomposedOnlyWhenNoWiderThanTall) {
  // An acute over an e, joined to it by a one-pixel neck: no empty row in the upper band, so the
  // decomposition is no pre-pass and runs, if at all, after the whole-image pass. The whole
  // groups hold the bodies and, in some rows, the letter itself as "k" with a geometry record
  // that puts its aspect about 100 outside the range: a weak whole reading. The decomposition,
  // where it runs, shows as the composed é, which the whole groups never give.
  const Image mark = glyph('\'', 6, 6);
  Image necked(mark.h + 2, mark.w);
  for (int r = 0; r < mark.h; ++r)
    for (int c = 0; c < mark.w; ++c) necked.set(r, c, mark.at(r, c));
  necked.set(mark.h, 0);
  necked.set(mark.h + 1, 0);
  const Image tall_e = glyph('e', 21, 16), wide_e = glyph('e', 14, 30);
  const Image tall = accented(necked, 0, tall_e), wide = accented(necked, 0, wide_e);
  ASSERT_LT(tall.w, tall.h);
  ASSERT_GT(wide.w, wide.h);
  const struct {
    const char *name;
    const Image &image;
    bool whole;  // a weak whole reading, else none
    bool decomposed;
  } rows[] = {
      {"weak, taller than wide", tall, true, true},
      {"weak, wider than tall", wide, true, false},
      {"empty, taller than wide", tall, false, true},
      {"empty, wider than tall", wide, false, true},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(upper_band_has_gap(row.image.data(), row.image.h, row.image.w));
    std::vector<GlyphCase> cases = routed("e", tall_e, 0, 30, 24, whole_sizes());
    append(cases, routed("e", wide_e, 0, 30, 24, whole_sizes()));
    append(cases, routed("'", necked, GROUP_KIND_ACCENT, 9, 12, accent_sizes()));
    std::vector<uint8_t> trailer = open_trailer();
    if (row.whole) {
      append(cases, routed("k", row.image, 0, 30, 24, whole_sizes()));
      const int ratio = row.image.w * 128 / row.image.h + 32 + 100;  // e1 = 16: ratio = 8 x width
      trailer[6 * 1280 + 'k'] = 16;
      trailer[8 * 1280 + 'k'] = static_cast<uint8_t>(ratio / 8);
    }
    ASSERT_NE(build(cases, false, trailer), nullptr);
    const ClassifierResult plain = classify(row.image, settings(0x0D));
    ASSERT_EQ(plain.count > 0, row.whole);
    if (row.whole) ASSERT_GT(plain.score[0], CLASSIFIER_SURE);
    ASSERT_EQ(find(plain, Codes{233}), -1);
    const ClassifierResult r = classify(row.image, settings(0x0D | CLASSIFIER_FLAG_ACCENTS));
    EXPECT_EQ(find(r, Codes{233}) >= 0, row.decomposed);
    if (!row.decomposed) {
      ASSERT_EQ(r.count, plain.count);
      for (int k = 0; k < r.count; ++k) {
        EXPECT_EQ(text(r, k), text(plain, k));
        EXPECT_EQ(r.score[k], plain.score[k]);
      }
    }
  }
}

TEST_F(ClassifierFixture, NoisyLettersKeepTheirReading) {
  ASSERT_NE(build(letter_specs()), nullptr);
  std::mt19937 rng(5);
  for (const Drawn &d : letters()) {
    if (d.image.h < 30) continue;
    Image noisy = d.image;
    for (int i = 0; i < 6; ++i) {
      const int r = 1 + static_cast<int>(rng() % (noisy.h - 2)), c = 1 + static_cast<int>(rng() % (noisy.w - 2));
      noisy.set(r, c, !noisy.at(r, c));
    }
    const ClassifierResult r = classify(noisy);
    ASSERT_GE(r.count, 1) << d.letter;
    EXPECT_EQ(text(r, 0), Codes{static_cast<uint16_t>(d.letter)});
  }
}

TEST_F(ClassifierFixture, DotRuleForTinyImages) {
  ASSERT_NE(build(letter_specs()), nullptr);
  for (auto [h, w] : {std::pair{2, 2}, std::pair{1, 2}, std::pair{2, 1}}) {
    const ClassifierResult r = classify(glyph('#', h, w));
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(text(r, 0), codes("."));
    EXPECT_EQ(r.score[0], 32);
    EXPECT_EQ(r.margin_a[0], 0);
    EXPECT_EQ(r.margin_b[0], 0);
    EXPECT_EQ(r.body_height[0], h);
  }
  forbid({'.'});
  const ClassifierResult none = classify(glyph('#', 2, 2));
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.codes[0], 0);
  EXPECT_EQ(none.score[0], 255);
}

TEST_F(ClassifierFixture, PitchRefusesImagesWiderThanOneAndAHalfPitches) {
  const Image wide = glyph('o', 20, 16), narrow = glyph('o', 20, 15);
  std::vector<GlyphCase> cases = routed("o", wide, 0, 30, 24, whole_sizes());
  append(cases, routed("o", narrow, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(cases), nullptr);
  ClassifierSettings s = settings();
  s.pitch_value = 10;
  EXPECT_EQ(classify(wide, s).count, 0) << "2 x 16 > 3 x 10";
  const ClassifierResult r = classify(narrow, s);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), codes("o"));
}

TEST_F(ClassifierFixture, WidePathStartsBeyondTwoPointOneTimesTheHeight) {
  // 10 x 21 goes to the whole-character groups, 10 x 22 to the wide groups.
  const Image at = glyph('#', 10, 21), beyond = glyph('#', 10, 22);
  std::vector<GlyphCase> cases = routed("z", at, 0, 30, 24, whole_sizes());
  append(cases, routed("z", beyond, 0, 30, 24, whole_sizes()));
  cases.push_back(glyph_case("-", beyond, 24, 30, GROUP_KIND_WIDE));
  cases.push_back(glyph_case("-", at, 24, 30, GROUP_KIND_WIDE));
  ASSERT_NE(build(cases), nullptr);
  const ClassifierResult whole = classify(at), wide = classify(beyond);
  ASSERT_GE(whole.count, 1);
  EXPECT_EQ(text(whole, 0), codes("z"));
  EXPECT_EQ(find(whole, codes("-")), -1);
  ASSERT_GE(wide.count, 1);
  EXPECT_EQ(text(wide, 0), codes("-"));
  EXPECT_EQ(find(wide, codes("z")), -1);
}

TEST_F(ClassifierFixture, VeryWideImagesGoStraightToThePieces) {
  // 8 x 40 (2w >= 5h) skips the 24 x 30 pass: its reference "X" of the whole image is never
  // consulted; the two 8 x 20 pieces read "-" in the 12 x 24 group.
  const Image bar = glyph('#', 8, 40), half = glyph('#', 8, 20);
  ASSERT_NE(build({glyph_case("X", bar, 24, 30, GROUP_KIND_WIDE), glyph_case("-", half, 12, 24, GROUP_KIND_WIDE)}), nullptr);
  const ClassifierResult r = classify(bar);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text(r, 0), codes("-"));
  EXPECT_EQ(r.score[0], 0);
  // 10 x 22 (2w < 5h) does take the 24 x 30 pass.
  const Image shorter = glyph('#', 10, 22);
  ASSERT_NE(build({glyph_case("X", shorter, 24, 30, GROUP_KIND_WIDE)}), nullptr);
  const ClassifierResult whole = classify(shorter);
  ASSERT_GE(whole.count, 1);
  EXPECT_EQ(text(whole, 0), codes("X"));
}

class WidePieces : public ClassifierFixture {
 protected:
  // A 10 x 90 line of three 10 x 30 pieces; classify_wide cuts it with grid (12, 24) into
  // pieces of 30 columns, each read against the 12 x 24 group.
  static Image line(const std::vector<Image> &pieces) { return beside(pieces, 0); }
  static Image bar_with_holes(int holes) {
    Image im = glyph('#', 10, 30);
    for (int i = 0; i < holes; ++i)
      for (int r = 3; r < 6; ++r)
        for (int c = 4 + 7 * i; c < 7 + 7 * i; ++c) im.set(r, c, false);
    return im;
  }
  int piece_score(const Image &piece) {
    ClassifierSettings s = settings();
    s.group_kind = GROUP_KIND_WIDE;
    ClassifierResult r;
    EXPECT_EQ(classify_by_groups(set_, &s, 12, 24, piece.data(), piece.h, piece.w, &r), 0);
    EXPECT_GE(r.count, 1);
    return r.count > 0 ? r.score[0] : -1;
  }
};

TEST_F(WidePieces, PiecesReadingOneCharacterAverageTheirScores) {
  const Image clean = glyph('#', 10, 30);
  ASSERT_NE(build({glyph_case("-", clean, 12, 24, GROUP_KIND_WIDE)}), nullptr);
  const Image a = bar_with_holes(0), b = bar_with_holes(1), c = bar_with_holes(3);
  const int sa = piece_score(a), sb = piece_score(b), sc = piece_score(c);
  EXPECT_NE(sb, sc) << "the pieces differ";
  ClassifierResult r;
  ClassifierSettings s = settings();
  const Image all = line({a, b, c});
  ASSERT_EQ(classify_wide(set_, &s, 12, 24, all.data(), all.h, all.w, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text(r, 0), codes("-"));
  EXPECT_EQ(r.score[0], (sa + sb + sc) / 3);
  // Through classify_char the same (10 x 90 is at least 2.5 times as wide as high).
  const ClassifierResult whole = classify(all);
  ASSERT_EQ(whole.count, 1);
  EXPECT_EQ(whole.score[0], r.score[0]);
}

TEST_F(WidePieces, APieceReadingOtherwiseEmptiesTheResult) {
  const Image bar = glyph('#', 10, 30), twin = glyph('=', 10, 30), m = glyph('n', 10, 30);
  ASSERT_NE(build({glyph_case("-", bar, 12, 24, GROUP_KIND_WIDE), glyph_case("=", twin, 12, 24, GROUP_KIND_WIDE),
                   glyph_case("m", m, 12, 24, GROUP_KIND_WIDE)}),
            nullptr);
  ClassifierSettings s = settings();
  for (const auto &pieces : {std::vector<Image>{bar, twin, bar}, std::vector<Image>{m, m, m}}) {
    const Image all = line(pieces);
    ClassifierResult r;
    ASSERT_EQ(classify_wide(set_, &s, 12, 24, all.data(), all.h, all.w, &r), 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.score[0], 255);
  }
  const Image same = line({bar, bar, bar});
  ClassifierResult r;
  ASSERT_EQ(classify_wide(set_, &s, 12, 24, same.data(), same.h, same.w, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(text(r, 0), codes("-"));
}

TEST_F(ClassifierFixture, LookalikeStringsForYeruAndYu) {
  // A shape read as ы also reads as "bl" (one point worse) while both are allowed.
  const Image yeru = glyph('n', 30, 24), yu = glyph('o', 30, 30);
  std::vector<GlyphCase> cases = routed("`ye", yeru, 0, 30, 24, whole_sizes());
  append(cases, routed("`iu", yu, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(cases), nullptr);
  allow({1099, 1102});
  ClassifierResult r = classify(yeru);
  ASSERT_GE(r.count, 2);
  EXPECT_EQ(text(r, 0), Codes{1099});
  EXPECT_EQ(text(r, 1), codes("bl"));
  EXPECT_EQ(r.score[1], r.score[0] + 1);
  r = classify(yu);
  ASSERT_GE(r.count, 2);
  EXPECT_EQ(text(r, 0), Codes{1102});
  EXPECT_EQ(text(r, 1), codes("IO"));
  // Without ы allowed there is neither ы nor its look-alike.
  forbid({1099});
  r = classify(yeru);
  EXPECT_EQ(find(r, Codes{1099}), -1);
  EXPECT_EQ(find(r, codes("bl")), -1);
}

TEST_F(ClassifierFixture, ADotTallerThan64RowsIsNoDot) {
  const Image tall = glyph('#', 65, 40), high = glyph('#', 64, 40);
  std::vector<GlyphCase> cases = routed(".", tall, 0, 30, 24, whole_sizes());
  append(cases, routed(".", high, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(cases), nullptr);
  EXPECT_EQ(classify(tall).count, 0);
  const ClassifierResult r = classify(high);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(text(r, 0), codes("."));
}

TEST_F(ClassifierFixture, AspectPenaltyWeakensImplausibleReadings) {
  // "l" is 70 high and 10 wide in the geometry record (ratio 18); a square image (ratio 128) is
  // 128 - 18 - 32 = 78 beyond the range: a perfect match scores 255 - 255 x 177 / 255 = 78.
  std::vector<uint8_t> trailer = open_trailer();
  trailer[6 * 1280 + 'l'] = 70;
  trailer[8 * 1280 + 'l'] = 10;
  const Image square = glyph('#', 20, 20), bar = glyph('#', 30, 6);
  std::vector<GlyphCase> cases = routed("l", square, 0, 30, 24, whole_sizes());
  append(cases, routed("l", bar, 0, 30, 24, whole_sizes()));
  ASSERT_NE(build(cases, false, trailer), nullptr);
  ClassifierResult r = classify(square);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.score[0], 78);
  r = classify(bar);  // ratio 25: inside 18 - 32 .. 18 + 32
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.score[0], 0);
}

TEST_F(ClassifierFixture, ScoresAreScaledToTheGroupsSizeClass) {
  // A 10 x 16 group scores on the 20 x 16 area: distance 1 (score 8) counts double.
  const Image small = glyph('o', 10, 10, 0.3);
  const auto image = normalised(small, 10, 16);
  const auto near = at_distance(image, 10, 16, 1);
  ASSERT_FALSE(near.empty());
  ASSERT_NE(build({GlyphCase{"o", 10, 16, 0, near, 3}}), nullptr);
  const ClassifierResult r = classify(small);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.score[0], 16);
}

TEST_F(ClassifierFixture, DegradedPrintHalvesScores) {
  const Image letter = glyph('o', 40, 32);
  const auto image = normalised(letter, 30, 24);
  const auto near = at_distance(image, 30, 24, 4, true);
  ASSERT_FALSE(near.empty());
  ASSERT_NE(build({GlyphCase{"o", 30, 24, 0, near, 3}}), nullptr);
  ClassifierSettings s = settings(0x01);
  s.degraded = 1;
  s.budget = 5;
  const ClassifierResult r = classify(letter, s);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.score[0], 16) << "distance 4 scores 32 in the degraded table, halved";
}

TEST_F(ClassifierFixture, ThinningStraightensASlantedBar) {
  // A bar leaning along the slope-12 line reads as the upright bar once straightened.
  const int g = slope_table()[12];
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
    for (int c = 0; c < 3; ++c) leaning.set(r, 14 - shift + c);
  }
  const Image slanted = crop(leaning), upright = glyph('#', 40, 3);
  ASSERT_NE(build(routed("l", upright, 0, 30, 24, whole_sizes())), nullptr);
  const ClassifierResult straight = classify(slanted, settings(0x20));
  ASSERT_GE(straight.count, 1);
  EXPECT_EQ(text(straight, 0), codes("l"));
  EXPECT_EQ(straight.score[0], 0);
  const ClassifierResult as_is = classify(slanted, settings(0));
  EXPECT_TRUE(as_is.count == 0 || as_is.score[0] > 0);
}

TEST_F(ClassifierFixture, ImagesLargerThanTheWorkingBitmapsAreRefused) {
  ASSERT_NE(build(letter_specs()), nullptr);
  // 300 rows of 2 words: 600 words, more than the 512-word working bitmaps.
  const Image big(300, 40);
  ClassifierSettings s = settings();
  ClassifierResult r;
  EXPECT_EQ(classify_char(set_, &s, 30, 24, big.data(), big.h, big.w, &r), -1);
  EXPECT_TRUE(reported(CLASSIFIER_ERR_WORK_AREA));
  ErrorLog::clear();
  const Image long_line(60, 330);  // 11 words a row
  EXPECT_EQ(classify_wide(set_, &s, 12, 24, long_line.data(), long_line.h, long_line.w, &r), -1);
  EXPECT_TRUE(reported(CLASSIFIER_ERR_WORK_AREA));
  ErrorLog::clear();
  EXPECT_EQ(classify_accented(set_, &s, 30, 24, big.data(), big.h, big.w, &r), -1);
  EXPECT_TRUE(reported(CLASSIFIER_ERR_WORK_AREA));
  // Thinning works on planes of 256 words: 120 x 63 fits the working bitmaps but not the planes.
  ErrorLog::clear();
  Image tall(120, 63);
  for (int i = 0; i < 120; ++i) tall.set(i, 30);
  EXPECT_EQ(classify_char(set_, &s, 30, 24, tall.data(), tall.h, tall.w, &r), 0);
  s.flags |= CLASSIFIER_FLAG_THIN;
  EXPECT_EQ(classify_char(set_, &s, 30, 24, tall.data(), tall.h, tall.w, &r), -1);
  EXPECT_TRUE(ErrorLog::contains(GLYPH_MODULE, GLYPH_SEVERITY, GLYPH_ERR_THIN));
  EXPECT_TRUE(reported(CLASSIFIER_ERR_PASS));
}

}  // namespace
