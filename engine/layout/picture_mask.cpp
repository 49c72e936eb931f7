/*
 * picture_mask.cpp: the picture mask of an area.
 *
 *   layout_reduce_and_segment, area_reduce_closed, area_mask_blocks, layout_reduce_masked,
 *   reduced_components, mask_erase_small, row_clear_bits
 *
 * Notes
 *  1. Texture (area_reduce_closed). Two closings run one after the other down the area, each a
 *     vertical closing (a pixel between two black pixels of its column at most 4 rows apart
 *     becomes black) followed by a horizontal one (a white gap of 1 to 3 pixels between black
 *     pixels of a row is filled). After the first, the page's own black is taken away, leaving
 *     the gaps the closing filled; the second joins those gap pixels so that the sampling below
 *     does not miss a dithered area. Only rows inside the area are looked at.
 *  2. The rows are kept as 32-bit words, leftmost pixel in the top bit, over the area's whole
 *     words. The horizontal closing is a dilation by 3 pixels to the right and an erosion by 3
 *     back, done with word shifts; the vertical closing ORs the ANDs of row pairs 2 to 4 apart
 *     (each row below ANDed once with the OR of the rows above that pair with it).
 *     Both closings keep rings of 8 rows (the page rows of a row's neighbourhood and the first
 *     closing's rows), so the page is read once, row by row.
 *  3. Sampling takes from every f-th row (counted from the area's top; the row 1 below it for
 *     f = 4, 3 below for f = 8) the pixel at offset 1 (f = 4) or 3 (f = 8) of each f columns, and
 *     sets the reduced pixel when it is black: one probe per f x f block rather than an OR of the
 *     block, so scattered gap pixels of text mostly fall between probes.
 *  4. The blobs (area_mask_blocks): the sampled texture smeared by 128 / f rows and columns and
 *     ANDed (regions dense both ways), pixels on no run of 2 in either direction dropped, blobs
 *     under 64 / f reduced pixels high or wide cleared, the rest smeared by 32 / f so that the
 *     parts of one picture join.
 */
#include "engine/layout/picture_mask.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/picture_candidates.h"
#include "engine/layout/reduced_image.h"
#include "engine/layout/rule_lines.h"
#include "imaging/run_filters.h"

using layout_internal::comp;
using layout_internal::image_bytes;
using layout_internal::image_usable;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::ReducedRect;
using layout_internal::WorkArray;
using layout_internal::WorkImage;

namespace {

// A row of the area's words (note 2): pixel x of word i is bit 31 - x % 32.
using Word = uint32_t;

// Rings of area rows for the two closings (notes 1 and 2).
class TextureRows {
 public:
  TextureRows(const MemCallbacks *ops, const ImageRecord *page, int colour, int w0, int w1, int top, int bottom)
      : page_(page), colour_(colour), w0_(w0), n_(w1 - w0), top_(top), bottom_(bottom), store_(ops) {}

  bool init() {
    if (!store_.resize(static_cast<size_t>(n_) * (2 * kRing + 4))) return false;
    for (int i = 0; i < kRing; ++i) source_tag_[i] = closed_tag_[i] = -1;
    return true;
  }

  // The second closing of area row y into `out` (n words).
  void second(int y, Word *out) {
    Word *v = scratch(0);
    vertical(y, v, [this](int r) { return closed(r); });
    horizontal(v, out);
  }

 private:
  static constexpr int kRing = 8;

  Word *slot(int ring, int k) { return &store_[static_cast<size_t>(n_) * (ring * kRing + k)]; }
  Word *scratch(int k) { return &store_[static_cast<size_t>(n_) * (2 * kRing + k)]; }

  // Page row y of the area's words, inverted for colour 1; pixels beyond the page width white.
  const Word *source(int y) {
    const int k = y & (kRing - 1);
    Word *row = slot(0, k);
    if (source_tag_[k] == y) return row;
    source_tag_[k] = y;
    const unsigned char *bytes = page_->rows + static_cast<size_t>(y) * page_->stride;
    for (int i = 0; i < n_; ++i) {
      const unsigned char *b = bytes + 4 * (w0_ + i);
      Word w = (Word{b[0]} << 24) | (Word{b[1]} << 16) | (Word{b[2]} << 8) | Word{b[3]};
      if (colour_ == 1) w = ~w;
      const int x = 32 * (w0_ + i);
      if (x + 32 > page_->width) w &= x >= page_->width ? 0u : ~Word{0} << (32 - (page_->width - x));
      row[i] = w;
    }
    return row;
  }

  // The first closing of row y with the page's black taken away.
  const Word *closed(int y) {
    const int k = y & (kRing - 1);
    Word *row = slot(1, k);
    if (closed_tag_[k] == y) return row;
    Word *v = scratch(1);
    vertical(y, v, [this](int r) { return source(r); });
    horizontal(v, row);
    const Word *s = source(y);
    for (int i = 0; i < n_; ++i) row[i] &= ~s[i];
    closed_tag_[k] = y;
    return row;
  }

  // Vertical closing of row y of the rows `get` gives: every pair of rows a < y < b, b - a <= 4,
  // both inside the area, adds their AND. Grouped by b: row y + k (k = 1 to 3) ANDed with the OR
  // of the rows y - 4 + k to y - 1 (the seven rows stay in the rings while they are read).
  template <typename Get>
  void vertical(int y, Word *out, Get get) {
    std::memcpy(out, get(y), sizeof(Word) * n_);
    const int above = y - std::max(y - 3, top_);       // rows above y inside the area, 0 to 3
    const int below = std::min(y + 3, bottom_ - 1) - y;  // rows below, 0 to 3
    if (above == 0 || below <= 0) return;
    const Word *up[3] = {get(y - 1), above > 1 ? get(y - 2) : nullptr, above > 2 ? get(y - 3) : nullptr};
    const Word *down[3] = {get(y + 1), below > 1 ? get(y + 2) : nullptr, below > 2 ? get(y + 3) : nullptr};
    // Row y + k pairs with the rows y - 1 .. y - (4 - k) that exist: u3, u2 and u1.
    for (int i = 0; i < n_; ++i) {
      const Word u1 = up[0][i];
      const Word u2 = above > 1 ? u1 | up[1][i] : u1;
      const Word u3 = above > 2 ? u2 | up[2][i] : u2;
      Word v = down[0][i] & u3;
      if (below > 1) v |= down[1][i] & u2;
      if (below > 2) v |= down[2][i] & u1;
      out[i] |= v;
    }
  }

  // Horizontal closing: dilation by 3 to the right, erosion by 3 back (white outside the words).
  void horizontal(const Word *in, Word *out) {
    Word *d = scratch(2);
    for (int i = 0; i < n_; ++i) {
      Word v = in[i];
      const Word before = i > 0 ? in[i - 1] : 0;
      for (int k = 1; k <= 3; ++k) v |= (in[i] >> k) | (before << (32 - k));
      d[i] = v;
    }
    for (int i = 0; i < n_; ++i) {
      Word v = d[i];
      const Word after = i + 1 < n_ ? d[i + 1] : 0;
      for (int k = 1; k <= 3; ++k) v &= (d[i] << k) | (after >> (32 - k));
      out[i] = v;
    }
  }

  const ImageRecord *page_;
  int colour_, w0_, n_, top_, bottom_;
  WorkArray<Word> store_;
  int source_tag_[kRing]{}, closed_tag_[kRing]{};
};

// The settings of the components of a reduced image: no size limit, no pixel minimum.
AnalysisSettings unlimited_settings(int f) {
  AnalysisSettings s{};
  s.reduction = static_cast<int16_t>(f);
  s.max_char_size = 32767;
  return s;
}

using Filter = int (*)(const MemCallbacks *, int, unsigned char *, int, int, int, int, int);

int run_filter(Filter filter, const MemCallbacks *ops, int n, ImageRecord *img, const ReducedRect &r) {
  return filter(ops, n, img->rows, img->stride, r.x0, r.x1, r.y0, r.y1);
}

}  // namespace

extern "C" {

void row_clear_bits(unsigned char *row, int x, int n) { fill_bit_span(row, x, n, 0); }

RecordPool *reduced_components(const MemCallbacks *ops, int f, const ImageRecord *reduced, int x0, int x1, int y0,
                               int y1) {
  if (ops == nullptr || f <= 0 || !image_usable(reduced)) return nullptr;
  const AnalysisSettings settings = unlimited_settings(f);
  const AnalysisContext context{ops, nullptr, &settings};
  RecordPool *store = area_rect_components(&context, 0, 0, reduced, x0, x1, y0, y1, nullptr);
  if (store == nullptr) return nullptr;
  for (int c = pool_first(store); c >= 0; c = pool_next(store, c)) {
    AreaComponent *a = comp(store, c);
    a->left = layout_internal::clamp16(static_cast<long>(a->left) * f);
    a->right = layout_internal::clamp16(static_cast<long>(a->right) * f);
    a->top = layout_internal::clamp16(static_cast<long>(a->top) * f);
    a->bottom = layout_internal::clamp16(static_cast<long>(a->bottom) * f);
  }
  return store;
}

void mask_erase_small(int f, ImageRecord *reduced, const RecordPool *store) {
  if (f <= 0 || !image_usable(reduced) || store == nullptr) return;
  for (int c = pool_first(store); c >= 0; c = pool_next(store, c)) {
    const AreaComponent *a = comp(store, c);
    if ((a->bottom - a->top) / f < 64 / f || (a->right - a->left) / f < 64 / f) {
      reduced_box_clear(f, a->left, a->right, a->top, a->bottom, reduced);
    }
  }
}

int area_reduce_closed(const MemCallbacks *ops, int f, int colour, const ImageRecord *page, int left, int right,
                       int top, int bottom, ImageRecord *reduced) {
  if (ops == nullptr || (f != 4 && f != 8) || (colour != 0 && colour != 1) || !image_usable(page) ||
      !image_usable(reduced)) {
    return -1;
  }
  top = std::max(top, 0);
  bottom = std::min<int>(bottom, page->height);
  const int w0 = std::max(left, 0) / 32;
  const int w1 = std::min<int>((right + 31) / 32, page->stride / 4);
  if (bottom - top < f + 4 || w1 <= w0) return 0;
  TextureRows rows(ops, page, colour, w0, w1, top, bottom);
  WorkArray<Word> out(ops);
  if (!rows.init() || !out.resize(static_cast<size_t>(w1 - w0))) return layout_error(LAYOUT_ERR_MEMORY);
  // Sampling (note 3).
  const int row_offset = f == 4 ? 1 : 3;
  const int column_offset = f == 4 ? 1 : 3;
  for (int i = 0; top + i + row_offset < bottom; i += f) {
    const int ry = top / f + i / f;
    if (ry >= reduced->height) break;
    rows.second(top + i + row_offset, out.begin());
    unsigned char *dst = reduced->rows + static_cast<size_t>(ry) * reduced->stride;
    for (int k = 0; k < w1 - w0; ++k) {
      const Word w = out[k];
      if (w == 0) continue;
      for (int b = column_offset; b < 32; b += f) {
        if (((w >> (31 - b)) & 1u) == 0) continue;
        const int rx = (32 * (w0 + k) + b) / f;
        if (rx < reduced->width) dst[rx >> 3] |= static_cast<unsigned char>(0x80u >> (rx & 7));
      }
    }
  }
  return 0;
}

RecordPool *area_mask_blocks(const MemCallbacks *ops, ImageRecord *reduced, int f, int left, int right, int top,
                             int bottom) {
  if (ops == nullptr || (f != 4 && f != 8) || !image_usable(reduced)) return nullptr;
  const ReducedRect r(f, reduced, left, right, top, bottom);
  // 1. Dense both ways.
  WorkImage copy(ops);
  if (!copy.copy_of(reduced)) {
    layout_error(LAYOUT_ERR_MEMORY);
    return nullptr;
  }
  if (run_filter(smear_rows, ops, 128 / f, reduced, r) != 0) {
    layout_error(LAYOUT_ERR_SMEAR_ROWS);
    return nullptr;
  }
  if (run_filter(smear_columns, ops, 128 / f, copy.get(), r) != 0) {
    layout_error(LAYOUT_ERR_SMEAR_COLUMNS);
    return nullptr;
  }
  bitmap_and(reduced->rows, copy.rows(), reduced->height, reduced->stride);
  // 2. Pixels on a run of at least 2, across or down.
  if (!copy.copy_of(reduced)) {
    layout_error(LAYOUT_ERR_MEMORY);
    return nullptr;
  }
  if (run_filter(remove_short_runs_rows, ops, 2, reduced, r) != 0) {
    layout_error(PASS_ERR_SHORT_ROWS);
    return nullptr;
  }
  if (run_filter(remove_short_runs_columns, ops, 2, copy.get(), r) != 0) {
    layout_error(PASS_ERR_SHORT_COLUMNS);
    return nullptr;
  }
  bitmap_or(reduced->rows, copy.rows(), reduced->height, reduced->stride);
  copy.reset();
  // 3. Small blobs go.
  RecordPool *small = reduced_components(ops, f, reduced, r.x0, r.x1, r.y0, r.y1);
  if (small == nullptr) {
    layout_error(PASS_ERR_MASK_COMPONENTS);
    return nullptr;
  }
  mask_erase_small(f, reduced, small);
  pool_free(small);
  // 4. The parts of a picture join.
  if (run_filter(smear_rows, ops, 32 / f, reduced, r) != 0 || run_filter(smear_columns, ops, 32 / f, reduced, r) != 0) {
    layout_error(LAYOUT_ERR_SMEAR_ROWS);
    return nullptr;
  }
  // 5. The blocks.
  RecordPool *blocks = reduced_components(ops, f, reduced, r.x0, r.x1, r.y0, r.y1);
  if (blocks == nullptr) layout_error(PASS_ERR_MASK_COMPONENTS);
  return blocks;
}

int layout_reduce_masked(const AnalysisContext *context, int colour, const ImageRecord *page,
                         const ZoneRecord *area, const RecordPool *edges, ImageRecord *reduced,
                         RecordPool **out_blocks) {
  if (out_blocks != nullptr) *out_blocks = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(page) ||
      area == nullptr || edges == nullptr || !image_usable(reduced) || out_blocks == nullptr ||
      (colour != 0 && colour != 1)) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  const AnalysisSettings *s = context->settings;
  const int f = s->reduction;
  if (f != 4 && f != 8) return -1;
  const ReducedRect r(f, reduced, area->left, area->right, area->top, area->bottom);
  // 1. The area's content; white on black is limited to its black background.
  if (zone_polygon_mask(ops, f, colour, page, area, edges, reduced) != 0) return layout_error(LAYOUT_ERR_REDUCE_ZONE);
  if (colour == 1) {
    WorkImage mask(ops);
    if (!mask.blank_like(reduced)) return layout_error(LAYOUT_ERR_MEMORY);
    if (zone_polygon_mask(ops, f, 0, page, area, edges, mask.get()) != 0) return layout_error(LAYOUT_ERR_REDUCE_ZONE);
    if (!r.empty()) {
      if (run_filter(erode_rows, ops, 2, mask.get(), r) != 0) return layout_error(LAYOUT_ERR_ERODE_ROWS);
      if (run_filter(erode_columns, ops, 2, mask.get(), r) != 0) return layout_error(LAYOUT_ERR_ERODE_COLUMNS);
      if (run_filter(smear_rows, ops, 256 / f, mask.get(), r) != 0) return layout_error(LAYOUT_ERR_SMEAR_ROWS);
      if (run_filter(smear_columns, ops, 256 / f, mask.get(), r) != 0) return layout_error(LAYOUT_ERR_SMEAR_COLUMNS);
    }
    bitmap_and(reduced->rows, mask.rows(), reduced->height, reduced->stride);
  }
  // 2. The rules leave.
  {
    ImageRecord *h = rule_image_horizontal(context, 8, 40, 48, reduced, r.x0, r.x1, r.y0, r.y1);
    if (h == nullptr) return layout_error(PASS_ERR_RULE_IMAGE_H);
    ImageRecord *v = rule_image_vertical(context, 8, 40, 48, reduced, r.x0, r.x1, r.y0, r.y1);
    if (v == nullptr) {
      handle_free(ops, h);
      return layout_error(PASS_ERR_RULE_IMAGE_V);
    }
    bitmap_and_not(reduced->rows, h->rows, reduced->height, reduced->stride);
    bitmap_and_not(reduced->rows, v->rows, reduced->height, reduced->stride);
    handle_free(ops, h);
    handle_free(ops, v);
  }
  // 3. Dense both ways.
  {
    WorkImage copy(ops);
    if (!copy.copy_of(reduced)) return layout_error(LAYOUT_ERR_MEMORY);
    if (run_filter(smear_rows, ops, 256 / f, reduced, r) != 0) return layout_error(LAYOUT_ERR_SMEAR_ROWS);
    if (run_filter(smear_columns, ops, 256 / f, copy.get(), r) != 0) return layout_error(LAYOUT_ERR_SMEAR_COLUMNS);
    bitmap_and(reduced->rows, copy.rows(), reduced->height, reduced->stride);
  }
  // 4. Along the text.
  const int parity = s->orientation & 1;
  if (run_filter(parity == 1 ? smear_columns : smear_rows, ops, 16 / f, reduced, r) != 0) {
    return layout_error(LAYOUT_ERR_SMEAR_ROWS);
  }
  // 5. Blocks narrower across the text than a character leave the image.
  RecordPool32 *runs = nullptr;
  RecordPool *blocks = reduced_image_components(context, reduced, r.x0, r.x1, r.y0, r.y1, &runs);
  if (blocks == nullptr) return layout_error(LAYOUT_ERR_COMPONENTS);
  for (int c = pool_first(blocks); c >= 0;) {
    AreaComponent *a = comp(blocks, c);
    const int next = a->next;
    const int across = parity == 1 ? a->right - a->left : a->bottom - a->top;
    if (across * f < s->max_char_size) {
      component_paint_runs(1, reduced, a->first_run, runs);
      pool_unlink(blocks, c);
    } else {
      a->left = layout_internal::clamp16(static_cast<long>(a->left) * f);
      a->right = layout_internal::clamp16(static_cast<long>(a->right) * f);
      a->top = layout_internal::clamp16(static_cast<long>(a->top) * f);
      a->bottom = layout_internal::clamp16(static_cast<long>(a->bottom) * f);
      a->first_run = -1;
      a->kept_runs = 0;
    }
    c = next;
  }
  if (runs != nullptr) pool32_free(runs);
  *out_blocks = blocks;
  return 0;
}

int layout_reduce_and_segment(const AnalysisContext *context, int colour, const ImageRecord *page,
                              const ZoneRecord *area, const RecordPool *edges, ImageRecord *reduced,
                              RecordPool **out_blocks) {
  if (out_blocks != nullptr) *out_blocks = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(page) ||
      area == nullptr || edges == nullptr || !image_usable(reduced) || out_blocks == nullptr) {
    return -1;
  }
  const int f = context->settings->reduction;
  if (f != 4 && f != 8) return -1;
  if (context->settings->analysis_route == 2) {
    return layout_reduce_masked(context, colour, page, area, edges, reduced, out_blocks);
  }
  if (area_reduce_closed(context->ops, f, colour, page, area->left, area->right, area->top, area->bottom, reduced) !=
      0) {
    return layout_error(PASS_ERR_REDUCE_CLOSED);
  }
  RecordPool *blocks =
      area_mask_blocks(context->ops, reduced, f, area->left, area->right, area->top, area->bottom);
  if (blocks == nullptr) return layout_error(PASS_ERR_MASK_BLOCKS);
  *out_blocks = blocks;
  return 0;
}

}  // extern "C"
