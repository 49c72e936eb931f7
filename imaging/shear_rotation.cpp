/*
 * shear_rotation.cpp: rotation of grey and colour pages by three interpolating shears.
 *
 *   rotation_output_size, rotate_by_shears
 *
 * Notes
 *  1. Interpolating shear of one line of L pixels by factor x, line i of N: p = (i + 0.5) x,
 *     m = floor(p), w = trunc((p - m) 256). The line moves by k = m + g pixels (g = E for x < 0, so
 *     k >= 0) and each pixel v keeps v - v w / 256 while v w / 256 goes to the next pixel; the
 *     first pixel is written whole, the last pixel's share is dropped, the rest is white (255).
 *     Output j' takes source j = j' - k and j - 1, so a line is rewritten in place from its far
 *     end: horizontal shears walk each row from the right, vertical shears walk the rows from the
 *     bottom with every column's k and w precomputed (row order keeps the memory access linear).
 *     A pixel never exceeds 255: floor(a w / 256) - floor(v w / 256) <= 255 - v.
 *  2. Eight shear routines: horizontal and vertical for 1 to 4 bytes per pixel, one template each
 *     way; every channel is handled alike.
 *  3. Work memory (one table of line moves per pass) comes from the C heap: this file is shared
 *     with the imaging library, which has no other memory services.
 */
#include "imaging/shear_rotation.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned char kWhite = 255;

/* s from slope and scale; false when it cannot be corrected. */
bool slope_512(int32_t slope, int32_t scale, int32_t *s) {
  if (scale == 0) return false;
  const int64_t v = (static_cast<int64_t>(slope) * 512) / scale;
  if (v < -64 || v > 64) return false;
  *s = static_cast<int32_t>(v);
  return true;
}

struct Rotation {
  double alpha = 0.0, beta = 0.0;
  int64_t w1 = 0, h2 = 0, w3 = 0;
};

/* |trunc(floor((n - 0.5) x))|: the growth of a shear of n lines by factor x. */
int64_t growth(int64_t n, double x) {
  if (n <= 0) return 0;
  return std::llabs(static_cast<int64_t>(std::floor((static_cast<double>(n) - 0.5) * x)));
}

Rotation plan_rotation(int32_t s, int32_t height, int32_t width) {
  Rotation r;
  const double theta = std::atan2(static_cast<double>(s), 512.0);
  r.alpha = -std::tan(theta / 2.0);
  r.beta = std::sin(theta);
  r.w1 = width + growth(height, r.alpha);
  r.h2 = height + growth(r.w1, r.beta);
  r.w3 = r.w1 + growth(r.h2, r.alpha);
  return r;
}

/* Note 1: move and weight of every line of a shear. */
struct LineShift {
  int32_t k;
  int32_t w;
};

bool shift_table(int64_t lines, double x, LineShift **out) {
  const int64_t extra = growth(lines, x);
  const int64_t g = x < 0 ? extra : 0;
  auto *table = static_cast<LineShift *>(std::malloc(static_cast<size_t>(lines > 0 ? lines : 1) * sizeof(LineShift)));
  if (table == nullptr) return false;
  for (int64_t i = 0; i < lines; ++i) {
    const double p = (static_cast<double>(i) + 0.5) * x;
    const double m = std::floor(p);
    table[i].k = static_cast<int32_t>(static_cast<int64_t>(m) + g);
    table[i].w = static_cast<int32_t>((p - m) * 256.0);
  }
  *out = table;
  return true;
}

inline unsigned char blend(unsigned char v, unsigned char before, int w) {
  return static_cast<unsigned char>(before * w / 256 + v - v * w / 256);
}

/* Horizontal shear (note 1) of `lines` rows of `length` pixels, stride in bytes. */
template <int BPP>
bool shear_rows(unsigned char *image, int64_t stride, int64_t lines, int64_t length, double x) {
  LineShift *table = nullptr;
  if (!shift_table(lines, x, &table)) return false;
  const int64_t grown = length + growth(lines, x);
  for (int64_t i = 0; i < lines; ++i) {
    unsigned char *row = image + i * stride;
    const int64_t k = table[i].k;
    const int w = table[i].w;
    std::memset(row + (k + length) * BPP, kWhite, static_cast<size_t>((grown - k - length) * BPP));
    for (int64_t j = length - 1; j >= 1; --j) {
      unsigned char *out = row + (j + k) * BPP;
      const unsigned char *v = row + j * BPP;
      for (int c = BPP - 1; c >= 0; --c) out[c] = blend(v[c], v[c - BPP], w);
    }
    if (length > 0 && k > 0) std::memmove(row + k * BPP, row, BPP);
    std::memset(row, kWhite, static_cast<size_t>(k * BPP));
  }
  std::free(table);
  return true;
}

/* Vertical shear (note 1) of `lines` columns of `length` pixels, rows from the bottom up. */
template <int BPP>
bool shear_columns(unsigned char *image, int64_t stride, int64_t lines, int64_t length, double x) {
  LineShift *table = nullptr;
  if (!shift_table(lines, x, &table)) return false;
  const int64_t grown = length + growth(lines, x);
  for (int64_t r = grown - 1; r >= 0; --r) {
    unsigned char *out = image + r * stride;
    for (int64_t i = 0; i < lines; ++i) {
      const int64_t j = r - table[i].k;
      unsigned char *o = out + i * BPP;
      if (j < 0 || j >= length) {
        for (int c = 0; c < BPP; ++c) o[c] = kWhite;
      } else if (j > 0) {
        const unsigned char *v = image + j * stride + i * BPP;
        const unsigned char *before = v - stride;
        for (int c = 0; c < BPP; ++c) o[c] = blend(v[c], before[c], table[i].w);
      } else if (r != 0) {
        std::memcpy(o, image + i * BPP, BPP);
      }
    }
  }
  std::free(table);
  return true;
}

using ShearRoutine = bool (*)(unsigned char *, int64_t, int64_t, int64_t, double);

/* shear 1 .. shear 8: horizontal and vertical for 1, 2, 3 and 4 bytes per pixel. */
const ShearRoutine kShears[4][2] = {
    {shear_rows<1>, shear_columns<1>},
    {shear_rows<2>, shear_columns<2>},
    {shear_rows<3>, shear_columns<3>},
    {shear_rows<4>, shear_columns<4>},
};

void tell(SkewProgress progress, int32_t done) {
  if (progress != nullptr) progress(done, 4);
}

}  // namespace

extern "C" int rotation_output_size(int32_t slope, int32_t scale, int32_t height, int32_t width,
                                    int32_t *out_height, int32_t *out_width) {
  int32_t s = 0;
  if (height < 0 || width < 0 || !slope_512(slope, scale, &s)) return -1;
  const Rotation r = plan_rotation(s, height, width);
  if (r.h2 > INT32_MAX || r.w3 > INT32_MAX) return -1;
  if (out_height != nullptr) *out_height = static_cast<int32_t>(r.h2);
  if (out_width != nullptr) *out_width = static_cast<int32_t>(r.w3);
  return 0;
}

extern "C" int rotate_by_shears(int32_t slope, int32_t scale, int32_t bytes_per_pixel, unsigned char *image,
                                int32_t height, int32_t width, int32_t capacity_height, int32_t capacity_width,
                                SkewProgress progress) {
  int32_t s = 0;
  if (image == nullptr || bytes_per_pixel < 1 || bytes_per_pixel > 4 || !slope_512(slope, scale, &s)) return -1;
  if (height < 0 || width < 0 || height > capacity_height || width > capacity_width) return -1;
  const Rotation r = plan_rotation(s, height, width);
  if (r.w3 > capacity_width || r.h2 > capacity_height) return -1;

  const int64_t bpp = bytes_per_pixel;
  const int64_t stride = static_cast<int64_t>(capacity_width) * bpp;
  const int64_t packed = static_cast<int64_t>(width) * bpp;
  tell(progress, 0);
  for (int64_t y = height - 1; y >= 0; --y) {
    unsigned char *row = image + y * stride;
    std::memmove(row, image + y * packed, static_cast<size_t>(packed));
    std::memset(row + packed, 0, static_cast<size_t>(stride - packed));
  }
  std::memset(image + height * stride, 0, static_cast<size_t>((capacity_height - height) * stride));
  tell(progress, 1);

  const ShearRoutine horizontal = kShears[bpp - 1][0];
  const ShearRoutine vertical = kShears[bpp - 1][1];
  if (!horizontal(image, stride, height, width, r.alpha)) return -1;
  tell(progress, 2);
  if (!vertical(image, stride, r.w1, height, r.beta)) return -1;
  tell(progress, 3);
  if (!horizontal(image, stride, r.h2, r.w1, r.alpha)) return -1;

  const int64_t result = r.w3 * bpp;
  for (int64_t y = 0; y < r.h2; ++y) std::memmove(image + y * result, image + y * stride, static_cast<size_t>(result));
  tell(progress, 4);
  return 0;
}
