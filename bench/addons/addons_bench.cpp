// A five-window Hebrew page (lines shaped by hb-view in Noto Sans Hebrew, 300 dpi) through the
// add-on path: with the real add-on (Tesseract's reading included) and with an add-on that reads
// nothing (the program's share: window cuts, margins, bitmaps, the byte block). Goal: the
// program's share under 5 % of the whole.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/recognition/addons.h"
#include "app/document/settings/settings.h"
#include "tests/support/temp_folder.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/languages.h"

namespace {

// Times the reading of one Hebrew page through whichever add-on folder a benchmark names.
// make_page draws the page into the shared document state and adds a text window around each line;
// this flag lets both benchmarks use that one page. read_page then selects the add-on and times
// repeated readings, so drawing stays outside the measured loop.
bool g_ready = false;

void make_page() {
  if (g_ready) return;
  g_ready = true;
  current_settings()->language = LANGUAGE_HEBREW;
  const int n = page_list_append();
  document_state().page_list.pages[n].requested_resolution = 300;
  document_state().page_list.current_page = n;
  reset_layout(0);
  // 2480 pixels fill 310 bytes; the row length of 312 is the next multiple of four.
  document_state().working_raster = raster_create(300, 2480, 3508, 312);
  for (int y = 0; y < 3508; ++y) std::memset(raster_row(document_state().working_raster, y), 0, 312);
  const char *lines[] = {"ספר חדש", "בוקר טוב", "עיר גדולה", "שלום עולם", "יום יפה"};
  const std::string dir = quillora_test::make_temp_folder("quillora-addons-bench");
  if (dir.empty()) std::abort();
  for (int i = 0; i < 5; ++i) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // hb-view opens the file.
    std::ofstream(dir + "/t") << lines[i];
    // The && passes on a failure of either tool as a non-zero status. The threshold turns grey
    // edges into pure black and white for the bitmap.
    const std::string command = "hb-view --font-file=/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf "
                                "--font-size=64 --margin=8 -O png -o " + dir + "/l.png --text-file=" + dir +
                                "/t && convert " + dir + "/l.png -threshold 50% " + dir + "/l.pbm";
    if (std::system(command.c_str()) != 0) std::abort();
    std::ifstream in(dir + "/l.pbm", std::ios::binary);
    std::string magic;
    int w, h;
    in >> magic >> w >> h;
    // One whitespace byte ends the PBM header; left unread, it would shift all the pixel data by a
    // byte.
    in.get();
    // PBM rows are padded to whole bytes. As 400 is a multiple of 8, each row can be copied to
    // byte 50 without shifting bits.
    const int stride = (w + 7) / 8, top = 300 + 600 * i, left = 400;
    std::string row(stride, '\0');
    for (int y = 0; y < h; ++y) {
      in.read(row.data(), stride);
      std::memcpy(raster_row(document_state().working_raster, top + y) + left / 8, row.data(), stride);
    }
    const int16_t coords[] = {static_cast<int16_t>(left - 16), static_cast<int16_t>(top - 16),
                              static_cast<int16_t>(left + w + 16), static_cast<int16_t>(top + h + 16)};
    layout_add_window(nullptr, coords, 4, find_zone_class(ZONE_CLASS_TEXT), i, -1, 0);
  }
  quillora_test::remove_temp_folder(dir);
}

void read_page(benchmark::State &state, const char *folder) {
  make_page();
  addon_set_folder(folder);
  for (auto _ : state) {
    // Each pass gets a fresh zeroed block, so its allocation and release are part of the measured
    // time.
    GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8);
    benchmark::DoNotOptimize(addon_ocr_hebrew(block));
    global_free(block);
  }
}

void BM_HebrewPageWithTesseract(benchmark::State &state) { read_page(state, QUILLORA_ADDON_DIR); }
void BM_HebrewPageProgramShare(benchmark::State &state) { read_page(state, QUILLORA_STUB_DIR); }

BENCHMARK(BM_HebrewPageWithTesseract)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_HebrewPageProgramShare)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
