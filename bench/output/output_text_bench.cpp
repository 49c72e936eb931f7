// Speed of the text outputs: one dense A4 page (66 lines of 80 characters at 300 dpi, a table
// zone of 20 rows of 6 cells below) through save_recognised_text for the codes 52, 27 and 47,
// into a file emptied before each page. The engine's readers are the tests' fake engine.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/document/settings/settings.h"
#include "app/output/output_driver.h"
#include "app/output/output_run.h"
#include "app/output/tests/fake_engine.h"

namespace {

// Line l starts at word l % 12, so neighbouring lines differ. Words are added until a line has at
// least 80 characters, and resize cuts it to exactly 80, which may split its last word.
rtftest::FakePage dense_page() {
  static const char *words[] = {"recognition", "of", "the", "page", "text", "output", "quickly",
                                "and", "with", "care", "letters", "columns"};
  std::vector<std::string> lines;
  for (int l = 0; l < 66; ++l) {
    std::string line;
    for (int w = l; line.size() < 80; ++w) line += std::string(words[w % 12]) + " ";
    line.resize(80);
    lines.push_back(line);
  }
  rtftest::FakePage p = rtftest::text_zone(150, 150, 2400, 150 + 66 * 45, lines, 45);
  // The text zone ends at 150 + 66 * 45 = 3120, so the table zone starts below it. Its last row
  // begins at 3200 + 19 * 10 = 3390, still inside the zone's bottom of 3400.
  p.zone(150, 3200, 2400, 3400);
  for (int r = 0; r < 20; ++r) {
    p.begin_line(150, 3200 + r * 10, 8);
    for (int c = 0; c < 6; ++c) {
      p.word(0xA701);
      p.word(static_cast<uint16_t>(c));
      // Column c starts at 150 + c * 350, for example 850 for c = 2; the gap is what remains from
      // the current x to that point.
      if (c > 0) p.gap(150 + c * 350 - p.x());
      p.text("cell" + std::to_string(r * 6 + c));
    }
    p.end_line();
  }
  return p;
}

void write_page(benchmark::State &state, int32_t code) {
  // Static, so the page is drawn once for the three benchmarks and outlives the address handed to
  // the fake engine.
  static rtftest::FakePage page = dense_page();
  fake_engine_serve(&page);
  const std::vector<uint16_t> stream = page.stream();
  char path[] = "/tmp/output_text_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  SettingsRecord *s = current_settings();
  s->language = 1;
  s->paragraph_mode = 1;
  s->output_format_code = code;
  output_run_state().run_output_code = code;
  std::snprintf(output_run_state().output_file_name, sizeof output_run_state().output_file_name, "%s", path);
  GlobalMem text_block = text_block_new(64);
  for (auto _ : state) {
    // Mode and total are set again on each pass, so that each one writes a first page and the
    // counter below holds one page's characters, not a sum.
    output_run_state().output_mode = OUTPUT_MODE_NEW;
    output_run_state().run_char_total = 0;
    // The stream is counted in 16-bit units, hence the factor 2 for bytes. Allocation and copy are
    // part of the measured time.
    GlobalMem block = global_alloc(GLOBAL_MOVABLE, stream.size() * 2);
    std::memcpy(global_lock(block), stream.data(), stream.size() * 2);
    global_unlock(block);
    save_recognised_text(block, text_block);
    benchmark::DoNotOptimize(output_run_state().run_char_total);
  }
  state.counters["chars"] = output_run_state().run_char_total;
  global_free(text_block);
  unlink(path);
}

void BM_Unicode52(benchmark::State &state) { write_page(state, 52); }
void BM_CodePage27(benchmark::State &state) { write_page(state, 27); }
void BM_Csv47(benchmark::State &state) { write_page(state, 47); }

BENCHMARK(BM_Unicode52)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodePage27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Csv47)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
