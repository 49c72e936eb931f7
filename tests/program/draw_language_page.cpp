// draw_language_page: a page of a language's own text as a one-page bilevel TIFF (CCITT Group 4),
// the text it holds, and what the engine alone reads of it; or the score of a reading.
//
//   draw_language_page OUT.tif --text IN.txt --font FACE [--points P] [--dpi D] [--noise R]
//                      [--turn DEGREES] [--seed S] [--truth OUT.txt]
//                      [--engine-text OUT.txt --data DIR --language N]
//   draw_language_page --score TRUTH.txt READ.txt
//
// IN.txt is UTF-8 text, paragraphs separated by an empty line; it is set in FACE (a font file) at
// P points (default 11) and D dots per inch (default 300) in lines of 6.5 inches. --noise flips
// each pixel with probability R (fixed seed S, default 1); --turn turns the page by that many
// degrees about its centre (nearest pixel). The printed lines go to --truth. With --engine-text
// the engine alone (liblyn832, data folder DIR, recognition language N as the program hands it
// over: its engine number and its allowed characters; the zones it finds itself) reads the drawn
// page and its text goes to that file in UTF-8.
//
// --score compares a reading (UTF-8, or UTF-16 with its byte-order mark as the program writes its
// Unicode text) with the truth, both normalised (blank runs one space, empty lines dropped), and
// prints "characters <right> <all> words <right> <all>". Exit 0, 1 on an error, 2 on a bad
// command line.
#include <stdio.h>
#include <stdlib.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "app/document/recognition/code_tables.h"
#include "app/foundation/languages.h"
#include "tests/engine_e2e/page_reader.h"
#include "tests/support/g4_tiff.h"
#include "tests/support/render_text.h"

namespace {

using quillora_test::BilevelImage;

bool read_file(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// UTF-16 with a byte-order mark (either order) to UTF-8; other bytes are taken as UTF-8.
std::string as_utf8(const std::string &bytes) {
  if (bytes.size() < 2) return bytes;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  const bool le = b0 == 0xFF && b1 == 0xFE, be = b0 == 0xFE && b1 == 0xFF;
  if (!le && !be) return bytes;
  std::u32string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[le ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[le ? i + 1 : i]);
    char32_t unit = static_cast<char32_t>(hi << 8 | lo);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const auto lo2 = static_cast<unsigned char>(bytes[le ? i + 2 : i + 3]);
      const auto hi2 = static_cast<unsigned char>(bytes[le ? i + 3 : i + 2]);
      const char32_t next = static_cast<char32_t>(hi2 << 8 | lo2);
      if (next >= 0xDC00 && next < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        i += 2;
      }
    }
    if (unit != U'\r') text += unit;
  }
  return quillora_e2e::utf8_from_utf32(text);
}

int score(const std::string &truth_path, const std::string &read_path) {
  std::string truth, read;
  if (!read_file(truth_path, &truth) || !read_file(read_path, &read)) {
    fprintf(stderr, "draw_language_page: cannot read %s or %s\n", truth_path.c_str(), read_path.c_str());
    return 1;
  }
  const quillora_e2e::TextScore s = quillora_e2e::score_text(quillora_e2e::utf32_from_utf8(as_utf8(truth)),
                                                             quillora_e2e::utf32_from_utf8(as_utf8(read)));
  printf("characters %zu %zu words %zu %zu\n", s.chars - std::min(s.chars, s.char_errors), s.chars,
         s.words - std::min(s.words, s.word_errors), s.words);
  return 0;
}

// The page turned by `degrees` about its centre, each pixel taken from its nearest source pixel.
BilevelImage turned(const BilevelImage &page, double degrees) {
  const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = page.width() / 2.0, cy = page.height() / 2.0;
  BilevelImage out(page.width(), page.height(), page.resolution());
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const double dx = x - cx, dy = y - cy;
      const long sx = std::lround(cx + c * dx + s * dy), sy = std::lround(cy - s * dx + c * dy);
      if (sx >= 0 && sy >= 0 && sx < page.width() && sy < page.height() && page.pixel(int(sx), int(sy))) out.set(x, y);
    }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--score") return score(argv[2], argv[3]);
  if (argc < 2 || argv[1][0] == '-') {
    fprintf(stderr, "usage: draw_language_page OUT.tif --text IN.txt --font FACE [options] | --score TRUTH READ\n");
    return 2;
  }
  std::string out = argv[1], text_file, font, truth_file, engine_file, data_folder;
  double points = 11, noise = 0, turn = 0;
  int dpi = 300, language = 1;
  unsigned seed = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--text" && more) text_file = argv[++i];
    else if (a == "--font" && more) font = argv[++i];
    else if (a == "--points" && more) points = atof(argv[++i]);
    else if (a == "--dpi" && more) dpi = atoi(argv[++i]);
    else if (a == "--noise" && more) noise = atof(argv[++i]);
    else if (a == "--turn" && more) turn = atof(argv[++i]);
    else if (a == "--seed" && more) seed = static_cast<unsigned>(strtoul(argv[++i], nullptr, 10));
    else if (a == "--truth" && more) truth_file = argv[++i];
    else if (a == "--engine-text" && more) engine_file = argv[++i];
    else if (a == "--data" && more) data_folder = argv[++i];
    else if (a == "--language" && more) language = atoi(argv[++i]);
    else {
      fprintf(stderr, "draw_language_page: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::string text;
  if (text_file.empty() || font.empty() || !read_file(text_file, &text)) {
    fprintf(stderr, "draw_language_page: --text (a readable file) and --font are needed\n");
    return 2;
  }
  if (dpi < 100 || dpi > 1200 || points <= 0 || noise < 0 || noise > 0.5) {
    fprintf(stderr, "draw_language_page: resolution 100 to 1200, points above 0, noise 0 to 0.5\n");
    return 2;
  }
  const int margin = dpi / 2;
  quillora_e2e::TextPage page = quillora_e2e::render_page(font, points, dpi, text, dpi * 13 / 2, margin);
  if (page.image.width() == 0) {
    fprintf(stderr, "draw_language_page: cannot open %s\n", font.c_str());
    return 1;
  }
  if (turn != 0) page.image = turned(page.image, turn);
  if (noise > 0) quillora_e2e::add_noise(page.image, noise, seed);
  if (!quillora_test::write_g4_tiff(out, page.image)) {
    fprintf(stderr, "draw_language_page: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!truth_file.empty()) std::ofstream(truth_file) << page.truth;
  if (!engine_file.empty()) {
    quillora_e2e::EngineReader reader;
    std::string why;
    // The engine is given the language's engine number (a two-script language reads with the
    // data of its own script) and the program's allowed characters of the language itself.
    const int engine_language = language_engine_language(language);
    const bool opened = reader.open(data_folder, engine_language, &why);
    if (!opened || (engine_language != language &&
                    set_engine_charset(static_cast<EngineSession *>(reader.session()), language) != 0)) {
      fprintf(stderr, "draw_language_page: engine: %s\n", why.empty() ? "no allowed characters" : why.c_str());
      return 1;
    }
    const quillora_e2e::PageResult r = reader.read(page.image, true);
    if (r.status < 0) {
      fprintf(stderr, "draw_language_page: the engine could not read the page (answer %d)\n", r.status);
      return 1;
    }
    std::ofstream(engine_file) << quillora_e2e::utf8_from_utf32(r.text);
  }
  return 0;
}
