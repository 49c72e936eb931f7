// view_bench: one repaint of the page view's client area (1,000 x 800 pixels) showing a 300-dpi
// A4 page (2,480 x 3,508 pixels, text-like ink), in each zoom mode, with three outlined zones.
// Goal: fit to window under 20 ms.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/raster_buffer.h"
#include "app/shell/view/page_painting.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/zone_marks.h"

namespace {

// Times page painting into an off-screen image, once per zoom mode. The page raster and zones live
// in the shared document state: the first benchmark to run builds them and later ones find the
// raster set and reuse it. Repaint then sets the shared view state for its mode before the timed
// loop, and main must create the Qt application before any benchmark runs.
void make_page() {
  if (document_state().working_raster != nullptr) return;
  const int32_t width = 2480, height = 3508;
  // Rows are padded to whole 32-bit words: 2,480 pixels need 78 words, so 312 bytes.
  document_state().working_raster = raster_create(300, width, height, ((width + 31) / 32) * 4);
  for (int32_t y = 200; y < height - 200; ++y) {
    if (y % 50 >= 30) continue;  // lines of text 30 rows high
    uint8_t *row = raster_row(document_state().working_raster, y);
    for (int32_t x = 200; x < width - 200; ++x) {
      // The leftmost pixel is the high bit of its byte: x = 200 sets 0x80 in byte 25. The x % 160
      // test leaves a 20-pixel gap after every 140 columns.
      if ((x * 7 + y * 3) % 23 < 9 && x % 160 < 140) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  reset_zones();
  const int16_t boxes[3][4] = {{150, 150, 2330, 1700}, {150, 1800, 1200, 3300}, {1300, 1800, 2330, 3300}};
  const int classes[3] = {ZONE_CLASS_TEXT, ZONE_CLASS_GRAPHIC, ZONE_CLASS_TABLE};
  for (int i = 0; i < 3; ++i) layout_add_window_markup(nullptr, boxes[i], 4, find_zone_class(classes[i]), 0, -1, "", "");
  quillora::shell::marks_show_outlines(1, -1);
  quillora::shell::marks_select(1, 1);
}

void Repaint(benchmark::State &state, char mode) {
  make_page();
  view_state().bytes_per_line = raster_bytes_per_line(document_state().working_raster);
  view_set_client_size(1000, 800);
  view_set_aspect(8);
  view_state().zoom_mode = mode;
  // The view state outlives each benchmark, so the scroll position is reset to give every mode the
  // same starting corner.
  view_state().scroll_x = view_state().scroll_y = 0;
  QImage picture(1000, 800, QImage::Format_RGB32);
  for (auto _ : state) {
    // The fill is inside the loop, so its cost is part of the reported time.
    picture.fill(0x808080);
    quillora::shell::paint_page_view(&picture, 0, 0, 1000, 800);
    benchmark::DoNotOptimize(picture.constBits());
  }
}

}  // namespace

BENCHMARK_CAPTURE(Repaint, fit_to_window, 'w')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, fit_to_width, 'l')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, actual_size, '1')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, half_size, '5')->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, double_size, '2')->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // Qt reads this variable when the application is constructed, so it is set first; the 0 keeps a
  // value already in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
