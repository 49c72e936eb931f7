// Writes the seeds of pdf_old_file_fuzz into the folder named by its one argument: files the
// plug-in itself writes (a text page with bookmarks, the same file with a page appended, a page
// with a title group) and a file that only begins like a PDF.
#include <cstdio>
#include <string>

#include "pdf/format_pdf.h"

namespace {

// A fixed line of three items that write_page fills in through the public array. first() rewinds
// the position, so the sequence can be walked more than once.
class Words final : public FormatPDFTextSequence {
 public:
  const FormatPDFTextItem *first() override {
    at_ = 0;
    return &items_[0];
  }
  const FormatPDFTextItem *next() override { return ++at_ < 3 ? &items_[at_] : nullptr; }
  FormatPDFTextItem items_[3]{};

 private:
  int at_ = 0;
};

// Answers what Format_CreatePDF answers: 1 for a written page, otherwise a negative code. The
// records it points to are locals or statics, which is enough because they are read only during
// the call.
int write_page(const std::string &path, int append, uint32_t flags, const char *title) {
  static FormatPDFFontDescription serif{1};
  static FormatPDFFontRef font{&serif, 12};
  Words words;
  const char *texts[3] = {"Seed", "page", "text"};
  for (int i = 0; i < 3; ++i) {
    FormatPDFTextItem &item = words.items_[i];
    item.baseline = 400;
    item.font = &font;
    item.text = texts[i];
    // The boxes run 300-450, 500-650 and 700-850, leaving gaps of 50 units.
    item.left = static_cast<uint16_t>(300 + 200 * i);
    item.right = static_cast<uint16_t>(450 + 200 * i);
    item.word_number = i + 1;
    item.end_of_line = i == 2;
  }
  FormatPDFTextCursor cursor;
  cursor.sequences[0] = &words;
  cursor.sequence_count = 1;
  FormatPDFPageDescription page{300};
  FormatPDFDocument doc;
  doc.page = &page;
  if (title != nullptr) {
    FormatPDFTitleRecord rec;
    rec.text = title;
    rec.left = 300, rec.top = 300, rec.right = 900, rec.bottom = 400;
    // AddItem copies the record, so rec may end with this block.
    doc.titles.AddItem(&rec, 1);
  }
  // Zeroed fields matter here: language 0 with charset 0 selects WinAnsi, the one encoding that
  // keeps title groups, and images_present 0 leaves the image count at 0.
  FormatPDFParams params{};
  params.text_items = &cursor;
  params.page_width = 2480;
  params.page_height = 3508;
  params.flags = flags;
  params.output_path = path.c_str();
  params.append = append;
  params.mode = PDF_MODE_TEXT;
  return Format_CreatePDF(&doc, &params);
}

bool copy_file(const std::string &from, const std::string &to) {
  FILE *in = std::fopen(from.c_str(), "rb");
  FILE *out = std::fopen(to.c_str(), "wb");
  bool ok = in != nullptr && out != nullptr;
  char buffer[4096];
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = std::fwrite(buffer, 1, n, out) == n;
  if (in != nullptr) std::fclose(in);
  // Closing comes first in the condition so that it happens even after a failed copy; buffered
  // bytes that cannot be written show up here.
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdf_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string one = folder + "/one-page.pdf", two = folder + "/two-pages.pdf";
  // The order matters: the first file must exist before it is copied, and the copy is then
  // extended in place by append 1.
  bool ok = write_page(one, 0, PDF_FLAG_BOOKMARKS, nullptr) == 1 && copy_file(one, two) &&
            write_page(two, 1, PDF_FLAG_BOOKMARKS, nullptr) == 1 &&
            write_page(folder + "/titles.pdf", 0, PDF_FLAG_BOOKMARKS | PDF_FLAG_GROUP_TITLES,
                       "Chapter 1") == 1;
  FILE *f = std::fopen((folder + "/header-only.pdf").c_str(), "wb");
  // A catalog object with no cross-reference table or trailer after it.
  ok = f != nullptr && std::fputs("%PDF-1.3\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n", f) >= 0 &&
       std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "pdf_fuzz_seeds: the seed files could not be written\n");
  return ok ? 0 : 1;
}
