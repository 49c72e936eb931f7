// Test support for the shell: the page document's fixture with an offscreen QApplication, the
// run flags reset, and the page road's recorded calls.
#ifndef QUILLORA_APP_SHELL_TESTS_SHELL_TEST_SUPPORT_H
#define QUILLORA_APP_SHELL_TESTS_SHELL_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "app/document/tests/document_test_support.h"

class ShellTest : public DocumentTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The page road's calls since the last take, as "name argument" lines.
  static std::vector<std::string> take_calls();
  // Adds n pages named "page<i>.tif" and makes the first current.
  void add_pages(int n);
};

#endif
