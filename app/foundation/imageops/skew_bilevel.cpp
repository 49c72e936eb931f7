/*
 * skew_bilevel.cpp: skew detection and straightening of bilevel pages.
 *
 *   detect_skew_bilevel, deskew_bilevel, plan_shear
 *
 * Notes
 *  1. Detection grids. Horizontal lines: level-1 cells of 16 x 2 pixels (two bytes of two rows),
 *     level-2 cells of 32 x 4 pixels (2 x 2 level-1 cells). Vertical strokes: level-1 cells of
 *     2 x 16 pixels (a pair of pixel columns over 16 rows), level-2 cells of 4 x 32 pixels. A cell
 *     holds its number of black pixels; only the first width / 8 bytes of a row count, so the
 *     padding bits of a row never do. On every grid a slope unit is 1/512 pixel per pixel.
 *  2. Choice. Text lines are measured on the row grids, strokes on the column grids. A stroke
 *     leans the opposite way to the lines of the same page, so the column slope is negated. The
 *     two scores are weighed by the page's height and width (each at least 256); a tie goes to
 *     the lines.
 *  3. Direct shear (33 <= |s| <= 64): each source row is written shifted right by
 *     t = x_offset - s n / 512 pixels; then each destination byte column i is moved down by
 *     origin + s 8i / 512 rows, from the bottom up. Pixels of one byte column move together.
 */
#include "app/foundation/imageops/skew_bilevel.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/foundation/imageops/bilevel_shear.h"
#include "app/foundation/imageops/projection_scoring.h"
#include "app/foundation/memory.h"

namespace imageops {

ShearPlan plan_shear(int32_t s, int32_t height, int32_t width) {
  ShearPlan p;
  p.s = s;
  p.extra_width = static_cast<int32_t>(std::llabs(div512(height, s)));
  p.row_bytes = static_cast<int32_t>(((static_cast<int64_t>(width) + p.extra_width + 31) / 32) * 4);
  p.extra_height = static_cast<int32_t>(std::llabs(div512(s, static_cast<int64_t>(p.row_bytes) * 8)));
  p.x_offset = s >= 0 ? p.extra_width : 0;
  p.origin_row = s < 0 ? p.extra_height : 0;
  return p;
}

}  // namespace imageops

namespace {

using imageops::BitImage;
using imageops::CellGrid;
using imageops::ProfileAxis;
using imageops::ShearPlan;
using imageops::SlopeScore;

int64_t min_stride(int64_t width) { return ((width + 31) / 32) * 4; }

void report(SkewProgress progress, int32_t done, int32_t total) {
  if (progress != nullptr) progress(done, total);
}

struct ByteCounts {
  uint8_t black[256];       // black pixels of a byte
  uint8_t pairs[256][4];    // black pixels of each pair of pixel columns, leftmost pair first
  ByteCounts() {
    for (int b = 0; b < 256; ++b) {
      black[b] = static_cast<uint8_t>(__builtin_popcount(static_cast<unsigned>(b)));
      for (int p = 0; p < 4; ++p) {
        pairs[b][p] = static_cast<uint8_t>(__builtin_popcount((static_cast<unsigned>(b) >> (6 - 2 * p)) & 3u));
      }
    }
  }
};

const ByteCounts &counts() {
  static const ByteCounts table;
  return table;
}

/* Row grids (note 1): 16 x 2 pixel cells. */
bool line_slope(const unsigned char *rows, int32_t height, int32_t width, int32_t stride, SlopeScore *out) {
  const ByteCounts &t = counts();
  const int32_t rows1 = height / 2, cols1 = stride / 2;
  const int32_t rows2 = rows1 / 2, cols2 = cols1 / 2;
  const int32_t counted = width / 8;
  std::vector<int32_t> level1, level2;
  try {
    level1.assign(static_cast<size_t>(rows1) * cols1, 0);
    for (int32_t y = 0; y < rows1; ++y) {
      int32_t *cells = level1.data() + static_cast<size_t>(y) * cols1;
      for (int32_t half = 0; half < 2; ++half) {
        const unsigned char *row = rows + static_cast<int64_t>(2 * y + half) * stride;
        for (int32_t b = 0; b < counted && b / 2 < cols1; ++b) cells[b / 2] += t.black[row[b]];
      }
    }
    level2.assign(static_cast<size_t>(rows2) * cols2, 0);
    imageops::halve_grid(level1.data(), cols1, level2.data(), rows2, cols2);
  } catch (...) {
    return false;
  }
  return imageops::find_grid_slope({level2.data(), rows2, cols2}, {level1.data(), rows1, cols1},
                                   ProfileAxis::kRows, imageops::BinRange::kAllReachable, out);
}

/* Column grids (note 1): 2 x 16 pixel cells. */
bool stroke_slope(const unsigned char *rows, int32_t height, int32_t width, int32_t stride, SlopeScore *out) {
  const ByteCounts &t = counts();
  const int32_t rows1 = height / 16, cols1 = stride * 4;
  const int32_t rows2 = rows1 / 2, cols2 = cols1 / 2;
  const int32_t counted = width / 8;
  std::vector<int32_t> level1, level2;
  try {
    level1.assign(static_cast<size_t>(rows1) * cols1, 0);
    for (int32_t y = 0; y < rows1 * 16; ++y) {
      int32_t *cells = level1.data() + static_cast<size_t>(y / 16) * cols1;
      const unsigned char *row = rows + static_cast<int64_t>(y) * stride;
      for (int32_t b = 0; b < counted; ++b) {
        if (row[b] == 0) continue;
        const uint8_t *p = t.pairs[row[b]];
        int32_t *c = cells + 4 * b;
        c[0] += p[0];
        c[1] += p[1];
        c[2] += p[2];
        c[3] += p[3];
      }
    }
    level2.assign(static_cast<size_t>(rows2) * cols2, 0);
    imageops::halve_grid(level1.data(), cols1, level2.data(), rows2, cols2);
  } catch (...) {
    return false;
  }
  return imageops::find_grid_slope({level2.data(), rows2, cols2}, {level1.data(), rows1, cols1},
                                   ProfileAxis::kColumns, imageops::BinRange::kAllReachable, out);
}

/* Slope 0: the rows copied, everything else of the destination cleared. */
void copy_page(const BitImage &src, const BitImage &dst, SkewProgress progress) {
  report(progress, 0, 1);
  const int32_t bytes = (src.width + 7) / 8;
  for (int32_t y = 0; y < src.height; ++y) {
    std::memcpy(dst.row(y), src.row(y), static_cast<size_t>(bytes));
    std::memset(dst.row(y) + bytes, 0, static_cast<size_t>(dst.stride - bytes));
  }
  for (int32_t y = src.height; y < dst.height; ++y) std::memset(dst.row(y), 0, static_cast<size_t>(dst.stride));
  report(progress, 1, 1);
}

/* Writes the width pixels of `src` into `dst` from pixel t on (dst is clear there). */
void put_shifted(const unsigned char *src, int32_t width, unsigned char *dst, int32_t t) {
  const int32_t bytes = (width + 7) / 8;
  const int32_t whole = t / 8, bits = t % 8;
  const int tail = width % 8;
  unsigned char *out = dst + whole;
  unsigned carry = 0;
  for (int32_t b = 0; b < bytes; ++b) {
    unsigned v = src[b];
    if (b == bytes - 1 && tail != 0) v &= 0xFFu << (8 - tail) & 0xFFu;  // padding bits are not image
    out[b] = static_cast<unsigned char>(out[b] | carry | (v >> bits));
    carry = bits == 0 ? 0 : (v << (8 - bits)) & 0xFFu;
  }
  if (carry != 0) out[bytes] = static_cast<unsigned char>(out[bytes] | carry);
}

/* Note 3. */
void direct_shear(const ShearPlan &plan, const BitImage &src, const BitImage &dst, SkewProgress progress) {
  const int32_t row_steps = (src.height + 255) / 256;
  const int32_t total = row_steps + (dst.stride + 255) / 256;
  for (int32_t n = src.height - 1; n >= 0; --n) {
    const int32_t from_bottom = src.height - 1 - n;
    if (from_bottom % 256 == 0) report(progress, from_bottom / 256, total);
    const int32_t t = static_cast<int32_t>(plan.x_offset - imageops::div512(plan.s, n));
    put_shifted(src.row(n), src.width, dst.row(n), t);
  }
  report(progress, row_steps, total);
  const int32_t rows = src.height + plan.extra_height;
  for (int32_t i = 0; i < plan.row_bytes; ++i) {
    if (i % 256 == 0) report(progress, row_steps + i / 256, total);
    const int32_t o = static_cast<int32_t>(plan.origin_row + imageops::div512(plan.s, 8 * static_cast<int64_t>(i)));
    if (o <= 0) continue;
    for (int32_t r = rows - 1; r >= o; --r) dst.row(r)[i] = dst.row(r - o)[i];
    for (int32_t r = 0; r < o && r < rows; ++r) dst.row(r)[i] = 0;
  }
  report(progress, total, total);
}

}  // namespace

extern "C" int detect_skew_bilevel(const unsigned char *rows, int32_t height, int32_t width, int32_t stride,
                                   int32_t *out_slope, int32_t *out_scale, int32_t *out_height,
                                   int32_t *out_width) {
  if (rows == nullptr || height < 0 || width < 0 || stride < 0) return -1;
  if (stride % 4 != 0 || stride < min_stride(width)) return -1;
  SlopeScore h, v;
  if (!line_slope(rows, height, width, stride, &h) || !stroke_slope(rows, height, width, stride, &v)) return -1;
  const int32_t slope = imageops::choose_slope(h, v, height, width);

  const int64_t corrected_width = width + std::llabs(imageops::div512(height, slope));
  const int64_t b = min_stride(corrected_width);
  const int64_t corrected_height = height + std::llabs(imageops::div512(slope, b * 8));
  if (out_slope != nullptr) *out_slope = slope;
  if (out_scale != nullptr) *out_scale = SKEW_SCALE;
  if (out_height != nullptr) *out_height = static_cast<int32_t>(corrected_height);
  if (out_width != nullptr) *out_width = static_cast<int32_t>(corrected_width);
  return 0;
}

extern "C" int deskew_bilevel(int32_t slope, int32_t scale, const unsigned char *source, int32_t source_height,
                              int32_t source_width, int32_t source_stride, unsigned char *destination,
                              int32_t destination_height, int32_t destination_width,
                              int32_t destination_stride, SkewProgress progress) {
  if (source == nullptr || destination == nullptr || scale == 0) return -2;
  if (source_height < 0 || source_width < 0 || destination_height < 0 || destination_width < 0) return -2;
  if (source_stride < min_stride(source_width) || destination_stride < min_stride(destination_width)) return -2;
  const int64_t s = (static_cast<int64_t>(slope) * SKEW_SCALE) / scale;
  if (s < -SKEW_MAX_SLOPE || s > SKEW_MAX_SLOPE) return -1;
  const ShearPlan plan = imageops::plan_shear(static_cast<int32_t>(s), source_height, source_width);
  if (destination_height < static_cast<int64_t>(source_height) + plan.extra_height ||
      destination_width < static_cast<int64_t>(source_width) + plan.extra_width) {
    return -2;
  }
  const BitImage src{const_cast<unsigned char *>(source), source_height, source_width, source_stride};
  const BitImage dst{destination, destination_height, destination_width, destination_stride};
  if (s == 0) {
    copy_page(src, dst, progress);
    return 0;
  }
  std::memset(destination, 0, static_cast<size_t>(destination_height) * static_cast<size_t>(destination_stride));
  if (s >= SKEW_DIRECT_SHEAR || s <= -SKEW_DIRECT_SHEAR) {
    direct_shear(plan, src, dst, progress);
    return 0;
  }
  return imageops::component_shear(&heap_mem_callbacks, plan, src, dst, progress);
}
