/*
 * projection_scoring.cpp: slopes from sheared projection profiles of cell grids.
 *
 *   profile_bins, best_candidate, find_grid_slope, halve_grid,
 *   choose_slope
 *
 * Notes
 *  1. A profile is built candidate by candidate in one array of bins indexed from -m, where m is
 *     the largest shift any candidate of the list makes ((X x max |k|) / 64 for rows). The shift
 *     of a cell depends only on its column (rows) or its row (columns), so it is computed once per
 *     column or row and candidate.
 *  2. Bins are 64-bit and the score is accumulated in double precision, so large pages cannot
 *     overflow either.
 */
#include "app/foundation/imageops/projection_scoring.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace imageops {

namespace {

constexpr int kCoarseCount = 33;
constexpr int kFineCount = 7;

/* The shear's extent across the grid: columns for row profiles, rows for column profiles. */
int64_t across(const CellGrid &grid, ProfileAxis axis) {
  return axis == ProfileAxis::kRows ? grid.columns : grid.rows;
}

int64_t along(const CellGrid &grid, ProfileAxis axis) {
  return axis == ProfileAxis::kRows ? grid.rows : grid.columns;
}

int32_t largest_size(const int32_t *candidates, int count) {
  int32_t m = 0;
  for (int i = 0; i < count; ++i) m = std::max(m, std::abs(candidates[i]));
  return m;
}

/* The profile of one candidate into bins[-margin, length + margin); answers its score. */
double score_one(const CellGrid &grid, ProfileAxis axis, BinRange range, int32_t k, int64_t margin,
                 int64_t *bins, std::vector<int64_t> &shift) {
  const int64_t length = along(grid, axis);
  const int64_t extent = across(grid, axis);
  const int64_t total = length + 2 * margin;
  int64_t *zero = bins + margin;  // bin 0
  for (int64_t i = 0; i < total; ++i) bins[i] = 0;
  shift.resize(static_cast<size_t>(extent));
  for (int64_t a = 0; a < extent; ++a) shift[a] = (a * k) / 64;

  const int32_t *cells = grid.cells;
  if (axis == ProfileAxis::kRows) {
    for (int64_t y = 0; y < grid.rows; ++y) {
      const int32_t *row = cells + y * grid.columns;
      int64_t *base = zero + y;
      for (int64_t x = 0; x < grid.columns; ++x) base[shift[x]] += row[x];
    }
  } else {
    for (int64_t y = 0; y < grid.rows; ++y) {
      const int32_t *row = cells + y * grid.columns;
      int64_t *base = zero + shift[y];
      for (int64_t x = 0; x < grid.columns; ++x) base[x] += row[x];
    }
  }

  int64_t lo = -margin;
  int64_t hi = length + margin;  // exclusive
  if (range == BinRange::kSpanned) {
    const int64_t d = (extent * k) / 64;
    lo = d < 0 ? d : 0;
    hi = lo + length + (d < 0 ? -d : d);
  }
  double score = 0.0;
  for (int64_t i = lo + 1; i < hi; ++i) {
    const double step = static_cast<double>(zero[i] - zero[i - 1]);
    score += step * step;
  }
  return score;
}

}  // namespace

int32_t choose_slope(const SlopeScore &lines, const SlopeScore &strokes, int32_t height, int32_t width) {
  const double weigh_h = static_cast<double>(height < 256 ? 256 : height);
  const double weigh_w = static_cast<double>(width < 256 ? 256 : width);
  return weigh_h * lines.score >= weigh_w * strokes.score ? lines.slope : -strokes.slope;
}

void halve_grid(const int32_t *level1, int32_t cols1, int32_t *level2, int32_t rows2, int32_t cols2) {
  for (int32_t y = 0; y < rows2; ++y) {
    const int32_t *a = level1 + static_cast<int64_t>(2 * y) * cols1;
    const int32_t *b = a + cols1;
    int32_t *out = level2 + static_cast<int64_t>(y) * cols2;
    for (int32_t x = 0; x < cols2; ++x) out[x] = a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1];
  }
}

int64_t profile_bins(const CellGrid &grid, ProfileAxis axis, int32_t max_k) {
  return along(grid, axis) + 2 * ((across(grid, axis) * max_k) / 64) + 1;
}

SlopeScore best_candidate(const CellGrid &grid, ProfileAxis axis, BinRange range,
                          const int32_t *candidates, int count, int64_t *bins) {
  SlopeScore best;
  if (count <= 0) return best;
  const int64_t margin = (across(grid, axis) * largest_size(candidates, count)) / 64;
  std::vector<int64_t> shift;
  for (int i = 0; i < count; ++i) {
    const double score = score_one(grid, axis, range, candidates[i], margin, bins, shift);
    if (i == 0 || score > best.score) {
      best.slope = candidates[i];
      best.score = score;
    }
  }
  return best;
}

bool find_grid_slope(const CellGrid &level2, const CellGrid &level1, ProfileAxis axis, BinRange range,
                     SlopeScore *out) {
  if (out == nullptr || level2.rows < 0 || level2.columns < 0 || level1.rows < 0 || level1.columns < 0) {
    return false;
  }
  int32_t coarse[kCoarseCount];
  int n = 0;
  for (int32_t k = 0; k <= 64; k += 4) coarse[n++] = k;
  for (int32_t k = -4; k >= -64; k -= 4) coarse[n++] = k;

  std::vector<int64_t> bins;
  try {
    bins.resize(static_cast<size_t>(profile_bins(level2, axis, 64)));
  } catch (...) {
    return false;
  }
  const SlopeScore rough = best_candidate(level2, axis, range, coarse, kCoarseCount, bins.data());

  const int32_t k0 = rough.slope;
  const int32_t fine[kFineCount] = {k0, k0 + 1, k0 + 2, k0 + 3, k0 - 1, k0 - 2, k0 - 3};
  try {
    bins.resize(static_cast<size_t>(profile_bins(level1, axis, std::abs(k0) + 3)));
  } catch (...) {
    return false;
  }
  *out = best_candidate(level1, axis, range, fine, kFineCount, bins.data());
  return true;
}

}  // namespace imageops
