// zone_outline.h: the inside intervals of a zone's rows, for the passes that walk a zone row by
// row (private to the layout analysis).
//
//   ZoneOutline  the zone's edges in row order and the interval list of the rows reached so far
//
// A zone's outline is a set of horizontal edges (x-from, x-to, row). Walking the rows downward,
// the edges of a row enter the list when the walk reaches that row; walking upward, the edges of
// row y + 1 enter before row y is handled. Each entering edge adds its two ends; positions that
// occur twice cancel out in pairs (an edge that closes what another opened), and the remaining
// sorted positions pair up as the inside intervals [p0, p1), [p2, p3) ...
//
// The edges are collected once from the zone's chain in the order of addition (the walk does not
// depend on the row-order chain), into work memory of the caller's MemCallbacks.
#ifndef QUILLORA_ENGINE_LAYOUT_ZONE_OUTLINE_H
#define QUILLORA_ENGINE_LAYOUT_ZONE_OUTLINE_H

#include <cstdint>

#include "engine/interface/zone_store.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

namespace layout_internal {

class ZoneOutline {
 public:
  ZoneOutline() = default;
  ~ZoneOutline();
  ZoneOutline(const ZoneOutline &) = delete;
  ZoneOutline &operator=(const ZoneOutline &) = delete;

  // Collects the zone's edges. Answers 0, -1 for bad arguments, -2 when work memory fails (the
  // caller reports). A zone without edges gives an empty walk.
  int open(const MemCallbacks *ops, const ZoneRecord *zone, const RecordPool *edges);

  // First row with an edge and the last one (the zone's rows are [top, bottom)); 0 and 0 without edges.
  int top() const { return top_; }
  int bottom() const { return bottom_; }

  // Downward walk: call before handling row y, for y increasing; every edge of rows <= y enters.
  // Answers true when the intervals changed.
  bool enter_down(int y);
  // Upward walk: call before handling row y, for y decreasing; every edge of rows > y enters.
  bool enter_up(int y);

  // The inside intervals of the current row, [start(i), end(i)).
  int count() const { return pairs_; }
  int start(int i) const { return positions_[2 * i]; }
  int end(int i) const { return positions_[2 * i + 1]; }

 private:
  struct Edge {
    int16_t row, lo, hi;
  };
  void add(const Edge &e);
  void settle();

  const MemCallbacks *ops_ = nullptr;
  Edge *edges_ = nullptr;
  int32_t *positions_ = nullptr;
  int edge_count_ = 0;
  int next_down_ = 0;  // next edge to enter walking down
  int next_up_ = 0;    // next edge to enter walking up (counting from the last)
  int position_count_ = 0;
  int pairs_ = 0;
  int top_ = 0, bottom_ = 0;
};

}  // namespace layout_internal

#endif
