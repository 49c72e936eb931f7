// Test support for the page road: the shell's Recognize loop as a small function, a recording
// output driver in place of the program's, and a fixture with settings fit for unattended runs.
//
//   PageRoadTest        DocumentTest with the live settings reset to defaults for a test: page
//                       analysis on, interactive learning off, learned shapes in the test's
//                       folder, a recording output driver installed, the resolution dialog
//                       answered by dialog_answer
//   recognize_document  the shell's Recognize command: page by page page_show, ocr_current_page,
//                       format_page_result, new learned shapes, append mode; the pages run
//   RecordedPage        one call of the recording driver: the page's text rebuilt with the
//                       engine's result readers, and the output file name of the run then
//
// The driver reads the characters with lyn6_read_one (between the prep and free calls that
// format_page_result makes around it) and frees the code stream, as the program's driver does.
#ifndef QUILLORA_APP_DOCUMENT_TESTS_PAGE_ROAD_SUPPORT_H
#define QUILLORA_APP_DOCUMENT_TESTS_PAGE_ROAD_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/document/tests/document_test_support.h"

struct RecordedPage {
  int32_t page = -1;             // the current page when the driver was called
  std::u32string text;           // characters, ' ' and '\n' as the code stream says
  std::vector<uint16_t> words;   // the code stream's words after the two counts
  std::string output_file;       // output_file_name at that call
  int32_t mode = 0;              // output_mode at that call
};

struct RecordedRun {
  std::vector<RecordedPage> pages;
  int deliveries = 0;
  std::string delivered_file;      // output_file_name at delivery
  bool delivered_file_existed = false;
  int resolution_dialogs = 0;
};

class PageRoadTest : public DocumentTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string folder() const { return dir_; }

 public:
  static RecordedRun &run();
  // The answer of the resolution dialog (1 OK, 2 Cancel).
  static int dialog_answer;
};

// Answers the number of pages for which ocr_current_page ran.
int recognize_document();

#endif
