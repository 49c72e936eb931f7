/*
 * zone_outline.cpp: inside intervals of a zone's rows.
 *
 *   ZoneOutline::open, enter_down, enter_up, add, settle
 *
 * Notes
 *  1. The edges are copied from the zone's chain in the order of addition (at most the zone's
 *     edge count, each index checked against the store) and sorted by row; the walk then takes
 *     them from the front (downward) or from the back (upward).
 *  2. An entering row adds the two ends of each of its edges, smaller first; after a row's edges
 *     the positions are sorted, equal neighbours are replaced in pairs by 32767, and the list is
 *     sorted again: the valid positions come first and pair up as intervals. An odd count (a
 *     broken outline) leaves its last position unpaired.
 */
#include "engine/layout/zone_outline.h"

#include <algorithm>

namespace layout_internal {

namespace {
constexpr int32_t kCancelled = 32767;
}

ZoneOutline::~ZoneOutline() {
  if (edges_ != nullptr) handle_free(ops_, edges_);
  if (positions_ != nullptr) handle_free(ops_, positions_);
}

int ZoneOutline::open(const MemCallbacks *ops, const ZoneRecord *zone, const RecordPool *edges) {
  if (ops == nullptr || zone == nullptr || edges == nullptr) return -1;
  ops_ = ops;
  const int limit = std::max<int>(zone->edge_count, 0);
  if (limit == 0) return 0;
  edges_ = static_cast<Edge *>(handle_alloc(ops, sizeof(Edge) * limit));
  positions_ = static_cast<int32_t *>(handle_alloc(ops, sizeof(int32_t) * 2 * limit));
  if (edges_ == nullptr || positions_ == nullptr) return -2;
  int n = 0;
  const int high = pool_high_water(edges);
  for (int e = zone->first_edge; e >= 0 && e < high && n < limit;) {
    const ZoneEdge *edge = static_cast<const ZoneEdge *>(pool_record(edges, e));
    edges_[n++] = Edge{edge->y, std::min(edge->x_from, edge->x_to), std::max(edge->x_from, edge->x_to)};
    e = edge->next_added;
  }
  edge_count_ = n;
  std::stable_sort(edges_, edges_ + n, [](const Edge &a, const Edge &b) {
    return a.row != b.row ? a.row < b.row : a.lo < b.lo;
  });
  if (n > 0) {
    top_ = edges_[0].row;
    bottom_ = edges_[n - 1].row;
  }
  next_down_ = 0;
  next_up_ = n - 1;
  return 0;
}

void ZoneOutline::add(const Edge &e) {
  positions_[position_count_++] = e.lo;
  positions_[position_count_++] = e.hi;
}

void ZoneOutline::settle() {
  int32_t *p = positions_;
  std::sort(p, p + position_count_);
  for (int i = 0; i + 1 < position_count_;) {
    if (p[i] == p[i + 1] && p[i] != kCancelled) {
      p[i] = p[i + 1] = kCancelled;
      i += 2;
    } else {
      ++i;
    }
  }
  std::sort(p, p + position_count_);
  int valid = 0;
  while (valid < position_count_ && p[valid] != kCancelled) ++valid;
  position_count_ = valid;
  pairs_ = valid / 2;
}

bool ZoneOutline::enter_down(int y) {
  bool changed = false;
  while (next_down_ < edge_count_ && edges_[next_down_].row <= y) {
    const int row = edges_[next_down_].row;
    while (next_down_ < edge_count_ && edges_[next_down_].row == row) add(edges_[next_down_++]);
    settle();
    changed = true;
  }
  return changed;
}

bool ZoneOutline::enter_up(int y) {
  bool changed = false;
  while (next_up_ >= 0 && edges_[next_up_].row > y) {
    const int row = edges_[next_up_].row;
    while (next_up_ >= 0 && edges_[next_up_].row == row) add(edges_[next_up_--]);
    settle();
    changed = true;
  }
  return changed;
}

}  // namespace layout_internal
