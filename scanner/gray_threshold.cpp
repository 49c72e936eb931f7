/*
 * gray_threshold.cpp: grey to bilevel rows for the scanner module's row mode.
 *
 *   gray_threshold_new, gray_threshold_free
 *   fixed_row            the fixed rule
 *   track_*              the four stroke trackers of the adaptive rule
 *   gray_to_bilevel_row
 *
 * Notes (adaptive rule; T = 255 - L, "an edge" between p and q means p - q < -L, a triple edge
 * adds two neighbouring differences and needs the sum below -3L)
 *  1. Only pixels darker than T are looked at; every other pixel changes no tracker.
 *  2. A tracker starts a stroke where an edge leads into the pixel from the side it follows
 *     (left, above, upper left, upper right) and remembers the middle of the two values as the
 *     stroke's reference; while a stroke runs, its pixels are black.
 *  3. A stroke ends after a pixel when the next pixel along it is lighter than the reference, or
 *     when an edge leads out of the pixel; the end test also runs on the starting pixel, so a
 *     one-pixel stroke exists.
 *  4. The vertical tracker keeps one flag per column, the diagonal ones one per diagonal (index
 *     (n - 1 - x) + y going down to the right, x + y going down to the left); the flags carry
 *     across rows. The horizontal flag lives for one row.
 */
#include "scanner/gray_threshold.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

struct GrayThreshold {
  int32_t height, n, level, adaptive;
  int32_t y;
  uint8_t *v, *vm, *p, *pm, *q, *qm; /* inside the same block, after the record */
};

GrayThreshold *gray_threshold_new(int32_t height, int32_t n, int32_t level, int32_t adaptive) {
  if (height < 0 || n < 4 || level < 0 || level > 255) return nullptr;
  size_t diag = static_cast<size_t>(n) + static_cast<size_t>(height);
  size_t extra = adaptive ? 2 * static_cast<size_t>(n) + 4 * diag : 0;
  auto *s = static_cast<GrayThreshold *>(std::calloc(1, sizeof(GrayThreshold) + extra));
  if (s == nullptr) return nullptr;
  s->height = height;
  s->n = n;
  s->level = level;
  s->adaptive = adaptive ? 1 : 0;
  if (adaptive) {
    uint8_t *base = reinterpret_cast<uint8_t *>(s + 1);
    s->v = base;
    s->vm = s->v + n;
    s->p = s->vm + n;
    s->pm = s->p + diag;
    s->q = s->pm + diag;
    s->qm = s->q + diag;
  }
  return s;
}

void gray_threshold_free(GrayThreshold *state) { std::free(state); }

namespace {

inline void set_black(uint8_t *out, int x) { out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }

void fixed_row(const GrayThreshold *s, const uint8_t *m, uint8_t *out) {
  int t = 255 - s->level;
  int bytes = (s->n + 7) / 8;
  std::memset(out, 0, static_cast<size_t>(bytes));
  for (int x = 0; x < s->n; ++x)
    if (m[x] < t) set_black(out, x);
}

struct Rows {
  const uint8_t *u2, *u1, *m, *d1, *d2;
};

/* Each tracker answers whether pixel x is black; flag and ref are its state for this stroke. */
bool track_horizontal(const Rows &r, int x, int L, uint8_t &h, uint8_t &hm) {
  const uint8_t *M = r.m, *U1 = r.u1, *D1 = r.d1;
  if (h == 0) {
    int d = M[x] - M[x - 2];
    if (!(d < -L && d + (U1[x] - U1[x - 2]) + (D1[x] - D1[x - 2]) < -3 * L)) return false;
    h = 1;
    hm = static_cast<uint8_t>((M[x - 2] + M[x]) / 2);
  }
  int e = M[x] - M[x + 2];
  if (M[x + 1] > hm || (e < -L && e + (U1[x] - U1[x + 2]) + (D1[x] - D1[x + 2]) < -3 * L)) h = 0;
  return true;
}

bool track_vertical(const Rows &r, int x, int L, uint8_t &v, uint8_t &vm) {
  const uint8_t *M = r.m, *U2 = r.u2, *D1 = r.d1, *D2 = r.d2;
  if (v == 0) {
    int d = M[x] - U2[x];
    if (!(d < -L && d + (M[x + 1] - U2[x + 1]) + (M[x - 1] - U2[x - 1]) < -3 * L)) return false;
    v = 1;
    vm = static_cast<uint8_t>((M[x] + U2[x]) / 2);
  }
  int e = M[x] - D2[x];
  if (vm < D1[x] || (e < -L && e + (M[x + 1] - D2[x + 1]) + (M[x - 1] - D2[x - 1]) < -3 * L)) v = 0;
  return true;
}

bool track_down_right(const Rows &r, int x, int L, uint8_t &p, uint8_t &pm) {
  const uint8_t *M = r.m, *U1 = r.u1, *U2 = r.u2, *D1 = r.d1, *D2 = r.d2;
  if (p == 0) {
    int d = M[x] - U2[x - 2];
    if (!(d < -L && d + (M[x - 1] - U2[x - 1]) + (U1[x] - U1[x - 2]) < -3 * L)) return false;
    p = 1;
    pm = static_cast<uint8_t>((U2[x - 2] + M[x]) / 2);
  }
  int e = M[x] - D2[x + 2];
  if (pm < D1[x + 1] || (e < -L && e + (M[x + 1] - D2[x + 1]) + (D1[x] - D1[x + 2]) < -3 * L)) p = 0;
  return true;
}

bool track_down_left(const Rows &r, int x, int L, uint8_t &q, uint8_t &qm) {
  const uint8_t *M = r.m, *U1 = r.u1, *U2 = r.u2, *D1 = r.d1, *D2 = r.d2;
  if (q == 0) {
    int d = M[x] - U2[x + 2];
    if (!(d < -L && d + (M[x + 1] - U2[x + 1]) + (U1[x] - U1[x + 2]) < -3 * L)) return false;
    q = 1;
    qm = static_cast<uint8_t>((U2[x + 2] + M[x]) / 2);
  }
  int e = M[x] - D2[x - 2];
  if (qm < D1[x - 1] || (e < -L && e + (M[x - 1] - D2[x - 1]) + (D1[x] - D1[x - 2]) < -3 * L)) q = 0;
  return true;
}

}  // namespace

int32_t gray_to_bilevel_row(GrayThreshold *s, uint8_t *u2, uint8_t *u1, uint8_t *m, uint8_t *d1,
                            uint8_t *d2, uint8_t *out) {
  if (s == nullptr || m == nullptr || out == nullptr) return -1;
  if (!s->adaptive) {
    fixed_row(s, m, out);
    ++s->y;
    return 0;
  }
  if (u2 == nullptr || u1 == nullptr || d1 == nullptr || d2 == nullptr) return -1;
  const int n = s->n, L = s->level, T = 255 - L;
  std::memset(out, 0, static_cast<size_t>((n + 7) / 8));
  for (uint8_t *row : {u2, u1, m, d1, d2}) row[0] = row[1] = row[n - 2] = row[n - 1] = 255;
  Rows r{u2, u1, m, d1, d2};
  /* Rows past the image's height keep using the last diagonals (the window's white rows). */
  const int y = s->y < s->height ? s->y : s->height - 1 < 0 ? 0 : s->height - 1;
  uint8_t h = 0, hm = 0;
  for (int x = 2; x <= n - 3; ++x) {
    if (m[x] >= T) continue;
    bool black = track_horizontal(r, x, L, h, hm);
    black |= track_vertical(r, x, L, s->v[x], s->vm[x]);
    size_t k = static_cast<size_t>(n - 1 - x + y);
    black |= track_down_right(r, x, L, s->p[k], s->pm[k]);
    size_t j = static_cast<size_t>(x + y);
    black |= track_down_left(r, x, L, s->q[j], s->qm[j]);
    if (black) set_black(out, x);
  }
  ++s->y;
  return 0;
}
