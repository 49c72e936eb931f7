/*
 * projection_scoring.h: the slope of text lines or strokes from projection profiles of a grid of
 * cell sums, shared by the bilevel and the grey skew detection.
 *
 *   CellGrid           a grid of cell sums (rows x columns, row by row)
 *   score_rows         sharpness of the row profile of a grid sheared by a slope
 *   score_columns      the same for the column profile
 *   find_grid_slope    the best slope on two levels of a grid: coarse candidates on level 2,
 *                      then the coarse winner and its neighbours up to 3 away on level 1
 *   halve_grid         level 2 of a grid: the sums of its 2 x 2 cells
 *   choose_slope       the page's slope from the line and the stroke measurement
 *
 * A candidate slope k is in 1/64 cell per cell: row scoring puts cell (y, x) into bin
 * y + (x k) / 64, column scoring into bin x + (y k) / 64 (divisions truncating toward zero). The
 * score is the sum of the squared differences of adjacent bins. The range of bins scored is
 * either every bin a candidate list can reach (bilevel pages: the empty bins on both sides count,
 * so the first and the last step of the profile are scored) or only the bins the candidate itself
 * spans (grey pages: Y + |d| bins from min(0, d) on, d = (X k) / 64 for rows).
 *
 * The first candidate whose score is strictly greater than every earlier one wins, so with all
 * scores equal the first candidate (0 in the coarse list) wins.
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEOPS_PROJECTION_SCORING_H
#define QUILLORA_APP_FOUNDATION_IMAGEOPS_PROJECTION_SCORING_H

#include <stdint.h>

namespace imageops {

struct CellGrid {
  const int32_t *cells = nullptr;  // rows x columns values, row by row
  int32_t rows = 0;
  int32_t columns = 0;
};

enum class ProfileAxis { kRows, kColumns };
enum class BinRange { kAllReachable, kSpanned };

/* Scores `count` candidates on one grid and answers the winner (slope and score). bins is work
 * memory of at least profile_bins(...) values. */
struct SlopeScore {
  int32_t slope = 0;
  double score = 0.0;
};

/* Number of bins the candidates of largest size max_k need on this grid and axis. */
int64_t profile_bins(const CellGrid &grid, ProfileAxis axis, int32_t max_k);

SlopeScore best_candidate(const CellGrid &grid, ProfileAxis axis, BinRange range,
                          const int32_t *candidates, int count, int64_t *bins);

/* Coarse candidates 0, 4 ... 64, -4 ... -64 on level 2, then k0, k0 + 1, k0 + 2, k0 + 3,
 * k0 - 1, k0 - 2, k0 - 3 on level 1. Answers false when the work memory cannot be had. */
bool find_grid_slope(const CellGrid &level2, const CellGrid &level1, ProfileAxis axis, BinRange range,
                     SlopeScore *out);

/* The line slope when height' x line score >= width' x stroke score (height' and width' at least
 * 256, so small pages are not ruled by their shape; a tie goes to the lines), else the negated
 * stroke slope: strokes lean the opposite way to the lines of the same page. */
int32_t choose_slope(const SlopeScore &lines, const SlopeScore &strokes, int32_t height, int32_t width);

/* rows2 x cols2 cells, each the sum of cells (2y, 2x), (2y, 2x + 1), (2y + 1, 2x), (2y + 1, 2x + 1)
 * of level 1 (rows1 x cols1 cells, rows1 >= 2 rows2, cols1 >= 2 cols2). */
void halve_grid(const int32_t *level1, int32_t cols1, int32_t *level2, int32_t rows2, int32_t cols2);

}  // namespace imageops

#endif
