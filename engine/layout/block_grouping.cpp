/*
 * block_grouping.cpp: grouping the components of an area into text blocks.
 *
 *   Row-scan route   layout_merge_line_neighbours, layout_group_components
 *   Cluster route    layout_build_blocks (with cluster_split), for the Asian path
 *
 * Notes
 *  1. Row-scan route. The provisional lines of the row scan are pieces of text lines. Two pieces
 *     side by side join when the gap between them is below the character size e; between e and
 *     2e only when the lines above (or below) show no column gutter at that place; wider gaps
 *     only when they are small compared with the pieces' heights. Pieces on the two sides of a
 *     column gutter (column_gutters.h) never join, however narrow the gutter.
 *  2. Blocks grow from the joined lines downward: a later line joins when it overlaps the block's
 *     line horizontally (with e of slack), the vertical gap is small against the two lines' sizes
 *     and no column gutter lies between them; a line beside a gutter (a caption at the top of a
 *     column) does not join a line that runs across that gutter (the heading above the columns). Small and narrow blocks then merge into their
 *     nearest neighbour (not across a gutter); leftover components join the nearest line;
 *     finally each block's lines become one chain of components.
 *  3. Cluster route. Components are clustered with tolerances that grow with the character size
 *     and shrink with small heights; the nearest horizontal and vertical neighbour gaps decide
 *     whether a cluster is written in rows or in columns, and the cluster is split into blocks
 *     with factors that follow the gaps. Nearest gaps live in the components' first-run field
 *     while the route runs (ComponentGaps).
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/layout/area_components.h"
#include "engine/layout/column_gutters.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/line_structure.h"

using layout_internal::clamp16;
using layout_internal::gap;
using layout_internal::GutterIndex;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::signed_gap;
using layout_internal::WorkArray;

namespace {

inline AreaComponent *C(RecordPool *p, int i) { return rec<AreaComponent>(p, i); }
inline TextLine *L(RecordPool *p, int i) { return rec<TextLine>(p, i); }
inline LayoutComponent *B(RecordPool *p, int i) { return rec<LayoutComponent>(p, i); }

template <typename A, typename Bx>
int hgap(const A *a, const Bx *b) {
  return gap(a->left, a->right, b->left, b->right);
}
template <typename A, typename Bx>
int vgap(const A *a, const Bx *b) {
  return gap(a->top, a->bottom, b->top, b->bottom);
}

// ---- Row-scan route ------------------------------------------------------------------------

// Appends every member of line `from` to line `into` and releases `from`.
void join_lines(RecordPool *lines, RecordPool *components, int into, int from) {
  TextLine *a = L(lines, into);
  TextLine *b = L(lines, from);
  for (int m = b->first_member; m >= 0; m = C(components, m)->next_member) {
    C(components, m)->owner = static_cast<int16_t>(into);
  }
  if (b->first_member >= 0) {
    if (a->last_member >= 0) C(components, a->last_member)->next_member = b->first_member;
    else a->first_member = b->first_member;
    a->last_member = b->last_member;
  }
  a->left = std::min(a->left, b->left);
  a->right = std::max(a->right, b->right);
  a->top = std::min(a->top, b->top);
  a->bottom = std::max(a->bottom, b->bottom);
  a->sum_runs = clamp16(static_cast<long>(a->sum_runs) + b->sum_runs);
  a->sum_splits = clamp16(static_cast<long>(a->sum_splits) + b->sum_splits);
  a->sum_pixels += b->sum_pixels;
  a->sum_perimeters += b->sum_perimeters;
  a->member_count = clamp16(static_cast<long>(a->member_count) + b->member_count);
  pool_unlink(lines, from);
  line_measure_heights(lines, components, into);
}

// Gutter width between the left-hand line a and the right-hand line b shown by the lines from
// `start` on walking in one direction (`up`) while they lie within 4e of the pair; -1 when no
// line marks both sides.
int gutter(RecordPool *lines, int start, bool up, int pair_top, int pair_bottom, const TextLine *a,
           const TextLine *b, int s, int n, int e) {
  int leftmost = INT_MAX, rightmost = INT_MIN;
  for (int x = start; x >= 0;) {
    const TextLine *t = L(lines, x);
    if (up ? pair_top - t->top > 4 * e : t->top - pair_bottom > 4 * e) break;
    if (x != s && x != n) {
      if (std::abs(t->left - b->left) < e) leftmost = std::min<int>(leftmost, t->left);
      if (std::abs(t->right - a->right) < e) rightmost = std::max<int>(rightmost, t->right);
    }
    x = up ? t->prev : t->next;
  }
  if (leftmost == INT_MAX || rightmost == INT_MIN) return -1;
  return leftmost - rightmost;
}

// Whether lines s and n (side by side) continue each other (note 1).
bool across_gutter(GutterIndex &gutters, int e, const TextLine *a, const TextLine *b) {
  return gutters.gutter(e, {a->left, a->right, a->top, a->bottom},
                              {b->left, b->right, b->top, b->bottom}) != 0;
}

bool should_join(GutterIndex &gutters, RecordPool *lines, int s, int n, int e) {
  const TextLine *ls = L(lines, s), *ln = L(lines, n);
  int d = hgap(ls, ln);
  if (d > 0 && across_gutter(gutters, e, ls, ln)) return false;
  if (d < e) return true;
  if (d < 2 * e) {
    const TextLine *a = ls->left <= ln->left ? ls : ln;
    const TextLine *b = a == ls ? ln : ls;
    const int pair_top = std::min(ls->top, ln->top), pair_bottom = std::max(ls->bottom, ln->bottom);
    const int upper = ls->top <= ln->top ? s : n, lower = upper == s ? n : s;
    int g = gutter(lines, L(lines, upper)->prev, true, pair_top, pair_bottom, a, b, s, n, e);
    if (g < e) g = gutter(lines, L(lines, lower)->next, false, pair_top, pair_bottom, a, b, s, n, e);
    if (g < e) return true;
    d = g;
  }
  const int ts = ls->typical_height, tn = ln->typical_height;
  int g;
  if (tn < ts) {
    const int lgn = ln->largest_height;
    g = lgn < ts ? tn * tn / std::max(1, ts + tn - lgn) : tn;
    g = std::max(g, tn / 2);
  } else {
    const int lgs = ls->largest_height;
    g = lgs < tn ? ts * ts / std::max(1, tn + ts - lgs) : ts;
    g = std::max(g, ts / 2);
  }
  return d < g;
}

// Whether line p stands in a column, beside a line of another column on its rows with a gutter
// between them, while line s runs across that gutter (a heading over the columns, p a caption at
// the top of one of them): then p does not belong to s's block.
bool crosses_gutter_beside(GutterIndex &gutters, RecordPool *lines, int e,
                           const TextLine *s, int p) {
  const TextLine *lp = L(lines, p);
  for (int q = pool_first(lines); q >= 0; q = pool_next(lines, q)) {
    const TextLine *lq = L(lines, q);
    if (q == p || lq->top >= lp->bottom || lq->bottom <= lp->top || hgap(lp, lq) == 0) continue;
    const int g0 = std::min(lp->right, lq->right), g1 = std::max(lp->left, lq->left);
    if (!(s->left < g0 && s->right > g1)) continue;
    if (across_gutter(gutters, e, lp, lq)) return true;
  }
  return false;
}

struct GroupWork {
  const MemCallbacks *ops;
  RecordPool *blocks;
  RecordPool *lines;
  RecordPool *components;
  WorkArray<int16_t> *made;  // blocks made here (-1 once merged away)
  GutterIndex *gutters;
};

void block_add_line(GroupWork &w, int block, int line) {
  LayoutComponent *b = B(w.blocks, block);
  TextLine *l = L(w.lines, line);
  b->left = std::min(b->left, l->left);
  b->right = std::max(b->right, l->right);
  b->top = std::min(b->top, l->top);
  b->bottom = std::max(b->bottom, l->bottom);
  b->sum_runs += l->sum_runs;
  b->sum_splits += l->sum_splits;
  b->sum_pixels += l->sum_pixels;
  b->sum_perimeters += l->sum_perimeters;
  b->size = std::min(b->size, l->typical_height);
  l->prev_line = b->last_member;
  l->next_line = -1;
  if (b->last_member >= 0) L(w.lines, b->last_member)->next_line = static_cast<int16_t>(line);
  else b->first_member = static_cast<int16_t>(line);
  b->last_member = static_cast<int16_t>(line);
  b->member_count = clamp16(static_cast<long>(b->member_count) + 1);
  l->block = static_cast<int16_t>(block);
}

// Moves the lines of block `from` into block `into` and releases `from`.
void merge_blocks(GroupWork &w, int into, int from) {
  for (int l = B(w.blocks, from)->first_member; l >= 0;) {
    const int next = L(w.lines, l)->next_line;
    block_add_line(w, into, l);
    l = next;
  }
  pool_unlink(w.blocks, from);
  for (auto &m : *w.made) {
    if (m == from) m = -1;
  }
}

// Step 2 (small blocks) and step 3 (narrow blocks): the nearest line of another block.
bool merge_nearest(GroupWork &w, int block, int e, bool small) {
  int best = INT_MAX, best_block = -1;
  for (int l = B(w.blocks, block)->first_member; l >= 0; l = L(w.lines, l)->next_line) {
    const TextLine *a = L(w.lines, l);
    for (int16_t other : *w.made) {
      if (other < 0 || other == block) continue;
      for (int m = B(w.blocks, other)->first_member; m >= 0; m = L(w.lines, m)->next_line) {
        const TextLine *b = L(w.lines, m);
        int d;
        if (small) {
          if (!(a->left < b->right && b->left < a->right)) continue;
          d = vgap(a, b);
          if (2 * d >= e) continue;
        } else {
          if (!(a->top < b->bottom && b->top < a->bottom)) continue;
          d = hgap(a, b);
          if (d >= 2 * e || (d > 0 && across_gutter(*w.gutters, e, a, b))) continue;
        }
        if (d < best) {
          best = d;
          best_block = other;
        }
      }
    }
  }
  if (best_block < 0) return false;
  merge_blocks(w, block, best_block);
  return true;
}

// ---- Cluster route -------------------------------------------------------------------------

// The gaps live in the first-run field's bytes while the route runs; they are copied in and out
// rather than read through a pointer of another type, which the optimiser may assume never
// aliases the field.
ComponentGaps gaps_of(const AreaComponent *c) {
  ComponentGaps g;
  std::memcpy(&g, &c->first_run, sizeof g);
  return g;
}

void set_gaps(AreaComponent *c, ComponentGaps g) { std::memcpy(&c->first_run, &g, sizeof g); }

struct Tolerance {
  int u, o;  // vertical and horizontal tolerance
};

Tolerance tolerance(const AreaComponent *r, int e) {
  const int h = r->bottom - r->top, w = r->right - r->left;
  const bool tiny = h < 4 || w < 4;
  Tolerance t;
  t.u = std::max(h, e) + (h < e && !tiny ? (e - h) / 4 : 0);
  t.o = std::max(h, e) + (w < e && !tiny ? (e - w) / 4 : 0);
  return t;
}

// The two terms S and V of a candidate neighbour J of r.
void neighbour_terms(const AreaComponent *r, const AreaComponent *j, int e, int &s, int &v) {
  const int h = r->bottom - r->top, w = r->right - r->left;
  const bool tiny = h < 4 || w < 4;
  const int hj = j->bottom - j->top, wj = j->right - j->left;
  const int lo = std::min(hj, h), hi = std::max(1, std::max(hj, h));
  int term = lo * lo / hi;
  term = std::clamp(term, e, std::max(e, 3 * e / 2));
  const bool j_solid = wj > 3 && hj > 3;
  v = term + (h < e && !tiny ? (e - h) / 4 : 0) + (hj < e && j_solid ? (e - hj) / 4 : 0);
  s = term + (w < e && !tiny ? (e - w) / 4 : 0) + (wj < e && j_solid ? (e - wj) / 4 : 0);
}

bool inside(const AreaComponent *c, int left, int right, int top, int bottom) {
  return c->left >= left && c->right <= right && c->top >= top && c->bottom <= bottom;
}

int new_group(RecordPool *pool, RecordPool *components, int c, int size, int vertical, int position) {
  const int g = pool_take(pool, position);
  if (g < 0) return -1;
  LayoutComponent *grp = B(pool, g);
  const int16_t prev = grp->prev, next = grp->next;
  *grp = LayoutComponent{};
  grp->prev = prev;
  grp->next = next;
  grp->first_member = grp->last_member = -1;
  grp->parent = grp->next_sibling = -1;
  grp->size = clamp16(size);
  grp->vertical = static_cast<int16_t>(vertical);
  grp->type = BLOCK_TEXT;
  group_add_member(pool, g, components, c);
  return g;
}

void move_group_members(RecordPool *pool, int into, int from, RecordPool *components) {
  for (int m = B(pool, from)->first_member; m >= 0;) {
    const int next = C(components, m)->next_member;
    group_add_member(pool, into, components, m);
    m = next;
  }
}

// Splits `members` into blocks of the block pool (cluster_split); the blocks are chained from
// *first through their sibling link. Answers 0 or -1 (no record).
int cluster_split(RecordPool *blocks, RecordPool *components, const WorkArray<int16_t> &members, int fh, int fv,
                  int vertical, int e, WorkArray<int16_t> &chain) {
  for (size_t i = 0; i < members.size(); ++i) {
    const int r = members[i];
    AreaComponent *rc = C(components, r);
    const Tolerance t = tolerance(rc, e);
    int taker = -1;
    for (size_t k = 0; k < chain.size(); ++k) {
      const int b = chain[k];
      if (b < 0) continue;
      const LayoutComponent *blk = B(blocks, b);
      if (signed_gap(blk->left, blk->right, rc->left, rc->right) >= t.o ||
          signed_gap(blk->top, blk->bottom, rc->top, rc->bottom) >= t.u) {
        continue;
      }
      bool neighbour = false;
      for (int j = blk->first_member; j >= 0 && !neighbour; j = C(components, j)->next_member) {
        int s, v;
        neighbour_terms(rc, C(components, j), e, s, v);
        neighbour = 4 * hgap(C(components, j), rc) < fh * s && 4 * vgap(C(components, j), rc) < fv * v;
      }
      if (!neighbour) continue;
      if (taker < 0) {
        group_add_member(blocks, b, components, r);
        taker = b;
      } else {
        move_group_members(blocks, taker, b, components);
        pool_unlink(blocks, b);
        chain[k] = -1;
      }
    }
    if (taker < 0) {
      const int b = new_group(blocks, components, r, e, vertical, POOL_APPEND);
      if (b < 0 || !chain.push(static_cast<int16_t>(b))) return -1;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int layout_merge_line_neighbours(const AnalysisContext *context, int size, RecordPool *lines, RecordPool *components) {
  if (context == nullptr || lines == nullptr || components == nullptr) return -1;
  if (lines->storage == nullptr || components->storage == nullptr) return layout_error(LAYOUT_ERR_NO_STORAGE);
  const int e = size;
  GutterIndex gutters(context->ops, components);
  for (int l = pool_first(lines); l >= 0; l = pool_next(lines, l)) line_measure_heights(lines, components, l);
  for (int s = pool_first(lines); s >= 0;) {
    bool merged = true;
    while (merged) {
      merged = false;
      const TextLine *ls = L(lines, s);
      if ((ls->bottom - ls->top) >= 2 * ls->largest_height) break;
      for (int n = pool_first(lines); n >= 0; n = pool_next(lines, n)) {
        ls = L(lines, s);
        const TextLine *ln = L(lines, n);
        if (ln->top >= ls->bottom) break;
        if (ln->bottom < ls->top || n == s) continue;
        if (!(ls->top < ln->bottom) || (ln->bottom - ln->top) >= 2 * ln->largest_height) continue;
        if (!should_join(gutters, lines, s, n, e)) continue;
        const int upper = ln->top < ls->top ? n : s;
        const int other = upper == s ? n : s;
        join_lines(lines, components, upper, other);
        s = upper;
        merged = true;
        break;
      }
    }
    s = pool_next(lines, s);
  }
  return 0;
}

int layout_group_components(const AnalysisContext *context, int size, int left, int right, int top, int bottom,
                            RecordPool *blocks, RecordPool *lines, RecordPool *components) {
  if (context == nullptr || blocks == nullptr || lines == nullptr || components == nullptr) return -1;
  const int e = size;
  WorkArray<int16_t> made(context->ops);
  GutterIndex gutters(context->ops, components);
  GroupWork w{context->ops, blocks, lines, components, &made, &gutters};
  // 1. Blocks grown from the lines.
  for (int s0 = pool_first(lines); s0 >= 0; s0 = pool_next(lines, s0)) {
    if (L(lines, s0)->block != -1) continue;
    const int b = pool_take(blocks, POOL_APPEND);
    if (b < 0) return layout_error(LAYOUT_ERR_RECORD);
    if (!made.push(static_cast<int16_t>(b))) return layout_error(LAYOUT_ERR_MEMORY);
    LayoutComponent *blk = B(blocks, b);
    const TextLine *first = L(lines, s0);
    const int16_t prev = blk->prev, next = blk->next;
    *blk = LayoutComponent{};
    blk->prev = prev;
    blk->next = next;
    blk->left = first->left;
    blk->right = first->right;
    blk->top = first->top;
    blk->bottom = first->bottom;
    blk->size = first->typical_height;
    blk->first_member = blk->last_member = -1;
    blk->parent = blk->next_sibling = -1;
    blk->type = BLOCK_TEXT;
    block_add_line(w, b, s0);
    for (int s = s0; s >= 0; s = L(lines, s)->next_line) {
      for (int p = pool_next(lines, s); p >= 0; p = pool_next(lines, p)) {
        const TextLine *ls = L(lines, s), *lp = L(lines, p);
        if (2 * (lp->top - ls->bottom) > 3 * ls->typical_height) break;
        if (lp->block != -1) continue;
        const int t = lp->top >= ls->bottom ? lp->top - ls->bottom : ls->top - lp->bottom;
        const int ss = ls->typical_height, ps = lp->typical_height;
        int v;
        if (ss < ps) {
          v = ss * ss / std::max(1, ps);
          if (ls->bottom <= lp->top) v = std::max(v, ss / 2);
        } else {
          v = ps * ps / std::max(1, ss);
          if (lp->bottom <= ls->top) v = std::max(v, ps / 2);
        }
        v = std::max(v, 4);
        if (!(ls->left < lp->right + e && lp->left < ls->right + e && 2 * t < 3 * std::min(2 * e, v))) continue;
        if (crosses_gutter_beside(gutters, lines, e, ls, p)) continue;
        if (hgap(ls, lp) > 0) {
          // Lines of two rows beside each other within e: not across a column gutter.
          const int16_t rows_top = std::min(ls->top, lp->top), rows_bottom = std::max(ls->bottom, lp->bottom);
          if (gutters.gutter(e, {ls->left, ls->right, rows_top, rows_bottom},
                                   {lp->left, lp->right, rows_top, rows_bottom}) != 0) {
            continue;
          }
        }
        const int gap_top = std::min(ls->bottom, lp->bottom), gap_bottom = std::max(ls->top, lp->top);
        const int cl = std::max(ls->left, lp->left), cr = std::min(ls->right, lp->right);
        block_add_line(w, b, p);
        if (gap_bottom > gap_top && cr > cl) {
          for (int x = pool_first(lines); x >= 0; x = pool_next(lines, x)) {
            const TextLine *lx = L(lines, x);
            if (lx->block != -1 || lx->top < gap_top || lx->bottom > gap_bottom) continue;
            if (lx->left < cr && cl < lx->right) block_add_line(w, b, x);
          }
        }
      }
    }
  }
  // 2. Small blocks; 3. narrow blocks.
  for (size_t i = 0; i < made.size(); ++i) {
    const int b = made[i];
    if (b < 0) continue;
    for (;;) {
      const LayoutComponent *blk = B(blocks, b);
      if (!(blk->right - blk->left < e && blk->bottom - blk->top < e)) break;
      if (!merge_nearest(w, b, e, true)) break;
    }
  }
  for (size_t i = 0; i < made.size(); ++i) {
    const int b = made[i];
    if (b < 0) continue;
    for (;;) {
      const LayoutComponent *blk = B(blocks, b);
      if (blk->right - blk->left >= 4 * e) break;
      if (!merge_nearest(w, b, e, false)) break;
    }
  }
  // 4. Leftover components join the nearest line.
  for (int c = pool_first(components); c >= 0;) {
    AreaComponent *cc = C(components, c);
    const int next = cc->next;
    if (cc->owner != -1 || cc->left < left || cc->right > right || cc->top < top || cc->bottom > bottom) {
      c = next;
      continue;
    }
    int best = e, best_line = -1;
    bool done = false;
    for (size_t i = 0; i < made.size() && !done; ++i) {
      const int b = made[i];
      if (b < 0) continue;
      const LayoutComponent *blk = B(blocks, b);
      if (hgap(blk, cc) >= e || vgap(blk, cc) >= 6) continue;
      for (int l = blk->first_member; l >= 0 && !done; l = L(lines, l)->next_line) {
        const TextLine *ln = L(lines, l);
        const int d = std::max(hgap(ln, cc), vgap(ln, cc));
        if (d < best) {
          best = d;
          best_line = l;
          done = d == 0;
        }
      }
    }
    if (best_line < 0 || (cc->pixel_count < 4 && best > 0 && !line_ends_with_stop(L(lines, best_line), components, cc))) {
      pool_unlink(components, c);
    } else {
      TextLine *ln = L(lines, best_line);
      cc->next_member = -1;
      cc->owner = static_cast<int16_t>(best_line);
      if (ln->last_member >= 0) C(components, ln->last_member)->next_member = static_cast<int16_t>(c);
      else ln->first_member = static_cast<int16_t>(c);
      ln->last_member = static_cast<int16_t>(c);
      ln->left = std::min(ln->left, cc->left);
      ln->right = std::max(ln->right, cc->right);
      ln->top = std::min(ln->top, cc->top);
      ln->bottom = std::max(ln->bottom, cc->bottom);
      ln->sum_runs = clamp16(static_cast<long>(ln->sum_runs) + cc->run_count);
      ln->sum_splits = clamp16(static_cast<long>(ln->sum_splits) + cc->split_count);
      ln->sum_pixels += cc->pixel_count;
      ln->sum_perimeters += cc->perimeter;
      ln->member_count = clamp16(static_cast<long>(ln->member_count) + 1);
      LayoutComponent *blk = B(blocks, ln->block);
      blk->left = std::min(blk->left, cc->left);
      blk->right = std::max(blk->right, cc->right);
      blk->top = std::min(blk->top, cc->top);
      blk->bottom = std::max(blk->bottom, cc->bottom);
      blk->sum_runs += cc->run_count;
      blk->sum_splits += cc->split_count;
      blk->sum_pixels += cc->pixel_count;
      blk->sum_perimeters += cc->perimeter;
    }
    c = next;
  }
  // 5. Lines become chains of components.
  for (size_t i = 0; i < made.size(); ++i) {
    const int b = made[i];
    if (b < 0) continue;
    LayoutComponent *blk = B(blocks, b);
    int head = -1, tail = -1;
    int64_t expected = 0, count = 0, heights = 0;
    for (int l = blk->first_member; l >= 0; l = L(lines, l)->next_line) {
      const TextLine *ln = L(lines, l);
      expected += ln->member_count;
      int guard = pool_high_water(components);
      for (int m = ln->first_member; m >= 0 && guard-- > 0; m = C(components, m)->next_member) {
        AreaComponent *cm = C(components, m);
        cm->owner = static_cast<int16_t>(b);
        if (tail >= 0) C(components, tail)->next_member = static_cast<int16_t>(m);
        else head = m;
        tail = m;
        ++count;
        heights += cm->bottom - cm->top;
      }
    }
    if (tail >= 0) C(components, tail)->next_member = -1;
    if (count == 0 || count != expected || count > POOL_MAX_RECORDS) return layout_error(LAYOUT_ERR_BLOCKS_FROM_LINES);
    blk->first_member = static_cast<int16_t>(head);
    blk->last_member = static_cast<int16_t>(tail);
    blk->member_count = static_cast<int16_t>(count);
    blk->size = clamp16(heights / count);
  }
  return 0;
}

int layout_build_blocks(const AnalysisContext *context, RecordPool *blocks, RecordPool *components, int left,
                        int right, int top, int bottom, int size) {
  if (context == nullptr || blocks == nullptr || components == nullptr) return -1;
  const int e = std::max(size, 1);
  // 1. Specks go; the others start without neighbours (their first-run fields are kept aside).
  struct Saved {
    int16_t index;
    int32_t first_run;
  };
  WorkArray<Saved> saved(context->ops);
  for (int c = pool_first(components); c >= 0;) {
    AreaComponent *cc = C(components, c);
    const int next = cc->next;
    if (cc->owner == -1 && inside(cc, left, right, top, bottom)) {
      if (cc->right - cc->left <= 4 && cc->bottom - cc->top <= 4) {
        pool_unlink(components, c);
      } else {
        if (!saved.push(Saved{static_cast<int16_t>(c), cc->first_run})) {
          for (size_t i = 0; i < saved.size(); ++i) C(components, saved[i].index)->first_run = saved[i].first_run;
          layout_error(LAYOUT_ERR_MEMORY);
          return layout_error(LAYOUT_ERR_CLUSTERING);
        }
        set_gaps(cc, ComponentGaps{255, 255});
      }
    }
    c = next;
  }
  RecordPool *clusters = pool_create(context->ops, 255, sizeof(LayoutComponent));
  if (clusters == nullptr) {
    for (size_t i = 0; i < saved.size(); ++i) C(components, saved[i].index)->first_run = saved[i].first_run;
    layout_error(LAYOUT_ERR_POOL);
    return layout_error(LAYOUT_ERR_CLUSTERING);
  }
  // 2. Coarse clustering.
  for (int r = pool_first(components); r >= 0; r = pool_next(components, r)) {
    AreaComponent *rc = C(components, r);
    if (rc->owner != -1 || !inside(rc, left, right, top, bottom)) continue;
    const Tolerance t = tolerance(rc, e);
    int joined = -1;
    for (int k = pool_first(clusters); k >= 0;) {
      const LayoutComponent *kc = B(clusters, k);
      const int next = kc->next;
      if (k == joined || signed_gap(kc->left, kc->right, rc->left, rc->right) >= t.o ||
          signed_gap(kc->top, kc->bottom, rc->top, rc->bottom) >= t.u) {
        k = next;
        continue;
      }
      bool neighbour = false;
      for (int j = kc->first_member; j >= 0; j = C(components, j)->next_member) {
        AreaComponent *jc = C(components, j);
        if (jc->top > rc->bottom + t.u) break;
        int s, v;
        neighbour_terms(rc, jc, e, s, v);
        const int q = hgap(jc, rc), rr = vgap(jc, rc);
        if (q < s && rr < v) {
          neighbour = true;
          for (AreaComponent *x : {rc, jc}) {
            ComponentGaps g = gaps_of(x);
            if (rr == 0) g.horizontal = static_cast<int16_t>(std::min<int>(g.horizontal, q));
            if (q == 0) g.vertical = static_cast<int16_t>(std::min<int>(g.vertical, rr));
            set_gaps(x, g);
          }
        }
      }
      if (neighbour) {
        if (joined < 0) {
          group_add_member(clusters, k, components, r);
          joined = k;
        } else {
          move_group_members(clusters, joined, k, components);
          pool_unlink(clusters, k);
        }
      }
      k = next;
    }
    if (joined < 0 && new_group(clusters, components, r, e, 0, POOL_APPEND) < 0) {
      pool_free(clusters);
      for (size_t i = 0; i < saved.size(); ++i) C(components, saved[i].index)->first_run = saved[i].first_run;
      layout_error(LAYOUT_ERR_RECORD);
      return layout_error(LAYOUT_ERR_CLUSTERING);
    }
  }
  // 3.-5. Each cluster: its writing direction, then its blocks.
  WorkArray<int16_t> members(context->ops), chain(context->ops), collected(context->ops);
  int code = 0;
  for (int k = pool_first(clusters); k >= 0 && code == 0; k = pool_next(clusters, k)) {
    members.clear();
    for (int m = B(clusters, k)->first_member; m >= 0; m = C(components, m)->next_member) {
      if (!members.push(static_cast<int16_t>(m))) code = LAYOUT_ERR_MEMBER_SORT;
    }
    if (code != 0) {
      layout_error(LAYOUT_ERR_MEMORY);
      break;
    }
    std::stable_sort(members.begin(), members.end(), [&](int16_t a, int16_t b) {
      return C(components, a)->bottom > C(components, b)->bottom;
    });
    const int64_t n = static_cast<int64_t>(members.size());
    int64_t i = 0, j = 0, go = 0, gv = 0;
    for (int16_t m : members) {
      const ComponentGaps g = gaps_of(C(components, m));
      if (g.horizontal != 255) {
        ++i;
        go += g.horizontal;
      }
      if (g.vertical != 255) {
        ++j;
        gv += g.vertical;
      }
    }
    go = i > 0 ? go / i : 255;
    gv = j > 0 ? gv / j : 255;
    bool vertical;
    if (n <= 32) vertical = i == 0 && j == n;
    else if (2 * i > n) vertical = 2 * j > n && gv < go;
    else vertical = gv < go || 2 * j >= n;
    int fh = 4, fv = 4;
    if (2 * i > n && 2 * j > n) {
      fh = (3 * go < e && 3 * gv < 2 * e) ? 3 : 4;
      fv = (3 * gv < e && 3 * go < 2 * e) ? 3 : 4;
    }
    for (int16_t m : members) C(components, m)->owner = -1;
    chain.clear();
    if (cluster_split(blocks, components, members, fh, fv, vertical ? 1 : 0, e, chain) != 0) {
      layout_error(LAYOUT_ERR_RECORD);
      code = LAYOUT_ERR_CLUSTER_SPLIT;
      break;
    }
    int made = 0;
    for (int16_t b : chain) made += b >= 0;
    if (made > 1) {
      collected.clear();
      for (size_t x = 0; x < chain.size(); ++x) {
        const int b = chain[x];
        if (b < 0 || B(blocks, b)->bottom - B(blocks, b)->top >= 2 * e) continue;
        for (int m = B(blocks, b)->first_member; m >= 0; m = C(components, m)->next_member) {
          if (!collected.push(static_cast<int16_t>(m))) code = LAYOUT_ERR_CLUSTER_SPLIT;
        }
        pool_unlink(blocks, b);
        chain[x] = -1;
      }
      for (int16_t m : collected) C(components, m)->owner = -1;
      if (code == 0 && cluster_split(blocks, components, collected, 4, 4, vertical ? 1 : 0, e, chain) != 0) {
        layout_error(LAYOUT_ERR_RECORD);
        code = LAYOUT_ERR_CLUSTER_SPLIT;
      }
    }
    // The cluster's chain of blocks, through their sibling links.
    int prev = -1;
    for (int16_t b : chain) {
      if (b < 0) continue;
      if (prev >= 0) B(blocks, prev)->next_sibling = b;
      prev = b;
    }
  }
  pool_free(clusters);
  // The first-run fields get their values back.
  for (size_t i = 0; i < saved.size(); ++i) C(components, saved[i].index)->first_run = saved[i].first_run;
  if (code != 0) return layout_error(code);
  return 0;
}

}  // extern "C"
