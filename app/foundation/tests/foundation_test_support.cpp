// Test support for the foundation (see foundation_test_support.h).
#include "app/foundation/tests/foundation_test_support.h"

#include <cstdlib>
#include <fstream>

#include <unistd.h>

#include "app/foundation/error_report.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/string_table.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "tests/support/temp_folder.h"

// Gives each test its own temporary folder, used as program folder and as home of the profile
// file, and swaps the box and beep handlers for recorders. The recorders are plain functions
// without a fixture pointer, so their results go into static members, which `SetUp` empties before
// each test.
std::vector<ShownBox> FoundationTest::boxes;
std::vector<int> FoundationTest::box_answers;
int FoundationTest::beeps = 0;

namespace {

int record_box(PlatformWindow *, const char *text, const char *caption, uint32_t flags) {
  // A `std::string` must not be built from a null pointer, and the markers also keep null apart
  // from an empty text.
  FoundationTest::boxes.push_back(ShownBox{text != nullptr ? text : "<null>",
                                           caption != nullptr ? caption : "<none>", flags});
  if (FoundationTest::box_answers.empty()) return IDOK;
  int answer = FoundationTest::box_answers.front();
  FoundationTest::box_answers.erase(FoundationTest::box_answers.begin());
  return answer;
}

void record_beep(uint32_t) { ++FoundationTest::beeps; }

}  // namespace

void FoundationTest::SetUp() {
  dir_ = quillora_test::make_temp_folder("quillora-foundation-test");
  ASSERT_FALSE(dir_.empty());
  // Set before `init_interface_language`, which reads "menu" from this profile.
  setenv("QUILLORA_PROFILE", (dir_ + "/win.ini").c_str(), 1);
  set_program_caption("Quillora");
  set_program_folder(dir_.c_str());
  boxes.clear();
  box_answers.clear();
  beeps = 0;
  set_message_box_handler(record_box);
  set_beep_handler(record_beep);
  ui_install_hooks(nullptr);
  string_table_install(nullptr, 0);
  report_level_reset();
  init_interface_language(0);  // "menu" absent: English
}

void FoundationTest::TearDown() {
  set_message_box_handler(nullptr);
  set_beep_handler(nullptr);
  ui_install_hooks(nullptr);
  string_table_install(nullptr, 0);
  set_learning_file_source(nullptr);
  // The profile goes first, so that "menu" is absent and the next call returns to English. The
  // variable is unset after that call, which keeps it away from any other profile.
  unlink((dir_ + "/win.ini").c_str());
  init_interface_language(0);  // back to English, with the message library unloaded
  unsetenv("QUILLORA_PROFILE");
  quillora_test::remove_temp_folder(dir_);
}

void FoundationTest::set_profile(const char *key, const char *value) {
  ASSERT_EQ(app_profile_write(key, value), 1);
}

void FoundationTest::use_interface_language(int language) {
  set_profile("menu", std::to_string(language).c_str());
  init_interface_language(0);
  ASSERT_EQ(interface_language(), language);
}

void FoundationTest::write_library(const char *code, const std::string &body) {
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // helper returns.
  std::ofstream(dir_ + "/msg" + code + ".r32", std::ios::binary) << "#quillora-messages 1\n" << body;
}
