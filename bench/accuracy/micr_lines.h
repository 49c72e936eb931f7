// micr_lines.h: cheque lines in magnetic-ink fonts, worn as real cheques are, for accuracy_bench.
//
//   MicrLine              a drawn line: its image and its text
//   micr_line_count       how many lines the set holds
//   draw_micr_line        one line of the set, by its number
//   micr_group            the group a line belongs to ("e13b-200", "cmc7-150", ...), from its name
//   micr_language         the recognition language of a group (93 E-13B, 104 CMC-7)
//   micr_make, micr_bench write the set into a folder; read a folder of it and print the figures
//
// The set is drawn, never stored: routing, account, cheque number and amount fields with their
// symbols, in GnuMICR (E-13B; symbols coded A transit, B amount, C on-us, D dash) and CMC7.ttf
// (CMC-7; symbols [ ] { | }), at 150, 200 and 300 dpi; and worn E-13B lines ("e13b-worn-<dpi>")
// printed and scanned as old cheques are, at 130, 150, 170, 200, 240 and 300 dpi. The fonts are read from the folder the
// build names (QUILLORA_MICR_FONTS); they are outside the project and only print the test lines.
// Each line gets the wear of real cheques: bold or thin ink, skew up to 2 degrees, blur and
// sensor noise, specks, streaks along the edge of the line, and on some lines a signature stroke
// crossing it.
#ifndef QUILLORA_BENCH_ACCURACY_MICR_LINES_H
#define QUILLORA_BENCH_ACCURACY_MICR_LINES_H

#include <string>

#include "tests/engine_e2e/page_reader.h"
#include "tests/support/render_text.h"

namespace quillora_bench {

// The wear a line was given (micr_lines.cpp, note 2): written beside the line as <name>.wear so
// that the bench can total its figures by kind of wear.
struct MicrWear {
  double threshold = 0;  // 0.3 (bold ink) to 0.65 (thin ink)
  double skew = 0;       // degrees
  bool streak = false, signature = false;
};

struct MicrLine {
  std::string name;  // "<font>-<dpi>-<number>", e.g. "e13b-200-017"
  quillora_test::BilevelImage image;
  std::string truth;  // the characters of the line, its fields separated by one space
  MicrWear wear;
};

int micr_line_count();
// Answers false with the reason in *why when a font cannot be opened in `font_dir` or `index`
// is out of range.
bool draw_micr_line(int index, const std::string &font_dir, MicrLine *line, std::string *why);
// "e13b-200" for "e13b-200-017"; empty for a name that is not one of the set's.
std::string micr_group(const std::string &name);
// 93 for an E-13B group, 104 for a CMC-7 group, 0 for any other.
int micr_language(const std::string &group);

// The helpers accuracy_bench lends to the set.
struct MicrHooks {
  bool (*write_tiff)(const std::string &path, const quillora_test::BilevelImage &image);
  bool (*read_image)(const std::string &path, quillora_test::BilevelImage *image);
};

// Writes every line as <name>.tif with its truth <name>.txt and its wear <name>.wear; 0 when all
// were written.
int micr_make(const std::string &folder, const std::string &font_dir, const MicrHooks &hooks);
// Reads every line of the folder as one text zone in its group's language and prints, by group,
// the character accuracy, the lines read exactly, the characters rejected and those read as
// another character (substitutions), the characters read where none stands and the engine's
// time a line; the worn lines from 150 dpi up together; then by group and wear (bold, medium and
// thin ink, a signature across the line) the same; then for every group each character's count,
// its right readings and what it was read as instead, most often first ("(none)" when it was
// lost), with its rejects and substitutions. 0 when the folder was read, 1 otherwise.
int micr_bench(const std::string &folder, const std::string &data_folder, bool show, const MicrHooks &hooks);

}  // namespace quillora_bench

#endif
