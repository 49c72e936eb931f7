// Test support for the foundation: a private profile file and program folder per test, every
// message box and beep recorded, and the process-wide text and report state set back.
#ifndef QUILLORA_APP_FOUNDATION_TESTS_FOUNDATION_TEST_SUPPORT_H
#define QUILLORA_APP_FOUNDATION_TESTS_FOUNDATION_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct ShownBox {
  std::string text;
  std::string caption;  // "<none>" for the system's default caption
  uint32_t flags;
};

class FoundationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a key of the program's profile section (a NULL value deletes it).
  void set_profile(const char *key, const char *value);
  // Sets the interface language through the profile, as the program does.
  void use_interface_language(int language);
  // Writes a message library file "msg<code>.r32" into the program folder.
  void write_library(const char *code, const std::string &body);

 public:
  static std::vector<ShownBox> boxes;
  static std::vector<int> box_answers;  // answers given in order; IDOK when empty
  static int beeps;

 protected:
  std::string dir_;
};

#endif
