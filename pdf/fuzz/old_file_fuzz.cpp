// Fuzz target (libFuzzer): a page is appended to an old file of any content. The answer is 1 or
// a negative code; a refused or failed update leaves the old bytes exactly as they were, and a
// written one keeps them as its start.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pdf/format_pdf.h"

namespace {

class OneItem final : public FormatPDFTextSequence {
 public:
  const FormatPDFTextItem *first() override { return &item; }
  const FormatPDFTextItem *next() override { return nullptr; }
  FormatPDFTextItem item{};
};

std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path = [] {
    char tmpl[] = "/tmp/pdfsmith-fuzz-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  const std::string old(reinterpret_cast<const char *>(data), size);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << old;
  }
  static FormatPDFFontDescription description{1};
  static FormatPDFFontRef font{&description, 12};
  OneItem sequence;
  sequence.item.baseline = 400;
  sequence.item.font = &font;
  sequence.item.text = "fuzz";
  sequence.item.left = 300;
  sequence.item.right = 400;
  sequence.item.end_of_line = 1;
  FormatPDFTextCursor cursor;
  cursor.sequences[0] = &sequence;
  cursor.sequence_count = 1;
  FormatPDFPageDescription page{300};
  FormatPDFDocument doc;
  doc.page = &page;
  FormatPDFParams params{};
  params.text_items = &cursor;
  params.page_width = 2480;
  params.page_height = 3508;
  params.flags = PDF_FLAG_BOOKMARKS;
  params.output_path = path.c_str();
  params.append = 1;
  params.mode = PDF_MODE_TEXT;
  int result = Format_CreatePDF(&doc, &params);
  std::string now = read_all(path);
  if (result != 1 && now != old) std::abort();
  if (result == 1 && now.compare(0, old.size(), old) != 0) std::abort();
  if (result != 1 && result >= 0) std::abort();
  return 0;
}
