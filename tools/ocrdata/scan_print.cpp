/*
 * scan_print.cpp: scanned-print variants of glyph images.
 *
 *   kScanPrints, kScanOnlySizes, keeps_shape, scan_seed, scan_damage, scale2x, enlarge_cubic,
 *   takes_scan_print
 *
 * Notes
 *  1. The variants follow a scanner at 200 to 300 dpi: the optics blur by a sigma of about half
 *     to two thirds of a pixel, the sensor adds noise of 5 to 7 % of full ink, and the toner sets
 *     the threshold (0.38 heavy, 0.5 worn, 0.6 light). Small print is what 6- to 8-point text at
 *     200 dpi and 6- and 7-point text at 300 dpi give (17 to 33 pixels an em), doubled as the
 *     page reader doubles a zone whose x-height is 16 pixels or less; light small print has thin
 *     strokes and is grown after doubling, as the page reader grows it. Print of ordinary size
 *     (8 to 12 points at 300 dpi) keeps its size; the light variant is grown, as the page reader
 *     grows rough-edged print.
 *  2. Kanungo edge noise: every pixel within two pixels of the other colour flips with the
 *     probability exp(-edge d^2), d its Euclidean distance to the nearest pixel of the other
 *     colour (1 beside an edge); the flips are then closed by a 2 x 2 square (dilated toward the
 *     lower right and eroded back), which fills one-pixel pits and keeps the bites and the specks.
 *  3. Random draws: splitmix64 of the seed, the pixel's index and the draw's stream, so each pixel's
 *     draw is fixed by the render alone. The noise is Gaussian by Box-Muller of two such draws.
 *  4. A damaged render is kept only while it is still the glyph: its ink box within a sixth (at
 *     least two pixels) of the clean render's in height and width, and at least half its ink.
 *     Light toner at 17 pixels an em can leave of a "w" or a "t" one blob the size of a full
 *     stop; stored under the letter, such a blob makes every full stop a letter.
 *  5. Thresholded small print: a page rendered in grey at 120 to 200 dpi, blurred by a scan (about
 *     0.8 of a pixel: the optics and the resampling of a skewed page), with little noise (about
 *     1 % of full ink), cut at a fixed grey level, which is a coverage of 0.41 on white paper and
 *     down to 0.25 where the lighting darkens the page. 8- to 12-point print is 13 to 33 pixels an
 *     em there; the thin strokes fall below the cut. Below 200 dpi the page reader enlarges the
 *     page (twice or three times) by cubic convolution of its two levels and cuts it again, which
 *     rounds the steps off; at 200 dpi it doubles the small print of a zone by Scale2x. The
 *     variants take the light cut (0.42) and a dark one (0.3), both ways of enlarging, and the
 *     sizes below the build's (13 and 15 pixels an em: 8- and 9-point print at 120 dpi).
 *  6. Cubic convolution as page preparation enlarges: the new pixel k of a row is at
 *     (k + 0.5) / factor - 0.5 in the old one, weighted over the four nearest old pixels by the
 *     kernel with a = -1/2, rows then columns; outside the image is white. The page's converter
 *     then cuts a little darker than half: on thresholded pages of 120 and 150 dpi enlarged twice
 *     its ink runs came out about half a pixel longer than twice the page's (16 to 22 % more ink
 *     than four times the page's), which a cut at 0.4 of full ink gives.
 */
#include "tools/ocrdata/scan_print.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/recognition/line_pieces.h"
#include "engine/recognition/line_scale.h"

namespace ocrdata {

// Note 1.
const ScanPrint kScanPrints[10] = {
    {17, 33, 0.55, 0.05, 0.50, 2.0, true, false, 16, 40},
    {17, 33, 0.65, 0.07, 0.38, 2.5, true, false, 40, 16},
    {17, 33, 0.55, 0.06, 0.60, 3.0, true, true, 32, 24},
    {33, 64, 0.70, 0.05, 0.50, 2.0, false, false, 24, 32},
    {33, 64, 0.70, 0.06, 0.58, 3.0, false, true, 48, 8},
    {33, 64, 0.80, 0.07, 0.38, 2.5, false, false, 8, 48},
    // Note 5: thresholded small print.
    {13, 24, 0.80, 0.012, 0.42, 0.0, false, false, 16, 40, 2},
    {13, 24, 0.80, 0.012, 0.30, 0.0, false, false, 40, 24, 2},
    {20, 33, 0.80, 0.012, 0.42, 0.0, true, false, 32, 8},
    {20, 33, 0.80, 0.012, 0.30, 0.0, true, false, 8, 32},
};

const int kScanOnlySizes[2] = {13, 15};

namespace {

uint64_t splitmix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Note 3: a draw in (0, 1) for the pixel and stream.
double uniform(uint64_t seed, size_t pixel, int stream) {
  const uint64_t v = splitmix64(seed ^ splitmix64(static_cast<uint64_t>(pixel) * 4 + static_cast<uint64_t>(stream)));
  return (static_cast<double>(v >> 11) + 0.5) / 9007199254740992.0;
}

double gaussian(uint64_t seed, size_t pixel) {
  const double u1 = uniform(seed, pixel, 0), u2 = uniform(seed, pixel, 1);
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

// Separable Gaussian blur of an h x w map (outside counts as 0).
void blur(std::vector<float> &map, int h, int w, double sigma) {
  if (sigma <= 0.0) return;
  const int r = static_cast<int>(std::ceil(3.0 * sigma));
  std::vector<float> k(2 * r + 1);
  float sum = 0.0f;
  for (int i = -r; i <= r; ++i) sum += k[i + r] = static_cast<float>(std::exp(-i * i / (2.0 * sigma * sigma)));
  for (float &v : k) v /= sum;
  std::vector<float> tmp(map.size(), 0.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s = 0.0f;
      for (int i = std::max(-r, -x); i <= std::min(r, w - 1 - x); ++i) s += k[i + r] * map[static_cast<size_t>(y) * w + x + i];
      tmp[static_cast<size_t>(y) * w + x] = s;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s = 0.0f;
      for (int i = std::max(-r, -y); i <= std::min(r, h - 1 - y); ++i) s += k[i + r] * tmp[static_cast<size_t>(y + i) * w + x];
      map[static_cast<size_t>(y) * w + x] = s;
    }
}

// Note 2.
std::vector<char> edge_noise(const std::vector<char> &ink, int h, int w, double edge, uint64_t seed) {
  std::vector<char> out = ink;
  auto at = [&](int y, int x) { return y >= 0 && x >= 0 && y < h && x < w && ink[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      int d2 = 0;  // the squared distance to the nearest pixel of the other colour (0: none within 2)
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const int e = dx * dx + dy * dy;
          if (e == 0 || (d2 != 0 && e >= d2) || at(y + dy, x + dx) == (ink[i] != 0)) continue;
          d2 = e;
        }
      if (d2 != 0 && uniform(seed, i, 2) < std::exp(-edge * d2)) out[i] = !ink[i];
    }
  std::vector<char> grown(out.size(), 0);
  auto flipped = [&](int y, int x) { return y >= 0 && x >= 0 && y < h && x < w && out[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      grown[static_cast<size_t>(y) * w + x] = flipped(y, x) || flipped(y - 1, x) || flipped(y, x - 1) || flipped(y - 1, x - 1);
  auto g = [&](int y, int x) { return y < h && x < w && grown[static_cast<size_t>(y) * w + x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[static_cast<size_t>(y) * w + x] = g(y, x) && g(y + 1, x) && g(y, x + 1) && g(y + 1, x + 1);
  return out;
}

}  // namespace

// Note 4.
bool keeps_shape(const BitImage &clean, const BitImage &damaged) {
  auto near = [](int a, int b) { return std::abs(a - b) <= std::max(2, b / 6); };
  return near(damaged.h, clean.h) && near(damaged.w, clean.w) && 2 * damaged.ink() >= clean.ink();
}

uint64_t scan_seed(const std::string &family, bool bold, bool italic, unsigned code_point, int em, int variant) {
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a of the family
  for (unsigned char c : family) h = (h ^ c) * 0x100000001B3ull;
  h = splitmix64(h ^ (bold ? 1u : 0u) ^ (italic ? 2u : 0u));
  h = splitmix64(h ^ code_point);
  h = splitmix64(h ^ static_cast<uint64_t>(em));
  return splitmix64(h ^ static_cast<uint64_t>(variant));
}

BitImage scan_damage(const std::vector<float> &coverage, int h, int w, const ScanPrint &v, uint64_t seed,
                     const BitImage *clean) {
  if (h <= 0 || w <= 0 || coverage.size() != static_cast<size_t>(h) * w) return BitImage();
  std::vector<float> grey(coverage);
  for (float &c : grey) c /= 255.0f;
  blur(grey, h, w, v.blur);
  std::vector<char> ink(grey.size(), 0);
  for (size_t i = 0; i < grey.size(); ++i)
    ink[i] = grey[i] + v.noise * gaussian(seed, i) > v.threshold ? 1 : 0;
  if (v.edge > 0.0) ink = edge_noise(ink, h, w, v.edge, seed);
  BitImage im(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (ink[static_cast<size_t>(y) * w + x]) im.set(y, x);
  im = crop(drop_isolated(im));
  if (im.empty() || (clean != nullptr && !keeps_shape(*clean, im))) return BitImage();
  if (v.enlarge > 1) im = enlarge_cubic(im, v.enlarge);
  if (v.doubled) im = scale2x(im);
  if (v.grown) im = dilate_cross(im);
  return crop(im);
}

BitImage scale2x(const BitImage &im) {
  if (im.empty()) return im;
  const int words = im.words();
  // Line recognition's layout: the words of a row in reverse order.
  std::vector<uint32_t> line(static_cast<size_t>(im.h) * words, 0), large(static_cast<size_t>(im.h) * words * 4, 0);
  for (int r = 0; r < im.h; ++r)
    for (int k = 0; k < words; ++k) line[static_cast<size_t>(r) * words + (words - 1 - k)] = im.bits[static_cast<size_t>(r) * words + k];
  line_scale2x(line.data(), im.h, words, large.data());
  BitImage out(2 * im.h, 2 * im.w);
  const int out_words = 2 * words;
  for (int r = 0; r < out.h; ++r)
    for (int c = 0; c < out.w; ++c)
      if (line_pixel(&large[static_cast<size_t>(r) * out_words], out_words, c)) out.set(r, c);
  return out;
}

// Note 6.
BitImage enlarge_cubic(const BitImage &im, int factor) {
  if (im.empty() || factor < 1) return BitImage();
  auto kernel = [](double d) {
    d = std::fabs(d);
    return d <= 1 ? (1.5 * d - 2.5) * d * d + 1 : d < 2 ? ((-0.5 * d + 2.5) * d - 4) * d + 2 : 0.0;
  };
  // The four source positions and weights of each new position along a side of n pixels.
  struct Taps {
    int first;
    double w[4];
  };
  auto taps = [&](int n) {
    std::vector<Taps> t(static_cast<size_t>(n) * factor);
    for (size_t k = 0; k < t.size(); ++k) {
      const double position = (static_cast<double>(k) + 0.5) / factor - 0.5, base = std::floor(position);
      t[k].first = static_cast<int>(base) - 1;
      for (int i = 0; i < 4; ++i) t[k].w[i] = kernel(position - (base - 1 + i));
    }
    return t;
  };
  const std::vector<Taps> across = taps(im.w), down = taps(im.h);
  const int w = im.w * factor, h = im.h * factor;
  std::vector<double> rows(static_cast<size_t>(im.h) * w, 0.0);  // rows enlarged, 1 = ink
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0.0;
      for (int i = 0; i < 4; ++i) {
        const int u = across[x].first + i;
        if (im.at(y, u)) s += across[x].w[i];
      }
      rows[static_cast<size_t>(y) * w + x] = s;
    }
  BitImage out(h, w);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0.0;
      for (int i = 0; i < 4; ++i) {
        const int v = down[y].first + i;
        if (v >= 0 && v < im.h) s += down[y].w[i] * rows[static_cast<size_t>(v) * w + x];
      }
      if (s >= 0.4) out.set(y, x);
    }
  return out;
}

bool takes_scan_print(unsigned code_point) {
  return (code_point >= '0' && code_point <= '9') || (code_point >= 'A' && code_point <= 'Z') ||
         (code_point >= 'a' && code_point <= 'z');
}

}  // namespace ocrdata
