// Test support for the shell (see shell_test_support.h).
#include "app/shell/tests/shell_test_support.h"

#include <stdio.h>

#include "app/document/settings/settings.h"
#include "app/foundation/run_state.h"
#include "app/placeholders.h"
#include "tests/support/qt_test_app.h"

QUILLORA_QT_TEST_APP();

void ShellTest::SetUp() {
  DocumentTest::SetUp();
  run_state_reset();
  default_settings(current_settings());
  placeholder_calls_clear();
  status_file_init();
}

void ShellTest::TearDown() {
  run_state_reset();
  placeholder_calls_clear();
  DocumentTest::TearDown();
}

std::vector<std::string> ShellTest::take_calls() {
  std::vector<std::string> calls;
  for (int i = 0; i < placeholder_call_count(); ++i) calls.emplace_back(placeholder_call(i));
  placeholder_calls_clear();
  return calls;
}

void ShellTest::add_pages(int n) {
  for (int i = 0; i < n; ++i) {
    int32_t page = add_page();
    snprintf(page_list.pages[page].source_file, PAGE_SOURCE_FILE_SIZE, "page%d.tif", i + 1);
  }
  page_list.current_page = 0;
}
