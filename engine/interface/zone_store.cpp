/*
 * zone_store.cpp: the zone and outline stores.
 *
 *   Records:        pool_index_valid, zone_create, zone_set_attribute, zone_add_edge
 *   Release:        zone_release, zone_release_content, zones_release_all, zones_clear_content
 *   Outlines:       zone_normalize_outline, zone_outline_merge_rows
 *   Orders:         zones_reading_order, zones_sort_top_left, zones_sort_attribute,
 *                   pool_sort_top_left, pool32_sort_top_left
 *   Turns:          zones_rotate_90, zones_rotate_180, zones_rotate_270, zones_mirror
 *   Zoning result:  zones_copy_links
 *
 * Notes
 *  1. A zone's outline is a closed path of horizontal edges e0 .. ek in the order of addition;
 *     the vertical side between e(i) and e(i+1) lies at column x-to(i) from row y(i) to y(i+1).
 *     A quarter turn makes each of those vertical sides a horizontal edge of the turned polygon,
 *     so the turned outline is rebuilt from the rows and the x-to columns of the old edges.
 *  2. Every chain that is walked (edges of a zone, lines of a zone or cell, members of a line,
 *     cells of a table) is walked through indexes that are checked against the pool and for at
 *     most as many steps as the pool has records, so a damaged chain ends the walk instead of
 *     reading outside a store or running forever.
 */
#include "engine/interface/zone_store.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/layout/layout_records.h"

namespace {

constexpr int kNoRecord = 34;     // a zone or edge record could not be taken
constexpr int kNoWorkArray = 145; // a work array could not be allocated
constexpr int kTurnFailed = 339;  // an outline could not be normalised during a turn

// The cast adds no check of its own: n must come from the pool's order, from pool_take or from a
// pool_index_valid test, and T must be the type this pool stores.
template <typename T>
T *rec(RecordPool *pool, int n) {
  return static_cast<T *>(pool_record(pool, n));
}

// Gate for the functions that take a zone number from the caller: an index outside the pool and a
// released zone both give nullptr, so those functions refuse them alike with -1.
ZoneRecord *live_zone(RecordPool *zones, int n) {
  if (!pool_index_valid(zones, n)) return nullptr;
  ZoneRecord *z = rec<ZoneRecord>(zones, n);
  return z->attribute < 0 ? nullptr : z;
}

// Walks a chain of indexes in a pool; stops at -1, at an index the pool never handed out, or
// after as many steps as the pool has indexes.
template <typename NextFn, typename VisitFn>
void walk_chain(RecordPool *pool, int first, NextFn next_of, VisitFn visit) {
  if (pool == nullptr) return;
  int steps = pool_high_water(pool);
  for (int i = first; i != -1 && pool_index_valid(pool, i) && steps-- > 0;) {
    // The next index is read before the visit because the visitors of the release functions unlink
    // record i.
    const int next = next_of(i);
    visit(i);
    i = next;
  }
}

// Members go before their line, since the line holds the only link to them used here. With a null
// member store the inner walk ends at once and just the line is unlinked.
void release_line(RecordPool *lines, RecordPool *members, int line) {
  walk_chain(members, rec<TextLine>(lines, line)->first_member,
             [&](int m) { return rec<AreaComponent>(members, m)->next_member; },
             [&](int m) { pool_unlink(members, m); });
  pool_unlink(lines, line);
}

void release_lines(RecordPool *lines, RecordPool *members, int first) {
  walk_chain(lines, first, [&](int l) { return rec<TextLine>(lines, l)->next_line; },
             [&](int l) { release_line(lines, members, l); });
}

// as_table decides how first_line is read: as an index into the line store, or as an index into
// the cell store, whose cells lead on to the lines. A wrong flag would walk the wrong store, so
// callers derive it from the zone's kind.
void release_content(ZoneRecord *z, bool as_table, RecordPool *cells, RecordPool *lines,
                     RecordPool *members) {
  // Without a line store the zone keeps first_line and line_count, so its chain can still be
  // reached by a later call.
  if (lines == nullptr) return;
  if (!as_table) {
    release_lines(lines, members, z->first_line);
  } else if (cells != nullptr) {
    walk_chain(cells, z->first_line, [&](int c) { return rec<LayoutBlock>(cells, c)->next_cell; },
               [&](int c) {
                 // A cell's lines are reached through the cell, so they are released before the
                 // cell is unlinked.
                 release_lines(lines, members, rec<LayoutBlock>(cells, c)->first_line);
                 pool_unlink(cells, c);
               });
  }
  z->first_line = -1;
  z->line_count = 0;
}

// The order of addition reaches the edges of the row order too, both being chains through the same
// records, so one walk is enough. Both pairs of ends and the cursor are then reset together, as
// each could name an unlinked edge. The zone's box is left as it was.
void release_edges(ZoneRecord *z, RecordPool *edges) {
  walk_chain(edges, z->first_edge, [&](int e) { return rec<ZoneEdge>(edges, e)->next_added; },
             [&](int e) { pool_unlink(edges, e); });
  z->first_edge = z->last_edge = z->first_row_edge = z->last_row_edge = z->edge_cursor = -1;
  z->edge_count = 0;
}

// Takes a snapshot of the edge indexes in path order, so callers can rewrite or unlink edges while
// looping over it. A zone without edges gives an empty vector.
std::vector<int> zone_edges(ZoneRecord *z, RecordPool *edges) {
  std::vector<int> out;
  walk_chain(edges, z->first_edge, [&](int e) { return rec<ZoneEdge>(edges, e)->next_added; },
             [&](int e) { out.push_back(e); });
  return out;
}

// Relinks a pool's order by a key per record (collect, sort, clear, append); equal keys keep no
// particular order.
template <typename Pool, typename KeyFn>
int relink_by_key(const MemCallbacks *ops, Pool *pool, KeyFn key_of) {
  // The two pool types have separate function families; the choice is made at compile time, so
  // only the calls that fit the pool are instantiated.
  constexpr bool wide = std::is_same_v<Pool, RecordPool32>;
  struct Entry {
    int64_t key;
    int32_t index;
  };
  const int32_t count = pool->count;
  // An empty pool still asks for one entry, so the request is never for zero bytes and a null
  // answer can be taken as a failure.
  auto *work = static_cast<Entry *>(handle_alloc(ops, sizeof(Entry) * (count > 0 ? count : 1)));
  if (work == nullptr) {
    engine_error(MOD_ZONES, SEV_ERROR, kNoWorkArray);
    return -1;
  }
  int32_t n = 0;
  // The bound on n keeps the writes inside the array even if the order chain is longer than the
  // pool's count.
  for (int32_t i = pool->first; i != -1 && n < count;) {
    work[n++] = Entry{key_of(i), i};
    if constexpr (wide) i = pool32_next(pool, i);
    else i = pool_next(pool, i);
  }
  // The keys are compared rather than subtracted, because a 64-bit difference does not fit the int
  // that qsort expects.
  std::qsort(work, static_cast<size_t>(n), sizeof(Entry), [](const void *a, const void *b) {
    const auto ka = static_cast<const Entry *>(a)->key, kb = static_cast<const Entry *>(b)->key;
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  });
  // Up to here the pool has only been read, so a failed allocation leaves its old order standing.
  // Records are appended under their old indexes, so links held by other records keep their
  // meaning.
  if constexpr (wide) {
    pool32_clear(pool);
    for (int32_t i = 0; i < n; ++i) pool32_append(pool, work[i].index);
  } else {
    pool_clear(pool);
    for (int32_t i = 0; i < n; ++i) pool_append(pool, work[i].index);
  }
  handle_free(ops, work);
  return 0;
}

// Packs two ints so that hi decides and lo breaks ties: (2, 500) sorts before (3, 0), and (3, 0)
// before (3, 7). The added 0x80000000 brings lo into 0 to 2^32-1, which leaves the upper half to
// hi alone; being the same in every key, it does not alter the order.
int64_t pair_key(int hi, int lo) { return (static_cast<int64_t>(hi) << 32) + static_cast<int64_t>(lo) + 0x80000000LL; }

using EdgeRebuild = void (*)(const std::vector<ZoneEdge> &old, std::vector<ZoneEdge> &out, int h, int w);

// Shared loop of the turns and the mirror. turn_box and rebuild supply the geometry; the edges
// keep their indexes, their zone and their order of addition, and only coordinates are written
// back. height and width are those of the page before the turn. A failure ends the loop with the
// earlier zones already turned.
int turn_zones(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width,
               void (*turn_box)(ZoneRecord *, int h, int w), EdgeRebuild rebuild) {
  for (int z = pool_first(zones); z != -1; z = pool_next(zones, z)) {
    ZoneRecord *zone = rec<ZoneRecord>(zones, z);
    // For a zone with edges zone_normalize_outline computes the box again from the turned edges;
    // this result lasts only for a zone without edges, where that function returns early.
    turn_box(zone, height, width);
    const std::vector<int> ids = zone_edges(zone, edges);
    std::vector<ZoneEdge> old, fresh;
    // Edges are copied by value because the quarter turns read a neighbour's old coordinates,
    // which writing in place would already have replaced.
    for (int e : ids) old.push_back(*rec<ZoneEdge>(edges, e));
    // Starting from a copy lets a rebuild leave out what does not change, as zones_mirror does
    // with y.
    fresh = old;
    if (!old.empty()) rebuild(old, fresh, height, width);
    for (size_t i = 0; i < ids.size(); ++i) {
      ZoneEdge *e = rec<ZoneEdge>(edges, ids[i]);
      e->x_from = fresh[i].x_from;
      e->x_to = fresh[i].x_to;
      e->y = fresh[i].y;
    }
    // A turn changes which edges share a row and how they follow each other, so the row order has
    // to be sorted anew.
    if (zone_normalize_outline(ops, zone, edges) != 0) {
      engine_error(MOD_ZONES, SEV_ERROR, kTurnFailed);
      return -1;
    }
  }
  return 0;
}

int16_t s16(int v) { return static_cast<int16_t>(v); }

}  // namespace

extern "C" {

// The test is against the high-water mark alone and does not tell whether the record is still in
// the pool's order; for zones live_zone adds the test for release. The end mark -1 fails it, as
// does a null pool or one without storage.
int pool_index_valid(const RecordPool *pool, int n) {
  return pool != nullptr && pool->storage != nullptr && n >= 0 && n < pool_high_water(pool) ? 1 : 0;
}

// Bit 15 of the attribute must be clear: it would become the sign of the stored 16-bit value, and
// live_zone takes a negative attribute as released. index may be null when the caller does not
// want the number.
int zone_create(RecordPool *zones, int kind, int attribute, int16_t *index) {
  if (zones == nullptr || kind < 0 || kind > 2 || (attribute & 0x8000) != 0) return -1;
  const int n = pool_take(zones, POOL_APPEND);
  if (n < 0) {
    engine_error(MOD_ZONES, SEV_ERROR, kNoRecord);
    return -1;
  }
  ZoneRecord *z = rec<ZoneRecord>(zones, n);
  // The pool's own links sit inside the record, so they are saved across the reset; zeroing them
  // would break the order the record was just added to.
  const int16_t prev = z->prev, next = z->next;
  *z = ZoneRecord{};
  z->prev = prev;
  z->next = next;
  z->attribute = s16(attribute);
  z->kind = s16(kind);
  // Zero is a valid record index, so the cleared links need an explicit -1 to mean an empty chain.
  z->first_edge = z->last_edge = z->first_row_edge = z->last_row_edge = z->edge_cursor = -1;
  z->first_line = -1;
  // The real link is written by zones_reading_order; before that call next_zone says nothing about
  // the order.
  z->next_zone = 0;
  if (index != nullptr) *index = s16(n);
  return 0;
}

// Accepts 0 to 32767. The released mark -1 cannot be set here; zone_release does that together
// with freeing the zone's records.
int zone_set_attribute(RecordPool *zones, int n, int attribute) {
  ZoneRecord *z = live_zone(zones, n);
  if (z == nullptr || attribute < 0 || attribute > INT16_MAX) return -1;
  z->attribute = s16(attribute);
  return 0;
}

// Edges must be added in the order of the closed path, as the quarter turns derive the vertical
// sides from neighbouring edges. The row order is not built here: call zone_normalize_outline once
// the outline is complete.
int zone_add_edge(RecordPool *zones, RecordPool *edges, int n, int y, int x_from, int x_to) {
  if (live_zone(zones, n) == nullptr || edges == nullptr) return -1;
  // Together the tests allow 0 to 32767. The mask refuses 32768, whose bit 15 is set; 70000 has
  // that bit clear and is refused by the comparison with 0xFFFF. All this comes before pool_take,
  // so a refused call takes no record.
  if (((y | x_from | x_to) & 0x8000) != 0 || y < 0 || x_from < 0 || x_to < 0 || y > 0xFFFF ||
      x_from > 0xFFFF || x_to > 0xFFFF)
    return -1;
  const int e = pool_take(edges, POOL_APPEND);
  if (e < 0) {
    engine_error(MOD_ZONES, SEV_ERROR, kNoRecord);
    return -1;
  }
  ZoneRecord *z = rec<ZoneRecord>(zones, n);
  ZoneEdge *edge = rec<ZoneEdge>(edges, e);
  edge->x_from = s16(x_from);
  edge->x_to = s16(x_to);
  edge->y = s16(y);
  edge->unused = 0;
  edge->zone = s16(n);
  edge->next_added = -1;
  edge->next_in_row = -1;
  // The first edge sets the box and later ones widen it, counting x_from towards left and x_to
  // towards right. zone_normalize_outline afterwards computes the box from both ends of each edge,
  // whichever way it was traced.
  if (z->edge_count == 0 || z->first_edge == -1) {
    z->left = s16(x_from);
    z->right = s16(x_to);
    z->top = z->bottom = s16(y);
    z->first_edge = s16(e);
    z->edge_cursor = -1;
  } else {
    // Box values are compared as unsigned 16-bit numbers.
    auto u = [](int16_t v) { return static_cast<uint16_t>(v); };
    if (u(s16(x_from)) < u(z->left)) z->left = s16(x_from);
    if (u(s16(x_to)) > u(z->right)) z->right = s16(x_to);
    if (u(s16(y)) < u(z->top)) z->top = s16(y);
    if (u(s16(y)) > u(z->bottom)) z->bottom = s16(y);
    if (pool_index_valid(edges, z->last_edge)) rec<ZoneEdge>(edges, z->last_edge)->next_added = s16(e);
  }
  z->last_edge = s16(e);
  z->edge_count = s16(z->edge_count + 1);
  return 0;
}

int zone_release(RecordPool *zones, int n, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                 RecordPool *members) {
  ZoneRecord *z = live_zone(zones, n);
  if (z == nullptr) return -1;
  // Refused before anything is changed: lines unlinked without a member store would leave their
  // members with nothing leading to them.
  if (lines != nullptr && members == nullptr) return -1;
  if (z->kind == ZONE_TEXT) release_content(z, false, cells, lines, members);
  else if (z->kind == ZONE_TABLE) release_content(z, true, cells, lines, members);
  if (edges != nullptr) release_edges(z, edges);
  // Marks the index as released, so that live_zone refuses it from here on.
  z->attribute = -1;
  pool_unlink(zones, n);
  return 0;
}

int zone_release_content(RecordPool *zones, int n, RecordPool *cells, RecordPool *lines, RecordPool *members) {
  ZoneRecord *z = live_zone(zones, n);
  if (z == nullptr) return -1;
  // A graphic zone has no lines to give up; the call succeeds and changes nothing.
  if (z->kind == ZONE_TEXT || z->kind == ZONE_TABLE) release_content(z, z->kind == ZONE_TABLE, cells, lines, members);
  return 0;
}

int zones_release_all(RecordPool *zones, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                      RecordPool *members) {
  if (zones == nullptr) return -1;
  if (lines != nullptr && members == nullptr) return -1;
  for (int n = pool_first(zones); n != -1;) {
    // Read before the zone is unlinked, since the loop goes on from it.
    const int next = pool_next(zones, n);
    ZoneRecord *z = rec<ZoneRecord>(zones, n);
    // Every kind but text is walked as a chain of cells; for a graphic zone that still has the -1
    // from zone_create the walk is empty.
    release_content(z, z->kind != ZONE_TEXT, cells, lines, members);
    if (edges != nullptr) release_edges(z, edges);
    z->attribute = -1;
    pool_unlink(zones, n);
    n = next;
  }
  return 0;
}

// Only the zones' links are dropped. The lines and cells stay in their stores, no longer reachable
// from the zones, so the caller has to account for them.
void zones_clear_content(RecordPool *zones) {
  if (zones == nullptr) return;
  for (int n = pool_first(zones); n != -1; n = pool_next(zones, n)) {
    ZoneRecord *z = rec<ZoneRecord>(zones, n);
    z->first_line = -1;
    z->line_count = 0;
  }
}

// Computes the box from the edges and links them by row, then by left column; the order of
// addition stays untouched. Run it after edges are added or moved. A zone without edges returns 0
// with its box and links unchanged, and a failed allocation also changes nothing.
int zone_normalize_outline(const MemCallbacks *ops, ZoneRecord *zone, RecordPool *edges) {
  if (zone == nullptr || edges == nullptr) return -1;
  const std::vector<int> ids = zone_edges(zone, edges);
  if (ids.empty()) return 0;
  struct Key {
    int16_t row, column, index;
  };
  auto *work = static_cast<Key *>(handle_alloc(ops, sizeof(Key) * ids.size()));
  if (work == nullptr) {
    engine_error(MOD_ZONES, SEV_ERROR, kNoWorkArray);
    return -1;
  }
  // The starting values are the opposite ends of the coordinate range 0 to 32767, so the first
  // edge replaces them. Edges 100 to 300 on row 10 and 300 to 100 on row 50 give left 100, right
  // 300, top 10, bottom 50.
  zone->left = 32767;
  zone->right = 0;
  zone->top = 32767;
  zone->bottom = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    const ZoneEdge *e = rec<ZoneEdge>(edges, ids[i]);
    const int16_t lo = std::min(e->x_from, e->x_to), hi = std::max(e->x_from, e->x_to);
    zone->top = std::min(zone->top, e->y);
    zone->bottom = std::max(zone->bottom, e->y);
    zone->left = std::min(zone->left, lo);
    zone->right = std::max(zone->right, hi);
    work[i] = Key{e->y, lo, s16(ids[i])};
  }
  // Edges starting at (row 50, column 100), (10, 200) and (10, 0) come out as (10, 0), (10, 200),
  // (50, 100).
  std::qsort(work, ids.size(), sizeof(Key), [](const void *a, const void *b) {
    const Key *x = static_cast<const Key *>(a), *y = static_cast<const Key *>(b);
    if (x->row != y->row) return x->row < y->row ? -1 : 1;
    return x->column < y->column ? -1 : x->column > y->column ? 1 : 0;
  });
  zone->first_row_edge = work[0].index;
  for (size_t i = 0; i < ids.size(); ++i) {
    rec<ZoneEdge>(edges, work[i].index)->next_in_row = i + 1 < ids.size() ? work[i + 1].index : -1;
  }
  zone->last_row_edge = work[ids.size() - 1].index;
  handle_free(ops, work);
  return 0;
}

// Links the zones through next_zone by rising attribute and leaves the pool's own order alone.
// With attributes 3, 1, 2 on zones 0, 1, 2, first becomes 1 and the chain runs 1, 2, 0, -1. Zones
// with equal attributes follow each other in no particular order.
int zones_reading_order(const MemCallbacks *ops, RecordPool *zones, int16_t *first) {
  if (zones == nullptr || first == nullptr) return -1;
  const int count = pool_count(zones);
  // An empty pool succeeds without writing *first, so the caller should set it to -1 beforehand.
  if (count == 0) return 0;
  struct Pair {
    int16_t attribute, index;
  };
  auto *work = static_cast<Pair *>(handle_alloc(ops, sizeof(Pair) * count));
  if (work == nullptr) {
    engine_error(MOD_ZONES, SEV_ERROR, kNoWorkArray);
    return -1;
  }
  int n = 0;
  for (int z = pool_first(zones); z != -1 && n < count; z = pool_next(zones, z)) {
    work[n++] = Pair{rec<ZoneRecord>(zones, z)->attribute, s16(z)};
  }
  std::qsort(work, static_cast<size_t>(n), sizeof(Pair), [](const void *a, const void *b) {
    const int x = static_cast<const Pair *>(a)->attribute, y = static_cast<const Pair *>(b)->attribute;
    return x < y ? -1 : x > y ? 1 : 0;
  });
  *first = work[0].index;
  for (int i = 0; i < n; ++i) rec<ZoneRecord>(zones, work[i].index)->next_zone = i + 1 < n ? work[i + 1].index : -1;
  handle_free(ops, work);
  return 0;
}

int zones_sort_top_left(const MemCallbacks *ops, RecordPool *zones) {
  if (zones == nullptr) return -1;
  return relink_by_key(ops, zones, [&](int n) {
    const ZoneRecord *z = rec<ZoneRecord>(zones, n);
    return pair_key(z->top, z->left);
  });
}

// Unlike zones_reading_order, this changes the pool's own order, the one pool_first and pool_next
// follow, and leaves next_zone as it is.
int zones_sort_attribute(const MemCallbacks *ops, RecordPool *zones) {
  if (zones == nullptr) return -1;
  return relink_by_key(ops, zones, [&](int n) { return static_cast<int64_t>(rec<ZoneRecord>(zones, n)->attribute); });
}

// Works on any record that starts with two 16-bit links followed by the box, as ZoneRecord does.
// The smaller of left and right is the column key, so a box with swapped sides still sorts by its
// left side.
int pool_sort_top_left(const MemCallbacks *ops, RecordPool *pool) {
  if (pool == nullptr) return -1;
  return relink_by_key(ops, pool, [&](int n) {
    const int16_t *box = rec<int16_t>(pool, n) + 2;  // left, right, top, bottom after the links
    return pair_key(box[2], std::min(box[0], box[1]));
  });
}

int pool32_sort_top_left(const MemCallbacks *ops, RecordPool32 *pool) {
  if (pool == nullptr) return -1;
  return relink_by_key(ops, pool, [&](int32_t n) {
    // The links in front of the box take 8 bytes in this pool, against 4 in pool_sort_top_left.
    const int16_t *box = reinterpret_cast<const int16_t *>(static_cast<unsigned char *>(pool32_record(pool, n)) + 8);
    return pair_key(box[2], std::min(box[0], box[1]));
  });
}

// Point (x, y) goes to (y, width - x). With width 1000, the box 100 to 300 by 10 to 50 becomes
// left 10, right 50, top 700, bottom 900.
int zones_rotate_90(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width) {
  if (zones == nullptr || edges == nullptr) return -1;
  return turn_zones(
      ops, zones, edges, height, width,
      [](ZoneRecord *z, int, int w) {
        // The old box is copied first, since sides are overwritten while others are still to be
        // computed from them.
        const ZoneRecord o = *z;
        z->left = o.top;
        z->right = o.bottom;
        z->top = s16(w - o.right);
        z->bottom = s16(w - o.left);
      },
      [](const std::vector<ZoneEdge> &old, std::vector<ZoneEdge> &out, int, int w) {
        const size_t k = old.size();
        // New edge i is the old vertical side after edge i; the modulo closes the path from the
        // last edge to the first. In the example, 100 to 300 on row 10 followed by 300 to 100 on
        // row 50 becomes 10 to 50 on row 700 and 50 to 10 on row 900.
        for (size_t i = 0; i < k; ++i) {
          out[i].x_from = old[i].y;
          out[i].x_to = old[(i + 1) % k].y;
          out[i].y = s16(w - old[i].x_to);
        }
      });
}

// Point (x, y) goes to (height - y, x). With height 2000, the box 100 to 300 by 10 to 50 becomes
// left 1950, right 1990, top 100, bottom 300.
int zones_rotate_270(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width) {
  if (zones == nullptr || edges == nullptr) return -1;
  return turn_zones(
      ops, zones, edges, height, width,
      [](ZoneRecord *z, int h, int) {
        const ZoneRecord o = *z;
        z->left = s16(h - o.bottom);
        z->right = s16(h - o.top);
        z->top = o.left;
        z->bottom = o.right;
      },
      [](const std::vector<ZoneEdge> &old, std::vector<ZoneEdge> &out, int h, int) {
        const size_t k = old.size();
        for (size_t i = 0; i < k; ++i) {
          // New edge i is the side before old edge i, where zones_rotate_90 takes the side after
          // it. On a closed path the two turns therefore undo each other edge for edge, with the
          // page size swapped between the calls.
          const size_t p = (i + k - 1) % k;  // edge 0 takes the last edge as its predecessor
          out[i].x_from = s16(h - old[p].y);
          out[i].x_to = s16(h - old[i].y);
          out[i].y = old[p].x_to;
        }
      });
}

int zones_rotate_180(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width) {
  if (zones == nullptr || edges == nullptr) return -1;
  return turn_zones(
      ops, zones, edges, height, width,
      [](ZoneRecord *z, int h, int w) {
        const ZoneRecord o = *z;
        z->left = s16(w - o.right);
        z->right = s16(w - o.left);
        z->top = s16(h - o.bottom);
        z->bottom = s16(h - o.top);
      },
      [](const std::vector<ZoneEdge> &old, std::vector<ZoneEdge> &out, int h, int w) {
        // Horizontal edges stay horizontal in a half turn, so each is computed from itself alone:
        // with width 1000 and height 2000, 100 to 300 on row 10 becomes 900 to 700 on row 1990.
        for (size_t i = 0; i < old.size(); ++i) {
          out[i].x_from = s16(w - old[i].x_from);
          out[i].x_to = s16(w - old[i].x_to);
          out[i].y = s16(h - old[i].y);
        }
      });
}

// Swaps left and right only, so height has no effect. Rows stay, but edges sharing a row change
// places, which the sorting in turn_zones takes care of.
int zones_mirror(const MemCallbacks *ops, RecordPool *zones, RecordPool *edges, int height, int width) {
  if (zones == nullptr || edges == nullptr) return -1;
  return turn_zones(
      ops, zones, edges, height, width,
      [](ZoneRecord *z, int, int w) {
        const ZoneRecord o = *z;
        z->left = s16(w - o.right);
        z->right = s16(w - o.left);
      },
      [](const std::vector<ZoneEdge> &old, std::vector<ZoneEdge> &out, int, int w) {
        for (size_t i = 0; i < old.size(); ++i) {
          out[i].x_from = s16(w - old[i].x_from);
          out[i].x_to = s16(w - old[i].x_to);
        }
      });
}

// Appends a copy of each zone to zones_out and points the back links of its edges, lines or cells
// at the new number. The chains themselves are not copied: both stores lead to the same records
// afterwards, so release them through one store only.
int zones_copy_links(RecordPool *zones_in, RecordPool *zones_out, RecordPool *edges, RecordPool *cells,
                     RecordPool *lines) {
  if (zones_in == nullptr || zones_out == nullptr) return -1;
  for (int z = pool_first(zones_in); z != -1; z = pool_next(zones_in, z)) {
    const int n = pool_take(zones_out, POOL_APPEND);
    if (n < 0) {
      engine_error(MOD_ZONES, SEV_ERROR, kNoRecord);
      return -1;
    }
    ZoneRecord *to = rec<ZoneRecord>(zones_out, n);
    // As in zone_create, the links belong to the new record's place in zones_out and must survive
    // the copy.
    const int16_t prev = to->prev, next = to->next;
    *to = *rec<ZoneRecord>(zones_in, z);
    to->prev = prev;
    to->next = next;
    // The copy is numbered by its index in zones_out; the attribute it had in zones_in is not
    // carried over.
    to->attribute = s16(n);
    if (to->kind == ZONE_TEXT) {
      if (lines != nullptr)
        walk_chain(lines, to->first_line, [&](int l) { return rec<TextLine>(lines, l)->next_line; },
                   [&](int l) { rec<TextLine>(lines, l)->block = s16(n); });
    } else if (to->kind == ZONE_TABLE && cells != nullptr) {
      // Only the cells' own link to the table zone is renumbered; the lines inside the cells are
      // not visited.
      walk_chain(cells, to->first_line, [&](int c) { return rec<LayoutBlock>(cells, c)->next_cell; },
                 [&](int c) { rec<LayoutBlock>(cells, c)->table = s16(n); });
    }
    if (edges != nullptr)
      walk_chain(edges, to->first_edge, [&](int e) { return rec<ZoneEdge>(edges, e)->next_added; },
                 [&](int e) { rec<ZoneEdge>(edges, e)->zone = s16(n); });
  }
  return 0;
}

void zone_outline_merge_rows(ZoneRecord *zone, RecordPool *edges) {
  if (zone == nullptr || edges == nullptr) return;
  // Consecutive edges on one row become one: the first takes the later one's end.
  std::vector<int> ids = zone_edges(zone, edges);
  std::vector<int> kept;
  for (int e : ids) {
    // The comparison is with the last kept edge, so a longer run on one row also shrinks to one:
    // 100 to 200, 200 to 250 and 250 to 300 become 100 to 300.
    if (!kept.empty() && rec<ZoneEdge>(edges, kept.back())->y == rec<ZoneEdge>(edges, e)->y) {
      rec<ZoneEdge>(edges, kept.back())->x_to = rec<ZoneEdge>(edges, e)->x_to;
      pool_unlink(edges, e);
    } else {
      kept.push_back(e);
    }
  }
  // Edges of no length go.
  std::vector<int> final_ids;
  // This needs a second pass, because merging can itself produce such an edge: 100 to 200 followed
  // by 200 to 100 ends as 100 to 100.
  for (int e : kept) {
    const ZoneEdge *edge = rec<ZoneEdge>(edges, e);
    if (edge->x_from == edge->x_to) pool_unlink(edges, e);
    else final_ids.push_back(e);
  }
  for (size_t i = 0; i < final_ids.size(); ++i)
    rec<ZoneEdge>(edges, final_ids[i])->next_added = i + 1 < final_ids.size() ? s16(final_ids[i + 1]) : -1;
  // The box and the row order are not updated here and may still reflect removed edges;
  // zone_normalize_outline rebuilds both as long as an edge is left.
  zone->first_edge = final_ids.empty() ? -1 : s16(final_ids.front());
  zone->last_edge = final_ids.empty() ? -1 : s16(final_ids.back());
  zone->edge_count = s16(final_ids.size());
  zone->edge_cursor = -1;
}

}  // extern "C"
