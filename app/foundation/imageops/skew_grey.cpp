/*
 * skew_grey.cpp: skew detection of grey and colour pages.
 *
 *   detect_skew_grey
 *
 * Notes
 *  1. Detection grids. Colour pixels are made grey as (299 red + 587 green + 114 blue) / 1000.
 *     Row cells cover 16 pixels of two rows and hold 8160 - the sum of their 32 grey values (a
 *     darkness, 0 for white); column cells cover 2 pixels of 16 rows and hold 8192 - the sum, so a
 *     white column cell holds 32. Level 2 sums 2 x 2 cells. Only the bins a candidate spans are
 *     scored (projection_scoring.h), which makes a uniform white page answer slope -1: its column
 *     profile is flat in the middle and ramps at the ends, and the shortest ramps (the smallest
 *     non-zero candidate) score highest.
 */
#include "app/foundation/imageops/skew_grey.h"

#include <cstddef>
#include <vector>

#include "app/foundation/imageops/projection_scoring.h"

namespace {

using imageops::CellGrid;
using imageops::ProfileAxis;
using imageops::SlopeScore;

/* Note 1: the first width bytes of the row become grey values. */
void make_grey(unsigned char *row, int32_t width, int kind) {
  if (kind == GREY_KIND_GREY) return;
  for (int32_t x = 0; x < width; ++x) {
    const unsigned char *p = row + 3 * static_cast<int64_t>(x);
    const int red = kind == GREY_KIND_BGR ? p[2] : p[0];
    const int blue = kind == GREY_KIND_BGR ? p[0] : p[2];
    row[x] = static_cast<unsigned char>((299 * red + 587 * p[1] + 114 * blue) / 1000);
  }
}

/* Reads every row once into the level-1 grid of one axis; answers false when memory is short. */
bool read_grid(GreyRowReader reader, void *user, int kind, int32_t height, int32_t width, ProfileAxis axis,
               std::vector<unsigned char> &row, SlopeScore *out) {
  const bool lines = axis == ProfileAxis::kRows;
  const int32_t rows1 = lines ? height / 2 : height / 16;
  const int32_t cols1 = lines ? width / 16 : width / 2;
  const int32_t rows_per_cell = lines ? 2 : 16;
  const int32_t cols_per_cell = lines ? 16 : 2;
  const int32_t full = lines ? 8160 : 8192;
  const int32_t rows2 = rows1 / 2, cols2 = cols1 / 2;
  std::vector<int32_t> level1, level2;
  try {
    level1.assign(static_cast<size_t>(rows1) * cols1, full);
    level2.assign(static_cast<size_t>(rows2) * cols2, 0);
  } catch (...) {
    return false;
  }
  for (int32_t y = 0; y < height; ++y) {
    reader(user, y == 0 ? 0 : 1, row.data());
    const int32_t cell_row = y / rows_per_cell;
    if (cell_row >= rows1) continue;
    make_grey(row.data(), width, kind);
    int32_t *cells = level1.data() + static_cast<size_t>(cell_row) * cols1;
    const unsigned char *grey = row.data();
    if (lines) {
      for (int32_t c = 0; c < cols1; ++c) {
        int32_t sum = 0;
        for (int32_t i = 0; i < cols_per_cell; ++i) sum += grey[c * cols_per_cell + i];
        cells[c] -= sum;
      }
    } else {
      for (int32_t c = 0; c < cols1; ++c) cells[c] -= grey[2 * c] + grey[2 * c + 1];
    }
  }
  imageops::halve_grid(level1.data(), cols1, level2.data(), rows2, cols2);
  return imageops::find_grid_slope({level2.data(), rows2, cols2}, {level1.data(), rows1, cols1}, axis,
                                   imageops::BinRange::kSpanned, out);
}

}  // namespace

extern "C" int detect_skew_grey(GreyRowReader reader, void *user, int kind, int32_t height, int32_t width,
                                int32_t *out_slope, int32_t *out_scale) {
  if (reader == nullptr || height < 0 || width < 0) return -1;
  if (kind != GREY_KIND_GREY && kind != GREY_KIND_BGR && kind != GREY_KIND_RGB) return -1;
  const int64_t bytes = static_cast<int64_t>(width) * (kind == GREY_KIND_GREY ? 1 : 3);
  std::vector<unsigned char> row;
  try {
    row.assign(static_cast<size_t>(bytes > 0 ? bytes : 1), 0);
  } catch (...) {
    return -1;
  }
  SlopeScore h, v;
  if (!read_grid(reader, user, kind, height, width, ProfileAxis::kRows, row, &h)) return -1;
  if (!read_grid(reader, user, kind, height, width, ProfileAxis::kColumns, row, &v)) return -1;
  if (out_slope != nullptr) *out_slope = imageops::choose_slope(h, v, height, width);
  if (out_scale != nullptr) *out_scale = SKEW_SCALE;
  return 0;
}
