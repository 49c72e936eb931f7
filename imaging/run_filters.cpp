/*
 * run_filters.cpp: run filters over a rectangle of a bilevel bitmap.
 *
 *   row members       smear_rows, smear_runs_horizontal, erode_rows, remove_short_runs_rows,
 *                     remove_long_runs_rows
 *   column members    smear_columns, smear_runs_vertical, erode_columns,
 *                     remove_short_runs_columns, remove_long_runs_columns
 *   diagonal members  smear_diagonal_rising, smear_diagonal_falling
 *
 * Notes
 *  1. Row members take the black runs of each row (bit_row_runs) before changing it, so a change
 *     never feeds back into the measure of the same row.
 *  2. Column members keep one state per column: the row at which the run being measured began,
 *     or -1 while the column is in the other colour. Row y0 seeds the states from its black
 *     runs; every later row is XORed with the row above, and only the pixels that changed colour
 *     (the runs of the difference row) touch a state. Every change made while row y is read lies
 *     in rows above y, so the transitions read later are those of the image as it came in.
 *  3. Gap filling uses the state y0 for a white run that began at the rectangle's first row: such
 *     a run touches the edge and is never filled.
 *  4. Diagonal members do the same along the diagonals: row y is compared with the row above
 *     shifted by one pixel ((x + 1, y - 1) for the rising diagonal x + y = c, (x - 1, y - 1) for
 *     the falling one x - y = c), with one state per diagonal. The neighbour that lies beside the
 *     rectangle counts as white: a diagonal that enters the rectangle through its side starts
 *     like a column at the first row, in a white run touching the edge.
 *  5. The work memory (run list, states, difference and shifted rows) is one block from the
 *     caller's memory services, taken before anything is changed.
 */
#include "imaging/run_filters.h"

#include <cstdint>
#include <cstring>

#include "imaging/bilevel.h"
#include "imaging/imaging_error.h"
#include "imaging/record_pool.h"

namespace {

struct Rect {
  unsigned char *bitmap;
  int64_t stride;
  int x0, x1, y0, y1;
  unsigned char *row(int64_t y) const { return bitmap + y * stride; }
  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
};

/* -1: bad arguments; 0: nothing to do; 1: go on. */
int check_args(const MemCallbacks *ops, int n, const unsigned char *bitmap, int stride, int x0,
               int x1, int y0, int y1) {
  if (ops == nullptr || bitmap == nullptr || n < 0 || stride <= 0 || x0 < 0 || y0 < 0) return -1;
  if (x0 >= x1 || y0 >= y1) return 0;
  if (static_cast<int64_t>(x1) > static_cast<int64_t>(stride) * 8) return -1;
  return 1;
}

/* The work block of one call (note 5). */
class Work {
 public:
  Work(const MemCallbacks *ops, size_t bytes) : ops_(ops) { block_ = handle_alloc(ops, bytes); }
  ~Work() {
    if (block_ != nullptr) handle_free(ops_, block_);
  }
  Work(const Work &) = delete;
  Work &operator=(const Work &) = delete;
  bool ok() const { return block_ != nullptr; }
  unsigned char *bytes() const { return static_cast<unsigned char *>(block_); }

 private:
  const MemCallbacks *ops_;
  void *block_;
};

int memory_failure() {
  imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY);
  return -1;
}

inline bool pixel(const unsigned char *row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void set_pixel(unsigned char *row, int64_t x) {
  row[x >> 3] = static_cast<unsigned char>(row[x >> 3] | (0x80u >> (x & 7)));
}
inline void clear_pixel(unsigned char *row, int64_t x) {
  row[x >> 3] = static_cast<unsigned char>(row[x >> 3] & ~(0x80u >> (x & 7)));
}

/* Row members (note 1): `op(row, runs, pairs)` with the black runs of the row. */
template <typename Op>
int row_filter(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
               int y0, int y1, Op op) {
  const int c = check_args(ops, n, bitmap, stride, x0, x1, y0, y1);
  if (c <= 0) return c;
  const Rect r{bitmap, stride, x0, x1, y0, y1};
  Work work(ops, (static_cast<size_t>(r.width()) + 2) * sizeof(int32_t));
  if (!work.ok()) return memory_failure();
  auto *runs = reinterpret_cast<int32_t *>(work.bytes());
  for (int y = y0; y < y1; ++y) {
    unsigned char *row = r.row(y);
    const int count = bit_row_runs(0, row, x0, r.width(), runs);
    op(row, runs, count / 2);
  }
  return 0;
}

/*
 * Column and diagonal members (notes 2 to 4). The member supplies:
 *   seed(state&)                       state of a line at the rectangle's first row when white
 *   seed_black(state&, y0)             state of a line black at the first row
 *   change(state&, line, y, black)     a pixel of the line changed colour at row y
 *   finish(state&, line)               after the last row
 * Lines are columns (kind 0), rising diagonals (kind 1) or falling diagonals (kind 2); the member
 * paints through `paint(line, from_row, to_row, value)`, which the walker provides.
 */
enum class Walk { kColumns, kRising, kFalling };

template <typename Member>
int line_filter(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
                int y0, int y1, Walk walk, Member member) {
  const int c = check_args(ops, n, bitmap, stride, x0, x1, y0, y1);
  if (c <= 0) return c;
  const Rect r{bitmap, stride, x0, x1, y0, y1};
  const int64_t w = r.width();
  const int64_t h = r.height();
  const int64_t lines = walk == Walk::kColumns ? w : w + h - 1;
  const size_t run_bytes = (static_cast<size_t>(w) + 2) * sizeof(int32_t);
  const size_t state_bytes = static_cast<size_t>(lines) * sizeof(int32_t);
  const size_t row_bytes = static_cast<size_t>(stride);
  Work work(ops, run_bytes + state_bytes + 2 * row_bytes);
  if (!work.ok()) return memory_failure();
  auto *runs = reinterpret_cast<int32_t *>(work.bytes());
  auto *state = reinterpret_cast<int32_t *>(work.bytes() + run_bytes);
  unsigned char *diff = work.bytes() + run_bytes + state_bytes;
  unsigned char *shifted = diff + row_bytes;

  // Line number of pixel (x, y), and the pixel of a line at row y.
  auto line_of = [&](int64_t x, int64_t y) -> int64_t {
    switch (walk) {
      case Walk::kColumns: return x - x0;
      case Walk::kRising: return (x - x0) + (y - y0);
      case Walk::kFalling: return (x - x0) - (y - y0) + (h - 1);
    }
    return 0;
  };
  auto x_of = [&](int64_t line, int64_t y) -> int64_t {
    switch (walk) {
      case Walk::kColumns: return x0 + line;
      case Walk::kRising: return x0 + line - (y - y0);
      case Walk::kFalling: return x0 + line + (y - y0) - (h - 1);
    }
    return 0;
  };
  auto paint = [&](int64_t line, int64_t from, int64_t to, bool black) {
    for (int64_t y = from; y < to; ++y) {
      const int64_t x = x_of(line, y);
      if (black) set_pixel(r.row(y), x); else clear_pixel(r.row(y), x);
    }
  };

  for (int64_t i = 0; i < lines; ++i) member.seed(state[i]);
  {
    const int count = bit_row_runs(0, r.row(y0), x0, static_cast<int>(w), runs);
    for (int p = 0; p + 1 < count; p += 2) {
      for (int64_t x = runs[p]; x < runs[p + 1]; ++x) member.seed_black(state[line_of(x, y0)], y0);
    }
  }

  const int64_t b0 = x0 >> 3;
  const int64_t b1 = (x1 - 1) >> 3;
  for (int64_t y = y0 + 1; y < y1; ++y) {
    const unsigned char *cur = r.row(y);
    const unsigned char *above = r.row(y - 1);
    const unsigned char *cmp = above;
    if (walk == Walk::kRising) {
      // shifted bit x = pixel (x + 1, y - 1); pixel x1 lies beside the rectangle: white.
      for (int64_t b = b0; b <= b1; ++b) {
        const unsigned next = b + 1 < stride ? above[b + 1] >> 7 : 0u;
        shifted[b] = static_cast<unsigned char>((above[b] << 1) | next);
      }
      clear_pixel(shifted, x1 - 1);
      cmp = shifted;
    } else if (walk == Walk::kFalling) {
      // shifted bit x = pixel (x - 1, y - 1); pixel x0 - 1 lies beside the rectangle: white.
      for (int64_t b = b0; b <= b1; ++b) {
        const unsigned prev = b > 0 ? (above[b - 1] & 1u) << 7 : 0u;
        shifted[b] = static_cast<unsigned char>((above[b] >> 1) | prev);
      }
      clear_pixel(shifted, x0);
      cmp = shifted;
    }
    for (int64_t b = b0; b <= b1; ++b) diff[b] = static_cast<unsigned char>(cur[b] ^ cmp[b]);
    const int count = bit_row_runs(0, diff, x0, static_cast<int>(w), runs);
    for (int p = 0; p + 1 < count; p += 2) {
      for (int64_t x = runs[p]; x < runs[p + 1]; ++x) {
        const int64_t line = line_of(x, y);
        member.change(state[line], line, y, pixel(cur, x), paint);
      }
    }
  }
  for (int64_t i = 0; i < lines; ++i) member.finish(state[i], i, paint);
  return 0;
}

/* Gap filling along columns or diagonals (note 3). */
struct GapFill {
  int n, y0;
  void seed(int32_t &s) const { s = y0; }
  void seed_black(int32_t &s, int) const { s = -1; }
  template <typename P>
  void change(int32_t &s, int64_t line, int64_t y, bool black, P &paint) const {
    if (black) {
      if (s >= 0 && s != y0 && y - s < n) paint(line, s, y, true);
      s = -1;
    } else {
      s = static_cast<int32_t>(y);
    }
  }
  template <typename P>
  void finish(int32_t &, int64_t, P &) const {}
};

/* Dilation along columns. */
struct ColumnDilate {
  int n, y0, y1;
  void seed(int32_t &s) const { s = y0; }
  void seed_black(int32_t &s, int) const { s = -1; }
  template <typename P>
  void change(int32_t &s, int64_t line, int64_t y, bool black, P &paint) const {
    if (black) {
      if (s >= 0) {
        if (s > y0) paint(line, s, s + n < y ? s + n : y, true);
        paint(line, y - n > s ? y - n : s, y, true);
      }
      s = -1;
    } else {
      s = static_cast<int32_t>(y);
    }
  }
  template <typename P>
  void finish(int32_t &s, int64_t line, P &paint) const {
    if (s > y0) paint(line, s, s + n < y1 ? s + n : y1, true);
  }
};

/* Black-run measures along columns: erosion and the two droppings. */
enum class RunOp { kErode, kDropShort, kDropLong };

struct ColumnRuns {
  int n, y1;
  RunOp op;
  void seed(int32_t &s) const { s = -1; }
  void seed_black(int32_t &s, int y0) const { s = y0; }
  template <typename P>
  void end_run(int64_t line, int64_t s, int64_t e, P &paint) const {
    const int64_t len = e - s;
    switch (op) {
      case RunOp::kErode:
        if (s + n < e - n) {
          paint(line, s, s + n, false);
          paint(line, e - n, e, false);
        } else {
          paint(line, s, e, false);
        }
        break;
      case RunOp::kDropShort:
        if (len < n) paint(line, s, e, false);
        break;
      case RunOp::kDropLong:
        if (len > n) paint(line, s, e, false);
        break;
    }
  }
  template <typename P>
  void change(int32_t &s, int64_t line, int64_t y, bool black, P &paint) const {
    if (black) {
      s = static_cast<int32_t>(y);
    } else {
      if (s >= 0) end_run(line, s, y, paint);
      s = -1;
    }
  }
  template <typename P>
  void finish(int32_t &s, int64_t line, P &paint) const {
    if (s >= 0) end_run(line, s, y1, paint);
  }
};

void fill(unsigned char *row, int64_t from, int64_t to, int value) {
  if (to > from) fill_bit_span(row, static_cast<int>(from), static_cast<int>(to - from), value);
}

}  // namespace

extern "C" {

int smear_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
               int y0, int y1) {
  return row_filter(ops, n, bitmap, stride, x0, x1, y0, y1,
                    [n](unsigned char *row, const int32_t *runs, int pairs) {
                      for (int i = 0; i + 1 < pairs; ++i) {
                        const int64_t gap_start = runs[2 * i + 1];
                        const int64_t gap_end = runs[2 * i + 2];
                        if (gap_end - gap_start < n) fill(row, gap_start, gap_end, 1);
                      }
                    });
}

int smear_runs_horizontal(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                          int x1, int y0, int y1) {
  return row_filter(ops, n, bitmap, stride, x0, x1, y0, y1,
                    [n, x0, x1](unsigned char *row, const int32_t *runs, int pairs) {
                      for (int i = 0; i < pairs; ++i) {
                        const int64_t s = runs[2 * i] - static_cast<int64_t>(n);
                        const int64_t e = runs[2 * i + 1] + static_cast<int64_t>(n);
                        fill(row, s > x0 ? s : x0, e < x1 ? e : x1, 1);
                      }
                    });
}

int erode_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
               int y0, int y1) {
  return row_filter(ops, n, bitmap, stride, x0, x1, y0, y1,
                    [n](unsigned char *row, const int32_t *runs, int pairs) {
                      for (int i = 0; i < pairs; ++i) {
                        const int64_t s = runs[2 * i];
                        const int64_t e = runs[2 * i + 1];
                        if (e - s > 2 * static_cast<int64_t>(n)) {
                          fill(row, s, s + n, 0);
                          fill(row, e - n, e, 0);
                        } else {
                          fill(row, s, e, 0);
                        }
                      }
                    });
}

int remove_short_runs_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                           int x1, int y0, int y1) {
  return row_filter(ops, n, bitmap, stride, x0, x1, y0, y1,
                    [n](unsigned char *row, const int32_t *runs, int pairs) {
                      for (int i = 0; i < pairs; ++i) {
                        if (runs[2 * i + 1] - runs[2 * i] < n) fill(row, runs[2 * i], runs[2 * i + 1], 0);
                      }
                    });
}

int remove_long_runs_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                          int x1, int y0, int y1) {
  return row_filter(ops, n, bitmap, stride, x0, x1, y0, y1,
                    [n](unsigned char *row, const int32_t *runs, int pairs) {
                      for (int i = 0; i < pairs; ++i) {
                        if (runs[2 * i + 1] - runs[2 * i] > n) fill(row, runs[2 * i], runs[2 * i + 1], 0);
                      }
                    });
}

int smear_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
                  int y0, int y1) {
  return line_filter(ops, n, bitmap, stride, x0, x1, y0, y1, Walk::kColumns, GapFill{n, y0});
}

int smear_diagonal_rising(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                          int x1, int y0, int y1) {
  return line_filter(ops, n, bitmap, stride, x0, x1, y0, y1, Walk::kRising, GapFill{n, y0});
}

int smear_diagonal_falling(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                           int x1, int y0, int y1) {
  return line_filter(ops, n, bitmap, stride, x0, x1, y0, y1, Walk::kFalling, GapFill{n, y0});
}

int smear_runs_vertical(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                        int x1, int y0, int y1) {
  return line_filter(ops, n, bitmap, stride, x0, x1, y0, y1, Walk::kColumns, ColumnDilate{n, y0, y1});
}

int erode_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
                  int y0, int y1) {
  return line_filter(ops, n, bitmap, stride, x0, x1, y0, y1, Walk::kColumns,
                     ColumnRuns{n, y1, RunOp::kErode});
}

int remove_short_runs_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride,
                              int x0, int x1, int y0, int y1) {
  return line_filter(ops, n, bitmap, stride, x0, x1, y0, y1, Walk::kColumns,
                     ColumnRuns{n, y1, RunOp::kDropShort});
}

int remove_long_runs_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride,
                             int x0, int x1, int y0, int y1) {
  return line_filter(ops, n, bitmap, stride, x0, x1, y0, y1, Walk::kColumns,
                     ColumnRuns{n, y1, RunOp::kDropLong});
}

}  // extern "C"
