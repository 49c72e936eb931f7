/*
 * reading_order.cpp: the reading order of the zones that automatic zoning found.
 *
 *   zones_find_reading_order
 *   Internals: span lists, area and gap projections, separator search, column placement,
 *   headings that cut the page (cut_across), side-by-side links, the column walk (read_column)
 *
 * Notes
 *  1. f is the tolerance, a third of an inch: (10 x resolution) / 30, and 1 below 30 dpi.
 *  2. Span lists. A zone's outline rows, top to bottom; below each row but the last, the x
 *     intervals the zone covers down to the next row. They come from the row walk of the outline
 *     (ZoneOutline): each row's edges toggle coverage, so an edge that closes what another opened
 *     cancels it, which is the same as joining intervals that meet and resolving overlapping
 *     pairs (identical ones vanish, common starts or ends leave the rest, nested ones leave the
 *     two outer parts).
 *  3. Columns. The area projection counts, for every column of the page, the rows that zones
 *     cover there; its valleys are the gutters between text columns. Mode 0 takes the local
 *     minima that lie below half of the mean on either side, mode 1 (run only when mode 0 found a
 *     gutter) every point below three quarters of both means. A gutter too near a page edge with
 *     little ink beyond it is a margin, not a gutter, and is dropped. Without any gutter the gap
 *     projection (mode 2) counts, row by row, the narrow gaps between zones that stand side by
 *     side; where such gaps pile up over more than half of the page's extent there is a gutter.
 *     Graphic zones count in neither projection: a photograph set across the columns above or
 *     below them would fill the gutter's valley, and one floated beside a column is no column of
 *     text. They are placed and read as any other zone.
 *  4. Placement: a zone lies inside the last column that holds it with tolerance f on both
 *     sides; any other zone spans from the column of its left to the column of its right, each
 *     edge taken f inward (the middle of a zone narrower than 2f for both): a caption whose
 *     outline was widened a few pixels across the gutter's middle spans the columns it stands
 *     in, not the column beside it, and is not read before that column's text. The edges are
 *     those of the zone's outline rows past which no more than a quarter of its height reaches
 *     (placement_box): the outline of a column's last paragraph may step out into the white
 *     beside the other column's short last lines, and that step makes no heading of it.
 *  4a. Sections. A page of columns in sections (a heading over some of the columns only, or
 *     inside one of them, with the columns going on below) is read section by section: a zone
 *     with nothing of the other columns beside it, over its rows widened by half its height, and
 *     with a text zone of another column wholly below it (at least half its height: a strip of
 *     specks along the edge of a tinted panel is no text), spans every column, and so is read as a
 *     heading across them all (note 6). A column that ended above it gives no zone below, so the
 *     last lines of a longer column stay in it; pieces of one heading side by side are chained.
 *  5. Links chain zones that stand side by side, read left to right. Both ends must be free for
 *     a link, so a chain is a plain list; walks along it are bounded by the zone count all the
 *     same. On a page of one column, two zones stand side by side only when the rows they share
 *     are at least half the rows of the lower one: a table zone whose outline reaches a row into
 *     the paragraph below it is not read after that paragraph.
 *  6. Reading. One column: pool order, a chain read whole when its first member is reached (or
 *     any member later). Several columns: read_column walks the pool in order for one column;
 *     a heading that starts in that column first lets the further columns it spans be read down
 *     to it, then is emitted when the walk of its last column reaches it, and the reading goes on
 *     below it in its first column. The page is read by walks of column 0, 1, 2 ..., a walk
 *     that ends in another column continuing from that column's neighbour.
 *  7. Every zone is numbered by the position at which it was emitted; when a number is missing
 *     (a zone the walks never reached) the whole page falls back to pool order.
 */
#include "engine/layout/reading_order.h"

#include <algorithm>

#include "engine/layout/layout_util.h"
#include "engine/layout/zone_outline.h"

using layout_internal::rec;
using layout_internal::WorkArray;
using layout_internal::ZoneOutline;

namespace {

struct Interval {
  int from, to;
};

// One outline row of a zone and where its intervals lie in the interval array.
struct Band {
  int row;
  int first, count;
};

struct ZoneSpans {
  int first_band = 0, band_count = 0;
};

// Order entry of one zone (the fields of the order record; the entries double as the output list
// through `emitted`).
struct OrderEntry {
  int16_t left_column, right_column;
  int16_t order;
  int16_t emitted;
  int16_t prev, next;
  int16_t column;
  int16_t state;
  int32_t zone;
};

enum State : int16_t { kInside = 1, kSpanning = -1, kReadWithLeft = 10, kEmitted = 2 };

struct ZoneBox {
  int left, right, top, bottom;
  bool picture;  // a graphic zone: placed and numbered, but no part of the projections (note 3)
};

bool overlaps_vertically(const ZoneBox &a, const ZoneBox &b) { return a.top < b.bottom && b.top < a.bottom; }
// Side by side on the page: the rows the two share are at least half the rows of the lower one
// (a zone whose outline reaches a row or two into the zone below is not beside it).
bool beside(const ZoneBox &a, const ZoneBox &b) {
  const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return 2 * shared >= std::min(a.bottom - a.top, b.bottom - b.top);
}
bool overlaps_horizontally(const ZoneBox &a, const ZoneBox &b) { return a.left < b.right && b.left < a.right; }
int iabs(int v) { return v < 0 ? -v : v; }
int ceil_div(long a, long b) { return static_cast<int>((a + b - 1) / b); }

class ReadingOrder {
 public:
  ReadingOrder(const MemCallbacks *ops, RecordPool *zones, const RecordPool *edges, int across, int along,
               int resolution)
      : ops_(ops), zones_(zones), edges_(edges), across_(across), width_(along),
        f_(resolution < 30 ? 1 : (10 * resolution) / 30), spans_(ops), bands_(ops), intervals_(ops),
        counters_(ops), separators_(ops), entries_(ops), index_(ops), boxes_(ops) {}

  int run();

 private:
  // ---- span lists (note 2)
  void build_spans();
  // The first interval of zone z at pixel row y; false when it has none there.
  bool first_interval_at(int z, int y, Interval *out) const;
  // ---- projections and separators (note 3)
  void area_projection();
  void gap_projection();
  bool valleys(int mode, WorkArray<int> *out);
  bool gap_separators(WorkArray<int> *out);
  bool add_runs(const WorkArray<unsigned char> &points, WorkArray<int> *out);
  void outer_check(WorkArray<int> *inner);
  int mean_up(int from, int to) const;  // rounded-up mean of the counters [from, to], 0 when empty
  // ---- columns, links and reading
  int columns() const { return static_cast<int>(separators_.size()) - 1; }
  void place();
  ZoneBox placement_box(int z) const;
  void cut_across();
  void link_one_column();
  void link_columns();
  void link(int a, int b) {
    entries_[a].next = static_cast<int16_t>(b);
    entries_[b].prev = static_cast<int16_t>(a);
  }
  void emit(int z);
  int emit_chain(int z);  // answers the first zone emitted, -1 none
  void read_one_column();
  int read_column(int column, int limit, int depth);
  void number();

  const MemCallbacks *ops_;
  RecordPool *zones_;
  const RecordPool *edges_;
  int across_, width_, f_;
  int n_ = 0;
  int next_order_ = 0;
  WorkArray<ZoneSpans> spans_;
  WorkArray<Band> bands_;
  WorkArray<Interval> intervals_;
  WorkArray<int32_t> counters_;
  WorkArray<int> separators_;
  WorkArray<OrderEntry> entries_;
  WorkArray<int16_t> index_;  // zone record index by pool position
  WorkArray<ZoneBox> boxes_;
};

int ReadingOrder::run() {
  for (int z = pool_first(zones_); z >= 0 && n_ < pool_count(zones_); z = pool_next(zones_, z)) ++n_;
  if (n_ == 0) return 0;
  if (!index_.resize(n_) || !boxes_.resize(n_) || !spans_.resize(n_)) return -1;
  int i = 0;
  for (int z = pool_first(zones_); z >= 0 && i < n_; z = pool_next(zones_, z), ++i) {
    const ZoneRecord *zr = rec<ZoneRecord>(zones_, z);
    index_[i] = static_cast<int16_t>(z);
    boxes_[i] = ZoneBox{zr->left, zr->right, zr->top, zr->bottom, zr->kind == ZONE_GRAPHIC};
  }
  build_spans();
  if (!counters_.resize(static_cast<size_t>(std::max(width_, 1)))) return -1;
  // Separators: mode 0, then mode 1 on the same projection, else mode 2 (note 3).
  WorkArray<int> inner(ops_);
  area_projection();
  if (!valleys(0, &inner)) return -1;
  bool found = inner.size() > 0;
  if (found) {
    if (!valleys(1, &inner)) return -1;
    found = inner.size() > 0;
  }
  if (!found) {
    gap_projection();
    if (!gap_separators(&inner)) return -1;
  }
  if (!separators_.push(0)) return -1;
  for (int s : inner) {
    if (!separators_.push(s)) return -1;
  }
  if (!separators_.push(width_ + 8)) return -1;
  // Order entries; without them the zones are numbered in pool order.
  if (!entries_.resize(n_)) {
    number();
    return 0;
  }
  for (int k = 0; k < n_; ++k) {
    entries_[k] = OrderEntry{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    entries_[k].zone = index_[k];
  }
  place();
  if (columns() == 1) {
    link_one_column();
    read_one_column();
  } else {
    link_columns();
    // The page is read column by column (note 6); a bounded number of walks.
    const long guard = static_cast<long>(n_ + 2) * (columns() + 2);
    int c = read_column(0, n_, 0);
    for (long walks = 0; c < columns() && walks < guard; ++walks) c = read_column(c < 0 ? 0 : c + 1, n_, 0);
  }
  number();
  return 0;
}

void ReadingOrder::build_spans() {
  for (int k = 0; k < n_; ++k) {
    ZoneSpans &s = spans_[k];
    s.first_band = static_cast<int>(bands_.size());
    s.band_count = 0;
    ZoneOutline outline;
    const ZoneRecord *zr = rec<ZoneRecord>(zones_, index_[k]);
    if (outline.open(ops_, zr, edges_) != 0) continue;  // no memory: the zone's lists stay empty
    int previous_count = -1;
    for (int y = outline.top(); y <= outline.bottom(); ++y) {
      const bool changed = outline.enter_down(y);
      if (!changed && previous_count >= 0 && y != outline.bottom()) continue;
      Band b{y, static_cast<int>(intervals_.size()), 0};
      bool ok = true;
      if (y != outline.bottom()) {
        for (int j = 0; j < outline.count() && ok; ++j) {
          if (outline.end(j) <= outline.start(j)) continue;
          ok = intervals_.push(Interval{outline.start(j), outline.end(j)});
          if (ok) ++b.count;
        }
      }
      if (!ok || !bands_.push(b)) break;  // the list stays incomplete
      ++s.band_count;
      previous_count = b.count;
    }
  }
}

bool ReadingOrder::first_interval_at(int z, int y, Interval *out) const {
  const ZoneSpans &s = spans_[z];
  for (int b = 0; b + 1 < s.band_count; ++b) {
    const Band &band = bands_[s.first_band + b];
    const Band &below = bands_[s.first_band + b + 1];
    if (y < band.row || y >= below.row) continue;
    if (band.count == 0) return false;
    *out = intervals_[band.first];
    return true;
  }
  return false;
}

void ReadingOrder::area_projection() {
  std::fill(counters_.begin(), counters_.end(), 0);
  for (int k = 0; k < n_; ++k) {
    if (boxes_[k].picture) continue;
    const ZoneSpans &s = spans_[k];
    for (int b = 0; b + 1 < s.band_count; ++b) {
      const Band &band = bands_[s.first_band + b];
      const int height = bands_[s.first_band + b + 1].row - band.row;
      for (int j = 0; j < band.count; ++j) {
        const Interval &iv = intervals_[band.first + j];
        for (int x = std::max(iv.from, 0); x < std::min(iv.to, width_); ++x) counters_[x] += height;
      }
    }
  }
}

int ReadingOrder::mean_up(int from, int to) const {
  from = std::max(from, 0);
  to = std::min(to, width_ - 1);
  if (to < from) return 0;
  long sum = 0;
  for (int x = from; x <= to; ++x) sum += counters_[x];
  return ceil_div(sum, to - from + 1);
}

bool ReadingOrder::add_runs(const WorkArray<unsigned char> &points, WorkArray<int> *out) {
  out->clear();
  const int limit = 4 * n_;
  int x = 0;
  const int w = static_cast<int>(points.size());
  while (x < w) {
    if (points[x] == 0) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < w && points[x] != 0) ++x;
    if (static_cast<int>(out->size()) >= limit) {  // too many: give up, no inner separator
      out->clear();
      return true;
    }
    if (!out->push((start + x - 1 + 1) / 2)) return false;
  }
  return true;
}

bool ReadingOrder::valleys(int mode, WorkArray<int> *out) {
  WorkArray<unsigned char> points(ops_);
  if (!points.resize(static_cast<size_t>(width_))) return false;
  const int f = f_;
  for (int i = 2 * f; i < width_ - 2 * f; ++i) {
    const int c = counters_[i];
    const int left = mean_up(i - f, i - 2), right = mean_up(i + 1, i + f - 1);
    bool valley;
    if (mode == 0) {
      const int before = i > 0 ? counters_[i - 1] : c, after = i + 1 < width_ ? counters_[i + 1] : c;
      valley = c <= before && c <= after && c < (left + 1) / 2 && c < (right + 1) / 2;
    } else {
      valley = c < 3 * left / 4 && c < 3 * right / 4;
    }
    points[i] = valley ? 1 : 0;
  }
  if (!add_runs(points, out)) return false;
  outer_check(out);
  return true;
}

void ReadingOrder::outer_check(WorkArray<int> *inner) {
  int peak = 0;
  for (int x = 0; x < width_; ++x) peak = std::max<int>(peak, counters_[x]);
  const int sixth = width_ / 6;
  if (inner->size() > 0) {
    const int s = (*inner)[0];
    int most = 0;
    for (int x = 0; x < std::min(s, width_); ++x) most = std::max<int>(most, counters_[x]);
    if (s < sixth && most < peak / 8) {
      for (size_t k = 1; k < inner->size(); ++k) (*inner)[k - 1] = (*inner)[k];
      inner->resize(inner->size() - 1);
    }
  }
  if (inner->size() > 0) {
    const int s = (*inner)[inner->size() - 1];
    int most = 0;
    for (int x = std::max(s, 0); x < width_; ++x) most = std::max<int>(most, counters_[x]);
    const int end_separator = width_ + 8;
    if (s > width_ - sixth && (most < peak / 8 || (most < peak / 4 && end_separator - s < 3 * f_))) {
      inner->resize(inner->size() - 1);
    }
  }
}

void ReadingOrder::gap_projection() {
  std::fill(counters_.begin(), counters_.end(), 0);
  for (int z = 0; z < n_; ++z) {
    const ZoneBox &zb = boxes_[z];
    if (zb.picture) continue;
    bool have_left = false, have_right = false;
    int cl = 0, cr = 0;
    for (int y = zb.top; y < zb.bottom; ++y) {
      Interval own;
      if (!first_interval_at(z, y, &own)) continue;
      for (int o = 0; o < n_; ++o) {
        if (o == z || boxes_[o].picture || !overlaps_vertically(zb, boxes_[o])) continue;
        Interval other;
        if (!first_interval_at(o, y, &other)) continue;
        if (other.to <= own.from && (!have_left || other.to > cl)) {
          cl = other.to;
          have_left = true;
        }
        if (other.from >= own.to && (!have_right || other.from < cr)) {
          cr = other.from;
          have_right = true;
        }
      }
      if (have_left && own.from - cl < 2 * f_) {
        for (int x = std::max(cl, 0); x < std::min(own.from, width_); ++x) ++counters_[x];
      }
      if (have_right && cr - own.to < 2 * f_) {
        for (int x = std::max(own.to, 0); x < std::min(cr, width_); ++x) ++counters_[x];
      }
    }
  }
}

bool ReadingOrder::gap_separators(WorkArray<int> *out) {
  WorkArray<unsigned char> points(ops_);
  if (!points.resize(static_cast<size_t>(width_))) return false;
  const int q = f_ / 4;
  for (int i = 2 * f_; i < width_ - 2 * f_; ++i) {
    const int left = mean_up(i - q, i - 2), right = mean_up(i + 1, i + q - 1);
    points[i] = left + right > across_ / 2 ? 1 : 0;
  }
  return add_runs(points, out);
}

ZoneBox ReadingOrder::placement_box(int z) const {
  ZoneBox b = boxes_[z];
  const ZoneSpans &s = spans_[z];
  // Rows of the outline: their height, first start and last end.
  struct Row {
    int height, from, to;
  };
  Row rows[64];
  int n = 0, total = 0;
  for (int k = 0; k + 1 < s.band_count; ++k) {
    const Band &band = bands_[s.first_band + k];
    if (band.count == 0) continue;
    if (n == 64) return b;  // an outline of many steps: its box
    const int height = bands_[s.first_band + k + 1].row - band.row;
    rows[n++] = Row{height, intervals_[band.first].from, intervals_[band.first + band.count - 1].to};
    total += height;
  }
  if (n == 0 || total <= 0) return b;
  // The edge past which no more than a quarter of the zone's height reaches.
  auto edge = [&](bool left) {
    std::sort(rows, rows + n, [&](const Row &p, const Row &q) { return left ? p.from < q.from : p.to > q.to; });
    int seen = 0;
    for (int k = 0; k < n; ++k) {
      seen += rows[k].height;
      if (4 * seen > total) return left ? rows[k].from : rows[k].to;
    }
    return left ? rows[n - 1].from : rows[n - 1].to;
  };
  b.left = edge(true);
  b.right = edge(false);
  return b;
}

void ReadingOrder::place() {
  const int cols = columns();
  for (int z = 0; z < n_; ++z) {
    const ZoneBox b = placement_box(z);  // note 4
    OrderEntry &e = entries_[z];
    for (int c = cols - 1; c >= 0; --c) {
      if (b.left + f_ >= separators_[c] && b.right <= separators_[c + 1] + f_) {
        e.state = kInside;
        e.column = static_cast<int16_t>(c);
        break;
      }
    }
    if (e.state == kInside) continue;
    e.state = kSpanning;
    // An edge less than f across a separator stays in its column (note 4).
    int from = b.left + f_, to = b.right - f_;
    if (from > to) from = to = b.left + (b.right - b.left) / 2;
    for (int c = 0; c < cols; ++c) {
      if (e.left_column < 0 && from >= separators_[c] && from <= separators_[c + 1]) {
        e.left_column = static_cast<int16_t>(c);
      }
      if (e.right_column < 0 && to >= separators_[c] && to <= separators_[c + 1]) {
        e.right_column = static_cast<int16_t>(c);
      }
    }
    if (e.left_column < 0) e.left_column = 0;
    if (e.right_column < 0) e.right_column = static_cast<int16_t>(cols - 1);
  }
  cut_across();
}

// Zones that cut the page into sections span every column (note 4a).
void ReadingOrder::cut_across() {
  const int cols = columns();
  if (cols < 2) return;
  auto first = [&](const OrderEntry &e) { return e.state == kInside ? e.column : e.left_column; };
  auto last = [&](const OrderEntry &e) { return e.state == kInside ? e.column : e.right_column; };
  WorkArray<unsigned char> cuts(ops_);
  if (!cuts.resize(static_cast<size_t>(n_))) return;  // no memory: headings stay where they stand
  for (int z = 0; z < n_; ++z) {
    cuts[z] = 0;
    const ZoneBox &zb = boxes_[z];
    const OrderEntry &e = entries_[z];
    if (zb.picture || (first(e) == 0 && last(e) == cols - 1)) continue;
    const int margin = (zb.bottom - zb.top) / 2;
    bool clear = true, below = false;
    for (int o = 0; o < n_ && clear; ++o) {
      const OrderEntry &oe = entries_[o];
      if (o == z || (first(oe) >= first(e) && last(oe) <= last(e))) continue;  // its own columns
      const ZoneBox &ob = boxes_[o];
      if (ob.top < zb.bottom + margin && zb.top - margin < ob.bottom) clear = false;
      else if (ob.top >= zb.bottom && (last(oe) < first(e) || first(oe) > last(e)) && !ob.picture &&
               2 * (ob.bottom - ob.top) >= zb.bottom - zb.top)
        below = true;  // text below, not a strip of specks at a panel's edge
    }
    cuts[z] = clear && below ? 1 : 0;
  }
  for (int z = 0; z < n_; ++z) {
    if (cuts[z] == 0) continue;
    OrderEntry &e = entries_[z];
    e.state = kSpanning;
    e.left_column = 0;
    e.right_column = static_cast<int16_t>(cols - 1);
  }
  // Pieces of one heading side by side ("1" and "Introduction") are read left to right.
  for (int z = 0; z < n_; ++z) {
    if (cuts[z] == 0 || entries_[z].next >= 0) continue;
    int best = -1;
    for (int o = 0; o < n_; ++o) {
      if (o == z || cuts[o] == 0 || entries_[o].prev >= 0 || boxes_[o].left <= boxes_[z].left) continue;
      if (!beside(boxes_[z], boxes_[o])) continue;
      if (best < 0 || boxes_[o].left < boxes_[best].left) best = o;
    }
    if (best >= 0) link(z, best);
  }
}

void ReadingOrder::link_one_column() {
  for (int z = 0; z < n_; ++z) {
    if (entries_[z].prev >= 0) continue;
    const ZoneBox &zb = boxes_[z];
    int best = -1;
    for (int o = 0; o < n_; ++o) {
      if (o == z || entries_[o].next >= 0) continue;
      const ZoneBox &ob = boxes_[o];
      if (!overlaps_vertically(zb, ob) || !beside(zb, ob) || ob.left >= zb.left) continue;
      const bool aligned = iabs(ob.top - zb.top) <= f_ && iabs(ob.bottom - zb.bottom) <= f_;
      if (!aligned && !(iabs(ob.top - zb.bottom) > f_) && !(iabs(ob.left - zb.left) > 2 * f_)) continue;
      if (best < 0 || ob.left > boxes_[best].left) best = o;
    }
    if (best >= 0 && best != z) link(best, z);
  }
}

void ReadingOrder::link_columns() {
  auto aligned = [&](const ZoneBox &a, const ZoneBox &b) {
    return iabs(a.top - b.top) <= f_ && iabs(a.bottom - b.bottom) <= f_;
  };
  for (int z = 0; z < n_; ++z) {
    OrderEntry &e = entries_[z];
    const ZoneBox &zb = boxes_[z];
    if (e.state == kSpanning) {
      if (e.prev < 0) {
        int best = -1;
        for (int o = 0; o < n_; ++o) {
          if (o == z) continue;
          const OrderEntry &oe = entries_[o];
          const bool ends_here = (oe.state == kInside && oe.column == e.left_column) ||
                                 (oe.state != kInside && oe.right_column == e.left_column);
          if (!ends_here || !aligned(boxes_[o], zb)) continue;
          if (best < 0 || boxes_[o].left > boxes_[best].left) best = o;
        }
        if (best >= 0 && entries_[best].next < 0) {
          link(best, z);
          if (entries_[best].right_column < 0) entries_[best].right_column = e.left_column;
        }
      }
      if (e.next < 0) {
        int best = -1, b = 30000;
        for (int o = 0; o < n_; ++o) {
          if (o == z) continue;
          const OrderEntry &oe = entries_[o];
          const bool inside = oe.state == kInside && oe.column == e.right_column;
          const bool spanning = oe.state != kInside && oe.left_column == e.right_column;
          if ((!inside && !spanning) || !aligned(boxes_[o], zb)) continue;
          if (inside && zb.left < b) {
            best = o;
            b = boxes_[o].left;
          } else if (spanning && zb.left > b) {
            best = o;
          }
        }
        if (best >= 0 && entries_[best].prev < 0) {
          link(z, best);
          if (entries_[best].left_column < 0) entries_[best].left_column = e.right_column;
        }
      }
      if (e.prev < 0 && e.next < 0) {
        int overlapping = 0, hanging = 0;
        for (int o = 0; o < n_; ++o) {
          const OrderEntry &oe = entries_[o];
          if (o == z || oe.state != kInside || (oe.column != e.left_column && oe.column != e.right_column)) continue;
          const ZoneBox &ob = boxes_[o];
          if (!overlaps_vertically(ob, zb)) continue;
          ++overlapping;
          if (ob.top < zb.top - 3 * f_ && ob.bottom > zb.bottom - 3 * f_) ++hanging;
        }
        if (overlapping >= 3 || hanging == 2) e.state = kReadWithLeft;
      }
    } else if (e.state == kInside) {
      if (e.prev < 0) {
        for (int o = 0; o < n_; ++o) {
          const OrderEntry &oe = entries_[o];
          if (o == z || oe.state != kInside || oe.column != e.column) continue;
          const ZoneBox &ob = boxes_[o];
          if (!overlaps_vertically(ob, zb) || ob.left >= zb.left || overlaps_horizontally(ob, zb)) continue;
          if (oe.next < 0) link(o, z);
          break;
        }
      }
      if (e.next < 0) {
        int last = -1;
        for (int o = 0; o < n_; ++o) {
          const OrderEntry &oe = entries_[o];
          if (o == z || oe.state != kInside || oe.column != e.column) continue;
          const ZoneBox &ob = boxes_[o];
          if (!overlaps_vertically(ob, zb) || ob.left <= zb.left || overlaps_horizontally(ob, zb)) continue;
          last = o;
        }
        if (last >= 0 && entries_[last].prev < 0) link(z, last);
      }
    }
  }
}

void ReadingOrder::emit(int z) {
  if (entries_[z].state == kEmitted) return;
  const int k = next_order_++;
  entries_[z].order = static_cast<int16_t>(k);
  entries_[z].state = kEmitted;
  if (k < n_) entries_[k].emitted = static_cast<int16_t>(z);
}

int ReadingOrder::emit_chain(int z) {
  int first = z;
  for (int steps = 0; entries_[first].prev >= 0 && steps < n_; ++steps) first = entries_[first].prev;
  int first_emitted = -1;
  for (int k = first, steps = 0; k >= 0 && steps < n_; k = entries_[k].next, ++steps) {
    if (entries_[k].state == kEmitted) continue;
    if (first_emitted < 0) first_emitted = k;
    emit(k);
  }
  return first_emitted;
}

void ReadingOrder::read_one_column() {
  for (int pass = 0; pass <= n_ && next_order_ < n_; ++pass) {
    for (int z = 0; z < n_; ++z) {
      if (entries_[z].state == kEmitted) continue;
      if (entries_[z].prev < 0) emit(z);
      else emit_chain(z);
    }
  }
}

int ReadingOrder::read_column(int column, int limit, int depth) {
  int current = column;
  if (depth > columns() + 1) return current;  // a heading spans at most every column once
  for (int z = 0; z < limit && z < n_; ++z) {
    // Zones read with their left column that come before the first heading still to be read.
    for (int k = 0; k <= z; ++k) {
      const OrderEntry &ke = entries_[k];
      if (ke.state == kSpanning) break;
      if (ke.state == kReadWithLeft && ke.left_column == current) emit(k);
    }
    OrderEntry &e = entries_[z];
    if (e.state == kInside && e.column == current) {
      if (e.prev < 0) {
        emit(z);
      } else {
        const int first = emit_chain(z);
        current = first >= 0 ? entries_[first].left_column : -1;
      }
    } else if (e.state == kSpanning && e.left_column == current) {
      int returned = current;
      for (int c = e.left_column + 1; c <= e.right_column; ++c) returned = read_column(c, z + 1, depth + 1);
      current = returned;
      if (entries_[z].state == kSpanning && entries_[z].left_column == current) {
        // The walk of its last column did not take it (nothing stopped there): take it now.
        if (entries_[z].prev < 0) emit(z);
        else emit_chain(z);
      }
    } else if (e.state == kSpanning && e.left_column < current && e.right_column == current) {
      if (e.prev < 0) emit(z);
      else emit_chain(z);
      return e.left_column;
    }
  }
  return current;
}

void ReadingOrder::number() {
  bool complete = entries_.size() == static_cast<size_t>(n_);
  for (int z = 0; complete && z < n_; ++z) {
    if (entries_[z].order < 0 || entries_[z].order >= n_) complete = false;
  }
  for (int z = 0; z < n_; ++z) {
    rec<ZoneRecord>(zones_, index_[z])->attribute = static_cast<int16_t>(complete ? entries_[z].order : z);
  }
}

}  // namespace

extern "C" {

int zones_find_reading_order(const MemCallbacks *ops, RecordPool *zones, const RecordPool *edges, int across,
                             int along, int resolution) {
  if (ops == nullptr || zones == nullptr || edges == nullptr || across < 0 || along < 0) return -1;
  if (pool_count(zones) == 0) return 0;
  ReadingOrder order(ops, zones, edges, across, along, resolution);
  return order.run();
}

}  // extern "C"
