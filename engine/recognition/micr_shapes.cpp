/*
 * micr_shapes.cpp: the E-13B characters on their module grid, and a rejected character read
 * again among them.
 *
 *   Stroke, E13bChar, e13b_table, e13b_find
 *   micr_e13b_codes, micr_e13b_width, micr_e13b_rows, micr_e13b_covers
 *   InkImage, distances, micr_read_again
 *
 * Notes
 *  1. The strokes of every character (left, top, right, bottom in modules, top down): one module
 *     thick, the lower parts of 3, 8, 9, the stem of 4 and the blocks of the symbols two; the 0's
 *     outline rounded, the amount symbol's bars with rounded ends, the 7's diagonal a slanted
 *     band. The symbols are two or three separate strokes: transit a short bar with squares at
 *     the top and bottom right, amount a rising staircase, on-us two short bars low at the left
 *     and a block high at the right, dash three blocks. A test checks every character against
 *     an independent outline rendering of the font.
 *  2. Reading again. Worn print (toner spread and starved toner, eroded corners, rough edges, a
 *     neighbour almost touching) moves a character's edges by a pixel or two, which at 130 to 200
 *     dpi is half a module or more, and the classifier's reference shapes then find nothing
 *     sure. The image's ink box is set over each code's cell (the box stands for the code's rows
 *     and width, so that spread or starved ink thickens or thins the strokes alike, as on paper);
 *     a code whose cell, so fitted, has a module more than 45 % off the line's (0.013 inch at its
 *     resolution), or differs by more than 45 % across and down, is no candidate. The image and
 *     the code's shape are compared both ways with a tolerance: the share of the image's ink
 *     farther than the tolerance from the code's, and the share of the code's ink farther from
 *     the image's, averaged (0 .. 1000). The tolerance is 0.45 module and at least a pixel: two
 *     codes differ by strokes at least a module and a half from anything the other has.
 *  3. A code is read when its mismatch is at most kAcceptMismatch and the next code's is at least
 *     kClearMargin more: a shape between two codes stays rejected, since a wrong digit on a cheque
 *     is worse than a rejected one. Ink lower than three modules (the lowest whole character, the
 *     dash, is four) or lighter than a dash's strokes is no character and is never read.
 */
#include "engine/recognition/micr_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Note 1. A stroke in modules, top down: the rectangle left..right x top..bottom with its corners
// rounded by `round`, its top and bottom edges both moved down by `slant` at the right edge (a
// diagonal band), or a hole cut out of the other strokes.
struct Stroke {
  double left, top, right, bottom;
  double round = 0;
  bool hole = false;
  double slant = 0;

  bool covers(double x, double y) const {
    const double dy = slant * (x - left) / (right - left);
    if (x < left || x >= right || y < top + dy || y >= bottom + dy) return false;
    if (round <= 0) return true;
    const double cx = std::clamp(x, left + round, right - round), cy = std::clamp(y, top + round, bottom - round);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= round * round;
  }
};

struct E13bChar {
  char code;
  double width;  // modules
  std::vector<Stroke> strokes;
};

const std::vector<E13bChar> &e13b_table() {
  static const std::vector<E13bChar> t = {
      {'0', 7, {{0, 0, 7, 9, 2}, {1, 1, 6, 8, 0.75, true}}},
      {'1', 4, {{0, 0, 2, 1.4}, {1, 0, 2, 5}, {0, 5, 4, 9}}},
      {'2', 4, {{0, 0, 4, 1}, {3, 0, 4, 5}, {0, 4, 4, 5}, {0, 4, 1, 9}, {0, 8, 4, 9}}},
      {'3', 5, {{0, 0, 4, 1}, {3, 0, 4, 5}, {0, 4, 4, 5}, {4, 4.4, 5, 5}, {3, 4.75, 5, 9}, {0, 8, 5, 9}}},
      {'4', 6, {{0, 0, 2, 7}, {0, 6, 6, 7}, {4, 5, 6, 9}}},
      {'5', 5, {{0, 0, 5, 1}, {0, 0, 1, 5}, {0, 4, 5, 5}, {4, 4, 5, 9}, {0, 8, 5, 9}}},
      {'6', 6, {{0, 0, 4, 1}, {3, 0, 4, 2.5}, {0, 0, 1, 9}, {0, 5, 6, 6}, {5, 5, 6, 9}, {0, 8, 6, 9}}},
      {'7', 5, {{0, 0, 5, 1, 0.25}, {0, 0, 1, 2.9, 0.25}, {4, 0, 5, 4}, {2, 4.0, 5, 4.9, 0, false, -0.75}, {2, 4, 3, 9}}},
      {'8', 7, {{1, 0, 6, 1}, {1, 0, 2, 5}, {5, 0, 6, 5}, {1, 4, 6, 5}, {0, 4.5, 7, 5}, {0, 4.5, 2, 9}, {5, 4.5, 7, 9}, {0, 8, 7, 9}}},
      {'9', 6, {{0, 0, 6, 1}, {0, 0, 1, 5}, {5, 0, 6, 9}, {0, 4, 6, 5}, {4, 4.75, 6, 9}}},
      {'A', 7, {{4, 0, 7, 3}, {4, 6, 7, 9}, {0, 1.5, 2, 7.5}}},                 // transit
      {'B', 7, {{5, 0, 7, 4, 0.25}, {3, 2, 4, 6.5, 0.5}, {0, 5, 2, 9, 0.25}}},  // amount
      {'C', 7, {{4, 0.5, 7, 4.5}, {0, 1.5, 1, 7.5}, {2, 1.5, 3, 7.5}}},         // on-us
      {'D', 7, {{0, 2.5, 2, 6.5}, {3, 2.5, 5, 6.5}, {6, 2.5, 7, 6.5}}},         // dash
  };
  return t;
}

const E13bChar *e13b_find(char code) {
  for (const E13bChar &e : e13b_table())
    if (e.code == code) return &e;
  return nullptr;
}

// Note 2.
constexpr double kModuleInch = 0.013;
constexpr double kSizeSlack = 1.45;
constexpr double kToleranceModules = 0.45;
constexpr double kSpreadModules[] = {0, 0.3, 0.6};
// Note 3.
constexpr int kAcceptMismatch = 160;
constexpr int kClearMargin = 25;
constexpr double kLowestModules = 3.0;
constexpr double kLightestModules2 = 5.0;  // square modules of ink: a dash has 20

// A box of pixels, 1 ink.
struct InkImage {
  int rows = 0, cols = 0;
  std::vector<uint8_t> v;
  InkImage(int r, int c) : rows(r), cols(c), v(static_cast<size_t>(r) * c, 0) {}
  uint8_t &at(int r, int c) { return v[static_cast<size_t>(r) * cols + c]; }
  uint8_t at(int r, int c) const { return v[static_cast<size_t>(r) * cols + c]; }
};

// The chamfer distance (3-4, in thirds of a pixel) of every pixel to the nearest ink of `im`.
std::vector<int> distances(const InkImage &im) {
  const int big = 1 << 20;
  std::vector<int> d(im.v.size());
  for (size_t i = 0; i < d.size(); ++i) d[i] = im.v[i] ? 0 : big;
  auto at = [&](int r, int c) -> int & { return d[static_cast<size_t>(r) * im.cols + c]; };
  for (int r = 0; r < im.rows; ++r)
    for (int c = 0; c < im.cols; ++c) {
      int &x = at(r, c);
      if (c > 0) x = std::min(x, at(r, c - 1) + 3);
      if (r > 0) {
        x = std::min(x, at(r - 1, c) + 3);
        if (c > 0) x = std::min(x, at(r - 1, c - 1) + 4);
        if (c + 1 < im.cols) x = std::min(x, at(r - 1, c + 1) + 4);
      }
    }
  for (int r = im.rows - 1; r >= 0; --r)
    for (int c = im.cols - 1; c >= 0; --c) {
      int &x = at(r, c);
      if (c + 1 < im.cols) x = std::min(x, at(r, c + 1) + 3);
      if (r + 1 < im.rows) {
        x = std::min(x, at(r + 1, c) + 3);
        if (c + 1 < im.cols) x = std::min(x, at(r + 1, c + 1) + 4);
        if (c > 0) x = std::min(x, at(r + 1, c - 1) + 4);
      }
    }
  return d;
}

}  // namespace

extern "C" {

const char *micr_e13b_codes(void) { return "0123456789ABCD"; }

double micr_e13b_width(char code) {
  const E13bChar *e = e13b_find(code);
  return e != nullptr ? e->width : 0;
}

int micr_e13b_rows(char code, double *top, double *bottom) {
  const E13bChar *e = e13b_find(code);
  if (e == nullptr || top == nullptr || bottom == nullptr) return 0;
  double t = 9, b = 0;
  for (const Stroke &s : e->strokes) {
    if (s.hole) continue;
    t = std::min(t, s.top + std::min(0.0, s.slant));
    b = std::max(b, s.bottom + std::max(0.0, s.slant));
  }
  *top = t;
  *bottom = b;
  return 1;
}

int micr_e13b_covers(char code, double x, double y) {
  const E13bChar *e = e13b_find(code);
  if (e == nullptr) return 0;
  bool ink = false, hole = false;
  for (const Stroke &s : e->strokes)
    if (s.covers(x, y)) (s.hole ? hole : ink) = true;
  return ink && !hole ? 1 : 0;
}

char micr_read_again(const uint32_t *image, int rows, int width, int resolution, int *mismatch, int *margin) {
  if (mismatch != nullptr) *mismatch = 1000;
  if (margin != nullptr) *margin = 0;
  if (image == nullptr || rows <= 0 || width <= 0 || resolution <= 0) return 0;
  const int words = (width + 31) / 32;
  auto pixel = [&](int r, int c) { return ((image[static_cast<size_t>(r) * words + c / 32] >> (31 - c % 32)) & 1u) != 0; };
  int top = rows, bottom = -1, left = width, right = -1;
  long ink = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < width; ++c)
      if (pixel(r, c)) {
        top = std::min(top, r), bottom = std::max(bottom, r), left = std::min(left, c), right = std::max(right, c);
        ++ink;
      }
  const double module = kModuleInch * resolution;
  const int box_h = bottom - top + 1, box_w = right - left + 1;
  // Note 3: specks and low streaks are no character.
  if (bottom < 0 || box_h < kLowestModules * module || ink < kLightestModules2 * module * module) return 0;
  // The image's ink, with a margin of the tolerance and a pixel round it for the distances.
  const double tolerance = std::max(1.0, kToleranceModules * module);
  const int pad = static_cast<int>(std::ceil(tolerance)) + 1;
  InkImage seen(box_h + 2 * pad, box_w + 2 * pad);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (pixel(r, c)) seen.at(r - top + pad, c - left + pad) = 1;
  const std::vector<int> to_seen = distances(seen);
  const int limit = static_cast<int>(std::floor(3 * tolerance));  // in thirds of a pixel
  int best = 1001, second = 1001;
  char best_code = 0;
  for (const char *p = micr_e13b_codes(); *p != 0; ++p) {
    double t = 0, b = 0;
    micr_e13b_rows(*p, &t, &b);
    const double wide = micr_e13b_width(*p);
    int code_best = 1001;
    for (double spread : kSpreadModules) {
      // The code's cell set inside the ink box less the spread on each side, its strokes then
      // grown by the spread.
      const double grow = spread * module, inner_h = box_h - 2 * grow, inner_w = box_w - 2 * grow;
      const double down = inner_h / (b - t), across = inner_w / wide;  // pixels a module, so fitted
      if (inner_h <= 0 || inner_w <= 0 || down > kSizeSlack * module || down * kSizeSlack < module ||
          across > kSizeSlack * module || across * kSizeSlack < module || across > kSizeSlack * down ||
          down > kSizeSlack * across)
        continue;
      InkImage drawn(seen.rows, seen.cols);
      for (int r = 0; r < seen.rows; ++r)
        for (int c = 0; c < seen.cols; ++c)
          if (micr_e13b_covers(*p, (c - pad + 0.5 - grow) * wide / inner_w, t + (r - pad + 0.5 - grow) * (b - t) / inner_h))
            drawn.at(r, c) = 1;
      if (grow > 0) {
        const std::vector<int> near = distances(drawn);
        const int reach = static_cast<int>(std::lround(3 * grow));
        for (size_t i = 0; i < near.size(); ++i) drawn.v[i] = near[i] <= reach ? 1 : 0;
      }
      long drawn_ink = 0;
      for (uint8_t v : drawn.v) drawn_ink += v;
      if (drawn_ink == 0) continue;
      const std::vector<int> to_drawn = distances(drawn);
      long seen_far = 0, drawn_far = 0;
      for (size_t i = 0; i < seen.v.size(); ++i) {
        if (seen.v[i] && to_drawn[i] > limit) ++seen_far;
        if (drawn.v[i] && to_seen[i] > limit) ++drawn_far;
      }
      code_best = std::min(code_best, static_cast<int>(std::lround(500.0 * seen_far / ink + 500.0 * drawn_far / drawn_ink)));
    }
    if (code_best < best) {
      second = best, best = code_best, best_code = *p;
    } else if (code_best < second) {
      second = code_best;
    }
  }
  if (mismatch != nullptr) *mismatch = std::min(best, 1000);
  if (margin != nullptr) *margin = std::min(second, 1000) - std::min(best, 1000);
  if (best_code == 0 || best > kAcceptMismatch || second - best < kClearMargin) return 0;
  return best_code;
}

}  // extern "C"
