/*
 * pdf_test_support.h: fixtures of the PDF plug-in's tests.
 *
 *   TestSequence, TestPage    a recognised page as the formatting library hands it over
 *   make_jpeg, make_g4        page images encoded by libjpeg and libtiff
 *   ImageSource, image_callback   a PDFImageCallback over fixed encodings
 *   run_command (standard output and error), read_file, write_file (tests/support), test_folder
 *   PdfStructure, check_structure   the cross-reference sections of a file, each in-use entry
 *                                   checked to point at its object
 *   content_streams           the decompressed content streams of a file written by the plug-in
 *   words                     the words of a text
 */
#ifndef QUILLORA_PDF_TESTS_PDF_TEST_SUPPORT_H
#define QUILLORA_PDF_TESTS_PDF_TEST_SUPPORT_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "pdf/format_pdf.h"
#include "tests/support/test_files.h"

class TestSequence final : public FormatPDFTextSequence {
 public:
  const FormatPDFTextItem *first() override {
    pos_ = 0;
    return items.empty() ? nullptr : &items[0];
  }
  const FormatPDFTextItem *next() override {
    return ++pos_ < items.size() ? &items[pos_] : nullptr;
  }
  std::vector<FormatPDFTextItem> items;

 private:
  size_t pos_ = 0;
};

// A page of text items in one sequence, at a resolution, with the records of a document.
struct TestPage {
  TestPage(int resolution = 300, uint16_t width = 2480, uint16_t height = 3508);
  // Adds a word; `size` in points; baseline, left and right in 300-dpi units.
  FormatPDFTextItem &word(const std::string &text, int32_t baseline, uint16_t left,
                          uint16_t right, bool end_of_line = false, uint16_t font_class = 1,
                          uint16_t size = 12, uint8_t style = 0);
  // Adds the words of a line, spread from `left`; the last ends the line.
  void line(const std::string &text, int32_t baseline, uint16_t left = 300,
            uint16_t font_class = 1, uint16_t size = 12, uint8_t style = 0);
  FormatPDFParams &params_for(const std::string &path, int32_t mode, uint32_t flags = 0,
                              int32_t append = 0);
  int write(const std::string &path, int32_t mode, uint32_t flags = 0, int32_t append = 0);

  FormatPDFPageDescription description{};
  FormatPDFDocument doc;
  TestSequence sequence;
  FormatPDFTextCursor cursor;
  FormatPDFParams params{};
  std::deque<std::string> texts;
  std::deque<FormatPDFFontDescription> descriptions;
  std::deque<FormatPDFFontRef> fonts;
  int32_t next_word = 1;
};

// The entry point the tests write through: Format_CreatePDF linked in, or the one of the shared
// library. Each test program defines it.
extern int (*pdf_create_entry)(FormatPDFDocument *doc, FormatPDFParams *params);

// components 1 makes a grey JPEG, 3 a colour one.
std::vector<uint8_t> make_jpeg(int width, int height, int components = 3);
std::vector<uint8_t> make_g4(int width, int height);

// Answers `full` for reduction 0 or 1 and `thumb` for 8, with their colour codes.
struct ImageSource {
  std::vector<uint8_t> full, thumb;
  int32_t full_colour = 0, thumb_colour = 0;
  int32_t full_width = 0, full_height = 0, thumb_width = 0, thumb_height = 0;
  int calls = 0;
};
int32_t image_callback(intptr_t user, int32_t *colour, void **data, int32_t *size, int32_t *height,
                       int32_t *width, int32_t reduction);
ImageSource g4_source(int width, int height);
ImageSource jpeg_source(int width, int height, int components = 3);

std::string run_command(const std::string &command, int *status = nullptr);
std::string read_file(const std::string &path);
using quillora_test::write_file;
bool file_exists(const std::string &path);
// A fresh, empty folder for one test under the build folder.
std::string test_folder(const std::string &name);
std::vector<std::string> words(const std::string &text);
// The text of a file in the order of its content streams.
std::string pdftotext(const std::string &path);

struct PdfSection {
  int64_t offset = 0;
  int64_t prev = -1;
  int32_t size = 0;
  std::vector<std::pair<int32_t, int64_t>> in_use;  // object number, offset
  std::string trailer;
};
struct PdfStructure {
  bool ok = false;
  std::string error;
  std::vector<PdfSection> sections;  // newest first
};
PdfStructure check_structure(const std::string &bytes);

// The content streams (/Filter /FlateDecode objects without /Subtype) decompressed, in file order.
std::vector<std::string> content_streams(const std::string &bytes);

// The text of object `number` in its newest version.
std::string object_text(const std::string &bytes, int32_t number);

#endif
