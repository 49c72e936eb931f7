// micr_lines.cpp: the cheque line set of accuracy_bench.
//
//   kResolutions, kLinesPerGroup   the groups of the set
//   line_text                      the fields of one line
//   Ink, draw_text                 the line drawn in grey with FreeType
//   wear                           skew, blur, noise, threshold, specks, streaks, signature
//   kWornResolutions, distance_inside, worn_print, scan_print, draw_worn_line
//                                  the worn E-13B lines (notes 4 and 5)
//   micr_line_count, draw_micr_line, micr_group, micr_language
//   align, micr_make, micr_bench   (wear_kinds, MicrTotal: the figures by kind of wear)
//
// Notes
//  1. Sizes: an E-13B character is 0.117 inch high (GnuMICR: 702 units of an em of 1/6 inch), a
//     CMC-7 digit 2.85 mm; both are drawn at their nominal size times 0.98 to 1.02, anti-aliased
//     (hinting off) at the line's resolution, the pen kept in 1/64 pixels.
//  2. Wear, all with the line's own seed: the grey line is turned by up to 2 degrees (bilinear),
//     blurred (sigma 0.35 to 0.7 pixel at 300 dpi, scaled), given sensor noise and cut at a
//     threshold between 0.3 (bold ink) and 0.65 (thin ink). Specks (dots of 1 to 3 pixels at
//     300 dpi) fall anywhere; a streak (a thin line of a tenth to half the line's length) runs
//     just above or below the characters on one line in three; one line in six is crossed by a
//     signature stroke, a curve 1.5 pixels thick at 300 dpi that comes from above and leaves below.
//     The bench totals lines by their threshold (bold ink below 0.42, thin from 0.53) and by the
//     signature, from the .wear file written beside each line.
//  3. Field layouts follow the common cheques: E-13B "A<9 digits>A <account>C<cheque>" with the
//     amount "B<10 digits>B" on half the lines and a dash in some account numbers; CMC-7
//     "<cheque>[ <7 digits>] <12 digits>{" and variants with the other symbols.
//  4. The worn E-13B lines ("e13b-worn-<dpi>", after the lines above, whose numbering and seeds
//     they leave alone) imitate cheques scanned at 130 to 300 dpi: the line is printed at 600 dpi
//     from GnuMICR, the edges of its strokes moved out or in by a weight that drifts from
//     character to character (toner spread and starved toner, -0.25 to +0.7 module an edge,
//     heavier on average at the low resolutions, where neighbours then almost touch), holes of missing toner
//     punched into a few strokes, and its corners rounded by a blur of 1.5 to 3 print pixels.
//  5. The print is then scanned: averaged over each pixel of the line's resolution, turned by up
//     to 1.5 degrees, blurred by the optics, laid on a faint background pattern of the cheque
//     (waves of 10 to 25 % grey), given sensor noise and a rough edge (a noise of one pixel's
//     grain, strongest on the edges, that moves them by one to two pixels) and cut at one grey
//     level; a few specks fall on the paper. None of this is the data builder's drawing (its
//     shapes come from a table of strokes, never from GnuMICR) and its seeds are the line's own.
#include "bench/accuracy/micr_lines.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace quillora_bench {
namespace {

const int kResolutions[] = {150, 200, 300};
constexpr int kLinesPerGroup = 60;
constexpr int kFonts = 2;  // 0 E-13B, 1 CMC-7
// Note 4.
const int kWornResolutions[] = {130, 150, 170, 200, 240, 300};
constexpr int kWornLinesPerGroup = 50;
constexpr int kPrintDpi = 600;

std::string digits(std::mt19937 &rng, int n) {
  std::uniform_int_distribution<int> d(0, 9);
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + d(rng));
  return s;
}

int pick(std::mt19937 &rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Note 3.
std::string line_text(int font, std::mt19937 &rng) {
  if (font == 0) {
    std::string account = digits(rng, pick(rng, 6, 12));
    if (pick(rng, 0, 3) == 0) account.insert(account.size() / 2, "D");
    std::string s = "A" + digits(rng, 9) + "A " + account + "C " + digits(rng, pick(rng, 3, 6));
    if (pick(rng, 0, 1) == 0) s += " B" + digits(rng, 10) + "B";
    if (pick(rng, 0, 4) == 0) s = "C" + digits(rng, pick(rng, 4, 8)) + "C " + s;
    return s;
  }
  const char *symbols = "[]{|}";
  std::string s = digits(rng, 7) + symbols[pick(rng, 0, 4)] + " " + digits(rng, pick(rng, 7, 12)) + symbols[pick(rng, 0, 4)] +
                  " " + digits(rng, 12) + symbols[pick(rng, 0, 4)];
  if (pick(rng, 0, 2) == 0) s = symbols[pick(rng, 0, 4)] + s;
  return s;
}

// Ink coverage in [0, 1] of every pixel of the line.
struct Ink {
  int width = 0, height = 0;
  std::vector<float> v;
  Ink(int w, int h) : width(w), height(h), v(size_t(w) * h, 0.f) {}
  float at(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? 0.f : v[size_t(y) * width + x]; }
  void add(int x, int y, float a) {
    if (x >= 0 && y >= 0 && x < width && y < height) v[size_t(y) * width + x] = std::min(1.f, v[size_t(y) * width + x] + a);
  }
};

// Note 1. The text drawn on `baseline` from `x`; false when the font cannot be used. *top and
// *bottom receive the rows of the characters' band.
bool draw_text(const std::string &font_path, int font, double scale, int dpi, const std::string &text, Ink *ink, int x,
               int baseline, int *top, int *bottom) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return false;
  bool ok = FT_New_Face(lib, font_path.c_str(), 0, &face) == 0;
  double em = dpi / 6.0 * scale;
  if (ok && font == 1) {
    ok = FT_Load_Char(face, '0', FT_LOAD_NO_SCALE) == 0;
    if (ok) {
      FT_BBox box;
      box.yMax = 0;
      for (int i = 0; i < face->glyph->outline.n_points; ++i) box.yMax = std::max(box.yMax, face->glyph->outline.points[i].y);
      ok = box.yMax > 0;
      if (ok) em = 2.85 / 25.4 * dpi * scale * face->units_per_EM / static_cast<double>(box.yMax);
    }
  }
  if (ok) ok = FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) == 0;
  *top = baseline - int(std::lround(em * (font == 0 ? 0.702 : 0.62)));
  *bottom = baseline;
  long pen = long(x) * 64;
  for (size_t i = 0; ok && i < text.size(); ++i) {
    if (FT_Load_Char(face, static_cast<unsigned char>(text[i]), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap &bm = g->bitmap;
    const int left = int((pen + 32) >> 6) + g->bitmap_left, row0 = baseline - g->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) ink->add(left + int(c), row0 + int(r), bm.buffer[r * bm.pitch + c] / 255.f);
    if (bm.rows > 0) *top = std::min(*top, row0);
    pen += g->advance.x;
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return ok;
}

void blur(Ink &ink, double sigma) {
  if (sigma < 0.1) return;
  const int r = int(std::ceil(3 * sigma));
  std::vector<float> k(2 * r + 1);
  float sum = 0;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = float(std::exp(-i * i / (2 * sigma * sigma)));
  Ink tmp(ink.width, ink.height);
  for (int pass = 0; pass < 2; ++pass) {
    const Ink &from = pass == 0 ? ink : tmp;
    Ink to(ink.width, ink.height);
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < ink.width; ++x) {
        float s = 0;
        for (int i = -r; i <= r; ++i) s += k[i + r] * (pass == 0 ? from.at(x + i, y) : from.at(x, y + i));
        to.v[size_t(y) * ink.width + x] = s / sum;
      }
    (pass == 0 ? tmp : ink) = std::move(to);
  }
}

// A disc of ink of radius `r` pixels at (x, y).
void dot(Ink &ink, double x, double y, double r) {
  for (int v = int(y - r) - 1; v <= int(y + r) + 1; ++v)
    for (int u = int(x - r) - 1; u <= int(x + r) + 1; ++u)
      if ((u - x) * (u - x) + (v - y) * (v - y) <= r * r) ink.add(u, v, 1.f);
}

// Note 2.
quillora_test::BilevelImage wear(const Ink &line, int dpi, int band_top, int band_bottom, std::mt19937 &rng,
                                 MicrWear *given) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double px = dpi / 300.0;
  // Skew about the centre.
  const double angle = (u(rng) * 4 - 2) * M_PI / 180, c = std::cos(angle), s = std::sin(angle);
  given->skew = angle * 180 / M_PI;
  Ink ink(line.width, line.height);
  const double cx = line.width / 2.0, cy = line.height / 2.0;
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      const double sx = c * (x - cx) + s * (y - cy) + cx, sy = -s * (x - cx) + c * (y - cy) + cy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const float fx = float(sx - x0), fy = float(sy - y0);
      ink.v[size_t(y) * ink.width + x] = (1 - fx) * (1 - fy) * line.at(x0, y0) + fx * (1 - fy) * line.at(x0 + 1, y0) +
                                         (1 - fx) * fy * line.at(x0, y0 + 1) + fx * fy * line.at(x0 + 1, y0 + 1);
    }
  const double band = band_bottom - band_top;
  // Specks anywhere.
  for (int n = pick(rng, 0, 10); n > 0; --n) dot(ink, u(rng) * ink.width, u(rng) * ink.height, (0.5 + u(rng)) * px);
  // A streak along the edge of the line.
  if (pick(rng, 0, 2) == 0) {
    given->streak = true;
    const double len = ink.width * (0.1 + 0.4 * u(rng)), x0 = u(rng) * (ink.width - len);
    const double y = pick(rng, 0, 1) == 0 ? band_top - (2 + 3 * u(rng)) * px : band_bottom + (2 + 3 * u(rng)) * px;
    for (double x = x0; x < x0 + len; x += 0.5) dot(ink, x, y + (x - cx) * std::tan(angle), 0.7 * px);
  }
  // A signature stroke crossing the line.
  if (pick(rng, 0, 5) == 0) {
    given->signature = true;
    const double x0 = u(rng) * ink.width * 0.8, span = ink.width * (0.1 + 0.15 * u(rng));
    const double y0 = band_top - band * 0.8, y1 = band_bottom + band * 0.8, waves = 1 + 2 * u(rng);
    for (double t = 0; t <= 1; t += 0.002)
      dot(ink, x0 + span * t + band * 0.3 * std::sin(t * waves * 2 * M_PI), y0 + (y1 - y0) * t, 0.75 * px);
  }
  blur(ink, (0.35 + 0.35 * u(rng)) * px);
  const float threshold = float(0.3 + 0.35 * u(rng));
  given->threshold = threshold;
  std::normal_distribution<float> noise(0.f, 0.06f);
  quillora_test::BilevelImage out(ink.width, ink.height, dpi);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x)
      if (ink.v[size_t(y) * ink.width + x] + noise(rng) > threshold) out.set(x, y);
  return out;
}


// Note 4. The distance in pixels from every pixel of `inside` to the nearest pixel outside it
// (positive inside) or, negated, from a pixel outside to the nearest inside: the exact Euclidean
// distance transform, a row pass and a column pass of lower envelopes of parabolas.
std::vector<float> signed_distance(const std::vector<uint8_t> &inside, int width, int height) {
  auto transform = [&](bool of_inside) {
    const float inf = 1e12f;
    std::vector<float> d(inside.size());
    for (size_t i = 0; i < inside.size(); ++i) d[i] = (inside[i] != 0) == of_inside ? inf : 0.f;
    const int n = std::max(width, height);
    std::vector<float> f(static_cast<size_t>(n)), z(static_cast<size_t>(n) + 1), out(static_cast<size_t>(n));
    std::vector<int> v(static_cast<size_t>(n));
    auto pass = [&](int len) {
      int k = 0;
      v[0] = 0, z[0] = -inf, z[1] = inf;
      for (int q = 1; q < len; ++q) {
        float sq = 0;
        for (;;) {
          sq = ((f[size_t(q)] + float(q) * q) - (f[size_t(v[size_t(k)])] + float(v[size_t(k)]) * v[size_t(k)])) /
               float(2 * q - 2 * v[size_t(k)]);
          if (sq > z[size_t(k)] || k == 0) break;
          --k;
        }
        if (sq <= z[size_t(k)]) { v[0] = q, z[0] = -inf, z[1] = inf, k = 0; continue; }
        ++k, v[size_t(k)] = q, z[size_t(k)] = sq, z[size_t(k) + 1] = inf;
      }
      k = 0;
      for (int q = 0; q < len; ++q) {
        while (z[size_t(k) + 1] < float(q)) ++k;
        const float dq = float(q - v[size_t(k)]);
        out[size_t(q)] = dq * dq + f[size_t(v[size_t(k)])];
      }
    };
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) f[size_t(y)] = d[size_t(y) * width + x];
      pass(height);
      for (int y = 0; y < height; ++y) d[size_t(y) * width + x] = out[size_t(y)];
    }
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) f[size_t(x)] = d[size_t(y) * width + x];
      pass(width);
      for (int x = 0; x < width; ++x) d[size_t(y) * width + x] = out[size_t(x)];
    }
    return d;
  };
  const std::vector<float> to_out = transform(true), to_in = transform(false);
  std::vector<float> sd(inside.size());
  for (size_t i = 0; i < inside.size(); ++i)
    sd[i] = inside[i] != 0 ? std::sqrt(to_out[i]) - 0.5f : 0.5f - std::sqrt(to_in[i]);
  return sd;
}

// A smooth random curve of x: a sum of three waves of the given wavelengths (pixels), mean 0 and
// amplitude about 1.
struct Drift {
  double a[3], l[3], p[3];
  Drift(std::mt19937 &rng, double shortest, double longest) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 3; ++i) a[i] = 0.3 + 0.4 * u(rng), l[i] = shortest + (longest - shortest) * u(rng), p[i] = 2 * M_PI * u(rng);
  }
  double at(double x) const {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += a[i] * std::sin(2 * M_PI * x / l[i] + p[i]);
    return s / 1.2;
  }
};

// Note 4. The printed line at kPrintDpi: coverage in [0, 1].
Ink worn_print(const Ink &drawn, int dpi, std::mt19937 &rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double module = 0.013 * kPrintDpi;
  std::vector<uint8_t> inside(drawn.v.size());
  for (size_t i = 0; i < inside.size(); ++i) inside[i] = drawn.v[i] >= 0.5f;
  const std::vector<float> sd = signed_distance(inside, drawn.width, drawn.height);
  // Heavier ink on average at the low resolutions (cheques scanned coarsely are the old ones).
  const double low = std::clamp((220.0 - dpi) / 90.0, 0.0, 1.0);
  const double bias = (-0.08 + 0.2 * u(rng) + 0.4 * low * u(rng)) * module;
  const double swing = (0.05 + 0.12 * u(rng)) * module;
  const Drift drift(rng, 0.1 * kPrintDpi, 0.6 * kPrintDpi), rows(rng, 0.03 * kPrintDpi, 0.08 * kPrintDpi);
  Ink ink(drawn.width, drawn.height);
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      const double grow = bias + swing * drift.at(x) + 0.05 * module * rows.at(y + 0.37 * x);
      ink.v[size_t(y) * ink.width + x] = float(std::clamp(0.5 + (sd[size_t(y) * ink.width + x] + grow) / 2, 0.0, 1.0));
    }
  // Holes of missing toner in a few strokes.
  for (int n = pick(rng, 0, 8); n > 0; --n) {
    const double cx = u(rng) * ink.width, cy = u(rng) * ink.height;
    const double rx = (0.25 + 0.6 * u(rng)) * module, ry = (0.25 + 0.6 * u(rng)) * module, keep = 0.5 * u(rng);
    for (int y = int(cy - ry) - 1; y <= int(cy + ry) + 1; ++y)
      for (int x = int(cx - rx) - 1; x <= int(cx + rx) + 1; ++x) {
        if (x < 0 || y < 0 || x >= ink.width || y >= ink.height) continue;
        const double e = (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry);
        if (e <= 1) ink.v[size_t(y) * ink.width + x] *= float(keep + (1 - keep) * e * e);
      }
  }
  blur(ink, 1.5 + 1.5 * u(rng));
  return ink;
}

// Note 5. The print scanned at `dpi`.
quillora_test::BilevelImage scan_print(const Ink &print, int dpi, std::mt19937 &rng) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const double k = double(kPrintDpi) / dpi;
  const int width = int(print.width / k), height = int(print.height / k);
  // The integral of the print, so that a pixel's average over any rectangle is four look-ups
  // (bilinear between the corners: exact for a print of constant pixels).
  std::vector<double> sum(size_t(print.width + 1) * (print.height + 1), 0.0);
  for (int y = 0; y < print.height; ++y)
    for (int x = 0; x < print.width; ++x)
      sum[size_t(y + 1) * (print.width + 1) + x + 1] = print.v[size_t(y) * print.width + x] + sum[size_t(y) * (print.width + 1) + x + 1] +
                                                       sum[size_t(y + 1) * (print.width + 1) + x] - sum[size_t(y) * (print.width + 1) + x];
  auto integral = [&](double x, double y) {
    x = std::clamp(x, 0.0, double(print.width)), y = std::clamp(y, 0.0, double(print.height));
    const int x0 = std::min(int(x), print.width - 1), y0 = std::min(int(y), print.height - 1);
    const double fx = x - x0, fy = y - y0;
    auto s = [&](int a, int b) { return sum[size_t(b) * (print.width + 1) + a]; };
    return (1 - fx) * (1 - fy) * s(x0, y0) + fx * (1 - fy) * s(x0 + 1, y0) + (1 - fx) * fy * s(x0, y0 + 1) + fx * fy * s(x0 + 1, y0 + 1);
  };
  const double angle = (u(rng) * 3 - 1.5) * M_PI / 180, c = std::cos(angle), s = std::sin(angle);
  const double cx = width / 2.0, cy = height / 2.0;
  Ink grey(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The pixel's square turned back onto the print, averaged over its (unturned) footprint.
      const double sx = c * (x + 0.5 - cx) + s * (y + 0.5 - cy) + cx, sy = -s * (x + 0.5 - cx) + c * (y + 0.5 - cy) + cy;
      const double x0 = (sx - 0.5) * k, y0 = (sy - 0.5) * k, x1 = x0 + k, y1 = y0 + k;
      const double area = integral(x1, y1) - integral(x0, y1) - integral(x1, y0) + integral(x0, y0);
      grey.v[size_t(y) * width + x] = float(area / (k * k));
    }
  blur(grey, 0.3 + 0.35 * u(rng));
  // The cheque's background: faint waves of one or two directions.
  const double strength = 0.1 + 0.15 * u(rng), wave = (0.02 + 0.04 * u(rng)) * dpi, bend = (0.2 + 0.3 * u(rng)) * dpi;
  const double tilt = u(rng) * M_PI, phase = 2 * M_PI * u(rng), cross = u(rng) < 0.5 ? 0 : 0.5 + 0.5 * u(rng);
  // A rough edge: a noise of about a pixel's grain, strongest where the grey is between paper and
  // ink.
  Ink rough(width, height);
  std::normal_distribution<float> grain(0.f, 1.f);
  for (float &v : rough.v) v = grain(rng);
  blur(rough, 0.7);
  const double roughness = 0.35 + 0.35 * u(rng);  // the blurred grain's spread is about 0.4
  std::normal_distribution<float> noise(0.f, 0.04f);
  const float threshold = float(0.42 + 0.16 * u(rng));
  quillora_test::BilevelImage out(width, height, dpi);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double ink = grey.v[size_t(y) * width + x];
      const double along = x * std::cos(tilt) + y * std::sin(tilt);
      double pattern = 0.5 + 0.5 * std::sin(2 * M_PI * along / wave + 3 * std::sin(2 * M_PI * x / bend) + phase);
      if (cross > 0) pattern = std::max(pattern, cross * (0.5 + 0.5 * std::sin(2 * M_PI * (x * std::cos(tilt + 1.2) + y * std::sin(tilt + 1.2)) / wave)));
      const double edge = 4 * ink * (1 - ink);
      const double v = ink + (1 - ink) * strength * pattern * pattern + roughness * (0.25 + 0.75 * edge) * rough.v[size_t(y) * width + x] * 0.5 +
                       noise(rng);
      if (v > threshold) out.set(x, y);
    }
  // Specks on the paper.
  for (int n = pick(rng, 0, 6); n > 0; --n) {
    const int x = pick(rng, 0, width - 1), y = pick(rng, 0, height - 1), r = dpi >= 240 && u(rng) < 0.5 ? 1 : 0;
    for (int v = y - r; v <= y + r; ++v)
      for (int w = x - r; w <= x + r; ++w)
        if (v >= 0 && w >= 0 && v < height && w < width) out.set(w, v);
  }
  return out;
}

// Notes 4 and 5: worn line `number` at `dpi`, its own seed.
bool draw_worn_line(int index, int dpi, const std::string &font_dir, MicrLine *line, std::string *why) {
  std::mt19937 rng(uint32_t(424243 + index * 104729));
  const std::string text = line_text(0, rng);
  const double scale = 0.98 + 0.04 * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  const int margin = kPrintDpi / 10, width = int(text.size() * kPrintDpi / 8.0 * scale) + 2 * margin, height = int(kPrintDpi * 0.117 * 3);
  Ink drawn(width, height);
  int top = 0, bottom = 0;
  const std::string path = font_dir + "/GnuMICR.pfb";
  if (!draw_text(path, 0, scale, kPrintDpi, text, &drawn, margin, height * 2 / 3, &top, &bottom)) {
    if (why != nullptr) *why = "cannot draw with " + path;
    return false;
  }
  line->truth = text;
  line->wear = MicrWear();
  line->image = scan_print(worn_print(drawn, dpi, rng), dpi, rng);
  return true;
}

}  // namespace

int micr_line_count() {
  return kFonts * int(std::size(kResolutions)) * kLinesPerGroup + int(std::size(kWornResolutions)) * kWornLinesPerGroup;
}

bool draw_micr_line(int index, const std::string &font_dir, MicrLine *line, std::string *why) {
  if (index < 0 || index >= micr_line_count() || line == nullptr) {
    if (why != nullptr) *why = "no such line";
    return false;
  }
  const int per_font = int(std::size(kResolutions)) * kLinesPerGroup;
  if (index >= kFonts * per_font) {
    const int worn = index - kFonts * per_font, dpi = kWornResolutions[worn / kWornLinesPerGroup];
    char name[32];
    std::snprintf(name, sizeof name, "e13b-worn-%d-%03d", dpi, worn % kWornLinesPerGroup);
    line->name = name;
    return draw_worn_line(worn, dpi, font_dir, line, why);
  }
  const int font = index / per_font, dpi = kResolutions[index % per_font / kLinesPerGroup], number = index % kLinesPerGroup;
  std::mt19937 rng(uint32_t(9001 + index * 7919));
  const std::string text = line_text(font, rng);
  const double scale = 0.98 + 0.04 * std::uniform_real_distribution<double>(0.0, 1.0)(rng);
  // Width: 0.125 inch a character plus margins of 0.1 inch; height: three character heights.
  const int margin = dpi / 10, width = int(text.size() * dpi / 8.0 * scale) + 2 * margin, height = int(dpi * 0.117 * 3);
  Ink ink(width, height);
  int top = 0, bottom = 0;
  const std::string path = font_dir + (font == 0 ? "/GnuMICR.pfb" : "/CMC7.ttf");
  if (!draw_text(path, font, scale, dpi, text, &ink, margin, height * 2 / 3, &top, &bottom)) {
    if (why != nullptr) *why = "cannot draw with " + path;
    return false;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%s-%d-%03d", font == 0 ? "e13b" : "cmc7", dpi, number);
  line->name = name;
  line->truth = text;
  line->wear = MicrWear();
  line->image = wear(ink, dpi, top, bottom, rng, &line->wear);
  return true;
}

std::string micr_group(const std::string &name) {
  const size_t dash = name.rfind('-');
  if (dash == std::string::npos || (name.rfind("e13b-", 0) != 0 && name.rfind("cmc7-", 0) != 0)) return {};
  return name.substr(0, dash);
}

int micr_language(const std::string &group) {
  if (group.rfind("e13b-", 0) == 0) return 93;
  if (group.rfind("cmc7-", 0) == 0) return 104;
  return 0;
}

namespace {

// The truth's characters paired with the reading by the edit distance: for each character of the
// truth the character read in its place (0 when it was lost); characters read in no truth's
// place are counted in *extra.
std::vector<char32_t> align(const std::u32string &truth, const std::u32string &read, int *extra) {
  const size_t n = truth.size(), m = read.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = 0; i <= n; ++i) d[i][0] = int(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = int(j);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (truth[i - 1] == read[j - 1] ? 0 : 1)});
  std::vector<char32_t> out(n, 0);
  size_t i = n, j = m;
  while (i > 0 || j > 0) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (truth[i - 1] == read[j - 1] ? 0 : 1)) {
      out[--i] = read[--j];
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      --i;
    } else {
      --j;
      ++*extra;
    }
  }
  return out;
}

std::string shown(char32_t c) {
  if (c == 0) return "(none)";
  if (c == U' ') return "(space)";
  return quillora_e2e::utf8_from_utf32(std::u32string(1, c));
}

}  // namespace

int micr_make(const std::string &folder, const std::string &font_dir, const MicrHooks &hooks) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < micr_line_count(); ++i) {
    MicrLine line;
    std::string why;
    if (!draw_micr_line(i, font_dir, &line, &why)) return std::fprintf(stderr, "line %d: %s\n", i, why.c_str()), 1;
    if (!hooks.write_tiff(folder + "/" + line.name + ".tif", line.image))
      return std::fprintf(stderr, "cannot write %s/%s.tif\n", folder.c_str(), line.name.c_str()), 1;
    std::ofstream(folder + "/" + line.name + ".txt") << line.truth << "\n";
    if (line.wear.threshold > 0)  // the worn lines have a wear of their own, not counted by kind
      std::ofstream(folder + "/" + line.name + ".wear") << "threshold " << line.wear.threshold << " skew " << line.wear.skew
                                                      << " streak " << line.wear.streak << " signature "
                                                      << line.wear.signature << "\n";
  }
  std::printf("%d cheque lines written into %s\n", micr_line_count(), folder.c_str());
  return 0;
}

namespace {

// The kinds of wear the figures are totalled by; a line counts under its ink and, when crossed
// by a signature, under that too. Empty without a wear file (a set written before they were).
std::vector<std::string> wear_kinds(const std::string &line_file) {
  std::ifstream in(std::filesystem::path(line_file).replace_extension(".wear"));
  std::string key;
  MicrWear w;
  bool any = false;
  while (in >> key) {
    if (key == "threshold") any = static_cast<bool>(in >> w.threshold);
    else if (key == "skew") in >> w.skew;
    else if (key == "streak") in >> w.streak;
    else if (key == "signature") in >> w.signature;
  }
  if (!any) return {};
  std::vector<std::string> kinds = {w.threshold < 0.42 ? "bold ink" : w.threshold < 0.53 ? "medium ink" : "thin ink"};
  if (w.signature) kinds.push_back("signature");
  return kinds;
}

// A reject is the engine's reject character (the reject byte "~" or the rejected code 31): a
// character it would not read, where a substitution is a wrong character.
bool is_reject(char32_t c) { return c == U'~' || c == 31; }

struct MicrTotal {
  quillora_e2e::TextScore score;
  int lines = 0, exact = 0;
  long rejects = 0, substituted = 0;  // truth characters read as a reject, as another character
  double seconds = 0;
  void add(const quillora_e2e::TextScore &s, bool is_exact, long rejected, long wrong, double took) {
    score.add(s), ++lines, exact += is_exact, rejects += rejected, substituted += wrong, seconds += took;
  }
  void add(const MicrTotal &t) {
    score.add(t.score), lines += t.lines, exact += t.exact, rejects += t.rejects, substituted += t.substituted, seconds += t.seconds;
  }
};

void print_total_row(const std::string &what, const MicrTotal &t, int extra) {
  const double chars = std::max<double>(1, double(t.score.chars));
  std::printf("%-22s %6d %7zu %7.2f%% %7.2f%% %7.2f%% %7.2f%%", what.c_str(), t.lines, t.score.chars,
              100 * t.score.char_accuracy(), t.lines == 0 ? 0.0 : 100.0 * t.exact / t.lines, 100 * t.rejects / chars,
              100 * t.substituted / chars);
  if (extra >= 0) std::printf(" %7d %8.2f", extra, t.lines == 0 ? 0.0 : 1000 * t.seconds / t.lines);
  std::printf("\n");
}

}  // namespace

int micr_bench(const std::string &folder, const std::string &data_folder, bool show, const MicrHooks &hooks) {
  std::map<std::string, std::vector<std::string>> groups;  // group -> line files, in name order
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".tif" && !micr_group(stem).empty()) groups[micr_group(stem)].push_back(entry.path().string());
  }
  if (ec || groups.empty()) return std::fprintf(stderr, "no cheque lines in %s\n", folder.c_str()), 1;
  std::printf("%-22s %6s %7s %8s %8s %8s %8s %7s %8s\n", "group", "lines", "chars", "char%", "lines%", "reject%", "subst%",
              "extra", "ms/line");
  std::map<std::string, std::string> details;
  std::map<std::string, MicrTotal> by_wear;  // "<group> <wear kind>"
  MicrTotal worn_150_300;                    // the worn lines from 150 dpi up, together
  for (auto &[group, files] : groups) {
    std::sort(files.begin(), files.end());
    quillora_e2e::EngineReader engine;
    std::string why;
    if (!engine.open(data_folder, micr_language(group), &why)) return std::fprintf(stderr, "engine: %s\n", why.c_str()), 1;
    MicrTotal total;
    int extra = 0;
    struct CharCounts {
      int right = 0, all = 0, rejected = 0, wrong = 0;
    };
    std::map<char32_t, CharCounts> by_char;
    std::map<char32_t, std::map<char32_t, int>> read_as;  // truth -> wrong reading -> times
    for (const std::string &file : files) {
      quillora_test::BilevelImage image;
      if (!hooks.read_image(file, &image)) return std::fprintf(stderr, "cannot read %s\n", file.c_str()), 1;
      std::ifstream in(std::filesystem::path(file).replace_extension(".txt"));
      std::stringstream t;
      t << in.rdbuf();
      const std::u32string truth = quillora_e2e::normalise_text(quillora_e2e::utf32_from_utf8(t.str()));
      const quillora_e2e::PageResult r = engine.read(image, std::vector<quillora_e2e::ZoneBox>{});
      const std::u32string read = quillora_e2e::normalise_text(r.text);
      const quillora_e2e::TextScore score = quillora_e2e::score_text(truth, read);
      const std::vector<char32_t> paired = align(truth, read, &extra);
      long rejected = 0, wrong = 0;
      for (size_t i = 0; i < truth.size(); ++i) {
        CharCounts &n = by_char[truth[i]];
        ++n.all;
        if (paired[i] == truth[i]) {
          ++n.right;
          continue;
        }
        ++read_as[truth[i]][paired[i]];
        if (is_reject(paired[i])) ++n.rejected, ++rejected;
        else if (paired[i] != 0) ++n.wrong, ++wrong;
      }
      total.add(score, read == truth, rejected, wrong, r.seconds);
      for (const std::string &kind : wear_kinds(file)) by_wear[group + " " + kind].add(score, read == truth, rejected, wrong, r.seconds);
      if (show && read != truth)
        std::printf("  %s: %s | %s\n", std::filesystem::path(file).stem().c_str(), quillora_e2e::utf8_from_utf32(truth).c_str(),
                    quillora_e2e::utf8_from_utf32(read).c_str());
    }
    print_total_row(group, total, extra);
    if (group.rfind("e13b-worn-", 0) == 0 && std::atoi(group.c_str() + 10) >= 150) worn_150_300.add(total);
    // Each character: its count, its right readings, rejects and substitutions, and its wrong
    // readings, most frequent first.
    char row[128];
    std::string d = group + " by character:  count   right  reject   subst  read instead (reading:times)\n";
    for (const auto &[c, n] : by_char) {
      std::snprintf(row, sizeof row, "  %-8s %6d %6.2f%% %6.2f%% %6.2f%% ", shown(c).c_str(), n.all, 100.0 * n.right / n.all,
                    100.0 * n.rejected / n.all, 100.0 * n.wrong / n.all);
      d += row;
      std::vector<std::pair<int, char32_t>> wrong;
      for (const auto &[as, n] : read_as[c]) wrong.emplace_back(-n, as);
      std::sort(wrong.begin(), wrong.end());
      for (size_t i = 0; i < wrong.size() && i < 4; ++i) d += " " + shown(wrong[i].second) + ":" + std::to_string(-wrong[i].first);
      if (wrong.size() > 4) d += " ...";
      d += "\n";
    }
    details[group] = d;
  }
  if (worn_150_300.lines > 0) print_total_row("e13b-worn 150-300 dpi", worn_150_300, -1);
  if (!by_wear.empty()) {
    std::printf("\nby wear (a line under its ink, and under signature when one crosses it)\n");
    for (const auto &[what, t] : by_wear) print_total_row(what, t, -1);
  }
  for (const auto &[group, d] : details) std::printf("\n%s", d.c_str());
  return 0;
}

}  // namespace quillora_bench
