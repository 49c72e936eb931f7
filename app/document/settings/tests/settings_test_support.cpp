// Test support for the settings and the output tables (see settings_test_support.h).
#include "app/document/settings/tests/settings_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/stand_ins.h"
#include "app/foundation/shell_services.h"
#include "tests/support/test_files.h"

namespace {

// The shell as the settings tests see it: no menu; each call on the menus is kept as one line of
// text (the last 1,000), and the tool bar's refreshes are counted.
struct ShellRecorder {
  // Nothing sets this count back between tests in one process, so a test has to compare the value
  // before and after the action it checks.
  int toolbar_updates = 0;
  std::vector<std::string> menu_calls;
};

// A function-local static gives the capture-less callbacks below and the stand_in_ functions one
// shared record, built on first use.
ShellRecorder &recorder() {
  static ShellRecorder state;
  return state;
}

void record_menu_call(std::string call) {
  std::vector<std::string> &calls = recorder().menu_calls;
  // Dropping the oldest line before adding one keeps the list at 1,000 lines at most.
  if (calls.size() >= 1000) calls.erase(calls.begin());
  calls.push_back(std::move(call));
}

void install_shell_recorder() {
  ShellServices services{};
  services.menu_check = [](MainMenu *, int command, int checked) {
    // Every non-zero flag is written as 1, so command 12 with a flag of 5 gives "check 12 1".
    record_menu_call("check " + std::to_string(command) + " " + std::to_string(checked != 0));
  };
  services.menu_enable = [](MainMenu *, int command, int disabled) {
    record_menu_call("disable " + std::to_string(command) + " " + std::to_string(disabled != 0));
  };
  services.menu_set_text = [](MainMenu *, int command, const char *text) {
    record_menu_call("text " + std::to_string(command) + " " + (text != nullptr ? text : ""));
  };
  services.menu_bar_redraw = [] { record_menu_call("redraw"); };
  services.toolbar_update = [] { ++recorder().toolbar_updates; };
  shell_install_services(&services);
}

}  // namespace

int stand_in_toolbar_updates() { return recorder().toolbar_updates; }

std::vector<std::string> stand_in_take_menu_calls() {
  std::vector<std::string> calls;
  // The swap leaves the record empty, so a second take straight after returns no lines.
  calls.swap(recorder().menu_calls);
  return calls;
}

// The page document the settings see: page_count empty pages, the current one grey when asked.
void stand_in_set_document(int page_count, int current_page, int grey_or_colour) {
  // The old bitmaps are freed while page_count still covers their pages; after the reset below
  // this loop would no longer reach them.
  for (int32_t n = 0; document_state().page_list.pages != nullptr && n < document_state().page_list.page_count; ++n)
    if (document_state().page_list.pages[n].bitmap.allocated) bitmap_free_image(&document_state().page_list.pages[n].bitmap);
  document_state().page_list.page_count = 0;
  while (document_state().page_list.page_count < page_count)
    if (page_list_append() < 0) return;
  document_state().page_list.current_page = current_page;
  // An index outside the new pages, such as the -1 that SetUp passes, creates no bitmap.
  if (grey_or_colour != 0 && current_page >= 0 && current_page < page_count)
    bitmap_create(&document_state().page_list.pages[current_page].bitmap, 1, 1, 8);
}

void SettingsTest::SetUp() {
  FoundationTest::SetUp();
  mkdir(path("home").c_str(), 0700);
  set_env("HOME", path("home").c_str());
  set_env("XDG_CONFIG_HOME", path("config").c_str());
  set_env("XDG_DOCUMENTS_DIR", nullptr);
  set_env("QUILLORA_HOME", path("state").c_str());
  set_env("QUILLORA_SOFFICE", "none");
  set_env("QT_QPA_PLATFORM", "offscreen");
  stand_in_set_document(0, -1, 0);
  install_shell_recorder();
  // Lines left by an earlier test are thrown away, so the test's first take holds only its own
  // calls.
  stand_in_take_menu_calls();
  wizard_flags().wizard_on_startup = 1;
  wizard_flags().autoiswizard = 1;
  wizard_flags().wizard_pending_start = 0;
  default_settings(current_settings());
}

void SettingsTest::TearDown() {
  // Restoring runs newest first because a variable may be saved more than once. If HOME was /a,
  // SetUp saves /a and a later set_env saves the test's home; going backwards, /a is put back
  // last.
  for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
    if (it->second.first)
      setenv(it->first.c_str(), it->second.second.c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
  saved_env_.clear();
  shell_install_services(nullptr);
  FoundationTest::TearDown();
}

void SettingsTest::set_env(const char *name, const char *value) {
  const char *old = getenv(name);
  // The old value is copied before setenv runs, which may invalidate the pointer from getenv. The
  // flag tells an unset variable from an empty one.
  saved_env_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

std::string SettingsTest::fake_office() {
  const std::string file = path("soffice");
  // The temporary stream closes at the end of this statement, so the script is completely written
  // before chmod.
  std::ofstream(file) << "#!/bin/sh\nexit 0\n";
  chmod(file.c_str(), 0755);
  return file;
}

std::vector<uint8_t> SettingsTest::read_bytes(const std::string &file) {
  const std::string bytes = quillora_test::slurp(file);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void SettingsTest::write_bytes(const std::string &file, const std::vector<uint8_t> &bytes) {
  quillora_test::write_file(file, bytes);
}

int32_t SettingsTest::word_at(const std::vector<uint8_t> &bytes, size_t offset) {
  // With 6 bytes, offset 2 is the last that can be read; offset 3 gives INT32_MIN.
  if (offset + 4 > bytes.size()) return INT32_MIN;
  // The lowest byte comes first: 1C 01 00 00 gives 284. The top byte is made unsigned before its
  // shift, so values from 0x80 up don't overflow an int.
  return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24);
}
