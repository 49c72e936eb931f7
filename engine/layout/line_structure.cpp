/*
 * line_structure.cpp: text lines of blocks, and the two entry points of the block structure.
 *
 *   layout_find_blocks, layout_build_structure, blocks_sort_by_top, block_sort_members_by_top,
 *   block_build_lines, line_insert_member, line_remove_member, line_measure_heights,
 *   line_ends_with_stop, layout_transpose_blocks, layout_transpose_blocks_lines
 *
 * Notes
 *  1. Line building of a block takes bands from a row histogram: the rows covered by most members
 *     (members of at least 4 pixels, attached marks left out) are the body of a text line; the band
 *     is the run of rows around the peak with at least 80% of its count (or every covered row with
 *     whole-band lines), and the line takes every member reaching into the band. The members'
 *     rows leave the histogram and the next peak gives the next line, until no row is covered.
 *  2. The bands of step 1 are then cleaned: lines of small marks between big lines are dissolved,
 *     thin lines (accents, dots, underline remains) join the line they belong to, close lines of
 *     small characters merge, specks and oversized lines are dropped, members a line does not
 *     hold join the line whose box contains them, and members hanging below a line that belong to
 *     the next one move there.
 *  3. Finally each line's core (body band) is measured: widened over the members that no later
 *     line crosses, then centred on its middle with the line's typical height.
 *  4. A block's lines are chained through next_line and prev_line in top-to-bottom order (by the
 *     middle of their core); the block's first and last member and member count describe that
 *     chain. A line's members are chained through next_member by left.
 *  5. Close lines of small characters merge (lines_close) where a line's band was cut in two, so
 *     that their cores touch or overlap. The limits are fixed pixel lengths, and in small print
 *     at 200 dpi two consecutive lines always lie within them: a descender of the upper line
 *     reaching the lower line's core then joined them, and the recogniser read the two as one
 *     line of garbage. Cores that stand apart by half the smaller core's height are two lines.
 *  6. A full stop in small or light print can be a speck of two or three pixels: too small to
 *     open a band, and lying past the line's right end, so no line's box holds it. Leftover specks
 *     are dropped as noise, and paragraphs lost their closing stops. A speck that stands on the
 *     line's baseline just past its last letter (a letter gap: half the typical height), no bigger
 *     than a third of that height, is kept as the line's stop (line_ends_with_stop); the other
 *     leftover specks are still dropped. Block grouping keeps such a speck with its line for the
 *     same reason.
 */
#include "engine/layout/line_structure.h"

#include <algorithm>
#include <climits>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/pitch.h"

using layout_internal::clamp16;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::WorkArray;

namespace {

inline int height_of(const AreaComponent *c) { return c->bottom - c->top; }

AreaComponent *comp(RecordPool *components, int i) { return rec<AreaComponent>(components, i); }
TextLine *line_at(RecordPool *lines, int i) { return rec<TextLine>(lines, i); }

// Work of block_build_lines for one block.
class BlockLines {
 public:
  BlockLines(const AnalysisContext *context, RecordPool *blocks, int block, RecordPool *lines,
             RecordPool *components)
      : context_(context),
        settings_(context->settings),
        blocks_(blocks),
        block_(block),
        lines_(lines),
        components_(components),
        members_(context->ops),
        taken_(context->ops),
        histogram_(context->ops) {}

  int build();

 private:
  LayoutComponent *block() { return rec<LayoutComponent>(blocks_, block_); }
  TextLine *L(int i) { return line_at(lines_, i); }
  AreaComponent *C(int i) { return comp(components_, i); }

  void link_line_before(int line, int before);
  void unlink_line(int line);
  void release_line(int line, bool release_members);
  void move_members(int from, int to);
  int mean_member_height(int line);
  int line_middle(int line) {
    const TextLine *l = L(line);
    return (l->core_top + l->core_bottom) / 2;
  }
  bool take_bands();
  void widen_cores();
  int attach_marks();
  void split_by_neighbours();
  void join_tiny_pair();
  void merge_thin_down();
  void merge_thin_up();
  void merge_close();
  void merge_small_overlapping();
  void drop_specks();
  void drop_tall();
  void place_leftovers();
  void move_strays();
  void count_shared();
  void measure_cores();
  void merge_marks_above();
  int member_position(int component);

  const AnalysisContext *context_;
  const AnalysisSettings *settings_;
  RecordPool *blocks_;
  int block_;
  RecordPool *lines_;
  RecordPool *components_;
  WorkArray<int16_t> members_;  // the block's members by top
  WorkArray<uint8_t> taken_;    // members_[i] is in a line (or handled)
  WorkArray<int32_t> histogram_;
  int row0_ = 0;
  bool failed_record_ = false;
};

void BlockLines::link_line_before(int line, int before) {
  LayoutComponent *b = block();
  TextLine *l = L(line);
  if (before < 0) {
    l->prev_line = b->last_member;
    l->next_line = -1;
    if (b->last_member >= 0) L(b->last_member)->next_line = static_cast<int16_t>(line);
    else b->first_member = static_cast<int16_t>(line);
    b->last_member = static_cast<int16_t>(line);
  } else {
    TextLine *n = L(before);
    l->prev_line = n->prev_line;
    l->next_line = static_cast<int16_t>(before);
    if (n->prev_line >= 0) L(n->prev_line)->next_line = static_cast<int16_t>(line);
    else b->first_member = static_cast<int16_t>(line);
    n->prev_line = static_cast<int16_t>(line);
  }
  b->member_count = clamp16(static_cast<long>(b->member_count) + 1);
}

void BlockLines::unlink_line(int line) {
  LayoutComponent *b = block();
  TextLine *l = L(line);
  if (l->prev_line >= 0) L(l->prev_line)->next_line = l->next_line;
  else b->first_member = l->next_line;
  if (l->next_line >= 0) L(l->next_line)->prev_line = l->prev_line;
  else b->last_member = l->prev_line;
  l->prev_line = l->next_line = -1;
  b->member_count = clamp16(static_cast<long>(b->member_count) - 1);
}

void BlockLines::release_line(int line, bool release_members) {
  unlink_line(line);
  if (release_members) {
    for (int m = L(line)->first_member; m >= 0;) {
      const int next = C(m)->next_member;
      pool_unlink(components_, m);
      m = next;
    }
  }
  pool_unlink(lines_, line);
}

// Every member of `from` joins `to`; `from` is released.
void BlockLines::move_members(int from, int to) {
  for (int m = L(from)->first_member; m >= 0;) {
    const int next = C(m)->next_member;
    line_insert_member(lines_, components_, to, m);
    m = next;
  }
  L(from)->first_member = L(from)->last_member = -1;
  L(from)->member_count = 0;
  release_line(from, false);
}

int BlockLines::mean_member_height(int line) {
  int64_t sum = 0, n = 0;
  for (int m = L(line)->first_member; m >= 0; m = C(m)->next_member) {
    sum += height_of(C(m));
    ++n;
  }
  return n > 0 ? static_cast<int>(sum / n) : 0;
}

int BlockLines::member_position(int component) {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (members_[i] == component) return static_cast<int>(i);
  }
  return -1;
}

// Step 2 (note 1). Answers false when a line record cannot be taken.
bool BlockLines::take_bands() {
  const int rows = static_cast<int>(histogram_.size());
  const bool whole = settings_->whole_band_lines != 0;
  for (;;) {
    int peak = -1;
    int32_t best = 0;
    for (int r = 0; r < rows; ++r) {
      if (histogram_[r] > best) {
        best = histogram_[r];
        peak = r;
      }
    }
    if (peak < 0) return true;
    auto in_band = [&](int r) {
      return whole ? histogram_[r] > 0 : static_cast<int64_t>(histogram_[r]) * 10 >= static_cast<int64_t>(best) * 8;
    };
    int s = peak, e = peak + 1;
    while (s > 0 && in_band(s - 1)) --s;
    while (e < rows && in_band(e)) ++e;
    const int band_start = row0_ + s, band_end = row0_ + e;
    const int line = pool_take(lines_, POOL_APPEND);
    if (line < 0) {
      failed_record_ = true;
      return false;
    }
    TextLine *l = L(line);
    const int16_t lp = l->prev, ln = l->next;
    *l = TextLine{};
    l->prev = lp;
    l->next = ln;
    l->core_top = clamp16(band_start);
    l->core_bottom = clamp16(band_end);
    l->framed = (block()->type & BLOCK_RULED) ? 1 : 0;
    l->block = static_cast<int16_t>(block_);
    l->first_member = l->last_member = -1;
    l->prev_line = l->next_line = -1;
    int before = block()->first_member;
    while (before >= 0 && L(before)->core_top + L(before)->core_bottom <= band_start + band_end) {
      before = L(before)->next_line;
    }
    link_line_before(line, before);
    for (size_t i = 0; i < members_.size(); ++i) {
      if (taken_[i]) continue;
      AreaComponent *c = C(members_[i]);
      if (c->top >= band_end) break;
      if (c->bottom > band_start && c->pixel_count >= 4 && c->component_class != COMPONENT_ATTACHED) {
        for (int r = c->top; r < c->bottom; ++r) --histogram_[r - row0_];
        line_insert_member(lines_, components_, line, members_[i]);
        taken_[i] = 1;
      }
    }
  }
}

// Step 3.
void BlockLines::widen_cores() {
  for (int l = block()->first_member; l >= 0; l = L(l)->next_line) {
    TextLine *t = L(l);
    while (t->core_bottom - t->core_top < 8) {
      bool grew = false;
      if (t->core_top > t->top) {
        --t->core_top;
        grew = true;
      }
      if (t->core_bottom - t->core_top >= 8) break;
      if (t->core_bottom < t->bottom) {
        ++t->core_bottom;
        grew = true;
      }
      if (!grew) break;
    }
  }
}

// Step 4. Answers -1 when a mark's base has no line.
int BlockLines::attach_marks() {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (taken_[i]) continue;
    AreaComponent *c = C(members_[i]);
    if (c->component_class != COMPONENT_ATTACHED) continue;
    const int base = c->attached_to;
    const int pos = base >= 0 ? member_position(base) : -1;
    if (pos < 0 || !taken_[pos]) return -1;
    line_insert_member(lines_, components_, C(base)->owner, members_[i]);
    taken_[i] = 1;
  }
  return 0;
}

// Step 5: a line of small marks inside the rows of a big neighbour (or the reverse) is dissolved.
void BlockLines::split_by_neighbours() {
  for (int l = block()->first_member; l >= 0;) {
    const int next_line = L(l)->next_line;
    const int p = L(l)->prev_line, n = next_line;
    const int m = L(l)->member_count;
    const int e = mean_member_height(l);
    const int y0 = line_middle(l);
    int e1 = e, e2 = e;
    const int k1 = line_neighbour_rows(lines_, components_, p, y0, 1, &e1);
    const int k2 = line_neighbour_rows(lines_, components_, n, y0, 0, &e2);
    const bool dissolve = e1 >= 2 * e || e2 >= 2 * e || e >= 2 * e1 || e >= 2 * e2 || k1 >= m || k2 >= m;
    if (dissolve && (p >= 0 || n >= 0)) {
      int target = k2 < k1 ? p : n;
      if (target < 0) target = p >= 0 ? p : n;
      move_members(l, target);
    }
    l = next_line;
  }
}

// Step 6.
void BlockLines::join_tiny_pair() {
  LayoutComponent *b = block();
  if (b->member_count != 2 || b->right - b->left >= 32 || b->bottom - b->top >= 32) return;
  const int first = b->first_member, second = L(first)->next_line;
  if (second < 0 || L(first)->member_count != 1 || L(second)->member_count != 1) return;
  if (L(second)->top > L(first)->bottom + 8) return;
  if (L(first)->bottom - L(first)->top < 9 || L(second)->bottom - L(second)->top <= 8) move_members(second, first);
}

// Step 7.
void BlockLines::merge_thin_down() {
  for (int l = block()->first_member; l >= 0;) {
    const int n = L(l)->next_line;
    if (n < 0) break;
    const TextLine *a = L(l), *b = L(n);
    const int ha = a->bottom - a->top, hb = b->bottom - b->top;
    const bool close = b->top - a->bottom < 5;
    if (close && ((a->largest_height <= 10 && hb > 10) || (a->largest_height <= 12 && 2 * ha < hb))) {
      move_members(l, n);
    }
    l = n;
  }
}

// Step 8.
void BlockLines::merge_thin_up() {
  const int first = block()->first_member;
  if (first < 0) return;
  for (int l = L(first)->next_line; l >= 0;) {
    const int next = L(l)->next_line;
    const int p = L(l)->prev_line;
    const TextLine *a = L(p), *b = L(l);
    if (a->bottom - a->top > 10 && b->bottom - b->top <= 10 && b->top - a->bottom < 5) move_members(l, p);
    l = next;
  }
}

// Step 9.
void BlockLines::merge_close() {
  for (int l = block()->first_member; l >= 0;) {
    const int n = L(l)->next_line;
    if (n < 0) break;
    const TextLine *a = L(l), *b = L(n);
    if (lines_close(a, b)) {
      const int16_t ct = std::min(a->core_top, b->core_top), cb = std::max(a->core_bottom, b->core_bottom);
      move_members(n, l);
      L(l)->core_top = ct;
      L(l)->core_bottom = cb;
      continue;  // the same line against its new next line
    }
    l = n;
  }
}

// Step 10.
void BlockLines::merge_small_overlapping() {
  for (int l = block()->first_member; l >= 0;) {
    const int n = L(l)->next_line;
    if (n < 0) break;
    if (L(n)->top < L(l)->bottom && mean_member_height(l) < 8 && mean_member_height(n) < 8) {
      const int16_t ct = std::min(L(l)->core_top, L(n)->core_top);
      const int16_t cb = std::max(L(l)->core_bottom, L(n)->core_bottom);
      move_members(n, l);
      L(l)->core_top = ct;
      L(l)->core_bottom = cb;
      continue;
    }
    l = n;
  }
}

// Step 11.
void BlockLines::drop_specks() {
  for (int l = block()->first_member; l >= 0;) {
    const int next = L(l)->next_line;
    const TextLine *t = L(l);
    const int w = t->right - t->left, h = t->bottom - t->top;
    if (w < 128 && h <= 8) {
      const bool drop = w < 8 || (t->prev_line >= 0 && L(t->prev_line)->bottom - t->top <= 8) ||
                        (t->next_line >= 0 && L(t->next_line)->top - t->bottom <= 8);
      if (drop) release_line(l, true);
    }
    l = next;
  }
}

// Step 12.
void BlockLines::drop_tall() {
  for (int l = block()->first_member; l >= 0;) {
    const int next = L(l)->next_line;
    if (L(l)->bottom - L(l)->top > settings_->max_line_height) release_line(l, true);
    l = next;
  }
}

// Step 13.
void BlockLines::place_leftovers() {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (taken_[i]) continue;
    taken_[i] = 1;
    const AreaComponent *c = C(members_[i]);
    int target = -1;
    for (int l = block()->first_member; l >= 0 && target < 0; l = L(l)->next_line) {
      const TextLine *t = L(l);
      if (t->left <= c->left && c->right <= t->right && t->top <= c->top && c->bottom <= t->bottom) target = l;
    }
    // Note 6: a stop just past a line's end.
    for (int l = block()->first_member; l >= 0 && target < 0; l = L(l)->next_line) {
      if (line_ends_with_stop(L(l), components_, c)) target = l;
    }
    if (target >= 0) line_insert_member(lines_, components_, target, members_[i]);
    else pool_unlink(components_, members_[i]);
  }
}

// Step 14: members of a line that cross the core middle of a line above whose middle lies inside
// its rows belong to that line; a short top run of members cut off by a gap is dropped.
void BlockLines::move_strays() {
  for (int l = block()->last_member; l >= 0;) {
    const int prev = L(l)->prev_line;
    int x = prev;
    while (x >= 0) {
      const int mid = line_middle(x);
      if (!(L(l)->top <= mid && mid < L(l)->bottom)) break;
      x = L(x)->prev_line;
    }
    const int target = x < 0 ? block()->first_member : L(x)->next_line;
    if (target >= 0 && target != l) {
      const int mid = line_middle(target);
      int before = -1;
      for (int m = L(l)->first_member; m >= 0;) {
        const int next = C(m)->next_member;
        if (C(m)->top <= mid && C(m)->bottom > mid) {
          line_remove_member(lines_, components_, l, before, m);
          line_insert_member(lines_, components_, target, m);
        } else {
          before = m;
        }
        m = next;
      }
      if (L(l)->member_count > 0) {
        const int top = L(l)->top, h = L(l)->bottom - top;
        WorkArray<uint8_t> covered(context_->ops);
        if (h > 0 && covered.resize(static_cast<size_t>(h))) {
          for (int m = L(l)->first_member; m >= 0; m = C(m)->next_member) {
            for (int r = C(m)->top; r < C(m)->bottom; ++r) covered[r - top] = 1;
          }
          int r1 = 0;
          while (r1 < h && covered[r1]) ++r1;
          int r2 = r1;
          while (r2 < h && !covered[r2]) ++r2;
          const int gap = r2 - r1, rest = h - r2;
          if (r1 <= 8 && gap > 4 && rest > 16) {
            int before2 = -1;
            for (int m = L(l)->first_member; m >= 0;) {
              const int next = C(m)->next_member;
              if (C(m)->bottom <= top + r1) {
                line_remove_member(lines_, components_, l, before2, m);
                pool_unlink(components_, m);
              } else {
                before2 = m;
              }
              m = next;
            }
          }
        }
      }
      if (L(l)->member_count == 0) release_line(l, false);
    }
    l = prev;
  }
}

// Step 15.
void BlockLines::count_shared() {
  for (int l = block()->first_member; l >= 0; l = L(l)->next_line) {
    const int bottom = L(l)->bottom;
    for (int m = L(l)->first_member; m >= 0; m = C(m)->next_member) {
      AreaComponent *c = C(m);
      int shared = 0;
      if (c->component_class == COMPONENT_ORDINARY) {
        for (int n = L(l)->next_line; n >= 0; n = L(n)->next_line) {
          const int mid = line_middle(n);
          if (mid <= bottom && c->bottom > mid) ++shared;
        }
      }
      c->shared_count = static_cast<uint8_t>(std::min(shared, 255));
    }
  }
}

// Step 16 (note 3).
void BlockLines::measure_cores() {
  for (int l = block()->first_member; l >= 0; l = L(l)->next_line) {
    line_measure_heights(lines_, components_, l);
    TextLine *t = L(l);
    int ct = t->core_top, cb = t->core_bottom;
    for (int m = t->first_member; m >= 0; m = C(m)->next_member) {
      if (C(m)->shared_count != 0) continue;
      ct = std::min<int>(ct, C(m)->top);
      cb = std::max<int>(cb, C(m)->bottom);
    }
    const int mid = (ct + cb) / 2, half = t->typical_height / 2;
    ct = std::max<int>(mid - half, t->top);
    cb = std::min<int>(mid + half, t->bottom);
    if (cb <= ct) cb = ct + 1;
    t->core_top = clamp16(ct);
    t->core_bottom = clamp16(cb);
  }
}

// Step 17.
void BlockLines::merge_marks_above() {
  for (int l = block()->first_member; l >= 0;) {
    const int n = L(l)->next_line;
    if (n < 0) break;
    if (L(l)->largest_height * 7 < 2 * L(n)->typical_height && L(n)->top - L(l)->bottom < 5) move_members(l, n);
    l = n;
  }
}

int BlockLines::build() {
  const MemCallbacks *ops = context_->ops;
  if (block_sort_members_by_top(ops, blocks_, block_, components_) != 0) return layout_error(LAYOUT_ERR_MEMBER_SORT);
  LayoutComponent *b = block();
  int r0 = b->top, r1 = b->bottom;
  int guard = pool_high_water(components_);
  for (int m = b->first_member; m >= 0 && guard-- > 0; m = C(m)->next_member) {
    if (!members_.push(static_cast<int16_t>(m))) return layout_error(LAYOUT_ERR_MEMORY);
    r0 = std::min<int>(r0, C(m)->top);
    r1 = std::max<int>(r1, C(m)->bottom);
  }
  if (!taken_.resize(members_.size()) || !histogram_.resize(r1 > r0 ? static_cast<size_t>(r1 - r0) : 0)) {
    return layout_error(LAYOUT_ERR_MEMORY);
  }
  row0_ = r0;
  for (size_t i = 0; i < members_.size(); ++i) {
    const AreaComponent *c = C(members_[i]);
    if (c->pixel_count < 4 || c->component_class == COMPONENT_ATTACHED) continue;
    for (int r = c->top; r < c->bottom; ++r) ++histogram_[r - r0];
  }
  for (size_t i = 0; i < members_.size(); ++i) C(members_[i])->next_member = -1;
  b = block();
  b->first_member = b->last_member = -1;
  b->member_count = 0;
  if (!take_bands()) return layout_error(LAYOUT_ERR_RECORD);
  widen_cores();
  if (attach_marks() != 0) return -1;
  split_by_neighbours();
  join_tiny_pair();
  merge_thin_down();
  merge_thin_up();
  merge_close();
  merge_small_overlapping();
  drop_specks();
  drop_tall();
  place_leftovers();
  move_strays();
  count_shared();
  measure_cores();
  merge_marks_above();
  if (block()->first_member < 0) pool_unlink(blocks_, block_);
  return 0;
}

void swap_box(int16_t &left, int16_t &right, int16_t &top, int16_t &bottom) {
  std::swap(left, top);
  std::swap(right, bottom);
}

}  // namespace

extern "C" {

void line_insert_member(RecordPool *lines, RecordPool *components, int line, int component) {
  if (lines == nullptr || components == nullptr || line < 0 || component < 0) return;
  TextLine *l = line_at(lines, line);
  AreaComponent *c = comp(components, component);
  int prev = -1, m = l->first_member;
  int guard = pool_high_water(components);
  while (m >= 0 && comp(components, m)->left <= c->left && guard-- > 0) {
    prev = m;
    m = comp(components, m)->next_member;
  }
  c->next_member = static_cast<int16_t>(m);
  if (prev >= 0) comp(components, prev)->next_member = static_cast<int16_t>(component);
  else l->first_member = static_cast<int16_t>(component);
  if (m < 0) l->last_member = static_cast<int16_t>(component);
  if (l->member_count <= 0) {
    l->left = c->left;
    l->right = c->right;
    l->top = c->top;
    l->bottom = c->bottom;
    l->largest_height = 0;
  } else {
    l->left = std::min(l->left, c->left);
    l->right = std::max(l->right, c->right);
    l->top = std::min(l->top, c->top);
    l->bottom = std::max(l->bottom, c->bottom);
  }
  l->sum_runs = clamp16(static_cast<long>(l->sum_runs) + c->run_count);
  l->sum_splits = clamp16(static_cast<long>(l->sum_splits) + c->split_count);
  l->sum_pixels += c->pixel_count;
  l->sum_perimeters += c->perimeter;
  l->largest_height = std::max<int16_t>(l->largest_height, clamp16(height_of(c)));
  l->member_count = clamp16(static_cast<long>(std::max<int16_t>(l->member_count, 0)) + 1);
  c->owner = static_cast<int16_t>(line);
}

void line_remove_member(RecordPool *lines, RecordPool *components, int line, int previous, int member) {
  if (lines == nullptr || components == nullptr || line < 0 || member < 0) return;
  TextLine *l = line_at(lines, line);
  AreaComponent *c = comp(components, member);
  if (previous >= 0) comp(components, previous)->next_member = c->next_member;
  else l->first_member = c->next_member;
  if (l->last_member == member) l->last_member = static_cast<int16_t>(previous);
  l->sum_runs = clamp16(static_cast<long>(l->sum_runs) - c->run_count);
  l->sum_splits = clamp16(static_cast<long>(l->sum_splits) - c->split_count);
  l->sum_pixels -= c->pixel_count;
  l->sum_perimeters -= c->perimeter;
  l->member_count = clamp16(static_cast<long>(l->member_count) - 1);
  c->next_member = -1;
  c->owner = -1;
  bool first = true;
  l->largest_height = 0;
  for (int m = l->first_member; m >= 0; m = comp(components, m)->next_member) {
    const AreaComponent *a = comp(components, m);
    if (first) {
      l->left = a->left;
      l->right = a->right;
      l->top = a->top;
      l->bottom = a->bottom;
      first = false;
    } else {
      l->left = std::min(l->left, a->left);
      l->right = std::max(l->right, a->right);
      l->top = std::min(l->top, a->top);
      l->bottom = std::max(l->bottom, a->bottom);
    }
    l->largest_height = std::max<int16_t>(l->largest_height, clamp16(height_of(a)));
  }
}

int line_neighbour_rows(RecordPool *lines, RecordPool *components, int neighbour, int y0, int above,
                        int *mean_height) {
  if (neighbour < 0) return 0;
  const TextLine *t = line_at(lines, neighbour);
  if (t->top > y0 || y0 >= t->bottom) return 0;
  int crossing = 0;
  int64_t sum = 0, cnt = 0;
  for (int c = t->first_member; c >= 0; c = comp(components, c)->next_member) {
    const AreaComponent *m = comp(components, c);
    if (above != 0 ? m->bottom > y0 : m->top <= y0) {
      ++crossing;
    } else {
      sum += height_of(m);
      ++cnt;
    }
  }
  if (cnt > 0 && mean_height != nullptr) *mean_height = static_cast<int>(sum / cnt);
  return crossing;
}

int lines_close(const TextLine *a, const TextLine *b) {
  if (a == nullptr || b == nullptr) return 0;
  if (!(b->bottom - a->top < 48 && a->largest_height < 40 && b->largest_height < 40 &&
        (b->core_top < a->bottom || b->top < a->core_bottom))) {
    return 0;
  }
  // Note 5: cores apart by half a core are two lines.
  const int smaller = std::min(a->core_bottom - a->core_top, b->core_bottom - b->core_top);
  return 2 * (b->core_top - a->core_bottom) >= std::max(smaller, 2) ? 0 : 1;
}

namespace {

// Typical member height (mean height, refined twice to leave out specks and tall pieces) and the
// largest member height of a line.
void measure_heights(const TextLine *l, const RecordPool *components, int *typical, int *largest_out) {
  int64_t sum = 0, n = 0;
  int largest = 0;
  for (int m = l->first_member; m >= 0; m = rec<AreaComponent>(components, m)->next_member) {
    const int h = height_of(rec<AreaComponent>(components, m));
    largest = std::max(largest, h);
    if (h >= 9) {
      sum += h;
      ++n;
    }
  }
  const int v1 = n > 0 ? static_cast<int>(sum / n) : largest;
  auto mean_of = [&](auto keep, int fallback) {
    int64_t s = 0, k = 0;
    for (int m = l->first_member; m >= 0; m = rec<AreaComponent>(components, m)->next_member) {
      const int h = height_of(rec<AreaComponent>(components, m));
      if (keep(h)) {
        s += h;
        ++k;
      }
    }
    return k > 0 ? static_cast<int>(s / k) : fallback;
  };
  const int v2 = mean_of([&](int h) { return 2 * h > v1; }, v1);
  *typical = mean_of([&](int h) { return 2 * h > v2 && h < 2 * v2; }, v2);
  *largest_out = largest;
}

}  // namespace

void line_measure_heights(RecordPool *lines, const RecordPool *components, int line) {
  if (lines == nullptr || components == nullptr || line < 0) return;
  TextLine *l = line_at(lines, line);
  int typical = 0, largest = 0;
  measure_heights(l, components, &typical, &largest);
  l->largest_height = clamp16(largest);
  l->typical_height = clamp16(typical);
}

// Note 6.
int line_ends_with_stop(const TextLine *line, const RecordPool *components, const AreaComponent *speck) {
  if (line == nullptr || components == nullptr || speck == nullptr || line->first_member < 0) return 0;
  if (speck->left < line->right || speck->top < line->top || speck->bottom > line->bottom) return 0;
  int typical = 0, largest = 0;
  measure_heights(line, components, &typical, &largest);
  const int w = speck->right - speck->left, h = speck->bottom - speck->top;
  const int gap = speck->left - line->right;
  if (2 * gap > typical || 3 * w > typical || 3 * h > typical) return 0;
  // The baseline: the bottom most members of at least half the typical height share (within a
  // pixel, for what straightening leaves).
  int best = -1, best_count = 0;
  for (int m = line->first_member; m >= 0; m = rec<AreaComponent>(components, m)->next_member) {
    const AreaComponent *c = rec<AreaComponent>(components, m);
    if (2 * height_of(c) < typical) continue;
    int count = 0;
    for (int k = line->first_member; k >= 0; k = rec<AreaComponent>(components, k)->next_member) {
      const AreaComponent *d = rec<AreaComponent>(components, k);
      if (2 * height_of(d) >= typical && std::abs(d->bottom - c->bottom) <= 1) ++count;
    }
    if (count > best_count || (count == best_count && c->bottom > best)) {
      best = c->bottom;
      best_count = count;
    }
  }
  return best >= 0 && std::abs(speck->bottom - best) <= 1 ? 1 : 0;
}

int blocks_sort_by_top(const MemCallbacks *ops, RecordPool *pool) {
  if (ops == nullptr || pool == nullptr) return -1;
  WorkArray<int16_t> order(ops);
  for (int b = pool_first(pool); b >= 0; b = pool_next(pool, b)) {
    if (!order.push(static_cast<int16_t>(b))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) {
    return rec<BoxRecord>(pool, x)->top < rec<BoxRecord>(pool, y)->top;
  });
  pool_clear(pool);
  for (int16_t b : order) pool_append(pool, b);
  return 0;
}

int block_sort_members_by_top(const MemCallbacks *ops, RecordPool *blocks, int block, RecordPool *components) {
  if (ops == nullptr || blocks == nullptr || components == nullptr || block < 0) return -1;
  LayoutComponent *b = rec<LayoutComponent>(blocks, block);
  WorkArray<int16_t> order(ops);
  int guard = pool_high_water(components);
  for (int m = b->first_member; m >= 0 && guard-- > 0; m = comp(components, m)->next_member) {
    if (!order.push(static_cast<int16_t>(m))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) {
    return comp(components, x)->top < comp(components, y)->top;
  });
  b = rec<LayoutComponent>(blocks, block);
  b->first_member = order.size() > 0 ? order[0] : -1;
  b->last_member = order.size() > 0 ? order[order.size() - 1] : -1;
  for (size_t i = 0; i < order.size(); ++i) {
    comp(components, order[i])->next_member = i + 1 < order.size() ? order[i + 1] : -1;
  }
  return 0;
}

int block_build_lines(const AnalysisContext *context, RecordPool *blocks, RecordPool *lines, RecordPool *components) {
  if (context == nullptr || context->settings == nullptr || blocks == nullptr || lines == nullptr ||
      components == nullptr) {
    return -1;
  }
  for (int b = pool_first(blocks); b >= 0;) {
    const LayoutComponent *blk = rec<LayoutComponent>(blocks, b);
    const int next = blk->next;
    const bool compound_only = (blk->type & BLOCK_COMPOUND) != 0;
    if (!(blk->type & BLOCK_TABLE) && !compound_only) {
      BlockLines work(context, blocks, b, lines, components);
      if (work.build() != 0) return -1;
    }
    b = next;
  }
  return 0;
}

void layout_transpose_blocks(RecordPool *blocks, RecordPool *components) {
  if (blocks == nullptr || components == nullptr) return;
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    LayoutComponent *blk = rec<LayoutComponent>(blocks, b);
    if (blk->vertical != 1) continue;
    swap_box(blk->left, blk->right, blk->top, blk->bottom);
    for (int m = blk->first_member; m >= 0; m = comp(components, m)->next_member) {
      AreaComponent *c = comp(components, m);
      swap_box(c->left, c->right, c->top, c->bottom);
    }
  }
}

void layout_transpose_blocks_lines(RecordPool *blocks, RecordPool *lines, RecordPool *components) {
  if (blocks == nullptr || lines == nullptr || components == nullptr) return;
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    LayoutComponent *blk = rec<LayoutComponent>(blocks, b);
    if (blk->vertical != 1 || (blk->type & BLOCK_TABLE)) continue;
    swap_box(blk->left, blk->right, blk->top, blk->bottom);
    for (int l = blk->first_member; l >= 0; l = line_at(lines, l)->next_line) {
      TextLine *t = line_at(lines, l);
      swap_box(t->left, t->right, t->top, t->bottom);
      for (int m = t->first_member; m >= 0; m = comp(components, m)->next_member) {
        AreaComponent *c = comp(components, m);
        swap_box(c->left, c->right, c->top, c->bottom);
      }
    }
  }
}

int layout_find_blocks(const AnalysisContext *context, RecordPool *blocks, RecordPool *components, int left,
                       int right, int top, int bottom, int size, int p, int q) {
  if (context == nullptr || context->settings == nullptr || blocks == nullptr || components == nullptr) return -1;
  if (context->settings->asian_path == 1) {
    if (layout_build_blocks(context, blocks, components, left, right, top, bottom, size) != 0) {
      return layout_error(LAYOUT_ERR_CLUSTER_ROUTE);
    }
    return 0;
  }
  RecordPool *lines = layout_scan_region_rows(context, components, left, right, top, bottom, size, p, q);
  if (lines == nullptr) return layout_error(LAYOUT_ERR_ROW_SCAN);
  int code = 0;
  if (layout_merge_line_neighbours(context, size, lines, components) != 0) code = LAYOUT_ERR_LINE_MERGE;
  else if (layout_group_components(context, size, left, right, top, bottom, blocks, lines, components) != 0) {
    code = LAYOUT_ERR_GROUP_BLOCKS;
  }
  pool_free(lines);
  return code != 0 ? layout_error(code) : 0;
}

int layout_build_structure(const AnalysisContext *context, int size, RecordPool *blocks, RecordPool *cells,
                           RecordPool *lines, RecordPool *components, RecordPool *horizontal_rules,
                           RecordPool *vertical_rules) {
  if (context == nullptr || context->settings == nullptr || blocks == nullptr || cells == nullptr ||
      lines == nullptr || components == nullptr) {
    return -1;
  }
  const AnalysisSettings *s = context->settings;
  const bool asian = s->asian_path == 1;
  if (blocks_sort_by_top(context->ops, blocks) != 0) return layout_error(LAYOUT_ERR_BLOCK_SORT);
  if (table_build_cells(context, 6, 1024, blocks, horizontal_rules, vertical_rules, cells, lines, components) != 0) {
    return layout_error(LAYOUT_ERR_TABLE_CELLS);
  }
  if (asian) {
    layout_transpose_blocks(blocks, components);
  } else if (s->ordering != 0) {
    if (layout_find_table_groups(context, size, blocks, horizontal_rules, vertical_rules, cells) != 0) {
      return layout_error(LAYOUT_ERR_TABLE_GROUPS);
    }
    if (table_build_cells(context, 6, 1024, blocks, horizontal_rules, vertical_rules, cells, lines, components) != 0) {
      return layout_error(LAYOUT_ERR_TABLE_CELLS);
    }
  }
  if (block_build_lines(context, blocks, lines, components) != 0) return layout_error(LAYOUT_ERR_BUILD_LINES);
  if (asian) {
    if (lines_measure_pitch(context, blocks, cells, lines, components) != 0) return layout_error(LAYOUT_ERR_PITCH);
    layout_transpose_blocks_lines(blocks, lines, components);
    return 0;
  }
  if (layout_merge_blocks_pass2(context, size, blocks, lines, components) != 0) {
    return layout_error(LAYOUT_ERR_MERGE_PASS2);
  }
  if (blocks_sort_by_top(context->ops, blocks) != 0) return layout_error(LAYOUT_ERR_BLOCK_SORT);
  if (layout_merge_type1_blocks(context, size, blocks, lines, components) != 0) {
    return layout_error(LAYOUT_ERR_MERGE_TYPE1);
  }
  if (layout_assign_lines(horizontal_rules, blocks, lines, components) != 0) return layout_error(LAYOUT_ERR_ASSIGN_LINES);
  if (lines_measure_pitch(context, blocks, cells, lines, components) != 0) return layout_error(LAYOUT_ERR_PITCH);
  return 0;
}

}  // extern "C"
