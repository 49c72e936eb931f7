// rtf_layout_bench: the layout RTF writer on a dense page, written into memory.
//
// The page (2,550 x 3,300 pixels at 300 dpi): two columns of 70 lines of running text with
// hyphenated line ends and bold words, a ruled table of 20 rows and 5 right-aligned number
// columns (tab-separated, between rule lines), a table of contents of 20 leader lines, and a
// graphic zone of 600 x 400 pixels. Measures rtf_write_page from the stream to the last byte.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/output/rtf/tests/rtf_test_page.h"
#include "platform/fermata/rtf/rtf_layout.h"

namespace {

long g_size = 0, g_pos = 0;
int g_handle;

void *open_out(int, int) { return &g_handle; }
int close_out(void *) { return 0; }
long write_out(void *, const void *, long count) {
  g_pos += count;
  if (g_pos > g_size) g_size = g_pos;
  return count;
}
int seek_out(void *, long offset, int origin) {
  g_pos = (origin == 2 ? g_size : 0) + offset;
  return 0;
}
long tell_out(void *) { return g_pos; }
void *alloc_zeroed(size_t n) { return std::calloc(1, n); }
void free_block(void *p) { std::free(p); }

rtftest::FakePage dense_page() {
  using rtftest::FakePage;
  FakePage p;
  const char *words[] = {"the", "recognised", "page", "keeps", "its", "layout", "when",
                         "written", "as", "rich", "text,", "with", "frames", "and", "tabs"};
  for (int column = 0; column < 2; ++column) {
    const int left = 150 + column * 1200;
    p.zone(left, 150, left + 1100, 1600, false, column + 1);
    for (int line = 0; line < 70; ++line) {
      p.begin_line(left, 150 + line * 20, 18);
      int n = 0;
      while (p.x() < left + 1000) {
        if (n > 0) p.gap(6);
        if ((line + n) % 17 == 0) p.word(0x8004);
        p.text(words[(line * 7 + n) % 15], 0.5);
        if ((line + n) % 17 == 0) p.word(0x8004);
        ++n;
      }
      if (line % 5 == 4) p.text("hy-", 0.5);
      p.end_line();
    }
  }
  // The ruled table: rule lines are the zone's own; its cells are tab-separated columns.
  p.zone(150, 1700, 2400, 2500, false, 3);
  p.tab_separated();
  for (int row = 0; row < 20; ++row) {
    p.begin_line(150, 1700 + row * 40, 30);
    p.text("Item " + std::to_string(row));
    for (int c = 1; c <= 5; ++c) {
      const std::string v = std::to_string((row * 7919 + c * 104729) % (c * 1000)) + ".50";
      int w = 0;
      for (char ch : v) {
        const uint16_t codes[] = {static_cast<uint16_t>(ch), 0};
        w += char_width_estimate(codes);
      }
      p.gap(150 + c * 400 - w - p.x());
      p.text(v);
    }
    p.end_line();
  }
  p.zone(150, 2550, 1500, 3200, false, 4);
  for (int row = 0; row < 20; ++row) {
    p.begin_line(150, 2550 + row * 30, 24);
    p.text("Chapter " + std::to_string(row + 1));
    p.gap(8);
    p.text(std::string(30 - row % 7, '.'), 0.5);
    p.gap(8);
    p.text(std::to_string(row * 12 + 3));
    p.end_line();
  }
  p.zone(1700, 2550, 2300, 2950, true, 5);
  return p;
}

void BM_WriteDensePage(benchmark::State &state) {
  const rtftest::FakePage page = dense_page();
  rtftest::serve(&page);
  const std::vector<uint16_t> stream = page.stream();
  std::vector<unsigned char> image(320 * 3300);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 131);
  long bytes = 0;
  for (auto _ : state) {
    g_size = g_pos = 0;
    LayoutRtfWriter *w = rtf_open(open_out, close_out, nullptr, write_out, seek_out, tell_out,
                                  alloc_zeroed, free_block, rtftest::read_one,
                                  rtftest::read_coordinates, rtftest::code_table("UCOD2LAT"),
                                  126, 300, image.data(), 320, 3300);
    benchmark::DoNotOptimize(rtf_write_page(w, stream.data(), 1));
    rtf_close(w);
    bytes = g_size;
  }
  state.counters["words"] = static_cast<double>(stream.size() - 2);
  state.counters["rtf_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteDensePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
