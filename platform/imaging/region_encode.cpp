/*
 * region_encode.cpp: a region of a page bitmap cut out and encoded (see region_encode.h).
 *
 *   Edge, compare_edges, select_crossing_edge     the outline walk
 *   outline_contains_point                        the region test of an outline
 *   is_box_outline                                an outline that is its own bounding box
 *   cut_region, encode_jpeg, encode_bilevel       the steps of region_encode
 *   region_outline_from_segments, region_encode, region_image_free
 *
 * Notes
 *  1. The walk starts at the right end of the topmost edge and follows, from each point, the
 *     unused edge with an end at the point's x: the nearest below when an odd number of them lie
 *     below, else the nearest above. A walk that finds none stops; the outline is then closed at
 *     the left end of the first edge, so that the region holds the points found and nothing else.
 *  2. The bounding box is clipped to the bitmap: a box that lies past it produces nothing, no
 *     point outside the bitmap is handed to the imaging library.
 *  3. An outline that is its own bounding box (the whole page, a rectangular window) needs no
 *     region; a whole page of a width that is a multiple of 8 is encoded from the bitmap itself.
 *  4. Group 4 output starts at divisor x height x stride bytes and doubles whenever a row does
 *     not fit, until it does: no row is left out.
 */
#include "platform/imaging/region_encode.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

struct Edge {
  int16_t low, high, y;
  int32_t state;  // 0 not touching, 1 used, 2 above, 3 below
};

bool compare_edges(const Edge &a, const Edge &b) {
  const int16_t dy = static_cast<int16_t>(a.y - b.y);
  if (dy != 0) return dy < 0;
  return a.high > b.high;
}

// Note 1: the index of the edge to follow from (x, y), or -1.
int select_crossing_edge(std::vector<Edge> &edges, int32_t x, int32_t y) {
  int below = 0, above = 0;
  for (Edge &e : edges) {
    if (e.state == 1) continue;
    if (x != e.low && x != e.high) {
      e.state = 0;
    } else if (e.y < y) {
      e.state = 2;
      ++above;
    } else if (e.y > y) {
      e.state = 3;
      ++below;
    }
  }
  const int count = static_cast<int>(edges.size());
  if (below % 2 == 1) {
    for (int i = 0; i < count; ++i)
      if (edges[i].state == 3) return i;
  }
  if (above == 0) return -1;
  for (int i = count - 1; i >= 0; --i)
    if (edges[i].state == 2) return i;
  return -1;
}

// Inside or on the outline of (x, y) pairs.
int32_t outline_contains_point(int32_t x, int32_t y, const int16_t *c, int32_t n) {
  const int32_t m = n / 2;
  bool inside = false;
  for (int32_t i = 0; i < m; ++i) {
    const int32_t j = (i + 1) % m;
    const int64_t x1 = c[2 * i], y1 = c[2 * i + 1], x2 = c[2 * j], y2 = c[2 * j + 1];
    if ((x - x1) * (y2 - y1) == (y - y1) * (x2 - x1) && x >= std::min(x1, x2) && x <= std::max(x1, x2) &&
        y >= std::min(y1, y2) && y <= std::max(y1, y2))
      return 1;
    if ((y1 > y) != (y2 > y)) {
      // x < x1 + (y - y1)(x2 - x1)/(y2 - y1), in integers with the sign of the divisor.
      const int64_t lhs = (x - x1) * (y2 - y1), rhs = (y - y1) * (x2 - x1);
      if (y2 > y1 ? lhs < rhs : lhs > rhs) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

bool is_box_outline(const int32_t *points, int32_t count, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = points[2 * i], y = points[2 * i + 1];
    if ((x != left && x != right) || (y != top && y != bottom)) return false;
  }
  return true;
}

void *codec_alloc(size_t size) { return std::calloc(1, size); }
int codec_free(void *block) {
  std::free(block);
  return 0;
}

int16_t clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Steps 1 to 4 and notes 2, 3: the cut (and reduced) bitmap in `own`, or the source itself.
int cut_region(Bitmap *source, const int32_t *points, int32_t count, int32_t divisor, Bitmap *own,
               const Bitmap **cut) {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (int32_t i = 0; i < count; ++i) {
    left = std::min(left, points[2 * i]);
    right = std::max(right, points[2 * i]);
    top = std::min(top, points[2 * i + 1]);
    bottom = std::max(bottom, points[2 * i + 1]);
  }
  const bool box = is_box_outline(points, count, left, top, right, bottom);
  bitmap_view_to_bitmap_rect(source, &left, &top, &right, &bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, source->width - 1);
  bottom = std::min(bottom, source->height - 1);
  if (left > right || top > bottom) return IMAGING_ERROR_UNSUPPORTED;
  const int32_t width = (right - left + 1 + 7) & ~7;
  const int32_t height = bottom - top + 1;
  Bitmap cut_copy;
  bitmap_init(&cut_copy);
  const Bitmap *result = source;
  if (!(box && left == 0 && top == 0 && width == source->width && height == source->height)) {
    int32_t r = IMAGING_OK;
    if (!box && count >= 3) {
      std::vector<int16_t> region;
      region.reserve(2 * static_cast<size_t>(count));
      for (int32_t i = 0; i < count - 1; ++i) {
        int32_t x = points[2 * i], y = points[2 * i + 1];
        bitmap_view_to_bitmap_point(source, &x, &y);
        region.push_back(clamp16(x));
        region.push_back(clamp16(y));
      }
      r = bitmap_set_polygon_region(source, region.data(), static_cast<int32_t>(region.size()),
                                    IMAGING_REGION_REPLACE, outline_contains_point);
    }
    if (r == IMAGING_OK && box && width != right - left + 1) {
      // The columns the width adds past the box are white, as outside an outline.
      Bitmap exact;
      bitmap_init(&exact);
      r = bitmap_copy_rect(&exact, source, left, top, right - left + 1, height);
      if (r == IMAGING_OK) r = bitmap_copy_rect(&cut_copy, &exact, 0, 0, width, height);
      bitmap_free_image(&exact);
    } else if (r == IMAGING_OK) {
      r = bitmap_copy_rect(&cut_copy, source, left, top, width, height);
    }
    bitmap_free_region(source);
    if (r != IMAGING_OK) return r;
    result = &cut_copy;
  }
  if (divisor > 1) {
    const int32_t w = (width / divisor + 7) & ~7, h = height / divisor;
    Bitmap reduced;
    bitmap_init(&reduced);
    const int32_t r = w < 8 || h < 1 ? IMAGING_ERROR_UNSUPPORTED : bitmap_resize(&reduced, result, w, h);
    bitmap_free_image(&cut_copy);
    if (r != IMAGING_OK) return r;
    cut_copy = reduced;
    result = &cut_copy;
  }
  if (result->bits_per_pixel != 1 && result->bits_per_pixel != 8 && result->bits_per_pixel != 24) {
    Bitmap bilevel;
    bitmap_init(&bilevel);
    const int32_t r = bitmap_to_bilevel(&bilevel, result);
    bitmap_free_image(&cut_copy);
    if (r != IMAGING_OK) return r;
    cut_copy = bilevel;
    result = &cut_copy;
  }
  *own = cut_copy;
  *cut = result == source ? source : own;
  return IMAGING_OK;
}

int encode_jpeg(RegionImage *out, const Bitmap *cut, int32_t quality_factor, int32_t resolution) {
  Bitmap view = *cut;  // the record only: the pixels stay the cut's
  view.region = nullptr;
  view.x_res = view.y_res = resolution;
  uint32_t size = 0;
  const int32_t r = imaging_save_jpeg_memory(&view, quality_factor, &out->block, &size);
  if (r != IMAGING_OK) return r;
  out->data = global_lock(out->block);
  out->size = static_cast<int32_t>(size);
  return IMAGING_OK;
}

// Note 4 and the uncoded block.
int encode_bilevel(RegionImage *out, const Bitmap *cut, bool group4, int32_t divisor) {
  const int32_t width = cut->width, height = cut->height;
  const int32_t stride = ((width + 7) / 8 + 3) & ~3;
  BitmapRgb palette[2] = {};
  bitmap_get_palette(cut, 0, 2, palette);
  const bool invert = palette[0].blue + palette[0].green + palette[0].red <
                      palette[1].blue + palette[1].green + palette[1].red;
  out->block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, static_cast<size_t>(height) * stride);
  if (out->block == nullptr) return IMAGING_ERROR_MEMORY;
  auto *block = static_cast<uint8_t *>(global_lock(out->block));
  out->data = block;
  out->size = height * stride;
  std::vector<uint8_t> row(static_cast<size_t>(std::max(stride, cut->bytes_per_line)), 0);
  size_t capacity = std::max<size_t>(static_cast<size_t>(std::max(divisor, 1)) * height * stride, 64);
  int64_t bits = 0;
  if (group4) {
    if (g4_encode_begin(codec_alloc, codec_free, width) != 0) return IMAGING_ERROR_MEMORY;
    out->group4 = static_cast<uint8_t *>(std::calloc(1, capacity));
    if (out->group4 == nullptr) {
      g4_encode_end(codec_free);
      return IMAGING_ERROR_MEMORY;
    }
  }
  int result = IMAGING_OK;
  Bitmap *access = const_cast<Bitmap *>(cut);
  bitmap_access_begin(access);
  for (int32_t y = 0; y < height && result == IMAGING_OK; ++y) {
    bitmap_get_row(cut, row.data(), y, cut->bytes_per_line);
    uint8_t *slot = block + static_cast<size_t>(height - 1 - y) * stride;
    const int32_t bytes = (width + 7) / 8;
    for (int32_t i = 0; i < bytes; ++i) slot[i] = invert ? static_cast<uint8_t>(~row[i]) : row[i];
    if (width % 8 != 0) slot[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    if (!group4) continue;
    for (;;) {
      const int64_t room = static_cast<int64_t>(capacity) * 8 - bits;
      const int32_t n = g4_encode_row(slot, 0, width, out->group4, static_cast<int32_t>(bits),
                                      static_cast<int32_t>(std::min<int64_t>(room, INT32_MAX)), y);
      if (n >= 1) {
        bits += n;
        break;
      }
      if (capacity > (static_cast<size_t>(INT32_MAX) / 8) / 2) {
        result = IMAGING_ERROR_MEMORY;
        break;
      }
      auto *grown = static_cast<uint8_t *>(std::realloc(out->group4, capacity * 2));
      if (grown == nullptr) {
        result = IMAGING_ERROR_MEMORY;
        break;
      }
      std::memset(grown + capacity, 0, capacity);
      out->group4 = grown;
      capacity *= 2;
    }
  }
  bitmap_access_end(access);
  if (group4) {
    g4_encode_end(codec_free);
    if (result == IMAGING_OK) {
      out->data = out->group4;
      out->size = static_cast<int32_t>((bits + 7) / 8);
    }
  }
  return result;
}

}  // namespace

extern "C" int region_outline_from_segments(int32_t count, const int16_t *segments, int32_t *points) {
  if (count < 1 || segments == nullptr || points == nullptr) return -1;
  std::vector<Edge> edges(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const int16_t a = segments[3 * i], b = segments[3 * i + 1];
    edges[i] = {std::min(a, b), std::max(a, b), segments[3 * i + 2], 0};
  }
  std::stable_sort(edges.begin(), edges.end(), compare_edges);
  int32_t n = 0;
  auto put = [&](int32_t x, int32_t y) {
    points[2 * n] = x;
    points[2 * n + 1] = y;
    ++n;
  };
  put(edges[0].high, edges[0].y);
  edges[0].state = 1;
  int answer = 1;
  for (int32_t k = 1; k < count; ++k) {
    const int32_t x = points[2 * (n - 1)], y = points[2 * (n - 1) + 1];
    const int i = select_crossing_edge(edges, x, y);
    if (i < 0) {
      answer = -1;
      break;
    }
    Edge &e = edges[i];
    put(x, e.y);
    put(x == e.low ? e.high : e.low, e.y);
    e.state = 1;
  }
  put(edges[0].low, edges[0].y);
  put(edges[0].low, edges[0].y);
  // Note 1: a stopped walk leaves the rest of the points at the last one, never at (0, 0).
  while (n < 2 * count + 1) put(edges[0].low, edges[0].y);
  return answer;
}

extern "C" int region_encode(RegionImage *result, Bitmap *source, const int32_t *points,
                             int32_t point_count, int group4, int32_t divisor, int32_t quality_factor,
                             int32_t resolution) {
  if (result == nullptr) return IMAGING_ERROR_UNSUPPORTED;
  region_image_free(result);
  if (source == nullptr || !source->allocated || points == nullptr || point_count < 1)
    return IMAGING_ERROR_UNSUPPORTED;
  if (divisor < 1) divisor = 1;
  Bitmap own;
  bitmap_init(&own);
  const Bitmap *cut = nullptr;
  int32_t r = cut_region(source, points, point_count, divisor, &own, &cut);
  if (r != IMAGING_OK) return r;
  result->width = cut->width;
  result->height = cut->height;
  if (cut->bits_per_pixel == 8 || cut->bits_per_pixel == 24) {
    result->kind = REGION_KIND_JPEG;
    r = encode_jpeg(result, cut, quality_factor, resolution);
  } else {
    result->kind = REGION_KIND_BILEVEL;
    r = encode_bilevel(result, cut, group4 != 0, divisor);
  }
  bitmap_free_image(&own);
  if (r != IMAGING_OK) region_image_free(result);
  return r;
}

extern "C" void region_image_free(RegionImage *result) {
  if (result == nullptr) return;
  if (result->block != nullptr) {
    while (global_lock_count(result->block) > 0) global_unlock(result->block);
    global_free(result->block);
  }
  std::free(result->group4);
  *result = RegionImage{};
}
