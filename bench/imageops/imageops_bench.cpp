// Straightening of a 300-dpi A4 page (2480 x 3508 pixels) of body text, 10-point DejaVu Serif
// between 150-pixel margins, turned by 2 degrees (slope 18 of 512) with the program's own shear
// rotation. Each iteration measures the skew and straightens the page into a new image:
//   Bilevel  detect_skew_bilevel + deskew_bilevel (component shear)
//   Grey     detect_skew_grey through a row reader + rotate_by_shears, 1 byte per pixel
//   Colour   the same with 3 bytes per pixel (blue, green, red)
// and Despeckle erases the specks of up to 2 pixels of the straight page with 4,000 specks added.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/foundation/imageops/dot_removal.h"
#include "app/foundation/imageops/skew_bilevel.h"
#include "app/foundation/imageops/skew_grey.h"
#include "imaging/shear_rotation.h"
#include "tests/support/render_text.h"

namespace {

// Page size and margin in pixels. The timed functions only read the finished pages and write to
// copies or buffers of their own.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kMargin = 150;

// Fills each line with random words until the next one would cross the right margin. If the font
// cannot be opened, the page comes back with nothing drawn on it.
quillora_test::BilevelImage text_page() {
  quillora_test::BilevelImage page(kWidth, kHeight);
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSerif.ttf"), 42);
  if (!r.ok()) return page;
  static const char *kWords[] = {"the", "straightening", "of", "page", "images", "keeps", "lines", "and",
                                 "characters", "in", "printed", "text", "level", "while", "rules", "are",
                                 "sheared", "Quillora", "measures", "skew", "from", "profiles", "12,480"};
  // The fixed seed, with a plain remainder instead of a library distribution, gives the same words
  // with every standard library.
  std::mt19937 rng(7);
  for (int baseline = kMargin + r.ascender(); baseline + r.descender() < kHeight - kMargin;
       baseline += r.line_height()) {
    int x = kMargin;
    for (;;) {
      const std::string word = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
      const int advance = r.advance(word + " ");
      // The word that does not fit is dropped, and the next line starts with a new draw.
      if (x + advance > kWidth - kMargin) break;
      x = r.draw(page, x, baseline, word + " ");
    }
  }
  return page;
}

struct Pages {
  std::vector<unsigned char> grey;    // turned page, 8-bit, kWidth2 x kHeight2
  std::vector<unsigned char> colour;  // the same, blue, green, red
  std::vector<unsigned char> bits;    // the same made bilevel at 128, rows padded to 4 bytes
  std::vector<unsigned char> straight;  // the unturned bilevel page
  int width = 0, height = 0, stride = 0;
};

// The static is filled on the first call, so the page is drawn and turned once for all benchmarks;
// callers ask for it before their timed loop.
const Pages &pages() {
  static const Pages p = [] {
    Pages out;
    quillora_test::BilevelImage page = text_page();
    // 512 * tan(2 degrees) is 17.88, which rounds to 18.
    const int slope = -static_cast<int>(std::lround(512.0 * std::tan(2.0 * M_PI / 180.0)));  // clockwise
    int32_t h = 0, w = 0;
    rotation_output_size(slope, 512, kHeight, kWidth, &h, &w);
    // The buffer has the size of the turned page because rotate_by_shears works in place: it finds
    // the upright page packed at the front, kWidth bytes to a row, and leaves rows of w bytes.
    std::vector<unsigned char> grey(static_cast<size_t>(h) * w, 255);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) grey[static_cast<size_t>(y) * kWidth + x] = page.pixel(x, y) ? 0 : 255;
    }
    rotate_by_shears(slope, 512, 1, grey.data(), kHeight, kWidth, h, w, nullptr);
    grey.resize(static_cast<size_t>(h) * w);
    out.width = w;
    out.height = h;
    out.stride = (w + 31) / 32 * 4;
    out.grey = grey;
    out.colour.resize(grey.size() * 3);
    for (size_t i = 0; i < grey.size(); ++i) {
      out.colour[3 * i] = grey[i];
      out.colour[3 * i + 1] = grey[i];
      // Red differs from the other two channels, so the page is not plain grey: grey 0 becomes (0,
      // 0, 40) and grey 200 becomes (200, 200, 255).
      out.colour[3 * i + 2] = static_cast<unsigned char>(grey[i] < 128 ? 40 : 255);
    }
    out.bits.assign(static_cast<size_t>(h) * out.stride, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
        if (grey[static_cast<size_t>(y) * w + x] < 128) out.bits[static_cast<size_t>(y) * out.stride + x / 8] |= 0x80 >> (x % 8);
      }
    }
    // BM_Despeckle works out its own row length, 312 bytes for 2480 pixels, so page.stride() has
    // to be the same.
    out.straight.assign(page.data(), page.data() + static_cast<size_t>(page.stride()) * kHeight);
    return out;
  }();
  return p;
}

struct RowReader {
  const unsigned char *rows;
  size_t row_bytes;
  int row;
  // A request of 0 starts again at the top row, and any other value moves one row down. The end is
  // not checked, so the caller must not ask for more rows than there are.
  static int read(void *user, int which, unsigned char *buffer) {
    auto *r = static_cast<RowReader *>(user);
    r->row = which == 0 ? 0 : r->row + 1;
    std::memcpy(buffer, r->rows + r->row * r->row_bytes, r->row_bytes);
    return 0;
  }
};

void BM_Bilevel(benchmark::State &state) {
  const Pages &p = pages();
  int32_t slope = 0;
  for (auto _ : state) {
    int32_t scale = 0, h = 0, w = 0;
    detect_skew_bilevel(p.bits.data(), p.height, p.width, p.stride, &slope, &scale, &h, &w);
    const int32_t stride = (w + 31) / 32 * 4;
    std::vector<unsigned char> out(static_cast<size_t>(h) * stride);
    const int result = deskew_bilevel(slope, scale, p.bits.data(), p.height, p.width, p.stride, out.data(), h, w,
                                      stride, nullptr);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["slope"] = slope;
}

void turn_back(benchmark::State &state, const std::vector<unsigned char> &image, int kind, int bpp) {
  const Pages &p = pages();
  int32_t slope = 0;
  for (auto _ : state) {
    RowReader reader{image.data(), static_cast<size_t>(p.width) * bpp, 0};
    int32_t scale = 0, h = 0, w = 0;
    detect_skew_grey(RowReader::read, &reader, kind, p.height, p.width, &slope, &scale);
    rotation_output_size(slope, scale, p.height, p.width, &h, &w);
    // Sized for the rotated page, which must be no smaller than the input, since the input is
    // copied to the front. The rotation overwrites it, so each iteration needs a fresh copy, and
    // that copy is timed too.
    std::vector<unsigned char> buffer(static_cast<size_t>(h) * w * bpp);
    std::memcpy(buffer.data(), image.data(), image.size());
    const int result = rotate_by_shears(slope, scale, bpp, buffer.data(), p.height, p.width, h, w, nullptr);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["slope"] = slope;
}

void BM_Grey(benchmark::State &state) { turn_back(state, pages().grey, GREY_KIND_GREY, 1); }
void BM_Colour(benchmark::State &state) { turn_back(state, pages().colour, GREY_KIND_BGR, 3); }

void BM_Despeckle(benchmark::State &state) {
  const Pages &p = pages();
  std::vector<unsigned char> noisy = p.straight;
  const int stride = (kWidth + 31) / 32 * 4;
  std::mt19937 rng(3);
  for (int i = 0; i < 4000; ++i) {
    const int x = static_cast<int>(rng() % (kWidth - 1)), y = static_cast<int>(rng() % (kHeight - 1));
    // A speck may fall on ink or on an earlier speck, so 4,000 is the upper limit of added pixels.
    noisy[static_cast<size_t>(y) * stride + x / 8] |= 0x80 >> (x % 8);
  }
  std::vector<unsigned char> work(noisy.size());
  for (auto _ : state) {
    // Despeckling changes the image in place, so work is refilled from noisy with the clock
    // stopped; otherwise later iterations would find the specks already gone.
    state.PauseTiming();
    work = noisy;
    state.ResumeTiming();
    benchmark::DoNotOptimize(despeckle_image(work.data(), kHeight, kWidth, stride, 2));
  }
}

BENCHMARK(BM_Bilevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Colour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Despeckle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
