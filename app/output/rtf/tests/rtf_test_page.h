// rtf_test_page.h: synthetic recognised pages for the layout RTF writer's tests.
//
// FakePage builds a CodeStream with its characters (code strings and boxes) and serves them
// through reader callbacks, as the engine's lyn6_read_one and lyn6_read_coordinates would.
// Characters are laid out from the width table: at 300 dpi a 12-point character is as many
// pixels wide as its width estimate. RtfFile runs the writer into a real file through the
// text-mode callbacks; FailingHeap is an allocator that fails after a given number of blocks.
#ifndef QUILLORA_APP_OUTPUT_RTF_TESTS_RTF_TEST_PAGE_H
#define QUILLORA_APP_OUTPUT_RTF_TESTS_RTF_TEST_PAGE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fermata/rtf/rtf_layout.h"
#include "platform/fermata/rtf/rtf_records.h"
#include "tests/support/test_files.h"

namespace rtftest {

struct FakeChar {
  std::vector<uint16_t> codes;
  int16_t box[4];
};

class FakePage {
 public:
  // A zone: 0x96nn, its kind when graphic, the box (right and bottom exclusive).
  void zone(int left, int top, int right, int bottom, bool graphic = false, int attr = 1);
  void tab_separated() { words.push_back(0x8201); }
  // The zone's outline (0xA3nn): x from, x to and row of each horizontal edge.
  void outline(const std::vector<std::vector<int>> &edges);
  // Starts a line at (x, y) with characters of the given height.
  void begin_line(int x, int y, int height = 40);
  // Characters of a UTF-8 text: each a character of its own, as wide as its estimate times
  // scale; a blank is a space run of one (0x9501) of 12 pixels times scale.
  void text(const std::string &utf8, double scale = 1.0);
  // One character with several codes (a ligature, an empty string for a reject).
  void character(const std::vector<uint16_t> &codes, int width);
  // A space run of n spaces moving right by pixels.
  void gap(int pixels, int n = 1);
  void word(uint16_t w) { words.push_back(w); }
  void end_line() { words.push_back(0x8100); }
  int x() const { return x_; }
  void move_to(int x) { x_ = x; }

  // The stream block {count, count, words...}.
  std::vector<uint16_t> stream() const;

  std::vector<FakeChar> chars;
  std::vector<uint16_t> words;

 private:
  int x_ = 0, y_ = 0, height_ = 40;
};

// A page of one text zone (left, top, right, bottom) whose lines start at its left edge, one
// every step pixels from its top.
FakePage text_zone(int left, int top, int right, int bottom,
                   const std::vector<std::string> &lines, int step = 60);

// Rows of cells at fixed x positions, as a table without rules (zone 0, 0, 3000, ...; a line
// every 60 pixels); right_aligned puts each cell after the first so that it ends at its x.
FakePage columns(const std::vector<std::vector<std::string>> &rows, const std::vector<int> &xs,
                 bool right_aligned = false);

// Makes page the one the reader callbacks serve.
void serve(const FakePage *page);
int read_one(int32_t user, int index, uint16_t *codes);
int read_coordinates(int32_t user, int index, int16_t *box);
RtfServices services();

// Code tables of the program's resources: "UCOD2LAT", "UCOD2GRK", "UCOD2CYR".
const unsigned char *code_table(const char *name);

struct PageImage {
  int stride = 320, height = 3300;
  std::vector<unsigned char> rows;   // empty: no page image
};

struct WriteOptions {
  int resolution = 300;
  const char *table = "UCOD2LAT";
  std::vector<std::pair<int, int>> options;
};

// A temporary output file; write() runs one writer over a page into it.
class RtfFile {
 public:
  RtfFile();
  ~RtfFile();
  int write(const FakePage &page, const PageImage &image = PageImage(),
            const WriteOptions &opts = WriteOptions());
  std::string bytes() const;   // as stored (CR LF)
  std::string text() const;    // CR LF folded to "\n"
  const std::string &path() const { return path_; }
  std::string dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

// Counts of strings in a text.
int count_of(const std::string &text, const std::string &what);

// An allocator that zeroes and fails from the n-th block on (n < 0: never); frees are counted.
struct FailingHeap {
  static void reset(int fail_at);
  static void *alloc(size_t size);
  static void free(void *p);
  static int live();
};

using quillora_test::run_command;

}  // namespace rtftest

#endif
