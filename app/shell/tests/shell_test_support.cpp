// Test support for the shell (see shell_test_support.h).
#include "app/shell/tests/shell_test_support.h"

#include <stdio.h>
#include <sys/stat.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/settings.h"
#include "app/foundation/run_state.h"
#include "app/output/engine_readers.h"
#include "app/output/output_driver.h"
#include "app/output/output_run.h"
#include "app/remote/status_file.h"
#include "app/shell/services.h"
#include "app/shell/shell_internal.h"
#include "tests/support/qt_test_app.h"

QUILLORA_QT_TEST_APP();

namespace {

std::vector<std::string> calls;

void record(const std::string &call) { calls.push_back(call); }

// The page road as the commands see it: each call recorded; a file's pages_add appends one
// page, as a one-page file would; page_show makes the page current.
int record_pages_add(const char *path) {
  record(std::string("pages_add ") + (path != nullptr ? path : "<scanner>"));
  struct stat st;
  // The call is already logged here, so a missing file or the scanner (null path) still shows in
  // the log although it fails with -1.
  if (path == nullptr || stat(path, &st) != 0) return -1;
  int32_t page = page_list_append();
  if (page < 0) return -1;
  snprintf(document_state().page_list.pages[page].source_file, PAGE_SOURCE_FILE_SIZE, "%s", path);
  document_state().page_list.current_page = page;
  return 0;
}
int record_page_store(int32_t page) {
  record("page_store " + std::to_string(page));
  return 0;
}
int record_page_store_zones(int32_t page) {
  record("page_store_zones " + std::to_string(page));
  return 0;
}
int record_page_show(int32_t page) {
  record("page_show " + std::to_string(page));
  // A page outside 0 to page_count - 1 leaves the current page alone, yet the call is logged and
  // still answers 0.
  if (page >= 0 && page < document_state().page_list.page_count) document_state().page_list.current_page = page;
  return 0;
}
void record_ocr_current_page() { record("ocr_current_page " + std::to_string(document_state().page_list.current_page)); }
void record_format_page_result(PlatformWindow *) {
  record("format_page_result " + std::to_string(document_state().page_list.current_page) + " mode " +
         std::to_string(output_run_state().output_mode));
}

const ShellPageRoad kRecordingRoad = {record_pages_add,  record_page_store,
                                      record_page_store_zones, record_page_show,
                                      record_ocr_current_page, record_format_page_result};

}  // namespace

void ShellTest::SetUp() {
  DocumentTest::SetUp();
  install_shell_services();
  output_install_page_services();
  const EngineReaders readers = lyn832_engine_readers();
  output_bind_engine_readers(&readers);
  run_state_reset();
  default_settings(current_settings());
  calls.clear();
  status_file_init();
  shell_set_page_road(&kRecordingRoad);
}

void ShellTest::TearDown() {
  shell_set_page_road(nullptr);
  run_state_reset();
  calls.clear();
  shell_install_services(nullptr);
  page_output_install_services(nullptr);
  output_bind_engine_readers(nullptr);
  DocumentTest::TearDown();
}

std::vector<std::string> ShellTest::take_calls() {
  std::vector<std::string> taken;
  // Swapping with an empty list leaves nothing behind, so the next take holds only newer calls.
  taken.swap(calls);
  return taken;
}

void ShellTest::add_pages(int n) {
  for (int i = 0; i < n; ++i) {
    int32_t page = add_page();
    // Names count from 1 while i counts from 0: add_pages(2) gives page1.tif and page2.tif.
    snprintf(document_state().page_list.pages[page].source_file, PAGE_SOURCE_FILE_SIZE, "page%d.tif", i + 1);
  }
  document_state().page_list.current_page = 0;
}
