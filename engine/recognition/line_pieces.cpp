/*
 * line_pieces.cpp: the pieces of a text line, word cuts and the slant of a word.
 *
 *   line_pixel, row_runs                          reading the line image
 *   line_pieces                                   runs, propagation, pieces, merges, specks, gaps
 *   piece_gap, pieces_merge_for_pitch, pieces_drop_pixel_specks, pieces_give_top_fragments,
 *   pieces_gap_past_tails
 *   word_slant, word_make_cuts
 *   slant_table, shear_row_shifts, row_first_black, row_end_black, shift_rows, slant_shear
 *
 * Notes
 *  1. Runs are found a word at a time: the word holding pixel x (words are stored right to left,
 *     the leftmost pixel of a word in its top bit) is shifted so that x is its top bit, and the
 *     leading bits of the run's colour are counted, so that a long white stretch costs one step
 *     for every 32 pixels.
 *  2. line_pieces works in a run store of its own (growable block, 512 runs at a time). Every row
 *     keeps its runs as a chain from left to right. Propagation makes every run of a row overlap
 *     exactly one run of the row below: either a run that was already there (runs below that the
 *     same run above overlaps are absorbed into the first of them) or a copy inserted under it.
 *     So every chain of runs reaches the last row, and the pieces can be built from the last row
 *     upwards; runs of one row that share the run below are joined into one, so that a piece has
 *     exactly one run in every row from its top down to the last row.
 *  3. A row of a piece without ink (above its top, or below its bottom where only propagated
 *     copies stand) holds the piece's middle column in both borders. The speck test counts only
 *     the rows that hold ink, so that a single pixel is a speck wherever it lies in the line.
 *  4. Merging a piece T into a piece Q (forward, backward and pitch merges) takes T's borders in
 *     the rows where T has ink: the wider of the two where both have ink, T's own where only T
 *     has; the box and the ink rows of Q grow to hold T.
 *  5. In light print an f's hook breaks off at its top and stands over the left edge of the next
 *     letter; the copy of its middle column that the propagation carries down meets that letter's
 *     side, and the hook becomes the top of the letter's piece: the f alone reads t, and the
 *     letter with a hook on it reads poorly ("felt" read "fiat"). pieces_give_top_fragments,
 *     called by the line recogniser after line_pieces (the data builder counts a glyph's pieces
 *     with line_pieces alone), hands such a top back to the piece before it. The top is the
 *     piece's rows down to its first row without ink inside its borders; the letter's ink starts
 *     again below, at least three times the top's height tall; the letter is at least a quarter
 *     of the piece's height wide (an i's stem is narrower: a dot just left of it stays); the top
 *     starts left of the letter's ink (an i's dot stands inside the serif at its stem's foot, also
 *     when the i touches the letter after it: "Fishing" read "Fibbing" without this test) and its
 *     middle lies left of the letter's first quarter (a dot or a mark stands over the middle);
 *     and the piece before reaches the top's rows, starts above the top's last row, reaches
 *     below the piece's middle, and its ink in those rows ends within an eighth of the piece's
 *     height (2 pixels at least) of the top's first column.
 *     When the copy of the hook's middle column passes left of the letter, the hook stays a piece
 *     of its own, and the f alone reads r ("fourteen" read "rouneen"): such a piece, wholly above
 *     the next piece and meeting the same tests with the next piece as the letter, is joined to
 *     the piece before it.
 *  6. A j's tail runs back below the baseline under the white before the letter, and the gap
 *     measure (piece_gap), which grows both inks until they meet in any row, meets the tail first:
 *     the word space before a j came out as narrow as a letter's ("pour in just" read "pour
 *     injust", its gap 7 where the j's stem stands 13 away). pieces_gap_past_tails, called by the
 *     line recogniser after the f-hook step (the data builder's pieces stay as line_pieces makes
 *     them), measures the gap of a piece whose ink left of its body lies wholly below the
 *     baseline and reaches at least a fifth of the line's median piece height past it again, as
 *     if that ink were not there (taken back to the body's first column, the rows without ink
 *     holding the body's middle column), and keeps the larger gap. The body is the
 *     piece's ink above the baseline; the baseline's row is the median bottom of the pieces at
 *     least half the median piece's height tall. A g's lower bowl reaches less far; a tail under
 *     the letter itself (a y, a p) is not in front of the body and changes nothing.
 */
#include "engine/recognition/line_pieces.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/interface/engine_error.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}


constexpr int kSlantTable[SLANT_MAX_DEGREES + 1] = {0, 1, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9, 9, 10, 11, 11, 12};

// ---- the run store -----------------------------------------------------------------------

struct Run {
  int16_t start, end;   // columns, end exclusive
  int16_t piece;        // the piece it belongs to
  int16_t link;         // the run it joins in the row below
  int16_t next;         // the next run of the same row
  int16_t up;           // the run of the row above that joins it
  int16_t propagated;   // made by the propagation (a copy of the run above)
};

class RunStore {
 public:
  explicit RunStore(const MemCallbacks *ops) : ops_(ops) {}
  ~RunStore() {
    if (runs_ != nullptr) handle_free(ops_, runs_);
  }
  RunStore(const RunStore &) = delete;
  RunStore &operator=(const RunStore &) = delete;

  // A new run; -1 when the store cannot grow (memory) or -2 when `limit` runs are in use.
  int add(int start, int end, bool propagated, int limit) {
    if (count_ >= limit) return -2;
    if (count_ == capacity_) {
      const int capacity = capacity_ + RUN_STORE_STEP;
      void *grown = runs_ == nullptr ? handle_alloc(ops_, sizeof(Run) * capacity)
                                     : handle_realloc(ops_, runs_, sizeof(Run) * capacity);
      if (grown == nullptr) return -1;
      runs_ = static_cast<Run *>(grown);
      capacity_ = capacity;
    }
    Run &r = runs_[count_];
    r.start = static_cast<int16_t>(start);
    r.end = static_cast<int16_t>(end);
    r.piece = r.link = r.next = r.up = -1;
    r.propagated = propagated ? 1 : 0;
    return count_++;
  }
  bool reserve_first() {
    runs_ = static_cast<Run *>(handle_alloc(ops_, sizeof(Run) * RUN_STORE_STEP));
    if (runs_ == nullptr) return false;
    capacity_ = RUN_STORE_STEP;
    return true;
  }
  Run &operator[](int i) { return runs_[i]; }
  int count() const { return count_; }

 private:
  const MemCallbacks *ops_;
  Run *runs_ = nullptr;
  int count_ = 0, capacity_ = 0;
};

LinePiece *piece_at(RecordPool *pool, int n) { return static_cast<LinePiece *>(pool_record(pool, n)); }

int middle(const LinePiece *p) { return (p->left + p->right) / 2; }

// Note 3: the rows outside the piece's ink hold its middle column.
void fill_empty_rows(LinePiece *p, int rows) {
  int16_t *lb = piece_left_border(p), *rb = piece_right_border(p, rows);
  const auto m = static_cast<int16_t>(middle(p));
  for (int i = 0; i < rows; ++i) {
    if (i < p->top || i >= p->bottom) lb[i] = rb[i] = m;
  }
}

// The gap measure of piece_gap between the left piece's right border `lr` and the right piece's
// left border `rl`.
int borders_gap(int rows, const int16_t *lr, const int16_t *rl) {
  int L[LINE_MAX_ROWS], R[LINE_MAX_ROWS], tmp[LINE_MAX_ROWS];
  int lo = 32767, hi = -32768;
  for (int i = 0; i < rows; ++i) {
    L[i] = lr[i];
    R[i] = rl[i];
    lo = std::min(lo, L[i]);
    hi = std::max(hi, R[i]);
  }
  auto touching = [&] {
    for (int i = 0; i < rows; ++i)
      if (L[i] >= R[i]) return true;
    return false;
  };
  // The gap closes by at least one column a step, so hi - lo + 2 steps always end it.
  int n = 0;
  for (int step = 0; step <= hi - lo + 2; ++step) {
    for (int i = 0; i < rows; ++i) {
      int v = L[i] + 1;
      if (i > 0) v = std::max(v, L[i - 1] + 1);
      if (i + 1 < rows) v = std::max(v, L[i + 1] + 1);
      tmp[i] = v;
    }
    std::memcpy(L, tmp, sizeof(int) * rows);
    if (touching()) return n + 1;
    n += 2;
    for (int i = 0; i < rows; ++i) {
      int v = R[i] - 1;
      if (i > 0) v = std::min(v, R[i - 1] - 1);
      if (i + 1 < rows) v = std::min(v, R[i + 1] - 1);
      tmp[i] = v;
    }
    std::memcpy(R, tmp, sizeof(int) * rows);
    if (touching()) return n;
  }
  return n;
}

// Note 4: T's ink rows into Q; Q's box and ink rows grow.
void absorb(LinePiece *q, LinePiece *t, int rows) {
  int16_t *ql = piece_left_border(q), *qr = piece_right_border(q, rows);
  const int16_t *tl = piece_left_border(t), *tr = piece_right_border(t, rows);
  for (int i = t->top; i < t->bottom && i < rows; ++i) {
    if (i >= q->top && i < q->bottom) {
      ql[i] = std::min(ql[i], tl[i]);
      qr[i] = std::max(qr[i], tr[i]);
    } else {
      ql[i] = tl[i];
      qr[i] = tr[i];
    }
  }
  q->left = std::min(q->left, t->left);
  q->right = std::max(q->right, t->right);
  q->top = std::min(q->top, t->top);
  q->bottom = std::max(q->bottom, t->bottom);
  fill_empty_rows(q, rows);
}

// A cut hint for Q when T starts low inside Q's height with a straight left edge.
void record_hint(LinePiece *q, LinePiece *t, int rows) {
  if (!(q->top < t->top && t->top < q->bottom)) return;
  if (!(q->bottom - q->top < 4 * (t->top - q->top))) return;
  if (t->right - t->left <= 2 || t->bottom - t->top <= 2) return;
  if (!(middle(q) < t->right)) return;
  const int16_t *tl = piece_left_border(t);
  for (int i = t->top; i < t->bottom && i < rows; ++i) {
    if (tl[i] != t->left) return;
  }
  q->hint_column = t->left;
  q->hint_row = t->top;
}

// Note 5: whether row r of the line holds ink between columns from and to (exclusive).
bool row_has_ink(const uint32_t *line_image, int words_per_row, int r, int from, int to) {
  const uint32_t *row = line_image + static_cast<size_t>(r) * words_per_row;
  for (int x = from; x < to; ++x)
    if (line_pixel(row, words_per_row, x) != 0) return true;
  return false;
}

// Note 5: whether a fragment (rows frag_top to frag_bottom, exclusive; columns frag_left to
// frag_right) hangs out over the left edge of a letter's ink (columns body_left to body_right) as
// a hook, and piece l's ink in the fragment's rows ends close enough before it for the hook to be
// l's. height is the letter's piece height the tests scale by.
bool hook_beside(const LinePiece *l, int rows, int frag_top, int frag_bottom, int frag_left, int frag_right,
                 int body_left, int body_right, int height) {
  // The hook hangs out left of the letter's ink. An i's dot stands over its stem, inside the
  // serif at the stem's foot, even when the i touches the letter after it; a lone i is narrower.
  if (frag_left >= body_left || 4 * (body_right - body_left) < height ||
      2 * (frag_left + frag_right) >= 4 * body_left + (body_right - body_left))
    return false;
  const int16_t *lr = piece_right_border(const_cast<LinePiece *>(l), rows);
  int l_right = -1;
  for (int i = std::max<int>(l->top, frag_top); i < frag_bottom && i < l->bottom; ++i)
    l_right = std::max<int>(l_right, lr[i]);
  return l_right >= 0 && frag_left - l_right <= std::max(2, height / 8);
}

// Note 5: a small fragment on top of piece p, held to its body only by the propagated copy of
// its middle, that hangs out over the body's left edge beside the top of the taller piece l
// before it, goes to l. True when it went.
bool give_top_fragment_left(LinePiece *l, LinePiece *p, const uint32_t *line_image, int rows, int words_per_row) {
  int16_t *pl = piece_left_border(p), *pr = piece_right_border(p, rows);
  const int height = p->bottom - p->top;
  if (height < 8 || l->top >= p->top + height / 2 || l->bottom <= p->top + height / 2) return false;
  // The top is at most a third of the piece's height: the search for its end stops there.
  int gap_top = p->top;
  const int top_limit = std::min<int>(p->bottom, p->top + height / 3 + 1);
  while (gap_top < top_limit && row_has_ink(line_image, words_per_row, gap_top, pl[gap_top], pr[gap_top])) ++gap_top;
  if (gap_top == p->top || gap_top >= top_limit || l->top >= gap_top) return false;
  int body_top = gap_top + 1;
  while (body_top < p->bottom && !row_has_ink(line_image, words_per_row, body_top, pl[body_top], pr[body_top]))
    ++body_top;
  if (body_top >= p->bottom || 3 * (gap_top - p->top) > p->bottom - body_top) return false;
  int frag_left = 32767, frag_right = -1, body_left = 32767, body_right = -1;
  for (int i = p->top; i < gap_top; ++i) {
    frag_left = std::min<int>(frag_left, pl[i]);
    frag_right = std::max<int>(frag_right, pr[i]);
  }
  for (int i = body_top; i < p->bottom; ++i) {
    body_left = std::min<int>(body_left, pl[i]);
    body_right = std::max<int>(body_right, pr[i]);
  }
  if (!hook_beside(l, rows, p->top, gap_top, frag_left, frag_right, body_left, body_right, height)) return false;
  int16_t *ll = piece_left_border(l), *lr = piece_right_border(l, rows);
  for (int i = p->top; i < gap_top; ++i) {
    if (i >= l->top && i < l->bottom) {
      ll[i] = std::min(ll[i], pl[i]);
      lr[i] = std::max(lr[i], pr[i]);
    } else {
      ll[i] = pl[i];
      lr[i] = pr[i];
    }
  }
  l->top = std::min(l->top, p->top);
  l->left = static_cast<int16_t>(std::min<int>(l->left, frag_left));
  l->right = static_cast<int16_t>(std::max<int>(l->right, frag_right));
  fill_empty_rows(l, rows);
  p->top = static_cast<int16_t>(body_top);
  p->left = static_cast<int16_t>(body_left);
  p->right = static_cast<int16_t>(body_right);
  fill_empty_rows(p, rows);
  return true;
}

// A hook that broke off as a piece of its own, between the stem before it and the letter it stands
// over: the same tests as above, with the piece as the top and the next piece as the letter.
bool top_piece_belongs_left(const LinePiece *l, const LinePiece *p, const LinePiece *n, int rows) {
  const int height = n->bottom - p->top;
  if (height < 8 || n->top < p->bottom || 3 * (p->bottom - p->top) > n->bottom - n->top) return false;
  if (l->top >= p->bottom || l->top >= n->top || l->bottom <= p->top + height / 2) return false;
  return p->right > n->left &&
         hook_beside(l, rows, p->top, p->bottom, p->left, p->right, n->left, n->right, height);
}

}  // namespace

extern "C" {

int line_pixel(const uint32_t *row, int words_per_row, int x) {
  if (row == nullptr || words_per_row <= 0 || x < 0 || x >= 32 * words_per_row) return 0;
  return static_cast<int>((row[words_per_row - 1 - x / 32] >> (31 - x % 32)) & 1u);
}

int row_runs(const uint32_t *row, int words_per_row, int first_column, int width, int16_t *out) {
  if (row == nullptr || out == nullptr || words_per_row <= 0 || first_column < 0 || width < 0 ||
      first_column + width > 32 * words_per_row)
    return -1;
  const int end = first_column + width;
  int x = first_column, n = 0;
  bool black = false;
  while (x < end) {  // note 1
    const int off = x & 31;
    const uint32_t w = row[words_per_row - 1 - (x >> 5)] << off;
    const uint32_t other = black ? ~w : w;  // its top bits are zero while the run goes on
    const int avail = std::min(32 - off, end - x);
    const int run = std::countl_zero(other);
    if (run >= avail) {
      x += avail;
      continue;
    }
    x += run;
    out[n++] = static_cast<int16_t>(x);
    black = !black;
  }
  if (black) out[n++] = static_cast<int16_t>(end);
  return n;
}

int line_pieces(const MemCallbacks *services, int union_mode, const uint32_t *line_image, int rows,
                int words_per_row, int first_column, int width, RecordPool *pieces) {
  if (services == nullptr || line_image == nullptr || pieces == nullptr || rows < 0 || words_per_row <= 0 ||
      first_column < 0 || width < 0 || first_column + width > 32 * words_per_row || first_column + width > 32767)
    return -1;
  if (rows > LINE_MAX_ROWS || rows == 0 || width == 0) return 0;

  RunStore store(services);
  if (!store.reserve_first()) return fail(LR_ERR_MEMORY);
  int16_t row_first[LINE_MAX_ROWS];

  // 1. The runs of every row, chained left to right.
  auto *edges = static_cast<int16_t *>(handle_alloc(services, sizeof(int16_t) * (static_cast<size_t>(width) + 2)));
  if (edges == nullptr) return fail(LR_ERR_MEMORY);
  bool any = false;
  for (int r = 0; r < rows; ++r) {
    row_first[r] = -1;
    const int n = row_runs(line_image + static_cast<size_t>(r) * words_per_row, words_per_row, first_column, width,
                           edges);
    int last = -1;
    for (int k = 0; k + 1 < n; k += 2) {
      const int run = store.add(edges[k], edges[k + 1], false, RUN_STORE_LIMIT);
      if (run == -2) {
        handle_free(services, edges);
        return 0;  // too many runs: the line has no pieces
      }
      if (run < 0) {
        handle_free(services, edges);
        fail(LR_ERR_MEMORY);
        return fail(LR_ERR_RUNS);
      }
      if (last == -1) row_first[r] = static_cast<int16_t>(run);
      else store[last].next = static_cast<int16_t>(run);
      last = run;
      any = true;
    }
  }
  handle_free(services, edges);
  if (!any) return 0;

  // 2. Downward propagation (note 2).
  for (int r = 1; r < rows; ++r) {
    int prev = -1, cur = row_first[r];
    for (int a = row_first[r - 1]; a != -1; a = store[a].next) {
      const int as = store[a].start, ae = store[a].end;
      while (cur != -1 && store[cur].end <= as) {
        prev = cur;
        cur = store[cur].next;
      }
      if (cur == -1 || store[cur].start >= ae) {
        const int s = union_mode ? as : (as + ae) / 2, e = union_mode ? ae : (as + ae) / 2 + 1;
        const int copy = store.add(s, e, true, RUN_PROPAGATION_LIMIT);
        if (copy == -2) return 0;
        if (copy < 0) {
          fail(LR_ERR_MEMORY);
          return fail(LR_ERR_RUNS);
        }
        store[copy].next = static_cast<int16_t>(cur);
        if (prev == -1) row_first[r] = static_cast<int16_t>(copy);
        else store[prev].next = static_cast<int16_t>(copy);
        prev = copy;
        continue;
      }
      // cur overlaps a: it takes every further run of the row that a also overlaps.
      Run &b = store[cur];
      while (b.next != -1 && store[b.next].start < ae) {
        const int gone = b.next;
        b.end = std::max(b.end, store[gone].end);
        b.next = store[gone].next;
      }
      if (union_mode) {
        b.start = static_cast<int16_t>(std::min<int>(b.start, as));
        b.end = static_cast<int16_t>(std::max<int>(b.end, ae));
      }
    }
  }

  // 3. Each run of the last row starts a piece.
  const int record = line_piece_record_size(rows);
  auto new_piece = [&](int bottom_run) -> int {
    const int p = pool_take(pieces, POOL_APPEND);
    if (p < 0) return -1;
    LinePiece *lp = piece_at(pieces, p);
    std::memset(reinterpret_cast<unsigned char *>(lp) + sizeof(PoolLinks), 0, record - sizeof(PoolLinks));
    lp->first_run = lp->last_run = static_cast<int16_t>(bottom_run);
    lp->word = lp->next_in_word = -1;
    store[bottom_run].piece = static_cast<int16_t>(p);
    return p;
  };
  for (int a = row_first[rows - 1]; a != -1; a = store[a].next) {
    if (new_piece(a) < 0) return fail(LR_ERR_RECORD);
  }

  // 4. Upward linking: runs of a row join the run below that they overlap; runs sharing one run
  //    below are joined into one.
  for (int r = rows - 2; r >= 0; --r) {
    int cur = row_first[r + 1];
    int a = row_first[r];
    while (a != -1) {
      const int next_a = store[a].next;
      while (cur != -1 && store[cur].end <= store[a].start) cur = store[cur].next;
      if (cur != -1 && store[cur].start < store[a].end) {
        Run &b = store[cur];
        if (b.up == -1) {
          b.up = static_cast<int16_t>(a);
          store[a].link = static_cast<int16_t>(cur);
          store[a].piece = b.piece;
        } else {
          Run &joined = store[b.up];
          joined.end = std::max(joined.end, store[a].end);
          joined.next = static_cast<int16_t>(next_a);  // the joined run stands just before a
        }
      } else if (new_piece(a) < 0) {  // cannot happen after propagation; kept as its own piece
        return fail(LR_ERR_RECORD);
      }
      a = next_a;
    }
  }

  // 5. Borders, box and ink rows of every piece, from its bottom run upwards.
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    LinePiece *lp = piece_at(pieces, p);
    int16_t *lb = piece_left_border(lp), *rb = piece_right_border(lp, rows);
    int left = 32767, right = -1, top = rows, bottom = -1;
    int row = rows - 1;
    for (int run = lp->first_run; run != -1 && row >= 0; run = store[run].up, --row) {
      lb[row] = store[run].start;
      rb[row] = store[run].end;
      left = std::min<int>(left, store[run].start);
      right = std::max<int>(right, store[run].end);
      top = row;
      if (bottom == -1 && !store[run].propagated) bottom = row + 1;
    }
    if (bottom == -1) bottom = top + 1;
    lp->left = static_cast<int16_t>(left);
    lp->right = static_cast<int16_t>(right);
    lp->top = static_cast<int16_t>(top);
    lp->bottom = static_cast<int16_t>(bottom);
    fill_empty_rows(lp, rows);
  }

  // 6. Forward merge: a right neighbour whose middle lies left of the piece's right end.
  for (int q = pool_first(pieces); q != -1;) {
    const int t = pool_next(pieces, q);
    if (t == -1) break;
    LinePiece *qp = piece_at(pieces, q), *tp = piece_at(pieces, t);
    if (middle(tp) < qp->right) {
      record_hint(qp, tp, rows);
      absorb(qp, tp, rows);
      pool_unlink(pieces, t);
    } else {
      q = t;
    }
  }
  // 7. Backward merge: a left neighbour whose middle lies right of the piece's left end.
  for (int p = pool_last(pieces); p != -1;) {
    const int l = static_cast<const PoolLinks *>(pool_record(pieces, p))->prev;
    if (l == -1) break;
    LinePiece *pp = piece_at(pieces, p), *lp = piece_at(pieces, l);
    if (middle(lp) > pp->left) {
      absorb(pp, lp, rows);
      pool_unlink(pieces, l);
    } else {
      p = l;
    }
  }
  // 8. Specks: narrower than 2 columns with less than 2 pixels of ink width over its ink rows.
  for (int p = pool_first(pieces); p != -1;) {
    const int next = pool_next(pieces, p);
    LinePiece *lp = piece_at(pieces, p);
    if (lp->right - lp->left < 2) {
      const int16_t *lb = piece_left_border(lp), *rb = piece_right_border(lp, rows);
      int sum = 0;
      for (int i = lp->top; i < lp->bottom; ++i) sum += rb[i] - lb[i];
      if (sum < 2) pool_unlink(pieces, p);
    }
    p = next;
  }
  // 9. Gaps.
  int prev = -1;
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    LinePiece *lp = piece_at(pieces, p);
    lp->gap = static_cast<int16_t>(prev == -1 ? 0 : piece_gap(rows, piece_at(pieces, prev), lp));
    prev = p;
  }
  return 0;
}

int piece_gap(int rows, LinePiece *left_piece, LinePiece *right_piece) {
  if (left_piece == nullptr || right_piece == nullptr || rows <= 0 || rows > LINE_MAX_ROWS) return -1;
  return borders_gap(rows, piece_right_border(left_piece, rows), piece_left_border(right_piece));
}

int pieces_gap_past_tails(RecordPool *pieces, int rows) {
  if (pieces == nullptr || rows <= 0 || rows > LINE_MAX_ROWS) return -1;
  // Note 6: the median height of the line's pieces, and the median bottom of those at least half
  // as tall: the first row below the baseline.
  std::vector<int> heights, bottoms;
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p))
    heights.push_back(piece_at(pieces, p)->bottom - piece_at(pieces, p)->top);
  if (heights.size() < 3) return 0;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int height = heights[heights.size() / 2];
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    const LinePiece *lp = piece_at(pieces, p);
    if (2 * (lp->bottom - lp->top) >= height) bottoms.push_back(lp->bottom);
  }
  if (bottoms.empty()) return 0;
  std::nth_element(bottoms.begin(), bottoms.begin() + bottoms.size() / 2, bottoms.end());
  const int under = bottoms[bottoms.size() / 2];
  int changed = 0;
  for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
    const int l = static_cast<const PoolLinks *>(pool_record(pieces, p))->prev;
    LinePiece *lp = piece_at(pieces, p);
    if (l == -1 || lp->top >= under || lp->bottom <= under) continue;
    int16_t left[LINE_MAX_ROWS];
    std::memcpy(left, piece_left_border(lp), sizeof(int16_t) * rows);
    const int body = *std::min_element(left + lp->top, left + under);
    if (5 * (body - lp->left) < height) continue;
    // The rows below the body start at its first column at the earliest, and the rows without
    // ink hold the body's middle column (note 3).
    const auto body_middle = static_cast<int16_t>((body + lp->right) / 2);
    for (int i = 0; i < rows; ++i) {
      if (i < lp->top || i >= lp->bottom) left[i] = body_middle;
      else if (i >= under) left[i] = static_cast<int16_t>(std::max<int>(left[i], body));
    }
    const int gap = borders_gap(rows, piece_right_border(piece_at(pieces, l), rows), left);
    if (gap > lp->gap) {
      lp->gap = static_cast<int16_t>(gap);
      ++changed;
    }
  }
  return changed;
}

int pieces_merge_for_pitch(RecordPool *pieces, int rows, int steps, int max_gap) {
  if (pieces == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || steps < 0) return -1;
  for (int k = 0; k <= steps; ++k) {
    const int limit = 3 * k;
    for (int p = pool_first(pieces); p != -1; p = pool_next(pieces, p)) {
      for (;;) {
        const int t = pool_next(pieces, p);
        if (t == -1) break;
        LinePiece *pp = piece_at(pieces, p), *tp = piece_at(pieces, t);
        if (tp->left - pp->right > max_gap || 2 * (tp->right - pp->left) > limit) break;
        absorb(pp, tp, rows);
        pool_unlink(pieces, t);
      }
    }
  }
  return 0;
}

int pieces_join(RecordPool *pieces, int p, int t, int rows) {
  if (pieces == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || p < 0 || t < 0 || p == t) return -1;
  absorb(piece_at(pieces, p), piece_at(pieces, t), rows);
  pool_unlink(pieces, t);
  return 0;
}

int pieces_give_top_fragments(RecordPool *pieces, const uint32_t *line_image, int rows, int words_per_row) {
  if (pieces == nullptr || line_image == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || words_per_row <= 0) return -1;
  for (int p = pool_first(pieces); p != -1;) {
    const int l = static_cast<const PoolLinks *>(pool_record(pieces, p))->prev;
    const int n = pool_next(pieces, p);
    if (l != -1 && n != -1 &&
        top_piece_belongs_left(piece_at(pieces, l), piece_at(pieces, p), piece_at(pieces, n), rows)) {
      absorb(piece_at(pieces, l), piece_at(pieces, p), rows);
      pool_unlink(pieces, p);
      piece_at(pieces, n)->gap = static_cast<int16_t>(piece_gap(rows, piece_at(pieces, l), piece_at(pieces, n)));
      p = n;
      continue;
    }
    if (l != -1 &&
        give_top_fragment_left(piece_at(pieces, l), piece_at(pieces, p), line_image, rows, words_per_row))
      piece_at(pieces, p)->gap = static_cast<int16_t>(piece_gap(rows, piece_at(pieces, l), piece_at(pieces, p)));
    p = n;
  }
  return 0;
}

int pieces_drop_pixel_specks(RecordPool *pieces, int rows) {
  if (pieces == nullptr || rows <= 0 || rows > LINE_MAX_ROWS) return -1;
  int dropped = 0;
  for (int p = pool_first(pieces); p != -1;) {
    const int next = pool_next(pieces, p);
    const int before = static_cast<const PoolLinks *>(pool_record(pieces, p))->prev;
    LinePiece *lp = piece_at(pieces, p);
    if (before == -1 || lp->right - lp->left > PIXEL_SPECK_SIDE || lp->bottom - lp->top > PIXEL_SPECK_SIDE ||
        lp->left >= piece_at(pieces, before)->right) {
      p = next;
      continue;
    }
    pool_unlink(pieces, p);
    if (next != -1) piece_at(pieces, next)->gap = static_cast<int16_t>(piece_gap(rows, piece_at(pieces, before),
                                                                                 piece_at(pieces, next)));
    ++dropped;
    p = next;
  }
  return dropped;
}

int slant_table(int degrees) {
  return degrees >= 0 && degrees <= SLANT_MAX_DEGREES ? kSlantTable[degrees] : -1;
}

int word_slant(const MemCallbacks *services, const uint32_t *line_image, int rows, int words_per_row, int left,
               int right) {
  if (services == nullptr || line_image == nullptr || rows <= 0 || words_per_row <= 0 || left < 0 ||
      right <= left || right > 32 * words_per_row)
    return -1;
  constexpr int kTrials = 6;
  const int width = right - left;
  const int base = left & ~31;
  const int n = width + 11 * ((rows + 39) / 40) + (left % 32);
  // Each trial's column histogram is gathered as its steps (n + 1 entries: a run adds one where it
  // starts and takes it back where it ends) and summed up once the rows are done.
  const size_t steps = static_cast<size_t>(n) + 1;
  auto *hist = static_cast<int32_t *>(handle_alloc(services, sizeof(int32_t) * kTrials * steps));
  auto *edges = static_cast<int16_t *>(handle_alloc(services, sizeof(int16_t) * (static_cast<size_t>(width) + 2)));
  if (hist == nullptr || edges == nullptr) {
    if (hist != nullptr) handle_free(services, hist);
    if (edges != nullptr) handle_free(services, edges);
    return fail(LR_ERR_MEMORY);
  }
  std::memset(hist, 0, sizeof(int32_t) * kTrials * steps);
  int shift[kTrials], err[kTrials], t[kTrials];
  for (int k = 0; k < kTrials; ++k) {
    t[k] = kSlantTable[3 * k];
    shift[k] = 0;
    err[k] = 2 * t[k] - 40;
  }
  bool started = false;
  for (int r = 0; r < rows; ++r) {
    const int m = row_runs(line_image + static_cast<size_t>(r) * words_per_row, words_per_row, left, width, edges);
    if (!started && m <= 0) continue;
    started = true;
    for (int j = 0; j + 1 < m; j += 2) {
      for (int k = 0; k < kTrials; ++k) {
        int32_t *h = hist + static_cast<size_t>(k) * steps;
        const int from = std::max(shift[k] + edges[j] - base, 0), to = std::min(shift[k] + edges[j + 1] - base, n);
        if (from < to) {
          ++h[from];
          --h[to];
        }
      }
    }
    for (int k = 0; k < kTrials; ++k) {
      if (err[k] < 1) {
        err[k] += 2 * t[k];
      } else {
        ++shift[k];
        err[k] += 2 * t[k] - 80;
      }
    }
  }
  int64_t score[kTrials];
  int best = 0;
  for (int k = 0; k < kTrials; ++k) {
    score[k] = 0;
    const int32_t *h = hist + static_cast<size_t>(k) * steps;
    int32_t column = 0;
    for (int i = 0; i < n; ++i) {
      column += h[i];
      score[k] += static_cast<int64_t>(column) * column;
    }
    if (score[k] > score[best]) best = k;
  }
  handle_free(services, hist);
  handle_free(services, edges);
  if ((score[best] - score[0]) * 64 < score[best]) return 0;
  return 3 * best;
}

int word_make_cuts(const MemCallbacks *services, const uint32_t *line_image, int rows, int words_per_row,
                   const LineWord *word, RecordPool *pieces, RecordPool **cuts) {
  if (cuts != nullptr) *cuts = nullptr;
  if (services == nullptr || line_image == nullptr || word == nullptr || pieces == nullptr || cuts == nullptr ||
      rows <= 0 || rows > LINE_MAX_ROWS || words_per_row <= 0)
    return -1;
  const int size = cut_record_size(rows);
  RecordPool *pool = pool_create(services, LINE_POOL_GROWTH, size);
  if (pool == nullptr) return fail(LR_ERR_POOL);
  auto new_cut = [&](int left_edge) -> int {
    const int c = pool_take(pool, POOL_APPEND);
    if (c < 0) return -1;
    auto *cr = static_cast<CutRecord *>(pool_record(pool, c));
    std::memset(reinterpret_cast<unsigned char *>(cr) + sizeof(PoolLinks), 0, size - sizeof(PoolLinks));
    cr->left_edge = static_cast<int16_t>(left_edge);
    cr->path_next = -1;
    cr->first_cell = -1;
    return c;
  };
  int open = new_cut(word->left);
  if (open < 0) {
    pool_destroy(pool);
    return fail(LR_ERR_RECORD);
  }
  static_cast<CutRecord *>(pool_record(pool, open))->gap = word->gap;
  int p = word->first_piece;
  for (int k = 0; k < word->piece_count && p != -1; ++k) {
    LinePiece *lp = piece_at(pieces, p);
    auto *oc = static_cast<CutRecord *>(pool_record(pool, open));
    oc->right_edge = lp->left;
    oc->gap = lp->gap;
    oc->hint_column = lp->hint_column;
    oc->hint_row = lp->hint_row;
    const int16_t *lb = piece_left_border(lp), *rb = piece_right_border(lp, rows);
    uint8_t *after = cut_after(oc, rows);
    for (int i = 0; i < rows; ++i) after[i] = static_cast<uint8_t>(std::clamp(lb[i] - lp->left, 0, 255));
    const int right = lp->right;
    const int next_piece = lp->next_in_word;
    int16_t before_values[LINE_MAX_ROWS];
    for (int i = 0; i < rows; ++i) before_values[i] = static_cast<int16_t>(std::clamp(right - rb[i], 0, 255));
    open = new_cut(right);
    if (open < 0) {
      pool_destroy(pool);
      return fail(LR_ERR_RECORD);
    }
    uint8_t *before = cut_before(static_cast<CutRecord *>(pool_record(pool, open)));
    for (int i = 0; i < rows; ++i) before[i] = static_cast<uint8_t>(before_values[i]);
    p = next_piece;
  }
  static_cast<CutRecord *>(pool_record(pool, open))->right_edge = word->right;
  for (int c = pool_first(pool); c != -1; c = pool_next(pool, c)) {
    auto *cr = static_cast<CutRecord *>(pool_record(pool, c));
    uint8_t *profile = cut_before(cr);
    if (cr->left_edge < cr->right_edge) {
      std::memset(profile, 0, 2 * static_cast<size_t>(rows));
    } else {
      const int overlap = std::min(cr->left_edge - cr->right_edge, 255);
      for (int i = 0; i < 2 * rows; ++i) profile[i] = static_cast<uint8_t>(std::min<int>(profile[i], overlap));
    }
  }
  *cuts = pool;
  return 0;
}

int shear_row_shifts(int slant, int rows, int *shifts) {
  const int t = slant_table(slant);
  if (t < 0 || rows < 0 || (rows > 0 && shifts == nullptr)) return -1;
  int shift = 0, err = 2 * t - 40;
  for (int i = 0; i < rows; ++i) {
    shifts[i] = shift;
    if (err > 0) {
      ++shift;
      err += 2 * t - 80;
    } else {
      err += 2 * t;
    }
  }
  return 0;
}

int row_first_black(const uint32_t *row, int width) {
  if (row == nullptr || width <= 0) return width > 0 ? width : 0;
  const int words = (width + 31) / 32;
  for (int w = 0; w < words; ++w) {
    uint32_t v = row[w];
    if (w == words - 1 && width % 32 != 0) v &= ~(0xFFFFFFFFu >> (width % 32));
    if (v != 0) return std::min(width, 32 * w + __builtin_clz(v));
  }
  return width;
}

int row_end_black(const uint32_t *row, int width) {
  if (row == nullptr || width <= 0) return 0;
  const int words = (width + 31) / 32;
  for (int w = words - 1; w >= 0; --w) {
    uint32_t v = row[w];
    if (w == words - 1 && width % 32 != 0) v &= ~(0xFFFFFFFFu >> (width % 32));
    if (v != 0) return 32 * w + 32 - __builtin_ctz(v);
  }
  return 0;
}

void shift_rows(const uint32_t *src, int width, int shift, uint32_t *dst, int dst_width) {
  if (src == nullptr || dst == nullptr || width < 0 || dst_width < 0) return;
  const int src_words = (width + 31) / 32, dst_words = (dst_width + 31) / 32;
  auto source_word = [&](int w) -> uint32_t {
    if (w < 0 || w >= src_words) return 0;
    uint32_t v = src[w];
    if (w == src_words - 1 && width % 32 != 0) v &= ~(0xFFFFFFFFu >> (width % 32));
    return v;
  };
  for (int j = 0; j < dst_words; ++j) {
    // The 32 source pixels from column 32 j - shift.
    const int pos = 32 * j - shift;
    const int w = pos >= 0 ? pos / 32 : -((-pos + 31) / 32);
    const int b = pos - 32 * w;
    uint32_t v = source_word(w) << b;
    if (b != 0) v |= source_word(w + 1) >> (32 - b);
    dst[j] = v;
  }
  if (dst_words > 0 && dst_width % 32 != 0) dst[dst_words - 1] &= ~(0xFFFFFFFFu >> (dst_width % 32));
}

int slant_shear(const MemCallbacks *services, int slant, const uint32_t *image, int rows, int width,
                const uint32_t **sheared, int *sheared_width, int16_t **row_shifts) {
  if (sheared == nullptr || sheared_width == nullptr || row_shifts == nullptr) return -1;
  *sheared = nullptr;
  *sheared_width = 0;
  *row_shifts = nullptr;
  if (services == nullptr || image == nullptr || rows <= 0 || rows > LINE_MAX_ROWS || width <= 0 ||
      slant_table(slant) < 0)
    return -1;
  if (slant == 0) {
    *sheared = image;
    *sheared_width = width;
    return 0;
  }
  const int words = (width + 31) / 32;
  int shifts[LINE_MAX_ROWS];
  shear_row_shifts(slant, rows, shifts);
  int lowest = 1 << 30, highest = -(1 << 30);
  for (int i = 0; i < rows; ++i) {
    const uint32_t *row = image + static_cast<size_t>(i) * words;
    const int first = row_first_black(row, width), end = row_end_black(row, width);
    if (end <= first) continue;  // an empty row holds nothing to place
    lowest = std::min(lowest, shifts[i] + first);
    highest = std::max(highest, shifts[i] + end);
  }
  if (highest <= lowest) lowest = highest = 0;
  const int new_width = std::max(highest - lowest, 1);
  const int new_words = (new_width + 31) / 32;
  auto *out = static_cast<uint32_t *>(handle_alloc(services, sizeof(uint32_t) * rows * static_cast<size_t>(new_words)));
  auto *kept = static_cast<int16_t *>(handle_alloc(services, sizeof(int16_t) * static_cast<size_t>(rows)));
  if (out == nullptr || kept == nullptr) {
    if (out != nullptr) handle_free(services, out);
    if (kept != nullptr) handle_free(services, kept);
    return fail(LR_ERR_MEMORY);
  }
  for (int i = 0; i < rows; ++i) {
    const int s = shifts[i] - lowest;
    kept[i] = static_cast<int16_t>(s);
    shift_rows(image + static_cast<size_t>(i) * words, width, s, out + static_cast<size_t>(i) * new_words, new_width);
  }
  *sheared = out;
  *sheared_width = new_width;
  *row_shifts = kept;
  return 0;
}

}  // extern "C"
