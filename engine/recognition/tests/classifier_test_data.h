// Character images drawn in code and recognition data made from them with the packer, for the
// classifier's tests and benchmark:
//   Image, paint, crop, glyph, accented, beside   drawn letters, accent marks and wide shapes
//   normalised, reference, shape_of_rows           reference shapes by the engine's normalisation
//   at_distance                                    a reference at a chosen scoring distance
//   solid_sets, clustered_tree                     reference trees clustered by solid pixels (tools/ocrpack)
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_CLASSIFIER_TEST_DATA_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_CLASSIFIER_TEST_DATA_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/recognition/bit_planes.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/group_scoring.h"
#include "tools/ocrpack/ocrpack.h"
#include "tools/ocrpack/ref_tree.h"

namespace ctest {

constexpr double kPi = 3.14159265358979323846;

// A bilevel image: h rows of words() 32-bit words, bit 31 the leftmost pixel.
struct Image {
  int h = 0, w = 0;
  std::vector<uint32_t> bits;
  Image() = default;
  Image(int rows, int cols) : h(rows), w(cols), bits(static_cast<size_t>(rows) * ((cols + 31) / 32), 0) {}
  int words() const { return (w + 31) / 32; }
  bool at(int r, int c) const {
    if (r < 0 || r >= h || c < 0 || c >= w) return false;
    return (bits[r * words() + c / 32] >> (31 - c % 32)) & 1u;
  }
  void set(int r, int c, bool black = true) {
    if (r < 0 || r >= h || c < 0 || c >= w) return;
    const uint32_t bit = 0x80000000u >> (c % 32);
    if (black) bits[r * words() + c / 32] |= bit;
    else bits[r * words() + c / 32] &= ~bit;
  }
  int ink() const {
    int n = 0;
    for (uint32_t v : bits) n += __builtin_popcount(v);
    return n;
  }
  const uint32_t *data() const { return bits.data(); }
};

// An image whose pixel (r, c) is black where f(u, v) holds, u and v the pixel centre in 0..1.
inline Image paint(int h, int w, const std::function<bool(double, double)> &f) {
  Image im(h, w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (f((c + 0.5) / w, (r + 0.5) / h)) im.set(r, c);
  return im;
}

// Cut to the rows and columns that hold black.
inline Image crop(const Image &im) {
  int top = im.h, bottom = -1, left = im.w, right = -1;
  for (int r = 0; r < im.h; ++r)
    for (int c = 0; c < im.w; ++c)
      if (im.at(r, c)) {
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
      }
  if (bottom < 0) return Image(1, 1);
  Image out(bottom - top + 1, right - left + 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (im.at(r, c)) out.set(r - top, c - left);
  return out;
}

// Glyphs of a few letters and marks, drawn to fill an h x w box, cut to their ink.
//   o c e n l   letters; - = _ ~   wide marks; ' ` . : ^ v   accent marks; # a filled block
inline Image glyph(char g, int h, int w, double stroke = 0.2, double slant = 0.0) {
  auto ring = [stroke](double u, double v, double &angle) {
    const double x = (u - 0.5) / 0.5, y = (v - 0.5) / 0.5;
    const double r = std::sqrt(x * x + y * y);
    angle = std::atan2(-y, x) * 180.0 / kPi;  // counter-clockwise from the right, y up
    return r <= 1.0 && r >= 1.0 - 2 * stroke;
  };
  auto f = [&](double u, double v) -> bool {
    u -= slant * (0.5 - v);  // a positive slant leans the top to the right
    double a = 0;
    switch (g) {
      case 'o': return ring(u, v, a);
      case 'c': return ring(u, v, a) && !(a > -40 && a < 40);
      case 'e':
        return (ring(u, v, a) && !(a > -45 && a < -5)) ||
               (std::fabs(v - 0.5) <= stroke / 2 && u > 0.05 && u < 0.95);
      case 'n':
        return (u < stroke) || (u > 1 - stroke && v > 0.25) ||
               (v < 0.5 && ring(u, v * 1.0 + 0.0, a) && a > 0);
      case 'l': return u > 0.5 - stroke && u < 0.5 + stroke;
      case 'i': return u > 0.5 - stroke && u < 0.5 + stroke && (v < 0.18 || v > 0.32);
      case '#': return true;
      case '-': return v > 0.3 && v < 0.7;
      case '_': return v > 0.6;
      case '=': return v < 0.35 || v > 0.65;
      case '~': return std::fabs(v - (0.5 + 0.35 * std::sin(u * 2 * kPi))) < 0.3;
      case '\'': return std::fabs((1 - v) - u) < 0.35;
      case '`': return std::fabs(v - u) < 0.35;
      case '.': return true;
      case ':': return u < 0.35 || u > 0.65;
      case '^': return std::fabs(v - (1 - 2 * std::fabs(u - 0.5))) < 0.4;
      case 'v': return std::fabs(v - 2 * std::fabs(u - 0.5)) < 0.4;
      default: return false;
    }
  };
  return crop(paint(h, w, f));
}

// An accented letter: the mark centred over the body with `gap` empty rows between.
inline Image accented(const Image &mark, int gap, const Image &body, int mark_left = -1) {
  const int w = std::max(mark.w, body.w);
  Image out(mark.h + gap + body.h, w);
  const int left = mark_left >= 0 ? mark_left : (w - mark.w) / 2;
  for (int r = 0; r < mark.h; ++r)
    for (int c = 0; c < mark.w; ++c)
      if (mark.at(r, c)) out.set(r, left + c);
  for (int r = 0; r < body.h; ++r)
    for (int c = 0; c < body.w; ++c)
      if (body.at(r, c)) out.set(mark.h + gap + r, (w - body.w) / 2 + c);
  return out;
}

// Images side by side with `gap` empty columns, bottom-aligned.
inline Image beside(const std::vector<Image> &parts, int gap) {
  int h = 0, w = 0;
  for (const Image &p : parts) {
    h = std::max(h, p.h);
    w += p.w;
  }
  w += gap * (static_cast<int>(parts.size()) - 1);
  Image out(h, w);
  int x = 0;
  for (const Image &p : parts) {
    for (int r = 0; r < p.h; ++r)
      for (int c = 0; c < p.w; ++c)
        if (p.at(r, c)) out.set(h - p.h + r, x + c);
    x += p.w + gap;
  }
  return out;
}

// The image normalised to H x W by the engine (one word a row).
inline std::vector<uint32_t> normalised(const Image &im, int H, int W) {
  std::vector<uint32_t> out(H, 0);
  if (normalise_to_group(im.data(), im.h, im.w, out.data(), H, W) != 0) out.clear();
  return out;
}

// A reference shape of group H x W: the image as the classifier would normalise it.
inline ocrpack::Shape reference(const std::string &text, const Image &im, int H, int W, uint8_t class_byte = 3) {
  ocrpack::Shape s;
  s.text = text;
  s.width = W;
  s.height = H;
  s.class_byte = class_byte;
  s.rows = normalised(im, H, W);
  return s;
}

// A reference shape from rows already of the group's size.
inline ocrpack::Shape shape_of_rows(const std::string &text, const std::vector<uint32_t> &rows, int H, int W,
                                    uint8_t class_byte = 3) {
  ocrpack::Shape s;
  s.text = text;
  s.width = W;
  s.height = H;
  s.class_byte = class_byte;
  s.rows = rows;
  return s;
}

// A copy of a normalised image (H x W, one word a row) with a block of pixels inverted, chosen so
// that the distance the group scorer finds between the two is `target`: the masked mismatch at
// no offset, with no one-pixel offset doing better (offsets cost one point). The `skip` first
// such blocks are passed over. Empty when no block gives the distance.
inline std::vector<uint32_t> at_distance(const std::vector<uint32_t> &image, int H, int W, int target,
                                         bool degraded = false, int skip = 0) {
  std::vector<uint32_t> planes(2 * H), ref(2 * H);
  std::copy(image.begin(), image.end(), planes.begin());
  if (degraded) plane_second_degraded(planes.data(), H, W, planes.data() + H);
  else plane_second(planes.data(), H, W, planes.data() + H);
  const bool offsets = 2 * W > H && 2 * H > W;
  for (int size = 1; size <= 4; ++size)
    for (int r = 0; r + size <= H; ++r)
      for (int c = 0; c + size <= W; ++c) {
        std::copy(image.begin(), image.end(), ref.begin());
        for (int i = 0; i < size; ++i)
          for (int j = 0; j < size; ++j) ref[r + i] ^= 0x80000000u >> (c + j);
        plane_second(ref.data(), H, W, ref.data() + H);
        if (plane_mismatch(planes.data(), ref.data(), H, OFFSET_NONE, 1000, nullptr) != target) continue;
        bool better = false;
        for (int o = OFFSET_DOWN; offsets && o <= OFFSET_UP_LEFT && !better; ++o)
          better = plane_mismatch(planes.data(), ref.data(), H, o, 1000, nullptr) + 1 < target;
        if (better) continue;
        if (skip-- > 0) continue;
        return std::vector<uint32_t>(ref.begin(), ref.begin() + H);
      }
  return {};
}

// Reference trees clustered by solid pixels: the packer's builder, here clustering even the small
// groups of the tests (the builder leaves groups of up to 16 shapes flat by default) over 3 x 3
// solid blocks.
inline ocrpack::Tree clustered_tree(const std::vector<ocrpack::Shape> &shapes, int H, int W) {
  ocrpack::TreeOptions options;
  options.flat_up_to = 0;
  options.solid_radius = 1;
  options.leaf_radius = -1;
  return ocrpack::reference_tree(shapes, H, W, options);
}
using ocrpack::solid_distance;
using ocrpack::solid_sets;
using ocrpack::SolidSets;

}  // namespace ctest

#endif
