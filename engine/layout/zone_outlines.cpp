/*
 * zone_outlines.cpp: zones with rectilinear outlines made from the blocks of page analysis.
 *
 *   zones_from_blocks
 *   Internals: block profiles (make_profile, fill_gaps), row spans, separation of overlapping
 *   neighbours, widening into white space (widen_spans), notch removal (fill_notches), outline
 *   tracing (trace_outline)
 *
 * Notes
 *  1. Profile. Over the rows of a block (top - 4 .. bottom + 4, clipped to the area) every row
 *     keeps the leftmost and the rightmost column of the zone to be: each line of the block (of
 *     its cells for a table) widens the rows from its members' top - 4 to their bottom + 4 to the
 *     columns of its members +- 2. A line is taken whole, not member by member, so the rows of a
 *     line's descenders and ascenders are as wide as the line and the outline follows the lines
 *     rather than the shapes of the letters. A block without lines is its box. Rows that no line
 *     reached are filled from the rows around them: a short gap (at most 3 rows) takes the union
 *     of the two rows around it; in a longer one the union fills only the middle three rows, the
 *     rows above them repeating the row above the gap and the rows below repeating the row below
 *     it, so the outline steps once on each side instead of bulging over the whole gap.
 *  2. Row spans. Every row of a profile becomes a span [left, right) of its zone; the spans of all
 *     zones are ordered by (row, left), and two spans of one row that belong to different zones
 *     and overlap are cut apart around the middle of the overlap with a gap of 4.
 *  3. Widening. A zone's left edge, over each run of rows with the same left column, moves left
 *     as far as every row of the run allows: over background pixels of the page only, and no
 *     further than half way to the facing edge of the neighbouring zone in that row less 8 (or to
 *     the area's edge where no zone stands beside it). All edges move at once from where they
 *     stood, so two zones facing each other across a gutter share it and stay at least 16 apart.
 *     The right edge likewise. A zone that stands beside it within a quarter inch above or below
 *     holds the edge back in the same way, by its box as its block made it: a short last line of
 *     a column must not let the next column's zone grow into this column across the gutter, as
 *     the columns of the reading order are found from the zones' outlines. The page is read in
 *     its own frame: a zone column and row of the turned frame are mapped back through the page
 *     analysis' quarter turns.
 *  4. Notches. A row takes the less outward of the columns of two rows around it that lie at most
 *     32 rows apart, when that is more outward than its own and no neighbour comes nearer than 16:
 *     an edge that steps inward for fewer than 32 rows and back out is filled, a staircase of
 *     small steps included. A filled notch can open room for widening, so both run once more.
 *  5. Outline. The spans of a zone trace a closed path of horizontal edges: the top edge from the
 *     first span's right to its left, a step edge down the left side wherever the left column
 *     changes (at the first row of the new column), the bottom edge from left to right one row
 *     below the last span, and a step edge up the right side wherever the right column changes.
 *     Edges of one row that follow each other are merged and empty edges dropped; a rectangle has
 *     two edges, as the zones the host draws.
 */
#include "engine/layout/zone_outlines.h"

#include <algorithm>

#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/zoning_codes.h"

using layout_internal::pool32_free;
using layout_internal::rec;
using layout_internal::WorkArray;

namespace {

// A record of the span pool (32-bit links first).
struct RowSpan {
  int32_t prev, next;
  int16_t left, right, row, zone;
  int32_t below, above;  // spans of the same zone one row further down and up
};

struct ZoneStart {
  int zone;
  int32_t first_span;
};

struct Area {
  int x0, x1, y0, y1;
};

class SpanPool {
 public:
  explicit SpanPool(const MemCallbacks *ops) : pool_(pool32_create(ops, 256, sizeof(RowSpan))) {}
  ~SpanPool() {
    if (pool_ != nullptr) pool32_free(pool_);
  }
  RecordPool32 *get() const { return pool_; }
  RowSpan *at(int32_t n) const { return static_cast<RowSpan *>(pool32_record(pool_, n)); }

 private:
  RecordPool32 *pool_;
};

// Page pixels seen from the frame of the zones (note 3).
struct PageView {
  const ImageRecord *page;
  int orientation;
  int background;

  bool background_at(int u, int v) const {
    const int w = page->width, h = page->height;
    int x = u, y = v;
    switch (orientation) {
      case 1: x = w - 1 - v; y = u; break;
      case 2: x = w - 1 - u; y = h - 1 - v; break;
      case 3: x = v; y = h - 1 - u; break;
      default: break;
    }
    if (x < 0 || y < 0 || x >= w || y >= h || page->rows == nullptr) return true;
    const int bit = (page->rows[static_cast<size_t>(y) * page->stride + x / 8] >> (7 - x % 8)) & 1;
    return bit == background;
  }

  // How far a left edge at x widens toward `limit` on row v: the least x' >= limit with every
  // pixel of [x', x) background (x when x <= limit). Unturned pages are read a byte at a time.
  int widen_left(int x, int limit, int v) const {
    if (orientation != 0 || page->rows == nullptr) {
      while (x - 1 >= limit && background_at(x - 1, v)) --x;
      return x;
    }
    if (x <= limit || v < 0 || v >= page->height) return x <= limit ? x : limit;
    const unsigned char *row = page->rows + static_cast<size_t>(v) * page->stride;
    const unsigned char empty = background == 1 ? 0xFF : 0x00;
    const int low = std::max(limit, 0);
    for (int p = std::min<int>(x, page->width) - 1; p >= low;) {
      if ((p & 7) == 7 && p - 7 >= low && row[p >> 3] == empty) {
        p -= 8;
        continue;
      }
      if (((row[p >> 3] >> (7 - (p & 7))) & 1) != background) return p + 1;
      --p;
    }
    return limit;
  }

  // How far a right edge at x widens toward `limit` on row v: the greatest x' <= limit with
  // every pixel of [x, x') background (x when x >= limit).
  int widen_right(int x, int limit, int v) const {
    if (orientation != 0 || page->rows == nullptr) {
      while (x + 1 <= limit && background_at(x, v)) ++x;
      return x;
    }
    if (x >= limit || v < 0 || v >= page->height) return x >= limit ? x : limit;
    const unsigned char *row = page->rows + static_cast<size_t>(v) * page->stride;
    const unsigned char empty = background == 1 ? 0xFF : 0x00;
    const int high = std::min<int>(limit, page->width);
    for (int p = std::max(x, 0); p < high;) {
      if ((p & 7) == 0 && p + 8 <= high && row[p >> 3] == empty) {
        p += 8;
        continue;
      }
      if (((row[p >> 3] >> (7 - (p & 7))) & 1) != background) return p;
      ++p;
    }
    return limit;
  }
};

class BlockZones {
 public:
  BlockZones(const AnalysisContext *context, const ImageRecord *page, int orientation, Area area, RecordPool *blocks,
             RecordPool *cells, RecordPool *lines, RecordPool *members, RecordPool *zones, RecordPool *edges,
             int inverse, int skew)
      : ops_(context->ops), view_{page, orientation, inverse != 0 ? 1 : 0}, area_(area), blocks_(blocks),
        cells_(cells), lines_(lines), members_(members), zones_(zones), edges_(edges), inverse_(inverse),
        skew_(skew), spans_(context->ops), starts_(context->ops), order_(context->ops), position_(context->ops) {}

  int run();

 private:
  int make_block_zone(int block);
  bool block_profile(const LayoutComponent *b, int top, int bottom, WorkArray<int> &left, WorkArray<int> &right);
  template <typename Fn>
  void for_each_line(const LayoutComponent *b, Fn fn);
  int separate();
  int32_t neighbour(int32_t s, int direction) const;
  int widen_limit(int32_t s, int side, const WorkArray<int16_t> &left, const WorkArray<int16_t> &right) const;
  bool widen_spans();
  bool fill_notches(bool *filled);
  int trace_outline(const ZoneStart &start);

  const MemCallbacks *ops_;
  PageView view_;
  Area area_;
  RecordPool *blocks_, *cells_, *lines_, *members_, *zones_, *edges_;
  int inverse_, skew_;
  SpanPool spans_;
  WorkArray<ZoneStart> starts_;
  WorkArray<int32_t> order_;     // span indexes in (row, left) order
  WorkArray<int32_t> position_;  // place of each span in order_
};

template <typename Fn>
void BlockZones::for_each_line(const LayoutComponent *b, Fn fn) {
  if (lines_ == nullptr || members_ == nullptr) return;
  auto line_chain = [&](int first_line) {
    int guard = pool_high_water(lines_);
    for (int l = first_line; l >= 0 && l < pool_high_water(lines_) && guard-- > 0;
         l = rec<TextLine>(lines_, l)->next_line) {
      // The union of the line's members.
      int left = 32767, right = -32768, top = 32767, bottom = -32768;
      int g = pool_high_water(members_);
      for (int m = rec<TextLine>(lines_, l)->first_member; m >= 0 && m < pool_high_water(members_) && g-- > 0;
           m = rec<AreaComponent>(members_, m)->next_member) {
        const AreaComponent *c = rec<AreaComponent>(members_, m);
        left = std::min<int>(left, c->left);
        right = std::max<int>(right, c->right);
        top = std::min<int>(top, c->top);
        bottom = std::max<int>(bottom, c->bottom);
      }
      if (right > left && bottom > top) fn(left, right, top, bottom);
    }
  };
  if (b->type & BLOCK_TABLE) {
    if (cells_ == nullptr) return;
    int guard = pool_high_water(cells_);
    for (int c = b->first_member; c >= 0 && c < pool_high_water(cells_) && guard-- > 0;
         c = rec<LayoutBlock>(cells_, c)->next_cell) {
      line_chain(rec<LayoutBlock>(cells_, c)->first_line);
    }
  } else {
    line_chain(b->first_member);
  }
}

bool BlockZones::block_profile(const LayoutComponent *b, int top, int bottom, WorkArray<int> &left,
                               WorkArray<int> &right) {
  const int rows = bottom - top;
  if (!left.resize(rows) || !right.resize(rows)) return false;
  const int bl = std::max(b->left - ZONE_MARGIN_ACROSS, area_.x0);
  const int br = std::min(b->right + ZONE_MARGIN_ACROSS, area_.x1);
  bool has_members = false;
  for_each_line(b, [&](int, int, int, int) { has_members = true; });
  for (int i = 0; i < rows; ++i) {
    left[i] = has_members ? br : bl;
    right[i] = has_members ? bl : br;
  }
  WorkArray<unsigned char> reached(ops_);
  if (!reached.resize(rows)) return false;
  for_each_line(b, [&](int m_left, int m_right, int m_top, int m_bottom) {
    const int r0 = std::max(m_top - ZONE_MARGIN_DOWN, top), r1 = std::min(m_bottom + ZONE_MARGIN_DOWN, bottom);
    const int ml = std::max(m_left - ZONE_MARGIN_ACROSS, area_.x0);
    const int mr = std::min(m_right + ZONE_MARGIN_ACROSS, area_.x1);
    for (int y = r0; y < r1; ++y) {
      left[y - top] = std::min(left[y - top], ml);
      right[y - top] = std::max(right[y - top], mr);
      reached[y - top] = 1;
    }
  });
  if (!has_members) return true;
  // Gaps (note 1).
  for (int a = 0; a < rows;) {
    if (reached[a]) {
      ++a;
      continue;
    }
    int e = a;
    while (e < rows && !reached[e]) ++e;
    const bool up = a > 0, down = e < rows;
    if (up || down) {
      const int ul = up ? left[a - 1] : left[e], ur = up ? right[a - 1] : right[e];
      const int dl = down ? left[e] : ul, dr = down ? right[e] : ur;
      const int n = e - a;
      const int head = n > 3 ? (n - 3) / 2 : 0, tail = n > 3 ? n - 3 - head : 0;
      for (int i = 0; i < n; ++i) {
        const int y = a + i;
        if (i < head) {
          left[y] = ul;
          right[y] = ur;
        } else if (i >= n - tail) {
          left[y] = dl;
          right[y] = dr;
        } else {
          left[y] = std::min(ul, dl);
          right[y] = std::max(ur, dr);
        }
      }
    }
    a = e;
  }
  for (int i = 0; i < rows; ++i) {
    if (left[i] >= right[i]) {
      const int mean = (left[i] + right[i]) / 2;
      left[i] = mean - 2;
      right[i] = mean + 2;
    }
  }
  return true;
}

int BlockZones::make_block_zone(int block) {
  const LayoutComponent b = *rec<LayoutComponent>(blocks_, block);
  const int top = std::max(b.top - ZONE_MARGIN_DOWN, area_.y0);
  const int bottom = std::min(b.bottom + ZONE_MARGIN_DOWN, area_.y1);
  if (bottom <= top) return 0;
  WorkArray<int> left(ops_), right(ops_);
  if (!block_profile(&b, top, bottom, left, right)) return layout_error(ZONING_ERR_BLOCK_WORK);
  int16_t zone = -1;
  if (zone_create(zones_, (b.type & BLOCK_TABLE) ? ZONE_TABLE : ZONE_TEXT, 0, &zone) != 0) return -1;
  ZoneRecord *z = rec<ZoneRecord>(zones_, zone);
  z->attribute = zone;
  z->inverse = static_cast<int16_t>(inverse_);
  z->skew = layout_internal::clamp16(skew_);
  z->vertical = static_cast<uint8_t>(b.vertical == 1 ? 1 : 0);
  z->first_line = b.first_member;
  z->line_count = b.member_count;
  z->left = static_cast<int16_t>(left[0]);
  z->right = static_cast<int16_t>(right[0]);
  z->top = static_cast<int16_t>(top);
  z->bottom = static_cast<int16_t>(top + 1);
  int32_t previous = -1;
  for (int y = top; y < bottom; ++y) {
    const int32_t s = pool32_take(spans_.get(), POOL_APPEND);
    if (s < 0) return layout_error(LAYOUT_ERR_RECORD);
    RowSpan *span = spans_.at(s);
    span->left = static_cast<int16_t>(left[y - top]);
    span->right = static_cast<int16_t>(right[y - top]);
    span->row = static_cast<int16_t>(y);
    span->zone = zone;
    span->below = -1;
    span->above = previous;
    if (previous >= 0) {
      spans_.at(previous)->below = s;
    } else if (!starts_.push(ZoneStart{zone, s})) {
      return layout_error(ZONING_ERR_BLOCK_WORK);
    }
    z = rec<ZoneRecord>(zones_, zone);
    z->left = std::min<int16_t>(z->left, span->left);
    z->right = std::max<int16_t>(z->right, span->right);
    z->bottom = static_cast<int16_t>(y + 1);
    previous = s;
  }
  return 0;
}

int32_t BlockZones::neighbour(int32_t s, int direction) const {
  const int64_t p = position_[static_cast<size_t>(s)] + direction;
  if (p < 0 || p >= static_cast<int64_t>(order_.size())) return -1;
  const int32_t o = order_[static_cast<size_t>(p)];
  return spans_.at(o)->row == spans_.at(s)->row ? o : -1;
}

int BlockZones::separate() {
  if (pool32_sort_top_left(ops_, spans_.get()) != 0) return layout_error(ZONING_ERR_OUTLINE);
  const int32_t count = pool32_count(spans_.get());
  if (!order_.resize(static_cast<size_t>(count)) || !position_.resize(static_cast<size_t>(count))) {
    return layout_error(ZONING_ERR_BLOCK_WORK);
  }
  int32_t k = 0;
  for (int32_t s = pool32_first(spans_.get()); s >= 0 && k < count; s = pool32_next(spans_.get(), s)) {
    order_[static_cast<size_t>(k)] = s;
    position_[static_cast<size_t>(s)] = k++;
  }
  for (int32_t i = 0; i + 1 < k; ++i) {
    RowSpan *a = spans_.at(order_[static_cast<size_t>(i)]);
    RowSpan *b = spans_.at(order_[static_cast<size_t>(i + 1)]);
    if (a->row != b->row || a->zone == b->zone || a->right <= b->left) continue;
    const int mean = (a->right + b->left) / 2;
    a->right = static_cast<int16_t>(std::max(mean - ZONE_SEPARATION / 2, a->left + 1));
    b->left = static_cast<int16_t>(std::min(mean + ZONE_SEPARATION / 2, b->right - 1));
  }
  return 0;
}

// Widening limits of a span (note 3): half way to the facing edge of the neighbour in its row,
// kept 8 further off, so two neighbours that both widen stay 16 apart; the area's edge without
// a neighbour. `left` and `right` hold the edges as they were when the pass began.
int BlockZones::widen_limit(int32_t s, int side, const WorkArray<int16_t> &left, const WorkArray<int16_t> &right) const {
  const int32_t o = neighbour(s, side == 0 ? -1 : 1);
  int limit;
  if (side == 0) {
    limit = o < 0 ? area_.x0 : (right[static_cast<size_t>(o)] + left[static_cast<size_t>(s)]) / 2 + ZONE_NEIGHBOUR_DISTANCE / 2;
  } else {
    limit = o < 0 ? area_.x1 : (right[static_cast<size_t>(s)] + left[static_cast<size_t>(o)]) / 2 - ZONE_NEIGHBOUR_DISTANCE / 2;
  }
  // Note 3: zones beside this one within a quarter inch above or below hold it back as well, by
  // their boxes as the blocks made them.
  const RowSpan *span = spans_.at(s);
  const ZoneRecord *own = rec<ZoneRecord>(zones_, span->zone);
  const int reach = std::max(16, (view_.page != nullptr ? view_.page->resolution : 0) / 4);
  for (size_t i = 0; i < starts_.size(); ++i) {
    const int zone = starts_[i].zone;
    if (zone == span->zone) continue;
    const ZoneRecord *y = rec<ZoneRecord>(zones_, zone);
    if (y->top >= span->row + reach || y->bottom <= span->row - reach) continue;
    if (side == 0 && y->right <= own->left) {
      limit = std::max(limit, (y->right + left[static_cast<size_t>(s)]) / 2 + ZONE_NEIGHBOUR_DISTANCE / 2);
    } else if (side == 1 && y->left >= own->right) {
      limit = std::min(limit, (right[static_cast<size_t>(s)] + y->left) / 2 - ZONE_NEIGHBOUR_DISTANCE / 2);
    }
  }
  return limit;
}

bool BlockZones::widen_spans() {
  const size_t count = static_cast<size_t>(pool32_count(spans_.get()));
  WorkArray<int16_t> left(ops_), right(ops_), new_left(ops_), new_right(ops_);
  if (!left.resize(count) || !right.resize(count) || !new_left.resize(count) || !new_right.resize(count)) return false;
  for (int32_t s : order_) {
    left[static_cast<size_t>(s)] = new_left[static_cast<size_t>(s)] = spans_.at(s)->left;
    right[static_cast<size_t>(s)] = new_right[static_cast<size_t>(s)] = spans_.at(s)->right;
  }
  for (const ZoneStart &start : starts_) {
    for (int side = 0; side < 2; ++side) {
      const WorkArray<int16_t> &edge = side == 0 ? left : right;
      WorkArray<int16_t> &target_edge = side == 0 ? new_left : new_right;
      for (int32_t s = start.first_span; s >= 0;) {
        const int value = edge[static_cast<size_t>(s)];
        int target = side == 0 ? -32768 : 32767;
        int32_t e = s;
        for (; e >= 0 && edge[static_cast<size_t>(e)] == value; e = spans_.at(e)->below) {
          const int limit = widen_limit(e, side, left, right);
          const int row = spans_.at(e)->row;
          int x = value;
          if (side == 0) {
            x = view_.widen_left(x, limit, row);
            target = std::max(target, x);
          } else {
            x = view_.widen_right(x, limit, row);
            target = std::min(target, x);
          }
        }
        if ((side == 0 && target < value) || (side == 1 && target > value)) {
          for (int32_t r = s; r != e; r = spans_.at(r)->below) target_edge[static_cast<size_t>(r)] = static_cast<int16_t>(target);
        }
        s = e;
      }
    }
  }
  for (int32_t s : order_) {
    spans_.at(s)->left = new_left[static_cast<size_t>(s)];
    spans_.at(s)->right = new_right[static_cast<size_t>(s)];
  }
  return true;
}

// Notches (note 4): a row takes the less outward of two rows of its edge around it that lie
// fewer than 32 rows apart, when that is more outward than its own column and no neighbour is
// nearer than 16 there.
bool BlockZones::fill_notches(bool *filled) {
  *filled = false;
  WorkArray<int32_t> rows(ops_);
  WorkArray<int16_t> edge(ops_);
  for (const ZoneStart &start : starts_) {
    rows.clear();
    for (int32_t s = start.first_span; s >= 0; s = spans_.at(s)->below) {
      if (!rows.push(s)) return false;
    }
    const int n = static_cast<int>(rows.size());
    if (!edge.resize(rows.size())) return false;
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < n; ++i) edge[i] = side == 0 ? spans_.at(rows[i])->left : spans_.at(rows[i])->right;
      for (int y = 1; y + 1 < n; ++y) {
        // The less outward edge of the best pair a < y < b, b - a <= ZONE_NOTCH_ROWS: for each a,
        // the most outward edge of the rows below y that reach it (a running minimum, or maximum).
        int below[ZONE_NOTCH_ROWS];
        const int last = std::min(n - 1, y + ZONE_NOTCH_ROWS - 1);
        for (int b = y + 1; b <= last; ++b) {
          const int v = edge[b];
          below[b - y - 1] = b == y + 1 ? v : side == 0 ? std::min(below[b - y - 2], v) : std::max(below[b - y - 2], v);
        }
        int best = side == 0 ? 32767 : -32768;
        for (int a = std::max(0, y - ZONE_NOTCH_ROWS); a < y; ++a) {
          const int reach = std::min(last, a + ZONE_NOTCH_ROWS);
          if (reach < y + 1) continue;
          const int v = below[reach - y - 1];
          if (side == 0) best = std::min<int>(best, std::max<int>(edge[a], v));
          else best = std::max<int>(best, std::min<int>(edge[a], v));
        }
        RowSpan *span = spans_.at(rows[y]);
        const int32_t o = neighbour(rows[y], side == 0 ? -1 : 1);
        if (side == 0 && best < span->left) {
          const int limit = o >= 0 ? spans_.at(o)->right + ZONE_NEIGHBOUR_DISTANCE : area_.x0;
          if (best >= limit) {
            span->left = static_cast<int16_t>(best);
            *filled = true;
          }
        } else if (side == 1 && best > span->right) {
          const int limit = o >= 0 ? spans_.at(o)->left - ZONE_NEIGHBOUR_DISTANCE : area_.x1;
          if (best <= limit) {
            span->right = static_cast<int16_t>(best);
            *filled = true;
          }
        }
      }
    }
  }
  return true;
}

int BlockZones::trace_outline(const ZoneStart &start) {
  struct Step {
    int row, from, to;
  };
  WorkArray<Step> steps(ops_);
  const RowSpan *first = spans_.at(start.first_span);
  bool ok = steps.push(Step{first->row, first->right, first->left});
  int32_t last = start.first_span;
  for (int32_t s = first->below; s >= 0 && ok; s = spans_.at(s)->below) {
    const RowSpan *p = spans_.at(spans_.at(s)->above), *c = spans_.at(s);
    if (c->left != p->left) ok = steps.push(Step{c->row, p->left, c->left});
    last = s;
  }
  const RowSpan *bottom = spans_.at(last);
  if (ok) ok = steps.push(Step{bottom->row + 1, bottom->left, bottom->right});
  for (int32_t s = last; s >= 0 && spans_.at(s)->above >= 0 && ok; s = spans_.at(s)->above) {
    const RowSpan *c = spans_.at(s), *p = spans_.at(c->above);
    if (c->right != p->right) ok = steps.push(Step{c->row, c->right, p->right});
  }
  if (!ok) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (const Step &st : steps) {
    if (zone_add_edge(zones_, edges_, start.zone, st.row, st.from, st.to) != 0) return layout_error(LAYOUT_ERR_RECORD);
  }
  ZoneRecord *z = rec<ZoneRecord>(zones_, start.zone);
  zone_outline_merge_rows(z, edges_);
  if (zone_normalize_outline(ops_, z, edges_) != 0) return layout_error(ZONING_ERR_OUTLINE);
  return 0;
}

int BlockZones::run() {
  if (spans_.get() == nullptr) return layout_error(LAYOUT_ERR_POOL);
  bool any = false;
  for (int b = pool_first(blocks_); b >= 0; b = pool_next(blocks_, b)) {
    const LayoutComponent *blk = rec<LayoutComponent>(blocks_, b);
    // Ruled blocks make no zone; parts of a table are its cells; a compound record without the
    // table bit only groups other blocks.
    if ((blk->type & BLOCK_RULED) || blk->parent >= 0 ||
        ((blk->type & BLOCK_COMPOUND) && !(blk->type & BLOCK_TABLE))) {
      continue;
    }
    any = true;
    if (make_block_zone(b) != 0) return -1;
  }
  if (!any) return 1;
  if (pool32_count(spans_.get()) == 0) return 0;
  if (separate() != 0) return -1;
  bool filled = false;
  if (!widen_spans() || !fill_notches(&filled)) return layout_error(ZONING_ERR_BLOCK_WORK);
  if (filled && (!widen_spans() || !fill_notches(&filled))) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (const ZoneStart &start : starts_) {
    if (trace_outline(start) != 0) return -1;
  }
  if (pool_sort_top_left(ops_, zones_) != 0) return layout_error(ZONING_ERR_ZONE_SORT);
  return 0;
}

}  // namespace

extern "C" {

int zones_from_blocks(const AnalysisContext *context, const ImageRecord *page, int orientation, int x0, int x1,
                      int y0, int y1, RecordPool *blocks, RecordPool *cells, RecordPool *lines,
                      RecordPool *members, RecordPool *zones, RecordPool *edges, int inverse, int skew) {
  if (context == nullptr || context->ops == nullptr || page == nullptr || blocks == nullptr || zones == nullptr ||
      edges == nullptr || orientation < 0 || orientation > 3 || x1 < x0 || y1 < y0) {
    return -1;
  }
  BlockZones work(context, page, orientation, Area{x0, x1, y0, y1}, blocks, cells, lines, members, zones, edges,
                  inverse, skew);
  return work.run();
}

}  // extern "C"
