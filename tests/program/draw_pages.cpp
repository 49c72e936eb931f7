// draw_pages: a multi-page bilevel TIFF (CCITT Group 4, 300 dpi) of printed English text, and the
// text it holds.
//
//   draw_pages OUT.tif [--pages N] [--blank] [--text OUT.txt] [--engine-text OUT.txt --data DIR]
//
// Page i holds paragraph i of a fixed text in DejaVu Serif at 12 points; --blank draws white
// pages. With --text the pages' text goes to that file, one page after the other. With
// --engine-text, what the engine alone reads of each page (one zone over the page, English,
// the engine's data folder DIR) goes to that file in UTF-8, page after page.
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include <tiffio.h>

#include "tests/engine_e2e/page_reader.h"
#include "tests/support/g4_tiff.h"
#include "tests/support/render_text.h"

namespace {

const char *const kParagraphs[] = {
    "The committee met on Tuesday morning to review the annual budget. After a short discussion "
    "of the figures, the members agreed that the library should receive a larger grant for new "
    "books and repairs to the reading room.",
    "Visitors to the old harbour can walk along the northern wall, where fishing boats still "
    "land their catch each evening. The market opens at seven and closes when the last crate "
    "has been sold.",
    "Please return the signed form before the end of the month, together with a copy of your "
    "receipt. Late forms will be handled in the order in which they arrive.",
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: draw_pages OUT.tif [--pages N] [--blank] [--text OUT.txt]\n");
    return 2;
  }
  std::string out = argv[1], text_file, engine_file, data_folder;
  int pages = 1;
  bool blank = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pages" && i + 1 < argc) {
      pages = atoi(argv[++i]);
    } else if (a == "--blank") {
      blank = true;
    } else if (a == "--text" && i + 1 < argc) {
      text_file = argv[++i];
    } else if (a == "--engine-text" && i + 1 < argc) {
      engine_file = argv[++i];
    } else if (a == "--data" && i + 1 < argc) {
      data_folder = argv[++i];
    } else {
      fprintf(stderr, "draw_pages: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const int kCount = sizeof kParagraphs / sizeof kParagraphs[0];
  if (pages < 1 || pages > kCount) {
    fprintf(stderr, "draw_pages: 1 to %d pages\n", kCount);
    return 2;
  }
  TIFF *t = TIFFOpen(out.c_str(), "w");
  if (t == nullptr) return 1;
  std::string truth, engine_text;
  quillora_e2e::EngineReader reader;
  if (!engine_file.empty()) {
    std::string why;
    if (!reader.open(data_folder, 1, &why)) {
      fprintf(stderr, "draw_pages: engine: %s\n", why.c_str());
      TIFFClose(t);
      return 1;
    }
  }
  std::string font = quillora_test::font_file("DejaVuSerif.ttf");
  for (int p = 0; p < pages; ++p) {
    quillora_e2e::TextPage page = quillora_e2e::render_page(font, 12, 300, kParagraphs[p], 2100, 150);
    if (page.image.width() == 0) {
      fprintf(stderr, "draw_pages: cannot open %s\n", font.c_str());
      TIFFClose(t);
      return 1;
    }
    if (blank) page.image = quillora_test::BilevelImage(page.image.width(), page.image.height());
    if (!quillora_test::write_g4_page(t, page.image, p, pages)) {
      TIFFClose(t);
      return 1;
    }
    if (!blank) truth += page.truth + "\n";
    if (reader.is_open()) {
      quillora_e2e::PageResult result = reader.read(page.image, false);
      engine_text += quillora_e2e::utf8_from_utf32(result.text) + "\n";
    }
  }
  TIFFClose(t);
  if (!text_file.empty()) std::ofstream(text_file) << truth;
  if (!engine_file.empty()) std::ofstream(engine_file) << engine_text;
  return 0;
}
