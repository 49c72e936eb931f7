/*
 * pitch.cpp: character pitch of text lines.
 *
 *   lines_measure_pitch, line_check_pitch, line_pitch, pitch_cells, pitch_fit, page_is_fixed_pitch
 *
 * Notes
 *  1. Cells: the members of a line, left to right, are gathered into character cells; a member
 *     starts a new cell when it begins more than `mode` pixels right of the current cell. Mode 0
 *     keeps touching pieces apart, modes 2 and 3 bridge small gaps (broken characters); mode 3
 *     splits cells wider than 1.5 typical widths again with smaller gaps.
 *  2. Fit: the typical cell width a gives a first estimate b (sub-cell widths of wide cells and
 *     centre distances below 2a); every candidate pitch near b is scored by the mean squared
 *     deviation of the cells from a grid of that pitch (widths of multi-cells, centre distances
 *     rounded to whole pitches); the best candidates' middle is the pitch, its score x 1024 the
 *     error. Scores are compared as cross products so that no division rounds.
 *  3. Fixed pitch of a page: the lines whose error is small must cover the whole width of the
 *     lines, be many and long enough, and agree on one pitch.
 */
#include "engine/layout/pitch.h"

#include <algorithm>
#include <climits>

#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/run_params.h"

using layout_internal::clamp16;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::rec;

namespace {

inline int width_of(const PitchCell *c) { return c->right - c->left; }

// A new cell from member m at the end of the pool, or before `position`.
int new_cell(RecordPool *cells, const AreaComponent *c, int m, int position) {
  const int k = pool_take(cells, position);
  if (k < 0) return -1;
  PitchCell *cell = rec<PitchCell>(cells, k);
  cell->left = c->left;
  cell->right = c->right;
  cell->top = c->top;
  cell->bottom = c->bottom;
  cell->first_member = cell->last_member = static_cast<int16_t>(m);
  return k;
}

// Cells of the members first..last (in chain order) bridging gaps up to `mode`, placed before
// `position` (POOL_APPEND: at the end). Answers the number made, or -1 when a record fails.
int build_cells(RecordPool *cells, const RecordPool *components, int first, int last, int mode, int position) {
  int current = -1, made = 0;
  for (int m = first; m >= 0;) {
    const AreaComponent *c = rec<AreaComponent>(components, m);
    if (current < 0 || c->left > rec<PitchCell>(cells, current)->right + mode) {
      current = new_cell(cells, c, m, position);
      if (current < 0) return -1;
      ++made;
    } else {
      PitchCell *cell = rec<PitchCell>(cells, current);
      cell->top = std::min(cell->top, c->top);
      cell->bottom = std::max(cell->bottom, c->bottom);
      cell->right = std::max(cell->right, c->right);
      cell->last_member = static_cast<int16_t>(m);
    }
    if (m == last) break;
    m = c->next_member;
  }
  return made;
}

int64_t sq(int64_t v) { return v * v; }

int32_t clamp_error(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, PITCH_ERROR_NONE)); }

// The reset test of a measured line: too far from its grid, or too short to tell.
bool fails_grid(const TextLine *l, bool short_counts) {
  const int64_t p = l->pitch;
  return l->pitch_error >= 8 * p * p || (short_counts && l->right - l->left < 16 * p);
}

void reset_line(TextLine *l, int font_type) {
  l->pitch = 0;
  l->pitch_error = 0;
  l->font_kind = static_cast<uint8_t>(font_type);
}

template <typename F>
int for_each_line(RecordPool *blocks, RecordPool *cells, RecordPool *lines, F f) {
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const LayoutComponent *blk = rec<LayoutComponent>(blocks, b);
    if (blk->type & BLOCK_TABLE) {
      if (cells == nullptr) continue;
      for (int c = blk->first_member; c >= 0; c = rec<LayoutBlock>(cells, c)->next_cell) {
        for (int l = rec<LayoutBlock>(cells, c)->first_line; l >= 0; l = rec<TextLine>(lines, l)->next_line) {
          if (f(l) != 0) return -1;
        }
      }
    } else if (!(blk->type & BLOCK_COMPOUND)) {
      for (int l = blk->first_member; l >= 0; l = rec<TextLine>(lines, l)->next_line) {
        if (f(l) != 0) return -1;
      }
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int pitch_cells(const MemCallbacks *ops, const RecordPool *lines, int line, const RecordPool *components, int mode,
                int *out_pitch, int32_t *out_error) {
  if (ops == nullptr || lines == nullptr || components == nullptr || line < 0 || out_pitch == nullptr ||
      out_error == nullptr) {
    return -1;
  }
  *out_pitch = 0;
  *out_error = PITCH_ERROR_NONE;
  const TextLine *l = rec<TextLine>(lines, line);
  RecordPool *cells = pool_create(ops, PITCH_CELL_GROWTH, sizeof(PitchCell));
  if (cells == nullptr) return layout_error(LAYOUT_ERR_POOL);
  // 1. Cells; 2. the smallest go.
  if (build_cells(cells, components, l->first_member, l->last_member, mode, POOL_APPEND) < 0) {
    pool_free(cells);
    return layout_error(LAYOUT_ERR_RECORD);
  }
  for (int k = pool_first(cells); k >= 0;) {
    const PitchCell *c = rec<PitchCell>(cells, k);
    const int next = c->next;
    if (width_of(c) <= mode + 1 && c->bottom - c->top <= mode + 1) pool_unlink(cells, k);
    k = next;
  }
  const int count = pool_count(cells);
  if (count == 0) {
    pool_free(cells);
    return 0;
  }
  // 3. Typical width.
  int64_t sum = 0;
  for (int k = pool_first(cells); k >= 0; k = pool_next(cells, k)) sum += width_of(rec<PitchCell>(cells, k));
  int g = static_cast<int>(sum / count);
  int64_t near_sum = 0, near = 0;
  for (int k = pool_first(cells); k >= 0; k = pool_next(cells, k)) {
    const int w = width_of(rec<PitchCell>(cells, k));
    if (g < 2 * w && w < 2 * g) {
      near_sum += w;
      ++near;
    }
  }
  if (near > 0) g = static_cast<int>(near_sum / near);
  // 4. Cells far wider than the line is high, or a single cell.
  const int h = l->bottom - l->top;
  if (g > 32 && (g > 2 * h || (2 * g > 3 * h && near < 8))) {
    *out_pitch = h;
    pool_free(cells);
    return 0;
  }
  if (count == 1) {
    *out_pitch = 3 * g / 2;
    *out_error = 8;
    pool_free(cells);
    return 0;
  }
  // 5. Mode 3: wide cells built again with gaps 2, then 1.
  if (mode == 3) {
    for (int bridge : {2, 1}) {
      bool changed = false;
      for (int k = pool_first(cells); k >= 0;) {
        const PitchCell *c = rec<PitchCell>(cells, k);
        const int next = c->next;
        if (2 * width_of(c) > 3 * g) {
          const int first = c->first_member, last = c->last_member;
          const int made = build_cells(cells, components, first, last, bridge, next >= 0 ? next : POOL_APPEND);
          if (made < 0) {
            pool_free(cells);
            return layout_error(LAYOUT_ERR_RECORD);
          }
          pool_unlink(cells, k);
          changed = true;
        }
        k = next;
      }
      if (!changed) break;
    }
  }
  // 6. The fit.
  int pitch = 0;
  int32_t error = PITCH_ERROR_NONE;
  pitch_fit(mode == 0, cells, g, &pitch, &error);
  pool_free(cells);
  *out_pitch = pitch;
  *out_error = error;
  return 0;
}

void pitch_fit(int whole_cells, RecordPool *cells, int a, int *out_pitch, int32_t *out_error) {
  if (out_pitch == nullptr || out_error == nullptr) return;
  *out_pitch = 0;
  *out_error = PITCH_ERROR_NONE;
  if (cells == nullptr || pool_count(cells) < 2 || a <= 0) return;
  // 2. Narrow cells centred in their presumed pitch cell.
  const int period = std::max(1, 5 * a / 4);
  auto mod = [period](int v) { return ((v % period) + period) % period; };
  for (int k = pool_next(cells, pool_first(cells)); k >= 0;) {
    PitchCell *x = rec<PitchCell>(cells, k);
    const int next = x->next;
    if (next < 0) break;
    if (width_of(x) < a) {
      const PitchCell *p = rec<PitchCell>(cells, x->prev), *n = rec<PitchCell>(cells, next);
      const int gl = mod(x->left - p->right), gr = mod(n->left - x->right);
      if (gl < gr) {
        x->right = clamp16(x->right + (gr - gl));
        if (width_of(x) > a) x->right = clamp16(x->left + a);
      } else {
        x->left = clamp16(x->left - (gl - gr));
        if (width_of(x) > a) x->left = clamp16(x->right - a);
      }
    }
    k = next;
  }
  // 3. First estimate.
  int64_t sum = 0, n = 0;
  bool first = true;
  int64_t prev_centre = 0;
  for (int k = pool_first(cells); k >= 0; k = pool_next(cells, k)) {
    const PitchCell *c = rec<PitchCell>(cells, k);
    const int w = width_of(c);
    const int subs = whole_cells ? std::max(1, (w + a / 3) / a) : 1;
    const int sw = w / subs;
    if (subs >= 2) {
      sum += sw;
      ++n;
    }
    const int64_t first_centre = c->left + sw / 2;
    if (!first && first_centre - prev_centre < 2 * a) {
      sum += first_centre - prev_centre;
      ++n;
    }
    prev_centre = c->left + static_cast<int64_t>(subs - 1) * sw + sw / 2;
    first = false;
  }
  const int b = n > 0 ? static_cast<int>(sum / n) : 3 * a / 2;
  if (b <= 15) return;
  // 4. Search.
  int64_t best_w = -1, best_n = 1;
  int t = 0, o = 0;
  for (int j = std::max(16, b - (b + 3) / 4); j <= b + (b + 7) / 8; ++j) {
    int64_t w_sum = 0, count = 0, prev = 0;
    bool head = true;
    for (int k = pool_first(cells); k >= 0; k = pool_next(cells, k)) {
      const PitchCell *c = rec<PitchCell>(cells, k);
      const int w = width_of(c);
      const int v = std::max(1, (w + j / 2) / j);
      const int sw = w / v;
      if (v >= 2) {
        w_sum += whole_cells ? sq(sw - j) : sq(w - j);
        ++count;
      }
      const int64_t centre = c->left + sw / 2;
      if (!head) {
        const int64_t dist = centre - prev;
        const int64_t steps = std::max<int64_t>(1, (dist + j / 2) / j);
        w_sum += sq(dist - steps * j);
        ++count;
      }
      prev = c->left + static_cast<int64_t>(v - 1) * sw + sw / 2;
      head = false;
    }
    if (count == 0) continue;
    if (best_w < 0 || w_sum * best_n < best_w * count) {
      best_w = w_sum;
      best_n = count;
      t = o = j;
    } else if (w_sum * best_n == best_w * count) {
      o = j;
    }
  }
  if (best_w < 0) return;
  *out_pitch = (t + o) / 2;
  *out_error = clamp_error(best_w * 1024 / best_n);
}

int page_is_fixed_pitch(const RecordPool *lines) {
  if (lines == nullptr) return 0;
  int64_t w_all = 0, w_fit = 0, nc = 0, e_sum = 0, nk = 0, w_long = 0;
  for (int l = pool_first(lines); l >= 0; l = pool_next(lines, l)) {
    const TextLine *t = rec<TextLine>(lines, l);
    if (t->member_count <= 1) continue;
    const int64_t w = t->right - t->left, p = t->pitch, e = t->pitch_error;
    w_all += w;
    if (p > 0 && e < 12 * p * p) {
      const int64_t cells = (w + p / 2) / p;
      w_fit += w;
      nc += cells;
      e_sum += e * cells;
      if (t->font_kind == 1) nk += cells;
      if (w > 16 * p) w_long += w;
    }
  }
  if (nc <= 15 || w_fit < w_all) return 0;
  if (3 * nc < 4 * nk) return 1;
  const int64_t mean_pitch = w_fit / nc, mean_error = e_sum / nc;
  if (mean_error >= 8 * mean_pitch * mean_pitch || 8 * w_long < 7 * w_all) return 0;
  int64_t spread = 0;
  for (int l = pool_first(lines); l >= 0; l = pool_next(lines, l)) {
    const TextLine *t = rec<TextLine>(lines, l);
    if (t->member_count <= 1 || t->pitch <= 0) continue;
    const int64_t cells = (static_cast<int64_t>(t->right - t->left) + t->pitch / 2) / t->pitch;
    spread += cells * sq(t->pitch - mean_pitch);
  }
  return 8 * mean_pitch * mean_pitch >= 1024 * spread / nc ? 1 : 0;
}

int line_pitch(const AnalysisContext *context, RecordPool *lines, int line, RecordPool *components) {
  if (context == nullptr || lines == nullptr || components == nullptr || line < 0) return -1;
  const int value = layout_pitch_value(context);
  const int font_type = layout_font_type(context);
  TextLine *l = rec<TextLine>(lines, line);
  l->pitch_error = 0;
  l->pitch = clamp16(value);
  l->font_kind = static_cast<uint8_t>(font_type);
  if (value != 0) return 0;
  int p = 0;
  int32_t e = PITCH_ERROR_NONE;
  if (pitch_cells(context->ops, lines, line, components, 0, &p, &e) != 0) return layout_error(LAYOUT_ERR_LINE_PITCH);
  l = rec<TextLine>(lines, line);
  l->pitch = clamp16(p);
  l->pitch_error = e;
  if (e < 8 * sq(p)) return 0;
  for (int mode : {3, 2}) {
    if (pitch_cells(context->ops, lines, line, components, mode, &p, &e) != 0) {
      return layout_error(LAYOUT_ERR_LINE_PITCH);
    }
    l = rec<TextLine>(lines, line);
    // The smaller error relative to the squared pitch wins.
    if (sq(p) * l->pitch_error > sq(l->pitch) * e) {
      l->pitch = clamp16(p);
      l->pitch_error = e;
      if (l->font_kind == 0) l->font_kind = 1;
    }
    if (mode == 3 && e < 8 * sq(p)) return 0;
  }
  return 0;
}

int line_check_pitch(const AnalysisContext *context, RecordPool *lines, int line, RecordPool *components) {
  if (line_pitch(context, lines, line, components) != 0) return -1;
  TextLine *l = rec<TextLine>(lines, line);
  const int font_type = layout_font_type(context);
  if (fails_grid(l, font_type != 1)) reset_line(l, font_type);
  return 0;
}

int lines_measure_pitch(const AnalysisContext *context, RecordPool *blocks, RecordPool *cells, RecordPool *lines,
                        RecordPool *components) {
  if (context == nullptr || blocks == nullptr || lines == nullptr || components == nullptr) return -1;
  if (for_each_line(blocks, cells, lines, [&](int l) { return line_pitch(context, lines, l, components); }) != 0) {
    return -1;
  }
  const int font_type = layout_font_type(context);
  if (layout_pitch_value(context) != 0 || layout_pitch_kind(context) == PITCH_FIXED || font_type == 1 ||
      page_is_fixed_pitch(lines) == 1) {
    return 0;
  }
  for_each_line(blocks, cells, lines, [&](int l) {
    TextLine *t = rec<TextLine>(lines, l);
    if (fails_grid(t, true)) reset_line(t, font_type);
    return 0;
  });
  return 0;
}

}  // extern "C"
