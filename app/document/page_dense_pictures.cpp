/*
 * page_dense_pictures.cpp: photographs on a page that came in two-level.
 *
 *   two_level_page, two_level_levels, find_dense_pictures
 *   Internals: ink_at, white_is_print (note 5)
 *
 * Notes
 *  1. Two-level pages. A grey page that was thresholded or dithered before it came in (a
 *     bilevel scan saved as grey, a brochure printed to a bilevel image) has lost the grey values
 *     by which photographs are told from print (page_binarize.cpp note 8): its photographs are
 *     black masses with white specks or patterns of dots, which zoning takes for lines of text
 *     and recognition reads as rows of wrong letters. A page is two-level when under 1 in 200 of
 *     its pixels lie between the darkest and lightest eighths.
 *  2. Dense regions. On the converted rows, tiles of about 1/8 inch that are at least 45 % ink
 *     are dense. Print never is that dense over an area: a line of body text is 10 to 30 % ink
 *     and a bold headline is under 0.8 inch high. On the rows of a page that came in with one
 *     bit a pixel (read as it is, not enlarged and converted again) a dithered tone, a tinted
 *     ground behind print as well as a photograph, is dense too: there a tile counts only when
 *     its ink runs across the rows 1/12 inch on average (solid_only); dots are left as they are.
 *  3. Specks. Thresholding leaves the light and middle tones of a photograph as specks (ink
 *     components under 1/25 inch each way) and streaks of them; print is letters, larger than
 *     that. A tile that is at least 2 % ink, 70 % of it in specks, is speckled. Dense tiles and
 *     the speckled tiles reached from them (8-connected) make a region; one at least 0.8 inch
 *     each way whose tiles cover half its box is a picture (the light parts of a thresholded
 *     photograph are left out of its tiles, so the share asked is lower than on grey pages).
 *     When the specks spread too far for that (a dotted ground behind print), the region's dense
 *     tiles alone are measured so.
 *  4. The region's box, in whole tiles, is first narrowed to its lines that are at least half ink
 *     (a line of print beside the picture may share its edge tiles) and, once kept, widened to
 *     the picture's own edge (the lines beside it at least half ink); at most a tile each way.
 *  5. Print on a dark panel. White letters on a dark box (a thresholded coloured panel or table
 *     head) are dense too. Their white parts are letters: components 1/40 to 1/5 inch high and at
 *     most 1/3 inch wide, off the narrowed box's edge. A region whose white is at least 60 % such
 *     components, a dozen or more, is print and is left to be read; a photograph's white is
 *     specks and large light areas.
 */
#include "app/document/page_dense_pictures.h"

#include <algorithm>
#include <cstring>

#include "app/document/grid_regions.h"
#include "app/document/page_bars.h"

namespace page_dense_pictures {

namespace {

constexpr int32_t kTileInches = 8;      // tile side: 1/8 inch
constexpr int32_t kDenseShare = 45;     // % ink from which a tile is dense
constexpr int32_t kSolidRun = 12;       // note 2: runs of 1/12 inch on average (not a dither)
constexpr int32_t kPictureSide = 80;    // least side of a picture, 1/100 inch
constexpr int32_t kPictureFill = 50;    // % of its box that a region's tiles cover
constexpr int32_t kMidShare = 200;      // two-level: under 1 pixel in this many between the eighths
constexpr int32_t kSpeckInches = 25;    // note 3: specks are under 1/25 inch each way
constexpr int32_t kSpeckleInk = 2;      // % ink from which a tile of specks counts
constexpr int32_t kSpeckShare = 70;     // % of a tile's ink in specks
constexpr int32_t kFewestLetters = 12;  // note 5
constexpr int32_t kLetterShare = 60;

inline bool ink_at(const unsigned char *rows, int32_t row_bytes, int32_t x, int32_t y) {
  return (rows[static_cast<size_t>(y) * row_bytes + x / 8] >> (7 - x % 8)) & 1;
}

/* Pixels x .. x + n - 1 of a row (n at most 56) in the top n bits of a word, the first in the
 * top bit. */
inline uint64_t pixels_at(const unsigned char *row, int32_t row_bytes, int32_t x, int32_t n) {
  const int32_t at = x / 8;
  uint64_t word = 0;
  if (at + 8 <= row_bytes) {
    std::memcpy(&word, row + at, 8);
    word = __builtin_bswap64(word);
  } else {
    for (int32_t i = 0; at + i < row_bytes && i < 8; ++i) word |= static_cast<uint64_t>(row[at + i]) << (56 - 8 * i);
  }
  return (word << (x % 8)) & (~uint64_t{0} << (64 - n));
}

/* Note 5: whether the white of the box is mostly letters. */
bool white_is_print(const unsigned char *rows, int32_t row_bytes, const DenseBox &box, int32_t dpi) {
  const int32_t w = box.right - box.left, h = box.bottom - box.top;
  const int32_t low = std::max<int32_t>(3, dpi / 40), high = std::max<int32_t>(low, dpi / 5),
                wide = std::max<int32_t>(3, dpi / 3);
  std::vector<uint8_t> seen(static_cast<size_t>(w) * h, 0);
  std::vector<int32_t> stack;
  int64_t white = 0, letter_pixels = 0;
  int32_t letters = 0;
  for (int32_t y0 = 0; y0 < h; ++y0)
    for (int32_t x0 = 0; x0 < w; ++x0) {
      if (seen[static_cast<size_t>(y0) * w + x0] != 0 || ink_at(rows, row_bytes, box.left + x0, box.top + y0)) continue;
      int32_t l = x0, r = x0, t = y0, b = y0;
      int64_t count = 0;
      seen[static_cast<size_t>(y0) * w + x0] = 1;
      grid_regions::grow_region(
          w, h, y0 * w + x0, stack,
          [&](int32_t j) {
            uint8_t &s = seen[static_cast<size_t>(j)];
            if (s != 0 || ink_at(rows, row_bytes, box.left + j % w, box.top + j / w)) return false;
            s = 1;
            return true;
          },
          [&](int32_t x, int32_t y) {
            l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
            ++count;
          });
      white += count;
      const bool edge = l == 0 || t == 0 || r == w - 1 || b == h - 1;
      if (!edge && b - t + 1 >= low && b - t + 1 <= high && r - l + 1 <= wide) ++letters, letter_pixels += count;
    }
  return letters >= kFewestLetters && 100 * letter_pixels >= kLetterShare * white;
}

}  // namespace

namespace {

/* Note 1: the pixels of mid-tone levels among grey values. */
int64_t mid_tones(const uint8_t *grey, size_t n) {
  int64_t mid = 0;
  for (size_t i = 0; i < n; ++i) mid += grey[i] >= 32 && grey[i] < 224 ? 1 : 0;
  return mid;
}

}  // namespace

bool two_level_page(Bitmap &b) {
  if (b.width <= 0 || b.height <= 0 || (b.bits_per_pixel != 8 && b.bits_per_pixel != 24)) return false;
  std::vector<uint8_t> raw, row(static_cast<size_t>(b.width));
  int64_t mid = 0;
  bitmap_access_begin(&b);
  for (int32_t y = 0; y < b.height; ++y) {
    page_bars::level_row(b, y, raw, row.data(), false);
    mid += mid_tones(row.data(), row.size());
  }
  bitmap_access_end(&b);
  return mid * kMidShare < static_cast<int64_t>(b.width) * b.height;
}

bool two_level_levels(const int64_t levels[256]) {
  int64_t mid = 0, pixels = 0;
  for (int32_t v = 0; v < 256; ++v) {
    pixels += levels[v];
    if (v >= 32 && v < 224) mid += levels[v];
  }
  return pixels > 0 && mid * kMidShare < pixels;
}

std::vector<DenseBox> find_dense_pictures(const unsigned char *rows, int32_t width, int32_t height, int32_t row_bytes,
                                          int32_t resolution, bool solid_only) {
  std::vector<DenseBox> found;
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t side = std::max<int32_t>(8, dpi / kTileInches);
  const int32_t tw = width / side, th = height / side;
  const int32_t least = dpi * kPictureSide / 100;
  if (rows == nullptr || row_bytes * 8 < width || tw < 2 || th < 2 || width < least || height < least) return found;
  // Note 2: the ink of each tile; nothing more to find without a dense one.
  std::vector<int32_t> ink(static_cast<size_t>(tw) * th, 0), runs(static_cast<size_t>(tw) * th, 0),
      specks(static_cast<size_t>(tw) * th, 0);
  // Each tile's pixels of a row taken up to 56 at a time: its ink and its runs' starts (a pixel
  // of ink after white, or at the tile's left edge) counted as bits.
  for (int32_t y = 0; y < th * side; ++y) {
    const unsigned char *row = rows + static_cast<size_t>(y) * row_bytes;
    for (int32_t tx = 0; tx < tw; ++tx) {
      const size_t k = static_cast<size_t>(y / side) * tw + tx;
      uint64_t before = 0;  // the pixel left of the piece, in the top bit (white at the tile's edge)
      for (int32_t x = tx * side, end = x + side; x < end;) {
        const int32_t n = std::min<int32_t>(56, end - x);
        const uint64_t piece = pixels_at(row, row_bytes, x, n);
        ink[k] += __builtin_popcountll(piece);
        runs[k] += __builtin_popcountll(piece & ~((piece >> 1) | before));
        before = (piece << (n - 1)) & (uint64_t{1} << 63);
        x += n;
      }
    }
  }
  const int32_t solid = solid_only ? std::max<int32_t>(3, dpi / kSolidRun) : 0;
  auto dense_tile = [&](size_t k) { return 100 * ink[k] >= kDenseShare * side * side && ink[k] >= solid * runs[k]; };
  auto mid_tile = [&](size_t k) { return !dense_tile(k) && 100 * ink[k] >= kSpeckleInk * side * side; };
  bool any_dense = false;
  for (size_t k = 0; k < ink.size() && !any_dense; ++k) any_dense = dense_tile(k);
  if (!any_dense) return found;
  // Note 3: the specks of the tiles between paper and dense. A component is followed only while
  // it is small enough to be a speck; one that grows larger (or meets a larger one) is marked 2
  // with every pixel it reached.
  const int32_t speck = std::max<int32_t>(3, dpi / kSpeckInches);
  std::vector<uint8_t> seen(static_cast<size_t>(width) * height, 0);
  std::vector<int32_t> stack, pixels;
  for (int32_t y0 = 0; y0 < th * side; ++y0)
    for (int32_t x0 = 0; x0 < tw * side; ++x0) {
      if (seen[static_cast<size_t>(y0) * width + x0] != 0 || !ink_at(rows, row_bytes, x0, y0) ||
          !mid_tile(static_cast<size_t>(y0 / side) * tw + x0 / side))
        continue;
      int32_t l = x0, r = x0, t = y0, b = y0;
      bool small = true;
      pixels.assign(1, y0 * width + x0);
      stack.assign(1, y0 * width + x0);
      seen[static_cast<size_t>(y0) * width + x0] = 1;
      while (!stack.empty() && small) {
        const int32_t i = stack.back();
        stack.pop_back();
        const int32_t x = i % width, y = i / width;
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        small = r - l < speck && b - t < speck;
        const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto &n : next) {
          if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height) continue;
          uint8_t &v = seen[static_cast<size_t>(n[1]) * width + n[0]];
          if (v == 2) small = false;
          if (v == 0 && ink_at(rows, row_bytes, n[0], n[1])) {
            v = 1;
            stack.push_back(n[1] * width + n[0]);
            pixels.push_back(n[1] * width + n[0]);
          }
        }
      }
      for (int32_t i : pixels) {
        const int32_t x = i % width, y = i / width;
        if (!small) seen[static_cast<size_t>(i)] = 2;
        else if (x < tw * side && y < th * side) ++specks[static_cast<size_t>(y / side) * tw + x / side];
      }
    }
  seen = std::vector<uint8_t>();
  // Tiles: 1 dense, 3 speckled, 0 else; a region's tiles are marked 2 or 4 as they are reached.
  std::vector<uint8_t> tile(static_cast<size_t>(tw) * th, 0);
  for (size_t k = 0; k < tile.size(); ++k) {
    if (dense_tile(k)) tile[k] = 1;
    else if (mid_tile(k) && 100 * specks[k] >= kSpeckShare * ink[k]) tile[k] = 3;
  }
  auto ink_share_row = [&](int32_t y, int32_t x0, int32_t x1) {
    int32_t n = 0;
    for (int32_t x = x0; x < x1; ++x) n += ink_at(rows, row_bytes, x, y) ? 1 : 0;
    return 100 * n / std::max<int32_t>(1, x1 - x0);
  };
  auto ink_share_column = [&](int32_t x, int32_t y0, int32_t y1) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y) n += ink_at(rows, row_bytes, x, y) ? 1 : 0;
    return 100 * n / std::max<int32_t>(1, y1 - y0);
  };
  struct Extent {
    int32_t l = 1 << 30, r = -1, t = 1 << 30, b = -1, count = 0;
    void add(int32_t x, int32_t y) { l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y), ++count; }
  };
  auto picture_extent = [&](const Extent &e) {
    const int32_t bw = e.r - e.l + 1, bh = e.b - e.t + 1;
    return e.count > 0 && bw * side >= least && bh * side >= least && 100 * e.count >= kPictureFill * bw * bh;
  };
  for (int32_t start = 0; start < tw * th; ++start) {
    if (tile[static_cast<size_t>(start)] != 1) continue;
    Extent all, dense;
    stack.assign(1, start);
    tile[static_cast<size_t>(start)] = 2;
    while (!stack.empty()) {
      const int32_t i = stack.back();
      stack.pop_back();
      const int32_t tx = i % tw, ty = i / tw;
      all.add(tx, ty);
      if (tile[static_cast<size_t>(i)] == 2) dense.add(tx, ty);
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = tx + dx, ny = ty + dy;
          if (nx < 0 || ny < 0 || nx >= tw || ny >= th) continue;
          uint8_t &d = tile[static_cast<size_t>(ny) * tw + nx];
          if (d == 1 || d == 3) d = static_cast<uint8_t>(d + 1), stack.push_back(ny * tw + nx);
        }
    }
    // The dense tiles with the specks around them; the dense tiles alone when the specks
    // spread far beyond them (a dotted ground under print).
    const Extent *e = picture_extent(all) ? &all : picture_extent(dense) ? &dense : nullptr;
    if (e == nullptr) continue;
    DenseBox box{e->l * side, e->t * side, (e->r + 1) * side, (e->b + 1) * side};
    // Note 4: in to the lines that are at least half ink, at most a tile each way.
    for (int32_t k = 0; k < side && ink_share_row(box.top, box.left, box.right) < 50; ++k) ++box.top;
    for (int32_t k = 0; k < side && ink_share_row(box.bottom - 1, box.left, box.right) < 50; ++k) --box.bottom;
    for (int32_t k = 0; k < side && ink_share_column(box.left, box.top, box.bottom) < 50; ++k) ++box.left;
    for (int32_t k = 0; k < side && ink_share_column(box.right - 1, box.top, box.bottom) < 50; ++k) --box.right;
    if (box.right - box.left < least || box.bottom - box.top < least) continue;
    if (white_is_print(rows, row_bytes, box, dpi)) continue;  // note 5
    // Note 4: out to the picture's own edge.
    for (int32_t k = 0; k < side && box.top > 0 && ink_share_row(box.top - 1, box.left, box.right) >= 50; ++k) --box.top;
    for (int32_t k = 0; k < side && box.bottom < height && ink_share_row(box.bottom, box.left, box.right) >= 50; ++k)
      ++box.bottom;
    for (int32_t k = 0; k < side && box.left > 0 && ink_share_column(box.left - 1, box.top, box.bottom) >= 50; ++k)
      --box.left;
    for (int32_t k = 0; k < side && box.right < width && ink_share_column(box.right, box.top, box.bottom) >= 50; ++k)
      ++box.right;
    found.push_back(box);
  }
  return found;
}

}  // namespace page_dense_pictures
