// Test support for the page document: a fixture that starts and ends with an empty document
// and no temporary files, pages added with files of known contents, and a working raster drawn
// in code.
#ifndef QUILLORA_APP_DOCUMENT_TESTS_DOCUMENT_TEST_SUPPORT_H
#define QUILLORA_APP_DOCUMENT_TESTS_DOCUMENT_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/document/page_document.h"
#include "app/foundation/tests/foundation_test_support.h"
#include "tests/support/test_files.h"

class DocumentTest : public FoundationTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adds a page and makes it current; its requested resolution is 300.
  int32_t add_page();
  // A working raster of the given size with a page-like pattern (1 = black).
  void make_working_raster(int32_t width, int32_t height, unsigned seed);
  static std::string name_of(int (*namer)(char *, int32_t), int32_t page);
};

using quillora_test::file_text;  // "<missing>" when the file does not exist
void put_file(const std::string &path, const std::string &text);
std::string run_output(const std::string &command, int *status = nullptr);

#endif
