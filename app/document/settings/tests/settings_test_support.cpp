// Test support for the settings and the output tables (see settings_test_support.h).
#include "app/document/settings/tests/settings_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/stat.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/stand_ins.h"

// The page document the settings see: page_count empty pages, the current one grey when asked.
void stand_in_set_document(int page_count, int current_page, int grey_or_colour) {
  for (int32_t n = 0; document_state().page_list.pages != nullptr && n < document_state().page_list.page_count; ++n)
    if (document_state().page_list.pages[n].bitmap.allocated) bitmap_free_image(&document_state().page_list.pages[n].bitmap);
  document_state().page_list.page_count = 0;
  while (document_state().page_list.page_count < page_count)
    if (page_list_append() < 0) return;
  document_state().page_list.current_page = current_page;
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
  stand_in_take_menu_calls();
  wizard_flags().wizard_on_startup = 1;
  wizard_flags().autoiswizard = 1;
  wizard_flags().wizard_pending_start = 0;
  default_settings(current_settings());
}

void SettingsTest::TearDown() {
  for (auto it = saved_env_.rbegin(); it != saved_env_.rend(); ++it) {
    if (it->second.first)
      setenv(it->first.c_str(), it->second.second.c_str(), 1);
    else
      unsetenv(it->first.c_str());
  }
  saved_env_.clear();
  FoundationTest::TearDown();
}

void SettingsTest::set_env(const char *name, const char *value) {
  const char *old = getenv(name);
  saved_env_.push_back({name, {old != nullptr, old != nullptr ? old : ""}});
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

std::string SettingsTest::fake_office() {
  const std::string file = path("soffice");
  std::ofstream(file) << "#!/bin/sh\nexit 0\n";
  chmod(file.c_str(), 0755);
  return file;
}

std::vector<uint8_t> SettingsTest::read_bytes(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SettingsTest::write_bytes(const std::string &file, const std::vector<uint8_t> &bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int32_t SettingsTest::word_at(const std::vector<uint8_t> &bytes, size_t offset) {
  if (offset + 4 > bytes.size()) return INT32_MIN;
  return static_cast<int32_t>(bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                              static_cast<uint32_t>(bytes[offset + 3]) << 24);
}
