/*
 * shape_grid.h (private to the shape matcher and the split pixel search): rows of 32-bit words
 * read with their neighbours.
 *
 *   ShapeGrid   h rows of w words; reads outside the grid give 0
 *
 * Pixel x of a row is bit 31 - (x mod 32) of word x / 32. l() and r() give, for every pixel of a
 * word, the value of its left and right neighbour (taken across word boundaries); the stroke and
 * "across" tests are those of the comparison rule 3.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_GRID_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_GRID_H

#include <cstdint>

struct ShapeGrid {
  uint32_t *p = nullptr;
  int h = 0, w = 0;

  uint32_t at(int y, int k) const { return y < 0 || y >= h || k < 0 || k >= w ? 0 : p[y * w + k]; }
  uint32_t *row(int y) const { return p + static_cast<long>(y) * w; }
  uint32_t l(int y, int k) const { return (at(y, k) >> 1) | (at(y, k - 1) << 31); }
  uint32_t r(int y, int k) const { return (at(y, k) << 1) | (at(y, k + 1) >> 31); }
  uint32_t ll(int y, int k) const { return (at(y, k) >> 2) | (at(y, k - 1) << 30); }
  uint32_t rr(int y, int k) const { return (at(y, k) << 2) | (at(y, k + 1) >> 30); }
  uint32_t u(int y, int k) const { return at(y - 1, k); }
  uint32_t d(int y, int k) const { return at(y + 1, k); }

  uint32_t h2(int y, int k) const { return (l(y, k) & r(y, k)) | (u(y, k) & d(y, k)); }
  uint32_t h4(int y, int k) const {
    return h2(y, k) | (l(y - 1, k) & r(y + 1, k)) | (r(y - 1, k) & l(y + 1, k));
  }
  // The pixel and its vertical neighbours set; the cross; all nine of the 3 x 3 block.
  uint32_t triple(int y, int k) const { return at(y, k) & u(y, k) & d(y, k); }
  uint32_t cross(int y, int k) const { return triple(y, k) & l(y, k) & r(y, k); }
  uint32_t full(int y, int k) const {
    return cross(y, k) & l(y - 1, k) & r(y - 1, k) & l(y + 1, k) & r(y + 1, k);
  }
  // The pixel equal to its four (eight) neighbours.
  uint32_t uniform_cross(int y, int k) const {
    const uint32_t c = at(y, k);
    return ~((c ^ l(y, k)) | (c ^ r(y, k)) | (c ^ u(y, k)) | (c ^ d(y, k)));
  }
  uint32_t uniform_block(int y, int k) const {
    const uint32_t c = at(y, k);
    return uniform_cross(y, k) &
           ~((c ^ l(y - 1, k)) | (c ^ r(y - 1, k)) | (c ^ l(y + 1, k)) | (c ^ r(y + 1, k)));
  }

  // Stroke pixels in a direction, and the pixels across a stroke of that direction.
  uint32_t horizontal(int y, int k) const { return at(y, k) & l(y, k) & r(y, k); }
  uint32_t vertical(int y, int k) const { return triple(y, k); }
  uint32_t diagonal1(int y, int k) const { return at(y, k) & l(y - 1, k) & r(y + 1, k); }
  uint32_t diagonal2(int y, int k) const { return at(y, k) & r(y - 1, k) & l(y + 1, k); }
  uint32_t across_horizontal(int y, int k) const { return at(y, k) | u(y, k) | d(y, k); }
  uint32_t across_vertical(int y, int k) const { return at(y, k) | l(y, k) | r(y, k); }
  uint32_t across_diagonal1(int y, int k) const { return at(y, k) | r(y - 1, k) | l(y + 1, k); }
  uint32_t across_diagonal2(int y, int k) const { return at(y, k) | l(y - 1, k) | r(y + 1, k); }
};

#endif
