/*
 * component_shear.cpp: straightening of a bilevel page by moving its connected components.
 *
 *   component_shear
 *
 * Notes
 *  1. Geometry. A pixel (x, y) of the source goes to x' = x + x_offset - s y / 512 and, within its
 *     destination byte column j = x' / 8, to y' = y + origin_row + s (8j + 3) / 512. A component
 *     shorter and narrower than 512 / |s| pixels moves whole instead, by the shift of its centre
 *     (cx, cy): dx = x_offset - s cy / 512, dy = origin_row + s (cx + dx) / 512. Characters thus
 *     keep their exact shapes while rules and frames are sheared.
 *  2. Tracking. Rows are read one at a time; each black run is linked to the runs of the row
 *     above that overlap it or touch it diagonally (8-connection). A run continues the stroke
 *     (vertical chain of runs) of the first such run when that stroke has no run in this row yet,
 *     else starts a new stroke of the same component. A run touching two components merges them:
 *     the strokes of the one with fewer strokes move to the other and the box is widened.
 *  3. Writing, after every row y: a component is large when its height x |s| >= 512, or when it
 *     is complete (no run on row y) and its width x |s| >= 512. A large component's runs are
 *     written by the pixel rule at once and given back, and its strokes that ended are given back;
 *     a complete small component is moved whole; an incomplete small one waits. After the last
 *     row every component is complete.
 *  4. A run is written byte by byte: each destination byte's mask is computed from the run's
 *     shifted span, so no scratch row limits the page width; every write is clipped to the
 *     destination's rows and width.
 *  5. Record addresses are fetched again after every take from the same store, which may move it.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/foundation/error_report.h"
#include "app/foundation/imageops/bilevel_shear.h"
#include "imaging/bilevel.h"
#include "imaging/imaging_error.h"
#include "imaging/record_pool.h"

namespace imageops {

namespace {

constexpr int kGrowth = 256;

struct ShearRun {
  PoolLinks32 links;
  int32_t x_from, x_to;  // x_to exclusive
  int32_t row;
  int32_t stroke;
  int32_t next_run;
};

struct ShearStroke {
  PoolLinks links;
  int32_t end_row;  // last row + 1
  int32_t component;
  int32_t next_stroke;
  int32_t first_run, last_run;
  int32_t run_count;
};

struct ShearComponent {
  PoolLinks links;
  int32_t left, right;  // right exclusive
  int32_t top, end_row; // end_row = bottom row + 1
  int32_t first_stroke;
  int32_t stroke_count;
};

void fail(int code) { report_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, static_cast<uint32_t>(code)); }

class ComponentShear {
 public:
  ComponentShear(const MemCallbacks *ops, const ShearPlan &plan, const BitImage &src, const BitImage &dst,
                 SkewProgress progress)
      : ops_(ops), plan_(plan), src_(src), dst_(dst), progress_(progress), size_(std::abs(plan.s)) {}

  ~ComponentShear() {
    if (work_ != nullptr) handle_free(ops_, work_);
    if (runs_ != nullptr) pool32_destroy(runs_);
    if (strokes_ != nullptr) pool_destroy(strokes_);
    if (components_ != nullptr) pool_destroy(components_);
  }

  int run();

 private:
  ShearRun *run_at(int32_t n) const { return static_cast<ShearRun *>(pool32_record(runs_, n)); }
  ShearStroke *stroke_at(int32_t n) const { return static_cast<ShearStroke *>(pool_record(strokes_, n)); }
  ShearComponent *component_at(int32_t n) const {
    return static_cast<ShearComponent *>(pool_record(components_, n));
  }

  bool link_row(int32_t y);
  int32_t new_component(int32_t y, int32_t start, int32_t end);
  int32_t new_stroke(int32_t component);
  bool add_run(int32_t stroke, int32_t y, int32_t start, int32_t end);
  int32_t merge(int32_t a, int32_t b);
  bool write_finished(int32_t y);
  bool write_large(int32_t component, int32_t y, bool complete);
  bool write_whole(int32_t component);
  void place_sheared(const ShearRun &r);

  const MemCallbacks *ops_;
  ShearPlan plan_;
  BitImage src_, dst_;
  SkewProgress progress_;
  int32_t size_;

  void *work_ = nullptr;
  int32_t *prev_pos_ = nullptr, *cur_pos_ = nullptr;        // run boundaries of the two rows
  int32_t *prev_stroke_ = nullptr, *cur_stroke_ = nullptr;  // the stroke of each run
  int32_t prev_count_ = 0;                                  // black runs of the previous row

  RecordPool32 *runs_ = nullptr;
  RecordPool *strokes_ = nullptr;
  RecordPool *components_ = nullptr;
};

int ComponentShear::run() {
  /* Positions of one row: at most width + 1; strokes: one per black run, at most (width + 1) / 2.
   * Both fit in 96 bytes per byte of source stride (the width is at most 8 x stride). */
  const size_t positions = static_cast<size_t>(src_.width) + 2;
  const size_t row_runs = positions / 2 + 1;
  work_ = handle_alloc(ops_, (2 * positions + 2 * row_runs) * sizeof(int32_t));
  if (work_ == nullptr) {
    fail(IMAGING_ERR_MEMORY);
    return -1;
  }
  prev_pos_ = static_cast<int32_t *>(work_);
  cur_pos_ = prev_pos_ + positions;
  prev_stroke_ = cur_pos_ + positions;
  cur_stroke_ = prev_stroke_ + row_runs;

  runs_ = pool32_create(ops_, kGrowth, sizeof(ShearRun));
  strokes_ = pool_create(ops_, kGrowth, sizeof(ShearStroke));
  components_ = pool_create(ops_, kGrowth, sizeof(ShearComponent));
  if (runs_ == nullptr || strokes_ == nullptr || components_ == nullptr) {
    fail(IMAGING_ERR_POOL);
    return -1;
  }

  const int32_t total = (src_.height + 255) / 256;
  for (int32_t y = 0; y < src_.height; ++y) {
    if (y % 256 == 0 && progress_ != nullptr) progress_(y / 256, total);
    if (!link_row(y)) {
      fail(IMAGING_ERR_RECORD);
      fail(IMAGING_ERR_LINKING);
      return -1;
    }
    if (!write_finished(y)) {
      fail(IMAGING_ERR_CLOSING);
      return -1;
    }
  }
  if (!write_finished(src_.height)) {
    fail(IMAGING_ERR_CLOSING);
    return -1;
  }
  if (progress_ != nullptr) progress_(total, total);
  return 0;
}

/* Note 2. */
bool ComponentShear::link_row(int32_t y) {
  const int32_t n = bit_row_runs(0, src_.row(y), 0, src_.width, cur_pos_);
  const int32_t count = n > 0 ? n / 2 : 0;
  int32_t p = 0;
  for (int32_t c = 0; c < count; ++c) {
    const int32_t start = cur_pos_[2 * c], end = cur_pos_[2 * c + 1];
    while (p < prev_count_ && prev_pos_[2 * p + 1] < start) ++p;
    int32_t component = -1, stroke = -1;
    for (int32_t q = p; q < prev_count_ && prev_pos_[2 * q] <= end; ++q) {
      const ShearStroke *above = stroke_at(prev_stroke_[q]);
      if (above == nullptr) return false;
      if (component < 0) {
        component = above->component;
        if (above->end_row == y) stroke = prev_stroke_[q];
      } else if (above->component != component) {
        component = merge(component, above->component);
        if (component < 0) return false;
      }
    }
    if (component < 0 && (component = new_component(y, start, end)) < 0) return false;
    if (stroke < 0 && (stroke = new_stroke(component)) < 0) return false;
    if (!add_run(stroke, y, start, end)) return false;
    cur_stroke_[c] = stroke;
  }
  std::swap(prev_pos_, cur_pos_);
  std::swap(prev_stroke_, cur_stroke_);
  prev_count_ = count;
  return true;
}

int32_t ComponentShear::new_component(int32_t y, int32_t start, int32_t end) {
  const int n = pool_take(components_, POOL_APPEND);
  if (n < 0) return -1;
  ShearComponent *c = component_at(n);
  c->left = start;
  c->right = end;
  c->top = y;
  c->end_row = y + 1;
  c->first_stroke = -1;
  c->stroke_count = 0;
  return n;
}

int32_t ComponentShear::new_stroke(int32_t component) {
  const int n = pool_take(strokes_, POOL_APPEND);
  if (n < 0) return -1;
  ShearComponent *c = component_at(component);
  ShearStroke *s = stroke_at(n);
  if (c == nullptr || s == nullptr) return -1;
  s->end_row = 0;
  s->component = component;
  s->next_stroke = c->first_stroke;
  s->first_run = s->last_run = -1;
  s->run_count = 0;
  c->first_stroke = n;
  ++c->stroke_count;
  return n;
}

bool ComponentShear::add_run(int32_t stroke, int32_t y, int32_t start, int32_t end) {
  const int32_t n = pool32_take(runs_, POOL_APPEND);
  if (n < 0) return false;
  ShearRun *r = run_at(n);
  ShearStroke *s = stroke_at(stroke);
  if (r == nullptr || s == nullptr) return false;
  r->x_from = start;
  r->x_to = end;
  r->row = y;
  r->stroke = stroke;
  r->next_run = -1;
  if (s->last_run >= 0) {
    ShearRun *last = run_at(s->last_run);
    if (last == nullptr) return false;
    last->next_run = n;
  } else {
    s->first_run = n;
  }
  s->last_run = n;
  ++s->run_count;
  s->end_row = y + 1;
  ShearComponent *c = component_at(s->component);
  if (c == nullptr) return false;
  c->left = std::min(c->left, start);
  c->right = std::max(c->right, end);
  c->end_row = y + 1;
  return true;
}

/* Moves the strokes of the component with fewer strokes to the other; answers the survivor. */
int32_t ComponentShear::merge(int32_t a, int32_t b) {
  if (a == b) return a;
  ShearComponent *ca = component_at(a), *cb = component_at(b);
  if (ca == nullptr || cb == nullptr) return -1;
  if (cb->stroke_count > ca->stroke_count) {
    std::swap(a, b);
    std::swap(ca, cb);
  }
  int32_t last = -1;
  for (int32_t n = cb->first_stroke; n >= 0;) {
    ShearStroke *s = stroke_at(n);
    if (s == nullptr) return -1;
    s->component = a;
    last = n;
    n = s->next_stroke;
  }
  if (last >= 0) {
    stroke_at(last)->next_stroke = ca->first_stroke;
    ca->first_stroke = cb->first_stroke;
  }
  ca->stroke_count += cb->stroke_count;
  ca->left = std::min(ca->left, cb->left);
  ca->right = std::max(ca->right, cb->right);
  ca->top = std::min(ca->top, cb->top);
  ca->end_row = std::max(ca->end_row, cb->end_row);
  pool_unlink(components_, b);
  return a;
}

/* Note 3; y is the row just linked (the page's height after the last row). */
bool ComponentShear::write_finished(int32_t y) {
  for (int n = pool_first(components_); n >= 0;) {
    const int next = pool_next(components_, n);
    const ShearComponent *c = component_at(n);
    if (c == nullptr) return false;
    const bool complete = c->end_row <= y;
    const bool large = static_cast<int64_t>(c->end_row - c->top) * size_ >= 512 ||
                       (complete && static_cast<int64_t>(c->right - c->left) * size_ >= 512);
    if (large) {
      if (!write_large(n, y, complete)) return false;
    } else if (complete) {
      if (!write_whole(n)) return false;
    }
    n = next;
  }
  return true;
}

/* Note 4: the run shifted along its row, each destination byte in its own row. */
void ComponentShear::place_sheared(const ShearRun &r) {
  const int64_t t = plan_.x_offset - div512(plan_.s, r.row);
  const int64_t from = std::max<int64_t>(r.x_from + t, 0);
  const int64_t to = std::min<int64_t>(r.x_to + t, dst_.width);
  for (int64_t j = from / 8; j * 8 < to; ++j) {
    const int64_t y = r.row + plan_.origin_row + div512(plan_.s, 8 * j + 3);
    if (y < 0 || y >= dst_.height) continue;
    const int lo = static_cast<int>(std::max<int64_t>(from, 8 * j) - 8 * j);
    const int hi = static_cast<int>(std::min<int64_t>(to, 8 * j + 8) - 8 * j);
    const unsigned mask = (0xFFu >> lo) & (0xFFu << (8 - hi));
    dst_.row(static_cast<int32_t>(y))[j] |= static_cast<unsigned char>(mask);
  }
}

bool ComponentShear::write_large(int32_t component, int32_t y, bool complete) {
  ShearComponent *c = component_at(component);
  int32_t *link = &c->first_stroke;  // address of the link to the stroke being looked at
  for (int32_t n = *link; n >= 0; n = *link) {
    ShearStroke *s = stroke_at(n);
    if (s == nullptr) return false;
    for (int32_t r = s->first_run; r >= 0;) {
      const ShearRun *run = run_at(r);
      if (run == nullptr) return false;
      place_sheared(*run);
      const int32_t next = run->next_run;
      pool32_unlink(runs_, r);
      r = next;
    }
    s->first_run = s->last_run = -1;
    s->run_count = 0;
    if (s->end_row <= y) {  // ended: no run on row y
      *link = s->next_stroke;
      --c->stroke_count;
      pool_unlink(strokes_, n);
    } else {
      link = &s->next_stroke;
    }
  }
  if (complete) pool_unlink(components_, component);
  return true;
}

/* Note 1: a small component moved whole by the shift of its centre. */
bool ComponentShear::write_whole(int32_t component) {
  const ShearComponent *c = component_at(component);
  const int64_t cy = (static_cast<int64_t>(c->top) + c->end_row) / 2;  // (top + bottom + 1) / 2
  const int64_t cx = (static_cast<int64_t>(c->left) + c->right) / 2;
  const int64_t dx = plan_.x_offset - div512(plan_.s, cy);
  const int64_t dy = plan_.origin_row + div512(plan_.s, cx + dx);
  for (int32_t n = c->first_stroke; n >= 0;) {
    const ShearStroke *s = stroke_at(n);
    if (s == nullptr) return false;
    for (int32_t r = s->first_run; r >= 0;) {
      const ShearRun *run = run_at(r);
      if (run == nullptr) return false;
      const int64_t y = run->row + dy;
      const int64_t from = std::max<int64_t>(run->x_from + dx, 0);
      const int64_t to = std::min<int64_t>(run->x_to + dx, dst_.width);
      if (y >= 0 && y < dst_.height && to > from) {
        fill_bit_span(dst_.row(static_cast<int32_t>(y)), static_cast<int>(from), static_cast<int>(to - from), 1);
      }
      const int32_t next = run->next_run;
      pool32_unlink(runs_, r);
      r = next;
    }
    const int32_t next = s->next_stroke;
    pool_unlink(strokes_, n);
    n = next;
  }
  pool_unlink(components_, component);
  return true;
}

}  // namespace

int component_shear(const MemCallbacks *ops, const ShearPlan &plan, const BitImage &source,
                    const BitImage &destination, SkewProgress progress) {
  if (ops == nullptr || plan.s == 0) return -1;
  ComponentShear shear(ops, plan, source, destination, progress);
  return shear.run();
}

}  // namespace imageops
