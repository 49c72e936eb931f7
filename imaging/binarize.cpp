/*
 * binarize.cpp: grey and colour pages to bilevel.
 *
 *   binarize_page, binarize_adaptive, binarize_fixed, binarize_create, binarize_destroy,
 *   binarize_set_*, binarize_image, binarize_image_fixed, binarize_upscaled, binarize_grey_row
 *   Internals: weighted_grey (colour rows to grey), smooth_row, row_stats, tile_thresholds,
 *   fill_surface, pack_row, pack_row_tiles, tile_span, interpolated_row, stream_rows, adaptive, fixed
 *
 * Notes
 *  1. Adaptive method. The area is read twice. The first pass builds a threshold surface with one
 *     byte per 4 x 4 tile from edge statistics; the second thresholds every pixel with a value
 *     interpolated between the tiles around it (note 7). Only three rows, three tile rows of
 *     statistics, the 1/16-size surfaces, a row of thresholds and a row of flags are held (and
 *     the area's rows, note 6).
 *  2. Edge pixels. A pixel (not in the first or last column) is an edge pixel when the range of
 *     its 3 x 3 neighbourhood reaches the contrast threshold and one of its four directional
 *     gradients (right minus left column, lower minus upper row, and the two diagonal halves)
 *     reaches 3 x the edge threshold. Each tile sums, over its edge pixels, the neighbourhood
 *     minima and maxima and their squares, and over all its pixels the grey values.
 *  3. Tile thresholds. With K = (H - 1) / 4 (or (H - 2) / 4 with smoothing, which reads one row
 *     further ahead) tile rows are filled from rows 0 .. 4K - 1, and thresholds are computed for
 *     tile rows 1 .. K - 2 and tile columns 1 .. tw - 2 from the tile and its eight neighbours:
 *     the mean of the average minimum and maximum, moved by the deviation factor times their
 *     standard deviations. Every row this needs lies inside the area, so the reader is never
 *     asked for a row beyond it; an area too small to have such a tile is not read in this pass.
 *     A tile without edge pixels that is dark on average gets the default threshold in a second
 *     surface.
 *  4. Filling a surface. Tiles without a value take the largest value of their 3 x 3 block (rows
 *     1 .. th - 2), then the rest are set to 255 and lowered to the smallest value reachable
 *     through a forward and a backward pass. The final threshold is the larger of the two
 *     surfaces, raised to the floor.
 *  5. Up-scaling. The whole area is held as grey, doubled d times in place (working from the last
 *     row upward, each row from its right end, so no unread value is overwritten) by linear
 *     interpolation, and thresholded with one level: the fixed one or Otsu's. A page that is more
 *     than half darker than the level is taken as white on black and inverted.
 *  6. Without a grey cap both passes read the same rows, smoothed the same way: when a block of
 *     the area's size can be had, the first pass reads every row of the area and keeps them, and
 *     the second thresholds the kept rows instead of reading and smoothing the page again (the
 *     reading and smoothing were half of the conversion). Without that block, or with a cap,
 *     the rows are read twice as note 1 says.
 *  7. A pixel's threshold is interpolated bilinearly between the values of the four tiles whose
 *     centres surround it, in 64ths, rather than taken from its own tile alone: with one value
 *     per tile, the edge pixels of a stroke that crossed a tile border met a step in the
 *     threshold, so a full stop of 3 x 3 pixels lost or kept a row by where the print fell on the
 *     4-pixel grid (a stop read as a comma on one page and as a stop one pixel lower). Inside a
 *     tile area of one value the result is the same as before.
 */
#include "imaging/binarize.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int kMaxBlocks = 18;

/* The blocks of one call, released together through the caller's free callback. */
class Blocks {
 public:
  Blocks(BinarizeAlloc alloc, BinarizeFree free) : alloc_(alloc), free_(free) {}
  ~Blocks() {
    for (int i = n_ - 1; i >= 0; --i) free_(list_[i]);
  }
  Blocks(const Blocks &) = delete;
  Blocks &operator=(const Blocks &) = delete;
  template <typename T = unsigned char>
  T *get(size_t bytes) {
    if (n_ == kMaxBlocks) return nullptr;
    void *p = alloc_(bytes);
    if (p != nullptr) list_[n_++] = p;
    return static_cast<T *>(p);
  }

 private:
  BinarizeAlloc alloc_;
  BinarizeFree free_;
  void *list_[kMaxBlocks] = {};
  int n_ = 0;
};

struct Area {
  int kind, row_width, x0, x1, y0, y1;
  int w() const { return x1 - x0; }
  int h() const { return y1 - y0; }
  int bpp() const { return kind == BINARIZE_GREY ? 1 : 3; }
  size_t row_bytes() const { return static_cast<size_t>(row_width) * bpp(); }
};

bool area_ok(const Area &a) {
  return a.x0 >= 0 && a.x1 >= 0 && a.y0 >= 0 && a.y1 >= 0 && a.row_width > 0 && a.x1 > a.x0 &&
         a.y1 > a.y0 && a.x1 <= a.row_width &&
         (a.kind == BINARIZE_GREY || a.kind == BINARIZE_BGR || a.kind == BINARIZE_RGB);
}

inline size_t out_stride(int64_t w) { return static_cast<size_t>((w + 31) / 32 * 4); }

/* Grey values of n pixels of three channels, weighted 299 / 587 / 114 in 1/1000 by the first
 * channel's weight `first` and the third's `third`: sum / 1000 taken as (sum / 8) / 125 by a
 * multiplication, exact for every sum up to 255,000. */
__attribute__((target_clones("avx2", "default"))) void weighted_grey(const unsigned char *__restrict px, int n,
                                                                     unsigned first, unsigned third,
                                                                     unsigned char *__restrict out) {
  for (int x = 0; x < n; ++x) {
    const unsigned sum = first * px[3 * x] + 587u * px[3 * x + 1] + third * px[3 * x + 2];
    out[x] = static_cast<unsigned char>(((sum >> 3) * 33555u) >> 22);
  }
}

constexpr int kGreyPiece = 256;  // pixels converted at a time

/* Delivers the rows of the area in order as grey values at the start of the caller's buffer. */
class GreyRows {
 public:
  GreyRows(RowReader reader, void *source, const Area &a, int cap)
      : reader_(reader), source_(source), a_(a), cap_(cap) {}

  void read(unsigned char *buf) {
    if (next_ == 0) {
      reader_(source_, 0, buf);
      for (int k = 0; k < a_.y0; ++k) reader_(source_, 1, buf);  // rows before the area
    } else {
      reader_(source_, 1, buf);
    }
    ++next_;
    const int w = a_.w();
    if (a_.kind == BINARIZE_GREY) {
      if (a_.x0 > 0) std::memmove(buf, buf + a_.x0, static_cast<size_t>(w));
    } else {
      // In pieces through a copy, so that the grey values written at the row's start never
      // overwrite colour values still to be read, and the loop runs as vector instructions.
      const bool rgb = a_.kind == BINARIZE_RGB;
      unsigned char piece[3 * kGreyPiece];
      for (int x = 0; x < w; x += kGreyPiece) {
        const int n = std::min(kGreyPiece, w - x);
        std::memcpy(piece, buf + static_cast<size_t>(a_.x0 + x) * 3, static_cast<size_t>(n) * 3);
        weighted_grey(piece, n, rgb ? 299u : 114u, rgb ? 114u : 299u, buf + x);
      }
    }
    if (cap_ != 0) {
      const unsigned char top = static_cast<unsigned char>(255 - cap_);
      for (int x = 0; x < w; ++x) {
        if (buf[x] > top) buf[x] = top;
      }
    }
  }

 private:
  RowReader reader_;
  void *source_;
  Area a_;
  int cap_;
  int next_ = 0;
};

/* Division by a weight sum d of smooth_row (9 to 264) as a 32-bit multiplication: exact for the
 * numerators it divides, up to 255 x d (checked for every d at each quotient's ends), whose
 * products stay below 2^32. */
struct Divider {
  uint32_t magic;
  explicit Divider(unsigned d) : magic(((uint32_t{1} << 24) + d - 1) / d) {}
  unsigned operator()(unsigned n) const { return (n * magic) >> 24; }
};

/* 3 x 3 smoothing of row `cur` with centre weight 256 - s (the row itself stands in for a missing
 * row above or below). `colsum` holds w values of scratch. */
__attribute__((target_clones("avx2", "default"))) void smooth_row(const unsigned char *up, const unsigned char *cur,
                                                                  const unsigned char *dn, unsigned char *out, int w,
                                                                  int s, uint16_t *colsum) {
  const unsigned b = 256u - static_cast<unsigned>(s);
  const Divider div(b + 8);
  if (w == 1) {
    out[0] = static_cast<unsigned char>(div((b + 6) * cur[0] + up[0] + dn[0]));
    return;
  }
  for (int x = 0; x < w; ++x) colsum[x] = static_cast<uint16_t>(up[x] + cur[x] + dn[x]);
  out[0] = static_cast<unsigned char>(div((b + 3) * cur[0] + up[0] + up[1] + cur[1] + dn[0] + dn[1]));
  const unsigned centre = b - 1;  // the column sums hold the centre once already
  for (int x = 1; x < w - 1; ++x) {
    const unsigned sum = static_cast<unsigned>(colsum[x - 1]) + colsum[x] + colsum[x + 1];
    out[x] = static_cast<unsigned char>(div(centre * cur[x] + sum));
  }
  const int l = w - 1;
  out[l] = static_cast<unsigned char>(div((b + 3) * cur[l] + up[l - 1] + up[l] + cur[l - 1] + dn[l - 1] + dn[l]));
}

struct TileStats {
  int32_t sum_min, sum_max, sq_min, sq_max, edges, grey;
};

/* Adds the edge statistics of one row to its tile row (note 2). `scratch` holds 4 x w bytes. */
__attribute__((target_clones("avx2", "default"))) void row_stats(const unsigned char *up, const unsigned char *cur,
                                                                 const unsigned char *dn, int w, int contrast,
                                                                 int edge3, TileStats *tiles, unsigned char *scratch) {
  unsigned char *vmin = scratch, *vmax = scratch + w, *rmin = scratch + 2 * w, *rmax = scratch + 3 * w;
  int x = 0;
  for (; x + 4 <= w; x += 4) tiles[x >> 2].grey += cur[x] + cur[x + 1] + cur[x + 2] + cur[x + 3];
  for (; x < w; ++x) tiles[x >> 2].grey += cur[x];
  // Byte minima and maxima in plain loops over separate buffers, which the compiler turns into
  // vector instructions (the conversion reads every pixel of the page through here).
  for (x = 0; x < w; ++x) {
    const unsigned char a = up[x], b = cur[x], d = dn[x];
    vmin[x] = std::min(std::min(a, b), d);
    vmax[x] = std::max(std::max(a, b), d);
  }
  // Minimum and maximum of each 3 x 3 neighbourhood, and a flag for the pixels whose range
  // reaches the contrast threshold (the only ones that can be edge pixels).
  for (x = 1; x < w - 1; ++x) {
    rmin[x] = std::min(std::min(vmin[x - 1], vmin[x]), vmin[x + 1]);
    rmax[x] = std::max(std::max(vmax[x - 1], vmax[x]), vmax[x + 1]);
  }
  rmin[0] = rmax[0] = 0;
  rmin[w - 1] = rmax[w - 1] = 0;
  unsigned char *flag = vmax;  // vmax is not needed once rmax is made
  for (x = 0; x < w; ++x) flag[x] = static_cast<unsigned char>(rmax[x] - rmin[x] >= contrast);
  flag[0] = 0;
  flag[w - 1] = 0;
  // The edge pixels among the candidates, every pixel tested in one plain loop that the compiler
  // turns into vector instructions: the sums of three pixels and their differences lie within
  // +-765, and edge3 within 765, so 16 bits hold them.
  unsigned char *edge = vmin;  // vmin is not needed once rmin is made
  const int16_t edge3_16 = static_cast<int16_t>(edge3);
  auto abs16 = [](int16_t v) { return static_cast<int16_t>(v < 0 ? -v : v); };
  for (x = 1; x < w - 1; ++x) {
    const int16_t nw = up[x - 1], n = up[x], ne = up[x + 1];
    const int16_t we = cur[x - 1], e = cur[x + 1];
    const int16_t sw = dn[x - 1], s = dn[x], se = dn[x + 1];
    const int16_t across = static_cast<int16_t>((ne + e + se) - (nw + we + sw));
    const int16_t down = static_cast<int16_t>((sw + s + se) - (nw + n + ne));
    const int16_t falling = static_cast<int16_t>((e + s + se) - (nw + we + n));
    const int16_t rising = static_cast<int16_t>((n + ne + e) - (we + sw + s));
    // Bitwise, not logical, so that the loop has no branches and goes by vectors.
    const int steep = static_cast<int>(abs16(across) >= edge3_16) | static_cast<int>(abs16(down) >= edge3_16) |
                      static_cast<int>(abs16(falling) >= edge3_16) | static_cast<int>(abs16(rising) >= edge3_16);
    edge[x] = static_cast<unsigned char>(flag[x] & steep);
  }
  auto take = [&](int at) {
    const int mn = rmin[at];
    const int mx = rmax[at];
    TileStats &t = tiles[at >> 2];
    t.sum_min += mn;
    t.sum_max += mx;
    t.sq_min += mn * mn;
    t.sq_max += mx * mx;
    ++t.edges;
  };
  x = 1;
  for (; x < w - 1 && (x & 7) != 0; ++x)
    if (edge[x]) take(x);
  // Eight flags (each byte 0 or 1) at a time: the edge pixels among them found by their set bits.
  for (; x + 8 <= w - 1; x += 8) {
    uint64_t eight;
    std::memcpy(&eight, edge + x, sizeof eight);
    if constexpr (std::endian::native == std::endian::little) {
      for (; eight != 0; eight &= eight - 1) take(x + (std::countr_zero(eight) >> 3));
    } else {
      for (int k = 0; eight != 0 && k < 8; ++k)
        if (edge[x + k]) take(x + k);
    }
  }
  for (; x < w - 1; ++x)
    if (edge[x]) take(x);
}

/* Thresholds of tile row `tr` (columns 1 .. tw - 2) from three tile rows of statistics (note 3). */
void tile_thresholds(const BinarizeContext &c, const TileStats *above, const TileStats *row,
                     const TileStats *below, int tw, unsigned char *s1, unsigned char *s2) {
  const double f = static_cast<int8_t>(c.deviation_factor) / 128.0;
  for (int tc = 1; tc < tw - 1; ++tc) {
    const TileStats &own = row[tc];
    if (own.edges == 0) {
      if (own.grey <= 16 * static_cast<int32_t>(c.default_threshold)) s2[tc] = c.default_threshold;
      continue;
    }
    int64_t n = 0, smin = 0, smax = 0, qmin = 0, qmax = 0, g = 0;
    for (const TileStats *r : {above, row, below}) {
      for (int k = tc - 1; k <= tc + 1; ++k) {
        n += r[k].edges;
        smin += r[k].sum_min;
        smax += r[k].sum_max;
        qmin += r[k].sq_min;
        qmax += r[k].sq_max;
        g += r[k].grey;
      }
    }
    if (n <= 8) continue;
    const int64_t m = (smin + smax) / (2 * n);
    int64_t var_min = n * qmin - smin * smin;
    int64_t var_max = n * qmax - smax * smax;
    if (var_min < 0) var_min = 0;
    if (var_max < 0) var_max = 0;
    const double dmin = f * std::sqrt(static_cast<double>(var_min));
    const double dmax = f * std::sqrt(static_cast<double>(var_max));
    int64_t t;
    if (g / 16 > m) {
      const int64_t a = static_cast<int64_t>(std::trunc(static_cast<double>(smin) + dmin));
      const int64_t b = static_cast<int64_t>(std::trunc(static_cast<double>(smax) + dmax));
      t = (a + b) / (2 * n);
    } else {
      const int64_t a = static_cast<int64_t>(std::trunc(static_cast<double>(smin) - dmin));
      const int64_t b = static_cast<int64_t>(std::trunc(static_cast<double>(smax) - dmax));
      t = (a + b) / (2 * n);
    }
    if (t > 255) t = 255;
    if (t < 0) t = 0;
    s1[tc] = static_cast<unsigned char>(t);
    s2[tc] = static_cast<unsigned char>(t);
  }
}

/* Fills the tiles of a surface that have no value (note 4); `scratch` holds tw x th + tw bytes.
 * Each step runs over whole rows without branches: the block maxima and the neighbours' minima
 * as byte loops the compiler makes vector instructions of, the passes along a row with the last
 * value held. */
void fill_surface(unsigned char *s, int tw, int th, unsigned char *scratch) {
  const size_t n = static_cast<size_t>(tw) * th;
  bool any = false;
  for (size_t i = 0; i < n && !any; ++i) any = s[i] >= 1 && s[i] <= 254;
  if (!any) return;
  const size_t stride = static_cast<size_t>(tw);
  unsigned char *line = scratch + n;  // one row of column maxima or of neighbours' minima
  // 1. Empty tiles of rows 1 .. th - 2 take the largest value of their 3 x 3 block as it was.
  std::memcpy(scratch, s, n);
  for (int r = 1; r < th - 1; ++r) {
    const unsigned char *up = scratch + (r - 1) * stride;
    const unsigned char *mid = up + stride;
    const unsigned char *dn = mid + stride;
    unsigned char *out = s + r * stride;
    for (int c = 0; c < tw; ++c) line[c] = std::max(std::max(up[c], mid[c]), dn[c]);
    if (tw == 1) {
      if (mid[0] == 0) out[0] = line[0];
      continue;
    }
    if (mid[0] == 0) out[0] = std::max(line[0], line[1]);
    for (int c = 1; c < tw - 1; ++c) {
      const unsigned char m = std::max(std::max(line[c - 1], line[c]), line[c + 1]);
      out[c] = mid[c] != 0 ? mid[c] : m;
    }
    if (mid[tw - 1] == 0) out[tw - 1] = std::max(line[tw - 2], line[tw - 1]);
  }
  // 2. The rest are marked and set to 255, then lowered through a forward and a backward pass:
  //    a marked tile takes the smallest of itself and its neighbours before it (left, above left,
  //    above), then of those after it.
  for (size_t i = 0; i < n; ++i) {
    scratch[i] = s[i] == 0;
    s[i] = s[i] == 0 ? 255 : s[i];
  }
  for (int r = 0; r < th; ++r) {
    unsigned char *row = s + r * stride;
    const unsigned char *mark = scratch + r * stride;
    if (r == 0) {
      for (int c = 0; c < tw; ++c) line[c] = 255;
    } else {
      const unsigned char *above = row - stride;
      line[0] = above[0];
      for (int c = 1; c < tw; ++c) line[c] = std::min(above[c], above[c - 1]);
    }
    unsigned v = mark[0] ? std::min<unsigned>(row[0], line[0]) : row[0];
    row[0] = static_cast<unsigned char>(v);
    for (int c = 1; c < tw; ++c) {
      const unsigned here = row[c], low = std::min<unsigned>(std::min<unsigned>(here, v), line[c]);
      v = mark[c] ? low : here;
      row[c] = static_cast<unsigned char>(v);
    }
  }
  for (int r = th - 1; r >= 0; --r) {
    unsigned char *row = s + r * stride;
    const unsigned char *mark = scratch + r * stride;
    if (r == th - 1) {
      for (int c = 0; c < tw; ++c) line[c] = 255;
    } else {
      const unsigned char *below = row + stride;
      line[tw - 1] = below[tw - 1];
      for (int c = 0; c < tw - 1; ++c) line[c] = std::min(below[c], below[c + 1]);
    }
    unsigned v = mark[tw - 1] ? std::min<unsigned>(row[tw - 1], line[tw - 1]) : row[tw - 1];
    row[tw - 1] = static_cast<unsigned char>(v);
    for (int c = tw - 2; c >= 0; --c) {
      const unsigned here = row[c], low = std::min<unsigned>(std::min<unsigned>(here, v), line[c]);
      v = mark[c] ? low : here;
      row[c] = static_cast<unsigned char>(v);
    }
  }
}

/* Sets the bits of one output row: pixel x is black when black(x, grey[x]). */
template <typename Black>
void pack_row(const unsigned char *grey, int w, unsigned char *out, Black black) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    unsigned v = 0;
    for (int k = 0; k < 8; ++k) v |= static_cast<unsigned>(black(x + k, grey[x + k])) << (7 - k);
    out[x >> 3] = static_cast<unsigned char>(v);
  }
  for (; x < w; ++x) {
    if (black(x, grey[x])) out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | (0x80u >> (x & 7)));
  }
}

/* Sets the bits of one output row: pixel x is black when 64 x grey[x] < thr[x] (its threshold in
 * 64ths, note 7). `flags` holds w + 8 bytes. The comparisons run as a loop the compiler makes
 * vector instructions of, and eight flags (0 or 1, the first at the lowest address) become one
 * output byte, the first flag in its top bit, by one multiplication: each flag's partial product
 * lands on its own bit of the top byte, and no sum below it carries into it. */
__attribute__((target_clones("avx2", "default"))) void pack_row_tiles(const unsigned char *__restrict grey,
                                                                      const uint16_t *__restrict thr, int w,
                                                                      unsigned char *__restrict out,
                                                                      unsigned char *__restrict flags) {
  for (int x = 0; x < w; ++x) flags[x] = (static_cast<uint16_t>(grey[x]) << 6) < thr[x] ? 1 : 0;
  int x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; x + 8 <= w; x += 8) {
    uint64_t eight;
    std::memcpy(&eight, flags + x, sizeof eight);
    if (eight == 0) continue;  // the row was cleared before
    out[x >> 3] = static_cast<unsigned char>((eight * 0x8040201008040201ull) >> 56);
  }
#endif
  for (; x < w; ++x) {
    if (flags[x]) out[x >> 3] = static_cast<unsigned char>(out[x >> 3] | (0x80u >> (x & 7)));
  }
}

/* Note 7: the two tiles whose centres bracket pixel i along one axis (n tiles) and the weight of
 * the second in eighths. Centres lie at 4t + 1.5; positions are counted in half pixels. */
struct TileSpan {
  int t0, t1, r;
};
inline TileSpan tile_span(int i, int n) {
  const int d = 2 * i - 3;  // half pixels from the first tile's centre
  int t0 = d >= 0 ? d / 8 : -1, r = d - 8 * t0;
  int t1 = t0 + 1;
  if (t0 < 0) t0 = 0, r = 0;
  if (t1 > n - 1) t1 = n - 1;
  if (t0 > n - 1) t0 = n - 1;
  return {t0, t1, r};
}

/* Note 7: the thresholds of row i in 64ths, interpolated between the tile centres around it.
 * `col` holds tw values (the surface's two tile rows mixed by the row's weight). Pixels 4t + 2 ..
 * 4t + 5 lie between the centres of tiles t and t + 1, at weights of 1, 3, 5 and 7 eighths of the
 * second: they are taken four at a time, the pixels before the first centre and after the last
 * one by their spans. */
__attribute__((target_clones("avx2", "default"))) void interpolated_row(const unsigned char *__restrict s, int tw,
                                                                        int th, int i, int w, uint16_t *__restrict col,
                                                                        uint16_t *__restrict thr) {
  const TileSpan v = tile_span(i, th);
  const unsigned char *a = s + static_cast<size_t>(v.t0) * tw, *b = s + static_cast<size_t>(v.t1) * tw;
  for (int t = 0; t < tw; ++t) col[t] = static_cast<uint16_t>((8 - v.r) * a[t] + v.r * b[t]);
  const auto by_span = [&](int x) {
    const TileSpan u = tile_span(x, tw);
    thr[x] = static_cast<uint16_t>((8 - u.r) * col[u.t0] + u.r * col[u.t1]);
  };
  int x = 0;
  for (; x < w && x < 2; ++x) by_span(x);
  // The four pixels after centre t as 8 c0 + (1, 3, 5, 7) (c1 - c0): in 16 bits, whose wrap
  // leaves every result (at most 8 x 2,040) as it is; one trip count, so that the loop runs as
  // vector instructions.
  const int quads = std::max(0, std::min((w - x) / 4, tw - 1));
  uint16_t *__restrict q = thr + x;
  for (int t = 0; t < quads; ++t) {
    const uint16_t c0 = col[t], d = static_cast<uint16_t>(col[t + 1] - c0), base = static_cast<uint16_t>(8 * c0);
    q[4 * t] = static_cast<uint16_t>(base + d);
    q[4 * t + 1] = static_cast<uint16_t>(base + 3 * d);
    q[4 * t + 2] = static_cast<uint16_t>(base + 5 * d);
    q[4 * t + 3] = static_cast<uint16_t>(base + 7 * d);
  }
  x += 4 * quads;
  for (; x < w; ++x) by_span(x);
}

/*
 * The buffers of stream_rows: three raw rows and, with smoothing (s != 0), three smoothed rows and
 * the w column sums of smooth_row. take() answers false when a block cannot be had.
 */
struct RowBuffers {
  unsigned char *raw[3] = {nullptr, nullptr, nullptr};
  unsigned char *sm[3] = {nullptr, nullptr, nullptr};
  uint16_t *colsum = nullptr;

  bool take(Blocks &blocks, const Area &a, int s) {
    for (auto &r : raw) {
      if ((r = blocks.get(a.row_bytes())) == nullptr) return false;
    }
    if (s != 0) {
      const size_t w = static_cast<size_t>(a.w());
      for (auto &r : sm) {
        if ((r = blocks.get(w)) == nullptr) return false;
      }
      if ((colsum = blocks.get<uint16_t>(w * sizeof(uint16_t))) == nullptr) return false;
    }
    return true;
  }
};

/*
 * Streams the area's rows (smoothed when s != 0) to `use(i, up, cur, dn)` for rows 0 .. last,
 * reading at most one row (two with smoothing) beyond `last`, and never beyond the area, through
 * the buffers of `rows`.
 */
template <typename Use>
void stream_rows(GreyRows &src, int h, int last, int w, int s, const RowBuffers &rows, Use use) {
  unsigned char *const *raw = rows.raw;
  unsigned char *const *sm = rows.sm;
  uint16_t *colsum = rows.colsum;
  auto R = [&](int i) { return raw[i % 3]; };
  if (s == 0) {
    src.read(R(0));
    for (int i = 0; i <= last; ++i) {
      if (i + 1 < h) src.read(R(i + 1));
      const unsigned char *up = R(i > 0 ? i - 1 : 0);
      const unsigned char *dn = i + 1 < h ? R(i + 1) : R(i);
      use(i, up, R(i), dn);
    }
    return;
  }
  auto S = [&](int i) { return sm[i % 3]; };
  src.read(R(0));
  if (h > 1) src.read(R(1));
  smooth_row(R(0), R(0), h > 1 ? R(1) : R(0), S(0), w, s, colsum);
  for (int i = 0; i <= last; ++i) {
    if (i + 1 < h) {
      if (i + 2 < h) src.read(R(i + 2));
      smooth_row(R(i), R(i + 1), i + 2 < h ? R(i + 2) : R(i + 1), S(i + 1), w, s, colsum);
    }
    const unsigned char *up = S(i > 0 ? i - 1 : 0);
    const unsigned char *dn = i + 1 < h ? S(i + 1) : S(i);
    use(i, up, S(i), dn);
  }
}

int adaptive(BinarizeContext *c, void *source, const Area &a, unsigned char *output) {
  const int w = a.w(), h = a.h();
  const int tw = (w + 3) / 4, th = (h + 3) / 4;
  const int s = c->smoothing;
  const int k = s != 0 ? (h - 2) / 4 : (h - 1) / 4;
  const size_t tiles = static_cast<size_t>(tw) * th;
  Blocks blocks(c->alloc, c->free);
  RowBuffers rows;
  if (!rows.take(blocks, a, s)) return -1;
  unsigned char *s1 = blocks.get(tiles);
  unsigned char *s2 = blocks.get(tiles);
  unsigned char *scratch = blocks.get(tiles + static_cast<size_t>(tw));
  if (s1 == nullptr || s2 == nullptr || scratch == nullptr) return -1;
  std::memset(s1, 0, tiles);
  std::memset(s2, 0, tiles);

  // Note 6: the rows of the first pass kept for the second, when both read the same rows.
  unsigned char *held = nullptr;
  if (k >= 3 && tw >= 3) {
    auto *stats = blocks.get<TileStats>(3 * static_cast<size_t>(tw) * sizeof(TileStats));
    unsigned char *range = blocks.get(4 * static_cast<size_t>(w));
    if (stats == nullptr || range == nullptr) return -1;
    if (c->grey_cap == 0) held = blocks.get(static_cast<size_t>(w) * static_cast<size_t>(h));
    GreyRows src(c->reader, source, a, c->grey_cap);
    auto slot = [&](int t) { return stats + static_cast<size_t>(t % 3) * tw; };
    const int edge3 = 3 * c->edge_threshold;
    const int last = 4 * k - 1;
    stream_rows(src, h, held != nullptr ? h - 1 : last, w, s, rows,
                [&](int i, const unsigned char *up, const unsigned char *cur, const unsigned char *dn) {
                  if (held != nullptr) std::memcpy(held + static_cast<size_t>(i) * w, cur, static_cast<size_t>(w));
                  if (i > last) return;
                  const int t = i / 4;
                  if (i % 4 == 0) std::memset(slot(t), 0, static_cast<size_t>(tw) * sizeof(TileStats));
                  row_stats(up, cur, dn, w, c->contrast_threshold, edge3, slot(t), range);
                  if (i % 4 == 3 && t >= 2) {
                    const size_t at = static_cast<size_t>(t - 1) * tw;
                    tile_thresholds(*c, slot(t - 2), slot(t - 1), slot(t), tw, s1 + at, s2 + at);
                  }
                });
  }
  fill_surface(s1, tw, th, scratch);
  fill_surface(s2, tw, th, scratch);
  for (size_t i = 0; i < tiles; ++i) {
    unsigned char v = s1[i] > s2[i] ? s1[i] : s2[i];
    if (v < c->threshold_floor) v = c->threshold_floor;
    s1[i] = v;
  }

  const size_t os = out_stride(w);
  std::memset(output, 0, os * static_cast<size_t>(h));
  unsigned char *flags = blocks.get(static_cast<size_t>(w) + 8);
  // The row's thresholds in 64ths, by column, and the tile columns mixed for the row (note 7).
  auto *thr = blocks.get<uint16_t>(static_cast<size_t>(w) * sizeof(uint16_t));
  auto *col = blocks.get<uint16_t>(static_cast<size_t>(tw) * sizeof(uint16_t));
  if (flags == nullptr || thr == nullptr || col == nullptr) return -1;
  auto threshold_row = [&](int i, const unsigned char *, const unsigned char *cur, const unsigned char *) {
    interpolated_row(s1, tw, th, i, w, col, thr);
    pack_row_tiles(cur, thr, w, output + os * i, flags);
  };
  if (held != nullptr) {
    for (int i = 0; i < h; ++i) {
      const unsigned char *row = held + static_cast<size_t>(i) * w;
      threshold_row(i, row, row, row);
    }
    return 0;
  }
  GreyRows src(c->reader, source, a, 0);
  stream_rows(src, h, h - 1, w, s, rows, threshold_row);
  return 0;
}

int fixed(BinarizeContext *c, void *source, const Area &a, unsigned char *output) {
  const int w = a.w(), h = a.h();
  const int s = c->smoothing;
  Blocks blocks(c->alloc, c->free);
  RowBuffers rows;
  if (!rows.take(blocks, a, s)) return -1;
  const size_t os = out_stride(w);
  std::memset(output, 0, os * static_cast<size_t>(h));
  const int level = c->level;
  GreyRows src(c->reader, source, a, 0);
  stream_rows(src, h, h - 1, w, s, rows,
              [&](int i, const unsigned char *, const unsigned char *cur, const unsigned char *) {
                pack_row(cur, w, output + os * i, [level](int, int g) { return g < level; });
              });
  return 0;
}

/* Doubles a w x h grey image stored row after row in place (note 5). */
void double_image(unsigned char *g, size_t w, size_t h) {
  const size_t w2 = 2 * w;
  for (size_t i = h; i-- > 0;) {
    const unsigned char *in = g + i * w;
    unsigned char *out = g + 2 * i * w2;
    for (size_t j = w; j-- > 1;) {
      const unsigned a = in[j - 1], b = in[j];
      out[2 * j + 1] = static_cast<unsigned char>(b);
      out[2 * j] = static_cast<unsigned char>((a + b) / 2);
    }
    const unsigned char first = in[0];
    out[0] = out[1] = first;
    unsigned char *odd = out + w2;
    if (i + 1 < h) {
      const unsigned char *next = out + 2 * w2;
      for (size_t x = 0; x < w2; ++x) odd[x] = static_cast<unsigned char>((out[x] + next[x]) / 2);
    } else {
      std::memcpy(odd, out, w2);
    }
  }
}

/* Otsu's level over a histogram: the first k with the highest between-class score. */
int otsu_level(const uint64_t hist[256], uint64_t total) {
  long double sum = 0;
  for (int v = 0; v < 256; ++v) sum += static_cast<long double>(hist[v]) * v;
  const double m = static_cast<double>(sum / static_cast<long double>(total));
  double best = -1.0;
  int level = 0;
  uint64_t c_lo = 0;
  double s_lo = 0;
  for (int k = 0; k < 256; ++k) {
    c_lo += hist[k];
    s_lo += static_cast<double>(hist[k]) * k;
    const uint64_t c_hi = total - c_lo;
    const double s_hi = static_cast<double>(sum) - s_lo;
    const double mean_lo = c_lo != 0 ? s_lo / static_cast<double>(c_lo) : 0.0;
    const double mean_hi = c_hi != 0 ? s_hi / static_cast<double>(c_hi) : 0.0;
    const double score = static_cast<double>(c_lo) * (mean_lo - m) * (mean_lo - m) +
                         static_cast<double>(c_hi) * (mean_hi - m) * (mean_hi - m);
    if (score > best) {
      best = score;
      level = k;
    }
  }
  return level;
}

BinarizeContext *set_engine_parameters(BinarizeContext *c, int smooth) {
  c->smoothing = smooth ? 252 : 0;
  c->edge_threshold = 40;
  c->contrast_threshold = 32;
  c->default_threshold = 128;
  c->threshold_floor = 96;
  c->grey_cap = 0;
  c->deviation_factor = 127;
  return c;
}

int set_byte(BinarizeContext *c, uint8_t BinarizeContext::*field, int value) {
  if (c == nullptr) return -1;
  c->*field = static_cast<uint8_t>(value & 0xFF);
  return 0;
}

}  // namespace

extern "C" {

BinarizeContext *binarize_create(BinarizeAlloc alloc, BinarizeFree free, RowReader reader) {
  if (alloc == nullptr || free == nullptr || reader == nullptr) return nullptr;
  auto *c = static_cast<BinarizeContext *>(alloc(sizeof(BinarizeContext)));
  if (c == nullptr) return nullptr;
  std::memset(static_cast<void *>(c), 0, sizeof *c);
  c->alloc = alloc;
  c->free = free;
  c->reader = reader;
  c->level = 128;
  c->edge_threshold = 40;
  c->contrast_threshold = 32;
  return c;
}

int binarize_destroy(BinarizeContext *context) {
  if (context == nullptr || context->free == nullptr) return -1;
  return context->free(context);
}

int binarize_set_smoothing(BinarizeContext *c, int v) { return set_byte(c, &BinarizeContext::smoothing, v); }
int binarize_set_level(BinarizeContext *c, int v) { return set_byte(c, &BinarizeContext::level, v); }
int binarize_set_edge_threshold(BinarizeContext *c, int v) {
  return set_byte(c, &BinarizeContext::edge_threshold, v);
}
int binarize_set_contrast_threshold(BinarizeContext *c, int v) {
  return set_byte(c, &BinarizeContext::contrast_threshold, v);
}
int binarize_set_default_threshold(BinarizeContext *c, int v) {
  return set_byte(c, &BinarizeContext::default_threshold, v);
}
int binarize_set_threshold_floor(BinarizeContext *c, int v) {
  return set_byte(c, &BinarizeContext::threshold_floor, v);
}
int binarize_set_grey_cap(BinarizeContext *c, int v) { return set_byte(c, &BinarizeContext::grey_cap, v); }
int binarize_set_deviation_factor(BinarizeContext *c, int v) {
  return set_byte(c, &BinarizeContext::deviation_factor, v);
}

int binarize_image(BinarizeContext *context, void *source, int kind, int row_width, int x0, int x1,
                   int y0, int y1, unsigned char *output) {
  const Area a{kind, row_width, x0, x1, y0, y1};
  if (context == nullptr || context->alloc == nullptr || context->free == nullptr ||
      context->reader == nullptr || output == nullptr || !area_ok(a)) {
    return -1;
  }
  return adaptive(context, source, a, output);
}

int binarize_image_fixed(BinarizeContext *context, void *source, int kind, int row_width, int x0,
                         int x1, int y0, int y1, unsigned char *output) {
  const Area a{kind, row_width, x0, x1, y0, y1};
  if (context == nullptr || context->alloc == nullptr || context->free == nullptr ||
      context->reader == nullptr || output == nullptr || !area_ok(a)) {
    return -1;
  }
  return fixed(context, source, a, output);
}

int binarize_adaptive(int smooth, BinarizeAlloc alloc, BinarizeFree free, RowReader reader,
                      void *source, int kind, int row_width, int x0, int x1, int y0, int y1,
                      unsigned char *output) {
  const Area a{kind, row_width, x0, x1, y0, y1};
  if (output == nullptr || !area_ok(a)) return -1;
  BinarizeContext *c = binarize_create(alloc, free, reader);
  if (c == nullptr) return -1;
  const int rc = adaptive(set_engine_parameters(c, smooth), source, a, output);
  binarize_destroy(c);
  return rc;
}

int binarize_fixed(int smooth, int level, BinarizeAlloc alloc, BinarizeFree free, RowReader reader,
                   void *source, int kind, int row_width, int x0, int x1, int y0, int y1,
                   unsigned char *output) {
  const Area a{kind, row_width, x0, x1, y0, y1};
  if (output == nullptr || !area_ok(a)) return -1;
  BinarizeContext *c = binarize_create(alloc, free, reader);
  if (c == nullptr) return -1;
  c->smoothing = smooth ? 252 : 0;
  c->level = static_cast<uint8_t>(level & 0xFF);
  const int rc = fixed(c, source, a, output);
  binarize_destroy(c);
  return rc;
}

int binarize_upscaled(int fixed_level, int threshold, int doublings, BinarizeAlloc alloc,
                      BinarizeFree free, RowReader reader, void *source, int kind, int row_width,
                      int x0, int x1, int y0, int y1, unsigned char *output) {
  const Area a{kind, row_width, x0, x1, y0, y1};
  if (alloc == nullptr || free == nullptr || reader == nullptr || output == nullptr || !area_ok(a) ||
      doublings < 0 || doublings > 16) {
    return -1;
  }
  const uint64_t w = static_cast<uint64_t>(a.w());
  const uint64_t h = static_cast<uint64_t>(a.h());
  const uint64_t w2 = w << doublings;
  const uint64_t h2 = h << doublings;
  if (w2 > INT_MAX || h2 > INT_MAX || w2 * h2 / w2 != h2 || w2 * h2 > SIZE_MAX / 2) return -1;
  Blocks blocks(alloc, free);
  unsigned char *grey = blocks.get(static_cast<size_t>(w2 * h2));
  unsigned char *row = blocks.get(a.row_bytes());
  if (grey == nullptr || row == nullptr) return -1;
  GreyRows src(reader, source, a, 0);
  for (uint64_t i = 0; i < h; ++i) {
    src.read(row);
    std::memcpy(grey + i * w, row, static_cast<size_t>(w));
  }
  for (int d = 0; d < doublings; ++d) double_image(grey, static_cast<size_t>(w << d), static_cast<size_t>(h << d));

  const uint64_t total = w2 * h2;
  int level;
  bool inverted = false;
  if (fixed_level) {
    level = threshold & 0xFF;
  } else {
    uint64_t hist[256] = {};
    for (uint64_t i = 0; i < total; ++i) ++hist[grey[i]];
    level = otsu_level(hist, total);
    uint64_t darker = 0;
    for (int v = 0; v < level; ++v) darker += hist[v];
    inverted = 2 * darker > total;
  }
  const size_t os = out_stride(static_cast<int64_t>(w2));
  std::memset(output, 0, os * static_cast<size_t>(h2));
  for (uint64_t y = 0; y < h2; ++y) {
    const unsigned char *g = grey + y * w2;
    unsigned char *out = output + os * y;
    if (inverted) {
      // White text on black: the light pixels become the ink.
      pack_row(g, static_cast<int>(w2), out, [level](int, int v) { return v >= level; });
    } else {
      pack_row(g, static_cast<int>(w2), out, [level](int, int v) { return v < level; });
    }
  }
  return 0;
}

void binarize_grey_row(const unsigned char *pixels, int n, int kind, unsigned char *out) {
  const bool rgb = kind == BINARIZE_RGB;
  weighted_grey(pixels, n, rgb ? 299u : 114u, rgb ? 114u : 299u, out);
}

int binarize_page(int mode, int threshold, int option, int upscale, BinarizeAlloc alloc,
                  BinarizeFree free, RowReader reader, void *source, int kind, int height, int width,
                  unsigned char **bitmap, unsigned char *scale) {
  if (bitmap == nullptr || scale == nullptr) return -1;
  *bitmap = nullptr;
  if (alloc == nullptr || free == nullptr || reader == nullptr || height <= 0 || width <= 0 ||
      (kind != BINARIZE_GREY && kind != BINARIZE_BGR && kind != BINARIZE_RGB)) {
    return -1;
  }
  if (!upscale && mode != 0 && mode != 1) return -1;
  const int f = upscale ? 4 : 1;
  if (static_cast<int64_t>(width) * f > INT_MAX || static_cast<int64_t>(height) * f > INT_MAX) return -1;
  const size_t bytes = out_stride(static_cast<int64_t>(width) * f) * static_cast<size_t>(height) * f;
  auto *bm = static_cast<unsigned char *>(alloc(bytes));
  if (bm == nullptr) return -1;
  int rc;
  if (upscale) {
    rc = binarize_upscaled(mode == 1, threshold, 2, alloc, free, reader, source, kind, width, 0, width,
                           0, height, bm);
  } else if (mode == 0) {
    rc = binarize_adaptive(option, alloc, free, reader, source, kind, width, 0, width, 0, height, bm);
  } else {
    rc = binarize_fixed(option, threshold, alloc, free, reader, source, kind, width, 0, width, 0,
                        height, bm);
  }
  if (rc != 0) {
    free(bm);
    return -1;
  }
  *bitmap = bm;
  *scale = static_cast<unsigned char>(f);
  return 0;
}

}  // extern "C"
