/*
 * glyph_normalize.cpp: size normalisation, thickening, thinning and straightening of character
 * images, and the run profile and cutting utilities of the classifier.
 *
 *   midpoint_distribution, scale_bitmap, normalise_to_group, thicken_medium, thicken_large,
 *   thin_and_straighten, slope_table, row_profile, cut_columns, rows_extent, columns_extent,
 *   crop_columns_to_black
 *
 * Notes
 *  1. Rows are arrays of 32-bit words, pixel x at bit 31 - (x mod 32) of word x / 32. For a row
 *     word, x >> 1 gives every pixel the value of its left neighbour and x << 1 that of its right
 *     neighbour; the multi-word forms carry the bit across word boundaries.
 *  2. Scaling reduces a direction in which the source is longer by grouping its pixels with the
 *     midpoint distribution (so groups differ in size by at most one) and thresholding the black
 *     count of every block of grouped pixels; a reduced image is cut to its ink. A direction that
 *     is not reduced is stretched by repeating pixels, again by the midpoint distribution, so that
 *     every source pixel becomes a block of equal pixels.
 *  3. The smoothing of thin_and_straighten fills a white pixel whose two horizontal neighbours are
 *     black when one of those neighbours belongs to a short vertical black piece: it is black
 *     together with the pixel below it, or with the two above it. That closes the one-pixel
 *     notches that thinning opens in strokes; it only adds black and cannot change a solid area.
 *  4. Straightening shears row k by shift_k, a digital line of slope g / 40 (g from the slope
 *     table); for a positive slope index the shifts grow from the top row down, for a negative one
 *     from the bottom row up. The width of the sheared image is measured from the row profile
 *     (rows without black take no part). The narrowest width wins; a wider one ends the search.
 *  5. Where a reduction takes fewer than twice as many pixels into a block in either direction,
 *     the threshold of note 2 is one black pixel: a block is black when any of its pixels is. The
 *     classifier's groups reduce most character images so (a letter of 31 to 59 rows into 30),
 *     and there the rows of a group are joined word by word and each run of black pixels of the
 *     union marks the column groups it spans, in place of counting every black pixel of every
 *     row; the image is the same.
 */
#include "engine/recognition/glyph_normalize.h"

#include <algorithm>
#include <cstring>

#include "imaging/imaging_error.h"

namespace {

constexpr int kMaxSide = GLYPH_MAX_SIDE - 1;
constexpr int kMaxRowWords = (kMaxSide + 31) / 32;  // 8 words for 255 pixels

int report(int code) {
  imaging_error(GLYPH_MODULE, GLYPH_SEVERITY, code);
  return -1;
}

inline bool pixel(const uint32_t *row, int x) { return (row[x >> 5] >> (31 - (x & 31))) & 1u; }
inline void set_pixel(uint32_t *row, int x) { row[x >> 5] |= 0x80000000u >> (x & 31); }

// Pixels from .. to - 1 of a 32-pixel word as a mask (0 <= from, to <= 32).
inline uint32_t span_bits(int from, int to) {
  if (to <= from) return 0;
  const uint32_t high = 0xFFFFFFFFu >> from;
  return to == 32 ? high : high & ~(0xFFFFFFFFu >> to);
}

// Calls f(first, end) for every run of black pixels [first, end) of a word, from the left.
template <typename F>
inline void for_each_run(uint32_t v, F f) {
  while (v != 0) {
    const int first = __builtin_clz(v);
    const uint32_t rest = ~(v << first);
    const int end = first + (rest == 0 ? 32 : __builtin_clz(rest));
    f(first, end);
    v = end >= 32 ? 0u : v & (0xFFFFFFFFu >> end);
  }
}

// Sets pixels from .. from + length - 1 of a row.
void set_run(uint32_t *row, int from, int length) {
  for (int x = from; x < from + length;) {
    const int bit = x & 31;
    const int take = std::min(32 - bit, from + length - x);
    const uint32_t mask = take == 32 ? 0xFFFFFFFFu : ((0xFFFFFFFFu >> (32 - take)) << (32 - bit - take));
    row[x >> 5] |= mask;
    x += take;
  }
}

// The 32 pixels of a row starting at pixel x (pixels past the row's words read white).
inline uint32_t fetch32(const uint32_t *row, int words, int x) {
  const int k = x >> 5, bit = x & 31;
  const uint32_t first = k < words ? row[k] : 0;
  if (bit == 0) return first;
  const uint32_t second = k + 1 < words ? row[k + 1] : 0;
  return (first << bit) | (second >> (32 - bit));
}

// The mask of the first `width` pixels of word k of a row.
inline uint32_t width_mask(int width, int k) {
  const int left = width - 32 * k;
  if (left >= 32) return 0xFFFFFFFFu;
  if (left <= 0) return 0;
  return ~(0xFFFFFFFFu >> left);
}

// Copies pixels first .. first + width - 1 of every row into left-aligned rows of words(width).
void copy_columns(const uint32_t *src, int src_words, int rows, int first, int width, uint32_t *dst) {
  const int dw = glyph_words(width);
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < dw; ++k) dst[r * dw + k] = fetch32(src + r * src_words, src_words, first + 32 * k) & width_mask(width, k);
}

// Multi-word neighbour moves (note 1): each pixel takes its left (right) neighbour's value.
inline void from_left(const uint32_t *row, int words, uint32_t *out) {
  for (int k = words - 1; k >= 0; --k) out[k] = (row[k] >> 1) | (k > 0 ? row[k - 1] << 31 : 0u);
}
inline void from_right(const uint32_t *row, int words, uint32_t *out) {
  for (int k = 0; k < words; ++k) out[k] = (row[k] << 1) | (k + 1 < words ? row[k + 1] >> 31 : 0u);
}

int bit_count(const uint32_t *words, int count) {
  int n = 0;
  for (int i = 0; i < count; ++i) n += __builtin_popcount(words[i]);
  return n;
}

}  // namespace

extern "C" {

int midpoint_distribution(int units, int cells, int *out) {
  if (out == nullptr || units < 0 || cells < 1) return -1;
  const int q = units / cells, r = units % cells;
  int error = r - cells;
  for (int i = 0; i < cells; ++i) {
    if (error >= 0) {
      out[i] = q + 1;
      error += 2 * r - 2 * cells;
    } else {
      out[i] = q;
      error += 2 * r;
    }
  }
  return 0;
}

int scale_bitmap(uint32_t *source, int n, int w, uint32_t *dest, int H, int W) {
  if (source == nullptr || dest == nullptr || n <= 0 || w <= 0 || n > kMaxSide || w > kMaxSide || H <= 0 ||
      W <= 0 || H > kMaxSide || W > kMaxSide)
    return -1;
  const int sw = glyph_words(w), dw = glyph_words(W);
  std::memset(dest, 0, sizeof(uint32_t) * H * dw);
  if (n == H && w == W) {
    copy_columns(source, sw, n, 0, w, dest);
    return 0;
  }

  // The image to stretch: the source itself, or the cut reduced image in `cut`.
  const uint32_t *image = source;
  int rows = n, cols = w, words = sw;
  uint32_t cut[kMaxSide * kMaxRowWords];

  const bool reduce_cols = w > W, reduce_rows = n > H;
  if (reduce_cols || reduce_rows) {
    // Note 2: column groups and row groups, then the black count of every block.
    int col_group[kMaxSide], row_size[kMaxSide];
    int groups = w;
    if (reduce_cols) {
      int size[kMaxSide];
      midpoint_distribution(w, W, size);
      for (int g = 0, x = 0; g < W; ++g)
        for (int i = 0; i < size[g]; ++i) col_group[x++] = g;
      groups = W;
    } else {
      for (int x = 0; x < w; ++x) col_group[x] = x;
    }
    int row_groups = n;
    if (reduce_rows) {
      midpoint_distribution(n, H, row_size);
      row_groups = H;
    } else {
      for (int r = 0; r < n; ++r) row_size[r] = 1;
    }
    const int e = reduce_cols ? w / W : 1, d = reduce_rows ? n / H : 1;
    const int need = (e + d) / 2;
    const int rw = glyph_words(groups);
    uint32_t reduced[kMaxSide * kMaxRowWords];
    std::memset(reduced, 0, sizeof(uint32_t) * row_groups * rw);
    int count[kMaxSide];
    if (need <= 1) {
      // Note 5: one black pixel makes a block black, so a row group is the union of its rows,
      // and a column group is black where any of its columns is.
      uint32_t any[kMaxRowWords];
      for (int g = 0, r = 0; g < row_groups; ++g) {
        std::fill(any, any + sw, 0u);
        for (int i = 0; i < row_size[g]; ++i, ++r) {
          const uint32_t *row = source + r * sw;
          for (int k = 0; k < sw; ++k) any[k] |= row[k];
        }
        for (int k = 0; k < sw; ++k) any[k] &= width_mask(w, k);
        uint32_t *out = reduced + g * rw;
        if (!reduce_cols) {
          std::copy(any, any + sw, out);
          continue;
        }
        if (rw == 1) {
          // A run of columns covers the column groups from its first column's to its last's.
          uint32_t o = 0;
          for (int k = 0; k < sw; ++k)
            for_each_run(any[k], [&](int first, int end) {
              o |= span_bits(col_group[32 * k + first], col_group[32 * k + end - 1] + 1);
            });
          out[0] = o;
        } else {
          for (int k = 0; k < sw; ++k)
            for (uint32_t v = any[k]; v != 0; v &= v - 1) set_pixel(out, col_group[32 * k + 31 - __builtin_ctz(v)]);
        }
      }
    }
    for (int g = 0, r = 0; g < row_groups && need > 1; ++g) {
      std::fill(count, count + groups, 0);
      for (int i = 0; i < row_size[g]; ++i, ++r) {
        const uint32_t *row = source + r * sw;
        for (int k = 0; k < sw; ++k) {
          uint32_t v = row[k] & width_mask(w, k);
          while (v != 0) {
            const int bit = __builtin_clz(v);
            ++count[col_group[32 * k + bit]];
            v &= ~(0x80000000u >> bit);
          }
        }
      }
      for (int c = 0; c < groups; ++c)
        if (count[c] >= need) set_pixel(reduced + g * rw, c);
    }
    int top = 0, bottom = 0, left = 0, right = 0;
    if (rows_extent(reduced, row_groups, groups, &top, &bottom) == nullptr) return 0;  // no ink: white
    columns_extent(reduced + top * rw, bottom - top, groups, &left, &right);
    rows = bottom - top;
    cols = right - left;
    words = glyph_words(cols);
    copy_columns(reduced + top * rw, rw, rows, left, cols, cut);
    if (reduce_cols && reduce_rows) {
      copy_columns(cut, words, rows, 0, cols, dest);  // at the top left, the rest white
      return 0;
    }
    image = cut;
  }

  // Stretch: every pixel becomes a block of repeated pixels.
  int col_rep[kMaxSide], row_rep[kMaxSide];
  midpoint_distribution(W, cols, col_rep);
  if (rows <= H) {
    midpoint_distribution(H, rows, row_rep);
  } else {
    for (int r = 0; r < rows; ++r) row_rep[r] = 1;  // a count above H is kept; rows past H are dropped
  }
  // Rows of one word both sides (a group is at most 32 wide): source pixel x becomes output
  // pixels at[x] .. at[x + 1] - 1, so a run of black source pixels becomes one run of output.
  int at[33];
  const bool one_word = words == 1 && dw == 1;
  if (one_word) {
    at[0] = 0;
    for (int x = 0; x < cols; ++x) at[x + 1] = at[x] + col_rep[x];
  }
  int out = 0;
  for (int r = 0; r < rows && out < H; ++r) {
    if (row_rep[r] == 0) continue;
    uint32_t *first = dest + out * dw;
    const uint32_t *row = image + r * words;
    if (one_word) {
      uint32_t o = 0;
      for_each_run(row[0] & width_mask(cols, 0), [&](int a, int b) { o |= span_bits(at[a], at[b]); });
      first[0] = o;
    } else {
      for (int x = 0, at = 0; x < cols; at += col_rep[x], ++x)
        if (col_rep[x] != 0 && pixel(row, x)) set_run(first, at, col_rep[x]);
    }
    for (int i = 1; i < row_rep[r] && out + i < H; ++i) std::memcpy(first + i * dw, first, sizeof(uint32_t) * dw);
    out += row_rep[r];
  }
  return 0;
}

int normalise_to_group(const uint32_t *bitmap, int h, int w, uint32_t *dest, int H, int W) {
  if (bitmap == nullptr || dest == nullptr || h <= 0 || w <= 0 || H <= 0 || W <= 0) return report(GLYPH_ERR_SCALE);
  // The working copy holds GLYPH_WORK_WORDS words: a larger image is refused, never copied past it.
  if (static_cast<long>(h) * glyph_words(w) > GLYPH_WORK_WORDS) return report(GLYPH_ERR_SCALE);
  uint32_t work[GLYPH_WORK_WORDS];
  std::memcpy(work, bitmap, sizeof(uint32_t) * h * glyph_words(w));
  if (scale_bitmap(work, h, w, dest, H, W) != 0) return report(GLYPH_ERR_SCALE);
  if (H <= 12 && W <= 12) return 0;
  if (H > 20 || W > 16) thicken_large(dest, H, W);
  else thicken_medium(dest, H, W);
  return 0;
}

int thicken_medium(uint32_t *image, int H, int W) {
  if (image == nullptr || H <= 0 || W <= 0 || W > 30 || H >= GLYPH_MAX_SIDE) return -1;
  const uint32_t keep = width_mask(W, 0);
  uint32_t add[GLYPH_MAX_SIDE];
  std::fill(add, add + H, 0u);  // only the image's rows are used
  for (int r = 0; r < H; ++r) {
    const uint32_t x = image[r] & keep;
    const uint32_t up = r > 0 ? image[r - 1] & keep : 0u, down = r + 1 < H ? image[r + 1] & keep : 0u;
    // Horizontal runs of one pixel: the pixel to the left joins (to the right in the first column).
    const uint32_t single = x & ~(x >> 1) & ~(x << 1);
    add[r] |= ((single & 0x7FFFFFFFu) << 1) | ((single & 0x80000000u) >> 1);
    // Vertical runs of one pixel: the pixel below joins (above in the last row).
    const uint32_t vsingle = x & ~up & ~down;
    if (r + 1 < H) add[r + 1] |= vsingle;
    else if (r > 0) add[r - 1] |= vsingle;
  }
  for (int r = 0; r < H; ++r) image[r] |= add[r] & keep;
  return 0;
}

int thicken_large(uint32_t *image, int H, int W) {
  if (image == nullptr || H <= 0 || W <= 0 || W > 30 || H >= GLYPH_MAX_SIDE) return -1;
  const uint32_t keep = width_mask(W, 0);
  const uint32_t first_col = 0x80000000u, last_col = 0x80000000u >> (W - 1);
  const uint32_t first_three = W >= 3 ? 0xE0000000u : keep;
  const uint32_t last_three = W >= 3 ? (0xE0000000u >> (W - 3)) : keep;
  uint32_t add[GLYPH_MAX_SIDE];
  std::fill(add, add + H, 0u);  // only the image's rows are used
  auto row = [&](int r) { return r >= 0 && r < H ? image[r] & keep : 0u; };
  auto centre = [&](int r) { return row(r) & row(r - 1) & row(r + 1); };  // vertical run of three or more
  for (int r = 0; r < H; ++r) {
    const uint32_t x = row(r);
    // Horizontal: pixels that no run of three covers, extended around each short run's rightmost pixel.
    const uint32_t hc = x & (x >> 1) & (x << 1);
    const uint32_t hshort = x & ~(hc | (hc >> 1) | (hc << 1));
    const uint32_t rightmost = hshort & ~(x << 1);
    const uint32_t mid = rightmost & ~first_col & ~last_col;
    add[r] |= mid | (mid << 1) | (mid >> 1);
    if (rightmost & first_col) add[r] |= first_three;
    if (rightmost & last_col) add[r] |= last_three;
    // Vertical: the same around each short run's lowest pixel.
    const uint32_t vshort = x & ~(centre(r) | centre(r - 1) | centre(r + 1));
    const uint32_t lowest = vshort & ~row(r + 1);
    if (lowest == 0) continue;
    int from = r - 1;
    if (H < 3) from = 0;
    else if (r == 0) from = 0;
    else if (r == H - 1) from = H - 3;
    for (int i = from; i < from + 3 && i < H; ++i) add[i] |= lowest;
  }
  for (int r = 0; r < H; ++r) image[r] |= add[r] & keep;
  return 0;
}

const int *slope_table(void) {
  static const int kSlopes[GLYPH_SLOPES] = {0,  1,  1,  2,  3,  3,  4,  5,  6,  6,  7,  8,  9,  9,  10, 11,
                                            11, 12, 13, 14, 15, 15, 16, 17, 18, 19, 20, 20, 21, 22, 23, 24,
                                            25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 39, 40};
  return kSlopes;
}

}  // extern "C"

namespace {

// A plane of thin_and_straighten: the padded image, GLYPH_PLANE_WORDS words at most.
struct Plane {
  int rows = 0, words = 0;
  uint32_t bits[GLYPH_PLANE_WORDS] = {};
  uint32_t *row(int r) { return bits + r * words; }
  const uint32_t *row(int r) const { return bits + r * words; }
};

// Note 3: fills white pixels between two black ones beside a short vertical piece.
void smooth(Plane &p) {
  Plane out = p;
  const int nw = p.words;
  uint32_t lx[kMaxRowWords + 2], rx[kMaxRowWords + 2], v[kMaxRowWords + 2], lv[kMaxRowWords + 2], rv[kMaxRowWords + 2];
  auto at = [&](int r, int k) { return r >= 0 && r < p.rows ? p.row(r)[k] : 0u; };
  for (int r = 0; r < p.rows; ++r) {
    const uint32_t *x = p.row(r);
    from_left(x, nw, lx);
    from_right(x, nw, rx);
    for (int k = 0; k < nw; ++k) v[k] = (x[k] & at(r + 1, k)) | (x[k] & at(r - 1, k) & at(r - 2, k));
    from_left(v, nw, lv);
    from_right(v, nw, rv);
    for (int k = 0; k < nw; ++k) out.row(r)[k] |= lx[k] & rx[k] & ~x[k] & (lv[k] | rv[k]);
  }
  p = out;
}

// The pixels that survive an erosion: by the 3 x 3 square (square = true) or by the cross.
void erode(const Plane &p, bool square, Plane &out) {
  out.rows = p.rows;
  out.words = p.words;
  const int nw = p.words;
  uint32_t lx[kMaxRowWords + 2], rx[kMaxRowWords + 2];
  uint32_t h3[3][kMaxRowWords + 2];  // rows r - 1, r, r + 1 with both horizontal neighbours
  for (int r = 0; r < p.rows; ++r) {
    for (int i = 0; i < 3; ++i) {
      const int rr = r - 1 + i;
      if (rr < 0 || rr >= p.rows) {
        for (int k = 0; k < nw; ++k) h3[i][k] = 0;
        continue;
      }
      const uint32_t *x = p.row(rr);
      from_left(x, nw, lx);
      from_right(x, nw, rx);
      for (int k = 0; k < nw; ++k) h3[i][k] = square || i == 1 ? x[k] & lx[k] & rx[k] : x[k];
    }
    for (int k = 0; k < nw; ++k) out.row(r)[k] = h3[0][k] & h3[1][k] & h3[2][k];
  }
}

// The shifts of a slope index (note 4).
void slope_shifts(int s, int rows, int *shift) {
  const int g = slope_table()[s < 0 ? -s : s];
  int acc = 2 * g - 40, value = 0;
  for (int i = 0; i < rows; ++i) {
    const int k = s > 0 ? i : rows - 1 - i;
    if (i > 0) {
      if (acc > 0) {
        ++value;
        acc += 2 * g - 80;
      } else {
        acc += 2 * g;
      }
    }
    shift[k] = value;
  }
}

// The width of the sheared image and its smallest left edge, over the rows with black.
int sheared_width(int rows, int width, const int *counts, const int *left, const int *right, const int *shift,
                  int *min_left) {
  int lo = 1 << 30, hi = -(1 << 30);
  for (int k = 0; k < rows; ++k) {
    if (counts[k] == 0) continue;
    lo = std::min(lo, left[k] + shift[k]);
    hi = std::max(hi, width + shift[k] - right[k]);
  }
  *min_left = lo;
  return hi - lo;
}

}  // namespace

extern "C" {

int thin_and_straighten(const uint32_t *bitmap, int h, int w, uint32_t *dest, int *h2, int *w2) {
  if (bitmap == nullptr || dest == nullptr || h2 == nullptr || w2 == nullptr || h <= 0 || w <= 0)
    return report(GLYPH_ERR_THIN);
  // 1. Pad by one white row and column on every side; the padded image must fit a plane.
  Plane p;
  p.rows = h + 2;
  p.words = glyph_words(w + 2);
  if (w + 2 > kMaxSide || static_cast<long>(p.rows) * p.words > GLYPH_PLANE_WORDS) return report(GLYPH_ERR_THIN);
  const int sw = glyph_words(w);
  for (int r = 0; r < h; ++r) {
    const uint32_t *src = bitmap + r * sw;
    for (int x = 0; x < w; ++x)
      if (pixel(src, x)) set_pixel(p.row(r + 1), x + 1);
  }
  const int total = p.rows * p.words;
  if (bit_count(p.bits, total) == 0) {
    std::memcpy(dest, bitmap, sizeof(uint32_t) * h * sw);
    *h2 = h;
    *w2 = w;
    return 0;
  }

  // 2-3. Smooth; thin bold strokes by the cross at most twice.
  smooth(p);
  for (int pass = 0; pass < 2; ++pass) {
    Plane inner;
    erode(p, true, inner);
    const long b = bit_count(p.bits, total), e = bit_count(inner.bits, total);
    if (!(b > e && e * 256 / (b - e) >= 257)) break;
    Plane thinned;
    erode(p, false, thinned);
    p = thinned;
    smooth(p);
  }

  // 4. Cut to the black rows and columns.
  int top = 0, bottom = 0, left = 0, right = 0;
  if (rows_extent(p.bits, p.rows, w + 2, &top, &bottom) == nullptr ||
      columns_extent(p.bits, p.rows, w + 2, &left, &right) != 0)
    return report(GLYPH_ERR_THIN);
  const int rows = bottom - top, width = right - left, cw = glyph_words(width);
  uint32_t cut[GLYPH_PLANE_WORDS];
  copy_columns(p.row(top), p.words, rows, left, width, cut);

  // 5. Straighten by the slope that gives the narrowest image.
  int counts[GLYPH_PLANE_WORDS], lefts[GLYPH_PLANE_WORDS], rights[GLYPH_PLANE_WORDS];
  if (row_profile(cut, 0, rows, 0, width, cw, counts, nullptr, lefts, rights) != 0) return report(GLYPH_ERR_THIN);
  int shift[GLYPH_PLANE_WORDS];
  int best_slope = 0, best_width = width, min_left = 0;
  for (int sign : {1, -1}) {
    for (int step = 6; step <= 36; step += 6) {
      if (step - (best_slope < 0 ? -best_slope : best_slope) > 12) break;
      slope_shifts(sign * step, rows, shift);
      const int sheared = sheared_width(rows, width, counts, lefts, rights, shift, &min_left);
      if (sheared < best_width) {
        best_width = sheared;
        best_slope = sign * step;
      } else if (sheared > best_width) {
        break;
      }
    }
    if (best_slope != 0) break;  // a positive slope narrowed it: the negative ones are not tried
  }

  const int out_words = glyph_words(best_width);
  std::memset(dest, 0, sizeof(uint32_t) * rows * out_words);
  if (best_slope == 0) {
    std::memcpy(dest, cut, sizeof(uint32_t) * rows * cw);
  } else {
    slope_shifts(best_slope, rows, shift);
    sheared_width(rows, width, counts, lefts, rights, shift, &min_left);
    for (int k = 0; k < rows; ++k) {
      const int move = shift[k] - min_left;
      for (int x = 0; x < width; ++x)
        if (pixel(cut + k * cw, x)) set_pixel(dest + k * out_words, x + move);
    }
  }
  *h2 = rows;
  *w2 = best_width;
  return 0;
}

int row_profile(const uint32_t *bitmap, int first_row, int end_row, int first_col, int end_col, int words_per_row,
                int *counts, int *runs, int *left_runs, int *right_runs) {
  if (bitmap == nullptr || first_row < 0 || end_row < first_row || first_col < 0 || end_col < first_col ||
      words_per_row <= 0 || end_col > 32 * words_per_row)
    return -1;
  const int span = end_col - first_col;
  for (int r = first_row; r < end_row; ++r) {
    const uint32_t *row = bitmap + r * words_per_row;
    int count = 0, run_count = 0, first_black = -1, last_black = -1;
    bool previous = false;
    for (int k = 0; k * 32 < span; ++k) {
      uint32_t v = fetch32(row, words_per_row, first_col + 32 * k) & width_mask(span, k);
      if (v == 0) {
        previous = false;
        continue;
      }
      count += __builtin_popcount(v);
      // Runs start where a black pixel has a white (or no) left neighbour.
      const uint32_t starts = v & ~((v >> 1) | (previous ? 0x80000000u : 0u));
      run_count += __builtin_popcount(starts);
      if (first_black < 0) first_black = 32 * k + __builtin_clz(v);
      last_black = 32 * k + 31 - __builtin_ctz(v);
      previous = (v & 1u) != 0 && 32 * (k + 1) < span;
    }
    const int i = r - first_row;
    if (counts != nullptr) counts[i] = count;
    if (runs != nullptr) runs[i] = run_count;
    if (left_runs != nullptr) left_runs[i] = first_black < 0 ? span : first_black;
    if (right_runs != nullptr) right_runs[i] = first_black < 0 ? span : span - 1 - last_black;
  }
  return 0;
}

uint32_t *cut_columns(int first, int end, const uint32_t *bitmap, int rows, int width, uint32_t *dest, int *top,
                      int *bottom, int *new_width) {
  if (top != nullptr) *top = 0;
  if (bottom != nullptr) *bottom = 0;
  if (bitmap == nullptr || dest == nullptr || top == nullptr || bottom == nullptr || new_width == nullptr ||
      rows <= 0 || first < 0 || end <= first || end > width)
    return nullptr;
  *new_width = end - first;
  copy_columns(bitmap, glyph_words(width), rows, first, end - first, dest);
  const uint32_t *found = rows_extent(dest, rows, end - first, top, bottom);
  return found == nullptr ? nullptr : dest + *top * glyph_words(end - first);
}

const uint32_t *rows_extent(const uint32_t *bitmap, int rows, int width, int *top, int *bottom) {
  if (top != nullptr) *top = 0;
  if (bottom != nullptr) *bottom = 0;
  if (bitmap == nullptr || top == nullptr || bottom == nullptr || rows <= 0 || width <= 0) return nullptr;
  const int nw = glyph_words(width);
  int first = -1, last = -1;
  for (int r = 0; r < rows; ++r) {
    bool black = false;
    for (int k = 0; k < nw && !black; ++k) black = (bitmap[r * nw + k] & width_mask(width, k)) != 0;
    if (!black) continue;
    if (first < 0) first = r;
    last = r;
  }
  if (first < 0) return nullptr;
  *top = first;
  *bottom = last + 1;
  return bitmap + first * nw;
}

int columns_extent(const uint32_t *bitmap, int rows, int width, int *left, int *right) {
  if (left != nullptr) *left = 0;
  if (right != nullptr) *right = 0;
  if (bitmap == nullptr || left == nullptr || right == nullptr || rows <= 0 || width <= 0) return -1;
  const int nw = glyph_words(width);
  int lo = -1, hi = -1;
  for (int k = 0; k < nw; ++k) {
    uint32_t v = 0;
    for (int r = 0; r < rows; ++r) v |= bitmap[r * nw + k];
    v &= width_mask(width, k);
    if (v == 0) continue;
    if (lo < 0) lo = 32 * k + __builtin_clz(v);
    hi = 32 * k + 31 - __builtin_ctz(v);
  }
  if (lo < 0) return -1;
  *left = lo;
  *right = hi + 1;
  return 0;
}

const uint32_t *crop_columns_to_black(const uint32_t *bitmap, int rows, int width, uint32_t *dest, int *left,
                                      int *right) {
  if (bitmap == nullptr || dest == nullptr || left == nullptr || right == nullptr) return nullptr;
  if (columns_extent(bitmap, rows, width, left, right) != 0) return nullptr;
  if (*left == 0 && *right == width) return bitmap;
  int top = 0, bottom = 0, cut_width = 0;
  const uint32_t *first = cut_columns(*left, *right, bitmap, rows, width, dest, &top, &bottom, &cut_width);
  return first == dest ? dest : nullptr;
}

}  // extern "C"
