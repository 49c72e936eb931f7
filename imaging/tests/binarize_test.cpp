// Grey and colour to bilevel: the adaptive, fixed-level and up-scaling methods, the rows asked
// of the reader, the parameters, and the failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/binarize.h"
#include "imaging/tests/test_support.h"

namespace {

// A page served row by row; records which rows were asked for.
struct Page {
  int width = 0, height = 0, bpp = 1;
  std::vector<unsigned char> px;
  int cur = -1;
  int max_row = -1;
  int starts = 0;
  int calls = 0;

  Page(int w, int h, int b = 1, unsigned char fill = 255) : width(w), height(h), bpp(b) {
    px.assign(static_cast<size_t>(w) * h * b, fill);
  }
  unsigned char &at(int x, int y, int c = 0) { return px[(static_cast<size_t>(y) * width + x) * bpp + c]; }
  void rect(int x0, int y0, int x1, int y1, unsigned char v) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        for (int c = 0; c < bpp; ++c) at(x, y, c) = v;
      }
    }
  }
  static int read(void *source, int next, unsigned char *row) {
    auto *p = static_cast<Page *>(source);
    ++p->calls;
    if (next == 0) {
      p->cur = 0;
      ++p->starts;
    } else {
      ++p->cur;
    }
    p->max_row = std::max(p->max_row, p->cur);
    if (p->cur >= p->height) {
      std::memset(row, 0x5A, static_cast<size_t>(p->width) * p->bpp);  // a row the page does not have
      return -1;
    }
    std::memcpy(row, &p->px[static_cast<size_t>(p->cur) * p->width * p->bpp], static_cast<size_t>(p->width) * p->bpp);
    return 0;
  }
  void reset_counts() {
    cur = -1;
    max_row = -1;
    starts = 0;
    calls = 0;
  }
};

// Allocation callbacks that count blocks and fail from a given call on.
struct Mem {
  static inline int live = 0, calls = 0, fail_at = 0;
  static inline size_t refuse_from = 0;  // blocks of this size or more are refused (0: none)
  static void reset() { live = calls = fail_at = 0, refuse_from = 0; }
  static void *alloc(size_t n) {
    ++calls;
    if (fail_at > 0 && calls >= fail_at) return nullptr;
    if (refuse_from > 0 && n >= refuse_from) return nullptr;
    ++live;
    return std::malloc(n);
  }
  static int free_(void *p) {
    std::free(p);
    --live;
    return 7;
  }
};

// Output rows of a W x H area as text, for comparisons.
struct Out {
  int w, h, stride;
  std::vector<unsigned char> bytes;
  Out(int w_, int h_) : w(w_), h(h_), stride((w_ + 31) / 32 * 4), bytes(static_cast<size_t>(stride) * h_, 0xCC) {}
  bool get(int x, int y) const { return (bytes[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1; }
  int black() const {
    int n = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) n += get(x, y);
    }
    return n;
  }
  bool padding_clear() const {
    for (int y = 0; y < h; ++y) {
      for (int x = w; x < stride * 8; ++x) {
        if (get(x, y)) return false;
      }
    }
    return true;
  }
};

int adaptive(Page &p, Out &o, int smooth, int x0 = 0, int y0 = 0) {
  return binarize_adaptive(smooth, Mem::alloc, Mem::free_, Page::read, &p, 1, p.width, x0, x0 + o.w,
                           y0, y0 + o.h, o.bytes.data());
}

TEST(BinarizeAdaptive, UniformPagesAndTextStrokes) {
  Mem::reset();
  for (int smooth : {0, 1}) {
    Page white(120, 90);
    Out o(120, 90);
    ASSERT_EQ(adaptive(white, o, smooth), 0);
    EXPECT_EQ(o.black(), 0) << "a uniform white page stays white";
    EXPECT_TRUE(o.padding_clear());

    // Dark strokes on a light page come out exactly.
    Page text(160, 120, 1, 225);
    text.rect(20, 20, 23, 100, 25);    // vertical stroke
    text.rect(20, 60, 140, 63, 25);    // horizontal stroke
    text.rect(100, 30, 130, 50, 25);   // a filled blob
    text.rect(60, 85, 62, 87, 25);     // a dot
    Out t(160, 120);
    ASSERT_EQ(adaptive(text, t, smooth), 0);
    // Without smoothing the strokes come out exactly; smoothing spreads them by at most one
    // pixel on each side, and never loses one.
    int wrong = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 160; ++x) {
        const bool ink = text.at(x, y) < 128;
        if (!smooth) {
          wrong += t.get(x, y) != ink;
          continue;
        }
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < 160 && ny >= 0 && ny < 120 && text.at(nx, ny) < 128) near = true;
          }
        }
        wrong += (ink && !t.get(x, y)) || (t.get(x, y) && !near);
      }
    }
    EXPECT_EQ(wrong, 0) << "smoothing " << smooth;
  }
  EXPECT_EQ(Mem::live, 0);
}

TEST(BinarizeAdaptive, DarkRegionsWithoutEdgesComeOutBlack) {
  Mem::reset();
  Page grey(100, 80, 1, 100);  // mean at most the default threshold, no edge anywhere
  Out o(100, 80);
  ASSERT_EQ(adaptive(grey, o, 0), 0);
  EXPECT_EQ(o.black(), 100 * 80);
  Page light(100, 80, 1, 170);
  Out l(100, 80);
  ASSERT_EQ(adaptive(light, l, 0), 0);
  EXPECT_EQ(l.black(), 0);

  Page region(200, 200, 1, 240);
  region.rect(50, 50, 150, 150, 60);
  Out r(200, 200);
  ASSERT_EQ(adaptive(region, r, 1), 0);
  for (int y = 50; y < 150; ++y) {
    for (int x = 50; x < 150; ++x) ASSERT_TRUE(r.get(x, y)) << x << "," << y;
  }
  EXPECT_EQ(Mem::live, 0);
}

TEST(BinarizeAdaptive, TinyAreasAreThresholdedAtTheFloor) {
  Mem::reset();
  // Shorter than 13 rows (14 with smoothing) or narrower than 9 pixels: no tile threshold is
  // computed and every pixel is compared with the floor, 96. Widths that are no multiple of 8 end
  // their rows in a part byte.
  for (auto [w, h, smooth] : {std::tuple{256, 12, 0}, {256, 13, 1}, {8, 60, 0}, {7, 60, 0}, {261, 12, 0}}) {
    Page p(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) p.at(x, y) = static_cast<unsigned char>((x * 7 + y * 3) % 256);
    }
    Out o(w, h);
    ASSERT_EQ(adaptive(p, o, smooth), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (smooth) continue;  // smoothing changes the values; the reader check below still holds
        ASSERT_EQ(o.get(x, y), p.at(x, y) < 96) << w << "x" << h << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(Mem::live, 0);
}

// Without a grey cap the first pass keeps the area's rows for the second, and the page is read
// once; without memory for them it is read twice. Both ways give the same bits, with and without
// smoothing, for a whole page and for an area inside it.
TEST(BinarizeAdaptive, KeptRowsGiveTheSameBitsAsASecondReading) {
  std::mt19937 rng(11);
  Page p(150, 130, 1, 210);
  for (auto &v : p.px) v = static_cast<unsigned char>(190 + rng() % 50);  // grainy paper
  for (int k = 0; k < 40; ++k) {
    const int x = static_cast<int>(rng() % 140), y = static_cast<int>(rng() % 120);
    p.rect(x, y, x + 2 + static_cast<int>(rng() % 8), y + 2 + static_cast<int>(rng() % 8),
           static_cast<unsigned char>(rng() % 120));
  }
  struct Case {
    int x0, y0, w, h;
  };
  for (const Case c : {Case{0, 0, 150, 130}, Case{13, 9, 101, 97}}) {
    for (int smooth : {0, 1}) {
      Mem::reset();
      p.reset_counts();
      Out kept(c.w, c.h), read_twice(c.w, c.h);
      ASSERT_EQ(adaptive(p, kept, smooth, c.x0, c.y0), 0);
      EXPECT_EQ(p.starts, 1) << "the kept rows are not read again";
      Mem::refuse_from = static_cast<size_t>(c.w) * c.h;
      p.reset_counts();
      ASSERT_EQ(adaptive(p, read_twice, smooth, c.x0, c.y0), 0);
      EXPECT_EQ(p.starts, 2);
      EXPECT_GT(kept.black(), 0);
      EXPECT_EQ(kept.bytes, read_twice.bytes) << "area " << c.x0 << "," << c.y0 << " smoothing " << smooth;
      EXPECT_EQ(Mem::live, 0);
    }
  }
  Mem::reset();
}

TEST(Binarize, ReaderIsNeverAskedPastTheArea) {
  Mem::reset();
  std::mt19937 rng(6);
  for (int h = 1; h <= 24; ++h) {
    for (int smooth : {0, 1}) {
      for (int y0 : {0, 3}) {
        // The page has exactly the area's rows below y0: a read past them would be a read past
        // the page.
        Page p(40, y0 + h);
        for (auto &v : p.px) v = static_cast<unsigned char>(rng() % 256);
        Out o(40, h);
        ASSERT_EQ(adaptive(p, o, smooth, 0, y0), 0);
        EXPECT_LT(p.max_row, y0 + h) << "height " << h << " smoothing " << smooth;
        p.reset_counts();
        ASSERT_EQ(binarize_fixed(smooth, 128, Mem::alloc, Mem::free_, Page::read, &p, 1, 40, 0, 40, y0,
                                 y0 + h, o.bytes.data()),
                  0);
        EXPECT_LT(p.max_row, y0 + h);
        EXPECT_EQ(p.starts, 1);
        EXPECT_EQ(p.calls, y0 + h) << "each row is read once, from the first";
      }
    }
  }
  EXPECT_EQ(Mem::live, 0);
}

TEST(BinarizeFixed, SmoothingWeightsAndAreaOffset) {
  Mem::reset();
  Page p(40, 5);
  p.at(20, 2) = 0;  // inside: (4 x 0 + 8 x 255) / 12 = 170, white at 128
  p.at(0, 2) = 0;   // first pixel: (7 x 0 + 5 x 255) / 12 = 106, black
  p.at(39, 2) = 0;  // last pixel: the same
  Out o(40, 5);
  ASSERT_EQ(binarize_fixed(1, 128, Mem::alloc, Mem::free_, Page::read, &p, 1, 40, 0, 40, 0, 5, o.bytes.data()), 0);
  EXPECT_FALSE(o.get(20, 2));
  EXPECT_TRUE(o.get(0, 2));
  EXPECT_TRUE(o.get(39, 2));
  EXPECT_EQ(o.black(), 2);
  ASSERT_EQ(binarize_fixed(0, 128, Mem::alloc, Mem::free_, Page::read, &p, 1, 40, 0, 40, 0, 5, o.bytes.data()), 0);
  EXPECT_EQ(o.black(), 3);

  // x0 > 0: output bit 0 is pixel x0.
  Page q(64, 3);
  q.at(17, 1) = 10;
  Out a(30, 2);
  ASSERT_EQ(binarize_fixed(0, 128, Mem::alloc, Mem::free_, Page::read, &q, 1, 64, 17, 47, 1, 3, a.bytes.data()), 0);
  EXPECT_TRUE(a.get(0, 0));
  EXPECT_EQ(a.black(), 1);
  EXPECT_TRUE(a.padding_clear());
  EXPECT_EQ(Mem::live, 0);
}

TEST(BinarizeFixed, ColourKindsWeighTheirChannels) {
  Mem::reset();
  Page p(4, 1, 3);
  // A grey colour pixel gives the same grey in both orders.
  p.at(0, 0, 0) = p.at(0, 0, 1) = p.at(0, 0, 2) = 100;
  // Bytes 255, 100, 0: as red, green, blue (kind 3) grey 134; as blue, green, red (kind 2) 87.
  p.at(1, 0, 0) = 255;
  p.at(1, 0, 1) = 100;
  p.at(1, 0, 2) = 0;
  for (int kind : {2, 3}) {
    Out o(4, 1);
    ASSERT_EQ(binarize_fixed(0, 120, Mem::alloc, Mem::free_, Page::read, &p, kind, 4, 0, 4, 0, 1, o.bytes.data()), 0);
    EXPECT_TRUE(o.get(0, 0)) << kind;
    EXPECT_EQ(o.get(1, 0), kind == 2) << kind;
    EXPECT_FALSE(o.get(2, 0));
  }
  Out o(4, 1);
  // At 135 the kind 3 pixel (134) is black; at 134 it is white: the weights truncate.
  ASSERT_EQ(binarize_fixed(0, 135, Mem::alloc, Mem::free_, Page::read, &p, 3, 4, 0, 4, 0, 1, o.bytes.data()), 0);
  EXPECT_TRUE(o.get(1, 0));
  ASSERT_EQ(binarize_fixed(0, 134, Mem::alloc, Mem::free_, Page::read, &p, 3, 4, 0, 4, 0, 1, o.bytes.data()), 0);
  EXPECT_FALSE(o.get(1, 0));
  EXPECT_EQ(Mem::live, 0);
}

// The grey values the converter thresholds, recovered exactly from its fixed levels (a pixel is
// white at every level up to its value), against the weights written out: colour channels
// weighed 299 / 587 / 114 in 1/1000 and truncated, and the 3 x 3 smoothing with centre weight
// 256 - s (a missing row is the pixel's own row, a missing column the pixel itself), for random
// rows longer than the converter's pieces, with black and white extremes among them.
TEST(BinarizeFixed, GreyValuesAreTheWeightedSumsExactly) {
  std::mt19937 rng(11);
  const struct {
    int kind, smoothing, width;
  } cases[] = {{BINARIZE_RGB, 0, 700}, {BINARIZE_BGR, 0, 700}, {BINARIZE_GREY, 1, 300},
               {BINARIZE_GREY, 77, 300}, {BINARIZE_GREY, 252, 300}, {BINARIZE_GREY, 255, 300}, {BINARIZE_GREY, 252, 1}};
  for (const auto &c : cases) {
    Mem::reset();
    const int bpp = c.kind == BINARIZE_GREY ? 1 : 3, h = 4;
    Page p(c.width, h, bpp);
    for (auto &v : p.px) v = rng() % 4 == 0 ? static_cast<unsigned char>(rng() % 2 * 255) : static_cast<unsigned char>(rng());
    auto grey = [&](int x, int y) {
      if (bpp == 1) return static_cast<int>(p.at(x, y));
      const int red = c.kind == BINARIZE_RGB ? p.at(x, y, 0) : p.at(x, y, 2);
      const int blue = c.kind == BINARIZE_RGB ? p.at(x, y, 2) : p.at(x, y, 0);
      return (299 * red + 587 * p.at(x, y, 1) + 114 * blue) / 1000;
    };
    auto expected = [&](int x, int y) {
      if (c.smoothing == 0) return grey(x, y);
      const int b = 256 - c.smoothing;
      int sum = b * grey(x, y);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int nx = x + dx, ny = y + dy < 0 || y + dy >= h ? y : y + dy;
          sum += nx < 0 || nx >= c.width ? grey(x, y) : grey(nx, ny);
        }
      return sum / (b + 8);
    };
    std::vector<int> recovered(static_cast<size_t>(c.width) * h, -1);
    BinarizeContext *context = binarize_create(Mem::alloc, Mem::free_, Page::read);
    ASSERT_NE(context, nullptr);
    binarize_set_smoothing(context, c.smoothing);
    for (int level = 0; level < 256; ++level) {
      binarize_set_level(context, level);
      Out o(c.width, h);
      ASSERT_EQ(binarize_image_fixed(context, &p, c.kind, c.width, 0, c.width, 0, h, o.bytes.data()), 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < c.width; ++x)
          if (!o.get(x, y)) recovered[static_cast<size_t>(y) * c.width + x] = level;
    }
    binarize_destroy(context);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < c.width; ++x) wrong += recovered[static_cast<size_t>(y) * c.width + x] != expected(x, y);
    EXPECT_EQ(wrong, 0) << "kind " << c.kind << " smoothing " << c.smoothing << " width " << c.width;
    EXPECT_EQ(Mem::live, 0);
    if (bpp == 3) {  // a reader's own grey rows weigh the channels the same
      std::vector<unsigned char> row(static_cast<size_t>(c.width));
      binarize_grey_row(&p.at(0, 1), c.width, c.kind, row.data());
      for (int x = 0; x < c.width; ++x) wrong += row[static_cast<size_t>(x)] != grey(x, 1);
      EXPECT_EQ(wrong, 0) << "binarize_grey_row, kind " << c.kind;
    }
  }
}

TEST(BinarizeUpscaled, InterpolatesBetweenPixelsAndRows) {
  Mem::reset();
  // One column 0 over 200, doubled once: columns 0, 0 / rows 0, 100, 200, 200.
  Page col(1, 2);
  col.at(0, 0) = 0;
  col.at(0, 1) = 200;
  for (auto [level, black_rows] : {std::pair{1, 1}, {101, 2}, {201, 4}}) {
    Out o(2, 4);
    ASSERT_EQ(binarize_upscaled(1, level, 1, Mem::alloc, Mem::free_, Page::read, &col, 1, 1, 0, 1, 0, 2,
                                o.bytes.data()), 0);
    EXPECT_EQ(o.black(), 2 * black_rows) << level;
  }
  // One row 0, 200 doubled once: 0, 0, 100, 200.
  Page row(2, 1);
  row.at(0, 0) = 0;
  row.at(1, 0) = 200;
  Out o(4, 2);
  ASSERT_EQ(binarize_upscaled(1, 101, 1, Mem::alloc, Mem::free_, Page::read, &row, 1, 2, 0, 2, 0, 1,
                              o.bytes.data()), 0);
  for (int y = 0; y < 2; ++y) {
    EXPECT_TRUE(o.get(0, y) && o.get(1, y) && o.get(2, y) && !o.get(3, y));
  }
  EXPECT_EQ(Mem::live, 0);
}

TEST(BinarizePage, UpscalingFindsTheLevelAndInvertsWhiteOnBlack) {
  Mem::reset();
  Page dark(30, 20, 1, 20);
  dark.rect(5, 5, 12, 15, 230);  // white text on a black page
  unsigned char *bm = nullptr;
  unsigned char scale = 0;
  ASSERT_EQ(binarize_page(7, 0, 0, 1, Mem::alloc, Mem::free_, Page::read, &dark, 1, 20, 30, &bm, &scale), 0);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(scale, 4);
  const int stride = (120 + 31) / 32 * 4;
  auto get = [&](int x, int y) { return (bm[y * stride + x / 8] >> (7 - x % 8)) & 1; };
  EXPECT_TRUE(get(4 * 8, 4 * 10));    // inside the text: black
  EXPECT_FALSE(get(4 * 25, 4 * 2));   // the page: white
  Mem::free_(bm);

  Page light(30, 20, 1, 230);
  light.rect(5, 5, 12, 15, 20);  // black text on white: not inverted
  ASSERT_EQ(binarize_page(0, 0, 0, 1, Mem::alloc, Mem::free_, Page::read, &light, 1, 20, 30, &bm, &scale), 0);
  EXPECT_TRUE(get(4 * 8, 4 * 10));
  EXPECT_FALSE(get(4 * 25, 4 * 2));
  Mem::free_(bm);

  // A page of one grey level: level 0, nothing black, not inverted.
  Page flat(30, 20, 1, 90);
  ASSERT_EQ(binarize_page(0, 0, 0, 1, Mem::alloc, Mem::free_, Page::read, &flat, 1, 20, 30, &bm, &scale), 0);
  int black = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 120; ++x) black += get(x, y);
  }
  EXPECT_EQ(black, 0);
  Mem::free_(bm);
  EXPECT_EQ(Mem::live, 0);
}

TEST(BinarizePage, ModesAndFailures) {
  Mem::reset();
  Page p(50, 30);
  p.rect(10, 10, 20, 20, 0);
  unsigned char *bm = reinterpret_cast<unsigned char *>(&p);
  unsigned char scale = 9;
  // An unknown mode without up-scaling: -1, the allocator is never called.
  EXPECT_EQ(binarize_page(2, 128, 0, 0, Mem::alloc, Mem::free_, Page::read, &p, 1, 30, 50, &bm, &scale), -1);
  EXPECT_EQ(Mem::calls, 0);
  EXPECT_EQ(p.calls, 0);
  EXPECT_EQ(scale, 9);
  // Bad kind: refused before reading or allocating.
  EXPECT_EQ(binarize_page(0, 128, 0, 0, Mem::alloc, Mem::free_, Page::read, &p, 4, 30, 50, &bm, &scale), -1);
  EXPECT_EQ(Mem::calls, 0);

  for (int mode : {0, 1}) {
    ASSERT_EQ(binarize_page(mode, 128, 1, 0, Mem::alloc, Mem::free_, Page::read, &p, 1, 30, 50, &bm, &scale), 0);
    EXPECT_EQ(scale, 1);
    EXPECT_EQ((bm[15 * 8 + 1] >> (7 - 7)) & 1, 1) << "pixel (15, 15) is black";
    Mem::free_(bm);
  }
  // Every allocation failing in turn: -1, the bitmap freed, nothing left, scale untouched.
  for (int upscale : {0, 1}) {
    for (int mode : {0, 1}) {
      Mem::reset();
      ASSERT_EQ(binarize_page(mode, 128, 1, upscale, Mem::alloc, Mem::free_, Page::read, &p, 1, 30, 50, &bm, &scale), 0);
      Mem::free_(bm);
      const int total = Mem::calls;
      for (int k = 1; k <= total; ++k) {
        Mem::reset();
        Mem::fail_at = k;
        scale = 9;
        EXPECT_EQ(binarize_page(mode, 128, 1, upscale, Mem::alloc, Mem::free_, Page::read, &p, 1, 30, 50, &bm, &scale), -1);
        EXPECT_EQ(bm, nullptr);
        EXPECT_EQ(scale, 9);
        EXPECT_EQ(Mem::live, 0) << "mode " << mode << " upscale " << upscale << " failing call " << k;
      }
    }
  }
  Mem::reset();
}

TEST(BinarizeContext, DefaultsSettersAndBadAreas) {
  Mem::reset();
  BinarizeContext *c = binarize_create(Mem::alloc, Mem::free_, Page::read);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->smoothing, 0);
  EXPECT_EQ(c->level, 128);
  EXPECT_EQ(c->edge_threshold, 40);
  EXPECT_EQ(c->contrast_threshold, 32);
  EXPECT_EQ(c->default_threshold, 0);
  EXPECT_EQ(c->threshold_floor, 0);
  EXPECT_EQ(c->grey_cap, 0);
  EXPECT_EQ(c->deviation_factor, 0);

  // Without setters and without a computed tile, every tile stays 0: nothing is black.
  Page small(40, 10, 1, 200);
  small.rect(5, 2, 30, 8, 0);
  Out o(40, 10);
  ASSERT_EQ(binarize_image(c, &small, 1, 40, 0, 40, 0, 10, o.bytes.data()), 0);
  EXPECT_EQ(o.black(), 0);
  // With defaults and edges, the threshold is the mean of the average minimum and maximum.
  Page page(80, 60, 1, 200);
  page.rect(20, 20, 60, 40, 40);
  Out q(80, 60);
  ASSERT_EQ(binarize_image(c, &page, 1, 80, 0, 80, 0, 60, q.bytes.data()), 0);
  EXPECT_EQ(q.black(), 40 * 20);

  // Setters store the low byte.
  const std::vector<std::pair<int (*)(BinarizeContext *, int), uint8_t BinarizeContext::*>> setters = {
      {binarize_set_smoothing, &BinarizeContext::smoothing},
      {binarize_set_level, &BinarizeContext::level},
      {binarize_set_edge_threshold, &BinarizeContext::edge_threshold},
      {binarize_set_contrast_threshold, &BinarizeContext::contrast_threshold},
      {binarize_set_default_threshold, &BinarizeContext::default_threshold},
      {binarize_set_threshold_floor, &BinarizeContext::threshold_floor},
      {binarize_set_grey_cap, &BinarizeContext::grey_cap},
      {binarize_set_deviation_factor, &BinarizeContext::deviation_factor},
  };
  for (const auto &[set, field] : setters) {
    EXPECT_EQ(set(c, 0x1A5), 0);
    EXPECT_EQ(c->*field, 0xA5);
    EXPECT_EQ(set(nullptr, 1), -1);
  }

  // Bad areas: -1 before anything is read or allocated (an area reaching past the row too).
  small.reset_counts();
  const int before = Mem::calls;
  const int bad[][6] = {{1, 40, 0, 40, 0, 0}, {1, 40, 0, 0, 0, 10}, {4, 40, 0, 40, 0, 10},
                        {1, 40, -1, 40, 0, 10}, {1, 40, 0, 41, 0, 10}, {1, 0, 0, 40, 0, 10}};
  for (const auto &b : bad) {
    EXPECT_EQ(binarize_image(c, &small, b[0], b[1], b[2], b[3], b[4], b[5], o.bytes.data()), -1);
    EXPECT_EQ(binarize_image_fixed(c, &small, b[0], b[1], b[2], b[3], b[4], b[5], o.bytes.data()), -1);
  }
  EXPECT_EQ(Mem::calls, before);
  EXPECT_EQ(small.calls, 0);

  EXPECT_EQ(binarize_destroy(c), 7);  // the free callback's answer
  EXPECT_EQ(binarize_destroy(nullptr), -1);
  EXPECT_EQ(binarize_create(nullptr, Mem::free_, Page::read), nullptr);
  EXPECT_EQ(Mem::live, 0);
}

TEST(BinarizeAdaptive, GreyCapAndDeviationSteerTheSurface) {
  Mem::reset();
  // Faint marks (170) on white: with the engine's parameters they are found; a grey cap of 100
  // lowers the page to 155 while the surface is built, hiding the edges, so the floor decides.
  Page p(120, 80, 1, 250);
  p.rect(30, 30, 90, 34, 170);
  BinarizeContext *c = binarize_create(Mem::alloc, Mem::free_, Page::read);
  binarize_set_default_threshold(c, 128);
  binarize_set_threshold_floor(c, 96);
  binarize_set_deviation_factor(c, 127);
  Out o(120, 80);
  ASSERT_EQ(binarize_image(c, &p, 1, 120, 0, 120, 0, 80, o.bytes.data()), 0);
  EXPECT_EQ(o.black(), 60 * 4);
  binarize_set_grey_cap(c, 100);
  ASSERT_EQ(binarize_image(c, &p, 1, 120, 0, 120, 0, 80, o.bytes.data()), 0);
  EXPECT_EQ(o.black(), 0);
  binarize_destroy(c);
  EXPECT_EQ(Mem::live, 0);
}

// A full stop of 200-dpi grey print between two figures ("2.4", the stop at columns 16-19, rows
// 12-14 of the 32 x 15 crop below) keeps its shape wherever the print falls on the 4-pixel tile
// grid: with one threshold per tile its top row was lost at one offset, and the stop hung below
// the figures' baseline like a comma.
TEST(BinarizeAdaptive, AStopKeepsItsRowsAtEveryTileOffset) {
  static const char *const kCrop[] = {
      "b84c36e6ffffffffffff290047fffffffffffffffffffffffffffffe43006aa3",
      "ffffffffffffffffffff290054ffffffffffffffffffffffffffff930023f4a3",
      "ffffffffffffffffffe5040092ffffffffffffffffffffffffffdb0a02c3ffa3",
      "ffffffffffffffffff5e0014effffffffffffffffffffffffffd3a0074ffffa3",
      "ffffffffffffffff8c0000abffffffffffffffffffffffffff89002af8ffffa3",
      "fffffffffffffe78000088ffffffffffffffffffffffffffd40704ccffffffa3",
      "fffffffffff655000293fffffffffffffffffffffffffffb32007fffffffffa3",
      "ffffffffe635000bb0ffffffffffffffffffffffffffff7f0035fbffffffffa3",
      "ffffffdc1c001ed1ffffffffffffffffffffffffffffd204029ebfbfbfbfbf7a",
      "ffffe320002ee5ffffffffffffffffffffffffffffffa3000000000000000000",
      "fff1270030edffffffffffffffffffffffffffffffffc2535353535353535335",
      "ff5e0019e6ffffffffffffffffffffffffffffffffffffffffffffffffffffa3",
      "ca00009bebebebebebebebebebfeffffcd070797ffffffffffffffffffffffa3",
      "69000000000000000000000000efffffcb000093ffffffffffffffffffffffa3",
      "63000000000000000000000000efffffcb000093ffffffffffffffffffffffa3"};
  constexpr int kW = 32, kH = 15, kStopX = 16, kStopY = 13;
  struct Box {
    int top, bottom, left, right;
    bool operator==(const Box &) const = default;
  };
  std::vector<Box> boxes;
  for (int dy = 0; dy < 4; ++dy) {
    for (int dx = 0; dx < 4; ++dx) {
      Mem::reset();
      Page p(kW + 8, kH + 16);
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          p.at(4 + dx + x, 4 + dy + y) = static_cast<unsigned char>(std::strtol(std::string(kCrop[y] + 2 * x, 2).c_str(), nullptr, 16));
        }
      }
      // The program's parameters for grey pages above 150 dpi.
      BinarizeContext *c = binarize_create(Mem::alloc, Mem::free_, Page::read);
      ASSERT_NE(c, nullptr);
      binarize_set_smoothing(c, 252);
      binarize_set_edge_threshold(c, 40);
      binarize_set_contrast_threshold(c, 32);
      binarize_set_deviation_factor(c, 127);
      binarize_set_threshold_floor(c, 96);
      binarize_set_default_threshold(c, 127);
      Out o(p.width, p.height);
      ASSERT_EQ(binarize_image(c, &p, BINARIZE_GREY, p.width, 0, p.width, 0, p.height, o.bytes.data()), 0);
      binarize_destroy(c);
      EXPECT_EQ(Mem::live, 0);
      // The stop's ink box, in crop coordinates, within the gap between the figures.
      Box b{100, -1, 100, -1};
      for (int y = kStopY - 3; y <= kStopY + 3; ++y) {
        for (int x = kStopX - 1; x <= kStopX + 4; ++x) {
          if (!o.get(4 + dx + x, 4 + dy + y)) continue;
          b = {std::min(b.top, y), std::max(b.bottom, y), std::min(b.left, x), std::max(b.right, x)};
        }
      }
      EXPECT_GE(b.bottom - b.top, 2) << "offset " << dx << "," << dy;
      boxes.push_back(b);
    }
  }
  for (size_t i = 1; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].top, boxes[0].top) << "offset " << i % 4 << "," << i / 4;
    EXPECT_EQ(boxes[i].bottom - boxes[i].top, boxes[0].bottom - boxes[0].top) << "offset " << i % 4 << "," << i / 4;
  }
}

}  // namespace
