/*
 * picture_zones.cpp: the graphic zones of automatic zoning.
 *
 *   Passes:       zones_collect_picture_blocks, zones_outline_pictures, zones_merge_pictures
 *   Tests:        zone_inside
 *   Images:       runs_keep_touching, runs_trim_unsupported, outline_trace
 *   Internals:    picture_outline_zones (outlines of the zones of one key),
 *                 picture_regions_trace (graphic zones from the regions of the picture image)
 *
 * Notes
 *  1. The spare byte of a zone record holds its pass key while zoning (picture_zones.h). A zone is
 *     outlined only where no zone of another key lies: those zones are painted into a mask that
 *     is taken out of the region before it is traced.
 *  2. Cleaning against a seed keeps only the parts of a painted box that the seed (the picture
 *     pixels) supports: whole runs without a seed pixel go, and so do runs that grow out of the
 *     region row by row or column by column without reaching a seed pixel.
 *  3. Tracing. Every horizontal boundary of the black region becomes an edge: at each row the
 *     pixels that differ from the row above, split where the region begins below them or ends
 *     above them (flag: the region ends there). At each column the edge ends lying on it pair up
 *     top to bottom (the vertical boundary at a column alternates between present and absent), so
 *     every end has exactly one partner and the edges fall into closed cycles. A cycle is walked
 *     from its first edge (the topmost, leftmost) entering at the left end; it bounds a hole when
 *     that first edge has the region above it.
 *  4. A zone of pass 1 keeps the largest outer outline traced in its box (a turn of the zone
 *     store needs one closed path per zone); pieces left apart after the smoothing are dropped.
 *  5. The picture regions: per component of the picture image, its box minus the blocks of other
 *     pictures (64 x 64 reduced pixels) and minus the other zones, cleaned against the component,
 *     smoothed, freed of short runs; the union of these is smoothed again and every outer outline
 *     becomes a graphic zone.
 *  6. A ruled block with the table bit (a frame of rule lines analysed again inside) already has
 *     its cells, with their lines and members, in the analysis stores: its zone takes the first
 *     cell and the cell count, as a table zone made from a block does. Left without them, the cells
 *     would stay in the stores unreached while recognition segmented the zone a second time, and
 *     the page's code stream would be refused for the records no zone reaches.
 *  7. A ruled block's box is cleaned against its rules before the other zones are taken out of
 *     it. Taken out first, a zone that overlaps the frame's last rows (the text right below a
 *     table, whose box reaches past its bottom rule) left those rows cut short, and the row by row
 *     cleaning carried the cut up through the rows where no rule stops it: the zone lost the
 *     table's columns beyond the cut, with every cell in them.
 */
#include "engine/layout/picture_zones.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/zone_measure.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/zone_outline.h"
#include "engine/layout/zoning_codes.h"
#include "imaging/run_filters.h"

using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::WorkArray;
using layout_internal::ZoneOutline;

namespace {

inline bool bit_at(const unsigned char *row, int x) { return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0; }
inline void bit_set(unsigned char *row, int x, bool v) {
  const unsigned char m = static_cast<unsigned char>(0x80 >> (x & 7));
  if (v) row[x >> 3] |= m;
  else row[x >> 3] &= static_cast<unsigned char>(~m);
}

bool any_black(const unsigned char *row, int from, int to) {
  for (int x = from; x < to; ++x) {
    if (bit_at(row, x)) return true;
  }
  return false;
}

bool column_black(const unsigned char *image, int stride, int x, int from, int to) {
  for (int y = from; y < to; ++y) {
    if (bit_at(image + static_cast<size_t>(y) * stride, x)) return true;
  }
  return false;
}

// A work image of the picture image's geometry in a handle block.
class WorkImage {
 public:
  WorkImage(const MemCallbacks *ops, const ImageRecord *like) : ops_(ops), stride_(like->stride), height_(like->height) {
    const size_t size = static_cast<size_t>(stride_) * (height_ > 0 ? height_ : 1);
    bits_ = static_cast<unsigned char *>(handle_alloc(ops, size));
    if (bits_ != nullptr) std::memset(bits_, 0, size);
  }
  ~WorkImage() {
    if (bits_ != nullptr) handle_free(ops_, bits_);
  }
  WorkImage(const WorkImage &) = delete;
  WorkImage &operator=(const WorkImage &) = delete;
  bool ok() const { return bits_ != nullptr; }
  unsigned char *bits() { return bits_; }
  unsigned char *row(int y) { return bits_ + static_cast<size_t>(y) * stride_; }
  void clear() { std::memset(bits_, 0, static_cast<size_t>(stride_) * height_); }
  void fill(int x0, int x1, int y0, int y1, bool black) {
    for (int y = y0; y < y1; ++y) {
      if (black) fill_bit_span(row(y), x0, x1 - x0, 1);
      else fill_bit_span(row(y), x0, x1 - x0, 0);
    }
  }
  int size() const { return static_cast<int>(stride_) * height_; }

 private:
  const MemCallbacks *ops_;
  int stride_, height_;
  unsigned char *bits_ = nullptr;
};

struct Rect {
  int x0, x1, y0, y1;
};

// The reduced rectangle a page box covers: left and top rounded down, right and bottom up,
// clamped to the image.
Rect reduced_rect(int left, int right, int top, int bottom, int f, const ImageRecord *img) {
  Rect r{std::max(left / f, 0), (right + f - 1) / f, std::max(top / f, 0), (bottom + f - 1) / f};
  r.x1 = std::min(r.x1, static_cast<int>(img->width));
  r.y1 = std::min(r.y1, static_cast<int>(img->height));
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

int zone_key(const ZoneRecord *z) { return z->zero; }

// Live zone indexes in store order.
bool zone_list(RecordPool *zones, WorkArray<int16_t> *out) {
  out->clear();
  int guard = pool_count(zones);
  for (int z = pool_first(zones); z >= 0 && guard-- > 0; z = pool_next(zones, z)) {
    if (!out->push(static_cast<int16_t>(z))) return false;
  }
  return true;
}

// Frees a zone's outline edges; the zone stays, without edges.
void zone_clear_outline(ZoneRecord *z, RecordPool *edges) {
  int guard = pool_high_water(edges);
  for (int e = z->first_edge; e >= 0 && e < pool_high_water(edges) && guard-- > 0;) {
    const int next = rec<ZoneEdge>(edges, e)->next_added;
    pool_unlink(edges, e);
    e = next;
  }
  z->first_edge = z->last_edge = z->first_row_edge = z->last_row_edge = z->edge_cursor = -1;
  z->edge_count = 0;
}

// Paints the inside of zone z, divided by f, into the image (note 1). 0, or -1 (memory).
int paint_zone(const MemCallbacks *ops, const ZoneRecord *z, const RecordPool *edges, int f, WorkImage &image,
               const ImageRecord *geometry) {
  ZoneOutline outline;
  const int r = outline.open(ops, z, edges);
  if (r == -2) return -1;
  if (r != 0) return 0;
  for (int y = outline.top(); y < outline.bottom(); ++y) {
    outline.enter_down(y);
    const int ry = y / f;
    if (y < 0 || ry >= geometry->height) continue;
    for (int i = 0; i < outline.count(); ++i) {
      const int s = std::max(outline.start(i) / f, 0);
      const int e = std::min((outline.end(i) + f - 1) / f, static_cast<int>(geometry->width));
      if (e > s) fill_bit_span(image.row(ry), s, e - s, 1);
    }
  }
  return 0;
}

// Mask of every zone whose key is not `key`. 0 or -1 (memory).
int build_mask(const MemCallbacks *ops, RecordPool *zones, const RecordPool *edges, int key, int f, WorkImage &mask,
               const ImageRecord *geometry) {
  mask.clear();
  for (int z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {
    const ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    if (zone_key(zr) == key) continue;
    if (paint_zone(ops, zr, edges, f, mask, geometry) != 0) return -1;
  }
  return 0;
}

void and_not(WorkImage &dst, WorkImage &src) { bitmap_and_not(dst.bits(), src.bits(), 1, dst.size()); }

// Adds the edges of outline o to zone z, then normalises. 0 or -1 (reported).
int zone_take_outline(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int z, const TracedEdge *list,
                      const TracedOutline &o) {
  for (int32_t i = 0; i < o.count; ++i) {
    const TracedEdge &e = list[o.first + i];
    if (zone_add_edge(zones, edges, z, e.y, e.x_from, e.x_to) != 0) return layout_error(LAYOUT_ERR_RECORD);
  }
  if (zone_normalize_outline(ops, rec<ZoneRecord>(zones, z), edges) != 0) return layout_error(ZONING_ERR_OUTLINE);
  return 0;
}

struct Trace {
  const MemCallbacks *ops;
  TracedEdge *edges = nullptr;
  TracedOutline *outlines = nullptr;
  int32_t edge_count = 0, outline_count = 0;
  explicit Trace(const MemCallbacks *o) : ops(o) {}
  ~Trace() {
    if (edges != nullptr) handle_free(ops, edges);
    if (outlines != nullptr) handle_free(ops, outlines);
  }
  int run(unsigned char *image, int stride, const Rect &r, int f) {
    return outline_trace(ops, image, stride, r.x0, r.x1, r.y0, r.y1, f, &edges, &edge_count, &outlines, &outline_count);
  }
};

// Outlines of the zones of one key (picture_outline_zones). 0, or -1 after reporting.
int picture_outline_zones(const AnalysisContext *context, const ImageRecord *picture, int key, RecordPool *zones,
                          RecordPool *edges) {
  const MemCallbacks *ops = context->ops;
  const int f = context->settings->reduction;
  WorkImage mask(ops, picture), work(ops, picture);
  if (!mask.ok() || !work.ok()) return layout_error(ZONING_ERR_BLOCK_WORK);
  if (build_mask(ops, zones, edges, key, f, mask, picture) != 0) return layout_error(ZONING_ERR_PICTURE_MASK);
  WorkArray<int16_t> list(ops);
  if (!zone_list(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (int16_t z : list) {
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    if (zone_key(zr) != key) continue;
    const Rect r = reduced_rect(zr->left, zr->right, zr->top, zr->bottom, f, picture);
    work.clear();
    work.fill(r.x0, r.x1, r.y0, r.y1, true);
    if (runs_keep_touching(work.bits(), picture->rows, picture->stride, r.x0, r.x1, r.y0, r.y1) != 0 ||
        runs_trim_unsupported(work.bits(), picture->rows, picture->stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(ZONING_ERR_RUN_CLEANING);
    }
    and_not(work, mask);  // note 7
    if (smear_rows(ops, 128 / f, work.bits(), picture->stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(LAYOUT_ERR_SMEAR_ROWS);
    }
    if (smear_columns(ops, 128 / f, work.bits(), picture->stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(LAYOUT_ERR_SMEAR_COLUMNS);
    }
    Trace trace(ops);
    if (trace.run(work.bits(), picture->stride, r, f) != 0) return layout_error(ZONING_ERR_OUTLINE_TRACE);
    zr = rec<ZoneRecord>(zones, z);
    zone_clear_outline(zr, edges);
    int best = -1;
    long best_area = -1;
    for (int32_t i = 0; i < trace.outline_count; ++i) {
      const TracedOutline &o = trace.outlines[i];
      const long area = static_cast<long>(o.right - o.left) * (o.bottom - o.top);
      if (o.hole == 0 && area > best_area) {
        best = i;
        best_area = area;
      }
    }
    if (best >= 0 && zone_take_outline(ops, zones, edges, z, trace.edges, trace.outlines[best]) != 0) return -1;
  }
  if (pool_sort_top_left(ops, zones) != 0) return layout_error(ZONING_ERR_ZONE_SORT);
  return 0;
}

// Graphic zones from the regions of the picture image (picture_regions_trace, note 5).
int picture_regions_trace(const AnalysisContext *context, const ImageRecord *picture, int key, RecordPool *zones,
                          RecordPool *edges) {
  const MemCallbacks *ops = context->ops;
  const int f = context->settings->reduction;
  // 1. The components of the picture image, every size, with their runs.
  AnalysisSettings any_size = *context->settings;
  any_size.max_char_size = 32767;
  any_size.min_pixels = 0;
  const AnalysisContext whole{ops, context->params, &any_size};
  RecordPool32 *runs = nullptr;
  RecordPool *components = area_rect_components(&whole, 0, 0, picture, 0, picture->width, 0, picture->height, &runs);
  if (components == nullptr) return layout_error(LAYOUT_ERR_COMPONENTS);
  struct Pools {
    RecordPool *c;
    RecordPool32 *r;
    ~Pools() {
      pool_free(c);
      if (r != nullptr) pool32_free(r);
    }
  } pools{components, runs};
  if (pool_count(components) == 0) return 0;
  // 2. Work images and the mask of the other zones.
  WorkImage own(ops, picture), blocks(ops, picture), work(ops, picture), regions(ops, picture), mask(ops, picture);
  if (!own.ok() || !blocks.ok() || !work.ok() || !regions.ok() || !mask.ok()) {
    return layout_error(ZONING_ERR_BLOCK_WORK);
  }
  if (build_mask(ops, zones, edges, key, f, mask, picture) != 0) return layout_error(ZONING_ERR_PICTURE_MASK);
  // 3. Each component.
  ImageRecord own_view = *picture;
  own_view.rows = own.bits();
  const int stride = picture->stride;
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const AreaComponent *comp = rec<AreaComponent>(components, c);
    const Rect r{std::max<int>(comp->left, 0), std::min<int>(comp->right, picture->width), std::max<int>(comp->top, 0),
                 std::min<int>(comp->bottom, picture->height)};
    if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
    own.clear();
    component_paint_runs(0, &own_view, comp->first_run, runs);
    blocks.clear();
    for (int by = r.y0; by < r.y1; by += 64) {
      for (int bx = r.x0; bx < r.x1; bx += 64) {
        const int ex = std::min(bx + 64, r.x1), ey = std::min(by + 64, r.y1);
        bool picture_ink = false, own_ink = false;
        for (int y = by; y < ey && !own_ink; ++y) {
          picture_ink = picture_ink || any_black(picture->rows + static_cast<size_t>(y) * stride, bx, ex);
          own_ink = any_black(own.row(y), bx, ex);
        }
        if (picture_ink && !own_ink) blocks.fill(bx, ex, by, ey, true);
      }
    }
    work.clear();
    work.fill(r.x0, r.x1, r.y0, r.y1, true);
    and_not(work, blocks);
    and_not(work, mask);
    if (runs_keep_touching(work.bits(), own.bits(), stride, r.x0, r.x1, r.y0, r.y1) != 0 ||
        runs_trim_unsupported(work.bits(), own.bits(), stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(ZONING_ERR_RUN_CLEANING);
    }
    if (smear_rows(ops, 128 / f, work.bits(), stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(LAYOUT_ERR_SMEAR_ROWS);
    }
    if (smear_columns(ops, 128 / f, work.bits(), stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(LAYOUT_ERR_SMEAR_COLUMNS);
    }
    const int shortest = std::min(32 / f, r.y1 - r.y0);
    if (remove_short_runs_rows(ops, shortest, work.bits(), stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(ZONING_ERR_SHORT_ROWS);
    }
    if (remove_short_runs_columns(ops, shortest, work.bits(), stride, r.x0, r.x1, r.y0, r.y1) != 0) {
      return layout_error(ZONING_ERR_SHORT_COLUMNS);
    }
    bitmap_or(regions.bits(), work.bits(), 1, regions.size());
  }
  // 4. and 5. The union, smoothed and traced.
  const Rect all{0, picture->width, 0, picture->height};
  if (smear_rows(ops, 32 / f, regions.bits(), stride, all.x0, all.x1, all.y0, all.y1) != 0) {
    return layout_error(LAYOUT_ERR_SMEAR_ROWS);
  }
  if (smear_columns(ops, 32 / f, regions.bits(), stride, all.x0, all.x1, all.y0, all.y1) != 0) {
    return layout_error(LAYOUT_ERR_SMEAR_COLUMNS);
  }
  Trace trace(ops);
  if (trace.run(regions.bits(), stride, all, f) != 0) return layout_error(ZONING_ERR_OUTLINE_TRACE);
  for (int32_t i = 0; i < trace.outline_count; ++i) {
    const TracedOutline &o = trace.outlines[i];
    if (o.hole != 0) continue;
    int16_t z = -1;
    if (zone_create(zones, ZONE_GRAPHIC, 0, &z) != 0) return -1;
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    zr->attribute = z;
    zr->zero = static_cast<uint8_t>(key);
    if (zone_take_outline(ops, zones, edges, z, trace.edges, o) != 0) return -1;
  }
  if (pool_sort_top_left(ops, zones) != 0) return layout_error(ZONING_ERR_ZONE_SORT);
  return 0;
}

bool zone_released_ok(RecordPool *zones, int z, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                      RecordPool *members) {
  if (lines != nullptr && members == nullptr) lines = nullptr;
  return zone_release(zones, z, edges, cells, lines, members) == 0;
}

}  // namespace

extern "C" {

int runs_keep_touching(unsigned char *image, const unsigned char *seed, int stride, int x0, int x1, int y0, int y1) {
  if (image == nullptr || seed == nullptr || stride <= 0 || x0 < 0 || y0 < 0 || x1 > 8 * stride) return -1;
  for (int y = y0; y < y1; ++y) {
    unsigned char *row = image + static_cast<size_t>(y) * stride;
    const unsigned char *s = seed + static_cast<size_t>(y) * stride;
    for (int x = x0; x < x1;) {
      if (!bit_at(row, x)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < x1 && bit_at(row, x)) ++x;
      if (!any_black(s, start, x)) fill_bit_span(row, start, x - start, 0);
    }
  }
  for (int x = x0; x < x1; ++x) {
    for (int y = y0; y < y1;) {
      if (!bit_at(image + static_cast<size_t>(y) * stride, x)) {
        ++y;
        continue;
      }
      const int start = y;
      while (y < y1 && bit_at(image + static_cast<size_t>(y) * stride, x)) ++y;
      if (!column_black(seed, stride, x, start, y)) {
        for (int k = start; k < y; ++k) bit_set(image + static_cast<size_t>(k) * stride, x, false);
      }
    }
  }
  return 0;
}

int runs_trim_unsupported(unsigned char *image, const unsigned char *seed, int stride, int x0, int x1, int y0,
                          int y1) {
  if (image == nullptr || seed == nullptr || stride <= 0 || x0 < 0 || y0 < 0 || x1 > 8 * stride) return -1;
  if (x1 <= x0 || y1 <= y0) return 0;
  auto row_of = [&](int y) { return image + static_cast<size_t>(y) * stride; };
  auto seed_of = [&](int y) { return seed + static_cast<size_t>(y) * stride; };
  // Black runs of one row without a seed pixel.
  auto clear_bare_runs = [&](int y) {
    unsigned char *row = row_of(y);
    for (int x = x0; x < x1;) {
      if (!bit_at(row, x)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < x1 && bit_at(row, x)) ++x;
      if (!any_black(seed_of(y), start, x)) fill_bit_span(row, start, x - start, 0);
    }
  };
  // Runs of row y that differ from row `ref`, without a seed pixel, are cleared.
  auto clear_bare_changes = [&](int y, int ref) {
    unsigned char *row = row_of(y);
    const unsigned char *other = row_of(ref);
    for (int x = x0; x < x1;) {
      if (bit_at(row, x) == bit_at(other, x)) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < x1 && bit_at(row, x) != bit_at(other, x)) ++x;
      if (!any_black(seed_of(y), start, x)) fill_bit_span(row, start, x - start, 0);
    }
  };
  clear_bare_runs(y0);                                          // (1)
  for (int y = y0 + 1; y < y1; ++y) clear_bare_changes(y, y - 1);  // (2)
  clear_bare_runs(y1 - 1);                                      // (3)
  for (int y = y1 - 2; y >= y0; --y) clear_bare_changes(y, y + 1);  // (4)
  // Vertical runs of column x; `neighbour` the column beside it (-1 none: every run is tested).
  auto clear_columns = [&](int x, int neighbour) {
    for (int y = y0; y < y1;) {
      if (!bit_at(row_of(y), x)) {
        ++y;
        continue;
      }
      const int start = y;
      while (y < y1 && bit_at(row_of(y), x)) ++y;
      if (neighbour >= 0 && y == y1) continue;  // still open at the last row
      if (neighbour >= 0 && bit_at(row_of(start), neighbour)) continue;
      if (!column_black(seed, stride, x, start, y)) {
        for (int k = start; k < y; ++k) bit_set(row_of(k), x, false);
      }
    }
  };
  clear_columns(x0, -1);                                        // (5)
  for (int x = x0 + 1; x < x1; ++x) clear_columns(x, x - 1);    // (6)
  clear_columns(x1 - 1, -1);                                    // (7), the last column as the first
  for (int x = x1 - 2; x >= x0; --x) clear_columns(x, x + 1);
  return 0;
}

int outline_trace(const MemCallbacks *ops, const unsigned char *image, int stride, int x0, int x1, int y0, int y1,
                  int factor, TracedEdge **out_edges, int32_t *out_edge_count, TracedOutline **out_outlines,
                  int32_t *out_outline_count) {
  if (ops == nullptr || image == nullptr || stride <= 0 || x0 < 0 || y0 < 0 || x1 > 8 * stride || factor <= 0 ||
      out_edges == nullptr || out_edge_count == nullptr || out_outlines == nullptr || out_outline_count == nullptr) {
    return -1;
  }
  *out_edges = nullptr;
  *out_outlines = nullptr;
  *out_edge_count = *out_outline_count = 0;
  if (x1 <= x0 || y1 <= y0) return 0;
  struct RawEdge {
    int y, from, to;
    bool ends;  // the region lies above the edge
  };
  WorkArray<RawEdge> raw(ops);
  // Edges, row by row (note 3).
  for (int y = y0; y <= y1; ++y) {
    const unsigned char *above = y > y0 ? image + static_cast<size_t>(y - 1) * stride : nullptr;
    const unsigned char *below = y < y1 ? image + static_cast<size_t>(y) * stride : nullptr;
    int x = x0;
    while (x < x1) {
      const bool a = above != nullptr && bit_at(above, x), b = below != nullptr && bit_at(below, x);
      if (a == b) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < x1) {
        const bool a2 = above != nullptr && bit_at(above, x), b2 = below != nullptr && bit_at(below, x);
        if (a2 != a || b2 != b) break;
        ++x;
      }
      if (!raw.push(RawEdge{y, start, x, a})) return layout_error(ZONING_ERR_BLOCK_WORK);
    }
  }
  const int32_t n = static_cast<int32_t>(raw.size());
  if (n == 0) return 0;
  // End pairing along each column.
  struct End {
    int x, y;
    int32_t edge;
    int side;  // 0 left end, 1 right end
  };
  WorkArray<End> ends(ops);
  WorkArray<int32_t> partner(ops);  // partner of end 2e + side: another end index
  if (!ends.resize(static_cast<size_t>(2 * n)) || !partner.resize(static_cast<size_t>(2 * n))) {
    return layout_error(ZONING_ERR_BLOCK_WORK);
  }
  for (int32_t e = 0; e < n; ++e) {
    ends[2 * e] = End{raw[e].from, raw[e].y, e, 0};
    ends[2 * e + 1] = End{raw[e].to, raw[e].y, e, 1};
  }
  std::sort(ends.begin(), ends.end(), [](const End &a, const End &b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.edge < b.edge;
  });
  for (size_t i = 0; i < partner.size(); ++i) partner[i] = -1;
  for (size_t i = 0; i + 1 < ends.size(); i += 2) {
    if (ends[i].x != ends[i + 1].x) {
      --i;  // an unpaired end (cannot happen for a bitmap): pair the next ones from here
      continue;
    }
    const int32_t a = 2 * ends[i].edge + ends[i].side, b = 2 * ends[i + 1].edge + ends[i + 1].side;
    partner[a] = b;
    partner[b] = a;
  }
  // Cycles.
  WorkArray<TracedEdge> path(ops);
  WorkArray<TracedOutline> outlines(ops);
  WorkArray<unsigned char> seen(ops);
  if (!seen.resize(static_cast<size_t>(n))) return layout_error(ZONING_ERR_BLOCK_WORK);
  auto clamp = [](long v) { return layout_internal::clamp16(v); };
  for (int32_t start = 0; start < n; ++start) {
    if (seen[start]) continue;
    TracedOutline o{static_cast<int32_t>(path.size()), 0, 32767, -32768, 32767, -32768,
                    static_cast<int16_t>(raw[start].ends ? 1 : 0)};
    int32_t e = start;
    int side = 0;  // the end we enter by
    bool closed = false;
    for (int32_t steps = 0; steps <= n; ++steps) {
      seen[e] = 1;
      const RawEdge &r = raw[e];
      const int from = side == 0 ? r.from : r.to, to = side == 0 ? r.to : r.from;
      const TracedEdge t{clamp(static_cast<long>(r.y) * factor), clamp(static_cast<long>(from) * factor),
                         clamp(static_cast<long>(to) * factor)};
      if (!path.push(t)) return layout_error(ZONING_ERR_BLOCK_WORK);
      ++o.count;
      o.left = std::min<int16_t>(o.left, std::min(t.x_from, t.x_to));
      o.right = std::max<int16_t>(o.right, std::max(t.x_from, t.x_to));
      o.top = std::min<int16_t>(o.top, t.y);
      o.bottom = std::max<int16_t>(o.bottom, t.y);
      const int32_t out_end = 2 * e + (1 - side);
      const int32_t next = partner[out_end];
      if (next < 0) break;
      e = next / 2;
      side = next % 2;
      if (e == start) {
        closed = true;
        break;
      }
    }
    if (!closed) {  // an open path cannot be an outline
      path.resize(static_cast<size_t>(o.first));
      continue;
    }
    if (!outlines.push(o)) return layout_error(ZONING_ERR_BLOCK_WORK);
  }
  // Hand the lists out as handle blocks of their own.
  const int32_t edge_total = static_cast<int32_t>(path.size()), outline_total = static_cast<int32_t>(outlines.size());
  if (outline_total == 0) return 0;
  auto *edges_out = static_cast<TracedEdge *>(handle_alloc(ops, sizeof(TracedEdge) * edge_total));
  auto *outlines_out = static_cast<TracedOutline *>(handle_alloc(ops, sizeof(TracedOutline) * outline_total));
  if (edges_out == nullptr || outlines_out == nullptr) {
    if (edges_out != nullptr) handle_free(ops, edges_out);
    if (outlines_out != nullptr) handle_free(ops, outlines_out);
    return layout_error(ZONING_ERR_BLOCK_WORK);
  }
  std::memcpy(edges_out, path.begin(), sizeof(TracedEdge) * edge_total);
  std::memcpy(outlines_out, outlines.begin(), sizeof(TracedOutline) * outline_total);
  *out_edges = edges_out;
  *out_edge_count = edge_total;
  *out_outlines = outlines_out;
  *out_outline_count = outline_total;
  return 0;
}

int zone_inside(const MemCallbacks *ops, RecordPool *zones, int outer, int inner, const RecordPool *edges,
                int32_t *outer_area, int32_t *inner_area) {
  if (ops == nullptr || zones == nullptr || edges == nullptr || !pool_index_valid(zones, outer) ||
      !pool_index_valid(zones, inner)) {
    return -1;
  }
  ZoneRecord *o = rec<ZoneRecord>(zones, outer);
  ZoneRecord *i = rec<ZoneRecord>(zones, inner);
  RecordPool *mutable_edges = const_cast<RecordPool *>(edges);
  int32_t area = 0;
  if (outer_area != nullptr) {
    if (zone_area(ops, o, mutable_edges, &area) != 0) return layout_error(ZONING_ERR_CONTAINMENT);
    *outer_area = area;
  }
  if (inner_area != nullptr) {
    if (zone_area(ops, i, mutable_edges, &area) != 0) return layout_error(ZONING_ERR_CONTAINMENT);
    *inner_area = area;
  }
  if (i->left < o->left || i->right > o->right || i->top < o->top || i->bottom > o->bottom) return 0;
  ZoneOutline a, b;
  if (a.open(ops, o, edges) == -2 || b.open(ops, i, edges) == -2) return layout_error(ZONING_ERR_CONTAINMENT);
  for (int y = std::min(a.top(), b.top()); y < b.bottom(); ++y) {
    a.enter_down(y);
    b.enter_down(y);
    if (y < b.top()) continue;
    for (int k = 0; k < b.count(); ++k) {
      if (b.end(k) <= b.start(k)) continue;
      bool held = false;
      for (int j = 0; j < a.count() && !held; ++j) held = a.start(j) <= b.start(k) && b.end(k) <= a.end(j);
      if (!held) return 0;
    }
  }
  return 1;
}

int zones_collect_picture_blocks(const AnalysisContext *context, int colour, int pass, const ImageRecord *picture_image,
                                 RecordPool *picture_blocks, RecordPool *zones, RecordPool *edges, RecordPool *lines,
                                 RecordPool *members, RecordPool *cells) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || zones == nullptr ||
      edges == nullptr) {
    return -1;
  }
  if (picture_blocks == nullptr) return 0;
  bool ruled = false;
  for (int b = pool_first(picture_blocks); b >= 0 && !ruled; b = pool_next(picture_blocks, b)) {
    ruled = (rec<LayoutComponent>(picture_blocks, b)->type & BLOCK_RULED) != 0;
  }
  if (!ruled) return 0;
  if (picture_image == nullptr || picture_image->rows == nullptr) return -1;
  bool any = false;
  for (int b = pool_first(picture_blocks); b >= 0; b = pool_next(picture_blocks, b)) {
    const LayoutComponent blk = *rec<LayoutComponent>(picture_blocks, b);
    if (!(blk.type & BLOCK_RULED)) continue;
    any = true;
    int16_t z = -1;
    if (zone_create(zones, ZONE_TEXT, 0, &z) != 0) return -1;
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    zr->left = blk.left;
    zr->right = blk.right;
    zr->top = blk.top;
    zr->bottom = blk.bottom;
    zr->attribute = z;
    zr->kind = static_cast<int16_t>((blk.type & BLOCK_TABLE) ? static_cast<int>(ZONE_TABLE)
                                   : blk.member_count <= 0 ? static_cast<int>(ZONE_KIND_PICTURE_BLOCK)
                                                           : static_cast<int>(ZONE_TEXT));
    zr->inverse = static_cast<int16_t>(zr->kind == ZONE_TEXT ? 1 - colour : colour);
    zr->zero = static_cast<uint8_t>(pass);
    zr->first_line = -1;
    zr->line_count = 0;
    // Note 6: a ruled table keeps the cells the analysis built inside its frame.
    if (zr->kind == ZONE_TABLE && blk.first_member >= 0 && blk.member_count > 0) {
      zr->first_line = blk.first_member;
      zr->line_count = blk.member_count;
    }
  }
  if (!any) return 0;
  if (picture_outline_zones(context, picture_image, pass, zones, edges) != 0) {
    return layout_error(ZONING_ERR_PICTURE_TRACE);
  }
  WorkArray<int16_t> list(context->ops);
  if (!zone_list(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (int16_t z : list) {
    const ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    if (zr->edge_count > 0) continue;
    if (!zone_released_ok(zones, z, edges, cells, lines, members)) return layout_error(ZONING_ERR_RELEASE);
  }
  return 0;
}

int zones_outline_pictures(const AnalysisContext *context, int colour, int pass, const ImageRecord *picture_image,
                           const RecordPool *work_store, RecordPool *zones, RecordPool *edges) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || zones == nullptr ||
      edges == nullptr) {
    return -1;
  }
  if (work_store == nullptr || pool_count(work_store) == 0) return 0;
  if (picture_image == nullptr || picture_image->rows == nullptr) return -1;
  if (picture_regions_trace(context, picture_image, pass, zones, edges) != 0) {
    return layout_error(ZONING_ERR_PICTURE_TRACE);
  }
  WorkArray<int16_t> list(context->ops);
  if (!zone_list(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (int16_t z : list) {
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    if (zr->kind != ZONE_GRAPHIC) continue;
    zr->inverse = static_cast<int16_t>(colour);
    zr->zero = static_cast<uint8_t>(pass);
    zr->first_line = -1;
    zr->line_count = 0;
    if (zr->edge_count == 0 && zone_release(zones, z, edges, nullptr, nullptr, nullptr) != 0) {
      return layout_error(ZONING_ERR_RELEASE);
    }
  }
  return 0;
}

int zones_merge_pictures(const AnalysisContext *context, int left, int right, int top, int bottom, RecordPool *zones,
                         RecordPool *edges, RecordPool *lines, RecordPool *members, RecordPool *cells) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || zones == nullptr ||
      edges == nullptr) {
    return -1;
  }
  (void)left;
  (void)right;
  const MemCallbacks *ops = context->ops;
  const int limit = context->settings->picture_limit;
  WorkArray<int16_t> list(ops);
  auto release = [&](int z) { return zone_released_ok(zones, z, edges, cells, lines, members); };
  // 1. to 3. Small graphic zones, thin text zones, and kind-3 or low text zones near the area's edges.
  if (!zone_list(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (int16_t z : list) {
    const ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    const int w = zr->right - zr->left, h = zr->bottom - zr->top;
    bool go = false;
    if (zr->kind == ZONE_GRAPHIC) go = w < 128 && h < 128;
    else if (zr->kind == ZONE_TEXT && w < limit) go = true;
    else if (zr->kind == ZONE_KIND_PICTURE_BLOCK || (zr->kind == ZONE_TEXT && h < limit)) {
      go = !(zr->top > top + 32 && zr->bottom < bottom - 32);
    }
    if (go && !release(z)) return layout_error(ZONING_ERR_RELEASE);
  }
  // 4. Graphic zones inside other graphic zones, until none is left.
  for (bool changed = true; changed;) {
    changed = false;
    if (!zone_list(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
    for (size_t a = 0; a < list.size() && !changed; ++a) {
      if (rec<ZoneRecord>(zones, list[a])->kind != ZONE_GRAPHIC) continue;
      for (size_t b = 0; b < list.size() && !changed; ++b) {
        if (a == b || rec<ZoneRecord>(zones, list[b])->kind != ZONE_GRAPHIC) continue;
        const int r = zone_inside(ops, zones, list[a], list[b], edges, nullptr, nullptr);
        if (r < 0) return -1;
        if (r == 1) {
          if (!release(list[b])) return layout_error(ZONING_ERR_RELEASE);
          changed = true;
        }
      }
    }
  }
  // 5. Pictures and the text they hold.
  if (!zone_list(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
  WorkArray<int16_t> held(ops);
  for (int16_t g : list) {
    if (!pool_index_valid(zones, g) || rec<ZoneRecord>(zones, g)->attribute < 0 ||
        rec<ZoneRecord>(zones, g)->kind != ZONE_GRAPHIC) {
      continue;
    }
    held.clear();
    bool table = false;
    int32_t picture_area = 0, text_area = 0;
    for (int16_t z : list) {
      if (z == g || rec<ZoneRecord>(zones, z)->attribute < 0) continue;
      const int kind = rec<ZoneRecord>(zones, z)->kind;
      if (kind != ZONE_TEXT && kind != ZONE_TABLE && kind != ZONE_KIND_PICTURE_BLOCK) continue;
      int32_t outer_area = 0, inner_area = 0;
      const int r = zone_inside(ops, zones, g, z, edges, &outer_area, &inner_area);
      if (r < 0) return -1;
      if (r == 0) continue;
      picture_area = outer_area;
      if (kind == ZONE_TABLE) {
        table = true;
        break;
      }
      text_area += inner_area;
      if (!held.push(z)) return layout_error(ZONING_ERR_BLOCK_WORK);
    }
    if (table) {
      if (!release(g)) return layout_error(ZONING_ERR_RELEASE);
      continue;
    }
    if (text_area <= 0) continue;
    if (static_cast<int64_t>(picture_area) >= 3 * static_cast<int64_t>(text_area)) {
      for (int16_t z : held) {
        if (!release(z)) return layout_error(ZONING_ERR_RELEASE);
      }
    } else if (!release(g)) {
      return layout_error(ZONING_ERR_RELEASE);
    }
  }
  return 0;
}

}  // extern "C"
