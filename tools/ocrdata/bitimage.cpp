/*
 * bitimage.cpp: bilevel images of the builder.
 *
 *   BitImage::ink, crop, sub_image, drop_isolated, dilate_cross, erode_cross
 */
#include "tools/ocrdata/bitimage.h"

#include <algorithm>

#include "imaging/bilevel.h"

namespace ocrdata {

int BitImage::ink() const {
  int n = 0;
  for (uint32_t v : bits) n += __builtin_popcount(v);
  return n;
}

namespace {

// 32 pixels of a row from pixel x on (pixels beyond the row are white).
inline uint32_t bits_at(const uint32_t *row, int words, int x) {
  const int i = x >> 5, s = x & 31;
  const uint32_t a = i < words ? row[i] : 0u;
  if (s == 0) return a;
  const uint32_t b = i + 1 < words ? row[i + 1] : 0u;
  return (a << s) | (b >> (32 - s));
}

inline uint32_t last_word_mask(int w) { return (w & 31) == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (w & 31)); }

}  // namespace

BitImage sub_image(const BitImage &im, int top, int bottom, int left, int right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, im.h);
  right = std::min(right, im.w);
  if (bottom <= top || right <= left) return BitImage();
  BitImage out(bottom - top, right - left);
  const int sw = im.words(), dw = out.words();
  const uint32_t mask = last_word_mask(out.w);
  for (int r = top; r < bottom; ++r) {
    const uint32_t *src = im.bits.data() + static_cast<size_t>(r) * sw;
    uint32_t *dst = out.bits.data() + static_cast<size_t>(r - top) * dw;
    for (int k = 0; k < dw; ++k) dst[k] = bits_at(src, sw, left + 32 * k);
    dst[dw - 1] &= mask;
  }
  return out;
}

BitImage crop(const BitImage &im) {
  const int words = im.words();
  int top = -1, bottom = -1;
  std::vector<uint32_t> any(words, 0);
  for (int r = 0; r < im.h; ++r) {
    uint32_t row_any = 0;
    for (int k = 0; k < words; ++k) {
      const uint32_t v = im.bits[static_cast<size_t>(r) * words + k];
      any[k] |= v;
      row_any |= v;
    }
    if (row_any != 0) {
      if (top < 0) top = r;
      bottom = r + 1;
    }
  }
  if (top < 0) return BitImage();
  int left = -1, right = -1;
  for (int k = 0; k < words; ++k)
    if (any[k] != 0) {
      if (left < 0) left = 32 * k + __builtin_clz(any[k]);
      right = 32 * k + 32 - __builtin_ctz(any[k]);
    }
  if (top == 0 && bottom == im.h && left == 0 && right == im.w) return im;
  return sub_image(im, top, bottom, left, right);
}

BitImage drop_isolated(const BitImage &im) {
  if (im.empty()) return im;
  // The row copy leaves the first and last row and the first and last byte of a row alone: give
  // the image a white frame of one row and one byte. Pixel c of a row is then bit c + 8 of the
  // byte row, so the row words go in as their bytes, one byte to the right.
  const int words = im.words(), stride = 4 * words + 2, rows = im.h + 2;
  std::vector<unsigned char> src(static_cast<size_t>(stride) * rows, 0), dst(src.size(), 0);
  for (int r = 0; r < im.h; ++r)
    for (int k = 0; k < words; ++k) {
      const uint32_t v = im.bits[static_cast<size_t>(r) * words + k];
      unsigned char *b = &src[static_cast<size_t>(r + 1) * stride + 1 + 4 * k];
      b[0] = static_cast<unsigned char>(v >> 24);
      b[1] = static_cast<unsigned char>(v >> 16);
      b[2] = static_cast<unsigned char>(v >> 8);
      b[3] = static_cast<unsigned char>(v);
    }
  if (bitmap_copy_rows(src.data(), rows, stride * 8, stride, dst.data()) != 0) return im;
  BitImage out(im.h, im.w);
  for (int r = 0; r < im.h; ++r)
    for (int k = 0; k < words; ++k) {
      const unsigned char *b = &dst[static_cast<size_t>(r + 1) * stride + 1 + 4 * k];
      out.bits[static_cast<size_t>(r) * words + k] =
          (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    }
  return out;
}

BitImage dilate_cross(const BitImage &im) {
  BitImage out(im.h + 2, im.w + 2);
  for (int r = 0; r < out.h; ++r)
    for (int c = 0; c < out.w; ++c) {
      const int y = r - 1, x = c - 1;
      if (im.at(y, x) || im.at(y - 1, x) || im.at(y + 1, x) || im.at(y, x - 1) || im.at(y, x + 1)) out.set(r, c);
    }
  return out;
}

BitImage erode_cross(const BitImage &im) {
  BitImage out(im.h, im.w);
  for (int r = 0; r < im.h; ++r)
    for (int c = 0; c < im.w; ++c)
      if (im.at(r, c) && im.at(r - 1, c) && im.at(r + 1, c) && im.at(r, c - 1) && im.at(r, c + 1)) out.set(r, c);
  return out;
}

}  // namespace ocrdata
