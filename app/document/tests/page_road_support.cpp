// Test support for the page road (see page_road_support.h).
#include "app/document/tests/page_road_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/document/document_state.h"
#include "app/document/page_navigation.h"
#include "app/document/recognition/page_output.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/output/output_delivery.h"
#include "app/output/output_run.h"
#include "engine/interface/lyn832.h"
#include "tests/support/code_stream_text.h"

namespace {

// Stands in for the program's output driver and drives recognition page by page, so that a test
// can inspect what came out. The fixture installs the recording functions before a test;
// recognize_document then runs the pages, and each save call adds an entry to g_run, while
// delivery notes the file as it stands at that moment. g_run, the output run state and the
// document state are shared globals, which is why the fixture resets or releases its part of them
// around each test.
constexpr unsigned kTextNoWorkingImage = 5888 + 227;

RecordedRun g_run;

int recording_save(GlobalMem code_stream, GlobalMem) {
  RecordedPage page;
  page.page = document_state().page_list.current_page;
  page.output_file = output_run_state().output_file_name;
  page.mode = output_run_state().output_mode;
  const auto *w = static_cast<const uint16_t *>(global_lock(code_stream));
  if (w != nullptr) {
    const size_t available = global_size(code_stream) / 2;
    // The two header words are not text, and w[0] is capped by what the block holds. A 20-byte
    // block has 10 words, so a count of 12 is cut to 8; under two words the count is 0, as the
    // subtraction would wrap around.
    const size_t count = available >= 2 ? std::min<size_t>(w[0], available - 2) : 0;
    page.words.assign(w + 2, w + 2 + count);
    global_unlock(code_stream);
  }
  page.text = quillora_test::code_stream_text(page.words, lyn6_read_one);
  // The page's text into the run's file: a new file, then appended, as the driver writes.
  if (FILE *f = std::fopen(output_run_state().output_file_name, output_run_state().output_mode == 5570 ? "ab" : "wb")) {
    // One byte per character: anything from 0x80 up becomes '?', so the file is plain ASCII while
    // page.text keeps the real characters.
    for (char32_t c : page.text) std::fputc(c < 0x80 ? static_cast<int>(c) : '?', f);
    std::fclose(f);
  }
  global_free(code_stream);
  g_run.pages.push_back(std::move(page));
  return 0;
}

void recording_deliver(GlobalMem) {
  ++g_run.deliveries;
  g_run.delivered_file = output_run_state().output_file_name;
  g_run.delivered_text = file_text(output_run_state().output_file_name);
}

// Every dialog gets the same answer without being shown, but only the resolution dialog is
// counted.
intptr_t answer_dialog(void *, int template_id, PlatformWindow *, DialogProc, intptr_t, int) {
  if (template_id == RESOLUTION_DIALOG) ++g_run.resolution_dialogs;
  return PageRoadTest::dialog_answer;
}

}  // namespace

int PageRoadTest::dialog_answer = 1;

RecordedRun &PageRoadTest::run() { return g_run; }

void PageRoadTest::SetUp() {
  DocumentTest::SetUp();
  // The readers the engine and its recording double both export (the double has no
  // alternatives).
  EngineReaders readers{};
  readers.read_one = lyn6_read_one;
  readers.read_coordinates = lyn6_read_coordinates;
  readers.page_read_one = lyn7_read_one;
  readers.page_read_coordinates = lyn7_read_coordinates;
  output_bind_engine_readers(&readers);
  // g_run outlives a single test, so the pages and counts of the one before are dropped here.
  g_run = RecordedRun{};
  dialog_answer = 1;
  SettingsRecord *s = current_settings();
  // Defaults come first; called later, they would overwrite the choices below.
  default_settings(s);
  s->language = 1;
  s->output_format_code = 28;
  s->page_analysis = 1;
  s->interactive_learning = 0;
  s->deskew = 0;
  s->auto_orientation = 0;
  s->dictionary_mode = 5569;
  std::snprintf(s->dictionary_file, sizeof s->dictionary_file, "%s/shapes.dus", dir_.c_str());
  std::snprintf(s->output_file, sizeof s->output_file, "%s/out.rtf", dir_.c_str());
  run_state().run_aborted = 0;
  run_state().output_name_given = 1;  // no save dialog: the settings' output file
  // The output's own entries but for the page's writing and delivery, which are recorded.
  static const PageOutputServices services = {recording_save,   recording_deliver,       copy_output_file,
                                              output_run_begin, output_run_failed,       output_note_run_failure,
                                              text_block_new};
  page_output_install_services(&services);
  UiHooks hooks{};
  hooks.run_dialog = answer_dialog;
  ui_install_hooks(&hooks);
  reset_zones();
}

void PageRoadTest::TearDown() {
  output_bind_engine_readers(nullptr);
  page_output_install_services(nullptr);
  run_state().output_name_given = 0;
  if (document_state().result_block != nullptr) global_free(document_state().result_block);
  // Cleared after the free so that later cleanup cannot release the same block twice.
  document_state().result_block = nullptr;
  if (document_state().output_text_block != nullptr) global_free(document_state().output_text_block);
  document_state().output_text_block = nullptr;
  free_work_buffers();
  DocumentTest::TearDown();
}

int recognize_document() {
  run_state().run_aborted = 0;
  run_settings_take();
  output_run_state().output_mode = run_state().run_settings_copy.output_mode;
  // A negative index means no page is current, so there is nothing to store before the loop moves
  // to page 0.
  if (document_state().page_list.current_page >= 0) page_store(document_state().page_list.current_page);
  int recognised = 0;
  for (int32_t p = 0; p < document_state().page_list.page_count; ++p) {
    page_show(p);
    if (document_state().working_raster == nullptr) {
      char text[256];
      if (load_text(kTextNoWorkingImage, 0, text, sizeof text) != nullptr) warn_box(text, 0);
      // A page without a raster ends the whole run; later pages are not tried.
      break;
    }
    ocr_current_page();
    // Counted before the abort check: an abort during the second of three pages returns 2, though
    // only the first was formatted.
    ++recognised;
    if (run_state().run_aborted) break;
    format_page_result(nullptr);
    if (document_engine_session() != nullptr) lyn_new_shapes(document_engine_session());
    // Set after the first page, which keeps the mode from the settings; from the second on,
    // recording_save opens the file with "ab".
    output_run_state().output_mode = 5570;
  }
  return recognised;
}
