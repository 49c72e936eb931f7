/*
 * block_merging.cpp: text blocks joined after their lines were built, and horizontal rule lines
 * placed under lines or kept as blocks of their own.
 *
 *   layout_merge_blocks_pass2, layout_merge_type1_blocks, layout_assign_lines, block_merge,
 *   block_rebuild_lines, block_sort_lines_by_middle
 *
 * Notes
 *  1. a is the character size of the area. Two lines of two blocks face each other when neither
 *     lies wholly above the other; gaps between ranges are 0 when they overlap or touch.
 *  2. layout_merge_blocks_pass2 runs five searches one after another, each over ordered pairs
 *     (X, Y) of text blocks: (1) boxes overlap and facing lines overlap horizontally; (2) low
 *     blocks side by side whose facing lines are closer than twice a size threshold drawn from
 *     their heights; (3) a line of Y sits between two thin lines of X; (4) a small block whose
 *     facing lines are closer than 2a; (5) a flat block whose facing lines are closer than 3a.
 *     When a pair qualifies, Y is merged into X, X's lines are rebuilt and X is examined again.
 *  3. layout_merge_type1_blocks continues a column: a block R takes the one block B that starts
 *     less than 2.5a below it and overlaps it (within a) on R's last and B's first three lines,
 *     unless B's first line is too far below R's last for their heights, or some other block
 *     also ends just above B (B then continues neither).
 *  4. Rebuilding a merged block takes bands from a histogram of its line cores weighted by their
 *     member counts (as line building takes them from member rows): the first line whose core
 *     meets the band gets the band as its core and the later lines meeting it are merged into
 *     it. The lines are then ordered by middle and cleaned as new lines are (close lines, marks
 *     inside a big neighbour, tall lines, members hanging into the line above, shared counts).
 *     A sixth search joins the columns of a table without rules: blocks side by side whose lines
 *     stand on the same rows, so that their rebuilt lines read each row across. Lines that meet a
 *     line of the other block half a line off its row count against it: two lines on one row by
 *     chance between lines that stand off each other's are two texts of different line pitch (a
 *     column's footnotes in small print beside a block of code in the next column), whose lines
 *     a merge would read across, one into the other. Lines of leader dots (a core under half their
 *     height) count neither way.
 *  5. No search merges two blocks when a line of the one and a line of the other stand side by
 *     side on the two sides of a column gutter (column_gutters.h): they are two columns.
 *  6. A horizontal rule that no table owns either underlines the line just above it in the first
 *     block it lies in, or becomes a rule-line block (type 5) of its own.
 */
#include "engine/layout/block_merging.h"

#include <algorithm>
#include <climits>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/column_gutters.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/line_structure.h"

using layout_internal::clamp16;
using layout_internal::gap;
using layout_internal::rec;
using layout_internal::WorkArray;

namespace {

inline int height_of(const AreaComponent *c) { return c->bottom - c->top; }
inline int core_middle(const TextLine *t) { return (t->core_top + t->core_bottom) / 2; }
inline int ceil_guard(const RecordPool *pool) { return pool_high_water(pool) + 1; }

bool pool_usable(const RecordPool *pool) { return pool != nullptr && pool->storage != nullptr; }

// The lines of one block and the operations every cleaning step uses on them.
class BlockChain {
 public:
  BlockChain(RecordPool *blocks, int block, RecordPool *lines, RecordPool *components)
      : blocks_(blocks), block_(block), lines_(lines), components_(components) {}

  LayoutComponent *block() const { return rec<LayoutComponent>(blocks_, block_); }
  TextLine *L(int i) const { return rec<TextLine>(lines_, i); }
  AreaComponent *C(int i) const { return rec<AreaComponent>(components_, i); }
  int first() const { return block()->first_member; }
  int last() const { return block()->last_member; }

  void unlink(int line) {
    LayoutComponent *b = block();
    TextLine *l = L(line);
    if (l->prev_line >= 0) L(l->prev_line)->next_line = l->next_line;
    else b->first_member = l->next_line;
    if (l->next_line >= 0) L(l->next_line)->prev_line = l->prev_line;
    else b->last_member = l->prev_line;
    l->prev_line = l->next_line = -1;
    b->member_count = clamp16(static_cast<long>(b->member_count) - 1);
  }

  // Unlinks and releases the line, its members too when asked (from the component pool).
  void release(int line, bool with_members) {
    unlink(line);
    if (with_members) {
      int guard = ceil_guard(components_);
      for (int m = L(line)->first_member; m >= 0 && guard-- > 0;) {
        const int next = C(m)->next_member;
        pool_unlink(components_, m);
        m = next;
      }
    }
    pool_unlink(lines_, line);
  }

  // Every member of `from` joins `to` (its box, sums and largest height follow); `from` is released.
  void absorb(int from, int to) {
    int guard = ceil_guard(components_);
    for (int m = L(from)->first_member; m >= 0 && guard-- > 0;) {
      const int next = C(m)->next_member;
      line_insert_member(lines_, components_, to, m);
      m = next;
    }
    TextLine *f = L(from);
    f->first_member = f->last_member = -1;
    f->member_count = 0;
    release(from, false);
  }

  int mean_member_height(int line) const {
    int64_t sum = 0, n = 0;
    int guard = ceil_guard(components_);
    for (int m = L(line)->first_member; m >= 0 && guard-- > 0; m = C(m)->next_member) {
      sum += height_of(C(m));
      ++n;
    }
    return n > 0 ? static_cast<int>(sum / n) : 0;
  }

  RecordPool *lines() const { return lines_; }
  RecordPool *components() const { return components_; }

 private:
  RecordPool *blocks_;
  int block_;
  RecordPool *lines_;
  RecordPool *components_;
};

// block_rebuild_lines (note 4).
class Rebuild {
 public:
  Rebuild(const AnalysisContext *context, int block, RecordPool *blocks, RecordPool *lines, RecordPool *components)
      : context_(context), chain_(blocks, block, lines, components) {}

  int run() {
    const int r = take_bands();
    if (r != 0) return r;
    if (chain_.first() < 0) return 0;
    if (block_sort_lines_by_middle(context_->ops, chain_.block(), chain_.lines()) != 0) return -1;
    recompute_largest();
    merge_close();
    split_by_neighbours();
    drop_tall();
    move_strays();
    count_shared();
    return 0;
  }

 private:
  TextLine *L(int i) const { return chain_.L(i); }
  AreaComponent *C(int i) const { return chain_.C(i); }

  // Steps 1 and 2: the histogram of the cores and its bands.
  int take_bands() {
    const MemCallbacks *ops = context_->ops;
    WorkArray<int16_t> order(ops);
    WorkArray<uint8_t> state(ops);  // 0 unassigned, 1 holds a band, 2 merged away
    WorkArray<int32_t> histogram(ops);
    int r0 = INT_MAX, r1 = INT_MIN;
    int guard = ceil_guard(chain_.lines());
    for (int l = chain_.first(); l >= 0 && guard-- > 0; l = L(l)->next_line) {
      if (!order.push(static_cast<int16_t>(l))) return layout_error(LAYOUT_ERR_MEMORY);
      r0 = std::min<int>(r0, L(l)->top);
      r1 = std::max<int>(r1, L(l)->bottom);
    }
    if (order.size() == 0) return 0;
    if (!state.resize(order.size()) || !histogram.resize(r1 > r0 ? static_cast<size_t>(r1 - r0) : 0)) {
      return layout_error(LAYOUT_ERR_MEMORY);
    }
    const int rows = static_cast<int>(histogram.size());
    auto add_core = [&](int line, int sign) {
      const TextLine *t = L(line);
      const int from = std::max(t->core_top - r0, 0), to = std::min(t->core_bottom - r0, rows);
      for (int r = from; r < to; ++r) histogram[r] += sign * t->member_count;
    };
    for (int16_t l : order) add_core(l, 1);
    const bool whole = context_->settings->whole_band_lines != 0;
    for (;;) {
      int peak = -1;
      int32_t best = 0;
      for (int r = 0; r < rows; ++r) {
        if (histogram[r] > best) {
          best = histogram[r];
          peak = r;
        }
      }
      if (peak < 0) return 0;
      auto in_band = [&](int r) {
        return whole ? histogram[r] > 0 : static_cast<int64_t>(histogram[r]) * 10 >= static_cast<int64_t>(best) * 8;
      };
      int s = peak, e = peak + 1;
      while (s > 0 && in_band(s - 1)) --s;
      while (e < rows && in_band(e)) ++e;
      const int band_start = r0 + s, band_end = r0 + e;
      auto meets_band = [&](int line) { return L(line)->core_top < band_end && L(line)->core_bottom > band_start; };
      size_t owner = order.size();
      for (size_t i = 0; i < order.size() && owner == order.size(); ++i) {
        if (state[i] == 0 && meets_band(order[i])) owner = i;
      }
      if (owner == order.size()) return -1;
      const int line = order[owner];
      add_core(line, -1);
      L(line)->core_top = clamp16(band_start);
      L(line)->core_bottom = clamp16(band_end);
      state[owner] = 1;
      for (size_t j = owner + 1; j < order.size() && histogram[peak] > 0; ++j) {
        if (state[j] != 0 || !meets_band(order[j])) continue;
        add_core(order[j], -1);
        chain_.absorb(order[j], line);
        state[j] = 2;
        line_measure_heights(chain_.lines(), chain_.components(), line);
      }
    }
  }

  void recompute_largest() {
    int guard = ceil_guard(chain_.lines());
    for (int l = chain_.first(); l >= 0 && guard-- > 0; l = L(l)->next_line) {
      int largest = 0;
      for (int m = L(l)->first_member; m >= 0; m = C(m)->next_member) largest = std::max(largest, height_of(C(m)));
      L(l)->largest_height = clamp16(largest);
    }
  }

  // Step 4: close lines of small characters whose cores interleave.
  void merge_close() {
    for (int l = chain_.first(); l >= 0;) {
      const int n = L(l)->next_line;
      if (n < 0) break;
      const TextLine *a = L(l), *b = L(n);
      if (lines_close(a, b)) {
        const int16_t ct = std::min(a->core_top, b->core_top), cb = std::max(a->core_bottom, b->core_bottom);
        const int16_t largest = std::max(a->largest_height, b->largest_height);
        chain_.absorb(n, l);
        L(l)->core_top = ct;
        L(l)->core_bottom = cb;
        L(l)->largest_height = largest;
        continue;  // the same line against its new next line
      }
      l = n;
    }
  }

  // Step 5: a line of marks inside the rows of a big neighbour (or the reverse) is dissolved into
  // it; the scan goes on from the line that received the members.
  void split_by_neighbours() {
    for (int l = chain_.first(); l >= 0;) {
      const int p = L(l)->prev_line, n = L(l)->next_line;
      const int m = L(l)->member_count;
      const int e = chain_.mean_member_height(l);
      const int y0 = core_middle(L(l));
      int e1 = e, e2 = e;
      const int k1 = line_neighbour_rows(chain_.lines(), chain_.components(), p, y0, 1, &e1);
      const int k2 = line_neighbour_rows(chain_.lines(), chain_.components(), n, y0, 0, &e2);
      const bool dissolve = e1 >= 2 * e || e2 >= 2 * e || e >= 2 * e1 || e >= 2 * e2 || k1 >= m || k2 >= m;
      if (dissolve && (p >= 0 || n >= 0)) {
        int target = k2 < k1 ? p : n;
        if (target < 0) target = p >= 0 ? p : n;
        chain_.absorb(l, target);
        line_measure_heights(chain_.lines(), chain_.components(), target);
        l = target;
        continue;
      }
      l = n;
    }
  }

  // Step 6.
  void drop_tall() {
    for (int l = chain_.first(); l >= 0;) {
      const int next = L(l)->next_line;
      if (L(l)->bottom - L(l)->top > context_->settings->max_line_height) chain_.release(l, true);
      l = next;
    }
  }

  // Step 7: members of a line that cross the core middle of the line above whose rows it reaches
  // move to that line.
  void move_strays() {
    for (int l = chain_.last(); l >= 0;) {
      const int prev = L(l)->prev_line;
      int x = prev;
      while (x >= 0) {
        const int mid = core_middle(L(x));
        if (!(L(l)->top <= mid && mid < L(l)->bottom)) break;
        x = L(x)->prev_line;
      }
      const int target = x < 0 ? chain_.first() : L(x)->next_line;
      if (target >= 0 && target != l) {
        const int mid = core_middle(L(target));
        int before = -1;
        for (int m = L(l)->first_member; m >= 0;) {
          const int next = C(m)->next_member;
          if (C(m)->top <= mid && C(m)->bottom > mid) {
            line_remove_member(chain_.lines(), chain_.components(), l, before, m);
            line_insert_member(chain_.lines(), chain_.components(), target, m);
          } else {
            before = m;
          }
          m = next;
        }
        if (L(l)->member_count == 0) chain_.release(l, false);
      }
      l = prev;
    }
  }

  // Step 8: members of every class count the later lines they reach into.
  void count_shared() {
    for (int l = chain_.first(); l >= 0; l = L(l)->next_line) {
      const int bottom = L(l)->bottom;
      for (int m = L(l)->first_member; m >= 0; m = C(m)->next_member) {
        AreaComponent *c = C(m);
        int shared = 0;
        for (int n = L(l)->next_line; n >= 0; n = L(n)->next_line) {
          const int mid = core_middle(L(n));
          if (mid <= bottom && c->bottom > mid) ++shared;
        }
        c->shared_count = static_cast<uint8_t>(std::min(shared, 255));
      }
    }
  }

  const AnalysisContext *context_;
  BlockChain chain_;
};

// The work of the two merging passes.
class Merger {
 public:
  Merger(const AnalysisContext *context, int size, RecordPool *blocks, RecordPool *lines, RecordPool *components)
      : context_(context), a_(size), blocks_(blocks), lines_(lines), components_(components),
        gutters_(context->ops, components) {}

  int pass2();
  int type1();

 private:
  using PairTest = bool (Merger::*)(int, int) const;

  LayoutComponent *B(int i) const { return rec<LayoutComponent>(blocks_, i); }
  TextLine *L(int i) const { return rec<TextLine>(lines_, i); }
  bool text(int b) const { return B(b)->type == BLOCK_TEXT; }
  bool boxes_overlap(int x, int y) const {
    const LayoutComponent *p = B(x), *q = B(y);
    return gap(p->left, p->right, q->left, q->right) == 0 && gap(p->top, p->bottom, q->top, q->bottom) == 0;
  }
  static int hgap(const TextLine *p, const TextLine *q) { return gap(p->left, p->right, q->left, q->right); }

  // Calls fn(x line, y line) for every facing pair (note 1) until it answers true.
  template <typename Fn>
  bool any_facing(int x, int y, Fn fn) const {
    int gx = ceil_guard(lines_);
    for (int lx = B(x)->first_member; lx >= 0 && gx-- > 0; lx = L(lx)->next_line) {
      int gy = ceil_guard(lines_);
      for (int ly = B(y)->first_member; ly >= 0 && gy-- > 0; ly = L(ly)->next_line) {
        const TextLine *p = L(lx), *q = L(ly);
        if (q->bottom <= p->top || q->top >= p->bottom) continue;
        if (fn(p, q)) return true;
      }
    }
    return false;
  }

  bool overlapping(int x, int y) const {
    return boxes_overlap(x, y) && any_facing(x, y, [](const TextLine *p, const TextLine *q) { return hgap(p, q) == 0; });
  }
  bool low_side_by_side(int x, int y) const {
    const LayoutComponent *p = B(x), *q = B(y);
    if (p->bottom - p->top >= 8 * a_ || q->bottom - q->top >= 8 * a_) return false;
    if (gap(p->top, p->bottom, q->top, q->bottom) != 0 || gap(p->left, p->right, q->left, q->right) >= 2 * a_) {
      return false;
    }
    return any_facing(x, y, [](const TextLine *lx, const TextLine *ly) {
      // The size threshold of the two lines: the smaller typical height, lowered when the line
      // of that height has no member as tall as the other line.
      const bool x_smaller = lx->typical_height <= ly->typical_height;
      const int s = x_smaller ? lx->typical_height : ly->typical_height;
      const int l = x_smaller ? ly->typical_height : lx->typical_height;
      const int big = x_smaller ? lx->largest_height : ly->largest_height;
      const int g = big < l ? s * s / (s + l - big) : s;
      return hgap(lx, ly) < 2 * g;
    });
  }
  bool thin_pair_over(int x, int y) const {
    if (!boxes_overlap(x, y)) return false;
    int guard = ceil_guard(lines_);
    for (int l1 = B(x)->first_member; l1 >= 0 && guard-- > 0; l1 = L(l1)->next_line) {
      const int l2 = L(l1)->next_line;
      if (l2 < 0) break;
      const TextLine *p = L(l1), *q = L(l2);
      if (2 * p->typical_height >= 3 * a_ || 2 * q->typical_height >= 3 * a_) continue;
      const int top = std::min(p->top, q->top), bottom = std::max(p->bottom, q->bottom);
      const int left = std::min(p->left, q->left), right = std::max(p->right, q->right);
      int gy = ceil_guard(lines_);
      for (int ly = B(y)->first_member; ly >= 0 && gy-- > 0; ly = L(ly)->next_line) {
        const TextLine *t = L(ly);
        if (t->top >= bottom) break;
        const int twice_middle = t->top + t->bottom;
        if (2 * top < twice_middle && twice_middle < 2 * bottom && gap(t->left, t->right, left, right) == 0) {
          return true;
        }
      }
    }
    return false;
  }
  bool small_block(int x, int y) const {
    auto small = [&](const LayoutComponent *b) { return b->right - b->left < 4 * a_ || b->bottom - b->top < 4 * a_; };
    if (!small(B(x)) && !small(B(y))) return false;
    if (!boxes_overlap(x, y)) return false;
    return any_facing(x, y, [&](const TextLine *p, const TextLine *q) { return hgap(p, q) < 2 * a_; });
  }
  bool flat_block(int x, int y) const {
    auto flat = [&](const LayoutComponent *b) { return b->right - b->left < 32 * a_ && b->bottom - b->top < 4 * a_; };
    if (!flat(B(x)) && !flat(B(y))) return false;
    if (!boxes_overlap(x, y)) return false;
    return any_facing(x, y, [&](const TextLine *p, const TextLine *q) { return hgap(p, q) < 3 * a_; });
  }

  // Whether no component of more than 8 pixels lies between two lines side by side, on the rows
  // they share: the lines are neighbours on their row.
  bool nothing_between(const TextLine *u, const TextLine *t) const {
    const int x0 = std::min(u->right, t->right), x1 = std::max(u->left, t->left);
    const int y0 = std::max(u->top, t->top), y1 = std::min(u->bottom, t->bottom);
    for (int k = pool_first(components_); k >= 0; k = pool_next(components_, k)) {
      const AreaComponent *c = rec<AreaComponent>(components_, k);
      if (c->pixel_count <= 8 || c->component_class == COMPONENT_NOISE) continue;
      if (c->left >= x0 && c->right <= x1 && c->top < y1 && c->bottom > y0) return false;
    }
    return true;
  }

  // Whether at least two lines of the block hold a gap of 2a or more between their members: its
  // lines are rows of cells, not lines of a paragraph.
  bool tabular(int block) const {
    int rows = 0;
    int guard = ceil_guard(lines_);
    for (int l = B(block)->first_member; l >= 0 && guard-- > 0 && rows < 2; l = L(l)->next_line) {
      int reach = INT_MIN;
      int g = ceil_guard(components_);
      for (int m = L(l)->first_member; m >= 0 && g-- > 0; m = rec<AreaComponent>(components_, m)->next_member) {
        const AreaComponent *c = rec<AreaComponent>(components_, m);
        if (reach != INT_MIN && c->left - reach >= 2 * a_) {
          ++rows;
          break;
        }
        reach = std::max<int>(reach, c->right);
      }
    }
    return rows >= 2;
  }

  // The lines of block y whose core meets the core of a line of block x beside it while no line
  // of x stands on its row (core middles within a third of the smaller typical height). Lines
  // whose core is less than half their typical height (a row of leader dots, a rule's remains)
  // stand on no row of their own and count on neither side.
  int offset_lines(int x, int y) const {
    auto flat = [](const TextLine *l) { return 2 * (l->core_bottom - l->core_top) < l->typical_height; };
    int off = 0, gy = ceil_guard(lines_);
    for (int ly = B(y)->first_member; ly >= 0 && gy-- > 0; ly = L(ly)->next_line) {
      const TextLine *t = L(ly);
      if (flat(t)) continue;
      bool on_row = false, meets = false;
      int gx = ceil_guard(lines_);
      for (int lx = B(x)->first_member; lx >= 0 && gx-- > 0 && !on_row; lx = L(lx)->next_line) {
        const TextLine *u = L(lx);
        if (flat(u) || u->core_bottom <= t->core_top || t->core_bottom <= u->core_top || hgap(u, t) == 0) continue;
        meets = true;
        on_row = 3 * std::abs(core_middle(u) - core_middle(t)) <= std::min(u->typical_height, t->typical_height);
      }
      off += meets && !on_row;
    }
    return off;
  }

  // Rows of a table without rules: blocks side by side (lines 2a to 64a apart, nothing between
  // them) whose lines stand on the same rows, line by line (core middles within a third of the smaller typical height), on
  // at least two lines and on at least half of the lines of one of them; or a block of one short
  // line on the row of a line of a block of three lines or more whose lines are rows of cells.
  bool rows_side_by_side(int x, int y) const {
    const LayoutComponent *p = B(x), *q = B(y);
    if (gap(p->top, p->bottom, q->top, q->bottom) != 0 || gap(p->left, p->right, q->left, q->right) >= 64 * a_) {
      return false;
    }
    int aligned = 0;
    int gy = ceil_guard(lines_);
    for (int ly = q->first_member; ly >= 0 && gy-- > 0; ly = L(ly)->next_line) {
      const TextLine *t = L(ly);
      int gx = ceil_guard(lines_);
      for (int lx = p->first_member; lx >= 0 && gx-- > 0; lx = L(lx)->next_line) {
        const TextLine *u = L(lx);
        const int d = hgap(u, t);
        const int least = std::min(u->typical_height, t->typical_height);
        if (d >= 2 * a_ && d < 64 * a_ && 3 * std::abs(core_middle(u) - core_middle(t)) <= least &&
            nothing_between(u, t)) {
          ++aligned;
          break;
        }
      }
    }
    // A lone short line (a cell split off its row) joins rows of three lines or more.
    if (aligned == 1 && q->member_count == 1 && p->member_count >= 3 && q->right - q->left < 16 * a_ && tabular(x)) {
      return true;
    }
    if (!(aligned >= 2 && (2 * aligned >= q->member_count || 2 * aligned >= p->member_count))) return false;
    // Note 4: rows of a table stand on the rows of the other block wherever the two run side by
    // side (a wrapped cell's next line stands beside white space). Two texts of different line
    // pitch (small print beside a block of code) meet on a row now and then, and between those
    // rows their lines stand part of a line off each other's: when such lines reach half the
    // rows the blocks share, they are two texts, not the columns of a table.
    const int off = offset_lines(x, y) + offset_lines(y, x);
    return 2 * off < aligned;
  }

  // Whether some facing pair of lines of the two blocks stands on the two sides of a column
  // gutter: such blocks are two columns, whatever the searches find.
  bool across_gutter(int x, int y) const {
    return any_facing(x, y, [&](const TextLine *p, const TextLine *q) {
      return hgap(p, q) > 0 && gutters_.gutter(a_, {p->left, p->right, p->top, p->bottom},
                                               {q->left, q->right, q->top, q->bottom}) != 0;
    });
  }

  int merge_into(int x, int y) {
    gutters_.reset();  // rebuilding the lines may release components
    if (block_merge(blocks_, x, y, lines_) != 0) return layout_error(LAYOUT_ERR_BLOCK_MERGE);
    if (block_rebuild_lines(context_, x, blocks_, lines_, components_) != 0) {
      return layout_error(LAYOUT_ERR_BLOCKS_FROM_LINES);
    }
    return 0;
  }

  int search(PairTest test);
  bool continues(int upper, int lower) const;

  const AnalysisContext *context_;
  int a_;
  RecordPool *blocks_, *lines_, *components_;
  mutable layout_internal::GutterIndex gutters_;
};

int Merger::search(PairTest test) {
  for (int x = pool_first(blocks_); x >= 0;) {
    if (text(x)) {
      bool merged = true;
      while (merged) {
        merged = false;
        for (int y = pool_first(blocks_); y >= 0; y = pool_next(blocks_, y)) {
          if (y == x || !text(y) || !(this->*test)(x, y) || across_gutter(x, y)) continue;
          if (merge_into(x, y) != 0) return -1;
          merged = true;  // X again from the start
          break;
        }
      }
    }
    x = pool_next(blocks_, x);
  }
  return 0;
}

int Merger::pass2() {
  if (blocks_sort_by_top(context_->ops, lines_) != 0) return layout_error(LAYOUT_ERR_LINE_SORT);
  const PairTest tests[] = {&Merger::overlapping, &Merger::low_side_by_side, &Merger::thin_pair_over,
                            &Merger::small_block, &Merger::flat_block, &Merger::rows_side_by_side};
  for (PairTest t : tests) {
    if (search(t) != 0) return -1;
  }
  return 0;
}

// Whether `lower` starts less than 2.5a below `upper` and overlaps it within a on the last three
// lines of `upper` and the first three of `lower` (note 3).
bool Merger::continues(int upper, int lower) const {
  const LayoutComponent *u = B(upper), *w = B(lower);
  if (!(u->bottom < w->top) || 2 * (w->top - u->bottom) >= 5 * a_) return false;
  int u_left = INT_MAX, u_right = INT_MIN, w_left = INT_MAX, w_right = INT_MIN;
  int k = 0;
  for (int l = u->last_member; l >= 0 && k < 3; l = L(l)->prev_line, ++k) {
    u_left = std::min<int>(u_left, L(l)->left);
    u_right = std::max<int>(u_right, L(l)->right);
  }
  k = 0;
  for (int l = w->first_member; l >= 0 && k < 3; l = L(l)->next_line, ++k) {
    w_left = std::min<int>(w_left, L(l)->left);
    w_right = std::max<int>(w_right, L(l)->right);
  }
  if (u_left == INT_MAX || w_left == INT_MAX) return false;
  return w_left < a_ + u_right && u_left < a_ + w_right;
}

int Merger::type1() {
  if (blocks_sort_by_top(context_->ops, lines_) != 0) return layout_error(LAYOUT_ERR_LINE_SORT);
  for (int r = pool_first(blocks_); r >= 0;) {
    if (!text(r) || B(r)->last_member < 0) {
      r = pool_next(blocks_, r);
      continue;
    }
    // 1. The one candidate.
    int candidate = -1, count = 0;
    for (int b = pool_first(blocks_); b >= 0 && count < 2; b = pool_next(blocks_, b)) {
      if (b == r || !text(b) || !continues(r, b)) continue;
      candidate = b;
      ++count;
    }
    bool merge = count == 1 && B(candidate)->first_member >= 0;
    // 2. Its first line close enough below R's last for their heights.
    if (merge) {
      const TextLine *lr = L(B(r)->last_member), *fb = L(B(candidate)->first_member);
      const int s = std::min(lr->typical_height, fb->typical_height);
      const int l = std::max(lr->typical_height, fb->typical_height);
      const int limit = l > 0 ? 2 * (s * s / l) : 0;
      if (hgap(lr, fb) != 0 || fb->top - lr->bottom > limit) merge = false;
    }
    // 3. No other block ends just above the candidate.
    if (merge) {
      for (int c = pool_first(blocks_); c >= 0 && merge; c = pool_next(blocks_, c)) {
        if (c != r && c != candidate && text(c) && continues(c, candidate)) merge = false;
      }
    }
    if (merge && merge_into(r, candidate) != 0) return -1;
    r = pool_next(blocks_, r);
  }
  return 0;
}

}  // namespace

extern "C" {

int block_merge(RecordPool *blocks, int a, int b, RecordPool *lines) {
  if (blocks == nullptr || lines == nullptr || a < 0 || b < 0 || a == b) return -1;
  LayoutComponent *x = rec<LayoutComponent>(blocks, a);
  const LayoutComponent *y = rec<LayoutComponent>(blocks, b);
  int guard = ceil_guard(lines);
  for (int l = y->first_member; l >= 0 && guard-- > 0; l = rec<TextLine>(lines, l)->next_line) {
    rec<TextLine>(lines, l)->block = static_cast<int16_t>(a);
  }
  if (y->first_member >= 0) {
    if (x->last_member >= 0) {
      rec<TextLine>(lines, x->last_member)->next_line = y->first_member;
      rec<TextLine>(lines, y->first_member)->prev_line = x->last_member;
    } else {
      x->first_member = y->first_member;
    }
    x->last_member = y->last_member;
  }
  x->left = std::min(x->left, y->left);
  x->right = std::max(x->right, y->right);
  x->top = std::min(x->top, y->top);
  x->bottom = std::max(x->bottom, y->bottom);
  x->size = std::min(x->size, y->size);
  x->sum_runs += y->sum_runs;
  x->sum_splits += y->sum_splits;
  x->sum_pixels += y->sum_pixels;
  x->sum_perimeters += y->sum_perimeters;
  x->member_count = clamp16(static_cast<long>(x->member_count) + y->member_count);
  pool_unlink(blocks, b);
  return 0;
}

int block_sort_lines_by_middle(const MemCallbacks *ops, LayoutComponent *block, RecordPool *lines) {
  if (ops == nullptr || block == nullptr || lines == nullptr || block->first_member < 0) return -1;
  WorkArray<int16_t> order(ops);
  int guard = ceil_guard(lines);
  for (int l = block->first_member; l >= 0 && guard-- > 0; l = rec<TextLine>(lines, l)->next_line) {
    if (!order.push(static_cast<int16_t>(l))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  auto key = [&](int16_t l) {
    const TextLine *t = rec<TextLine>(lines, l);
    return t->core_top + t->core_bottom;
  };
  std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) { return key(x) < key(y); });
  const size_t n = order.size();
  for (size_t i = 0; i < n; ++i) {
    TextLine *t = rec<TextLine>(lines, order[i]);
    t->prev_line = i > 0 ? order[i - 1] : -1;
    t->next_line = i + 1 < n ? order[i + 1] : -1;
  }
  block->first_member = order[0];
  block->last_member = order[n - 1];
  return 0;
}

int block_rebuild_lines(const AnalysisContext *context, int block, RecordPool *blocks, RecordPool *lines,
                        RecordPool *components) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || block < 0 ||
      blocks == nullptr || lines == nullptr || components == nullptr) {
    return -1;
  }
  Rebuild work(context, block, blocks, lines, components);
  return work.run();
}

int layout_merge_blocks_pass2(const AnalysisContext *context, int size, RecordPool *blocks, RecordPool *lines,
                              RecordPool *components) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || blocks == nullptr ||
      lines == nullptr || components == nullptr) {
    return -1;
  }
  if (!pool_usable(blocks) || !pool_usable(lines) || !pool_usable(components)) {
    return layout_error(LAYOUT_ERR_NO_STORAGE);
  }
  Merger work(context, size, blocks, lines, components);
  return work.pass2();
}

int layout_merge_type1_blocks(const AnalysisContext *context, int size, RecordPool *blocks, RecordPool *lines,
                              RecordPool *components) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || blocks == nullptr ||
      lines == nullptr || components == nullptr) {
    return -1;
  }
  if (!pool_usable(blocks) || !pool_usable(lines) || !pool_usable(components)) {
    return layout_error(LAYOUT_ERR_NO_STORAGE);
  }
  Merger work(context, size, blocks, lines, components);
  return work.type1();
}

int layout_assign_lines(RecordPool *horizontal_rules, RecordPool *blocks, RecordPool *lines, RecordPool *components) {
  if (blocks == nullptr || lines == nullptr || components == nullptr) return -1;
  if (horizontal_rules == nullptr) return 0;  // no rules found
  if (!pool_usable(horizontal_rules) || !pool_usable(blocks) || !pool_usable(lines) || !pool_usable(components)) {
    return layout_error(LAYOUT_ERR_NO_STORAGE);
  }
  for (int r = pool_first(horizontal_rules); r >= 0; r = pool_next(horizontal_rules, r)) {
    const RuleLine rule = *rec<RuleLine>(horizontal_rules, r);
    if (rule.frame != -1) break;  // the owned rules follow the free ones
    const int rule_middle = (rule.start + rule.end) / 2;
    int target = -1;
    for (int b = pool_first(blocks); b >= 0 && target < 0; b = pool_next(blocks, b)) {
      const LayoutComponent *blk = rec<LayoutComponent>(blocks, b);
      if (blk->type & BLOCK_TABLE) continue;
      if (!(blk->top <= rule.position && rule.position < blk->bottom)) continue;
      const int block_middle = (blk->left + blk->right) / 2;
      if (!(blk->left <= rule_middle && rule_middle < blk->right) &&
          !(rule.start <= block_middle && block_middle < rule.end)) {
        continue;
      }
      int candidate = -1;
      int guard = ceil_guard(lines);
      for (int l = blk->first_member; l >= 0 && guard-- > 0; l = rec<TextLine>(lines, l)->next_line) {
        const TextLine *t = rec<TextLine>(lines, l);
        if (3 * t->top + t->bottom <= 4 * rule.position) candidate = l;
      }
      if (candidate < 0) continue;
      const TextLine *t = rec<TextLine>(lines, candidate);
      const int line_middle = (t->left + t->right) / 2;
      if ((t->left <= rule_middle && rule_middle < t->right) || (rule.start <= line_middle && line_middle < rule.end)) {
        target = candidate;
      }
    }
    if (target >= 0) {
      // The characters standing on the rule are underlined.
      int guard = ceil_guard(components);
      for (int m = rec<TextLine>(lines, target)->first_member; m >= 0 && guard-- > 0;
           m = rec<AreaComponent>(components, m)->next_member) {
        AreaComponent *c = rec<AreaComponent>(components, m);
        const int x_middle = (c->left + c->right) / 2;
        if (c->component_class == COMPONENT_ATTACHED || !(rule.start < x_middle && x_middle < rule.end)) continue;
        c->component_class = COMPONENT_UNDERLINED;
        c->shared_count = 0;
      }
      continue;
    }
    // A rule under no line: a rule-line block of its own.
    const int k = pool_take(blocks, POOL_APPEND);
    if (k < 0) return layout_error(LAYOUT_ERR_RECORD);
    LayoutComponent *blk = rec<LayoutComponent>(blocks, k);
    const int16_t prev = blk->prev, next = blk->next;
    *blk = LayoutComponent{};
    blk->prev = prev;
    blk->next = next;
    blk->left = rule.start;
    blk->right = rule.end;
    blk->top = rule.side_low;
    blk->bottom = rule.side_high;
    blk->first_member = blk->last_member = blk->parent = blk->next_sibling = -1;
    blk->type = BLOCK_TEXT | BLOCK_RULED;
  }
  return 0;
}

}  // extern "C"
