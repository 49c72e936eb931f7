// Tests of the line image's growth (line_scale.h).
#include "engine/recognition/line_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/recognition/line_pieces.h"

namespace {

// A line image from rows of '#' (ink) and '.', in the recogniser's reversed word order.
std::vector<uint32_t> image_of(const std::vector<std::string> &rows, int words) {
  std::vector<uint32_t> im(rows.size() * words, 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      if (rows[y][x] == '#') im[y * words + words - 1 - x / 32] |= 1u << (31 - x % 32);
  return im;
}

std::vector<std::string> rows_of(const std::vector<uint32_t> &im, int rows, int words, int width) {
  std::vector<std::string> out;
  for (int y = 0; y < rows; ++y) {
    std::string r;
    for (int x = 0; x < width; ++x) r += line_pixel(im.data() + static_cast<size_t>(y) * words, words, x) ? '#' : '.';
    out.push_back(r);
  }
  return out;
}

using GrowFn = void (*)(const uint32_t *, int, int, uint32_t *);

struct GrowCase {
  const char *what;
  int words;
  std::vector<std::string> in, out;  // rows padded with white to the case's words
};

void expect_grown(GrowFn grow, const GrowCase &c) {
  SCOPED_TRACE(c.what);
  const int rows = static_cast<int>(c.in.size()), width = 32 * c.words;
  std::vector<std::string> in = c.in, want = c.out;
  for (std::string &r : in) r.resize(width, '.');
  for (std::string &r : want) r.resize(width, '.');
  const std::vector<uint32_t> im = image_of(in, c.words);
  std::vector<uint32_t> out(im.size(), 0xDEADBEEFu);
  grow(im.data(), rows, c.words, out.data());
  EXPECT_EQ(rows_of(out, rows, c.words, width), want);
}

// Scale2x pixel by pixel: each pixel's four corners from its neighbours (white past the edges).
std::vector<std::string> scale2x_by_pixels(const std::vector<std::string> &in) {
  const int rows = static_cast<int>(in.size()), cols = static_cast<int>(in[0].size());
  auto at = [&](int y, int x) { return y >= 0 && y < rows && x >= 0 && x < cols && in[y][x] == '#'; };
  std::vector<std::string> out(2 * rows, std::string(2 * cols, '.'));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      const bool p = at(y, x), a = at(y - 1, x), b = at(y, x + 1), c = at(y, x - 1), d = at(y + 1, x);
      const bool e[4] = {c == a && c != d && a != b ? a : p, a == b && a != c && b != d ? b : p,
                         d == c && d != b && c != a ? c : p, b == d && b != a && d != c ? d : p};
      for (int i = 0; i < 4; ++i) out[2 * y + i / 2][2 * x + i % 2] = e[i] ? '#' : '.';
    }
  return out;
}

// The doubling of whole words agrees with the rule pixel by pixel: random ink of several
// densities over one to three words, so that corners, edges and word boundaries all come up.
TEST(LineScaleTest, DoublingFollowsScale2xAtEveryPixel) {
  uint32_t seed = 7;
  for (const int words : {1, 2, 3})
    for (const int density : {10, 40, 75}) {
      std::vector<std::string> in(9, std::string(32 * words, '.'));
      for (std::string &r : in)
        for (char &ch : r) {
          seed = seed * 1103515245u + 12345u;
          if (static_cast<int>((seed >> 16) % 100) < density) ch = '#';
        }
      const std::vector<uint32_t> im = image_of(in, words);
      std::vector<uint32_t> out(im.size() * 4, 0xDEADBEEFu);
      line_scale2x(im.data(), 9, words, out.data());
      EXPECT_EQ(rows_of(out, 18, 2 * words, 64 * words), scale2x_by_pixels(in)) << words << " words, " << density;
    }
}

// Strokes grow by one pixel rightwards and downwards only: a counter of two pixels stays open,
// a pixel at the end of a 32-pixel word reaches into the next word, and nothing passes the
// image's right edge or last row.
TEST(LineGrowTest, InkGrowsRightAndDownWithinTheImage) {
  using Case = GrowCase;
  const std::string w32(31, '.');
  const Case cases[] = {
      {"one pixel becomes a square", 1, {"........", "..#.....", "........"},
       {"........", "..##....", "..##...."}},
      {"a ring keeps its counter", 1, {"#####...", "#...#...", "#...#...", "#####..."},
       {"######..", "######..", "##..##..", "######.."}},
      {"the word boundary", 2, {w32 + "#" + std::string(32, '.')},
       {w32 + "##" + std::string(31, '.')}},
      {"the right edge and the last row", 1, {std::string(31, '.') + "#"},
       {std::string(31, '.') + "#"}},
  };
  for (const Case &c : cases) expect_grown(line_grow_right_down, c);
}

TEST(LineGrowTest, BadArgumentsWriteNothing) {
  // The output holds what the smooth doubling, four times its input, would write.
  const GrowFn bridge = [](const uint32_t *in, int rows, int words, uint32_t *out) {
    line_bridge_gaps(in, rows, words, 7, out);
  };
  for (GrowFn grow : {line_grow_right_down, line_grow_light, line_grow_right_up_down, line_scale2x_smooth, bridge}) {
    const std::vector<uint32_t> im(4, 0xFFFFFFFFu);
    std::vector<uint32_t> out(16, 7u);
    grow(im.data(), 0, 1, out.data());
    grow(im.data(), 2, 0, out.data());
    grow(nullptr, 2, 1, out.data());
    grow(im.data(), 2, 1, nullptr);
    EXPECT_EQ(out, std::vector<uint32_t>(16, 7u));
  }
}

// Light print's growth: every pixel blackens the pixels above and below it, and a run of one
// pixel across a row also the pixel right of it (the widened pixel grows up and down too). A
// break of one or two rows across a stroke closes, one of three stays open; white of one or two
// pixels between stems of two pixels stays open; a lone pixel at the end of a 32-pixel word
// widens into the next word, and nothing passes the image's right edge.
TEST(LineGrowTest, LightPrintGrowsUpAndDownAndWidensOnePixelRuns) {
  using Case = GrowCase;
  const std::string w31(31, '.'), w32(32, '.');
  const Case cases[] = {
      {"a lone pixel", 1, {"........", "..#.....", "........"}, {"..##....", "..##....", "..##...."}},
      {"a stem of two pixels keeps its width", 1, {"........", "..##....", "........"},
       {"..##....", "..##....", "..##...."}},
      {"a break of two rows closes", 1, {"..##....", "........", "........", "..##...."},
       {"..##....", "..##....", "..##....", "..##...."}},
      {"a break of three rows stays open", 1, {"..##....", "........", "........", "........", "..##...."},
       {"..##....", "..##....", "........", "..##....", "..##...."}},
      {"stems two pixels apart", 1, {"##..##..", "##..##.."}, {"##..##..", "##..##.."}},
      {"a stem beside a thin one", 1, {"##.#....", "##.#...."}, {"##.##...", "##.##..."}},
      {"the word boundary", 2, {w31 + "#" + w32}, {w31 + "##" + std::string(31, '.')}},
      {"not lone across the boundary", 2, {w31 + "##" + std::string(31, '.')},
       {w31 + "##" + std::string(31, '.')}},
      {"the right edge", 1, {w31 + "#"}, {w31 + "#"}},
  };
  for (const Case &c : cases) expect_grown(line_grow_light, c);
}

// Growth rightwards, upwards and downwards: a plus sign without its left arm; a stem one pixel
// wider, a break of two rows closed, white of two pixels narrowed to one, the word boundary
// crossed, nothing past the right edge.
TEST(LineGrowTest, InkGrowsRightUpAndDownWithinTheImage) {
  using Case = GrowCase;
  const std::string w31(31, '.'), w32(32, '.');
  const Case cases[] = {
      {"one pixel", 1, {"........", "..#.....", "........"}, {"..#.....", "..##....", "..#....."}},
      {"a break of two rows closes", 1, {"..#.....", "........", "........", "..#....."},
       {"..##....", "..#.....", "..#.....", "..##...."}},
      {"stems two pixels apart", 1, {"##..##.."}, {"###.###."}},
      {"the word boundary", 2, {w31 + "#" + w32}, {w31 + "##" + std::string(31, '.')}},
      {"the right edge", 1, {w31 + "#"}, {w31 + "#"}},
  };
  for (const Case &c : cases) expect_grown(line_grow_right_up_down, c);
}

// Short gaps bridged (at most three pixels here): a white run between ink of its row closes unless
// the row above has ink over it. A stem and an arch apart close down the whole gap but for the
// row under the arch; the top of a counter stays open and the rows below it close; a longer run,
// and white before the first ink or after the last, stay; a run across the 32-pixel word
// boundary closes.
TEST(LineGrowTest, ShortGapsCloseExceptRightUnderInk) {
  using Case = GrowCase;
  const std::string w30(30, '.');
  const Case cases[] = {
      {"a stem and an arch", 1, {"##..###.", "##...##.", "##...##."}, {"#######.", "##...##.", "#######."}},
      {"a counter", 1, {".####...", "##..##..", "##..##..", ".####..."},
       {".####...", "##..##..", "######..", ".####..."}},
      {"a longer run", 1, {"#....#.."}, {"#....#.."}},
      {"white before and after the ink", 1, {"..#.#..."}, {"..###..."}},
      {"the word boundary", 2, {w30 + "#..#"}, {w30 + "####"}},
  };
  const GrowFn bridge = [](const uint32_t *in, int rows, int words, uint32_t *out) {
    line_bridge_gaps(in, rows, words, 3, out);
  };
  for (const Case &c : cases) expect_grown(bridge, c);
}

// The bridging against a column-by-column reading of its rule, on rows of random ink of one to
// three words (dense and sparse, so that gaps of every length meet word boundaries, the row's
// ends and ink above) and gap limits from 0 to 40.
TEST(LineGrowTest, BridgingMatchesTheRuleColumnByColumn) {
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  for (int round = 0; round < 300; ++round) {
    const int words = 1 + round % 3, rows = 1 + round % 5, cols = 32 * words, max_gap = round % 41;
    const uint32_t density = 1 + round % 7;  // ink where a random byte falls below density x 32
    // Pixel x of row y of an image of these words, as line_pixel reads it.
    const auto set = [words](std::vector<uint32_t> &im, int y, int x) {
      im[static_cast<size_t>(y) * words + words - 1 - x / 32] |= 1u << (31 - x % 32);
    };
    std::vector<uint32_t> in(static_cast<size_t>(rows) * words, 0);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        if ((next() >> 24) < density * 32) set(in, y, x);
    std::vector<uint32_t> want = in;
    for (int y = 0; y < rows; ++y) {
      const uint32_t *row = in.data() + static_cast<size_t>(y) * words;
      int x = 0;
      while (x < cols && line_pixel(row, words, x) == 0) ++x;
      while (x < cols) {
        while (x < cols && line_pixel(row, words, x) != 0) ++x;
        const int first = x;
        while (x < cols && line_pixel(row, words, x) == 0) ++x;
        if (x >= cols || x - first > max_gap) continue;
        bool open = true;
        for (int i = first; i < x && y > 0; ++i) open = open && line_pixel(row - words, words, i) == 0;
        for (int i = first; i < x && open; ++i) set(want, y, i);
      }
    }
    std::vector<uint32_t> got(in.size(), 0);
    line_bridge_gaps(in.data(), rows, words, max_gap, got.data());
    ASSERT_EQ(rows_of(got, rows, words, cols), rows_of(want, rows, words, cols)) << "round " << round;
  }
}

// Smooth doubling: each pixel comes out twice as large from the page's ink blurred and cut again.
// A block doubles as it is; a lone pixel of noise goes; a pit of one pixel in an edge narrows to
// one pixel of the doubled image; white of one pixel between stems closes; a stem of one pixel
// keeps its doubled width and loses a doubled row at each end; ink across a 32-pixel word boundary
// doubles across it. Cut lighter (0.45), white of one pixel between stems of one pixel stays open
// and a block's corners round off. Cut darker (0.32), a stem of one pixel broken by a row keeps
// its ends, and its break narrows from three rows of the doubled image to one; a lone pixel still
// goes. Several cuts made from one blur give each cut's own image.
TEST(LineGrowTest, SmoothDoublingBlursAndCutsTheInkAgain) {
  struct Case {
    const char *what;
    int words;
    std::vector<std::string> in, out;  // in: rows of the case's words; out: twice the rows and columns
    float cut = 0;                     // 0: line_scale2x_smooth's own
  };
  const std::string w31(31, '.');
  const Case cases[] = {
      {"a block", 1, {"......", "..##..", "..##..", "......"},
       {"............", "............", "....####....", "....####....", "....####....", "....####....",
        "............", "............"}},
      {"a lone pixel", 1, {"......", ".#....", "......"},
       {"............", "............", "............", "............", "............", "............"}},
      {"a pit in an edge", 1, {"..###.", "..###.", "..##..", "..###.", "..###."},
       {"....######..", "....######..", "....######..", "....######..", "....#####...", "....#####...",
        "....######..", "....######..", "....######..", "....######.."}},
      {"stems one pixel apart", 1, {"##.##.", "##.##.", "##.##."},
       {"####..####..", "##########..", "##########..", "##########..", "##########..", "####..####.."}},
      {"a stem of one pixel", 1, {"#.....", "#.....", "#....."},
       {"............", "##..........", "##..........", "##..........", "##..........", "............"}},
      {"the word boundary", 2, {"", w31 + "##", w31 + "##", ""},
       {"", "", std::string(62, '.') + "####", std::string(62, '.') + "####", std::string(62, '.') + "####",
        std::string(62, '.') + "####", "", ""}},
      {"thin stems one pixel apart", 1, {"#.#", "#.#", "#.#", "#.#"},
       {"......", "##..##", "######", "######", "######", "######", "##..##", "......"}},
      {"thin stems one pixel apart, cut lighter", 1, {"#.#", "#.#", "#.#", "#.#"},
       {"......", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "......"}, 0.45f},
      {"a block, cut lighter", 1, {"......", "..##..", "..##..", "......"},
       {"............", "............", ".....##.....", "....####....", "....####....", ".....##.....",
        "............", "............"}, 0.45f},
      {"a stem of one pixel broken by a row", 1, {".#....", ".#....", "......", ".#....", ".#...."},
       {"............", "..##........", "..##........", "............", "............",
        "............", "............", "..##........", "..##........", "............"}},
      {"the broken stem, cut darker", 1, {".#....", ".#....", "......", ".#....", ".#...."},
       {"..##........", "..##........", "..##........", "..##........", "............",
        "............", "..##........", "..##........", "..##........", "..##........"}, 0.32f},
      {"a lone pixel, cut darker", 1, {"......", ".#....", "......"},
       {"............", "............", "............", "............", "............", "............"}, 0.32f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int rows = static_cast<int>(c.in.size()), width = 32 * c.words;
    std::vector<std::string> in = c.in, want = c.out;
    for (std::string &r : in) r.resize(width, '.');
    for (std::string &r : want) r.resize(2 * width, '.');
    const std::vector<uint32_t> im = image_of(in, c.words);
    std::vector<uint32_t> out(4 * im.size(), 0xDEADBEEFu);
    if (c.cut > 0) line_scale2x_smooth_cut(im.data(), rows, c.words, c.cut, out.data());
    else line_scale2x_smooth(im.data(), rows, c.words, out.data());
    EXPECT_EQ(rows_of(out, 2 * rows, 2 * c.words, 2 * width), want);
    // Blurred once for several cuts (a cut of 0 among them, which blackens every block), each
    // image is the one its cut makes alone.
    const float cuts[4] = {0.45f, c.cut > 0 ? c.cut : 0.4f, 0.32f, 0.f};
    std::vector<uint32_t> many[4];
    uint32_t *outs[4];
    for (int k = 0; k < 4; ++k) {
      many[k].assign(4 * im.size(), 0xDEADBEEFu);
      outs[k] = many[k].data();
    }
    line_scale2x_smooth_cuts(im.data(), rows, c.words, cuts, 4, outs);
    EXPECT_EQ(rows_of(many[1], 2 * rows, 2 * c.words, 2 * width), want);
    for (int k : {0, 2, 3}) {
      line_scale2x_smooth_cut(im.data(), rows, c.words, cuts[k], out.data());
      EXPECT_EQ(many[k], out) << "cut " << cuts[k];
    }
  }
}

// The smoothing at the image's own size agrees pixel by pixel with the Gaussian mean of the ink
// around each pixel (weights over 2.5 sigma each way, white past the image's edges), on random ink
// over one to three words, so that the 32-column blocks skipped for want of ink nearby and the
// word boundaries all come up. Pixels whose mean lies within a hair of the cut are not judged.
TEST(LineGrowTest, SmoothingAtOwnSizeIsTheGaussianMeanCut) {
  uint32_t seed = 11;
  for (const int words : {1, 2, 3})
    for (const int density : {3, 30, 60})
      for (const float sigma : {0.7f, 1.0f, 1.6f})
        for (const float cut : {0.25f, 0.4f, 0.6f}) {
          const int rows = 11, cols = 32 * words;
          std::vector<std::string> in(rows, std::string(cols, '.'));
          for (std::string &r : in)
            for (char &ch : r) {
              seed = seed * 1103515245u + 12345u;
              if (static_cast<int>((seed >> 16) % 100) < density) ch = '#';
            }
          // Leave a block of 32 columns without ink so the skipping shows.
          if (words == 3)
            for (std::string &r : in) std::fill(r.begin() + 32, r.begin() + 64, '.');
          const std::vector<uint32_t> im = image_of(in, words);
          std::vector<uint32_t> out(im.size(), 0xDEADBEEFu);
          line_smooth_cut(im.data(), rows, words, sigma, cut, out.data());
          const std::vector<std::string> got = rows_of(out, rows, words, cols);
          const int R = static_cast<int>(std::ceil(2.5f * sigma));  // as the smoothing reckons it
          double sum = 0;
          for (int d = -R; d <= R; ++d) sum += std::exp(-0.5 * d * d / (sigma * sigma));
          for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
              double v = 0;
              for (int dy = -R; dy <= R; ++dy)
                for (int dx = -R; dx <= R; ++dx)
                  if (y + dy >= 0 && y + dy < rows && x + dx >= 0 && x + dx < cols && in[y + dy][x + dx] == '#')
                    v += std::exp(-0.5 * (dx * dx + dy * dy) / (sigma * sigma)) / (sum * sum);
              if (std::abs(v - cut) < 1e-4) continue;
              ASSERT_EQ(got[y][x], v >= cut ? '#' : '.')
                  << "words " << words << " density " << density << " sigma " << sigma << " cut " << cut << " at "
                  << x << "," << y;
            }
        }
  // Bad arguments write nothing.
  const std::vector<uint32_t> im = image_of({"..##..", "..##.."}, 1);
  for (const float sigma : {0.f, -1.f, 1.f})
    for (const float cut : {0.f, 0.4f}) {
      if (sigma > 0 && cut > 0) continue;
      std::vector<uint32_t> out(im.size(), 0xDEADBEEFu);
      line_smooth_cut(im.data(), 2, 1, sigma, cut, out.data());
      EXPECT_EQ(out, std::vector<uint32_t>(im.size(), 0xDEADBEEFu)) << sigma << " " << cut;
    }
  std::vector<uint32_t> out(im.size(), 0xDEADBEEFu);
  line_smooth_cut(nullptr, 2, 1, 1.f, 0.4f, out.data());
  line_smooth_cut(im.data(), 0, 1, 1.f, 0.4f, out.data());
  line_smooth_cut(im.data(), 2, 0, 1.f, 0.4f, out.data());
  EXPECT_EQ(out, std::vector<uint32_t>(im.size(), 0xDEADBEEFu));
}

}  // namespace
