// Zone segmentation of a 300-dpi A4 page (2480 x 3508 pixels) of body text: 10-point DejaVu Serif
// (42 pixels per em) in lines filled with words between 150-pixel margins, one zone over the
// text area. Each iteration segments the zone into lines from scratch (area analysis, blocks,
// lines, pitch, moving the lines back into page coordinates).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/zone_store.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/run_params.h"
#include "engine/layout/zone_segment.h"
#include "imaging/analysis_context.h"
#include "tests/support/render_text.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kMargin = 150;

// A request for 0 bytes still allocates one, so *b does not depend on what malloc(0) gives; the
// size returned for it is 0 all the same.
size_t heap_alloc(MemBlock *b, size_t n) {
  *b = std::malloc(n == 0 ? 1 : n);
  return *b != nullptr ? n : 0;
}
int heap_free(MemBlock *b) {
  std::free(*b);
  *b = nullptr;
  return 0;
}
size_t heap_realloc(MemBlock *b, size_t n) {
  // Asking for at least one byte avoids realloc with size 0, which may free the block.
  void *p = std::realloc(*b, n == 0 ? 1 : n);
  if (p == nullptr) return 0;
  *b = p;
  return n;
}
void *heap_lock(MemBlock *b) { return *b; }
int heap_unlock(MemBlock *) { return 0; }
const MemCallbacks kOps{heap_alloc, heap_free, heap_realloc, heap_lock, heap_unlock};

// Word-like text from a fixed vocabulary, broken into lines that fill the text width.
quillora_test::BilevelImage body_text_page(int *line_count) {
  quillora_test::BilevelImage page(kWidth, kHeight);
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSerif.ttf"), 42);
  // Without the font *line_count is not written and keeps the caller's value.
  if (!r.ok()) return page;
  static const char *kWords[] = {"the", "analysis", "of", "page", "layout", "finds", "lines", "and", "blocks",
                                 "in", "printed", "text", "with", "characters", "words", "quickly", "while",
                                 "zone", "segmentation", "keeps", "their", "order", "from", "top", "to", "bottom",
                                 "justified", "paragraphs", "typeset", "Quillora", "recognises", "12,480", "(b)"};
  std::mt19937 rng(7);
  const int text_width = kWidth - 2 * kMargin;
  int baseline = kMargin + r.ascender();
  int lines = 0;
  while (baseline + r.descender() < kHeight - kMargin) {
    std::string line;
    for (;;) {
      const std::string word = kWords[rng() % (sizeof kWords / sizeof kWords[0])];
      const std::string next = line.empty() ? word : line + " " + word;
      // The whole candidate line is measured, spaces included, against 2480 - 300 = 2180 pixels. A
      // word that does not fit is dropped, and the next line begins with a new draw.
      if (r.advance(next) > text_width) break;
      line = next;
    }
    r.draw(page, kMargin, baseline, line);
    baseline += 54;
    ++lines;
  }
  *line_count = lines;
  return page;
}

void BM_ZoneSegmentA4(benchmark::State &state) {
  // Must be declared before page, whose initialiser writes the number of drawn lines into it. Both
  // are set up once, however often the library runs the function.
  static int expected_lines = 0;
  static quillora_test::BilevelImage page = body_text_page(&expected_lines);
  ImageRecord image = page.record();
  // Value-initialised, so the settings not named below are 0.
  AnalysisSettings settings{};
  settings.reduction = 4;
  settings.max_char_size = 256;
  settings.enclosed_limit = 32;
  settings.spare2 = 8;
  settings.max_line_height = 324;
  settings.picture_limit = 3;
  settings.picture_gap = 32;
  settings.long_extent = 128;
  settings.ordering = 1;
  RunParamsView params{};
  params.resolution = 300;
  params.pitch_kind = PITCH_AUTOMATIC;
  // The context holds pointers to params and settings, so both must live as long as it does. The
  // cast hands the view over as the parameter type the context expects.
  const AnalysisContext context{&kOps, reinterpret_cast<RecognitionParams *>(&params), &settings};
  RecordPool *zones = pool_create(&kOps, ZONE_STORE_GROWTH, sizeof(ZoneRecord));
  RecordPool *edges = pool_create(&kOps, EDGE_STORE_GROWTH, sizeof(ZoneEdge));
  int16_t z = -1;
  zone_create(zones, ZONE_TEXT, 0, &z);
  // The outline is given as two horizontal edges: at y = 130 from x = 130 to 2350, and at y = 3378
  // back from 2350 to 130. That puts the zone 20 pixels outside the text margins.
  zone_add_edge(zones, edges, z, kMargin - 20, kMargin - 20, kWidth - kMargin + 20);
  zone_add_edge(zones, edges, z, kHeight - kMargin + 20, kWidth - kMargin + 20, kMargin - 20);
  zone_normalize_outline(&kOps, static_cast<ZoneRecord *>(pool_record(zones, z)), edges);
  int lines_found = 0;
  for (auto _ : state) {
    // New pools for each iteration keep earlier results out; creating and destroying them is part
    // of the time.
    RecordPool *cells = pool_create(&kOps, 256, sizeof(LayoutBlock));
    RecordPool *lines = pool_create(&kOps, 1024, sizeof(TextLine));
    RecordPool *members = nullptr;
    auto *zone = static_cast<ZoneRecord *>(pool_record(zones, z));
    // The lines of the last iteration went with their pool, so the zone must forget them before it
    // is segmented again.
    zone->first_line = -1;
    zone->line_count = 0;
    if (zone_segment(&context, 0, &image, &image, zone, edges, cells, lines, &members) != 0) {
      state.SkipWithError("zone_segment failed");
      break;
    }
    lines_found = static_cast<ZoneRecord *>(pool_record(zones, z))->line_count;
    benchmark::DoNotOptimize(members);
    if (members != nullptr) pool_destroy(members);
    pool_destroy(cells);
    pool_destroy(lines);
  }
  state.counters["lines"] = lines_found;
  // The number of lines drawn, to hold against the number found.
  state.counters["expected"] = expected_lines;
  pool_destroy(zones);
  pool_destroy(edges);
}
BENCHMARK(BM_ZoneSegmentA4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
