// Support for the line-decision tests: a session with the generated decision tables, every code
// allowed, a page open with its stream locked, the run's per-shape rows and line records made, and
// a LineRecord whose cells are written by hand: text, shape, and the place of the cell's box in
// its word in 128ths (top, height; the bottom offset follows as 128 - top - height).
#ifndef QUILLORA_ENGINE_POSTPROC_TESTS_LINE_TEST_SUPPORT_H
#define QUILLORA_ENGINE_POSTPROC_TESTS_LINE_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/tests/run_test_support.h"

class LineTest : public RunTest {
 protected:
  void TearDown() override;
  // A session of the language whose shapes are the lists given; the page's characters 0..n-1
  // have the shapes given (-1 none) and the stream is the one given (a plain stream of those
  // characters when empty).
  void start(std::vector<CandidateList> lists, const std::vector<int> &shapes = {}, int language = 1,
             std::vector<uint16_t> stream = {});
  // Disallows the codes given (and rebuilds what depends on the allowed table).
  void disallow(std::initializer_list<uint16_t> codes);
  // The page's work record allocated and its line table built: the table's row count, or -1 when
  // the work record cannot be had. TearDown frees both.
  int build_line_table();
  // Cell i: text, shape (PP_NO_ENTRY for a separator), place in its word in 128ths. The cell's
  // stream word is i, its word height 128 unless given.
  LineCell &cell(int i, const std::u16string &text, int entry, int top = 0, int height = 128, int word_height = 128);
  // The line's cells as one string, separators as '|'.
  std::u16string texts() const;
  std::u16string text(int i) const;
  void set_flags(uint16_t set, uint16_t clear) { RunTest::set_flags(set, clear); }
  PpSessionRecord *r() const { return s_->record; }

  std::unique_ptr<LineRecord> line_;
  std::vector<uint8_t> allowed_;

 public:
  // The characters' cell values and the values of their text lines (0 beyond the vectors).
  static LineTest *current;
  std::vector<int16_t> values_, line_values_;
};

std::u16string u16(const uint16_t *t);

#endif
