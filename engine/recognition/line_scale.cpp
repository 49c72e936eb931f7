/*
 * line_scale.cpp: a line image doubled by Scale2x, and its ink grown.
 *
 *   line_scale2x, line_scale2x_smooth, line_scale2x_smooth_cut, line_scale2x_smooth_cuts,
 *   line_smooth_cut, line_grow_right_down, line_grow_light, line_grow_right_up_down
 *
 * Notes
 *  1. Scale2x makes each pixel P four: the top left takes the pixel above (A) where A equals the
 *     pixel to the left (C), C differs from the one below (D) and A from the one to the right
 *     (B), and P otherwise; the other three corners by the same rule turned. Each rule is a test
 *     of equalities, so a whole word of pixels is doubled at once from the row's word, its
 *     neighbours shifted by one pixel, and the words above and below (white past the image's
 *     edges); the four corners' words are then interleaved into the doubled rows.
 *  2. The bridging of short gaps finds a row's ink and white runs a word at a time (the first
 *     set bit of the word, its bits or their complement, shifted to the column reached), and
 *     tests and fills a gap's columns by word masks: light-print lines are bridged whole for a
 *     second reading, and the pixel-by-pixel scan of every column of their rows took about a
 *     percent of a thresholded page's time.
 *  3. The smoothing at the image's own size (line_smooth_cut) treats the ink as grey and blurs it
 *     as a scanner would, then cuts it darker than the middle: a break across a hairline narrower
 *     than the blur closes, as the print stood before it was thresholded, while the white inside
 *     a letter's bowl, wider than the break, stays open. Only the blocks of 32 columns with ink
 *     near them are blurred, as in the doubling.
 */
#include "engine/recognition/line_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/recognition/line_pieces.h"

namespace {

// Word k of a row (words in reverse order: word k + 1 holds the 32 columns left of word k's, and
// bit 31 is a word's leftmost column) with each ink run of one pixel widened rightwards.
uint32_t widen_lone_pixels(const uint32_t *row, int words, int k) {
  const uint32_t v = row[k];
  const uint32_t left_word = k + 1 < words ? row[k + 1] : 0u, right_word = k > 0 ? row[k - 1] : 0u;
  const uint32_t ink_left = v >> 1 | left_word << 31, ink_right = v << 1 | right_word >> 31;
  const uint32_t lone = v & ~ink_left & ~ink_right;
  // The left word's rightmost pixel, when lone, reaches into this word's leftmost column.
  const uint32_t left_lone = left_word & ~(left_word >> 1) & ~(v >> 31) & 1u;
  return v | lone >> 1 | left_lone << 31;
}

// The 16 low bits of v spread to the even bits of a word (bit j to bit 2j).
uint32_t spread_bits(uint32_t v) {
  v &= 0xFFFFu;
  v = (v | v << 8) & 0x00FF00FFu;
  v = (v | v << 4) & 0x0F0F0F0Fu;
  v = (v | v << 2) & 0x33333333u;
  return (v | v << 1) & 0x55555555u;
}

// Word k of a row with its ink grown by one pixel rightwards: the word to the left (k + 1) gives
// its rightmost pixel to this word's leftmost.
uint32_t grow_right(const uint32_t *row, size_t words, size_t k) {
  return row[k] | row[k] >> 1 | (k + 1 < words ? row[k + 1] << 31 : 0u);
}

// Each word of each output row from the row, the row above and the row below (null at the
// image's edges): the growths differ only in what they take from each.
template <typename Word>
void grow_rows(const uint32_t *in, int rows, int words_per_row, uint32_t *out, Word word) {
  if (in == nullptr || out == nullptr || rows <= 0 || words_per_row <= 0) return;
  const size_t words = static_cast<size_t>(words_per_row);
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = in + y * words;
    const uint32_t *up = y > 0 ? row - words : nullptr, *down = y + 1 < rows ? row + words : nullptr;
    uint32_t *o = out + y * words;
    for (size_t k = 0; k < words; ++k) o[k] = word(row, up, down, words, k);
  }
}

// Note 2: the first column from x on whose pixel is ink (`ink`) or white, or 32 x words when none
// is (column x at bit 31 - x % 32 of word words - 1 - x / 32, as line_pixel reads it).
int next_column(const uint32_t *row, int words, int x, bool ink) {
  const int cols = 32 * words;
  while (x < cols) {
    const uint32_t w = row[words - 1 - x / 32];
    // The columns left of x shift out; the zeros shifted in lie past the word and are never taken.
    const uint32_t v = (ink ? w : ~w) << (x % 32);
    if (v != 0) return x + __builtin_clz(v);
    x = (x / 32 + 1) * 32;
  }
  return cols;
}

// The bits of columns from .. to - 1 (from < to) that lie in the word of column from.
inline uint32_t span_bits(int from, int to) {
  const int b = from % 32, e = std::min(to - (from - b), 32);
  return (e == 32 ? ~0u : ~(~0u >> e)) & (~0u >> b);
}

// Whether a row has ink in columns from .. to - 1.
bool span_has_ink(const uint32_t *row, int words, int from, int to) {
  for (int x = from; x < to; x = (x / 32 + 1) * 32)
    if ((row[words - 1 - x / 32] & span_bits(x, to)) != 0) return true;
  return false;
}

// Columns from .. to - 1 of a row made ink.
void span_set(uint32_t *row, int words, int from, int to) {
  for (int x = from; x < to; x = (x / 32 + 1) * 32) row[words - 1 - x / 32] |= span_bits(x, to);
}

}  // namespace

extern "C" {

void line_scale2x(const uint32_t *in, int rows, int words_per_row, uint32_t *out) {
  if (in == nullptr || out == nullptr || rows <= 0 || words_per_row <= 0) return;
  // Note 1: Scale2x on 32 pixels at once.
  const size_t words = static_cast<size_t>(words_per_row), out_words = 2 * words;
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = in + static_cast<size_t>(y) * words;
    const uint32_t *up = y > 0 ? row - words : nullptr, *down = y + 1 < rows ? row + words : nullptr;
    uint32_t *o0 = out + static_cast<size_t>(2 * y) * out_words, *o1 = o0 + out_words;
    for (size_t k = 0; k < words; ++k) {
      const uint32_t p = row[k], a = up != nullptr ? up[k] : 0u, d = down != nullptr ? down[k] : 0u;
      const uint32_t c = p >> 1 | (k + 1 < words ? row[k + 1] << 31 : 0u);  // each pixel's left neighbour
      const uint32_t b = p << 1 | (k > 0 ? row[k - 1] >> 31 : 0u);          // and its right one
      const uint32_t ca = ~(c ^ a), ab = a ^ b, cd = c ^ d, bd = ~(b ^ d), ac = a ^ c, bd_ne = b ^ d;
      // Where a rule holds, the pixel takes the neighbour it names (equal to its partner there).
      const uint32_t m0 = ca & cd & ab, m1 = ~ab & ac & bd_ne, m2 = ~cd & bd_ne & ac, m3 = bd & ab & cd;
      const uint32_t e0 = (m0 & a) | (~m0 & p), e1 = (m1 & b) | (~m1 & p);
      const uint32_t e2 = (m2 & c) | (~m2 & p), e3 = (m3 & d) | (~m3 & p);
      // The left half of the word (its high bits) doubles into the output's word 2k + 1.
      o0[2 * k + 1] = spread_bits(e0 >> 16) << 1 | spread_bits(e1 >> 16);
      o0[2 * k] = spread_bits(e0 & 0xFFFFu) << 1 | spread_bits(e1 & 0xFFFFu);
      o1[2 * k + 1] = spread_bits(e2 >> 16) << 1 | spread_bits(e3 >> 16);
      o1[2 * k] = spread_bits(e2 & 0xFFFFu) << 1 | spread_bits(e3 & 0xFFFFu);
    }
  }
}

void line_scale2x_smooth(const uint32_t *in, int rows, int words_per_row, uint32_t *out) {
  line_scale2x_smooth_cut(in, rows, words_per_row, 0.4f, out);
}

void line_scale2x_smooth_cut(const uint32_t *in, int rows, int words_per_row, float cut, uint32_t *out) {
  line_scale2x_smooth_cuts(in, rows, words_per_row, &cut, 1, &out);
}

void line_scale2x_smooth_cuts(const uint32_t *in, int rows, int words_per_row, const float *cuts, int count,
                              uint32_t *const *outs) {
  if (in == nullptr || cuts == nullptr || outs == nullptr || count <= 0 || rows <= 0 || words_per_row <= 0) return;
  for (int i = 0; i < count; ++i)
    if (outs[i] == nullptr) return;
  // A pixel with no ink within R page pixels has a mean of exactly 0, white at every cut above 0:
  // the blocks are skipped as the lowest cut allows.
  const float cut = *std::min_element(cuts, cuts + count);
  const int cols = 32 * words_per_row, out_words = 2 * words_per_row, out_cols = 2 * cols;
  // Each output pixel lies a quarter of a page pixel before or after its page pixel's centre; its
  // ink is the Gaussian mean (sigma 0.7 page pixels) of the page pixels up to two away each way,
  // black from `cut` on. The blur is separable: rows first, then columns.
  constexpr int R = 2;
  constexpr double kSigma = 0.7;
  float w[2][2 * R + 1];
  for (int p = 0; p < 2; ++p) {
    const double centre = p == 0 ? -0.25 : 0.25;
    double sum = 0, g[2 * R + 1];
    for (int d = -R; d <= R; ++d) sum += g[d + R] = std::exp(-(d - centre) * (d - centre) / (2 * kSigma * kSigma));
    for (int d = -R; d <= R; ++d) w[p][d + R] = static_cast<float>(g[d + R] / sum);
  }
  // Most of a line is white, and a pixel with no ink within R page pixels each way comes out
  // white: only the blocks of 32 page columns with ink in them or in a neighbouring block (per
  // row for the rows' pass, within R rows for the columns' pass) are blurred. A cut of 0 or less
  // blackens white too, so there every block is.
  const size_t blocks = static_cast<size_t>(words_per_row);
  std::vector<uint8_t> inked(static_cast<size_t>(rows) * blocks, cut > 0 ? 0 : 1);
  for (int y = 0; y < rows && cut > 0; ++y) {
    const uint32_t *row = in + static_cast<size_t>(y) * words_per_row;
    for (size_t b = 0; b < blocks; ++b) {
      const size_t k = blocks - 1 - b;  // block b's word: words run from the right end
      inked[y * blocks + b] = (row[k] | (k + 1 < blocks ? row[k + 1] : 0u) | (k > 0 ? row[k - 1] : 0u)) != 0;
    }
  }
  std::vector<float> across(static_cast<size_t>(rows) * out_cols);
  std::vector<float> ink(static_cast<size_t>(cols) + 2 * R, 0.f);
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = in + static_cast<size_t>(y) * words_per_row;
    const uint8_t *live = inked.data() + y * blocks;
    if (std::find(live, live + blocks, 1) == live + blocks) continue;
    for (int x = 0; x < cols; ++x) ink[x + R] = line_pixel(row, words_per_row, x) != 0 ? 1.f : 0.f;
    float *o = across.data() + static_cast<size_t>(y) * out_cols;
    for (size_t b = 0; b < blocks; ++b) {
      if (live[b] == 0) continue;
      for (int x = static_cast<int>(32 * b); x < static_cast<int>(32 * b + 32); ++x)
        for (int p = 0; p < 2; ++p) {
          float v = 0;
          for (int d = 0; d <= 2 * R; ++d) v += w[p][d] * ink[x + d];
          o[2 * x + p] = v;
        }
    }
  }
  for (int i = 0; i < count; ++i) std::memset(outs[i], 0, sizeof(uint32_t) * static_cast<size_t>(out_words) * 2 * rows);
  for (int y = 0; y < rows; ++y)
    for (size_t b = 0; b < blocks; ++b) {
      bool live = false;
      for (int d = -R; d <= R && !live; ++d) live = y + d >= 0 && y + d < rows && inked[(y + d) * blocks + b] != 0;
      if (!live) continue;
      for (int q = 0; q < 2; ++q) {
        const size_t at = static_cast<size_t>(2 * y + q) * out_words;
        for (int x = static_cast<int>(64 * b); x < static_cast<int>(64 * b + 64); ++x) {
          float v = 0;
          for (int d = -R; d <= R; ++d)
            if (y + d >= 0 && y + d < rows) v += w[q][d + R] * across[static_cast<size_t>(y + d) * out_cols + x];
          for (int i = 0; i < count; ++i)
            if (v >= cuts[i]) outs[i][at + out_words - 1 - x / 32] |= 1u << (31 - x % 32);
        }
      }
    }
}

void line_smooth_cut(const uint32_t *in, int rows, int words_per_row, float sigma, float cut, uint32_t *out) {
  if (in == nullptr || out == nullptr || rows <= 0 || words_per_row <= 0 || !(sigma > 0.f) || !(cut > 0.f)) return;
  const size_t words = static_cast<size_t>(words_per_row), cols = 32 * words;
  std::memset(out, 0, sizeof(uint32_t) * words * static_cast<size_t>(rows));
  // Note 3: a Gaussian mean over up to R pixels each way, rows first, then columns; a pixel with
  // no ink within R pixels is white at every cut above 0, so only blocks of 32 columns with ink
  // within R pixels of them are blurred.
  const int R = std::clamp(static_cast<int>(std::ceil(2.5f * sigma)), 1, 31);
  std::vector<float> w(2 * R + 1);
  float sum = 0;
  for (int d = -R; d <= R; ++d) sum += w[d + R] = std::exp(-0.5f * d * d / (sigma * sigma));
  for (float &v : w) v /= sum;
  std::vector<uint8_t> inked(static_cast<size_t>(rows) * words, 0);  // block b (from the left) of row y
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = in + static_cast<size_t>(y) * words;
    for (size_t b = 0; b < words; ++b) {
      const size_t k = words - 1 - b;
      inked[y * words + b] = (row[k] | (k + 1 < words ? row[k + 1] : 0u) | (k > 0 ? row[k - 1] : 0u)) != 0;
    }
  }
  std::vector<float> across(static_cast<size_t>(rows) * cols, 0.f);
  std::vector<float> ink(cols + 2 * static_cast<size_t>(R), 0.f);
  for (int y = 0; y < rows; ++y) {
    const uint8_t *live = inked.data() + y * words;
    if (std::find(live, live + words, 1) == live + words) continue;
    const uint32_t *row = in + static_cast<size_t>(y) * words;
    for (size_t x = 0; x < cols; ++x) ink[x + R] = line_pixel(row, words_per_row, static_cast<int>(x)) != 0 ? 1.f : 0.f;
    float *o = across.data() + static_cast<size_t>(y) * cols;
    for (size_t b = 0; b < words; ++b) {
      if (live[b] == 0) continue;
      for (size_t x = 32 * b; x < 32 * b + 32; ++x) {
        float v = 0;
        for (int d = 0; d <= 2 * R; ++d) v += w[d] * ink[x + d];
        o[x] = v;
      }
    }
  }
  for (int y = 0; y < rows; ++y) {
    uint32_t *o = out + static_cast<size_t>(y) * words;
    for (size_t b = 0; b < words; ++b) {
      bool live = false;
      for (int d = -R; d <= R && !live; ++d) live = y + d >= 0 && y + d < rows && inked[(y + d) * words + b] != 0;
      if (!live) continue;
      for (size_t x = 32 * b; x < 32 * b + 32; ++x) {
        float v = 0;
        for (int d = -R; d <= R; ++d)
          if (y + d >= 0 && y + d < rows) v += w[d + R] * across[static_cast<size_t>(y + d) * cols + x];
        if (v >= cut) o[words - 1 - x / 32] |= 1u << (31 - x % 32);
      }
    }
  }
}

void line_grow_right_down(const uint32_t *in, int rows, int words_per_row, uint32_t *out) {
  grow_rows(in, rows, words_per_row, out,
            [](const uint32_t *row, const uint32_t *up, const uint32_t *, size_t words, size_t k) {
              return grow_right(row, words, k) | (up != nullptr ? grow_right(up, words, k) : 0u);
            });
}

void line_grow_light(const uint32_t *in, int rows, int words_per_row, uint32_t *out) {
  grow_rows(in, rows, words_per_row, out,
            [](const uint32_t *row, const uint32_t *up, const uint32_t *down, size_t words, size_t k) {
              const int n = static_cast<int>(words), at = static_cast<int>(k);
              uint32_t v = widen_lone_pixels(row, n, at);
              if (up != nullptr) v |= widen_lone_pixels(up, n, at);
              if (down != nullptr) v |= widen_lone_pixels(down, n, at);
              return v;
            });
}

void line_grow_right_up_down(const uint32_t *in, int rows, int words_per_row, uint32_t *out) {
  grow_rows(in, rows, words_per_row, out,
            [](const uint32_t *row, const uint32_t *up, const uint32_t *down, size_t words, size_t k) {
              uint32_t v = grow_right(row, words, k);
              if (up != nullptr) v |= up[k];
              if (down != nullptr) v |= down[k];
              return v;
            });
}

void line_bridge_gaps(const uint32_t *in, int rows, int words_per_row, int max_gap, uint32_t *out) {
  if (in == nullptr || out == nullptr || rows <= 0 || words_per_row <= 0 || max_gap < 0) return;
  const size_t words = static_cast<size_t>(words_per_row);
  const int cols = 32 * words_per_row;
  std::copy(in, in + static_cast<size_t>(rows) * words, out);
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = in + static_cast<size_t>(y) * words;
    const uint32_t *up = y > 0 ? row - words : nullptr;
    if (std::all_of(row, row + words, [](uint32_t v) { return v == 0; })) continue;
    uint32_t *o = out + static_cast<size_t>(y) * words;
    // Note 2: the row's runs are found a word at a time.
    int x = next_column(row, words_per_row, 0, true);
    while (x < cols) {
      const int first = next_column(row, words_per_row, x, false);
      x = next_column(row, words_per_row, first, true);
      if (x >= cols || x - first > max_gap) continue;
      if (up != nullptr && span_has_ink(up, words_per_row, first, x)) continue;
      span_set(o, words_per_row, first, x);
    }
  }
}

}  // extern "C"
