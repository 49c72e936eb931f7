// Coding and decoding a 300-dpi A4 page (2480 x 3508 pixels) with the Group 4 and PackBits row
// codecs. The page looks like a printed one: lines of word-sized blocks, rules and a halftone-like
// patch. Counters: rows per second and the coded size of the page.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/imaging/codecs/byte_rle_codec.h"
#include "platform/imaging/codecs/ccitt_codec.h"

namespace {

// Measures how fast two row codecs encode and decode the same synthetic page. page builds the
// bitmap once, and encode_g4 and encode_packbits code it row by row for the encoding benchmarks
// and, before timing starts, for the decoding ones. Group 4 rows follow each other bit by bit, so
// only a running bit position is carried along; PackBits rows are found through a list of their
// byte sizes. The decoding benchmarks compare their output with the page at the end.
constexpr int32_t kWidth = 2480;
constexpr int32_t kHeight = 3508;
constexpr int32_t kRowBytes = (kWidth + 7) / 8;

void *bench_alloc(size_t n) { return std::malloc(n); }
int bench_free(void *p) {
  std::free(p);
  return 0;
}

const std::vector<uint8_t> &page() {
  // The fixed seed gives the same page on each run, which keeps coded sizes comparable.
  static const std::vector<uint8_t> bits = [] {
    std::vector<uint8_t> b(static_cast<size_t>(kRowBytes) * kHeight, 0);
    // The leftmost pixel is the highest bit: x = 10 sets mask 0x20 in byte 1 of its row.
    auto set = [&](int32_t x, int32_t y) { b[static_cast<size_t>(y) * kRowBytes + x / 8] |= 0x80 >> (x % 8); };
    std::mt19937 rng(1);
    // Text lines are 28 rows high and start every 50 rows, from 200 to 3250, which leaves 22 white
    // rows between them.
    for (int32_t y = 200; y + 30 < kHeight - 200; y += 50) {
      int32_t x = 200;
      while (x < kWidth - 200) {
        // Words are 8 to 127 pixels wide with gaps of 15 to 34. The modulo test below leaves white
        // diagonals in them, which break up the long black runs.
        const int32_t w = 8 + static_cast<int32_t>(rng() % 120);
        for (int32_t yy = y; yy < y + 28; ++yy)
          for (int32_t xx = x; xx < x + w && xx < kWidth - 200; ++xx)
            if ((xx + yy) % 7 != 0) set(xx, yy);
        x += w + 15 + static_cast<int32_t>(rng() % 20);
      }
    }
    // About a third of the pixels are set at random. Text already drawn here stays, as set only
    // turns bits on.
    for (int32_t y = 1000; y < 1300; ++y)
      for (int32_t x = 600; x < 1400; ++x)
        if (rng() % 3 == 0) set(x, y);
    return b;
  }();
  return bits;
}

std::vector<uint8_t> encode_g4(int64_t *bits_out) {
  const std::vector<uint8_t> &p = page();
  std::vector<uint8_t> code(p.size() * 2 + 1024, 0);
  g4_encode_begin(bench_alloc, bench_free, kWidth);
  int64_t pos = 0;
  // A row may start in the middle of a byte: at pos = 1003 it starts at byte 125, bit 3. The
  // returned bit count moves pos on to the next row.
  for (int32_t y = 0; y < kHeight; ++y)
    pos += g4_encode_row(p.data() + static_cast<size_t>(y) * kRowBytes, 0, kWidth, code.data() + pos / 8,
                         static_cast<int32_t>(pos % 8), 32760, y);
  g4_encode_end(bench_free);
  *bits_out = pos;
  return code;
}

void BM_G4EncodePage(benchmark::State &state) {
  int64_t bits = 0;
  for (auto _ : state) benchmark::DoNotOptimize(encode_g4(&bits));
  // This counter kind multiplies by the number of iterations before dividing by time, so the rows
  // of a single page are enough.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kHeight), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["coded_bytes"] = static_cast<double>(bits / 8);
}

void BM_G4DecodePage(benchmark::State &state) {
  int64_t bits = 0;
  const std::vector<uint8_t> code = encode_g4(&bits);
  std::vector<uint8_t> out(page().size(), 0);
  // Begin and end stand outside the loop, so the passes share one decoder set-up and its cost is
  // not timed.
  g4_decode_begin(bench_alloc, bench_free, kWidth);
  const int32_t width = kWidth;
  for (auto _ : state) {
    int64_t pos = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      pos += g4_decode_row(code.data() + pos / 8, static_cast<int32_t>(pos % 8),
                           static_cast<int32_t>(bits - pos), out.data() + static_cast<size_t>(y) * kRowBytes,
                           0, &width, y == 0 ? nullptr : out.data());
    benchmark::DoNotOptimize(pos);
  }
  g4_decode_end(bench_free);
  // Compared after the loop, so the check costs no measured time; a mismatch is reported as an
  // error.
  if (out != page()) state.SkipWithError("decoded page differs");
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kHeight), benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<uint8_t> encode_packbits(std::vector<int32_t> *sizes) {
  const std::vector<uint8_t> &p = page();
  std::vector<uint8_t> code(p.size() * 2, 0);
  size_t at = 0;
  // The encoding benchmark passes the same vector each time; without clearing, sizes from earlier
  // passes would pile up.
  sizes->clear();
  for (int32_t y = 0; y < kHeight; ++y) {
    const int32_t bits = packbits_encode_row(p.data() + static_cast<size_t>(y) * kRowBytes, 0, kWidth,
                                             code.data() + at, 0, 8 * 1024, 0);
    // Rows are written from bit 0 of a byte, so their lengths are kept in whole bytes.
    sizes->push_back(bits / 8);
    at += static_cast<size_t>(bits / 8);
  }
  // Cuts off the unused part of the buffer, so the caller can take size() as the coded size.
  code.resize(at);
  return code;
}

void BM_PackBitsEncodePage(benchmark::State &state) {
  std::vector<int32_t> sizes;
  size_t coded = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> code = encode_packbits(&sizes);
    coded = code.size();
    benchmark::DoNotOptimize(code.data());
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kHeight), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["coded_bytes"] = static_cast<double>(coded);
}

void BM_PackBitsDecodePage(benchmark::State &state) {
  std::vector<int32_t> sizes;
  const std::vector<uint8_t> code = encode_packbits(&sizes);
  std::vector<uint8_t> out(page().size(), 0);
  const int32_t width = kWidth;
  for (auto _ : state) {
    size_t at = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      // The decoder takes its length in bits, hence the stored byte size times 8; the same size
      // then leads to the next row.
      packbits_decode_row(code.data() + at, 0, sizes[static_cast<size_t>(y)] * 8,
                          out.data() + static_cast<size_t>(y) * kRowBytes, 0, &width, nullptr);
      at += static_cast<size_t>(sizes[static_cast<size_t>(y)]);
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != page()) state.SkipWithError("decoded page differs");
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kHeight), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_G4EncodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBitsEncodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackBitsDecodePage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
