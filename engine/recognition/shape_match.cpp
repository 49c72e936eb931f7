/*
 * shape_match.cpp: comparing a character piece with a stored shape.
 *
 *   match_settings, match_words
 *   row_shift_left, row_shift_right, row_xor, row_copy_pad, popcount32
 *   interior_plane, interior_plane_wide
 *   shape_compare and the four selectors
 *   the ten comparators (cmp_count_*, cmp_fault_*) over one comparison core
 *
 * Notes on the comparison core:
 *  1. Both images are first copied into aligned grids of H rows and W words (H the larger row
 *     count after the dy offset, W the larger word count), zero where an image has no row or
 *     word, and the dx shift is applied to the moved image's bits and plane. D = A XOR B over
 *     the grids then equals the image that is present wherever only one of them is.
 *  2. Rows 1 .. m - 2 (m the smaller row count) in the words both images have use the two-image
 *     form of the rule; from row m - 1 on (when the row counts differ) the taller image T alone
 *     is tested, and in words only the wider image has, that image alone.
 *  3. In the first-fault family A's bits beyond its width are cleared and A's plane is taken as
 *     set in its last word from column width + 1 on ("A's outside").
 *  4. Counting: every non-zero word of counted pixels adds its population count; once the count
 *     has reached the threshold the next such word adds 1 and ends the comparison, and the
 *     comparison also ends as soon as the count exceeds the threshold. First-fault: the first
 *     such word ends it with threshold + 1.
 *  5. Most comparisons end within their first rows: the search passes a shape as soon as its count
 *     exceeds the count of the best offset so far (often 0 to 4). So a row of the grids (A, B,
 *     their planes, the unshifted taller rows and D) is made only when the test reaches the row
 *     above it, with the same values the whole grids would hold there.
 */
#include "engine/recognition/shape_match.h"

#include <algorithm>
#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/bit_count.h"
#include "engine/recognition/shape_grid.h"

namespace {

MatchSettings g_settings = {1, 1, 1, 1, 9, 0, MATCH_COUNTING};

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

bool image_fits(const MatchImage *d) {
  return d != nullptr && d->rows >= 1 && d->width >= 1 && d->words == (d->width + 31) / 32 &&
         static_cast<long>(d->rows) * d->words <= MATCH_MAX_WORDS;
}

using Grid = ShapeGrid;

enum Kind { KIND_NARROW_ALIGNED, KIND_NARROW, KIND_WIDE };

struct Side {
  const uint32_t *bits, *plane;
  const MatchImage *d;
  int offset;  // rows skipped at the top (dy)
};

/* The running count of one comparison. */
struct Counter {
  int family, threshold;
  int32_t count = 0;
  bool done = false;
  // Adds one word of counted pixels; true when the comparison ends.
  bool add(uint32_t word) {
    if (word == 0) return false;
    if (family == MATCH_FIRST_FAULT) {
      count = threshold + 1;
      return done = true;
    }
    if (count >= threshold) {
      ++count;
      return done = true;
    }
    count += bit_count32(word);
    return done = count > threshold;
  }
};

// The row operations, inlined into the comparison core (the exported forms below call them).
inline void shift_right_words(const uint32_t *src, int n, uint32_t *dst) {
  for (int k = n - 1; k >= 0; --k) dst[k] = (src[k] >> 1) | (k > 0 ? src[k - 1] << 31 : 0u);
}

inline void xor_words(const uint32_t *a, int na, const uint32_t *b, int nb, uint32_t *dst) {
  const int common = std::min(na, nb);
  for (int k = 0; k < common; ++k) dst[k] = a[k] ^ b[k];
  for (int k = common; k < na; ++k) dst[k] = a[k];
  for (int k = common; k < nb; ++k) dst[k] = b[k];
}

/* Mask of the columns 0 .. n - 1 of a word (n 0 to 32). */
uint32_t first_columns(int n) { return n <= 0 ? 0u : n >= 32 ? ~0u : ~(~0u >> n); }

/* The pair rule (rule 1) of two images one word wide, row by row from the sources: the same rows,
 * words and order of counting as the grids of compare_one_word give, without building them. Most
 * comparisons end within a few rows (the count soon passes a small threshold), so each row is made
 * only when the test reaches it: a window of three difference rows moves down the image. */
int compare_one_word_pairs(Kind kind, int family, int threshold, int dx, const Side &sa, const Side &sb,
                           int32_t *count) {
  const int ha = sa.d->rows - sa.offset, hb = sb.d->rows - sb.offset;
  const int H = std::max(ha, hb), m = std::min(ha, hb);
  const bool ff = family == MATCH_FIRST_FAULT;
  const uint32_t *ab = sa.bits + sa.offset, *ap = sa.plane + sa.offset;
  const uint32_t *bb = sb.bits + sb.offset, *bp = sb.plane + sb.offset;
  // Note 3: A's inside and outside columns (first-fault only), then the dx shift.
  const uint32_t in_mask = ff ? first_columns(sa.d->width) : ~0u;
  const uint32_t out_mask = ff ? ~first_columns(sa.d->width + 1) : 0u;
  const int shift_a = dx == 0 ? 1 : 0, shift_b = dx == 2 ? 1 : 0;
  const auto a_row = [&](int y) { return y < ha ? (ab[y] & in_mask) >> shift_a : 0u; };
  const auto a_plane = [&](int y) { return y < ha ? (ap[y] | out_mask) >> shift_a : 0u; };
  const auto b_row = [&](int y) { return y < hb ? bb[y] >> shift_b : 0u; };
  const auto b_plane = [&](int y) { return y < hb ? bp[y] >> shift_b : 0u; };
  const bool aligned = kind == KIND_NARROW_ALIGNED;
  // The aligned form leaves the difference's row 1 out.
  const auto d_row = [&](int y) { return aligned && y == 1 ? 0u : a_row(y) ^ b_row(y); };
  const int first = aligned ? 2 : 1;
  const int last = H - 2;
  const int tall = ha > hb ? 1 : hb > ha ? 2 : 0;
  const int one_from = tall != 0 ? m - 1 : H;
  const bool pairs4 = !ff;
  // Pixels with a set neighbour pair around them in the window (up, centre, down).
  const auto pairs = [pairs4](uint32_t u, uint32_t c, uint32_t d) {
    uint32_t p = ((c >> 1) & (c << 1)) | (u & d);
    if (pairs4) p |= ((u >> 1) & (d << 1)) | ((u << 1) & (d >> 1));
    return p;
  };
  Counter c{family, threshold};
  int y = first;
  if (y <= last && y < one_from) {
    uint32_t u = d_row(y - 1), v = d_row(y);
    for (; y <= last && y < one_from; ++y) {
      const uint32_t w = d_row(y + 1);
      if (c.add(v & pairs(u, v, w) & (a_plane(y) | b_plane(y)))) break;
      u = v;
      v = w;
    }
  }
  if (!c.done && y <= last) {
    // Rows only the taller image has.
    const auto t_row = [&](int r) { return tall == 1 ? a_row(r) : b_row(r); };
    uint32_t u = t_row(y - 1), v = t_row(y);
    for (; y <= last; ++y) {
      const uint32_t w = t_row(y + 1);
      if (c.add(v & pairs(u, v, w))) break;
      u = v;
      v = w;
    }
  }
  *count = c.count;
  return 0;
}

/* The comparison of two images one word wide (every narrow pair) under rules 2 and 3 (rule 1 has
 * compare_one_word_pairs), with the same rows, tests and order of counting as the general loop of
 * compare_core. With one word a row no neighbour lies in another word, and the narrow forms test
 * rows 1 .. H - 2 only, so both vertical neighbours of a tested row are in the grid: every read is
 * a plain array read. */
int compare_one_word(Kind kind, int family, int threshold, int dx, int rule, const Side &sa, const Side &sb,
                     uint32_t *work, int32_t *count) {
  const int ha = sa.d->rows - sa.offset, hb = sb.d->rows - sb.offset;
  const int H = std::max(ha, hb), m = std::min(ha, hb);
  const bool ff = family == MATCH_FIRST_FAULT;
  // Note 1: the aligned grids (H is at most MATCH_MAX_WORDS for one-word images).
  uint32_t A[MATCH_MAX_WORDS], B[MATCH_MAX_WORDS], A2[MATCH_MAX_WORDS], B2[MATCH_MAX_WORDS];
  uint32_t TU[MATCH_MAX_WORDS], T2U[MATCH_MAX_WORDS];
  const auto fill = [H](uint32_t *g, const uint32_t *src, int rows) {
    std::memcpy(g, src, sizeof(uint32_t) * static_cast<size_t>(rows));
    std::fill(g + rows, g + H, 0u);
  };
  fill(A, sa.bits + sa.offset, ha);
  fill(A2, sa.plane + sa.offset, ha);
  fill(B, sb.bits + sb.offset, hb);
  fill(B2, sb.plane + sb.offset, hb);
  // Note 3: A's inside and outside columns.
  uint32_t in_mask = first_columns(sa.d->width), out_mask = ~first_columns(sa.d->width + 1);
  if (ff) {
    for (int y = 0; y < ha; ++y) {
      A[y] &= in_mask;
      A2[y] |= out_mask;
    }
  }
  const int tall = ha > hb ? 1 : hb > ha ? 2 : 0;  // 1 A, 2 B, 0 none
  // The taller image's rows before the dx shift, read only by the first-fault rule 2 tail.
  const bool unshifted_tail = ff && kind == KIND_NARROW && rule == 2 && ((tall == 1 && dx == 0) || (tall == 2 && dx == 2));
  if (unshifted_tail) {
    std::copy(tall == 1 ? A : B, (tall == 1 ? A : B) + H, TU);
    std::copy(tall == 1 ? A2 : B2, (tall == 1 ? A2 : B2) + H, T2U);
  }
  if (dx == 0) {
    for (int y = 0; y < H; ++y) A[y] >>= 1, A2[y] >>= 1;
    in_mask >>= 1;
    out_mask >>= 1;
  } else if (dx == 2) {
    for (int y = 0; y < H; ++y) B[y] >>= 1, B2[y] >>= 1;
  }
  if (!ff) in_mask = ~0u, out_mask = 0u;
  uint32_t *D = work;
  for (int y = 0; y < H; ++y) D[y] = A[y] ^ B[y];

  // Note 2: the rows and forms.
  const int first = kind == KIND_NARROW_ALIGNED && rule != 3 ? 2 : 1;
  const int last = H - 2;
  const int one_from = tall != 0 ? m - 1 : H;
  const bool diagonals = kind == KIND_NARROW_ALIGNED;
  // Neighbour reads of row y of a one-word grid: left and right neighbour values are the word
  // shifted by one column.
  const auto l = [](const uint32_t *g, int y) { return g[y] >> 1; };
  const auto r = [](const uint32_t *g, int y) { return g[y] << 1; };
  const auto horizontal = [&](const uint32_t *g, int y) { return g[y] & l(g, y) & r(g, y); };
  const auto vertical = [&](const uint32_t *g, int y) { return g[y] & g[y - 1] & g[y + 1]; };
  const auto diagonal1 = [&](const uint32_t *g, int y) { return g[y] & l(g, y - 1) & r(g, y + 1); };
  const auto diagonal2 = [&](const uint32_t *g, int y) { return g[y] & r(g, y - 1) & l(g, y + 1); };
  const auto across_horizontal = [&](const uint32_t *g, int y) { return g[y] | g[y - 1] | g[y + 1]; };
  const auto across_vertical = [&](const uint32_t *g, int y) { return g[y] | l(g, y) | r(g, y); };
  const auto across_diagonal1 = [&](const uint32_t *g, int y) { return g[y] | r(g, y - 1) | l(g, y + 1); };
  const auto across_diagonal2 = [&](const uint32_t *g, int y) { return g[y] | l(g, y - 1) | r(g, y + 1); };

  Counter c{family, threshold};
  for (int y = first; y <= last && !c.done; ++y) {
    if (y >= one_from) {
      const uint32_t *T = unshifted_tail ? TU : tall == 1 ? A : B;
      const uint32_t *T2 = unshifted_tail ? T2U : tall == 1 ? A2 : B2;
      if (rule == 2) {
        c.add(T[y] & T2[y]);
      } else {
        if (c.add(horizontal(T, y)) || c.add(vertical(T, y))) break;
        if (diagonals && (c.add(diagonal1(T, y)) || c.add(diagonal2(T, y)))) break;
      }
      continue;
    }
    if (rule == 2) {
      c.add(D[y] & A2[y] & B2[y]);
    } else {
      // Stroke tests: a stroke of A counts only inside A, a stroke of B not in A's outside.
      const uint32_t in_a = in_mask, not_out = ~out_mask;
      if (c.add(horizontal(B, y) & ~across_horizontal(A, y) & not_out) ||
          c.add(horizontal(A, y) & ~across_horizontal(B, y) & in_a) ||
          c.add(vertical(B, y) & ~across_vertical(A, y) & not_out) ||
          c.add(vertical(A, y) & ~across_vertical(B, y) & in_a))
        break;
      if (diagonals && (c.add(diagonal1(A, y) & ~across_diagonal1(B, y) & in_a) ||
                        c.add(diagonal2(A, y) & ~across_diagonal2(B, y) & in_a) ||
                        c.add(diagonal1(B, y) & ~across_diagonal1(A, y) & not_out) ||
                        c.add(diagonal2(B, y) & ~across_diagonal2(A, y) & not_out)))
        break;
    }
  }
  *count = c.count;
  return 0;
}

int compare_core(Kind kind, int family, int threshold, int dx, Side sa, Side sb, uint32_t *work, int32_t *count) {
  const int rule = g_settings.compare_rule;
  if (rule < 1 || rule > 3) {
    *count = 0;
    return 0;
  }
  if (!image_fits(sa.d) || !image_fits(sb.d)) return fail(373);
  if (sa.bits == nullptr || sa.plane == nullptr || sb.bits == nullptr || sb.plane == nullptr || work == nullptr ||
      dx < 0 || dx > 2)
    return -1;
  const bool narrow = kind != KIND_WIDE;
  const int wa = sa.d->words, wb = sb.d->words;
  const int ha = sa.d->rows - sa.offset, hb = sb.d->rows - sb.offset;
  if (ha < 0 || hb < 0) return -1;
  if (narrow && wa == 1 && wb == 1)
    return rule == 1 ? compare_one_word_pairs(kind, family, threshold, dx, sa, sb, count)
                     : compare_one_word(kind, family, threshold, dx, rule, sa, sb, work, count);
  const int W = std::max(wa, wb), H = std::max(ha, hb), m = std::min(ha, hb), wmin = std::min(wa, wb);
  const bool ff = family == MATCH_FIRST_FAULT;

  // 1. Aligned grids: A, B, their planes and the unshifted taller rows (see the rule 2 tail of
  //    the first-fault narrow comparator below), made row by row as the test reaches them (note 5).
  enum { GA, GB, GA2, GB2, GTU, GT2U, GRIDS };
  const long cells = static_cast<long>(H) * W;
  uint32_t local[static_cast<int>(GRIDS) * static_cast<int>(MATCH_MAX_WORDS)];
  uint32_t *store = local;
  if (cells > MATCH_MAX_WORDS) {
    store = static_cast<uint32_t *>(host_alloc(static_cast<size_t>(cells) * GRIDS * sizeof(uint32_t)));
    if (store == nullptr) return fail(373);
  }
  Grid g[GRIDS];
  for (int i = 0; i < GRIDS; ++i) g[i] = Grid{store + i * cells, H, W};
  // 3. A's inside and outside columns, as masks over one row.
  // Only the first W words of the masks are read.
  uint32_t in_mask[MATCH_MAX_WORDS], out_mask[MATCH_MAX_WORDS];
  std::fill(in_mask, in_mask + W, 0u);
  std::fill(out_mask, out_mask + W, 0u);
  {
    const int last = wa - 1, used = sa.d->width - 32 * last;
    for (int k = 0; k < last; ++k) in_mask[k] = ~0u;
    in_mask[last] = first_columns(used);
    out_mask[last] = ~first_columns(used + 1);
  }
  // A's last word as the first-fault family takes it, before the dx shift.
  const uint32_t a_inside = in_mask[wa - 1], a_outside = out_mask[wa - 1];
  const int tall = ha > hb ? 1 : hb > ha ? 2 : 0;  // 1 A, 2 B, 0 none
  if (dx == 0) {
    shift_right_words(in_mask, W, in_mask);
    shift_right_words(out_mask, W, out_mask);
  }
  if (!ff) {
    // The counting family knows no outside: strokes count wherever they are.
    std::fill(in_mask, in_mask + W, ~0u);
    std::fill(out_mask, out_mask + W, 0u);
  }
  const Grid &A = g[GA], &B = g[GB], &A2 = g[GA2], &B2 = g[GB2];
  Grid D{work, H, W};
  const auto make_row = [&](int y) {
    uint32_t *a = A.row(y), *a2 = A2.row(y), *b = B.row(y), *b2 = B2.row(y);
    // A row an image has is copied and padded with zero words; a row it lacks is zero.
    const int na = y < ha ? wa : 0, nb = y < hb ? wb : 0;
    const long fa = static_cast<long>(sa.offset + y) * wa, fb = static_cast<long>(sb.offset + y) * wb;
    for (int k = 0; k < W; ++k) {
      a[k] = k < na ? sa.bits[fa + k] : 0u;
      a2[k] = k < na ? sa.plane[fa + k] : 0u;
      b[k] = k < nb ? sb.bits[fb + k] : 0u;
      b2[k] = k < nb ? sb.plane[fb + k] : 0u;
    }
    if (ff && na > 0) {
      a[wa - 1] &= a_inside;
      a2[wa - 1] |= a_outside;
    }
    if (tall != 0) {
      const uint32_t *t = tall == 1 ? a : b, *t2 = tall == 1 ? a2 : b2;
      uint32_t *tu = g[GTU].row(y), *t2u = g[GT2U].row(y);
      for (int k = 0; k < W; ++k) tu[k] = t[k], t2u[k] = t2[k];
    }
    if (dx == 0) {
      shift_right_words(a, W, a);
      shift_right_words(a2, W, a2);
    } else if (dx == 2) {
      shift_right_words(b, W, b);
      shift_right_words(b2, W, b2);
    }
    uint32_t *d = D.row(y);
    const bool cleared = kind == KIND_NARROW_ALIGNED && rule == 1 && y == 1;  // the aligned form's row 1
    for (int k = 0; k < W; ++k) d[k] = cleared ? 0u : a[k] ^ b[k];
  };
  int made = 0;  // rows 0 .. made - 1 are made

  // 2. The rows and forms.
  const int first = kind == KIND_NARROW_ALIGNED && rule != 3 ? 2 : 1;
  const int last = rule == 2 && !narrow ? H - 1 : H - 2;
  const int one_from = tall != 0 ? m - 1 : H;
  const bool pairs4 = narrow && !ff;  // H4 in the narrow counting comparators, else H2
  const bool unshifted_tail = ff && kind == KIND_NARROW && rule == 2 && ((tall == 1 && dx == 0) || (tall == 2 && dx == 2));
  const bool diagonals = kind == KIND_NARROW_ALIGNED;

  Counter c{family, threshold};
  for (int y = first; y <= last && !c.done; ++y) {
    // Row y is tested with its neighbours above and below.
    for (const int to = std::min(y + 1, H - 1); made <= to; ++made) make_row(made);
    for (int k = 0; k < W && !c.done; ++k) {
      const bool alone = y >= one_from || k >= wmin;
      if (alone) {
        const int who = y >= one_from ? tall : (wa > wb ? 1 : 2);
        const Grid &T = unshifted_tail && y >= one_from ? g[GTU] : who == 1 ? A : B;
        const Grid &T2 = unshifted_tail && y >= one_from ? g[GT2U] : who == 1 ? A2 : B2;
        const uint32_t t = T.at(y, k);
        if (rule == 1) {
          c.add(t & (pairs4 ? T.h4(y, k) : T.h2(y, k)));
        } else if (rule == 2) {
          c.add(t & T2.at(y, k));
        } else if (narrow) {
          if (c.add(T.horizontal(y, k)) || c.add(T.vertical(y, k))) break;
          if (diagonals && (c.add(T.diagonal1(y, k)) || c.add(T.diagonal2(y, k)))) break;
        } else {
          c.add(t & T2.h2(y, k));
        }
        continue;
      }
      const uint32_t d = D.at(y, k), a2 = A2.at(y, k), b2 = B2.at(y, k);
      if (rule == 1) {
        c.add(d & (pairs4 ? D.h4(y, k) : D.h2(y, k)) & (a2 | b2));
      } else if (rule == 2) {
        c.add(d & a2 & b2);
      } else if (narrow) {
        // Stroke tests: a stroke of A counts only inside A, a stroke of B not in A's outside.
        const uint32_t in_a = in_mask[k], not_out = ~out_mask[k];
        if (c.add(B.horizontal(y, k) & ~A.across_horizontal(y, k) & not_out) ||
            c.add(A.horizontal(y, k) & ~B.across_horizontal(y, k) & in_a) ||
            c.add(B.vertical(y, k) & ~A.across_vertical(y, k) & not_out) ||
            c.add(A.vertical(y, k) & ~B.across_vertical(y, k) & in_a))
          break;
        if (diagonals && (c.add(A.diagonal1(y, k) & ~B.across_diagonal1(y, k) & in_a) ||
                          c.add(A.diagonal2(y, k) & ~B.across_diagonal2(y, k) & in_a) ||
                          c.add(B.diagonal1(y, k) & ~A.across_diagonal1(y, k) & not_out) ||
                          c.add(B.diagonal2(y, k) & ~A.across_diagonal2(y, k) & not_out)))
          break;
      } else {
        if (!c.add(d & b2 & A2.h2(y, k))) c.add(d & a2 & B2.h2(y, k));
      }
    }
  }
  if (store != local) host_free(store);
  *count = c.count;
  return 0;
}

/* ---- planes ---- */

int plane_narrow(const uint32_t *x, uint32_t *plane, int rows, int width, int rule) {
  const auto at = [&](int y) { return y < 0 || y >= rows ? 0u : x[y]; };
  for (int y = 1; y < rows - 1; ++y) {
    const uint32_t c = x[y], u = at(y - 1), d = at(y + 1);
    const uint32_t l = c >> 1, r = c << 1, ul = u >> 1, ur = u << 1, dl = d >> 1, dr = d << 1;
    uint32_t p;
    if (width <= 6 && rows <= 10) {
      const uint32_t h4 = (l & r) | (u & d) | (ul & dr) | (ur & dl);
      p = ~(c | ((l | r) & (u | d) & (ul | dr) & (ur | dl))) | (c & h4);
    } else if (width <= 6) {
      p = ~((c ^ u) | (c ^ d));
    } else if (rows <= 10) {
      p = ~((c ^ l) | (c ^ r));
    } else if (rule == 1) {
      p = ~((c ^ l) | (c ^ r) | (c ^ u) | (c ^ d));
    } else if (rule == 2) {
      p = ~((c ^ l) | (c ^ r) | (c ^ u) | (c ^ d) | (c ^ ul) | (c ^ ur) | (c ^ dl) | (c ^ dr));
    } else {
      return -1;
    }
    plane[y] = p;
  }
  return 0;
}

}  // namespace

extern "C" {

MatchSettings *match_settings(void) { return &g_settings; }

int match_words(int width) { return width <= 0 ? 0 : (width + 31) / 32; }

/* ---- row operations ---- */

int row_shift_left(const uint32_t *src, int n, uint32_t *dst) {
  for (int k = 0; k < n; ++k) dst[k] = (src[k] << 1) | (k + 1 < n ? src[k + 1] >> 31 : 0u);
  return 0;
}

int row_shift_right(const uint32_t *src, int n, uint32_t *dst) {
  // From the last word down, so that src and dst may be the same row.
  shift_right_words(src, n, dst);
  return 0;
}

int row_xor(const uint32_t *a, int na, const uint32_t *b, int nb, uint32_t *dst) {
  xor_words(a, na, b, nb, dst);
  return 0;
}

int row_copy_pad(const uint32_t *src, int ns, uint32_t *dst, int nd) {
  int k = 0;
  for (; k < ns && k < nd; ++k) dst[k] = src[k];
  for (; k < nd; ++k) dst[k] = 0;
  return 0;
}

int popcount32(uint32_t w) { return bit_count32(w); }

/* ---- planes ---- */

int interior_plane(const uint32_t *bits, uint32_t *plane, const MatchImage *image) {
  const int rule = g_settings.plane_rule;
  if (rule == 0) return 0;
  if (bits == nullptr || plane == nullptr) return -1;
  if (!image_fits(image)) {
    engine_error(MOD_SHAPES, SEV_ERROR, 373);
    return fail(41);
  }
  if (image->width > 32) {
    if (interior_plane_wide(bits, plane, image) != 0) return fail(41);
    return 0;
  }
  if (rule < 1 || rule > 3) return -1;
  const int rows = image->rows;
  if (rows > 2 && plane_narrow(bits, plane, rows, image->width, rule) != 0) return -1;
  plane[0] = ~0u;
  plane[rows - 1] = ~0u;
  return 0;
}

int interior_plane_wide(const uint32_t *bits, uint32_t *plane, const MatchImage *image) {
  const int rule = g_settings.plane_rule;
  if (bits == nullptr || plane == nullptr || rule < 1 || rule > 3) return -1;
  if (!image_fits(image)) return fail(373);
  const int rows = image->rows, w = image->words;
  const long n = static_cast<long>(rows) * w;
  // Shifted rows (left and right neighbour values) and the mask of rule 3.
  auto *block = static_cast<uint32_t *>(host_alloc(4096));
  if (block == nullptr) return fail(373);
  uint32_t *left = block, *right = block + MATCH_MAX_WORDS;
  uint32_t *mask = block + 2 * MATCH_MAX_WORDS;  // 512 words: the mask and its shifted rows
  std::memset(block, 0, 4096);
  // The shifted rows are made from row 2 on: neighbours taken from rows 0 and 1 count as 0.
  for (int y = 2; y < rows; ++y) {
    row_shift_right(bits + y * w, w, left + y * w);
    row_shift_left(bits + y * w, w, right + y * w);
  }
  for (long i = 0; i < n; ++i) plane[i] = ~0u;
  if (rows > 2) {
    uint32_t *target = rule == 3 ? mask : plane;
    for (int y = 1; y < rows - 1; ++y)
      for (int k = 0; k < w; ++k) {
        const long i = static_cast<long>(y) * w + k;
        const uint32_t c = bits[i], u = bits[i - w], d = bits[i + w];
        const uint32_t l = left[i], r = right[i];
        uint32_t diff = (c ^ l) | (c ^ r) | (c ^ u) | (c ^ d);
        if (rule != 1) diff |= (c ^ left[i - w]) | (c ^ right[i - w]) | (c ^ left[i + w]) | (c ^ right[i + w]);
        target[i] = ~diff;
      }
    if (rule == 3) {
      for (int k = 0; k < w; ++k) {
        mask[k] = ~0u;
        mask[(rows - 1) * w + k] = ~0u;
      }
      // The mask's shifted rows reuse the room of the bit rows' shifted rows.
      std::memset(left, 0, 2 * MATCH_MAX_WORDS * sizeof(uint32_t));
      for (int y = 2; y < rows; ++y) {
        row_shift_right(mask + y * w, w, left + y * w);
        row_shift_left(mask + y * w, w, right + y * w);
      }
      for (int y = 1; y < rows - 1; ++y)
        for (int k = 0; k < w; ++k) {
          const long i = static_cast<long>(y) * w + k;
          plane[i] = mask[i] & left[i] & right[i] & mask[i - w] & mask[i + w];
        }
    }
  }
  host_free(block);
  return 0;
}

/* ---- comparators ---- */

#define CMP_SIDES                                      \
  Side sa{a_bits, a_plane, a, 0};                      \
  Side sb{b_bits, b_plane, b, 0};

int cmp_count_narrow_aligned(int threshold, const uint32_t *a_bits, const uint32_t *a_plane, const MatchImage *a,
                             const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b, uint32_t *work,
                             int32_t *count) {
  if (count == nullptr) return -1;
  CMP_SIDES
  return compare_core(KIND_NARROW_ALIGNED, MATCH_COUNTING, threshold, 1, sa, sb, work, count);
}

int cmp_fault_narrow_aligned(int threshold, const uint32_t *a_bits, const uint32_t *a_plane, const MatchImage *a,
                             const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b, uint32_t *work,
                             int32_t *count) {
  if (count == nullptr) return -1;
  CMP_SIDES
  return compare_core(KIND_NARROW_ALIGNED, MATCH_FIRST_FAULT, threshold, 1, sa, sb, work, count);
}

/* The general narrow comparators get images already moved by dy: the moved image has one row
 * fewer to compare. */
static int narrow_general(int family, int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                          const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                          uint32_t *work, int32_t *count) {
  if (count == nullptr || a == nullptr || b == nullptr || dy < 0 || dy > 2) return -1;
  MatchImage da = *a, db = *b;
  if (dy == 0) da.rows = static_cast<int16_t>(da.rows - 1);
  if (dy == 2) db.rows = static_cast<int16_t>(db.rows - 1);
  if (da.rows < 1 || db.rows < 1) return -1;
  Side sa{a_bits, a_plane, &da, 0};
  Side sb{b_bits, b_plane, &db, 0};
  return compare_core(KIND_NARROW, family, threshold, dx, sa, sb, work, count);
}

int cmp_count_narrow(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                     const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                     uint32_t *work, int32_t *count) {
  return narrow_general(MATCH_COUNTING, threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
}

int cmp_fault_narrow(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                     const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                     uint32_t *work, int32_t *count) {
  return narrow_general(MATCH_FIRST_FAULT, threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work,
                        count);
}

static int wide(int family, int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                uint32_t *work, int32_t *count) {
  if (count == nullptr || dy < 0 || dy > 2) return -1;
  Side sa{a_bits, a_plane, a, dy == 0 ? 1 : 0};
  Side sb{b_bits, b_plane, b, dy == 2 ? 1 : 0};
  return compare_core(KIND_WIDE, family, threshold, dx, sa, sb, work, count);
}

#define WIDE_MEMBER(name, family, dx)                                                                             \
  int name(int threshold, int dy, const uint32_t *a_bits, const uint32_t *a_plane, const MatchImage *a,           \
           const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b, uint32_t *work, int32_t *count) { \
    return wide(family, threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);                  \
  }
WIDE_MEMBER(cmp_count_wide_aligned, MATCH_COUNTING, 1)
WIDE_MEMBER(cmp_count_wide_a_right, MATCH_COUNTING, 0)
WIDE_MEMBER(cmp_count_wide_b_right, MATCH_COUNTING, 2)
WIDE_MEMBER(cmp_fault_wide_aligned, MATCH_FIRST_FAULT, 1)
WIDE_MEMBER(cmp_fault_wide_a_right, MATCH_FIRST_FAULT, 0)
WIDE_MEMBER(cmp_fault_wide_b_right, MATCH_FIRST_FAULT, 2)
#undef WIDE_MEMBER
#undef CMP_SIDES

/* ---- selectors ---- */

static int narrow_select(int family, int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                         const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                         uint32_t *work, int32_t *count) {
  if (dy < 0 || dy > 2) return fail(325);
  if (a == nullptr || b == nullptr) return -1;
  // dy moves one image by a row: its bits and plane are passed one row further on.
  if (dy == 0) {
    a_bits += a->words;
    a_plane += a->words;
  } else if (dy == 2) {
    b_bits += b->words;
    b_plane += b->words;
  }
  if (dx == 1 && dy == 1)
    return family == MATCH_COUNTING
               ? cmp_count_narrow_aligned(threshold, a_bits, a_plane, a, b_bits, b_plane, b, work, count)
               : cmp_fault_narrow_aligned(threshold, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
  return family == MATCH_COUNTING
             ? cmp_count_narrow(threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count)
             : cmp_fault_narrow(threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
}

static int wide_select(int family, int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                       const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                       uint32_t *work, int32_t *count) {
  const bool counting = family == MATCH_COUNTING;
  switch (dx) {
    case 0:
      return counting ? cmp_count_wide_a_right(threshold, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count)
                      : cmp_fault_wide_a_right(threshold, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
    case 1:
      return counting ? cmp_count_wide_aligned(threshold, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count)
                      : cmp_fault_wide_aligned(threshold, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
    case 2:
      return counting ? cmp_count_wide_b_right(threshold, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count)
                      : cmp_fault_wide_b_right(threshold, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
    default:
      return fail(329);
  }
}

int compare_narrow_counting(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                            const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane,
                            const MatchImage *b, uint32_t *work, int32_t *count) {
  return narrow_select(MATCH_COUNTING, threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
}

int compare_narrow_first_fault(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                               const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane,
                               const MatchImage *b, uint32_t *work, int32_t *count) {
  return narrow_select(MATCH_FIRST_FAULT, threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
}

int compare_wide_counting(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                          const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                          uint32_t *work, int32_t *count) {
  return wide_select(MATCH_COUNTING, threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
}

int compare_wide_first_fault(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                             const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane,
                             const MatchImage *b, uint32_t *work, int32_t *count) {
  return wide_select(MATCH_FIRST_FAULT, threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, count);
}

int shape_compare(int threshold, int dx, int dy, const uint32_t *a_bits, const uint32_t *a_plane,
                  const MatchImage *a, const uint32_t *b_bits, const uint32_t *b_plane, const MatchImage *b,
                  uint32_t *work, int32_t *count) {
  if (a == nullptr || b == nullptr || count == nullptr) return -1;
  const bool wide_pair = a->words > 1 || b->width > 32;
  int32_t result = *count;
  int r;
  int code;
  if (g_settings.family == MATCH_COUNTING) {
    code = wide_pair ? 61 : 57;
    r = wide_pair ? compare_wide_counting(threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, &result)
                  : compare_narrow_counting(threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, &result);
  } else {
    code = wide_pair ? 69 : 65;
    r = wide_pair
            ? compare_wide_first_fault(threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, &result)
            : compare_narrow_first_fault(threshold, dx, dy, a_bits, a_plane, a, b_bits, b_plane, b, work, &result);
  }
  if (r != 0) return fail(code);
  *count = result;
  return 0;
}

}  // extern "C"
