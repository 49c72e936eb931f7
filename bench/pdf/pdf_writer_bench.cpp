// Writing PDF files through Format_CreatePDF: a ten-page text document of 40 lines a page (the
// first page new, nine appended by incremental update), and one page image page of 300 KB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "pdf/format_pdf.h"
#include "pdf/tests/pdf_test_support.h"

namespace {

// One page of 40 lines of 11 words with all the records that the PDF writer reads. The cursor, the
// document and each item's font point at members of this same object, so a Page must not be copied
// or moved: the copy would still point into the first one.
struct Page {
  Page() {
    static const char *kWords[] = {"recognised", "text", "of", "a", "scanned", "page", "with",
                                   "several", "words", "per", "line"};
    int number = 1;
    for (int line = 0; line < 40; ++line) {
      uint16_t x = 300;
      for (int w = 0; w < 11; ++w) {
        FormatPDFTextItem item{};
        // Baselines run from 400 to 400 + 39 * 70 = 3130, within the page height of 3508.
        item.baseline = 400 + line * 70;
        item.font = &font;
        item.font_identity = 256 + 12;
        item.text = kWords[w];
        item.left = x;
        // Words are 150 wide at steps of 180, which leaves gaps of 30. The last one spans 2100 to
        // 2250, inside the page width of 2480.
        item.right = static_cast<uint16_t>(x + 150);
        item.word_number = number++;
        item.end_of_line = w == 10;
        words.items.push_back(item);
        x = static_cast<uint16_t>(x + 180);
      }
    }
    cursor.sequences[0] = &words;
    cursor.sequence_count = 1;
    doc.page = &description;
  }
  // Members are initialised in this order before the constructor's body runs, so font can point at
  // serif and the body can link the rest.
  FormatPDFFontDescription serif{1};
  FormatPDFFontRef font{&serif, 12};
  TestSequence words;
  FormatPDFTextCursor cursor;
  FormatPDFPageDescription description{300};
  FormatPDFDocument doc;
};

// The process number in the name keeps benches running at the same time from writing to one file.
std::string bench_path(const char *name) {
  return "/tmp/pdfsmith-bench-" + std::to_string(::getpid()) + "-" + name + ".pdf";
}

void BM_TenPageTextDocument(benchmark::State &state) {
  Page page;
  std::string path = bench_path("text");
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i) {
      FormatPDFParams params{};
      params.text_items = &page.cursor;
      params.page_width = 2480;
      params.page_height = 3508;
      params.flags = PDF_FLAG_BOOKMARKS;
      params.output_path = path.c_str();
      // Zero for the first page, so every pass starts a new document and then appends nine pages;
      // the time shown is for all ten.
      params.append = i > 0;
      params.mode = PDF_MODE_TEXT;
      if (Format_CreatePDF(&page.doc, &params) != 1) state.SkipWithError("write failed");
    }
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_TenPageTextDocument)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> g_image(300 * 1024, 0x55);

// Hands out a pointer to g_image, not a copy; the global buffer stays valid after the return. The
// size given is that of the page, 2480 by 3508.
int32_t page_image(intptr_t, int32_t *colour, void **data, int32_t *size, int32_t *height,
                   int32_t *width, int32_t) {
  *colour = 3;
  *data = g_image.data();
  *size = static_cast<int32_t>(g_image.size());
  *height = 3508;
  *width = 2480;
  return 1;
}

void BM_PageImagePage(benchmark::State &state) {
  Page page;
  std::string path = bench_path("image");
  for (auto _ : state) {
    // The append field stays zero, so each pass writes a one-page file from the start, with the
    // image and the same text items.
    FormatPDFParams params{};
    params.text_items = &page.cursor;
    params.page_width = 2480;
    params.page_height = 3508;
    params.output_path = path.c_str();
    params.mode = PDF_MODE_IMAGE_TEXT;
    params.image_callback = page_image;
    if (Format_CreatePDF(&page.doc, &params) != 1) state.SkipWithError("write failed");
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_PageImagePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
