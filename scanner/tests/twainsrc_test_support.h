/*
 * twainsrc_test_support.h: fixtures of the scanner module's tests.
 *
 *   ScannerTest          fresh profile, SANE configuration folder and module state per test
 *   write_sane_config    the SANE "test" device: one device, 300 dpi, Grid, A4 (ppl-loss given)
 *   use_fake             the fake source manager over an INI text
 *   TestWindow           a window record whose boxes and choices are recorded and scripted
 *   open_session         an ImageSource bound by lib_settwain
 *   read_rows            every row of an opened page
 *   write_pnm, run       files for the outside tools, and running them
 */
#ifndef QUILLORA_SCANNER_TESTS_TWAINSRC_TEST_SUPPORT_H
#define QUILLORA_SCANNER_TESTS_TWAINSRC_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/twainsrc_internal.h"

struct Prompt {
  std::string text, caption;
  uint32_t flags;
};

struct TestWindow : PlatformWindow {
  std::vector<Prompt> prompts;
  std::vector<int> answers; /* consumed in order; IDOK when none left */
  int check_answer = -1;    /* the check box's state after the box; -1 leaves it */
  int choice = 0;
  TestWindow();
};

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void write_sane_config(int ppl_loss = 0);
  void use_sane();
  void use_fake(const std::string &ini);
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  ImageSource *open_session(int model_row, int32_t *answer = nullptr);
  void close_session();
  std::string dir_;
  TestWindow window_;
  ImageSource *source_ = nullptr;
};

/* Reads rows with the source's get-row operation until it delivers none. */
std::vector<std::vector<uint8_t>> read_rows(ImageSource *source);
void write_pnm(const std::string &path, const char *magic, int width, int height,
               const std::vector<std::vector<uint8_t>> &rows, int row_bytes);
int run(const std::string &command, std::string *output = nullptr);
std::string binary_dir();

#endif
