/*
 * shear.cpp: slope arithmetic, skew estimate, image shear and the moves of boxes between the page
 * frame and the straightened frame.
 *
 *   mul_div512, shear_offsets, skew_estimate, image_shear, image_unshear, boxes_deskew,
 *   box_skew_corners, box_unskew_corners, blocks_deskew, lines_deskew, boxes_unskew
 *
 * Notes
 *  1. Skew estimate. Every usable component adds its width to a band of rows of a profile, the
 *     band being its rows shifted by the slope times its distance from the area's left edge
 *     (three rows trimmed at each end). Text lines pile up into sharp peaks under the right
 *     slope, so the slope whose profile has the largest sum of squares wins; the first candidate
 *     keeps a tie. Round one tries 0, 4 ... 64, -4 ... -64; round two the winner and its
 *     neighbours up to 3 away. Bands are clipped to the profile, so a component lying outside
 *     the area cannot write past it.
 *  2. Image shear, on height H and stride S: Hs = |s (H - 1) / 512| pixels of horizontal growth,
 *     B = (Hs + 7) / 8 bytes; the new stride is S + B + 1 and the new height H + V + 1 with
 *     V = |s (8 (S + B) - 8) / 512|. Each row y is shifted right by Hs - s y / 512 (s > 0) or
 *     -s y / 512 (s < 0) pixels; then each byte column i is shifted down by s 8 i / 512 rows
 *     (plus V for s < 0). Each pixel is moved twice, by bytes and by bit shifts with carries.
 *  3. Image unshear reads the shear's growth back from the sheared stride (B + 1 bytes were
 *     added, so V = |s (8 (S' - 1) - 8) / 512| and H = H' - V - 1), and moves every byte column
 *     and every row back by exactly the amounts the shear used. The sheared image keeps one
 *     spare byte per row, so the result is one byte wider than the original.
 *  4. Moving structure back: a member's rows move by its middle column first, then its columns by
 *     its new middle row; a block's box is rebuilt around its moved members and clamped to the
 *     area's box.
 */
#include "imaging/shear.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/imaging_error.h"
#include "imaging/structure_views.h"

namespace {

using imaging_views::BlockView;
using imaging_views::CellView;
using imaging_views::ComponentView;
using imaging_views::LineView;

inline int md(int64_t a, int64_t b) {
  const int64_t q = (a * b) / 512;
  if (q > INT_MAX) return INT_MAX;
  if (q < INT_MIN) return INT_MIN;
  return static_cast<int>(q);
}

inline int iabs(int v) { return v < 0 ? -v : v; }

struct Offsets {
  int oh = 0, ov = 0;
};

Offsets offsets(int s, int height, int stride) {
  Offsets o;
  if (s > 0) o.oh = static_cast<int>((static_cast<int64_t>(s) * height + 511) / 512);
  if (s < 0) {
    const int64_t grown = 8 * static_cast<int64_t>(stride) - (static_cast<int64_t>(s) * height - 511) / 512;
    o.ov = static_cast<int>((static_cast<int64_t>(s) * grown - 511) / 512);
  }
  return o;
}

inline int16_t clamp16(int v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

/* Shifts a row of n bytes right by m pixels; pixels entering on the left are white. */
void shift_right(unsigned char *row, int64_t n, int64_t m) {
  if (m <= 0) return;
  const int64_t mb = m / 8;
  const int bb = static_cast<int>(m % 8);
  for (int64_t j = n - 1; j >= 0; --j) {
    const int64_t k = j - mb;
    unsigned v = 0;
    if (k >= 0) v = row[k] >> bb;
    if (bb != 0 && k - 1 >= 0) v |= static_cast<unsigned>(row[k - 1]) << (8 - bb);
    row[j] = static_cast<unsigned char>(v);
  }
}

/* Shifts a row of n bytes left by m pixels; pixels entering on the right are white. */
void shift_left(unsigned char *row, int64_t n, int64_t m) {
  if (m <= 0) return;
  const int64_t mb = m / 8;
  const int bb = static_cast<int>(m % 8);
  for (int64_t j = 0; j < n; ++j) {
    const int64_t k = j + mb;
    unsigned v = 0;
    if (k < n) v = static_cast<unsigned>(row[k]) << bb;
    if (bb != 0 && k + 1 < n) v |= row[k + 1] >> (8 - bb);
    row[j] = static_cast<unsigned char>(v);
  }
}

/* Forward and backward moves of one point. */
struct Frame {
  int s;
  Offsets o;
  void forward(int x, int y, int &fx, int &fy) const {
    fx = x + o.oh - md(s, y);
    fy = y + md(s, fx) - o.ov;
  }
  void backward(int x, int y, int &bx, int &by) const {
    by = y - md(s, x) + o.ov;
    bx = x + md(s, by) - o.oh;
  }
};

inline int min2(int a, int b) { return a < b ? a : b; }
inline int max2(int a, int b) { return a > b ? a : b; }

// The box of the four corners of [l, r] x [t, b] once each is mapped by `map`.
void mapped_corners(const Frame &f, void (Frame::*map)(int, int, int &, int &) const, int l, int r, int t, int b,
                    int &ol, int &or_, int &ot, int &ob) {
  int x[4], y[4];
  (f.*map)(l, t, x[0], y[0]);
  (f.*map)(r, t, x[1], y[1]);
  (f.*map)(l, b, x[2], y[2]);
  (f.*map)(r, b, x[3], y[3]);
  ol = min2(x[0], x[2]);
  or_ = max2(x[1], x[3]);
  ot = min2(y[0], y[1]);
  ob = max2(y[2], y[3]);
}

void skew_corners(const Frame &f, int l, int r, int t, int b, int &ol, int &or_, int &ot, int &ob) {
  mapped_corners(f, &Frame::forward, l, r, t, b, ol, or_, ot, ob);
}

void unskew_corners(const Frame &f, int l, int r, int t, int b, int &ol, int &or_, int &ot, int &ob) {
  mapped_corners(f, &Frame::backward, l, r, t, b, ol, or_, ot, ob);
}

void clamp_box(int &l, int &r, int &t, int &b, const Box16 &c) {
  if (l < c.left) l = c.left;
  if (t < c.top) t = c.top;
  if (r > c.right) r = c.right;
  if (b > c.bottom) b = c.bottom;
}

template <typename Rec>
Rec &rec(RecordPool *pool, int i) {
  return *static_cast<Rec *>(pool_record(pool, i));
}

/* Moves one member back and widens the running box (note 4). */
void member_back(const Frame &f, ComponentView &m, int &bl, int &br, int &bt, int &bb) {
  const int mv = md(f.s, (m.left + m.right) / 2) - f.o.ov;
  const int top = m.top - mv;
  const int bottom = m.bottom - mv;
  const int o = f.o.oh - md(f.s, (top + bottom) / 2);
  const int left = m.left - o;
  const int right = m.right - o;
  m.top = clamp16(top);
  m.bottom = clamp16(bottom);
  m.left = clamp16(left);
  m.right = clamp16(right);
  bl = min2(bl, m.left);
  br = max2(br, m.right);
  bt = min2(bt, m.top);
  bb = max2(bb, m.bottom);
}

/* Moves back every member of the lines from `first_line` on; answers the number moved. */
int lines_members_back(const Frame &f, RecordPool *lines, RecordPool *members, int first_line,
                       int &bl, int &br, int &bt, int &bb) {
  int moved = 0;
  int guard = pool_high_water(lines) + 1;  // a damaged chain cannot loop forever
  for (int li = first_line; li >= 0 && li < pool_high_water(lines) && guard-- > 0;
       li = rec<LineView>(lines, li).next_line) {
    int mguard = pool_high_water(members) + 1;
    for (int mi = rec<LineView>(lines, li).first_member; mi >= 0 && mi < pool_high_water(members) && mguard-- > 0;
         mi = rec<ComponentView>(members, mi).next_member) {
      member_back(f, rec<ComponentView>(members, mi), bl, br, bt, bb);
      ++moved;
    }
  }
  return moved;
}

void store_box(BlockView &b, int l, int r, int t, int bo, const Box16 &clamp) {
  clamp_box(l, r, t, bo, clamp);
  b.left = clamp16(l);
  b.right = clamp16(r);
  b.top = clamp16(t);
  b.bottom = clamp16(bo);
}

}  // namespace

extern "C" {

int mul_div512(int a, int b) { return md(a, b); }

void shear_offsets(int slope, int height, int stride, int *oh, int *ov) {
  const Offsets o = offsets(slope, height, stride);
  if (oh != nullptr) *oh = o.oh;
  if (ov != nullptr) *ov = o.ov;
}

int skew_estimate(const AnalysisContext *context, const RecordPool *components, int left, int right,
                  int top, int bottom, int *out_slope) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr ||
      components == nullptr || out_slope == nullptr) {
    return -1;
  }
  *out_slope = 0;
  if (right <= left || bottom <= top) return 0;
  const int max_char = context->settings->max_char_size;
  auto *store = const_cast<RecordPool *>(components);

  // One round over the candidate list; answers the winner or INT_MIN after a memory failure.
  auto round = [&](const int *cands, int n) -> int {
    int max_abs = 0;
    for (int k = 0; k < n; ++k) max_abs = max2(max_abs, iabs(cands[k]));
    const int64_t margin = static_cast<int64_t>(max_abs) * (right - left) / 512;
    const int64_t len = static_cast<int64_t>(bottom - top) + 2 * margin;
    auto *profile = static_cast<uint32_t *>(
        handle_alloc(context->ops, static_cast<size_t>(len) * n * sizeof(uint32_t)));
    if (profile == nullptr) {
      imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY);
      return INT_MIN;
    }
    std::memset(profile, 0, static_cast<size_t>(len) * n * sizeof(uint32_t));
    for (int i = pool_first(store); i >= 0; i = pool_next(store, i)) {
      const ComponentView &c = *static_cast<const ComponentView *>(pool_record(store, i));
      const int w = c.right - c.left;
      const int h = c.bottom - c.top;
      if (c.pixel_count <= 16 || c.component_class != imaging_views::kClassOrdinary || w >= max_char ||
          h <= 6 || h >= max_char) {
        continue;
      }
      const int64_t centre = (static_cast<int64_t>(c.left) + c.right - 2 * static_cast<int64_t>(left)) / 2;
      for (int k = 0; k < n; ++k) {
        const int64_t d = centre * cands[k] / 512;
        int64_t from = margin + d + (c.top - top) + 3;
        int64_t to = margin + d + (c.bottom - top) - 3;
        if (from < 0) from = 0;
        if (to > len) to = len;
        uint32_t *p = profile + static_cast<size_t>(k) * len;
        for (int64_t r = from; r < to; ++r) p[r] += static_cast<uint32_t>(w);
      }
    }
    int best = 0;
    long double best_score = -1.0L;
    for (int k = 0; k < n; ++k) {
      const uint32_t *p = profile + static_cast<size_t>(k) * len;
      long double score = 0.0L;
      for (int64_t r = 0; r < len; ++r) score += static_cast<long double>(p[r]) * p[r];
      if (score > best_score) {
        best_score = score;
        best = k;
      }
    }
    handle_free(context->ops, profile);
    return cands[best];
  };

  int first[33];
  for (int k = 0; k <= 16; ++k) first[k] = 4 * k;
  for (int k = 1; k <= 16; ++k) first[16 + k] = -4 * k;
  const int b1 = round(first, 33);
  if (b1 == INT_MIN) return -1;
  const int second[7] = {b1, b1 + 1, b1 + 2, b1 + 3, b1 - 1, b1 - 2, b1 - 3};
  const int b2 = round(second, 7);
  if (b2 == INT_MIN) return -1;
  *out_slope = b2;
  return 0;
}

ImageRecord *image_shear(int slope, const MemCallbacks *ops, ImageRecord *record) {
  if (ops == nullptr || record == nullptr) return nullptr;
  if (slope == 0 || record->height == 0 || record->stride == 0) return record;
  if (record->rows == nullptr) return nullptr;
  const int s = slope;
  const int64_t h = record->height;
  const int64_t stride = record->stride;
  const int64_t hs = iabs(md(s, h - 1));
  const int64_t grow = (hs + 7) / 8;
  const int64_t s2 = stride + grow + 1;
  const int64_t v = iabs(md(s, 8 * (stride + grow) - 8));
  const int64_t h2 = h + v + 1;
  if (8 * s2 > UINT16_MAX || h2 > UINT16_MAX) {
    imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_GROWTH);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(h2 * s2);
  auto *out = static_cast<ImageRecord *>(handle_alloc(ops, sizeof(ImageRecord) + bytes));
  if (out == nullptr) {
    imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_GROWTH);
    return nullptr;
  }
  *out = *record;
  out->rows = reinterpret_cast<unsigned char *>(out + 1);
  out->height = static_cast<uint16_t>(h2);
  out->stride = static_cast<uint16_t>(s2);
  out->width = static_cast<uint16_t>(8 * s2);
  unsigned char *rows = out->rows;
  std::memset(rows, 0, bytes);
  for (int64_t y = 0; y < h; ++y) std::memcpy(rows + y * s2, record->rows + y * stride, static_cast<size_t>(stride));

  // Horizontal pass (note 2).
  for (int64_t y = 0; y < h; ++y) {
    const int64_t m = s > 0 ? hs - md(s, y) : -static_cast<int64_t>(md(s, y));
    shift_right(rows + y * s2, s2, m);
  }
  // Vertical pass: byte column i moves down by l rows; rows are filled from the bottom so every
  // source row is read before it is overwritten.
  for (int64_t r = h2 - 1; r >= 0; --r) {
    unsigned char *dst = rows + r * s2;
    for (int64_t i = 0; i < s2; ++i) {
      int64_t l = md(s, 8 * i) + (s < 0 ? v : 0);
      if (l < 0) l = 0;
      if (l == 0) continue;
      dst[i] = r - l >= 0 ? rows[(r - l) * s2 + i] : 0;
    }
  }
  handle_free(ops, record);
  return out;
}

int image_unshear(int slope, ImageRecord *record) {
  if (record == nullptr) return -1;
  if (slope == 0 || record->height == 0 || record->stride == 0) return 0;
  if (record->rows == nullptr) return -1;
  const int s = slope;
  const int64_t h2 = record->height;
  const int64_t s2 = record->stride;
  // The shear's own geometry (note 3).
  const int64_t grow = s2 - 1;  // old stride + added bytes, without the spare byte
  const int64_t v = iabs(md(s, 8 * grow - 8));
  const int64_t h = h2 - v - 1;
  if (h <= 0 || s2 < 2) return -1;
  const int64_t hs = iabs(md(s, h - 1));
  const int64_t added = (hs + 7) / 8 + 1;
  if (added >= s2) return -1;
  unsigned char *rows = record->rows;

  // Vertical pass: byte column i moves up by the rows the shear moved it down.
  for (int64_t r = 0; r < h2; ++r) {
    unsigned char *dst = rows + r * s2;
    for (int64_t i = 0; i < s2; ++i) {
      int64_t u = md(s, 8 * i) + (s < 0 ? v : 0);
      if (u < 0) u = 0;
      if (u == 0) continue;
      dst[i] = r + u < h2 ? rows[(r + u) * s2 + i] : 0;
    }
  }
  // Horizontal pass: each row moves left by the pixels the shear moved it right.
  for (int64_t y = 0; y < h; ++y) {
    const int64_t m = s > 0 ? hs - md(s, y) : -static_cast<int64_t>(md(s, y));
    shift_left(rows + y * s2, s2, m);
  }
  // Rows are packed to the stride without the columns the shear added, keeping its spare byte.
  const int64_t ns = s2 - added + 1;
  for (int64_t y = 1; y < h; ++y) std::memmove(rows + y * ns, rows + y * s2, static_cast<size_t>(ns));
  record->height = static_cast<uint16_t>(h);
  record->stride = static_cast<uint16_t>(ns);
  record->width = static_cast<uint16_t>(8 * ns);
  return 0;
}

int boxes_deskew(int slope, int height, int stride, RecordPool *store) {
  if (store == nullptr) return -1;
  if (slope == 0) return 0;
  const Offsets o = offsets(slope, height, stride);
  for (int i = pool_first(store); i >= 0; i = pool_next(store, i)) {
    BoxRecord &b = *static_cast<BoxRecord *>(pool_record(store, i));
    const int g = md(slope, (b.top + b.bottom) / 2);
    const int left = o.oh + b.left - g;
    const int right = o.oh + b.right - g;
    const int v = md(slope, (left + right) / 2) - o.ov;
    b.left = clamp16(left);
    b.right = clamp16(right);
    b.top = clamp16(b.top + v);
    b.bottom = clamp16(b.bottom + v);
  }
  return 0;
}

int box_skew_corners(int slope, int height, int stride, int left, int right, int top, int bottom,
                     int *out_left, int *out_right, int *out_top, int *out_bottom) {
  if (out_left == nullptr || out_right == nullptr || out_top == nullptr || out_bottom == nullptr) return -1;
  const Frame f{slope, offsets(slope, height, stride)};
  skew_corners(f, left, right, top, bottom, *out_left, *out_right, *out_top, *out_bottom);
  return 0;
}

int box_unskew_corners(int slope, int height, int stride, int left, int right, int top, int bottom,
                       int *out_left, int *out_right, int *out_top, int *out_bottom) {
  if (out_left == nullptr || out_right == nullptr || out_top == nullptr || out_bottom == nullptr) return -1;
  const Frame f{slope, offsets(slope, height, stride)};
  unskew_corners(f, left, right, top, bottom, *out_left, *out_right, *out_top, *out_bottom);
  return 0;
}

int blocks_deskew(int slope, int height, int stride, const Box16 *clamp, RecordPool *blocks,
                  RecordPool *lines, RecordPool *members) {
  if (clamp == nullptr || blocks == nullptr || lines == nullptr || members == nullptr) return -1;
  const Frame f{slope, offsets(slope, height, stride)};
  for (int bi = pool_first(blocks); bi >= 0; bi = pool_next(blocks, bi)) {
    BlockView &b = rec<BlockView>(blocks, bi);
    if (b.type & imaging_views::kTypeTable) continue;
    int l = 32767, r = -32767, t = 32767, bo = -32767;
    const int moved = lines_members_back(f, lines, members, b.first_member, l, r, t, bo);
    BlockView &blk = rec<BlockView>(blocks, bi);
    if ((blk.type & imaging_views::kTypeRuled) || moved == 0) {
      unskew_corners(f, blk.left, blk.right, blk.top, blk.bottom, l, r, t, bo);
    }
    store_box(blk, l, r, t, bo, *clamp);
  }
  return 0;
}

int lines_deskew(int slope, int height, int stride, const Box16 *clamp, RecordPool *blocks,
                 RecordPool *lines, RecordPool *members, RecordPool *cells) {
  if (clamp == nullptr || blocks == nullptr || lines == nullptr || members == nullptr || cells == nullptr) {
    return -1;
  }
  const Frame f{slope, offsets(slope, height, stride)};
  for (int bi = pool_first(blocks); bi >= 0; bi = pool_next(blocks, bi)) {
    const BlockView b = rec<BlockView>(blocks, bi);
    if (!(b.type & imaging_views::kTypeTable)) continue;
    int l = 32767, r = -32767, t = 32767, bo = -32767;
    int moved = 0;
    // Cell boxes move by the offsets at the block's top-left corner.
    const int dv = md(slope, b.left) - f.o.ov;
    const int dh = f.o.oh - md(slope, b.top);
    int guard = pool_high_water(cells) + 1;
    for (int ci = b.first_member; ci >= 0 && ci < pool_high_water(cells) && guard-- > 0;
         ci = rec<CellView>(cells, ci).next_cell) {
      moved += lines_members_back(f, lines, members, rec<CellView>(cells, ci).first_line, l, r, t, bo);
      CellView &cell = rec<CellView>(cells, ci);
      cell.top = clamp16(cell.top - dv);
      cell.bottom = clamp16(cell.bottom - dv);
      cell.left = clamp16(cell.left - dh);
      cell.right = clamp16(cell.right - dh);
    }
    BlockView &blk = rec<BlockView>(blocks, bi);
    if ((blk.type & imaging_views::kTypeRuled) || moved == 0) {
      unskew_corners(f, blk.left, blk.right, blk.top, blk.bottom, l, r, t, bo);
    }
    store_box(blk, l, r, t, bo, *clamp);
  }
  return 0;
}

int boxes_unskew(int slope, int height, int stride, const Box16 *clamp, RecordPool *store) {
  if (clamp == nullptr || store == nullptr) return -1;
  const Frame f{slope, offsets(slope, height, stride)};
  for (int i = pool_first(store); i >= 0; i = pool_next(store, i)) {
    BoxRecord &b = *static_cast<BoxRecord *>(pool_record(store, i));
    int l, r, t, bo;
    unskew_corners(f, b.left, b.right, b.top, b.bottom, l, r, t, bo);
    clamp_box(l, r, t, bo, *clamp);
    b.left = clamp16(l);
    b.right = clamp16(r);
    b.top = clamp16(t);
    b.bottom = clamp16(bo);
  }
  return 0;
}

}  // extern "C"
