/*
 * zone_measure.cpp: zone area, ink measures and extraction, by a row walk over the outline.
 *
 *   zone_area, zone_measure, zone_measure_masked, zone_bitmap_extract
 *
 * Notes
 *  1. Row walk. The zone's edges are taken in row order. The interval list holds two positions
 *     for every edge met so far (its smaller end first); on each row that brings edges the list
 *     is sorted and positions that occur twice are removed in pairs, and the remaining positions
 *     pair up as the inside intervals [p0, p1), [p2, p3) ... of the rows from there on. An edge
 *     is the boundary of the inside on one side and of the outside on the other, so a position
 *     met twice is a boundary that has closed again.
 *  2. Counting in an interval goes byte by byte with tables of the black pixels and of the first
 *     and last black pixel of every byte value, the partial first and last bytes masked.
 *  3. Framed test: the zone counts as framed in black while every pixel of every edge lies on
 *     black (an edge on the zone's bottom row is tested against its last row) and the left end
 *     of the first inside interval of every row is black.
 *  4. The interval list starts with room for 16 pairs and grows by 8 pairs as edge rows bring
 *     more positions.
 */
#include "engine/interface/zone_measure.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/interface/engine_error.h"

namespace {

struct ByteTables {
  std::array<uint8_t, 256> bits{}, first{}, last{};
  constexpr ByteTables() {
    for (int v = 0; v < 256; ++v) {
      int n = 0, f = 8, l = -1;
      for (int b = 0; b < 8; ++b) {
        if ((v & (0x80 >> b)) != 0) {
          ++n;
          if (f == 8) f = b;
          l = b;
        }
      }
      bits[v] = static_cast<uint8_t>(n);
      first[v] = static_cast<uint8_t>(f);
      last[v] = static_cast<uint8_t>(l < 0 ? 0 : l);
    }
  }
};

constexpr ByteTables kTables;

int fail(int code) {
  engine_error(MOD_ZONES, SEV_ERROR, code);
  return -1;
}

template <typename T>
T *rec(RecordPool *pool, int n) {
  return static_cast<T *>(pool_record(pool, n));
}

bool zone_live(RecordPool *zones, int n) {
  if (!pool_index_valid(zones, n)) return false;
  const ZoneRecord *z = rec<ZoneRecord>(zones, n);
  return (z->prev != -1 || pool_first(zones) == n) && z->attribute >= 0;
}

class IntervalList {
 public:
  explicit IntervalList(const MemCallbacks *ops) : ops_(ops) {}
  ~IntervalList() {
    if (pos_ != nullptr) handle_free(ops_, pos_);
  }
  IntervalList(const IntervalList &) = delete;
  IntervalList &operator=(const IntervalList &) = delete;

  bool init() {
    room_ = 32;
    pos_ = static_cast<int32_t *>(handle_alloc(ops_, sizeof(int32_t) * static_cast<size_t>(room_)));
    return pos_ != nullptr;
  }

  bool add(int a, int b) {
    if (count_ + 2 > room_) {
      auto *grown = static_cast<int32_t *>(handle_realloc(ops_, pos_, sizeof(int32_t) * static_cast<size_t>(room_ + 16)));
      if (grown == nullptr) return false;
      pos_ = grown;
      room_ += 16;
    }
    pos_[count_++] = std::min(a, b);
    pos_[count_++] = std::max(a, b);
    return true;
  }

  void clean() {
    std::sort(pos_, pos_ + count_);
    int out = 0;
    for (int i = 0; i < count_;) {
      if (i + 1 < count_ && pos_[i] == pos_[i + 1]) {
        i += 2;
      } else {
        pos_[out++] = pos_[i++];
      }
    }
    count_ = out;
  }

  int pairs() const { return count_ / 2; }
  int from(int i) const { return pos_[2 * i]; }
  int to(int i) const { return pos_[2 * i + 1]; }

 private:
  const MemCallbacks *ops_;
  int32_t *pos_ = nullptr;
  int count_ = 0, room_ = 0;
};

// The zone's edges in row order: the row chain, normalised again when it does not hold every
// edge of the zone (never normalised, or edges added since).
int row_ordered(const MemCallbacks *ops, ZoneRecord *zone, RecordPool *edges, bool force) {
  int n = 0, steps = pool_high_water(edges);
  bool ok = true;
  for (int e = zone->first_row_edge; e != -1; ++n) {
    if (steps-- <= 0 || !pool_index_valid(edges, e)) {
      ok = false;
      break;
    }
    e = rec<ZoneEdge>(edges, e)->next_in_row;
  }
  if (!force && ok && n == zone->edge_count) return 0;
  if (zone_normalize_outline(ops, zone, edges) != 0) return fail(ZONE_MEASURE_BAD_OUTLINE);
  return 0;
}

// Walks the zone's rows: edge(y, x_from, x_to) for every edge when its row is reached (edges on
// the bottom row after the last row, with y = bottom), row(y, list) for every row.
template <typename EdgeFn, typename RowFn>
int walk_rows(const MemCallbacks *ops, ZoneRecord *zone, RecordPool *edges, EdgeFn on_edge, RowFn on_row) {
  IntervalList list(ops);
  if (!list.init()) return fail(ZONE_MEASURE_NO_MEMORY);
  int e = zone->first_row_edge;
  int steps = pool_high_water(edges);
  for (int y = zone->top; y < zone->bottom; ++y) {
    bool added = false;
    while (e != -1 && pool_index_valid(edges, e) && rec<ZoneEdge>(edges, e)->y <= y) {
      if (steps-- <= 0) {
        e = -1;  // a chain longer than its store: it loops
        break;
      }
      const ZoneEdge *edge = rec<ZoneEdge>(edges, e);
      on_edge(y, edge->x_from, edge->x_to);
      if (!list.add(edge->x_from, edge->x_to)) return fail(ZONE_MEASURE_NO_MEMORY);
      added = true;
      e = edge->next_in_row;
    }
    if (added) list.clean();
    on_row(y, list);
  }
  for (; e != -1 && steps-- > 0 && pool_index_valid(edges, e); e = rec<ZoneEdge>(edges, e)->next_in_row) {
    const ZoneEdge *edge = rec<ZoneEdge>(edges, e);
    on_edge(zone->bottom, edge->x_from, edge->x_to);
  }
  return 0;
}

struct Page {
  const unsigned char *bits;
  const unsigned char *mask;  // NULL: every pixel counts
  int stride, rows;

  const unsigned char *row(int y) const { return y >= 0 && y < rows ? bits + static_cast<size_t>(y) * stride : nullptr; }
  bool black(int x, int y) const {
    const unsigned char *r = row(y);
    return r != nullptr && x >= 0 && x < stride * 8 && (r[x >> 3] & (0x80 >> (x & 7))) != 0;
  }

  // Black pixels and ink span of [x0, x1) on row y.
  void count(int y, int x0, int x1, int32_t *black, int32_t *span) const {
    const unsigned char *r = row(y);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, stride * 8);
    if (r == nullptr || x0 >= x1) return;
    const unsigned char *m = mask != nullptr ? mask + static_cast<size_t>(y) * stride : nullptr;
    const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
    int first = -1, last = -1;
    for (int b = b0; b <= b1; ++b) {
      unsigned bits_mask = 0xFF;
      if (b == b0) bits_mask &= 0xFFu >> (x0 & 7);
      if (b == b1) bits_mask &= (0xFFu << (7 - ((x1 - 1) & 7))) & 0xFF;
      const unsigned v = r[b] & bits_mask;
      if (v == 0) continue;
      *black += kTables.bits[m != nullptr ? v & ~static_cast<unsigned>(m[b]) & 0xFF : v];
      if (first < 0) first = b * 8 + kTables.first[v];
      last = b * 8 + kTables.last[v];
    }
    if (first >= 0) *span += last + 1 - first;
  }
};

int measure(const MemCallbacks *ops, const Page &page, ZoneRecord *zone, RecordPool *edges, int32_t *span,
            int32_t *black, int *framed) {
  if (row_ordered(ops, zone, edges, false) != 0) return -1;
  int32_t s = 0, c = 0;
  int f = 1;
  const int last_row = zone->bottom - 1;
  const int r = walk_rows(
      ops, zone, edges,
      [&](int y, int from, int to) {
        if (f == 0) return;
        const int row = y >= zone->bottom ? last_row : y;
        for (int x = std::min(from, to); x < std::max(from, to) && f != 0; ++x)
          if (!page.black(x, row)) f = 0;
      },
      [&](int y, const IntervalList &list) {
        if (f != 0 && list.pairs() > 0 && !page.black(list.from(0), y)) f = 0;
        for (int i = 0; i < list.pairs(); ++i) page.count(y, list.from(i), list.to(i), &c, &s);
      });
  if (r != 0) return -1;
  *span = s;
  *black = c;
  if (framed != nullptr) *framed = f;
  return 0;
}

}  // namespace

extern "C" {

int zone_area(const MemCallbacks *ops, ZoneRecord *zone, RecordPool *edges, int32_t *area) {
  if (ops == nullptr || zone == nullptr || edges == nullptr || area == nullptr) return -1;
  if (zone->edge_count == 2) {
    *area = static_cast<int32_t>(zone->bottom - zone->top) * (zone->right - zone->left);
    return 0;
  }
  if (row_ordered(ops, zone, edges, false) != 0) return -1;
  int32_t sum = 0;
  const int r = walk_rows(
      ops, zone, edges, [](int, int, int) {},
      [&](int, const IntervalList &list) {
        for (int i = 0; i < list.pairs(); ++i) sum += list.to(i) - list.from(i);
      });
  if (r != 0) return -1;
  *area = sum;
  return 0;
}

int zone_measure(const MemCallbacks *ops, const unsigned char *page, int stride, int rows, ZoneRecord *zone,
                 RecordPool *edges, int32_t *span, int32_t *black, int *framed) {
  if (ops == nullptr || page == nullptr || stride <= 0 || rows < 0 || zone == nullptr || edges == nullptr ||
      span == nullptr || black == nullptr || framed == nullptr)
    return -1;
  return measure(ops, Page{page, nullptr, stride, rows}, zone, edges, span, black, framed);
}

int zone_measure_masked(const MemCallbacks *ops, const unsigned char *page, const unsigned char *mask, int stride,
                        int rows, ZoneRecord *zone, RecordPool *edges, int32_t *span, int32_t *black) {
  if (ops == nullptr || page == nullptr || mask == nullptr || stride <= 0 || rows < 0 || zone == nullptr ||
      edges == nullptr || span == nullptr || black == nullptr)
    return -1;
  return measure(ops, Page{page, mask, stride, rows}, zone, edges, span, black, nullptr);
}

unsigned char *zone_bitmap_extract(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges,
                                   const unsigned char *page, int stride, int rows, int *out_height,
                                   int *out_stride) {
  if (ops == nullptr || zones == nullptr || edges == nullptr || page == nullptr || stride <= 0 || rows < 0 ||
      out_height == nullptr || out_stride == nullptr || !zone_live(zones, n))
    return nullptr;
  ZoneRecord *zone = rec<ZoneRecord>(zones, n);
  if (row_ordered(ops, zone, edges, true) != 0) return nullptr;
  if (zone->right <= zone->left || zone->bottom < zone->top) {
    fail(ZONE_MEASURE_BAD_OUTLINE);
    return nullptr;
  }
  const int left = zone->left, right = zone->right;
  const int out_bytes = (((right - 1) / 8 - left / 8 + 4) / 4) * 4;
  const int height = zone->bottom - zone->top;
  const size_t size = static_cast<size_t>(height + 1) * out_bytes;
  auto *out = static_cast<unsigned char *>(handle_alloc(ops, size));
  if (out == nullptr) {
    fail(ZONE_MEASURE_NO_MEMORY);
    return nullptr;
  }
  std::memset(out, 0, size);
  const Page src{page, nullptr, stride, rows};
  const int base = left / 8;
  const int r = walk_rows(
      ops, zone, edges, [](int, int, int) {},
      [&](int y, const IntervalList &list) {
        const unsigned char *row = src.row(y);
        if (row == nullptr) return;
        unsigned char *to = out + static_cast<size_t>(y - zone->top) * out_bytes;
        for (int i = 0; i < list.pairs(); ++i) {
          const int x0 = std::max({list.from(i), left, 0}), x1 = std::min({list.to(i), right, stride * 8});
          if (x0 >= x1) continue;
          const int b0 = x0 >> 3, b1 = (x1 - 1) >> 3;
          for (int b = b0; b <= b1; ++b) {
            unsigned m = 0xFF;
            if (b == b0) m &= 0xFFu >> (x0 & 7);
            if (b == b1) m &= (0xFFu << (7 - ((x1 - 1) & 7))) & 0xFF;
            to[b - base] = static_cast<unsigned char>(to[b - base] | (row[b] & m));
          }
        }
      });
  if (r != 0) {
    handle_free(ops, out);
    return nullptr;
  }
  *out_height = height;
  *out_stride = out_bytes;
  return out;
}

}  // extern "C"
