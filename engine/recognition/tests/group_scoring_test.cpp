// Group scoring on recognition data written by the packer: the confidence tables and scores, the
// cost vector, masked distances at every offset, votes by class byte, the cut of weak classes,
// the offset search by group shape and the tree cost in normal and degraded print, and the votes
// of many shapes against counting them one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/group_scoring.h"
#include "engine/recognition/tests/classifier_test_data.h"
#include "engine/recognition/tests/ocr_test_data.h"

namespace {

using ctest::glyph;
using ctest::normalised;
using ctest::shape_of_rows;

TEST(GroupScoring, ConfidenceTablesFallFromAMillion) {
  const uint32_t *normal = confidence_table(0), *degraded = confidence_table(1);
  EXPECT_EQ(normal[0], 1000000u);
  EXPECT_EQ(degraded[0], 1000000u);
  EXPECT_EQ(normal[255], 5u);
  EXPECT_EQ(degraded[255], 2122u);
  EXPECT_EQ(normal[32], 98055u);
  for (int k = 1; k < CONFIDENCE_ENTRIES; ++k) {
    EXPECT_LE(normal[k], normal[k - 1]);
    EXPECT_LT(degraded[k], degraded[k - 1]);
    const long double base = 1000000.0L / (1.0L + k / 4.0L);
    EXPECT_EQ(normal[k], static_cast<uint32_t>(std::floor(base * std::exp(-static_cast<long double>(k) * k / 8192))));
  }
}

TEST(GroupScoring, ConfidenceToScoreFindsTheNearestEntry) {
  const uint32_t *t = confidence_table(0);
  EXPECT_EQ(confidence_to_score(2000000, t), 0);
  EXPECT_EQ(confidence_to_score(t[0], t), 0);
  EXPECT_EQ(confidence_to_score(t[137], t), 137);
  EXPECT_EQ(confidence_to_score(4, t), 255);
  EXPECT_EQ(confidence_to_score(0, t), 255) << "a vote of 0 scores nothing";
  // Between two entries: the nearer one, the larger index on a tie.
  EXPECT_EQ(confidence_to_score(t[41] + 1, t), 41);
  EXPECT_EQ(confidence_to_score(t[40] - 1, t), 40);
  int k = 40;
  while ((t[k] + t[k + 1]) % 2 != 0) ++k;
  EXPECT_EQ(confidence_to_score((t[k] + t[k + 1]) / 2, t), k + 1);
  // Two shapes at distance 4 vote twice t[32]: better than one shape.
  EXPECT_LT(confidence_to_score(2 * t[32], t), 32);
}

TEST(GroupScoring, CostsFollowTheSolidPlanes) {
  const int H = 30, W = 24;
  std::vector<uint32_t> planes(4 * H, 0);
  const auto image = normalised(glyph('o', 40, 32, 0.25), H, W);
  std::copy(image.begin(), image.end(), planes.begin());
  plane_solid_3x3(planes.data(), H, W, planes.data() + 2 * H);
  plane_solid_pairs(planes.data(), H, W, planes.data() + 3 * H);
  std::vector<int32_t> costs(2 * H * W, -1);
  ASSERT_EQ(group_costs(planes.data(), H, W, costs.data()), 0);
  int fours = 0, ones = 0;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      const uint32_t bit = 0x80000000u >> c;
      const bool black = planes[r] & bit;
      const int cost = (planes[2 * H + r] & bit) ? 4 : (planes[3 * H + r] & bit) ? 1 : 0;
      ASSERT_EQ(costs[r * W + c], black ? 0 : cost) << r << "," << c;
      ASSERT_EQ(costs[H * W + r * W + c], black ? cost : 0) << r << "," << c;
      fours += cost == 4;
      ones += cost == 1;
    }
  EXPECT_GT(fours, 0);
  EXPECT_GT(ones, 0);
}

TEST(GroupScoring, MismatchComparesAtEveryOffset) {
  // With both second planes all set, the mismatch counts the differing pixels of rows 0..H-2.
  const int H = 12;
  std::vector<uint32_t> image(2 * H, 0xFFFFFFFFu);
  for (int r = 0; r < H; ++r) image[r] = (0x0F0F3C00u * (r + 3)) & 0x3FFFFFFCu;
  const struct {
    int offset, down, right;  // the image moved down / right against the reference
  } moves[] = {{OFFSET_DOWN, 1, 0},  {OFFSET_UP, -1, 0},        {OFFSET_RIGHT, 0, 1},     {OFFSET_LEFT, 0, -1},
               {OFFSET_DOWN_RIGHT, 1, 1}, {OFFSET_DOWN_LEFT, 1, -1}, {OFFSET_UP_RIGHT, -1, 1}, {OFFSET_UP_LEFT, -1, -1}};
  for (const auto &m : moves) {
    std::vector<uint32_t> ref(2 * H, 0xFFFFFFFFu);
    for (int r = 0; r < H; ++r) {
      const int from = r - m.down;
      const uint32_t row = from >= 0 && from < H ? image[from] : 0u;
      ref[r] = m.right > 0 ? row >> 1 : m.right < 0 ? row << 1 : row;
    }
    EXPECT_EQ(plane_mismatch(image.data(), ref.data(), H, m.offset, 1000, nullptr), 0) << "offset " << m.offset;
    EXPECT_GT(plane_mismatch(image.data(), ref.data(), H, OFFSET_NONE, 1000, nullptr), 0) << "offset " << m.offset;
  }
  // Counting stops at the limit; pixels where a second plane is clear do not count.
  std::vector<uint32_t> inverse(2 * H, 0xFFFFFFFFu);
  for (int r = 0; r < H; ++r) inverse[r] = ~image[r];
  int count = 0;
  EXPECT_EQ(plane_mismatch(image.data(), inverse.data(), H, OFFSET_NONE, 1000, &count), 32 * (H - 1));
  EXPECT_EQ(count, 32 * (H - 1));
  const int stopped = plane_mismatch(image.data(), inverse.data(), H, OFFSET_NONE, 40, nullptr);
  EXPECT_GE(stopped, 40);
  EXPECT_LT(stopped, 40 + 32);
  std::fill(inverse.begin() + H, inverse.end(), 0u);
  EXPECT_EQ(plane_mismatch(image.data(), inverse.data(), H, OFFSET_NONE, 1000, nullptr), 0);
  EXPECT_EQ(plane_mismatch(image.data(), inverse.data(), H, 9, 1000, nullptr), -1);
}

// Runs check(counts) under every form of the distance counts this processor has (the row-by-row
// forms and the vector ones), setting the best form again afterwards, also when a check fails;
// answers the number of forms run.
template <class Check>
int for_each_counts_form(Check check) {
  struct BestCounts {
    ~BestCounts() { group_vote_counts(-1); }
  } best_counts;
  int forms = 0;
  for (int counts : {GROUP_COUNTS_TABLE, GROUP_COUNTS_WORD_INSTRUCTION, GROUP_COUNTS_WIDE_BYTES,
                     GROUP_COUNTS_WIDE_INSTRUCTION, GROUP_COUNTS_HALF_WIDE}) {
    if (group_vote_counts(counts) != counts) continue;
    ++forms;
    check(counts);
  }
  return forms;
}

// Every form of the distance counts the processor has is offered, and the fastest of them is the
// one chosen by default: the 512-bit forms, then the 256-bit one, then the row-by-row ones.
TEST(GroupScoring, DistanceCountsOfferEveryFormTheProcessorHas) {
  const bool wide = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  const bool wide_count = wide && __builtin_cpu_supports("avx512vpopcntdq");
  const bool half = __builtin_cpu_supports("avx2");
  const bool word = __builtin_cpu_supports("popcnt");
  const struct {
    int form;
    bool has;
  } forms[] = {{GROUP_COUNTS_TABLE, true},
               {GROUP_COUNTS_WORD_INSTRUCTION, word},
               {GROUP_COUNTS_HALF_WIDE, half},
               {GROUP_COUNTS_WIDE_BYTES, wide},
               {GROUP_COUNTS_WIDE_INSTRUCTION, wide_count}};
  for (const auto &f : forms) {
    EXPECT_EQ(group_vote_counts(f.form), f.has ? f.form : -1) << "form " << f.form;
  }
  const int best = wide_count ? GROUP_COUNTS_WIDE_INSTRUCTION
                   : wide     ? GROUP_COUNTS_WIDE_BYTES
                   : half     ? GROUP_COUNTS_HALF_WIDE
                   : word     ? GROUP_COUNTS_WORD_INSTRUCTION
                              : GROUP_COUNTS_TABLE;
  EXPECT_EQ(group_vote_counts(-1), best);
  EXPECT_EQ(group_vote_counts(5), -1);
}

class GroupScoringData : public EngineTest {
 protected:
  void TearDown() override {
    if (set_ != nullptr) ocrdata_free(set_);
    EngineTest::TearDown();
  }
  // Loads one section of shapes (optionally with its own tree) and answers its first group.
  GroupData *load(std::vector<ocrpack::Shape> shapes, std::vector<ocrpack::Tree> trees = {}) {
    ocrpack::Container c = ocrtest::one_section(std::move(shapes));
    c.sections[0].trees = std::move(trees);
    set_ = ocrtest::load(c);
    if (set_ == nullptr || ocrdata_lock(set_) != 0) return nullptr;
    return ocrdata_group(set_, 0)->data;
  }
  ClassifierResult score(GroupData *g, const std::vector<uint32_t> &image, int H, int W, int degraded = 0,
                         int budget = 2) {
    ClassifierSettings s{};
    s.budget = static_cast<uint16_t>(budget);
    s.degraded = static_cast<uint16_t>(degraded);
    ClassifierResult r;
    classifier_result_clear(&r);
    r.count = CLASSIFIER_MAX;
    EXPECT_EQ(group_score(g, &s, image.data(), H, W, &r), 0);
    return r;
  }
  static std::vector<uint16_t> text(const ClassifierResult &r, int k) {
    std::vector<uint16_t> v;
    for (int i = r.slot[k]; r.codes[i] != 0; ++i) v.push_back(r.codes[i]);
    return v;
  }
  OcrData *set_ = nullptr;
};

using Codes = std::vector<uint16_t>;

TEST_F(GroupScoringData, IdenticalShapeScoresZeroWithMarginsByClassByte) {
  const auto o = normalised(glyph('o', 40, 32), 30, 24);
  const auto c = normalised(glyph('c', 40, 32), 30, 24);
  const struct {
    uint8_t class_byte;
    int margin_a, margin_b;
  } cases[] = {{0, 0, 0}, {3, 0, 0}, {4, 0, 0}, {1, -127, 0}, {2, 127, 0}, {5, -127, -127}, {9, -127, 127}};
  for (const auto &k : cases) {
    GroupData *g = load({shape_of_rows("o", o, 30, 24, k.class_byte), shape_of_rows("c", c, 30, 24, 3)});
    ASSERT_NE(g, nullptr);
    const ClassifierResult r = score(g, o, 30, 24);
    ASSERT_GE(r.count, 1);
    EXPECT_EQ(text(r, 0), Codes{'o'});
    EXPECT_EQ(r.score[0], 0);
    EXPECT_EQ(r.margin_a[0], k.margin_a) << "class byte " << int(k.class_byte);
    EXPECT_EQ(r.margin_b[0], k.margin_b) << "class byte " << int(k.class_byte);
    ocrdata_free(set_);
    set_ = nullptr;
  }
}

TEST_F(GroupScoringData, VotesOfCloseShapesAddUp) {
  const int H = 30, W = 24;
  const auto o = normalised(glyph('o', 40, 32), H, W);
  const auto near1 = ctest::at_distance(o, H, W, 4), near2 = ctest::at_distance(o, H, W, 4, false, 1);
  ASSERT_FALSE(near1.empty());
  ASSERT_FALSE(near2.empty());
  ASSERT_NE(near1, near2);
  // One shape at distance 4 scores 32; two of one class score better.
  GroupData *g = load({shape_of_rows("o", near1, H, W)});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(score(g, o, H, W).score[0], 32);
  ocrdata_free(set_);
  g = load({shape_of_rows("o", near1, H, W), shape_of_rows("o", near2, H, W)});
  ASSERT_NE(g, nullptr);
  const ClassifierResult r = score(g, o, H, W);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.score[0], confidence_to_score(2 * confidence_table(0)[32], confidence_table(0)));
  EXPECT_LT(r.score[0], 32);
}

TEST_F(GroupScoringData, NoShapeWithinReachGivesNothing) {
  const auto o = normalised(glyph('o', 40, 32), 30, 24);
  GroupData *g = load({shape_of_rows("#", normalised(glyph('#', 30, 24), 30, 24), 30, 24)});
  ASSERT_NE(g, nullptr);
  const ClassifierResult r = score(g, o, 30, 24);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.score[0], 255);
  EXPECT_EQ(r.codes[0], 0);
}

TEST_F(GroupScoringData, CandidatesStopAtTheFirstScorePlus128) {
  GroupData *g = load({ctest::shape_of_rows("a", std::vector<uint32_t>(30, 0), 30, 24),
                       ctest::shape_of_rows("b", std::vector<uint32_t>(30, 1u << 31), 30, 24),
                       ctest::shape_of_rows("c", std::vector<uint32_t>(30, 3u << 30), 30, 24)});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(group_string_count(g), 3);
  const uint32_t *t = confidence_table(0);
  // Class a at score 10, b at 138 (dropped: cutoff 138), c at 137 (kept).
  std::vector<uint32_t> votes(3 * GROUP_VOTES, 0);
  votes[0] = t[10];
  votes[GROUP_VOTES * 1 + 1] = t[138];
  votes[GROUP_VOTES * 2] = t[137];
  ClassifierResult r;
  ASSERT_EQ(group_candidates(g, votes.data(), t, 8, &r), 2);
  EXPECT_EQ(text(r, 0), Codes{'a'});
  EXPECT_EQ(text(r, 1), Codes{'c'});
  EXPECT_EQ(r.score[0], 10);
  EXPECT_EQ(r.score[1], 137);
  EXPECT_EQ(r.margin_a[1], (137 - 255) / 2);
  EXPECT_EQ(r.slot[1], 2);
  // Ordered by falling vote, at most `room`.
  votes[GROUP_VOTES * 1 + 1] = t[5];
  ASSERT_EQ(group_candidates(g, votes.data(), t, 2, &r), 2);
  EXPECT_EQ(text(r, 0), Codes{'b'});
  EXPECT_EQ(text(r, 1), Codes{'a'});
  std::fill(votes.begin(), votes.end(), 0u);
  EXPECT_EQ(group_candidates(g, votes.data(), t, 8, &r), 0);
  EXPECT_EQ(r.score[0], 255);
}

TEST_F(GroupScoringData, CandidatesAreTheMostVotedClassesInClassOrderOnTies) {
  // Twelve classes, their best votes with ties (class 2 and 9 at the top, four classes at the
  // second score): for every room the candidates are the first of the classes ordered by falling
  // vote, equal votes in class order.
  const int scores[12] = {40, 30, 12, 30, 255, 50, 30, 40, 255, 12, 30, 60};
  std::vector<ocrpack::Shape> shapes;
  for (int c = 0; c < 12; ++c)
    shapes.push_back(shape_of_rows(std::string(1, static_cast<char>('a' + c)), std::vector<uint32_t>(30, c + 1u), 30, 24));
  GroupData *g = load(shapes);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(group_string_count(g), 12);
  const uint32_t *t = confidence_table(0);
  std::vector<uint32_t> votes(12 * GROUP_VOTES, 0);
  for (int c = 0; c < 12; ++c)
    if (scores[c] < 255) votes[GROUP_VOTES * c + c % 2] = t[scores[c]];
  const Codes expected_order = {'c', 'j', 'b', 'd', 'g', 'k', 'a', 'h', 'f', 'l'};
  for (int room = 1; room <= 12; ++room) {
    SCOPED_TRACE("room " + std::to_string(room));
    ClassifierResult r;
    const int want = std::min(room, static_cast<int>(CLASSIFIER_MAX));
    ASSERT_EQ(group_candidates(g, votes.data(), t, room, &r), want);
    for (int k = 0; k < want; ++k) {
      EXPECT_EQ(text(r, k), Codes{expected_order[k]}) << "candidate " << k;
      EXPECT_EQ(r.score[k], scores[expected_order[k] - 'a']) << "candidate " << k;
    }
  }
}

TEST_F(GroupScoringData, RecentAnswersAreThoseOfAFreshScoring) {
  // Images scored in a row by one thread, some again, some differing from an earlier one only in
  // their lower rows or their settings, answer as each does scored alone by a new thread (which
  // starts with no recent answers).
  const int H = 30, W = 24;
  const auto o = normalised(glyph('o', 40, 32), H, W), e = normalised(glyph('e', 40, 32), H, W);
  GroupData *g = load({shape_of_rows("o", o, H, W), shape_of_rows("e", e, H, W)});
  ASSERT_NE(g, nullptr);
  // The image with its rows from `from` on taken from the other letter.
  auto lower_rows_of = [&](std::vector<uint32_t> image, const std::vector<uint32_t> &other, int from) {
    std::copy(other.begin() + from, other.end(), image.begin() + from);
    return image;
  };
  struct Case {
    std::vector<uint32_t> image;
    int degraded, budget;
  };
  const std::vector<Case> cases = {{o, 0, 2}, {lower_rows_of(o, e, H / 2), 0, 2}, {o, 1, 2}, {e, 0, 4},
                                   {lower_rows_of(o, e, H - 1), 0, 2}, {o, 0, 2}, {e, 0, 2}, {e, 0, 4}};
  auto same = [](const ClassifierResult &a, const ClassifierResult &b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
  };
  ClassifierResult first_two[2];
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &k = cases[i];
    const ClassifierResult here = score(g, k.image, H, W, k.degraded, k.budget);
    ClassifierResult alone;
    std::thread([&] { alone = score(g, k.image, H, W, k.degraded, k.budget); }).join();
    EXPECT_TRUE(same(here, alone)) << "image " << i;
    if (i < 2) first_two[i] = here;
  }
  EXPECT_FALSE(same(first_two[0], first_two[1])) << "the lower rows count";
}

TEST_F(GroupScoringData, OffsetSearchOnlyForGroupsNotTooNarrow) {
  // A solid bar and a reference of it moved three columns: unshifted they are far apart, one
  // column of offset brings them close. A 30 x 14 group (2 x 14 <= 30) keeps the unshifted
  // distance; a 30 x 24 group finds the offset.
  for (const auto &[H, W, searched] : {std::tuple{30, 24, true}, std::tuple{30, 14, false}}) {
    std::vector<uint32_t> image(H), moved(H);
    for (int r = 0; r < H; ++r) {
      image[r] = (0xFFFFFFFFu << (32 - 7)) >> 2;  // columns 2..8
      moved[r] = image[r] >> 3;                    // columns 5..11
    }
    GroupData *g = load({shape_of_rows("o", moved, H, W)});
    ASSERT_NE(g, nullptr);
    std::vector<uint32_t> planes(4 * H, 0), ref(2 * H);
    std::copy(image.begin(), image.end(), planes.begin());
    plane_second(planes.data(), H, W, planes.data() + H);
    std::memcpy(ref.data(), shape_rows(group_shape(g, 0)), sizeof(uint32_t) * 2 * H);
    const int unshifted = plane_mismatch(planes.data(), ref.data(), H, OFFSET_NONE, 1000, nullptr);
    EXPECT_GE(unshifted, 32);
    const int32_t walk[] = {1, 0, 0};
    std::vector<uint32_t> votes(GROUP_VOTES, 0);
    int32_t distance = -1;
    ASSERT_EQ(group_vote(g, planes.data(), H, W, walk, confidence_table(0), 0, votes.data(), &distance), 0);
    if (searched) {
      EXPECT_EQ(distance, 1) << "one point for the offset";
      EXPECT_EQ(votes[0], confidence_table(0)[8]);
    } else {
      // Too far unshifted; a distance past the cutoff may be counted only up to it.
      EXPECT_GE(distance, GROUP_MAX_DISTANCE);
      EXPECT_LE(distance, unshifted);
      EXPECT_EQ(votes[0], 0u);
    }
    ocrdata_free(set_);
    set_ = nullptr;
  }
}

TEST_F(GroupScoringData, TreeCostCountsFourTimesInNormalPrintOnly) {
  // A leaf whose program names two positions that cost 1 each for this image (white pixels
  // that plane 3 marks and plane 2 does not): the walk reaches it with tree cost 2.
  const int H = 30, W = 24;
  const auto image = normalised(glyph('o', 40, 32), H, W);
  std::vector<uint32_t> planes(4 * H, 0);
  std::copy(image.begin(), image.end(), planes.begin());
  plane_solid_3x3(planes.data(), H, W, planes.data() + 2 * H);
  plane_solid_pairs(planes.data(), H, W, planes.data() + 3 * H);
  std::vector<int32_t> costs(2 * H * W);
  group_costs(planes.data(), H, W, costs.data());
  std::vector<int> ones;
  for (int p = 0; p < H * W && ones.size() < 2; ++p)
    if (costs[p] == 1) ones.push_back(p);
  ASSERT_EQ(ones.size(), 2u);
  ocrpack::Tree tree;
  tree.program = {255};
  const auto program = ocrpack::encode_program(ones);
  tree.program.insert(tree.program.end(), program.begin(), program.end());
  tree.nodes.resize(2);
  tree.nodes[0] = {1, -1, 0, 1, -1};  // the leaf: program at 1, parent the root
  tree.nodes[1] = {0, 0, 0, -1, -1};  // the root
  GroupData *g = load({shape_of_rows("o", image, H, W)}, {tree});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(score(g, image, H, W, 0).score[0], 64) << "distance 0 + 4 x 2";
  EXPECT_EQ(score(g, image, H, W, 1).score[0], 0) << "degraded print ignores the tree cost";
  EXPECT_EQ(score(g, image, H, W, 0, 1).count, 0) << "a budget of 1 prunes the leaf";
}

TEST_F(GroupScoringData, VotesAgreeWithShapeByShapeCounts) {
  // Many shapes near an image (pixels flipped, some moved a row or a column), at group heights
  // that fill the comparison's 16-row pieces in every way, with and without the offset search and
  // tree costs: the votes and the distances under the cutoff are those of counting every shape at
  // every offset with plane_mismatch and choosing as group_vote's rules say.
  std::mt19937 rng(43);
  for (const auto &[H, W] : {std::pair{5, 8}, {12, 12}, {16, 14}, {17, 16}, {20, 16}, {30, 24}, {30, 14}, {33, 32},
                             {48, 32}, {64, 32}}) {
    const uint32_t keep = W == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> W);
    std::vector<uint32_t> planes(4 * H, 0);
    for (int r = 0; r < H; ++r) {
      planes[r] = static_cast<uint32_t>(rng()) & keep;
      planes[H + r] = ~(static_cast<uint32_t>(rng()) & static_cast<uint32_t>(rng())) & keep;
    }
    std::vector<ocrpack::Shape> shapes;
    // More shapes for the taller groups: the distances of the offset search are kept for every
    // listed shape, so the keeping must follow a list longer than the last call's.
    const int count = H >= 30 ? 240 : 40;
    for (int i = 0; i < count; ++i) {
      std::vector<uint32_t> rows(H);  // the loader makes the second plane
      // 0 none, 1 a row down, 2 a column right, 3 both; every seventh shape a row down with more
      // flips, all in its first 16 rows, so that it comes within reach only at that offset.
      const bool worn = i % 7 == 6;
      const int move = worn ? 1 : static_cast<int>(rng() % 4);
      for (int r = 0; r < H; ++r) {
        const int from = (move & 1) != 0 ? std::max(r - 1, 0) : r;
        rows[r] = (planes[from] >> ((move & 2) != 0 ? 1 : 0)) & keep;
      }
      for (int flips = static_cast<int>(rng() % 20) + (move == 0 ? 3 : 0) + (worn ? 8 : 0); flips > 0; --flips)
        rows[rng() % (worn ? std::min(H, 16) : H)] ^= (0x80000000u >> (rng() % W)) & keep;
      // Some shapes far from the image in their first 16 rows only, some in their last rows only,
      // some everywhere: far rows in either 16-row piece must keep a shape out of reach.
      const int far_rows = i % 7 == 3 ? std::min(H, 16) : i % 7 == 5 ? H : 0;
      const int far_from = i % 7 == 4 ? std::min(H, 16) : 0, far_to = i % 7 == 4 ? H : far_rows;
      for (int r = far_from; r < far_to; ++r) rows[r] = static_cast<uint32_t>(rng()) & keep;
      shapes.push_back(shape_of_rows(std::string(1, static_cast<char>('a' + i % 5)), rows, H, W,
                                     static_cast<uint8_t>(1 + rng() % 15)));
    }
    GroupData *g = load(shapes);
    ASSERT_NE(g, nullptr) << H << " x " << W;
    for (int degraded : {0, 1}) {
      std::vector<int32_t> walk(1 + 2 * count);
      walk[0] = count;
      for (int i = 0; i < count; ++i) {
        walk[1 + 2 * i] = i;
        walk[2 + 2 * i] = static_cast<int32_t>(rng() % 3);
      }
      const int weight = degraded != 0 ? 0 : 4;
      auto mismatch = [&, rows = H](int i, int offset) {
        return plane_mismatch(planes.data(), shape_rows(group_shape(g, i)), rows, offset, 100000, nullptr);
      };
      std::vector<int> expected(count);
      int best = GROUP_MAX_DISTANCE;
      for (int i = 0; i < count; ++i) {
        expected[i] = mismatch(i, OFFSET_NONE) + weight * walk[2 + 2 * i];
        best = std::min(best, expected[i]);
      }
      int cutoff = std::min(static_cast<int>(GROUP_MAX_DISTANCE), best + 16), best_offset = OFFSET_NONE;
      if (2 * W > H && 2 * H > W) {
        for (int o = OFFSET_DOWN; o <= OFFSET_UP_LEFT; ++o)
          for (int i = 0; i < count; ++i)
            if (const int e = mismatch(i, o) + weight * walk[2 + 2 * i] + 1; e < best) best = e, best_offset = o;
        if (best_offset != OFFSET_NONE) {
          cutoff = std::min(cutoff, best + 16);
          for (int i = 0; i < count; ++i)
            expected[i] = std::min(expected[i], mismatch(i, best_offset) + weight * walk[2 + 2 * i] + 1);
        }
      }
      const uint32_t *table = confidence_table(degraded);
      std::vector<uint32_t> expected_votes(GROUP_VOTES * group_string_count(g), 0);
      for (int i = 0; i < count; ++i) {
        if (expected[i] >= cutoff) continue;
        const ShapeEntry *e = group_shape(g, i);
        const int f = (e->class_byte & 3) == 0 ? 3 : e->class_byte;
        for (int k = 0; k < GROUP_VOTES; ++k)
          if ((f & (1 << k)) != 0) expected_votes[GROUP_VOTES * e->string_index + k] += table[8 * expected[i]];
      }
      const int forms = for_each_counts_form([&, H = H, W = W](int counts) {
        const std::string where =
            std::to_string(H) + " x " + std::to_string(W) + ", degraded " + std::to_string(degraded) + ", form " +
            std::to_string(counts);
        std::vector<uint32_t> votes(expected_votes.size(), 0);
        std::vector<int32_t> distances(count);
        ASSERT_EQ(group_vote(g, planes.data(), H, W, walk.data(), table, degraded, votes.data(), distances.data()), 0);
        EXPECT_EQ(votes, expected_votes) << where;
        for (int i = 0; i < count; ++i) {
          if (expected[i] < cutoff) EXPECT_EQ(distances[i], expected[i]) << where << ", shape " << i;
          else EXPECT_GE(distances[i], cutoff) << where << ", shape " << i;
        }
      });
      EXPECT_GE(forms, 1);
    }
    ocrdata_free(set_);
    set_ = nullptr;
  }
}

TEST_F(GroupScoringData, AListedShapeOutsideTheGroupFails) {
  const auto o = normalised(glyph('o', 40, 32), 30, 24);
  GroupData *g = load({shape_of_rows("o", o, 30, 24)});
  ASSERT_NE(g, nullptr);
  std::vector<uint32_t> planes(4 * 30, 0);
  const int32_t walk[] = {1, 7, 0};
  std::vector<uint32_t> votes(GROUP_VOTES, 0);
  int32_t distance = 0;
  ErrorLog::clear();
  EXPECT_EQ(group_vote(g, planes.data(), 30, 24, walk, confidence_table(0), 0, votes.data(), &distance), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, CLASSIFIER_ERR_NO_SHAPE));
}

TEST_F(GroupScoringData, AVotingShapeWithoutAClassFailsBeforeAnyVote) {
  const auto o = normalised(glyph('o', 40, 32), 30, 24);
  GroupData *g = load({shape_of_rows("o", o, 30, 24), shape_of_rows("o", o, 30, 24)});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(group_string_count(g), 1);
  group_shape(g, 1)->string_index = 1;  // one past the group's only string
  std::vector<uint32_t> planes(4 * 30, 0);
  const int32_t walk[] = {2, 0, 0, 1, 0};
  std::vector<uint32_t> votes(GROUP_VOTES, 0);
  int32_t distances[2] = {};
  // The vector forms check the classes after the distances, the row-by-row ones before.
  const int forms = for_each_counts_form([&](int counts) {
    ErrorLog::clear();
    EXPECT_EQ(group_vote(g, planes.data(), 30, 24, walk, confidence_table(0), 0, votes.data(), distances), -1)
        << "form " << counts;
    EXPECT_TRUE(ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, CLASSIFIER_ERR_NO_SHAPE)) << "form " << counts;
    EXPECT_EQ(votes, std::vector<uint32_t>(GROUP_VOTES, 0)) << "form " << counts;
  });
  EXPECT_GE(forms, 1);
}

}  // namespace
