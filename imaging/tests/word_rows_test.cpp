// Painting runs into rows of 32-bit words.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "imaging/word_rows.h"

namespace {

// Compares runs_to_row with a reader that fetches one pixel at a time. Random runs over random
// words must come out white and black in turn with all other pixels unchanged, and refused calls
// must return -1.
bool word_pixel(const std::vector<uint32_t> &row, int x) { return (row[x / 32] >> (31 - x % 32)) & 1; }

TEST(RunsToRow, PaintsAlternatingRunsAcrossWords) {
  std::mt19937 rng(12);
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<uint32_t> row(6);
    // Random starting bits let both a missed clear and a missed set show up.
    for (auto &w : row) w = rng();
    const std::vector<uint32_t> before = row;
    const int offset = static_cast<int>(rng() % 40);
    std::vector<int32_t> runs;
    int total = offset;
    while (true) {
      // Odd iterations draw lengths 0 to 4, so short and empty runs meet inside a word; even ones
      // draw up to 44, enough to span a whole word.
      const int len = static_cast<int>(rng() % (iter % 2 ? 5 : 45));
      if (total + len > 192) break;
      runs.push_back(len);
      total += len;
    }
    ASSERT_EQ(runs_to_row(row.data(), offset, runs.data(), static_cast<int>(runs.size())), total);
    int x = offset;
    for (size_t i = 0; i < runs.size(); ++i) {
      for (int k = 0; k < runs[i]; ++k, ++x) ASSERT_EQ(word_pixel(row, x), (i % 2) == 1) << x;
    }
    for (int p = 0; p < 192; ++p) {
      if (p < offset || p >= total) {
        ASSERT_EQ(word_pixel(row, p), word_pixel(before, p)) << p;
      }
    }
  }
}

TEST(RunsToRow, RefusesBadRunsWithoutPainting) {
  std::vector<uint32_t> row(2, 0);
  const int32_t bad[] = {3, -1, 4};
  EXPECT_EQ(runs_to_row(row.data(), 0, bad, 3), -1);
  EXPECT_EQ(row, std::vector<uint32_t>(2, 0));
  EXPECT_EQ(runs_to_row(nullptr, 0, bad, 1), -1);
  EXPECT_EQ(runs_to_row(row.data(), -1, bad, 1), -1);
  // No runs is valid even with a null list: the offset comes back.
  EXPECT_EQ(runs_to_row(row.data(), 5, nullptr, 0), 5);
  const int32_t one[] = {0, 32};  // an empty white run, then a whole black word
  EXPECT_EQ(runs_to_row(row.data(), 32, one, 2), 64);
  EXPECT_EQ(row[1], 0xFFFFFFFFu);
  EXPECT_EQ(row[0], 0u);
}

}  // namespace
