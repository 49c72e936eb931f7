/*
 * components.cpp: connected components of one colour in a rectangle of a bilevel image.
 *
 *   find_components, erase_small_components
 *
 * Notes
 *  1. Records. A ComponentRun is one run of a row. A RunChain is a set of runs joined through
 *     first overlaps: a run that overlaps runs of the row above joins the chain of the first of
 *     them. An OpenComponent owns a list of chains and keeps the box and pixel count. Runs of two
 *     rows overlap when previous end >= current start and current end >= previous start (ends
 *     exclusive), so diagonal contact connects.
 *  2. Merging. When a run overlaps runs of two components, the second component's chain list is
 *     appended to the first one's and every moved chain is pointed at the survivor; runs are
 *     never renumbered. The component keeps its last chain so that appending is one step.
 *  3. Closing, after every row r: a component whose bottom is at most r got no run in row r and
 *     is finished; the callback decides whether its runs are painted over and whether its box is
 *     recorded. A component still open that the callback already records can never be erased:
 *     its runs are released at once, its chains that got a run in row r are kept empty (the next
 *     row links to them) and its other chains are released. Memory thus follows the components
 *     that may still be erased, not the image.
 *  4. Every pool record address is fetched again after a take from the same pool, which may
 *     move the pool's storage.
 */
#include "imaging/components.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "imaging/imaging_error.h"

namespace {

struct ComponentRun {
  int16_t prev, next;
  int16_t start, end, row;
  int16_t chain;
  int16_t next_run;
};

struct RunChain {
  int16_t prev, next;
  int16_t last_row;  // last row + 1
  int16_t component;
  int16_t next_chain;
  int16_t first_run, last_run;
  int16_t run_count;
};

struct OpenComponent {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int32_t pixel_count;
  int16_t first_chain, chain_count;
  int16_t last_chain;
};

constexpr int kMaxCoordinate = 32767;

void report(int code) { imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, code); }

/* Destroys a pool; a pool left without storage by a failed growth is freed block by block. */
void release_pool(RecordPool *pool) {
  if (pool == nullptr || pool_destroy(pool) == 0) return;
  MemCallbacks ops = pool->ops;
  MemBlock header = pool->self;
  if (pool->storage_block != nullptr) ops.free(&pool->storage_block);
  ops.unlock(&header);
  ops.free(&header);
}

class Finder {
 public:
  Finder(const MemCallbacks *ops, unsigned char *rows, int stride, int x0, int x1, int y0, int y1,
         int colour, ComponentCallback callback, void *user, bool record)
      : ops_(ops), rows_(rows), stride_(stride), x0_(x0), x1_(x1), y0_(y0), y1_(y1),
        colour_(colour), callback_(callback), user_(user), record_(record) {}

  ~Finder() {
    destroy_work();
    release_pool(boxes_);
  }

  /* Runs the whole search; false after an error report. */
  bool run() {
    if (!make_work()) return false;
    for (int y = y0_; y < y1_; ++y) {
      if (!link_row(y)) {
        report(IMAGING_ERR_LINKING);
        return false;
      }
      if (!close(y)) {
        report(IMAGING_ERR_CLOSING);
        return false;
      }
      std::swap(cur_, prev_);
      std::swap(cur_chain_, prev_chain_);
      std::swap(ncur_, nprev_);
    }
    if (!close(y1_)) {
      report(IMAGING_ERR_CLOSING);
      return false;
    }
    return true;
  }

  RecordPool *take_boxes() {
    RecordPool *b = boxes_;
    boxes_ = nullptr;
    return b;
  }

 private:
  ComponentRun &run_at(int i) { return *static_cast<ComponentRun *>(pool_record(runs_, i)); }
  RunChain &chain_at(int i) { return *static_cast<RunChain *>(pool_record(chains_, i)); }
  OpenComponent &comp_at(int i) { return *static_cast<OpenComponent *>(pool_record(comps_, i)); }

  bool make_work() {
    const int width = x1_ - x0_;
    // Two run tables (current and previous row) of width + 2 positions and two chain tables of
    // one entry per run.
    const size_t positions = static_cast<size_t>(width) + 2;
    const size_t bytes = 2 * positions * sizeof(int32_t) + 2 * (positions / 2 + 1) * sizeof(int16_t);
    work_ = handle_alloc(ops_, bytes);
    if (work_ == nullptr) {
      report(IMAGING_ERR_MEMORY);
      return false;
    }
    auto *p = static_cast<unsigned char *>(work_);
    cur_ = reinterpret_cast<int32_t *>(p);
    prev_ = cur_ + positions;
    cur_chain_ = reinterpret_cast<int16_t *>(prev_ + positions);
    prev_chain_ = cur_chain_ + positions / 2 + 1;
    runs_ = pool_create(ops_, 256, sizeof(ComponentRun));
    chains_ = runs_ ? pool_create(ops_, 256, sizeof(RunChain)) : nullptr;
    comps_ = chains_ ? pool_create(ops_, 256, sizeof(OpenComponent)) : nullptr;
    boxes_ = comps_ && record_ ? pool_create(ops_, 1024, sizeof(ComponentBox)) : nullptr;
    if (comps_ == nullptr || (record_ && boxes_ == nullptr)) {
      report(IMAGING_ERR_POOL);
      return false;
    }
    return true;
  }

  void destroy_work() {
    release_pool(comps_);
    release_pool(chains_);
    release_pool(runs_);
    if (work_ != nullptr) handle_free(ops_, work_);
    comps_ = chains_ = runs_ = nullptr;
    work_ = nullptr;
  }

  /* Takes a record at the end of a pool's order; -1 after reporting IMAGING_ERR_RECORD. */
  int take(RecordPool *pool, int position = POOL_APPEND) {
    const int i = pool_take(pool, position);
    if (i < 0) report(IMAGING_ERR_RECORD);
    return i;
  }

  /* Links the runs of row y to the runs of the row above (notes 1 and 2). */
  bool link_row(int y) {
    const unsigned char *row = rows_ + static_cast<ptrdiff_t>(y) * stride_;
    const int count = bit_row_runs(colour_, row, x0_, x1_ - x0_, cur_);
    ncur_ = count / 2;
    int j = 0;
    for (int i = 0; i < ncur_; ++i) {
      const int s = cur_[2 * i];
      const int e = cur_[2 * i + 1];
      const int ri = take(runs_);
      if (ri < 0) return false;
      {
        ComponentRun &r = run_at(ri);
        r.start = static_cast<int16_t>(s);
        r.end = static_cast<int16_t>(e);
        r.row = static_cast<int16_t>(y);
        r.chain = -1;
        r.next_run = -1;
      }
      while (j < nprev_ && prev_[2 * j + 1] < s) ++j;
      int chain = -1;
      int comp = -1;
      for (int k = j; k < nprev_ && prev_[2 * k] <= e; ++k) {
        const int pc = prev_chain_[k];
        if (chain < 0) {
          chain = pc;
          append_run(chain, ri);
          comp = chain_at(chain).component;
          OpenComponent &c = comp_at(comp);
          if (s < c.left) c.left = static_cast<int16_t>(s);
          if (e > c.right) c.right = static_cast<int16_t>(e);
          c.bottom = static_cast<int16_t>(y + 1);
          c.pixel_count += e - s;
        } else {
          const int other = chain_at(pc).component;
          if (other != comp) merge(comp, other);
        }
        j = k;
      }
      if (chain < 0) {
        chain = take(chains_);
        if (chain < 0) return false;
        comp = take(comps_);
        if (comp < 0) return false;
        RunChain &ch = chain_at(chain);
        ch.last_row = static_cast<int16_t>(y + 1);
        ch.component = static_cast<int16_t>(comp);
        ch.next_chain = -1;
        ch.first_run = ch.last_run = static_cast<int16_t>(ri);
        ch.run_count = 1;
        OpenComponent &c = comp_at(comp);
        c.left = static_cast<int16_t>(s);
        c.right = static_cast<int16_t>(e);
        c.top = static_cast<int16_t>(y);
        c.bottom = static_cast<int16_t>(y + 1);
        c.pixel_count = e - s;
        c.first_chain = c.last_chain = static_cast<int16_t>(chain);
        c.chain_count = 1;
      }
      run_at(ri).chain = static_cast<int16_t>(chain);
      cur_chain_[i] = static_cast<int16_t>(chain);
    }
    return true;
  }

  void append_run(int chain, int ri) {
    RunChain &ch = chain_at(chain);
    if (ch.last_run >= 0) {
      run_at(ch.last_run).next_run = static_cast<int16_t>(ri);
    } else {
      ch.first_run = static_cast<int16_t>(ri);
    }
    ch.last_run = static_cast<int16_t>(ri);
    ++ch.run_count;
    ch.last_row = static_cast<int16_t>(run_at(ri).row + 1);
  }

  /* Merges component `gone` into `keep` (note 2). */
  void merge(int keep, int gone) {
    OpenComponent &k = comp_at(keep);
    const OpenComponent g = comp_at(gone);
    if (g.left < k.left) k.left = g.left;
    if (g.right > k.right) k.right = g.right;
    if (g.top < k.top) k.top = g.top;
    if (g.bottom > k.bottom) k.bottom = g.bottom;
    k.pixel_count += g.pixel_count;
    k.chain_count = static_cast<int16_t>(k.chain_count + g.chain_count);
    for (int c = g.first_chain; c >= 0; c = chain_at(c).next_chain) chain_at(c).component = static_cast<int16_t>(keep);
    if (g.first_chain >= 0) {
      if (k.last_chain >= 0) {
        chain_at(k.last_chain).next_chain = g.first_chain;
      } else {
        k.first_chain = g.first_chain;
      }
      k.last_chain = g.last_chain;
    }
    pool_unlink(comps_, gone);
  }

  void release_runs(RunChain &ch, bool erase) {
    for (int r = ch.first_run; r >= 0;) {
      const ComponentRun run = run_at(r);
      if (erase) {
        unsigned char *row = rows_ + static_cast<ptrdiff_t>(run.row) * stride_;
        fill_bit_span(row, run.start, run.end - run.start, colour_ == 0 ? 0 : 1);
      }
      pool_unlink(runs_, r);
      r = run.next_run;
    }
    ch.first_run = ch.last_run = -1;
    ch.run_count = 0;
  }

  /* Closing step after row r (note 3). */
  bool close(int r) {
    for (int ci = pool_first(comps_); ci >= 0;) {
      const int next = pool_next(comps_, ci);
      const OpenComponent c = comp_at(ci);
      const int answer = callback_(user_, c.left, c.right, c.top, c.bottom, c.pixel_count);
      if (c.bottom <= r) {
        for (int ch = c.first_chain; ch >= 0;) {
          RunChain &chain = chain_at(ch);
          const int after = chain.next_chain;
          release_runs(chain, answer == COMPONENT_ERASE);
          pool_unlink(chains_, ch);
          ch = after;
        }
        pool_unlink(comps_, ci);
        if (answer == COMPONENT_RECORD && record_ && recorded_ < COMPONENT_BOX_LIMIT) {
          const int bi = take(boxes_, POOL_HEAD);
          if (bi < 0) return false;
          ComponentBox &b = *static_cast<ComponentBox *>(pool_record(boxes_, bi));
          b.left = c.left;
          b.right = c.right;
          b.top = c.top;
          b.bottom = c.bottom;
          ++recorded_;
        }
      } else if (answer == COMPONENT_RECORD) {
        int first = -1, last = -1, count = 0;
        for (int ch = c.first_chain; ch >= 0;) {
          RunChain &chain = chain_at(ch);
          const int after = chain.next_chain;
          release_runs(chain, false);
          if (chain.last_row == r + 1) {
            chain.next_chain = -1;
            if (last >= 0) chain_at(last).next_chain = static_cast<int16_t>(ch); else first = ch;
            last = ch;
            ++count;
          } else {
            pool_unlink(chains_, ch);
          }
          ch = after;
        }
        OpenComponent &open = comp_at(ci);
        open.first_chain = static_cast<int16_t>(first);
        open.last_chain = static_cast<int16_t>(last);
        open.chain_count = static_cast<int16_t>(count);
      }
      ci = next;
    }
    return true;
  }

  const MemCallbacks *ops_;
  unsigned char *rows_;
  ptrdiff_t stride_;
  int x0_, x1_, y0_, y1_;
  int colour_;
  ComponentCallback callback_;
  void *user_;
  bool record_;

  void *work_ = nullptr;
  int32_t *cur_ = nullptr, *prev_ = nullptr;
  int16_t *cur_chain_ = nullptr, *prev_chain_ = nullptr;
  int ncur_ = 0, nprev_ = 0;
  RecordPool *runs_ = nullptr, *chains_ = nullptr, *comps_ = nullptr, *boxes_ = nullptr;
  int recorded_ = 0;
};

bool args_ok(const MemCallbacks *ops, const unsigned char *rows, int stride, int x0, int x1, int y0,
             int y1, ComponentCallback callback) {
  if (ops == nullptr || rows == nullptr || callback == nullptr || stride <= 0) return false;
  if (x0 < 0 || y0 < 0 || x1 > kMaxCoordinate || y1 > kMaxCoordinate) return false;
  if (x1 > x0 && static_cast<int64_t>(x1) > static_cast<int64_t>(stride) * 8) return false;
  return true;
}

int erase_at_most(void *user, int, int, int, int, int pixel_count) {
  return pixel_count <= *static_cast<const int *>(user) ? COMPONENT_ERASE : COMPONENT_RECORD;
}

}  // namespace

extern "C" {

RecordPool *find_components(const MemCallbacks *ops, unsigned char *rows, int stride, int x0, int x1,
                            int y0, int y1, int colour, ComponentCallback callback, void *user) {
  if (!args_ok(ops, rows, stride, x0, x1, y0, y1, callback)) return nullptr;
  if (x1 < x0) x1 = x0;
  if (y1 < y0) y1 = y0;
  Finder finder(ops, rows, stride, x0, x1, y0, y1, colour ? 1 : 0, callback, user, true);
  if (x1 == x0) {
    // Nothing to scan: an empty result pool.
    RecordPool *boxes = pool_create(ops, 1024, sizeof(ComponentBox));
    if (boxes == nullptr) report(IMAGING_ERR_POOL);
    return boxes;
  }
  if (!finder.run()) return nullptr;
  return finder.take_boxes();
}

int erase_small_components(const MemCallbacks *ops, int threshold, int colour, const ImageRecord *image) {
  if (image == nullptr) return -1;
  const int width = image->width;
  const int height = image->height;
  if (!args_ok(ops, image->rows, image->stride, 0, width, 0, height, erase_at_most)) return -1;
  if (width == 0 || height == 0) return 0;
  Finder finder(ops, image->rows, image->stride, 0, width, 0, height, colour ? 1 : 0, erase_at_most,
                &threshold, false);
  return finder.run() ? 0 : -1;
}

}  // extern "C"
