/*
 * bitimage.h: the bilevel images of the recognition-data builder.
 *
 *   BitImage        h rows of words() 32-bit words, bit 31 the leftmost pixel, 1 black (the
 *                   classifier's layout), with pixel access
 *   crop            cut to the rows and columns that hold black
 *   sub_image       a box of an image
 *   drop_isolated   black pixels without a black neighbour removed (the page pipeline's rule)
 *   dilate_cross, erode_cross   one step of the 3 x 3 cross
 */
#ifndef QUILLORA_TOOLS_OCRDATA_BITIMAGE_H
#define QUILLORA_TOOLS_OCRDATA_BITIMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ocrdata {

struct BitImage {
  int h = 0, w = 0;
  std::vector<uint32_t> bits;

  BitImage() = default;
  BitImage(int rows, int cols) : h(rows), w(cols), bits(static_cast<size_t>(rows) * ((cols + 31) / 32), 0) {}
  int words() const { return (w + 31) / 32; }
  bool empty() const { return h <= 0 || w <= 0; }
  bool at(int r, int c) const {
    if (r < 0 || r >= h || c < 0 || c >= w) return false;
    return (bits[static_cast<size_t>(r) * words() + c / 32] >> (31 - c % 32)) & 1u;
  }
  void set(int r, int c, bool black = true) {
    if (r < 0 || r >= h || c < 0 || c >= w) return;
    const uint32_t b = 0x80000000u >> (c % 32);
    uint32_t &word = bits[static_cast<size_t>(r) * words() + c / 32];
    word = black ? (word | b) : (word & ~b);
  }
  int ink() const;
  const uint32_t *data() const { return bits.data(); }
};

// The image cut to its black rows and columns; an empty image (0 x 0) when it holds no black.
BitImage crop(const BitImage &im);

// Rows top .. bottom - 1 and columns left .. right - 1 (clipped to the image).
BitImage sub_image(const BitImage &im, int top, int bottom, int left, int right);

// Black pixels with no black among their eight neighbours removed, by the imaging library's row
// copy (the rule the page pipeline applies to a page before its lines are cut).
BitImage drop_isolated(const BitImage &im);

// One step of the 3 x 3 cross: a pixel turns black when a direct neighbour is black (dilation),
// or stays black only when its four direct neighbours are black (erosion). The image grows by one
// pixel on every side for the dilation.
BitImage dilate_cross(const BitImage &im);
BitImage erode_cross(const BitImage &im);

}  // namespace ocrdata

#endif
