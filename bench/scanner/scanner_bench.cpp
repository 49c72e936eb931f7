/*
 * scanner_bench.cpp: thresholding and page reading of the scanner module.
 *
 *   BM_ThresholdFixed, BM_ThresholdAdaptive   a 2480 x 3508 grey page of dark strokes on a
 *                                             light, noisy background through the five-row window
 *   BM_ReadTestDevicePage                     one A4 page of SANE's test device at 300 dpi through
 *                                             the module (argument 2: grey strips, 0: bilevel)
 * Goal: the adaptive rule under 50 ms a page.
 */
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/twain/testing/sane_test_config.h"
#include "scanner/twainsrc_internal.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508, kStride = (kWidth + 3) & ~3;

std::vector<uint8_t> grey_page() {
  std::vector<uint8_t> page(static_cast<size_t>(kStride) * kHeight);
  std::mt19937 random(11);
  for (uint8_t &v : page) v = static_cast<uint8_t>(225 + random() % 25);
  /* Lines of "text": strokes 4 pixels wide, 30 rows high, in lines every 60 rows. */
  for (int line = 100; line + 30 < kHeight - 100; line += 60)
    for (int x = 150; x + 4 < kWidth - 150; x += 11 + static_cast<int>(random() % 9))
      for (int y = line; y < line + 30; ++y)
        for (int dx = 0; dx < 4; ++dx) page[static_cast<size_t>(y) * kStride + static_cast<size_t>(x + dx)] = static_cast<uint8_t>(30 + random() % 40);
  return page;
}

void threshold(benchmark::State &state, int adaptive) {
  std::vector<uint8_t> page = grey_page();
  std::vector<uint8_t> white(kStride + 8, 255), out((kStride + 7) / 8);
  for (auto _ : state) {
    GrayThreshold *t = gray_threshold_new(kHeight, kStride, adaptive ? 32 : 128, adaptive);
    uint8_t *w[5] = {white.data(), white.data(), white.data(), white.data(), white.data()};
    for (int y = 0; y < kHeight; ++y) {
      for (int i = 0; i < 4; ++i) w[i] = w[i + 1];
      w[4] = page.data() + static_cast<size_t>(y) * kStride;
      gray_to_bilevel_row(t, w[0], w[1], w[2], w[3], w[4], out.data());
    }
    benchmark::DoNotOptimize(out.data());
    gray_threshold_free(t);
    state.PauseTiming();
    page = grey_page(); /* the adaptive rule whitens the edge columns in place */
    state.ResumeTiming();
  }
}

void BM_ThresholdFixed(benchmark::State &state) { threshold(state, 0); }
void BM_ThresholdAdaptive(benchmark::State &state) { threshold(state, 1); }

/* SANE's test device with the Grid picture at 300 dpi, A4, in a private configuration folder. */
void prepare_test_device() {
  static bool done = false;
  if (done) return;
  done = true;
  char templ[] = "/tmp/scanner-bench-XXXXXX";
  std::string dir = mkdtemp(templ);
  use_sane_test_device(dir);
  setenv("QUILLORA_PROFILE", (dir + "/win.ini").c_str(), 1);
  setenv("QUILLORA_TWAIN_DSM", QUILLORA_BINARY_DIR "/bin/twain_32.so", 1);
}

void BM_ReadTestDevicePage(benchmark::State &state) {
  prepare_test_device();
  int32_t image_type = static_cast<int32_t>(state.range(0));
  int64_t rows_read = 0;
  for (auto _ : state) {
    ImageSource source{};
    source.ops = &source.ops_table;
    source.info = &source.info_block;
    source.info->flags = 1;
    lib_getposs(105);
    if (lib_settwain(&source, nullptr) != 0) {
      state.SkipWithError("the test device could not be opened");
      return;
    }
    source.ops->control(&source, SCAN_RESOLUTION, 300);
    source.ops->control(&source, SCAN_PAGE_SIZE, 4);
    source.ops->control(&source, SCAN_IMAGE_TYPE, image_type);
    GlobalMem dib = nullptr;
    if (source.ops->open(&source, &dib) == 0) {
      std::vector<uint8_t> row(static_cast<size_t>(source.info->bytes_per_row) + 8);
      while (source.ops->get_row(&source, row.data(), 1, 0) > 0) ++rows_read;
      source.ops->close(&source);
    }
    source.ops->unset(&source);
    lib_mfree(source.info->state);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows_read), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_ThresholdFixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThresholdAdaptive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTestDevicePage)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
