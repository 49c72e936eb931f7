/*
 * split_pixel.cpp: a pixel that tells two character images apart.
 *
 *   find_split_pixel, find_split_pixel_wide, find_ink_column
 *
 * Notes:
 *  1. Both images are copied into grids of hT rows (the taller image's rows) and W words (the
 *     wider image's words), zero where an image has no row or word. D(y) = A XOR B for rows both
 *     images have and the taller image's row below the shorter one; D(0) is empty.
 *  2. A pass has a main condition, tested in rows 1 .. m - 2 (m the smaller row count) in the
 *     words both images have, and a tail condition for what only one image T has: the rows
 *     m - 1 .. hT - 2 (T the taller image) and the words only the wider image has (T that
 *     image). A pass without a tail tests only its main part.
 *  3. A word in which the condition holds gives the column of one of its pixels
 *     (find_ink_column) and the row the condition is centred on.
 */
#include "engine/recognition/split_pixel.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/shape_grid.h"

namespace {

using Grid = ShapeGrid;

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

bool image_ok(const uint32_t *bits, const MatchImage *d) {
  return bits != nullptr && d != nullptr && d->rows >= 1 && d->width >= 1 && d->words == match_words(d->width);
}

struct Images {
  Grid A, B, A2, B2, D;
  int m = 0, hT = 0, wmin = 0;
  int tall = 0;   // 1 A, 2 B, 0 equal rows
  int wider = 0;  // 1 A, 2 B, 0 equal words
  const Grid &T(int who) const { return who == 1 ? A : B; }
  const Grid &T2(int who) const { return who == 1 ? A2 : B2; }
};

using Cond = std::function<uint32_t(const Images &, int y, int k, int who)>;

struct Pass {
  bool enabled;
  int main_lo, main_hi;
  Cond main;
  bool has_tail;
  int tail_lo, tail_hi;
  Cond tail;
};

/* Runs one pass; true with (row, column) when it found a pixel. */
bool run_pass(const Images &im, const Pass &p, int search_words, int *row, int *column) {
  if (!p.enabled) return false;
  const int tail_lo = im.tall != 0 ? p.tail_lo : im.hT + 1;
  const int last = std::max(p.main_hi, p.has_tail ? p.tail_hi : 0);
  for (int y = std::min(p.main_lo, tail_lo); y <= last; ++y) {
    const bool in_main = y >= p.main_lo && y <= p.main_hi;
    const bool in_tail = p.has_tail && y >= tail_lo && y <= p.tail_hi;
    if (!in_main && !in_tail) continue;
    for (int k = 0; k < search_words; ++k) {
      uint32_t word = 0;
      if (in_main && k < im.wmin) word = p.main(im, y, k, 0);
      else if (p.has_tail && (in_tail || k >= im.wmin)) word = p.tail(im, y, k, in_tail ? im.tall : im.wider);
      int c = 0;
      if (word != 0 && find_ink_column(word, &c) == 0) {
        *row = y;
        *column = 32 * k + c;
        return true;
      }
    }
  }
  return false;
}

/* The images in grids; B's plane from behind its bits or computed. store holds 5 grids. */
int load_images(const uint32_t *a_bits, const MatchImage *a, const uint32_t *b_bits, const MatchImage *b,
                uint32_t *store, uint32_t *b_plane_room, Images *im) {
  const int H = std::max<int>(a->rows, b->rows), W = std::max<int>(a->words, b->words);
  const long cells = static_cast<long>(H) * W;
  std::memset(store, 0, static_cast<size_t>(cells) * 5 * sizeof(uint32_t));
  Grid *g[5] = {&im->A, &im->B, &im->A2, &im->B2, &im->D};
  for (int i = 0; i < 5; ++i) *g[i] = Grid{store + i * cells, H, W};
  const uint32_t *a_plane = a_bits + static_cast<long>(a->rows) * a->words;
  const uint32_t *b_plane = b_bits + static_cast<long>(b->rows) * b->words;
  if (!match_settings()->plane_present) {
    if (interior_plane(b_bits, b_plane_room, b) != 0) return fail(41);
    b_plane = b_plane_room;
  }
  for (int y = 0; y < a->rows; ++y) {
    std::memcpy(im->A.row(y), a_bits + y * a->words, a->words * sizeof(uint32_t));
    std::memcpy(im->A2.row(y), a_plane + y * a->words, a->words * sizeof(uint32_t));
  }
  for (int y = 0; y < b->rows; ++y) {
    std::memcpy(im->B.row(y), b_bits + y * b->words, b->words * sizeof(uint32_t));
    std::memcpy(im->B2.row(y), b_plane + y * b->words, b->words * sizeof(uint32_t));
  }
  for (int y = 1; y < H; ++y) row_xor(im->A.row(y), W, im->B.row(y), W, im->D.row(y));
  im->m = std::min<int>(a->rows, b->rows);
  im->hT = H;
  im->wmin = std::min<int>(a->words, b->words);
  im->tall = a->rows > b->rows ? 1 : b->rows > a->rows ? 2 : 0;
  im->wider = a->words > b->words ? 1 : b->words > a->words ? 2 : 0;
  return 0;
}

/* ---- conditions shared by both searches ---- */

uint32_t tail_triple(const Images &im, int y, int k, int who) { return im.D.at(y, k) & im.T2(who).triple(y, k); }

uint32_t main_pass3(const Images &im, int y, int k, int) {
  return im.D.at(y, k) & im.A2.triple(y, k) & im.B2.triple(y, k);
}

uint32_t main_pass4(const Images &im, int y, int k, int) { return im.A.uniform_block(y, k) & im.D.full(y, k); }
uint32_t tail_full(const Images &im, int y, int k, int) { return im.D.full(y, k); }

uint32_t main_pass5(const Images &im, int y, int k, int) {
  return im.D.at(y, k) & im.A2.at(y, k) & im.B2.at(y, k);
}
uint32_t tail_pass5(const Images &im, int y, int k, int who) { return im.T(who).at(y, k) & im.T2(who).at(y, k); }

uint32_t main_pass9(const Images &im, int y, int k, int) { return im.A.uniform_cross(y, k) & im.D.cross(y, k); }
uint32_t tail_cross(const Images &im, int y, int k, int) { return im.D.cross(y, k); }

uint32_t either_plane(const Images &im, int y, int k) { return im.A2.at(y, k) | im.B2.at(y, k); }

// F, the full 3 x 3 of D, at word k with its left and right neighbour values.
uint32_t full_d(const Images &im, int y, int k) { return im.D.full(y, k); }
uint32_t full_d_left(const Images &im, int y, int k) { return (full_d(im, y, k) >> 1) | (full_d(im, y, k - 1) << 31); }
uint32_t full_d_right(const Images &im, int y, int k) {
  return (full_d(im, y, k) << 1) | (full_d(im, y, k + 1) >> 31);
}

// The eight stroke tests, in their order; the first that holds.
uint32_t strokes(const Images &im, int y, int k, int) {
  const Grid &A = im.A, &B = im.B;
  const uint32_t tests[8] = {
      B.horizontal(y, k) & ~A.across_horizontal(y, k), A.horizontal(y, k) & ~B.across_horizontal(y, k),
      B.vertical(y, k) & ~A.across_vertical(y, k),     A.vertical(y, k) & ~B.across_vertical(y, k),
      A.diagonal1(y, k) & ~B.across_diagonal1(y, k),   A.diagonal2(y, k) & ~B.across_diagonal2(y, k),
      B.diagonal1(y, k) & ~A.across_diagonal1(y, k),   B.diagonal2(y, k) & ~A.across_diagonal2(y, k)};
  for (uint32_t t : tests)
    if (t != 0) return t;
  return 0;
}
uint32_t tail_strokes(const Images &im, int y, int k, int who) {
  const Grid &T = im.T(who);
  const uint32_t tests[4] = {T.horizontal(y, k), T.vertical(y, k), T.diagonal1(y, k), T.diagonal2(y, k)};
  for (uint32_t t : tests)
    if (t != 0) return t;
  return 0;
}

int search(const Images &im, const Pass *passes, int n, int search_words, uint8_t *row, uint8_t *column) {
  int y = 0, x = 0;
  for (int i = 0; i < n; ++i)
    if (run_pass(im, passes[i], search_words, &y, &x)) {
      *row = static_cast<uint8_t>(y);
      *column = static_cast<uint8_t>(x);
      return 0;
    }
  *row = 0;
  *column = 0;
  return 0;
}

}  // namespace

extern "C" {

int find_ink_column(uint32_t word, int *column) {
  if (word == 0 || column == nullptr) return -1;
  int lo = 0, hi = 31;
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    const uint32_t from_mid = mid == 0 ? ~0u : (1u << (32 - mid)) - 1;  // columns mid .. 31
    if ((word & from_mid) != 0) {
      if (word & (1u << (31 - mid))) {
        *column = mid;
        return 0;
      }
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

int find_split_pixel(const uint32_t *a_bits, const MatchImage *a, const uint32_t *b_bits, const MatchImage *b,
                     uint8_t *row, uint8_t *column) {
  if (!image_ok(a_bits, a) || !image_ok(b_bits, b) || row == nullptr || column == nullptr) return -1;
  // The local arrays hold 256 rows of one word; the row is reported as a byte.
  if (a->rows > SPLIT_MAX_ROWS || b->rows > SPLIT_MAX_ROWS || a->words != 1 || b->words != 1) return fail(373);
  uint32_t store[5 * 256];
  uint32_t b_plane[256];
  Images im;
  if (load_images(a_bits, a, b_bits, b, store, b_plane, &im) != 0) return -1;
  const MatchSettings &s = *match_settings();
  const int m = im.m, hT = im.hT;
  const int main_hi = m - 2, tail_lo = m - 1, tail_hi = hT - 2;
  const bool strict = s.strict == 1;
  const bool rule13 = s.compare_rule == 1 || s.compare_rule == 3;

  const Pass passes[] = {
      // 1: inside vertical strokes of both planes, with stable ground two columns aside.
      {strict, 1, main_hi,
       [](const Images &im, int y, int k, int) {
         return main_pass3(im, y, k, 0) &
                ((im.A2.ll(y, k) & im.A2.rr(y, k)) | (im.B2.ll(y, k) & im.B2.rr(y, k)));
       },
       true, tail_lo, tail_hi, tail_triple},
      // 2: both planes set across the row, and vertically in one of them.
      {strict, 1, main_hi,
       [](const Images &im, int y, int k, int) {
         const Grid &A2 = im.A2, &B2 = im.B2;
         return im.D.at(y, k) & A2.at(y, k) & B2.at(y, k) & A2.l(y, k) & B2.l(y, k) & A2.r(y, k) & B2.r(y, k) &
                ((A2.u(y, k) & A2.d(y, k)) | (B2.u(y, k) & B2.d(y, k)));
       },
       false, 0, -1, nullptr},
      {true, 1, main_hi, main_pass3, true, tail_lo, tail_hi, tail_triple},
      {s.plane_rule == 1, 1, main_hi, main_pass4, true, tail_lo, tail_hi, tail_full},
      {true, 2, m - 1, main_pass5, true, m, hT - 3, tail_pass5},
      {s.plane_rule == 3, 1, main_hi,
       [](const Images &im, int y, int k, int) {
         const uint32_t f = full_d(im, y, k);
         return f & ((full_d_left(im, y, k) & full_d_right(im, y, k)) | (full_d(im, y - 1, k) & full_d(im, y + 1, k))) &
                either_plane(im, y, k);
       },
       false, 0, -1, nullptr},
      {s.plane_rule == 3, 1, main_hi,
       [](const Images &im, int y, int k, int) { return full_d(im, y, k) & either_plane(im, y, k); }, true, tail_lo,
       tail_hi, tail_full},
      {s.plane_rule == 3, 1, main_hi,
       [](const Images &im, int y, int k, int) { return im.D.cross(y, k) & either_plane(im, y, k); }, true, tail_lo,
       tail_hi, tail_cross},
      {s.plane_rule == 2 && rule13, 1, main_hi, main_pass9, true, tail_lo, tail_hi, tail_cross},
      {rule13, 1, main_hi,
       [](const Images &im, int y, int k, int) { return im.D.at(y, k) & im.D.h4(y, k) & either_plane(im, y, k); },
       true, tail_lo, tail_hi,
       [](const Images &im, int y, int k, int who) { return im.T(who).at(y, k) & im.T(who).h4(y, k); }},
      {s.compare_rule == 3, 1, main_hi, strokes, true, tail_lo, tail_hi, tail_strokes},
  };
  return search(im, passes, static_cast<int>(sizeof passes / sizeof passes[0]), 1, row, column);
}

int find_split_pixel_wide(const uint32_t *a_bits, const MatchImage *a, const uint32_t *b_bits, const MatchImage *b,
                          uint8_t *row, uint8_t *column) {
  if (!image_ok(a_bits, a) || !image_ok(b_bits, b) || row == nullptr || column == nullptr) return -1;
  if (static_cast<long>(a->rows) * a->words > MATCH_MAX_WORDS ||
      static_cast<long>(b->rows) * b->words > MATCH_MAX_WORDS || a->rows > SPLIT_MAX_ROWS || b->rows > SPLIT_MAX_ROWS)
    return fail(373);
  const long cells = static_cast<long>(std::max<int>(a->rows, b->rows)) * std::max<int>(a->words, b->words);
  const size_t bytes = static_cast<size_t>(cells * 5 + MATCH_MAX_WORDS) * sizeof(uint32_t);
  auto *block = static_cast<uint32_t *>(host_alloc(std::max<size_t>(bytes, 6144)));
  if (block == nullptr) return fail(373);
  Images im;
  if (load_images(a_bits, a, b_bits, b, block + MATCH_MAX_WORDS, block, &im) != 0) {
    host_free(block);
    return -1;
  }
  const MatchSettings &s = *match_settings();
  const int m = im.m, hT = im.hT;
  const int main_hi = m - 2, tail_lo = m - 1, tail_hi = hT - 2;
  const Pass passes[] = {
      {s.strict == 1, 1, main_hi,
       [](const Images &im, int y, int k, int) { return im.D.at(y, k) & im.A2.cross(y, k) & im.B2.cross(y, k); },
       true, tail_lo, tail_hi, tail_triple},
      {true, 1, main_hi, main_pass3, true, tail_lo, tail_hi, tail_triple},
      {s.plane_rule == 1, 1, main_hi, main_pass4, true, tail_lo, tail_hi, tail_full},
      {true, 2, m - 1, main_pass5, true, m, hT - 3, tail_pass5},
      {s.plane_rule == 2, 1, main_hi, main_pass9, true, tail_lo, tail_hi, tail_cross},
      {s.compare_rule == 1, 1, main_hi,
       [](const Images &im, int y, int k, int) { return im.D.at(y, k) & im.D.h2(y, k) & either_plane(im, y, k); },
       true, tail_lo, tail_hi,
       [](const Images &im, int y, int k, int who) { return im.T(who).at(y, k) & im.T(who).h2(y, k); }},
  };
  // Only the first 256 columns: the tree keeps the column in a byte.
  const int search_words = std::min(im.A.w, SPLIT_MAX_COLUMNS / 32);
  const int r = search(im, passes, static_cast<int>(sizeof passes / sizeof passes[0]), search_words, row, column);
  host_free(block);
  return r;
}

}  // extern "C"
