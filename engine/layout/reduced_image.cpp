/*
 * reduced_image.cpp: reduced images of pages and zones, the redrawing pass of area analysis, and
 * the extent measures of long components.
 *
 *   image_reduced_create, zone_polygon_mask, zone_reduce_without_components, reduced_area_redraw,
 *   components_mark_long_flat, column_extent_stats, row_extent_stats
 *
 * Notes
 *  1. Reduction works byte by byte: each page byte of a row that lies in an inside interval is
 *     tested once and sets reduced pixels of row y / f. With f = 8 a non-zero byte sets pixel k;
 *     with f = 4 pixel 2k is set by the byte's first four pixels (byte & 0xF0) and pixel 2k + 1 by
 *     any of its pixels. The rule is an OR of the bytes, so intervals can be reduced one by one.
 *  2. zone_polygon_mask and the redrawing walk the zone upward from its last row: before row y is
 *     reduced, the edges of row y + 1 enter the interval list (zone_outline.h).
 *  3. The redrawing keeps the components whose rows include the current row in an active list:
 *     a component enters when the walk reaches its bottom row (the components are taken in order
 *     of bottom, largest first) and leaves when the walk passes above its top. Their box columns
 *     are cleared from the row before it is reduced, so the reduced image keeps only what lies
 *     outside every remaining component (rule lines, pictures, background texture).
 *  4. Column extent: for each column of the box, first is the first row where the column changes
 *     colour (or the top row when that row is of the colour), last the last change (or the bottom
 *     when the bottom row is of the colour). A flat solid bar gives the same extent in every
 *     column, a row of letters scattered ones; the mean and variance over the middle columns tell
 *     them apart.
 */
#include "engine/layout/reduced_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/zone_outline.h"
#include "imaging/run_filters.h"

using layout_internal::rec;
using layout_internal::WorkArray;
using layout_internal::ZoneOutline;

namespace {

inline bool page_pixel(const ImageRecord *img, int x, int y) {
  if (x < 0 || y < 0 || x >= img->width || y >= img->height) return false;
  return (img->rows[static_cast<size_t>(y) * img->stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

inline void set_reduced(ImageRecord *red, unsigned char *row, int x) {
  if (x < red->width) row[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
}

// ORs the reduction of bytes[k] for k in [b0, b1) (page byte indexes) into reduced row `row`.
void reduce_bytes(ImageRecord *red, int f, unsigned char *row, const unsigned char *bytes, int b0, int b1) {
  for (int k = b0; k < b1; ++k) {
    const unsigned v = bytes[k];
    if (v == 0) continue;
    if (f == 8) {
      set_reduced(red, row, k);
    } else {
      if (v & 0xF0u) set_reduced(red, row, 2 * k);
      set_reduced(red, row, 2 * k + 1);
    }
  }
}

bool image_ok(const ImageRecord *img) {
  return img != nullptr && (img->rows != nullptr || img->height == 0) &&
         static_cast<int>(img->width) <= 8 * static_cast<int>(img->stride);
}

// A cleared image with the geometry of `like` (rows right after the header).
ImageRecord *blank_like(const MemCallbacks *ops, const ImageRecord *like) {
  const size_t bytes = static_cast<size_t>(like->height) * like->stride;
  auto *img = static_cast<ImageRecord *>(handle_alloc(ops, sizeof(ImageRecord) + bytes));
  if (img == nullptr) return nullptr;
  *img = *like;
  img->rows = reinterpret_cast<unsigned char *>(img + 1);
  std::memset(img->rows, 0, bytes);
  return img;
}

int zone_row_walk(const MemCallbacks *ops, int f, int invert, bool mask_edges, const ImageRecord *page,
                  const ZoneRecord *zone, const RecordPool *edges, const RecordPool *components,
                  ImageRecord *reduced) {
  ZoneOutline outline;
  const int opened = outline.open(ops, zone, edges);
  if (opened == -1) return -1;
  if (opened == -2) return layout_error(LAYOUT_ERR_MEMORY);
  const int stride = page->stride;
  WorkArray<unsigned char> buffer(ops);
  WorkArray<int16_t> order(ops);    // components by bottom, largest first
  WorkArray<int16_t> active(ops);   // components whose rows include the current row
  if (!buffer.resize(static_cast<size_t>(stride) + 1)) return layout_error(LAYOUT_ERR_MEMORY);
  if (components != nullptr) {
    for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
      if (!order.push(static_cast<int16_t>(c))) return layout_error(LAYOUT_ERR_MEMORY);
    }
    std::stable_sort(order.begin(), order.end(), [&](int16_t a, int16_t b) {
      return rec<AreaComponent>(components, a)->bottom > rec<AreaComponent>(components, b)->bottom;
    });
    if (!active.reserve(order.size() + 1)) return layout_error(LAYOUT_ERR_MEMORY);
  }
  size_t next = 0;
  for (int y = outline.bottom() - 1; y >= outline.top(); --y) {
    outline.enter_up(y);
    // Components enter at their bottom row and leave above their top (note 3).
    if (components != nullptr) {
      while (next < order.size() && rec<AreaComponent>(components, order[next])->bottom > y) {
        active.push(order[next++]);
      }
      for (size_t i = 0; i < active.size();) {
        if (rec<AreaComponent>(components, active[i])->top > y) {
          active[i] = active[active.size() - 1];
          active.resize(active.size() - 1);
        } else {
          ++i;
        }
      }
    }
    if (y < 0 || y >= page->height || y / f >= reduced->height || outline.count() == 0) continue;
    const unsigned char *src = page->rows + static_cast<size_t>(y) * stride;
    unsigned char *dst = reduced->rows + static_cast<size_t>(y / f) * reduced->stride;
    const int max_x = std::min<int>(page->width, 8 * stride);
    int lo_byte = stride, hi_byte = 0;
    unsigned char *buf = buffer.begin();  // white between rows
    for (int i = 0; i < outline.count(); ++i) {
      const int x0 = std::max(outline.start(i), 0);
      const int x1 = std::min(outline.end(i), max_x);
      if (x1 <= x0) continue;
      const int b0 = x0 >> 3, b1 = (x1 + 7) >> 3;
      for (int k = b0; k < b1; ++k) {
        unsigned v = src[k];
        if (invert) v = ~v & 0xFFu;
        if (mask_edges) {
          if (k == b0) v &= 0xFFu >> (x0 & 7);
          if (k == b1 - 1 && (x1 & 7) != 0) v &= (0xFF00u >> (x1 & 7)) & 0xFFu;
        }
        lo_byte = std::min(lo_byte, k);
        hi_byte = std::max(hi_byte, k + 1);
        buf[k] |= static_cast<unsigned char>(v);
      }
    }
    if (lo_byte >= hi_byte) continue;
    if (components != nullptr) {
      for (size_t i = 0; i < active.size(); ++i) {
        const AreaComponent *c = rec<AreaComponent>(components, active[i]);
        if (c->component_class == COMPONENT_ATTACHED || c->component_class == COMPONENT_UNDERLINED) continue;
        const int l = std::max<int>(c->left, 8 * lo_byte), r = std::min<int>(c->right, 8 * hi_byte);
        if (r > l) fill_bit_span(buf, l, r - l, 0);
      }
    }
    reduce_bytes(reduced, f, dst, buf, lo_byte, hi_byte);
    std::memset(buf + lo_byte, 0, static_cast<size_t>(hi_byte - lo_byte));
  }
  return 0;
}

}  // namespace

extern "C" {

int layout_error(int code) {
  engine_error(MOD_ZONES, SEV_ERROR, code);
  return -1;
}

ImageRecord *image_reduced_create(const MemCallbacks *ops, int f, int height, int width, int stride, int resolution) {
  if (ops == nullptr || (f != 4 && f != 8)) return nullptr;
  if (height < 0 || width < 0 || stride < 0 || height > 0xFFFF || width > 0xFFFF || stride > 0xFFFF ||
      width > 8 * stride || resolution < 0) {
    return nullptr;
  }
  const int h = (height + f - 1) / f;
  const int w = (width + f - 1) / f;
  const int s = 4 * (((stride + 3) / 4 + f - 1) / f);
  const size_t room = static_cast<size_t>((h + 31) / 32 * 32) * static_cast<size_t>(s);
  auto *img = static_cast<ImageRecord *>(handle_alloc(ops, sizeof(ImageRecord) + room));
  if (img == nullptr) {
    layout_error(LAYOUT_ERR_MEMORY);
    return nullptr;
  }
  img->rows = reinterpret_cast<unsigned char *>(img + 1);
  img->height = static_cast<uint16_t>(h);
  img->width = static_cast<uint16_t>(w);
  img->stride = static_cast<uint16_t>(s);
  img->resolution = static_cast<uint16_t>(resolution / f);
  img->extra = 0;
  std::memset(img->rows, 0, room);
  return img;
}

int zone_polygon_mask(const MemCallbacks *ops, int f, int invert, const ImageRecord *page, const ZoneRecord *zone,
                      const RecordPool *edges, ImageRecord *reduced) {
  if (ops == nullptr || (f != 4 && f != 8) || !image_ok(page) || zone == nullptr || edges == nullptr ||
      !image_ok(reduced)) {
    return -1;
  }
  return zone_row_walk(ops, f, invert, true, page, zone, edges, nullptr, reduced);
}

int zone_reduce_without_components(const AnalysisContext *context, int colour, const ImageRecord *page,
                                   const ZoneRecord *zone, const RecordPool *edges, const RecordPool *components,
                                   ImageRecord *reduced) {
  if (context == nullptr || context->settings == nullptr || !image_ok(page) || zone == nullptr ||
      edges == nullptr || components == nullptr || !image_ok(reduced)) {
    return -1;
  }
  const int f = context->settings->reduction;
  if (f != 4 && f != 8) return -1;
  return zone_row_walk(context->ops, f, colour == 1, false, page, zone, edges, components, reduced);
}

int reduced_area_redraw(const AnalysisContext *context, int colour, const ImageRecord *page, const ZoneRecord *zone,
                        const RecordPool *edges, RecordPool *components, ImageRecord *reduced) {
  if (context == nullptr || context->settings == nullptr || !image_ok(page) || zone == nullptr ||
      edges == nullptr || components == nullptr || !image_ok(reduced)) {
    return -1;
  }
  const AnalysisSettings *s = context->settings;
  const int f = s->reduction;
  if (f != 4 && f != 8) return -1;
  // 1. Long flat components (Asian path).
  if (s->asian_path == 1 && components_mark_long_flat(context, colour, page, components) != 0) {
    return layout_error(LAYOUT_ERR_LONG_FLAT);
  }
  // 2. Very wide components are noise; noise leaves the store.
  for (int c = pool_first(components); c >= 0;) {
    AreaComponent *a = rec<AreaComponent>(components, c);
    const int next = a->next;
    if (a->component_class == COMPONENT_ORDINARY && a->right - a->left > 2 * s->max_char_size) {
      a->component_class = COMPONENT_NOISE;
    }
    if (a->component_class == COMPONENT_NOISE) pool_unlink(components, c);
    c = next;
  }
  // 3. The area drawn again without the remaining components.
  if (zone_reduce_without_components(context, colour, page, zone, edges, components, reduced) != 0) {
    return layout_error(LAYOUT_ERR_REDUCE_ZONE);
  }
  // 5. White objects on black: limited to the zone's black background.
  if (colour == 1) {
    ImageRecord *mask = blank_like(context->ops, reduced);
    if (mask == nullptr) return layout_error(LAYOUT_ERR_MEMORY);
    int code = 0;
    if (zone_polygon_mask(context->ops, f, 0, page, zone, edges, mask) != 0) {
      code = LAYOUT_ERR_REDUCE_ZONE;
    } else {
      const int x0 = std::max(zone->left / f, 0);
      const int x1 = std::min<int>((zone->right + f - 1) / f, 8 * mask->stride);
      const int y0 = std::max(zone->top / f, 0);
      const int y1 = std::min<int>((zone->bottom + f - 1) / f, mask->height);
      const MemCallbacks *ops = context->ops;
      if (x1 > x0 && y1 > y0) {
        if (erode_rows(ops, 2, mask->rows, mask->stride, x0, x1, y0, y1) != 0) code = LAYOUT_ERR_ERODE_ROWS;
        else if (erode_columns(ops, 2, mask->rows, mask->stride, x0, x1, y0, y1) != 0) code = LAYOUT_ERR_ERODE_COLUMNS;
        else if (smear_rows(ops, 256 / f, mask->rows, mask->stride, x0, x1, y0, y1) != 0) code = LAYOUT_ERR_SMEAR_ROWS;
        else if (smear_columns(ops, 256 / f, mask->rows, mask->stride, x0, x1, y0, y1) != 0) code = LAYOUT_ERR_SMEAR_COLUMNS;
      }
      if (code == 0) bitmap_and(reduced->rows, mask->rows, reduced->height, reduced->stride);
    }
    handle_free(context->ops, mask);
    if (code != 0) return layout_error(code);
  }
  // 4. Noise and rule pieces leave the store.
  for (int c = pool_first(components); c >= 0;) {
    const AreaComponent *a = rec<AreaComponent>(components, c);
    const int next = a->next;
    if (a->component_class == COMPONENT_NOISE || a->component_class == COMPONENT_RULE_PIECE) {
      pool_unlink(components, c);
    }
    c = next;
  }
  return 0;
}

int components_mark_long_flat(const AnalysisContext *context, int colour, const ImageRecord *page,
                              RecordPool *components) {
  if (context == nullptr || !image_ok(page) || components == nullptr) return -1;
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    AreaComponent *a = rec<AreaComponent>(components, c);
    const int h = a->bottom - a->top, w = a->right - a->left;
    if (h > 40 || w <= 256 || w <= 8 * h) continue;
    int m = 0, v = 0;
    if (column_extent_stats(context->ops, colour, page, a->left, a->right, a->top, a->bottom, &m, &v) != 0) {
      return layout_error(LAYOUT_ERR_EXTENT);
    }
    const int64_t mm = static_cast<int64_t>(m) * m;
    if (m < 12 || (8LL * m < w && 64LL * v < mm && 3LL * w * m < 4LL * a->pixel_count)) {
      a->component_class = COMPONENT_NOISE;
    }
  }
  return 0;
}

int column_extent_stats(const MemCallbacks *ops, int colour, const ImageRecord *image, int left, int right, int top,
                        int bottom, int *out_mean, int *out_variance) {
  if (ops == nullptr || !image_ok(image) || out_mean == nullptr || out_variance == nullptr) return -1;
  *out_mean = 0;
  *out_variance = 0;
  if (right <= left || bottom <= top) return 0;
  const int n = right - left;
  const bool want = colour == 0;  // the pixel value of the measured colour
  WorkArray<int32_t> first(ops), last(ops);
  WorkArray<uint8_t> prev(ops);
  if (!first.resize(n) || !last.resize(n) || !prev.resize(n)) return layout_error(LAYOUT_ERR_MEMORY);
  for (int i = 0; i < n; ++i) {
    const bool p = page_pixel(image, left + i, top);
    prev[i] = p;
    first[i] = p == want ? top : -1;
    last[i] = -1;
  }
  for (int y = top + 1; y < bottom; ++y) {
    for (int i = 0; i < n; ++i) {
      const bool p = page_pixel(image, left + i, y);
      if (p != static_cast<bool>(prev[i])) {
        if (first[i] < 0) first[i] = y;
        else last[i] = y;
        prev[i] = p;
      }
    }
  }
  int trimmed_left = -1, trimmed_right = -1;
  for (int i = 0; i < n; ++i) {
    if (static_cast<bool>(prev[i]) == want) last[i] = bottom;
    if (first[i] >= 0) {
      if (last[i] < 0) last[i] = first[i];
      if (trimmed_left < 0) trimmed_left = i;
      trimmed_right = i + 1;
    } else {
      first[i] = last[i] = 0;
    }
  }
  const int margin = (bottom - top) / 8;
  const int d = n - 2 * margin;
  if (d <= 0 || trimmed_left < 0) return 0;
  int64_t sum = 0;
  for (int i = trimmed_left + margin; i < trimmed_right - margin; ++i) sum += last[i] - first[i];
  const int64_t mean = sum / d;
  int64_t var = 0;
  for (int i = trimmed_left + margin; i < trimmed_right - margin; ++i) {
    const int64_t dev = first[i] + mean - last[i];
    var += dev * dev;
  }
  *out_mean = static_cast<int>(mean);
  *out_variance = static_cast<int>(std::min<int64_t>(var / d, INT32_MAX));
  return 0;
}

int row_extent_stats(const MemCallbacks *ops, int colour, const ImageRecord *image, int left, int right, int top,
                     int bottom, int *out_mean, int *out_variance) {
  if (ops == nullptr || !image_ok(image) || out_mean == nullptr || out_variance == nullptr) return -1;
  *out_mean = 0;
  *out_variance = 0;
  if (right <= left || bottom <= top) return 0;
  const int rows = bottom - top;
  const bool want = colour == 0;
  WorkArray<int32_t> first(ops), last(ops);
  if (!first.resize(rows) || !last.resize(rows)) return layout_error(LAYOUT_ERR_MEMORY);
  int first_row = -1, last_row = -1;
  for (int r = 0; r < rows; ++r) {
    first[r] = last[r] = -1;
    for (int x = left; x < right; ++x) {
      if (page_pixel(image, x, top + r) == want) {
        if (first[r] < 0) first[r] = x;
        last[r] = x + 1;
      }
    }
    if (first[r] >= 0) {
      if (first_row < 0) first_row = r;
      last_row = r;
    }
  }
  if (first_row < 0) return 0;
  const int margin = (right - left) / 8;
  const int n = (last_row + 1) - 2 * margin - first_row;
  if (n <= 0) return 0;
  int64_t sum = 0;
  for (int r = first_row + margin; r < last_row + 1 - margin; ++r) sum += last[r] - first[r];
  const int64_t mean = sum / n;
  int64_t var = 0;
  for (int r = first_row + margin; r < last_row + 1 - margin; ++r) {
    const int64_t dev = first[r] + mean - last[r];
    var += dev * dev;
  }
  *out_mean = static_cast<int>(mean);
  *out_variance = static_cast<int>(std::min<int64_t>(var / n, INT32_MAX));
  return 0;
}

}  // extern "C"
