// Test support for the settings and the output tables: a private program folder, profile, state
// folder, home and configuration folder per test, no office program, and an empty document.
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_TESTS_SETTINGS_TEST_SUPPORT_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_TESTS_SETTINGS_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/tests/foundation_test_support.h"

class SettingsTest : public FoundationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path inside the test's folder.
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  std::string program_folder_path() const { return dir_ + "/"; }
  std::string state_folder() const { return dir_ + "/state/"; }
  // Sets (or, with NULL, unsets) an environment variable until the test ends.
  void set_env(const char *name, const char *value);
  // Writes an executable script that stands in for the office program; answers its path.
  std::string fake_office();

  static std::vector<uint8_t> read_bytes(const std::string &file);
  static void write_bytes(const std::string &file, const std::vector<uint8_t> &bytes);
  static int32_t word_at(const std::vector<uint8_t> &bytes, size_t offset);

 private:
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_env_;
};

#endif
