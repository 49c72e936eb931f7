// Writes the seeds of page_input_fuzz into the folder named by its one argument: small pages of
// printed words, a ruled box, a page of strokes and a blank page, in the target's input form (see
// page_input_fuzz.cpp), one with a text zone over the page and one zoned by the engine.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine_e2e/page_reader.h"

namespace {

bool write_seed(const std::string &path, const quillora_test::BilevelImage &page, bool auto_zones) {
  const int width = page.width() < 135 ? page.width() : 135;
  const int height = page.height() < 71 ? page.height() : 71;
  std::vector<unsigned char> bytes = {static_cast<unsigned char>(auto_zones ? 1 : 0),
                                      static_cast<unsigned char>((page.resolution() - 100) / 2),
                                      static_cast<unsigned char>(width < 8 ? 0 : width - 8),
                                      static_cast<unsigned char>(height < 8 ? 0 : height - 8)};
  const int row_bytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int b = 0; b < row_bytes; ++b) {
      unsigned char v = 0;
      for (int i = 0; i < 8 && b * 8 + i < width; ++i)
        if (page.pixel(b * 8 + i, y)) v |= static_cast<unsigned char>(0x80 >> i);
      bytes.push_back(v);
    }
  }
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_input_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string font = quillora_test::font_file();
  int written = 0;
  const struct {
    const char *name, *text;
    double points;
    int dpi;
  } pages[] = {{"words", "The quick brown fox\n\njumps over 12 lazy dogs.", 10, 200},
               {"large", "Page 7", 24, 150},
               {"small", "a1 b2 c3 d4 e5 f6 g7 h8", 8, 300}};
  for (const auto &p : pages) {
    quillora_e2e::TextPage page = quillora_e2e::render_page(font, p.points, p.dpi, p.text, 120, 8);
    if (page.image.width() == 0) {
      std::fprintf(stderr, "page_input_fuzz_seeds: %s cannot be drawn\n", font.c_str());
      return 1;
    }
    for (bool zones : {false, true})
      written += write_seed(folder + "/" + p.name + (zones ? "-zoned" : "") + ".page", page.image, zones);
  }
  quillora_test::BilevelImage box(120, 64, 300);
  box.fill({10, 110, 6, 8});  // left, right, top, bottom
  box.fill({10, 110, 54, 56});
  box.fill({10, 12, 6, 56});
  box.fill({108, 110, 6, 56});
  written += write_seed(folder + "/box.page", box, true);
  written += write_seed(folder + "/striped.page", quillora_e2e::striped_page(), false);
  written += write_seed(folder + "/blank.page", quillora_test::BilevelImage(64, 32, 300), false);
  return written == 9 ? 0 : 1;
}
