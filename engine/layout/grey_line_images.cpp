/*
 * grey_line_images.cpp: grey images of the rectangle of a text line.
 *
 *   area_to_grey, area_to_grey_half, area_background_mask, area_background_mask_half
 *
 * Notes
 *  1. Grey values are computed in integers and truncated, as the host's colour rows give them:
 *     blue-green-red rows weigh (114, 587, 299) / 1000, red-green-blue rows (299, 587, 114) / 1000.
 *  2. 255 marks background in a grey line image, so a source pixel of 255 (or 0 inverted) is
 *     stored as 254. The halved image takes the mean of the 2 x 2 pixels that lie in the
 *     rectangle (a last single column or row averages two pixels, a last corner is taken as it
 *     is), and inverts and limits the mean, not the pixels.
 *  3. Blanking keeps the ink of the line itself and the paper around it: a grey pixel is blanked
 *     only where the page shows ink (black, or white in a white-on-black zone) that the line's own
 *     image does not hold, which is ink of a neighbouring line reaching into the rectangle.
 */
#include "engine/layout/grey_line_images.h"

#include <cstddef>

namespace {

int bytes_per_pixel(int kind) {
  switch (kind) {
    case 1:
      return 1;
    case 2:
    case 3:
      return 3;
    case 4:
      return 4;
    default:
      return 0;
  }
}

// The grey value of pixel (x, y) (note 1).
int grey_value(const unsigned char *source, int row_width, int kind, int x, int y) {
  const unsigned char *p =
      source + (static_cast<size_t>(y) * static_cast<size_t>(row_width) + static_cast<size_t>(x)) * bytes_per_pixel(kind);
  switch (kind) {
    case 1:
      return p[0];
    case 2:
      return (114 * p[0] + 587 * p[1] + 299 * p[2]) / 1000;
    default:
      return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
  }
}

// A value as stored: inverted when asked, 255 lowered to 254 (note 2).
unsigned char stored(int v, int invert) {
  if (invert != 0) v = 255 - v;
  return static_cast<unsigned char>(v == 255 ? 254 : v);
}

bool grey_arguments_ok(const unsigned char *source, int row_width, int x0, int x1, int y0, int y1,
                       const unsigned char *output, int output_row_length, int halved) {
  if (source == nullptr || output == nullptr || row_width <= 0 || output_row_length <= 0) return false;
  if (x0 < 0 || y0 < 0 || x1 > row_width) return false;
  if (x1 <= x0 || y1 <= y0) return true;
  return (halved ? (x1 + 1) / 2 : x1) <= output_row_length;
}

inline int bit(const unsigned char *row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

}  // namespace

extern "C" {

int area_to_grey(const unsigned char *source, int row_width, int kind, int invert, int x0, int x1, int y0, int y1,
                 unsigned char *output, int output_row_length, int mode) {
  if (bytes_per_pixel(kind) == 0) return -1;
  if (mode == 2) {
    return area_to_grey_half(source, row_width, kind, invert, x0, x1, y0, y1, output, output_row_length, mode);
  }
  if (!grey_arguments_ok(source, row_width, x0, x1, y0, y1, output, output_row_length, 0)) return -1;
  if (x1 <= x0) return 0;
  for (int y = y0; y < y1; ++y) {
    unsigned char *out = output + static_cast<size_t>(y) * static_cast<size_t>(output_row_length);
    for (int x = x0; x < x1; ++x) out[x] = stored(grey_value(source, row_width, kind, x, y), invert);
    for (int x = x1; x < output_row_length; ++x) out[x] = 255;
  }
  return 0;
}

int area_to_grey_half(const unsigned char *source, int row_width, int kind, int invert, int x0, int x1, int y0,
                      int y1, unsigned char *output, int output_row_length, int) {
  if (bytes_per_pixel(kind) == 0) return -1;
  if (!grey_arguments_ok(source, row_width, x0, x1, y0, y1, output, output_row_length, 1)) return -1;
  if (x1 <= x0) return 0;
  auto v = [&](int x, int y) { return grey_value(source, row_width, kind, x, y); };
  for (int y = y0; y < y1; y += 2) {
    const bool pair = y + 1 < y1;
    unsigned char *out = output + static_cast<size_t>(y / 2) * static_cast<size_t>(output_row_length);
    int x = x0, end = x0 / 2;  // end: the index after the last one written
    for (; x + 1 < x1; x += 2) {
      const int mean = pair ? (v(x, y) + v(x + 1, y) + v(x, y + 1) + v(x + 1, y + 1)) / 4 : (v(x, y) + v(x + 1, y)) / 2;
      out[x / 2] = stored(mean, invert);
      end = x / 2 + 1;
    }
    if (x < x1) {
      out[x / 2] = stored(pair ? (v(x, y) + v(x, y + 1)) / 2 : v(x, y), invert);
      end = x / 2 + 1;
    }
    for (int i = end; i < output_row_length; ++i) out[i] = 255;
  }
  return 0;
}

int area_background_mask(const unsigned char *page_rows, int page_stride, int flag, int x0, int x1, int y0, int y1,
                         const unsigned char *line_rows, unsigned char *grey, int line_stride, int mode) {
  if (mode == 2) {
    return area_background_mask_half(page_rows, page_stride, flag, x0, x1, y0, y1, line_rows, grey, line_stride,
                                     mode);
  }
  if (page_rows == nullptr || line_rows == nullptr || grey == nullptr || page_stride <= 0 || line_stride <= 0 ||
      x0 < 0 || y0 < 0) {
    return -1;
  }
  if (x1 <= x0 || y1 <= y0) return 0;
  if (x1 > 8 * page_stride || x1 > 8 * line_stride) return -1;
  const size_t grey_row = 8 * static_cast<size_t>(line_stride);
  for (int y = y0; y < y1; ++y) {
    const unsigned char *p = page_rows + static_cast<size_t>(y) * page_stride;
    const unsigned char *l = line_rows + static_cast<size_t>(y) * line_stride;
    unsigned char *g = grey + static_cast<size_t>(y) * grey_row;
    for (int x = x0; x < x1; ++x) {
      if (bit(l, x) != 0) continue;
      if (bit(p, x) == (flag != 0 ? 0 : 1)) g[x] = 255;  // note 3
    }
  }
  return 0;
}

int area_background_mask_half(const unsigned char *page_rows, int page_stride, int flag, int x0, int x1, int y0,
                              int y1, const unsigned char *line_rows, unsigned char *grey, int line_stride, int) {
  if (page_rows == nullptr || line_rows == nullptr || grey == nullptr || page_stride <= 0 || line_stride <= 0 ||
      x0 < 0 || y0 < 0) {
    return -1;
  }
  if (x1 <= x0 || y1 <= y0) return 0;
  if (x1 > 8 * page_stride || (x1 + 1) / 2 > 8 * line_stride) return -1;
  const size_t grey_row = 8 * static_cast<size_t>(line_stride);
  for (int y = y0; y < y1; ++y) {
    const unsigned char *p = page_rows + static_cast<size_t>(y) * page_stride;
    const unsigned char *l = line_rows + static_cast<size_t>(y / 2) * line_stride;
    unsigned char *g = grey + static_cast<size_t>(y / 2) * grey_row;
    for (int x = x0; x < x1; ++x) {
      if (bit(l, x / 2) != 0) continue;
      if (bit(p, x) == (flag != 0 ? 0 : 1)) g[x / 2] = 255;
    }
  }
  return 0;
}

}  // extern "C"
