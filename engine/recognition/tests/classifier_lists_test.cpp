// The classifier's candidate lists (merge, sort, allowed filter, look-alike expansion) and the
// size tests that decide which groups an image goes to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/classifier.h"

namespace {

struct Entry {
  std::vector<uint16_t> text;
  int score;
  int margin_a = 0, margin_b = 0, body = 0;
};

std::vector<uint16_t> u(const std::string &s) { return std::vector<uint16_t>(s.begin(), s.end()); }

ClassifierResult list(const std::vector<Entry> &entries) {
  ClassifierResult r;
  classifier_result_clear(&r);
  int slot = 0;
  for (const Entry &e : entries) {
    r.slot[r.count] = slot;
    for (uint16_t c : e.text) r.codes[slot++] = c;
    r.codes[slot++] = 0;
    r.score[r.count] = e.score;
    r.margin_a[r.count] = e.margin_a;
    r.margin_b[r.count] = e.margin_b;
    r.body_height[r.count] = e.body;
    ++r.count;
  }
  return r;
}

std::vector<Entry> entries(const ClassifierResult &r) {
  std::vector<Entry> out;
  for (int k = 0; k < r.count; ++k) {
    Entry e{{}, r.score[k], r.margin_a[k], r.margin_b[k], r.body_height[k]};
    for (int i = r.slot[k]; r.codes[i] != 0; ++i) e.text.push_back(r.codes[i]);
    out.push_back(e);
  }
  return out;
}

std::string describe(const ClassifierResult &r) {
  std::string s;
  for (const Entry &e : entries(r)) {
    for (uint16_t c : e.text) s += c < 128 ? static_cast<char>(c) : '?';
    s += ' ' + std::to_string(e.score) + ';';
  }
  return s;
}

TEST(ClassifierLists, MergeDropsTheWorseDuplicateAndOrdersByScore) {
  const ClassifierResult a = list({{u("e"), 40}, {u("c"), 60}}), b = list({{u("c"), 50}, {u("o"), 60}});
  ClassifierResult out;
  ASSERT_EQ(classifier_result_merge(&a, &b, &out), 0);
  EXPECT_EQ(describe(out), "e 40;c 50;o 60;");
  // Equal strings with equal scores: b's goes; a's candidate comes first on equal scores.
  const ClassifierResult c = list({{u("x"), 30, 1, 2, 3}}), d = list({{u("y"), 30}, {u("x"), 30, 9, 9, 9}});
  ASSERT_EQ(classifier_result_merge(&c, &d, &out), 0);
  EXPECT_EQ(describe(out), "x 30;y 30;");
  EXPECT_EQ(out.margin_a[0], 1);
  EXPECT_EQ(out.body_height[0], 3);
  EXPECT_EQ(out.slot[1], 2);
  // out may be the first list; its reserved value stays.
  ClassifierResult in_place = a;
  in_place.reserved = 77;
  ASSERT_EQ(classifier_result_merge(&in_place, &b, &in_place), 0);
  EXPECT_EQ(describe(in_place), "e 40;c 50;o 60;");
  EXPECT_EQ(in_place.reserved, 77);
}

TEST(ClassifierLists, MergeKeepsEightAndWhatFitsTheCodeSlots) {
  std::vector<Entry> many;
  for (int i = 0; i < 6; ++i) many.push_back({u(std::string(1, static_cast<char>('a' + i))), 10 * i});
  const ClassifierResult a = list(many);
  const ClassifierResult b = list({{u("x"), 5}, {u("y"), 25}, {u("z"), 255}, {u("w"), 70}});
  ClassifierResult out;
  ASSERT_EQ(classifier_result_merge(&a, &b, &out), 0);
  EXPECT_EQ(describe(out), "a 0;x 5;b 10;c 20;y 25;d 30;e 40;f 50;");
  // Strings of 40 and 30 slots: only the first fits the 64 slots.
  const ClassifierResult long1 = list({{std::vector<uint16_t>(39, 'q'), 10}});
  const ClassifierResult long2 = list({{std::vector<uint16_t>(29, 'r'), 20}});
  ASSERT_EQ(classifier_result_merge(&long1, &long2, &out), 0);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(entries(out)[0].text.size(), 39u);
  // Trailing candidates that score nothing are dropped; an empty outcome scores 255 first.
  const ClassifierResult dead = list({{u("k"), 255}}), none = list({});
  ASSERT_EQ(classifier_result_merge(&dead, &none, &out), 0);
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.score[0], 255);
}

TEST(ClassifierLists, SortOrdersAndDropsUnscoredCandidates) {
  ClassifierResult r = list({{u("a"), 90, 1}, {u("bb"), 255}, {u("c"), 20, 3}, {u("d"), 300}, {u("e"), 20, 5}});
  r.reserved = 9;
  ASSERT_EQ(classifier_result_sort(&r), 0);
  EXPECT_EQ(describe(r), "c 20;e 20;a 90;");
  EXPECT_EQ(r.margin_a[1], 5);
  EXPECT_EQ(r.slot[2], 4);
  EXPECT_EQ(r.reserved, 0) << "the sort rebuilds the record from zero";
  ClassifierResult dead = list({{u("a"), 255}});
  ASSERT_EQ(classifier_result_sort(&dead), 0);
  EXPECT_EQ(dead.count, 0);
  EXPECT_EQ(dead.score[0], 255);
}

class ClassifierAllowed : public EngineTest {
 protected:
  void allow(std::initializer_list<int> codes) {
    std::memset(session_->allowed_table, 0, sizeof session_->allowed_table);
    for (int c : codes) session_->allowed_table[c] = 1;
  }
};

TEST_F(ClassifierAllowed, KeepAllowedRemovesOrReplacesCodes) {
  allow({'a', 'b', 'c', 913});
  // "x" has no allowed look-alike and goes; "c" moves up with its own values; "A" becomes Alpha.
  ClassifierResult r = list({{u("a"), 10, 1, 2, 3}, {u("x"), 20, 4, 5, 6}, {u("c"), 30, 7, 8, 9}, {u("bA"), 40}});
  r.reserved = 5;
  ASSERT_EQ(classifier_result_keep_allowed(&r), 0);
  ASSERT_EQ(r.count, 3);
  const auto e = entries(r);
  EXPECT_EQ(e[1].text, u("c"));
  EXPECT_EQ(e[1].score, 30);
  EXPECT_EQ(e[1].margin_a, 7);
  EXPECT_EQ(e[1].margin_b, 8);
  EXPECT_EQ(e[1].body, 9);
  EXPECT_EQ(e[2].text, (std::vector<uint16_t>{'b', 913}));
  EXPECT_EQ(r.reserved, 5);
  allow({});
  ASSERT_EQ(classifier_result_keep_allowed(&r), 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.score[0], 255);
}

TEST(ClassifierLists, LookalikeExpansionAddsTheReplacementOneWorse) {
  const uint16_t yeru[] = {1099, 0}, bl[] = {'b', 'l', 0};
  ClassifierResult r = list({{{1099}, 20, 3, 4, 5}, {{1084, 1099}, 30}, {u("o"), 25}});
  ASSERT_EQ(classifier_add_lookalike(&r, yeru, bl), 0);
  const auto e = entries(r);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0].text, (std::vector<uint16_t>{1099}));
  EXPECT_EQ(e[1].text, u("bl"));
  EXPECT_EQ(e[1].score, 21);
  EXPECT_EQ(e[1].margin_a, 3);
  EXPECT_EQ(e[1].body, 5);
  EXPECT_EQ(e[4].text, (std::vector<uint16_t>{1084, 'b', 'l'}));
  EXPECT_EQ(e[4].score, 31);
  // A replacement already in the list is not added again.
  ClassifierResult known = list({{{1099}, 20}, {u("bl"), 40}});
  ASSERT_EQ(classifier_add_lookalike(&known, yeru, bl), 0);
  EXPECT_EQ(known.count, 2);
  EXPECT_EQ(known.score[1], 40);
}

TEST(ClassifierLists, SizeTestsFollowTheirTables) {
  // Grid 30 x 24 unless given: (h, w, H, W, fits, fits degraded).
  const struct {
    int h, w, H, W, a, b;
    int normal, degraded;
  } cases[] = {
      {20, 16, 30, 32, 30, 24, 0, 0},  // 3Wh < 4Hw: 1920 < 1920 fails
      {20, 17, 30, 32, 30, 24, 1, 1},
      {45, 12, 30, 24, 30, 24, 0, 0},  // Wh < 3Hw: 1080 < 1080 fails
      {45, 13, 30, 24, 30, 24, 1, 1},
      {14, 10, 30, 24, 30, 24, 1, 0},  // degraded needs 2h >= a for the H = a groups
      {50, 8, 30, 16, 30, 24, 0, 1},   // narrow and thin: refused (not in degraded print)
      {20, 8, 30, 16, 30, 24, 1, 1},
      {20, 15, 30, 16, 30, 24, 1, 0},  // 3Wh > 2Hw; degraded needs Wh > Hw: 320 > 450 fails
      {20, 16, 30, 16, 30, 24, 0, 0},
      {20, 12, 30, 12, 30, 24, 1, 0},  // 2Wh > Hw and w <= W; degraded Wh > Hw fails
      {20, 13, 30, 12, 30, 24, 0, 0},
      {10, 8, 30, 12, 30, 24, 0, 0},   // small images go to the H = a/3 groups only
      {10, 6, 10, 16, 30, 24, 1, 1},   // a = 3H: Wh < 3Hw
      {10, 5, 10, 16, 30, 24, 0, 0},
      {15, 10, 10, 16, 30, 24, 0, 0},  // 2h < 3H fails
      {14, 26, 10, 16, 30, 24, 0, 1},  // 2w < 3W fails; degraded only needs w < 2W
      {10, 3, 10, 8, 30, 24, 1, 1},
      {11, 2, 10, 8, 30, 24, 0, 0},
      {10, 4, 10, 4, 30, 24, 1, 1},    // 9W < 2b <= 18W: 2Wh > Hw and w <= W
      {5, 4, 10, 4, 30, 24, 0, 0},
      {20, 3, 30, 3, 30, 24, 0, 0},    // b > 6W
      {20, 10, 20, 16, 30, 24, 0, 0},  // the grid height matches neither H nor 3H
  };
  for (const auto &c : cases) {
    ShapeGroup g{};
    g.height = static_cast<int16_t>(c.H);
    g.width = static_cast<int16_t>(c.W);
    EXPECT_EQ(group_fits(c.h, c.w, c.a, c.b, &g), c.normal) << c.h << "x" << c.w << " in " << c.H << "x" << c.W;
    EXPECT_EQ(group_fits_degraded(c.h, c.w, c.a, c.b, &g), c.degraded)
        << c.h << "x" << c.w << " in " << c.H << "x" << c.W << " (degraded)";
  }
}

TEST(ClassifierLists, UpperBandGapLooksAtRowsFromAnEighthToThreeEighths) {
  std::vector<uint32_t> rows(16, 0x0FF00000u);
  EXPECT_EQ(upper_band_has_gap(rows.data(), 16, 12), 0);
  rows[5] = 0;  // row 5 of 2..5: a gap
  EXPECT_EQ(upper_band_has_gap(rows.data(), 16, 12), 1);
  rows[5] = 0x0FF00000u;
  rows[6] = 0;  // row 6 is past the band
  EXPECT_EQ(upper_band_has_gap(rows.data(), 16, 12), 0);
  EXPECT_EQ(upper_band_has_gap(rows.data(), 2, 12), 1) << "an empty band counts as a gap";
}

}  // namespace
