/*
 * area_components.cpp: the components of an area inside its outline.
 *
 *   zone_components, area_rect_components, component_paint_runs
 *
 * Notes
 *  1. One pass over the zone's rows, top to bottom. For each row the inside intervals of the
 *     outline give the spans to read (zone_outline.h); bit_row_runs gives the runs of the wanted
 *     colour in each span. With a picture mask the row is first ORed with the mask row y / f,
 *     each mask bit widened to f pixels (rows whose mask span is white, tested a byte at a time,
 *     are read directly).
 *  2. Linking: the runs of the row and of the row above are both ordered by start, so the runs
 *     above that a run overlaps (diagonal contact included: [s1, e1) and [s2, e2) overlap when
 *     s2 <= e1 and s1 <= e2) form a contiguous range found with a moving start. The first one
 *     gives the run its open component; every further one of another open component merges that
 *     component into it. Each open component keeps the chains of its runs in the row above and in
 *     the current row, so a merge relabels exactly the runs it must.
 *  3. Measures, per the component: run count; split count, 1 plus one for each fork met (a run
 *     whose first run above was the only run above of the run before it in the row); pixel count;
 *     perimeter, 2 x length + 2 for an opening run, 2 x length + 4 - 2 x overlap with the first
 *     run above for a continuing one, less 2 x the overlap with every run above whose component
 *     it merges.
 *  4. A component with no run in the current row is finished: dropped when it touches the outline
 *     (border flag), kept when it has more pixels than the minimum and its width or its height is
 *     below max_char_size. While the store holds COMPONENT_CROWDED components, the minimum rises
 *     by one and the components with at most that many pixels leave the store.
 *  5. Index limits: an open component or a kept run reaching COMPONENT_INDEX_LIMIT, or a stored
 *     component above COMPONENT_INDEX_LIMIT - 1, ends the scan as a failure (reported, everything
 *     freed): an empty store would read as "nothing on the page".
 */
#include "engine/layout/area_components.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/zone_outline.h"

using layout_internal::clamp16;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::WorkArray;
using layout_internal::ZoneOutline;

namespace {

// Whether any of the pixels [from, to) of a bilevel row is set (whole bytes at a time).
bool any_bit(const unsigned char *row, int from, int to) {
  if (from >= to) return false;
  int b = from >> 3;
  const int last = (to - 1) >> 3;
  const unsigned head = 0xFFu >> (from & 7), tail = (0xFFu << (7 - ((to - 1) & 7))) & 0xFFu;
  if (b == last) return (row[b] & head & tail) != 0;
  if ((row[b] & head) != 0) return true;
  for (++b; b < last; ++b) {
    if (row[b] != 0) return true;
  }
  return (row[last] & tail) != 0;
}

struct RowRun {
  int32_t start, end;
  int32_t comp;      // open component
  int32_t next;      // next run of the same component in this row, -1 last
  int32_t kept;      // index in the run store, -1 without one
  bool border;
};

struct OpenComponent {
  int32_t left, right, top, bottom;
  bool border;
  bool live;
  int32_t first_kept, last_kept;
  int64_t runs, splits, pixels, perimeter;
  int32_t above_head, above_tail;  // its runs in the row above
  int32_t row_head, row_tail;      // its runs in the current row
  int32_t next_free;
};

class Finder {
 public:
  Finder(const AnalysisContext *context, int colour, int border, const ImageRecord *page, const ImageRecord *mask)
      : ops_(context->ops),
        settings_(context->settings),
        colour_(colour),
        border_(border),
        page_(page),
        mask_(mask),
        above_(context->ops),
        row_(context->ops),
        open_(context->ops),
        positions_(context->ops),
        masked_row_(context->ops) {}

  ~Finder() {
    if (result_ != nullptr) pool_free(result_);
    if (runs_ != nullptr) pool32_free(runs_);
  }

  RecordPool *run(const ZoneRecord *zone, const RecordPool *edges, RecordPool32 **out_runs);

 private:
  int scan_row(int y, const ZoneOutline &outline, bool first_row, bool last_row);
  int link_row(int y);
  int finish(int32_t c);
  void merge(int32_t into, int32_t from);
  int32_t new_open();
  void drop_runs(int32_t first_kept);
  int add_component(const OpenComponent &c);

  const MemCallbacks *ops_;
  const AnalysisSettings *settings_;
  int colour_, border_;
  const ImageRecord *page_;
  const ImageRecord *mask_;
  RecordPool *result_ = nullptr;
  RecordPool32 *runs_ = nullptr;
  WorkArray<RowRun> above_, row_;
  WorkArray<OpenComponent> open_;
  WorkArray<int32_t> positions_;
  WorkArray<unsigned char> masked_row_;
  int32_t free_open_ = -1;
  int minimum_ = 0;
};

int32_t Finder::new_open() {
  int32_t c;
  if (free_open_ >= 0) {
    c = free_open_;
    free_open_ = open_[c].next_free;
  } else {
    if (open_.size() >= COMPONENT_INDEX_LIMIT) return -1;
    if (!open_.push(OpenComponent{})) return -2;
    c = static_cast<int32_t>(open_.size() - 1);
  }
  open_[c] = OpenComponent{};
  open_[c].live = true;
  open_[c].first_kept = open_[c].last_kept = -1;
  open_[c].above_head = open_[c].above_tail = -1;
  open_[c].row_head = open_[c].row_tail = -1;
  open_[c].next_free = -1;
  return c;
}

void Finder::drop_runs(int32_t first_kept) {
  if (runs_ == nullptr) return;
  for (int32_t r = first_kept; r >= 0;) {
    const int32_t next = static_cast<AreaRun *>(pool32_record(runs_, r))->next_run;
    pool32_unlink(runs_, r);
    r = next;
  }
}

// Moves everything of `from` into `into` (note 2).
void Finder::merge(int32_t into, int32_t from) {
  OpenComponent &a = open_[into];
  OpenComponent &b = open_[from];
  a.left = std::min(a.left, b.left);
  a.right = std::max(a.right, b.right);
  a.top = std::min(a.top, b.top);
  a.bottom = std::max(a.bottom, b.bottom);
  a.border = a.border || b.border;
  a.runs += b.runs;
  a.splits += b.splits;
  a.pixels += b.pixels;
  a.perimeter += b.perimeter;
  if (b.first_kept >= 0) {
    if (a.last_kept >= 0) static_cast<AreaRun *>(pool32_record(runs_, a.last_kept))->next_run = b.first_kept;
    else a.first_kept = b.first_kept;
    a.last_kept = b.last_kept;
  }
  for (int32_t r = b.above_head; r >= 0; r = above_[r].next) above_[r].comp = into;
  if (b.above_head >= 0) {
    if (a.above_tail >= 0) above_[a.above_tail].next = b.above_head;
    else a.above_head = b.above_head;
    a.above_tail = b.above_tail;
  }
  for (int32_t r = b.row_head; r >= 0; r = row_[r].next) row_[r].comp = into;
  if (b.row_head >= 0) {
    if (a.row_tail >= 0) row_[a.row_tail].next = b.row_head;
    else a.row_head = b.row_head;
    a.row_tail = b.row_tail;
  }
  b.live = false;
  b.next_free = free_open_;
  free_open_ = from;
}

int Finder::add_component(const OpenComponent &c) {
  const int idx = pool_take(result_, POOL_HEAD);
  if (idx < 0) return LAYOUT_ERR_RECORD;
  if (idx > COMPONENT_INDEX_LIMIT - 1) return LAYOUT_ERR_CLOSING;  // note 5
  AreaComponent *a = rec<AreaComponent>(result_, idx);
  a->left = clamp16(c.left);
  a->right = clamp16(c.right);
  a->top = clamp16(c.top);
  a->bottom = clamp16(c.bottom);
  a->run_count = clamp16(c.runs);
  a->split_count = clamp16(c.splits);
  a->pixel_count = static_cast<int32_t>(std::min<int64_t>(c.pixels, INT32_MAX));
  a->perimeter = static_cast<int32_t>(std::clamp<int64_t>(c.perimeter, INT32_MIN, INT32_MAX));
  a->component_class = COMPONENT_ORDINARY;
  a->shared_count = 0;
  a->colour = static_cast<uint8_t>(colour_);
  a->spare = 0;
  a->first_run = runs_ != nullptr ? c.first_kept : -1;
  a->attached_to = -1;
  a->owner = -1;
  a->next_member = -1;
  a->kept_runs = runs_ != nullptr ? clamp16(c.runs) : 0;
  return 0;
}

// Finishes open component c (note 4). Answers 0 or an error code.
int Finder::finish(int32_t c) {
  OpenComponent comp = open_[c];
  open_[c].live = false;
  open_[c].next_free = free_open_;
  free_open_ = c;
  const int mcs = settings_->max_char_size;
  const bool keep = !comp.border && comp.pixels > minimum_ &&
                    (comp.right - comp.left < mcs || comp.bottom - comp.top < mcs);
  if (keep) {
    while (pool_count(result_) >= COMPONENT_CROWDED) {
      ++minimum_;
      for (int i = pool_first(result_); i >= 0;) {
        AreaComponent *a = rec<AreaComponent>(result_, i);
        const int next = a->next;
        if (a->pixel_count <= minimum_) {
          if (a->first_run >= 0) drop_runs(a->first_run);
          pool_unlink(result_, i);
        }
        i = next;
      }
    }
    if (comp.pixels > minimum_) return add_component(comp);
  }
  drop_runs(comp.first_kept);
  return 0;
}

// Reads the runs of row y into row_ (note 1). Answers 0 or an error code.
int Finder::scan_row(int y, const ZoneOutline &outline, bool first_row, bool last_row) {
  row_.clear();
  if (y < 0 || y >= page_->height) return 0;
  const int max_x = std::min<int>(page_->width, 8 * page_->stride);
  const unsigned char *src = page_->rows + static_cast<size_t>(y) * page_->stride;
  int first_start = -1, last_end = -1;
  for (int i = 0; i < outline.count(); ++i) {
    const int x0 = std::max(outline.start(i), 0), x1 = std::min(outline.end(i), max_x);
    if (x1 <= x0) continue;
    if (first_start < 0) first_start = x0;
    last_end = x1;
  }
  for (int i = 0; i < outline.count(); ++i) {
    const int x0 = std::max(outline.start(i), 0), x1 = std::min(outline.end(i), max_x);
    if (x1 <= x0) continue;
    const unsigned char *row = src;
    if (mask_ != nullptr) {
      const int f = settings_->reduction;
      const int my = y / f;
      if (my < mask_->height) {
        const unsigned char *m = mask_->rows + static_cast<size_t>(my) * mask_->stride;
        const int m0 = x0 / f, m1 = std::min<int>((x1 + f - 1) / f, mask_->width);
        if (any_bit(m, m0, m1)) {
          unsigned char *w = masked_row_.begin();
          std::memcpy(w, src, page_->stride);
          for (int mx = m0; mx < m1; ++mx) {
            if (!((m[mx >> 3] >> (7 - (mx & 7))) & 1)) continue;
            const int a = std::max(mx * f, x0), b = std::min(mx * f + f, x1);
            if (b > a) fill_bit_span(w, a, b - a, 1);
          }
          row = w;
        }
      }
    }
    const int n = bit_row_runs(colour_ == 1 ? 1 : 0, row, x0, x1 - x0, positions_.begin());
    for (int k = 0; k + 1 < n; k += 2) {
      const int s = positions_[k], e = positions_[k + 1];
      if (e <= s) continue;
      if (!row_.push(RowRun{s, e, -1, -1, -1, false})) return LAYOUT_ERR_MEMORY;
    }
  }
  // Border flags.
  if (border_ == 1 && row_.size() > 0) {
    if (first_row || last_row) {
      for (auto &r : row_) r.border = true;
    } else {
      if (row_.size() > 1 && row_[0].start == first_start) row_[0].border = true;
      if (row_[row_.size() - 1].end == last_end) row_[row_.size() - 1].border = true;
    }
  }
  return 0;
}

// Links row_ (row y) to above_ (note 2); answers 0 or an error code.
int Finder::link_row(int y) {
  size_t j_start = 0;
  int32_t previous_single = -1;  // the only run above of the run before, -1 when not exactly one
  for (size_t i = 0; i < row_.size(); ++i) {
    RowRun &run = row_[i];
    const int len = run.end - run.start;
    while (j_start < above_.size() && above_[j_start].end < run.start) ++j_start;
    int overlaps = 0;
    int32_t first_above = -1;
    int32_t comp = -1;
    for (size_t j = j_start; j < above_.size() && above_[j].start <= run.end; ++j) {
      const int ov = std::min(run.end, above_[j].end) - std::max(run.start, above_[j].start);
      ++overlaps;
      if (overlaps == 1) {
        first_above = static_cast<int32_t>(j);
        comp = above_[j].comp;
        OpenComponent &a = open_[comp];
        if (previous_single == first_above) ++a.splits;
        a.runs += 1;
        a.pixels += len;
        a.perimeter += 2 * len + 4 - 2 * ov;
        a.left = std::min(a.left, run.start);
        a.right = std::max(a.right, run.end);
        a.bottom = y + 1;
        a.border = a.border || run.border;
        run.comp = comp;
        run.next = -1;
        if (a.row_tail >= 0) row_[a.row_tail].next = static_cast<int32_t>(i);
        else a.row_head = static_cast<int32_t>(i);
        a.row_tail = static_cast<int32_t>(i);
      } else {
        const int32_t other = above_[j].comp;
        if (other != comp) {
          open_[comp].perimeter -= 2 * ov;
          merge(comp, other);
        }
      }
    }
    if (overlaps == 0) {
      const int32_t c = new_open();
      if (c == -1) return LAYOUT_ERR_LINKING;  // note 5
      if (c == -2) return LAYOUT_ERR_MEMORY;
      OpenComponent &a = open_[c];
      a.left = run.start;
      a.right = run.end;
      a.top = y;
      a.bottom = y + 1;
      a.border = run.border;
      a.runs = 1;
      a.splits = 1;
      a.pixels = len;
      a.perimeter = 2 * len + 2;
      a.row_head = a.row_tail = static_cast<int32_t>(i);
      run.comp = c;
      run.next = -1;
    }
    if (runs_ != nullptr) {
      const int32_t k = pool32_take(runs_, POOL_APPEND);
      if (k < 0) return LAYOUT_ERR_MEMORY;
      if (k >= COMPONENT_INDEX_LIMIT) return LAYOUT_ERR_LINKING;  // note 5
      AreaRun *r = static_cast<AreaRun *>(pool32_record(runs_, k));
      r->start = clamp16(run.start);
      r->end = clamp16(run.end);
      r->row = clamp16(y);
      r->spare = 0;
      r->component = run.comp;
      r->next_run = -1;
      run.kept = k;
      OpenComponent &a = open_[run.comp];
      if (a.last_kept >= 0) static_cast<AreaRun *>(pool32_record(runs_, a.last_kept))->next_run = k;
      else a.first_kept = k;
      a.last_kept = k;
    }
    previous_single = overlaps == 1 ? first_above : -1;
  }
  return 0;
}

RecordPool *Finder::run(const ZoneRecord *zone, const RecordPool *edges, RecordPool32 **out_runs) {
  ZoneOutline outline;
  const int opened = outline.open(ops_, zone, edges);
  if (opened == -1) return nullptr;
  const size_t width = static_cast<size_t>(page_->stride) * 8;
  if (opened == -2 || !positions_.resize(width + 2) || !masked_row_.resize(static_cast<size_t>(page_->stride) + 1) ||
      !above_.reserve(64) || !row_.reserve(64) || !open_.reserve(64)) {
    layout_error(LAYOUT_ERR_MEMORY);
    return nullptr;
  }
  result_ = pool_create(ops_, COMPONENT_STORE_GROWTH, sizeof(AreaComponent));
  if (result_ == nullptr) {
    layout_error(LAYOUT_ERR_POOL);
    return nullptr;
  }
  if (out_runs != nullptr) {
    runs_ = pool32_create(ops_, RUN_STORE_GROWTH, sizeof(AreaRun));
    if (runs_ == nullptr) {
      layout_error(LAYOUT_ERR_POOL);
      return nullptr;
    }
  }
  minimum_ = settings_->min_pixels;
  const int top = outline.top(), bottom = outline.bottom();
  int code = 0;
  int stage = LAYOUT_ERR_LINKING;
  for (int y = top; y < bottom && code == 0; ++y) {
    outline.enter_down(y);
    code = scan_row(y, outline, y == top, y == bottom - 1);
    if (code == 0) code = link_row(y);
    if (code != 0) break;
    // Components without a run in this row are finished.
    stage = LAYOUT_ERR_CLOSING;
    for (size_t j = 0; j < above_.size() && code == 0; ++j) {
      const int32_t c = above_[j].comp;
      if (open_[c].live && open_[c].row_head < 0) code = finish(c);
    }
    if (code != 0) break;
    stage = LAYOUT_ERR_LINKING;
    // The current row becomes the row above.
    for (size_t i = 0; i < row_.size(); ++i) {
      OpenComponent &a = open_[row_[i].comp];
      if (a.row_head >= 0) {
        a.above_head = a.row_head;
        a.above_tail = a.row_tail;
        a.row_head = a.row_tail = -1;
      }
    }
    above_.swap(row_);
  }
  if (code == 0) {
    stage = LAYOUT_ERR_CLOSING;
    for (size_t j = 0; j < above_.size() && code == 0; ++j) {
      const int32_t c = above_[j].comp;
      if (open_[c].live) code = finish(c);
    }
  }
  if (code != 0) {
    if (code != LAYOUT_ERR_LINKING && code != LAYOUT_ERR_CLOSING) layout_error(code);
    layout_error(code == LAYOUT_ERR_LINKING || code == LAYOUT_ERR_CLOSING ? code : stage);
    return nullptr;
  }
  RecordPool *out = result_;
  result_ = nullptr;
  if (out_runs != nullptr) {
    *out_runs = runs_;
    runs_ = nullptr;
  }
  return out;
}

}  // namespace

extern "C" {

RecordPool *zone_components(const AnalysisContext *context, int colour, int border, const ImageRecord *page,
                            const ZoneRecord *zone, const RecordPool *edges, const ImageRecord *mask,
                            RecordPool32 **out_runs) {
  if (out_runs != nullptr) *out_runs = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page == nullptr ||
      (page->rows == nullptr && page->height != 0) || page->width > 8 * page->stride || zone == nullptr ||
      edges == nullptr || (colour != 0 && colour != 1)) {
    return nullptr;
  }
  if (mask != nullptr && ((context->settings->reduction != 4 && context->settings->reduction != 8) ||
                          (mask->rows == nullptr && mask->height != 0) || mask->width > 8 * mask->stride)) {
    return nullptr;
  }
  Finder finder(context, colour, border, page, mask);
  return finder.run(zone, edges, out_runs);
}

RecordPool *area_rect_components(const AnalysisContext *context, int colour, int border, const ImageRecord *page,
                                 int left, int right, int top, int bottom, RecordPool32 **out_runs) {
  if (out_runs != nullptr) *out_runs = nullptr;
  if (context == nullptr || context->ops == nullptr || page == nullptr) return nullptr;
  RecordPool *edges = pool_create(context->ops, 2, sizeof(ZoneEdge));
  if (edges == nullptr) {
    layout_error(LAYOUT_ERR_POOL);
    return nullptr;
  }
  const int e0 = pool_take(edges, POOL_APPEND);
  const int e1 = e0 >= 0 ? pool_take(edges, POOL_APPEND) : -1;
  if (e1 < 0) {
    pool_free(edges);
    layout_error(LAYOUT_ERR_RECORD);
    return nullptr;
  }
  ZoneRecord zone{};
  zone.left = clamp16(left);
  zone.right = clamp16(right);
  zone.top = clamp16(top);
  zone.bottom = clamp16(bottom);
  zone.first_edge = static_cast<int16_t>(e0);
  zone.last_edge = static_cast<int16_t>(e1);
  zone.first_row_edge = zone.last_row_edge = zone.edge_cursor = -1;
  zone.edge_count = 2;
  zone.first_line = -1;
  ZoneEdge *a = rec<ZoneEdge>(edges, e0);
  *a = ZoneEdge{a->prev, a->next, clamp16(left), clamp16(right), clamp16(top), 0, 0, static_cast<int16_t>(e1), -1};
  ZoneEdge *b = rec<ZoneEdge>(edges, e1);
  *b = ZoneEdge{b->prev, b->next, clamp16(right), clamp16(left), clamp16(bottom), 0, 0, -1, -1};
  RecordPool *found = zone_components(context, colour, border, page, &zone, edges, nullptr, out_runs);
  pool_free(edges);
  if (found == nullptr) layout_error(LAYOUT_ERR_COMPONENTS);
  return found;
}

void component_paint_runs(int colour, ImageRecord *image, int32_t first_run, const RecordPool32 *runs) {
  if (image == nullptr || image->rows == nullptr || runs == nullptr) return;
  int32_t guard = pool32_count(runs);
  const int max_x = std::min<int>(image->width, 8 * image->stride);
  for (int32_t r = first_run; r >= 0 && guard-- > 0;) {
    const AreaRun *run = static_cast<const AreaRun *>(pool32_record(runs, r));
    if (run->row >= 0 && run->row < image->height) {
      const int s = std::max<int>(run->start, 0), e = std::min<int>(run->end, max_x);
      if (e > s) fill_bit_span(image->rows + static_cast<size_t>(run->row) * image->stride, s, e - s, colour == 0 ? 1 : 0);
    }
    r = run->next_run;
  }
}

}  // extern "C"
