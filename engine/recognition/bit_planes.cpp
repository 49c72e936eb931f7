/*
 * bit_planes.cpp: the neighbourhood rules of the companion planes, row conversion, transposition.
 *
 *   plane_second, plane_second_degraded, plane_solid_3x3, plane_solid_pairs, plane_clean_gaps,
 *   plane_clean_stubs, rows_bytes_to_words, bits_transpose32
 *
 * Notes
 *  1. Every rule works on whole row words. For a row word x, L(x) gives each pixel the value of
 *     its left neighbour (x >> 1) and R(x) that of its right neighbour (x << 1); zeros shift in.
 *     "Not 1" is the word with only bit 0 clear.
 *  2. Rows outside the image are white only where a rule says so: the first and last rows have
 *     their own formulas. For images of two rows a rule's first-row and last-row formulas are the
 *     only ones used, and a last-row formula that names a third row above reads it as white.
 *  3. Some rules first move the image one pixel right (S = L(R)), work on the moved rows and move
 *     the result back; the moved rows keep the pixel that the left edge would lose.
 */
#include "engine/recognition/bit_planes.h"

namespace {

using W = uint32_t;

constexpr W L(W x) { return x >> 1; }
constexpr W R(W x) { return x << 1; }
constexpr W kNotOne = 0xFFFFFFFEu;

bool valid(const uint32_t *rows, int h, int w, const uint32_t *plane) {
  return rows != nullptr && plane != nullptr && h >= 2 && h <= PLANE_MAX_ROWS && w >= 1 && w <= 32;
}

bool small_class(int h, int w) { return h <= 12 && w <= 12; }
bool medium_class(int h, int w) { return h <= 20 && w <= 16; }

// The degraded rule for images of the large class: the pixel and its four neighbours are uniform;
// the first and last rows count as white only.
void degraded_large(const W *r, int h, W *p) {
  {
    const W x = r[0];
    p[0] = ~(L(x) | R(x) | x | r[1]);
  }
  for (int i = 1; i <= h - 2; ++i) {
    const W u = r[i - 1], x = r[i], d = r[i + 1];
    p[i] = ~(u | d | R(x) | L(x) | x) | (u & d & R(x) & L(x) & x);
  }
  {
    const W u = r[h - 2], x = r[h - 1];
    p[h - 1] = ~(L(x) | R(x) | u | x);
  }
}

// a(x): the pixel and both its horizontal neighbours set.
W a3(W x) { return L(x) & R(x) & x; }

// Uniform 3 x 3 blocks; at the first and last rows only white blocks count.
void solid_small(const W *r, int h, W *p) {
  p[0] = a3(~(r[0] | r[1]));
  for (int i = 1; i <= h - 2; ++i) {
    const W u = r[i - 1], x = r[i], d = r[i + 1];
    p[i] = a3(u & x & d) | a3(~(u | x | d));
  }
  p[h - 1] = a3(~(r[h - 2] | r[h - 1]));
}

// The combination step of plane 3 for rows 0 .. h - 2.
void pairs_combine(const W *m, int h, W *p) {
  p[0] = (R(R(m[1]) | m[1]) | (R(R(m[0])) & m[0]) | (m[1] & kNotOne)) & R(m[0]);
  for (int i = 1; i <= h - 2; ++i) {
    const W u = m[i - 1], x = m[i], d = m[i + 1];
    p[i] = ((R(R(x)) & x) | (R(R(d)) & u) | (R(R(u)) & d) | R(u & d)) & R(x);
  }
}

}  // namespace

extern "C" {

int plane_second_degraded(const uint32_t *rows, int h, int w, uint32_t *plane) {
  if (!valid(rows, h, w, plane)) return -1;
  if (medium_class(h, w)) {
    W p[PLANE_MAX_ROWS];
    p[0] = ~(rows[0] | L(rows[0]));
    for (int i = 1; i < h; ++i) {
      const W u = rows[i - 1], x = rows[i];
      p[i] = (L(x) & L(u) & x & u) | ~(L(u | x) | x | u);
    }
    for (int i = 0; i < h; ++i) plane[i] = p[i];
    return 0;
  }
  W p[PLANE_MAX_ROWS];
  degraded_large(rows, h, p);
  for (int i = 0; i < h; ++i) plane[i] = p[i];
  return 0;
}

int plane_clean_gaps(const uint32_t *rows, int h, uint32_t *out) {
  if (rows == nullptr || out == nullptr || h < 2 || h > PLANE_MAX_ROWS) return -1;
  W e[PLANE_MAX_ROWS], v[PLANE_MAX_ROWS];
  e[0] = e[h - 1] = 0;
  for (int i = 1; i <= h - 2; ++i) e[i] = rows[i - 1] & ~rows[i] & rows[i + 1];
  for (int i = 0; i < h; ++i) {
    const W g = i <= h - 2 ? rows[i] & ~e[i + 1] : rows[h - 1];
    const W gap = L(rows[i]) & R(rows[i]) & ~rows[i];
    v[i] = rows[i] & ~R(gap) & g;
  }
  for (int i = 0; i < h; ++i) out[i] = v[i];
  return 0;
}

int plane_clean_stubs(const uint32_t *q, int n, uint32_t *out) {
  if (q == nullptr || out == nullptr || n < 3 || n > PLANE_MAX_ROWS + 2) return -1;
  // Rows outside the image count as white: b[i + 1] holds row i's places, with a white row at
  // either end, so that every loop below runs without edge cases (and vectorises).
  W a[PLANE_MAX_ROWS + 2], b[PLANE_MAX_ROWS + 4], t[PLANE_MAX_ROWS + 2];
  // 1. Rows inside vertical runs of ink of the three-row neighbourhood, without the ink itself.
  a[0] = a[n - 1] = 0;
  for (int i = 1; i <= n - 2; ++i) a[i] = q[i - 1] | q[i] | q[i + 1];
  b[0] = b[1] = b[n] = b[n + 1] = 0;  // the first and last rows have no such places (a[n - 1] = 0)
  for (int i = 1; i <= n - 2; ++i) b[i + 1] = a[i - 1] & a[i] & a[i + 1] & ~q[i];
  for (int i = 1; i <= n - 2; ++i) b[i] &= ~b[i + 1];
  // 2-4. Ink next to those places or next to a one-pixel horizontal notch is removed.
  for (int i = 0; i < n; ++i) {
    const W f = b[i] | b[i + 1] | b[i + 2];
    const W y = L(q[i]) | R(q[i]) | q[i];
    W c = y & L(y) & R(y) & ~q[i];
    c &= ~R(c);
    t[i] = q[i] & ~(L(c) | R(c) | c) & ~f;
  }
  for (int i = 0; i < n; ++i) out[i] = t[i];
  return 0;
}

int plane_second(const uint32_t *rows, int h, int w, uint32_t *plane) {
  if (!valid(rows, h, w, plane)) return -1;
  W p[PLANE_MAX_ROWS];
  if (small_class(h, w)) {
    // Moved rows with a white row above and below (note 3).
    W s[PLANE_MAX_ROWS + 2];
    s[0] = s[h + 1] = 0;
    for (int i = 0; i < h; ++i) s[i + 1] = L(rows[i]);
    for (int i = 0; i < h; ++i) {
      const W u = s[i], x = s[i + 1], d = s[i + 2];
      const W v = u & x & d, t = u | x | d;
      p[i] = R(~(L(v) | R(v) | x) | ~((L(u) & R(u) & u) | (R(d) & d & L(d)) | x)) |
             ((R(R(d) | d) | (d & kNotOne)) & (R(R(u) | u) | (u & kNotOne)) & R(x)) | (R(R(t) & x) & t);
    }
  } else if (medium_class(h, w)) {
    W v[PLANE_MAX_ROWS];
    plane_clean_gaps(rows, h, v);
    p[0] = ~(L(v[0]) | v[0]);
    for (int i = 1; i < h; ++i) {
      const W x = rows[i], u = rows[i - 1];
      p[i] = (L(x & u) & x & u) | ~(L(v[i] | v[i - 1]) | v[i] | v[i - 1]);
    }
  } else {
    W s[PLANE_MAX_ROWS + 2], t[PLANE_MAX_ROWS + 2];
    s[0] = s[h + 1] = 0;
    for (int i = 0; i < h; ++i) s[i + 1] = L(rows[i]);
    // Black where the pixel and its four neighbours are black.
    for (int i = 0; i < h; ++i) {
      const W u = s[i], x = s[i + 1], d = s[i + 2];
      p[i] = R(d & u & R(x) & x) & x;
    }
    // White where the stub-cleaned neighbourhood is white.
    plane_clean_stubs(s, h + 2, t);
    for (int i = 0; i < h; ++i) {
      const W u = t[i], x = t[i + 1], d = t[i + 2];
      p[i] |= R(~(d | u | L(x) | R(x) | x));
    }
  }
  for (int i = 0; i < h; ++i) plane[i] = p[i];
  return 0;
}

int plane_solid_3x3(const uint32_t *rows, int h, int w, uint32_t *plane) {
  if (!valid(rows, h, w, plane)) return -1;
  W p[PLANE_MAX_ROWS];
  if (small_class(h, w)) {
    solid_small(rows, h, p);
  } else if (medium_class(h, w)) {
    // Uniform 4 x 4 windows; the window of row r covers rows r - 2 .. r + 1.
    auto b = [](W x) { return ~(x | L(x) | L(L(x)) | L(L(L(x)))); };
    auto c = [](W x) { return x & L(x) & L(L(x)) & L(L(L(x))); };
    p[0] = R(b(rows[0] | rows[1]));
    if (h >= 3) p[1] = R(b(rows[0] | rows[1] | rows[2]));
    for (int i = 2; i <= h - 2; ++i) {
      const W all = rows[i - 2] & rows[i - 1] & rows[i] & rows[i + 1];
      const W any = rows[i - 2] | rows[i - 1] | rows[i] | rows[i + 1];
      p[i] = R(c(all) | b(any));
    }
    const W above = h >= 3 ? rows[h - 3] : 0;  // note 2
    p[h - 1] = R(b(above | rows[h - 2] | rows[h - 1]));
  } else {
    W m[PLANE_MAX_ROWS];
    degraded_large(rows, h, m);
    for (int i = 0; i < h; ++i) m[i] = L(m[i]);
    for (int i = 0; i < h; ++i) {
      const W v = i == 0 ? m[0] & m[1] : i == h - 1 ? m[h - 2] & m[h - 1] : m[i - 1] & m[i] & m[i + 1];
      p[i] = R(R(v) & v) & v;
    }
  }
  for (int i = 0; i < h; ++i) plane[i] = p[i];
  return 0;
}

int plane_solid_pairs(const uint32_t *rows, int h, int w, uint32_t *plane) {
  if (!valid(rows, h, w, plane)) return -1;
  W p[PLANE_MAX_ROWS], m[PLANE_MAX_ROWS];
  if (small_class(h, w)) {
    solid_small(rows, h, p);
  } else if (medium_class(h, w)) {
    m[0] = L(~(L(rows[0]) | rows[0]));
    for (int i = 1; i < h; ++i) {
      const W x = rows[i], u = rows[i - 1];
      m[i] = L(~(L(x | u) | x | u) | (L(x & u) & x & u));
    }
    pairs_combine(m, h, p);
    p[h - 1] = R(R(m[h - 1]) & m[h - 1]) & m[h - 1];
    // The last two rows again, counting white blocks only (the row above the image is white).
    for (int i = h - 2; i <= h - 1; ++i) {
      const W u = i >= 1 ? rows[i - 1] : 0, x = rows[i];
      m[i] = L(~(L(u | x) | u | x));
    }
    p[h - 1] |= (R(R(m[h - 2]) | m[h - 2]) | (m[h - 2] & kNotOne)) & R(m[h - 1]);
  } else {
    m[0] = ~(L(L(rows[0]) | rows[0] | rows[1]) | rows[0]);
    for (int i = 1; i <= h - 2; ++i) {
      const W u = rows[i - 1], x = rows[i], d = rows[i + 1];
      m[i] = (L(u & d) & L(L(x)) & L(x) & x) | ~(L(u | d | L(x) | x) | x);
    }
    {
      const W u = rows[h - 2], x = rows[h - 1];
      m[h - 1] = ~(L(L(x) | u | x) | x);
    }
    pairs_combine(m, h, p);
    p[h - 1] = (R(R(m[h - 2]) | m[h - 2]) | (R(R(m[h - 1])) & m[h - 1]) | (m[h - 2] & kNotOne)) & R(m[h - 1]);
  }
  for (int i = 0; i < h; ++i) plane[i] = p[i];
  return 0;
}

int rows_bytes_to_words(const uint8_t *bytes, uint32_t *words, int h, int w) {
  if (bytes == nullptr || words == nullptr || h < 0 || w < 0) return -1;
  const int row_bytes = (w + 7) / 8, row_words = (w + 31) / 32;
  for (int r = 0; r < h; ++r) {
    const uint8_t *in = bytes + static_cast<long>(r) * row_bytes;
    uint32_t *out = words + static_cast<long>(r) * row_words;
    for (int k = 0; k < row_words; ++k) {
      uint32_t v = 0;
      for (int j = 0; j < 4; ++j) {
        const int at = k * 4 + j;
        v = (v << 8) | (at < row_bytes ? in[at] : 0u);
      }
      out[k] = v;
    }
  }
  return 0;
}

int bits_transpose32(uint32_t *rows, int w, uint32_t *out) {
  if (rows == nullptr || out == nullptr || w < 1 || w > 32) return -1;
  const int n = 8 * ((w + 7) / 8);
  // A full transpose (row i of t = column i of the block, top pixel in bit 31) by swapping ever
  // smaller off-diagonal blocks: 16, 8, 4, 2, 1 bits.
  uint32_t t[32];
  for (int i = 0; i < 32; ++i) t[i] = rows[i];
  uint32_t mask = 0x0000FFFFu;
  for (int j = 16; j != 0; j >>= 1, mask ^= mask << j) {
    for (int k = 0; k < 32; k = (k + j + 1) & ~j) {
      const uint32_t x = (t[k] ^ (t[k + j] >> j)) & mask;
      t[k] ^= x;
      t[k + j] ^= x << j;
    }
  }
  for (int k = 0; k < n; ++k) out[k] = t[n - 1 - k];
  for (int i = 0; i < 32; ++i) {
    const uint32_t x = rows[i];
    rows[i] = (x >> 24) | ((x >> 8) & 0x0000FF00u) | ((x << 8) & 0x00FF0000u) | (x << 24);
  }
  return n;
}

}  // extern "C"
