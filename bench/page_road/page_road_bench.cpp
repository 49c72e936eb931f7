// page_road_bench: a three-page A4 TIFF at 300 dpi (bilevel, grey, colour) through the page
// road: pages_add (acquisition, deskew, orientation), then the shell's Recognize loop (page_show
// with analysis, ocr_current_page, format_page_result) on the real engine.
//
//   page_road_bench [--no-deskew] [--no-orientation] [--keep <folder>]
//
// For each page it prints the time from the start of its acquisition to the end of its output,
// the time spent inside the engine's do_zones and do_ocr, and the program's own share (the rest).
// At the end, the peak resident memory of the process (getrusage). Goals: the program's share at
// most 0.4 s a page on one core (Release); peak memory under 150 MB.
//
// The engine's two calls are timed through the linker's --wrap (see CMakeLists.txt), so that the
// page road is measured exactly as the program runs it.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_navigation.h"
#include "app/document/page_document.h"
#include "app/document/recognition/code_tables.h"
#include "app/document/recognition/page_output.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/settings/settings.h"
#include "app/foundation/error_report.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/output/engine_readers.h"
#include "app/output/output_driver.h"
#include "app/output/output_run.h"
#include "engine/interface/lyn832.h"
#include "platform/imaging/bitmap.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/engine_data_folder.h"
#include "tests/support/temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

double g_engine_seconds = 0;                 // inside do_zones and do_ocr
std::vector<Clock::time_point> g_page_loads;  // start of each page's acquisition
std::vector<double> g_engine_at_load;         // g_engine_seconds at that moment

const char kText[] =
    "The committee met on Tuesday morning to review the annual budget. After a short discussion "
    "of the figures, the members agreed that the library should receive an additional grant for "
    "new books and repairs to the reading room. Several people raised questions about the old "
    "bridge near the river. The engineer explained that the inspection in March had found cracks "
    "in two of the columns, and that the repair would take about six weeks.\n\n";

// An A4 page of print at 300 dpi in the bitmap's depth: 1 bit, 8-bit grey, or 24-bit colour
// (dark blue print on a cream ground).
bool a4_page(Bitmap &b, int bits, const std::string &font) {
  std::string text;
  for (int i = 0; i < 9; ++i) text += kText;
  quillora_e2e::TextPage p = quillora_e2e::render_page(font, 11, 300, text, 2480 - 2 * 240, 240);
  if (p.image.width() == 0) return false;
  const int width = 2480, height = 3508;
  if (bitmap_create(&b, width, height, bits == 8 ? 0 : bits) != IMAGING_OK) return false;
  b.x_res = b.y_res = 300;
  std::vector<uint8_t> row(static_cast<size_t>(b.bytes_per_line));
  bitmap_access_begin(&b);
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x) {
      const bool ink = y < p.image.height() && x < p.image.width() && p.image.pixel(x, y);
      if (bits == 1) {
        if (ink) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      } else if (bits == 8) {
        row[static_cast<size_t>(x)] = ink ? 40 : 235;
      } else {
        uint8_t *px = &row[static_cast<size_t>(3 * x)];
        px[0] = ink ? 110 : 220;  // blue, green, red
        px[1] = ink ? 30 : 245;
        px[2] = ink ? 20 : 250;
      }
    }
    bitmap_put_row(&b, row.data(), y, b.bytes_per_line);
  }
  bitmap_access_end(&b);
  if (bits == 1) {  // bit 1 black
    const BitmapRgb palette[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};
    bitmap_set_palette(&b, 0, 2, palette);
  }
  return true;
}

}  // namespace

extern "C" {
int __real_do_zones(EngineSession *session);
int __real_do_ocr(EngineSession *session, GlobalMem block);
int32_t __real_load_image_with_status(const char *file_name, Bitmap *bitmap, int32_t bits_per_pixel, int32_t order,
                                      const ImagingLoadOptions *options);

int __wrap_do_zones(EngineSession *session) {
  const auto t = Clock::now();
  const int r = __real_do_zones(session);
  g_engine_seconds += seconds_since(t);
  return r;
}

int __wrap_do_ocr(EngineSession *session, GlobalMem block) {
  const auto t = Clock::now();
  const int r = __real_do_ocr(session, block);
  g_engine_seconds += seconds_since(t);
  return r;
}

int32_t __wrap_load_image_with_status(const char *file_name, Bitmap *bitmap, int32_t bits_per_pixel, int32_t order,
                                      const ImagingLoadOptions *options) {
  g_page_loads.push_back(Clock::now());
  g_engine_at_load.push_back(g_engine_seconds);
  return __real_load_image_with_status(file_name, bitmap, bits_per_pixel, order, options);
}
}

int main(int argc, char **argv) {
  bool deskew = true, orientation = true;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-deskew") == 0) deskew = false;
    else if (std::strcmp(argv[i], "--no-orientation") == 0) orientation = false;
    else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--no-deskew] [--no-orientation] [--keep <folder>]\n", argv[0]);
      return 2;
    }
  }
  const std::string folder = keep.empty() ? quillora_test::make_temp_folder("page-road-bench") : keep;
  const std::string file = folder + "/three-a4.tif";
  {
    Bitmap pages[3];
    const int bits[3] = {1, 8, 24};
    ImagingBitmapList *list = imaging_list_create();
    for (int k = 0; k < 3; ++k) {
      bitmap_init(&pages[k]);
      if (!a4_page(pages[k], bits[k], quillora_test::font_file("DejaVuSerif.ttf"))) {
        std::fprintf(stderr, "cannot draw page %d (font missing?)\n", k + 1);
        return 1;
      }
      imaging_list_insert(list, &pages[k], -1);
    }
    const int32_t saved = imaging_save_multipage(file.c_str(), list);
    imaging_list_destroy(list);
    for (Bitmap &b : pages) bitmap_free_image(&b);
    if (saved != IMAGING_OK) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      return 1;
    }
  }

  quillora_test::EngineDataFolder data(QUILLORA_DATA_DIR);
  EngineSession *session =
      lyn6_init(ocr_progress_callback, data.path().c_str(), engine_text_callback, engine_report_error, nullptr);
  if (session == nullptr) {
    std::fprintf(stderr, "lyn6_init failed\n");
    return 1;
  }
  document_bind_engine(set_param, session);
  code_tables_bind_engine(set_param);
  const EngineReaders readers = lyn832_engine_readers();
  output_bind_engine_readers(&readers);
  output_install_page_services();  // the pages go to the program's output driver
  document_clear();
  SettingsRecord *s = current_settings();
  default_settings(s);
  s->language = 1;
  s->output_format_code = 28;
  s->page_analysis = 1;
  s->interactive_learning = 0;
  s->deskew = deskew;
  s->auto_orientation = orientation;
  s->dictionary_mode = 5571;  // read: no shapes file to load, none saved over the user's
  s->dictionary_file[0] = '\0';
  run_state().output_name_given = 1;
  std::snprintf(s->output_file, sizeof s->output_file, "%s/out.rtf", folder.c_str());

  const auto start = Clock::now();
  if (pages_add(file.c_str()) != 0 || document_state().page_list.page_count != 3) {
    std::fprintf(stderr, "pages_add failed (%d pages)\n", document_state().page_list.page_count);
    return 1;
  }
  const double acquired_at = seconds_since(start);
  const double engine_in_acquisition = g_engine_seconds;
  std::vector<double> page_total(3), page_engine(3);
  for (size_t k = 0; k < 3 && k < g_page_loads.size(); ++k) {
    const double from = std::chrono::duration<double>(g_page_loads[k] - start).count();
    const double to = k + 1 < g_page_loads.size() ? std::chrono::duration<double>(g_page_loads[k + 1] - start).count()
                                                  : acquired_at;
    page_total[k] = to - from;
    page_engine[k] = (k + 1 < g_engine_at_load.size() ? g_engine_at_load[k + 1] : engine_in_acquisition) - g_engine_at_load[k];
  }

  run_state().run_aborted = 0;
  run_settings_take();
  output_run_state().output_mode = run_state().run_settings_copy.output_mode;
  page_store(document_state().page_list.current_page);
  for (int32_t p = 0; p < document_state().page_list.page_count; ++p) {
    const auto t = Clock::now();
    const double engine_before = g_engine_seconds;
    page_show(p);
    ocr_current_page();
    if (run_state().run_aborted) break;
    format_page_result(nullptr);
    lyn_new_shapes(session);
    output_run_state().output_mode = 5570;
    page_total[static_cast<size_t>(p)] += seconds_since(t);
    page_engine[static_cast<size_t>(p)] += g_engine_seconds - engine_before;
  }

  const char *kinds[3] = {"bilevel", "grey", "colour"};
  std::printf("page road, A4 at 300 dpi, deskew %s, orientation %s\n", deskew ? "on" : "off", orientation ? "on" : "off");
  std::printf("%-6s %-8s %10s %10s %12s\n", "page", "kind", "total s", "engine s", "program s");
  double program_total = 0;
  for (int k = 0; k < 3; ++k) {
    const double program = page_total[static_cast<size_t>(k)] - page_engine[static_cast<size_t>(k)];
    program_total += program;
    std::printf("%-6d %-8s %10.3f %10.3f %12.3f\n", k + 1, kinds[k], page_total[static_cast<size_t>(k)],
                page_engine[static_cast<size_t>(k)], program);
  }
  std::printf("program share per page: %.3f s (goal 0.4 s)\n", program_total / 3);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MB (goal 150 MB)\n", static_cast<double>(usage.ru_maxrss) / 1024.0);

  document_clear();
  free_work_buffers();
  lyn6_upset();
  if (keep.empty()) quillora_test::remove_temp_folder(folder);
  return 0;
}
