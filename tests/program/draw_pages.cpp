// draw_pages: a multi-page bilevel TIFF (CCITT Group 4, 300 dpi) of printed English text, and the
// text it holds.
//
//   draw_pages OUT.tif [--pages N] [--blank] [--a4] [--text OUT.txt]
//              [--engine-text OUT.txt --data DIR]
//
// Page i holds paragraph i of a fixed text in DejaVu Serif at 12 points; --blank draws white
// pages. --a4 draws the document test page instead, an A4 sheet (2480 x 3508 pixels): a title
// in 20-point print, paragraph i, a dithered grey picture with a dark disc, a ruled table of two
// rows and two columns with a word in each cell, and a closing line. With --text the pages' text goes to that file, one page after the other. With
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

const char kTitle[] = "Harbour Committee Report";
const char *const kCells[] = {"Boats", "Twelve", "Crates", "Ninety"};
const char kClosing[] = "Questions about this report go to the harbour office.";

// 4 x 4 ordered dither of grey level `grey` (0 black .. 16 white) at (x, y).
bool dithered_black(int x, int y, int grey) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return kBayer[y & 3][x & 3] >= grey;
}

void copy_into(quillora_test::BilevelImage &to, const quillora_test::BilevelImage &from, int left, int top) {
  for (int y = 0; y < from.height(); ++y)
    for (int x = 0; x < from.width(); ++x)
      if (from.pixel(x, y)) to.set(left + x, top + y);
}

// The document test page: what it shows from top to bottom; its text in `truth`.
quillora_test::BilevelImage a4_page(const std::string &serif, const char *paragraph, std::string *truth) {
  quillora_test::BilevelImage page(2480, 3508, 300);
  const int left = 240;
  quillora_test::TextRenderer title(serif, quillora_test::pixel_size_for(20, 300));
  quillora_test::TextRenderer body(serif, quillora_test::pixel_size_for(12, 300));
  if (!title.ok() || !body.ok()) return quillora_test::BilevelImage();
  title.draw(page, left, 330, kTitle);
  *truth += std::string(kTitle) + "\n";
  quillora_e2e::TextPage text = quillora_e2e::render_page(serif, 12, 300, paragraph, 2000, 0);
  copy_into(page, text.image, left, 480);
  *truth += text.truth;
  // The picture: a grey field (dither 9 of 16) with a darker disc, framed.
  const int px = left, py = 1150, pw = 1100, ph = 750;
  for (int y = py; y < py + ph; ++y)
    for (int x = px; x < px + pw; ++x) {
      const int dx = x - (px + pw / 2), dy = y - (py + ph / 2);
      const int grey = dx * dx + dy * dy < 250 * 250 ? 4 : 9;
      page.set(x, y, x < px + 6 || x >= px + pw - 6 || y < py + 6 || y >= py + ph - 6 || dithered_black(x, y, grey));
    }
  // The table: ruled 2 x 2, rules 5 pixels wide.
  const int tx = left, ty = 2150, cw = 800, rh = 170, rule = 5;
  for (int k = 0; k <= 2; ++k) {
    page.fill({tx, tx + 2 * cw + rule, ty + k * rh, ty + k * rh + rule});
    page.fill({tx + k * cw, tx + k * cw + rule, ty, ty + 2 * rh + rule});
  }
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 2; ++c) body.draw(page, tx + c * cw + 60, ty + r * rh + 110, kCells[2 * r + c]);
    *truth += std::string(kCells[2 * r]) + " " + kCells[2 * r + 1] + "\n";
  }
  body.draw(page, left, 2750, kClosing);
  *truth += std::string(kClosing) + "\n";
  return page;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: draw_pages OUT.tif [--pages N] [--blank] [--a4] [--text OUT.txt]\n");
    return 2;
  }
  std::string out = argv[1], text_file, engine_file, data_folder;
  int pages = 1;
  bool blank = false, a4 = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--pages" && i + 1 < argc) {
      pages = atoi(argv[++i]);
    } else if (a == "--blank") {
      blank = true;
    } else if (a == "--a4") {
      a4 = true;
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
    quillora_e2e::TextPage page;
    if (a4) page.image = a4_page(font, kParagraphs[p], &page.truth);
    else page = quillora_e2e::render_page(font, 12, 300, kParagraphs[p], 2100, 150);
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
