// page_reader.h: whole pages read through liblyn832's exported interface, and how well they read.
//
//   TextPage, render_page        a page of text drawn with FreeType, with the text it holds
//   erode, dilate, add_noise     the damage a scanner does to print, one pixel at a time
//   striped_page                 a page of upright strokes that read as look-alike letters
//   ZoneBox                      a text zone given to the engine
//   EngineReader                 the host side of the engine: a session, a page in, text out
//   normalise_text               text reduced to what a reader of the page would compare
//   edit_distance, TextScore     character and word accuracy by edit distance
//   utf8 / utf32 conversions
//
// Used by the end-to-end test and by the accuracy benchmark, so that both read a page the same
// way the program does: only the entries of lyn832.h, a movable block for the code stream, and
// the result readers between prep and free.
#ifndef QUILLORA_TESTS_ENGINE_E2E_PAGE_READER_H
#define QUILLORA_TESTS_ENGINE_E2E_PAGE_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/render_text.h"

namespace quillora_e2e {

using quillora_test::BilevelImage;

// A page of print and the text printed on it, one line of `truth` per printed line (paragraphs
// are separated by an empty line, as they are by vertical space on the page).
struct TextPage {
  BilevelImage image;
  std::string truth;
};

// Draws `text` (paragraphs separated by "\n\n", words by spaces) in one face at `points` and
// `dpi`, filling lines of at most `text_width` pixels between margins of `margin` pixels. The
// page is as high as the text needs. Answers an empty image when the font cannot be opened. With
// `ink`, the ink box of every character drawn is appended to it, in reading order.
TextPage render_page(const std::string &font_path, double points, int dpi, std::string_view text,
                     int text_width, int margin, std::vector<quillora_test::GlyphInk> *ink = nullptr);

// One-pixel morphology with the 3 x 3 square, and salt-and-pepper noise: each pixel is flipped
// with probability `rate` (a fixed seed gives the same page every time).
void erode(BilevelImage &image);
void dilate(BilevelImage &image);
void add_noise(BilevelImage &image, double rate, uint32_t seed);

// A page of 135 by 71 pixels at 150 dpi covered with upright strokes seven pixels wide, one pixel
// apart, the width of the page: one line of tall cells that read as l, I, 1, | and their like.
// Each cell has many readings that continue dictionary words, so the word search over the line
// meets more paths than any printed word gives it.
BilevelImage striped_page();

// A text zone handed to the engine: left, top, width and height in pixels.
struct ZoneBox {
  int x = 0, y = 0, w = 0, h = 0;
};

// One recognised character as the result readers give it.
struct ReadChar {
  std::u16string codes;         // its chosen text (empty when the reader had none)
  int16_t box[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int alternatives = -1;        // lyn7_read_nbr_alternatives
  std::vector<std::u16string> alternative;  // lyn7_read_alternative for each of them
  std::vector<int> confidence;              // and the confidence it gave with each
};

// A zone in the engine's store when do_ocr ran: its box (left, right exclusive, top, bottom
// exclusive), its reading-order attribute and its kind (0 text, 1 graphic, 2 table).
struct FoundZone {
  int left = 0, right = 0, top = 0, bottom = 0, attribute = 0, kind = 0;
};

struct PageResult {
  int status = -1;              // do_ocr's answer (do_zones' when that failed)
  int zones = 0;                // zones in the engine's store when do_ocr ran
  std::vector<FoundZone> found; // those zones, in store order
  std::u32string text;          // the page's text in reading order
  std::vector<uint16_t> stream; // the final code stream's words after the two counts
  std::vector<ReadChar> chars;  // every character of the stream, in stream order
  double seconds = 0;           // from handing the page over to the last reader call
  int progress_calls = 0;
};

// The engine's errors as the host callback received them.
struct EngineReport {
  int module, severity, code;
};

// The host side of one engine session. Only one may be open at a time (the engine keeps one
// session per process).
class EngineReader {
 public:
  EngineReader() = default;
  ~EngineReader();
  EngineReader(const EngineReader &) = delete;
  EngineReader &operator=(const EngineReader &) = delete;

  // lyn7_init with the data folder, set_lyn_language, learning off (key 42). False with a reason
  // when any step failed.
  bool open(const std::string &data_folder, int language, std::string *why);
  void close();
  bool is_open() const { return session_ != nullptr; }

  // Reads a page: an empty shape base, resolution and page bits by set_param, then either one text zone over the
  // whole page (auto_zones false) or the zones that do_zones finds; do_ocr into a movable block;
  // the text rebuilt from the final code stream and the result readers.
  PageResult read(BilevelImage &page, bool auto_zones);
  // The same with the given text zones, read in their order (an empty list reads the whole page
  // as one zone).
  PageResult read(BilevelImage &page, const std::vector<ZoneBox> &zones);

  // With keep_shapes, a read leaves the shape base as it is instead of emptying it first, so that
  // shapes loaded or learned by the caller take part in the page.
  void set_keep_shapes(bool keep) { keep_shapes_ = keep; }
  void *session() const { return session_; }

  // The reports received since open (or since the last clear).
  const std::vector<EngineReport> &reports() const;
  void clear_reports();

 private:
  PageResult read_page(BilevelImage &page, bool auto_zones, const std::vector<ZoneBox> &zones);
  void *session_ = nullptr;
  bool keep_shapes_ = false;
};

// Text as compared: lines stripped of leading and trailing blanks, runs of blanks made one space,
// empty lines dropped, lines joined by '\n'.
std::u32string normalise_text(std::u32string_view text);

// Levenshtein distance (insertions, deletions and substitutions of one item each).
size_t edit_distance(std::u32string_view a, std::u32string_view b);
size_t edit_distance(const std::vector<std::u32string> &a, const std::vector<std::u32string> &b);

// Accuracy as the OCR literature counts it: (n - errors) / n, with n the characters (or words) of
// the ground truth and the errors the edit distance between truth and result, both normalised.
// Spaces and line ends count as characters. Words are the blank-separated items.
struct TextScore {
  size_t chars = 0, char_errors = 0;
  size_t words = 0, word_errors = 0;
  double char_accuracy() const { return chars == 0 ? 1.0 : 1.0 - double(char_errors) / double(chars); }
  double word_accuracy() const { return words == 0 ? 1.0 : 1.0 - double(word_errors) / double(words); }
  void add(const TextScore &o) {
    chars += o.chars, char_errors += o.char_errors, words += o.words, word_errors += o.word_errors;
  }
};
TextScore score_text(std::u32string_view truth, std::u32string_view result);

std::u32string utf32_from_utf8(std::string_view s);
std::string utf8_from_utf32(std::u32string_view s);

}  // namespace quillora_e2e

#endif
