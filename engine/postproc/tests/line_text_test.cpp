// Line text and cell services: the line text with its limit, cell texts appended, horizontal places
// and tops within words, the word-flag clamp, the write-back of one character in every mode, and
// records saved and restored.
#include <gtest/gtest.h>

#include <memory>

#include "engine/postproc/line_text.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/run_test_support.h"
#include "engine/postproc/ustr.h"

namespace {

// Cuts the text to PP_CELL_TEXT - 1 codes so that the closing zero always fits.
void set_text(LineCell &cell, const std::u16string &text) {
  size_t i = 0;
  for (; i < text.size() && i + 1 < PP_CELL_TEXT; ++i) cell.text[i] = text[i];
  cell.text[i] = 0;
}

class LineTextTest : public RunTest {
 protected:
  // The shape list must be in place before the session opens, and the page's three characters
  // before the stream that refers to them as 0, 1 and 2.
  void SetUp() override {
    RunTest::SetUp();
    fake_.lists = {make_list({u"a"})};
    open_session();
    page({0, 0, 0});
    open_page({0x9600, 0, 1, 2, 0x81FC});
    rec_ = std::make_unique<LineRecord>();
  }
  std::unique_ptr<LineRecord> rec_;
};

TEST_F(LineTextTest, LineTextIsCutAt255Codes) {
  LineRecord &r = *rec_;
  r.cell_count = 3;
  r.cells[1].entry = PP_NO_ENTRY;
  EXPECT_EQ(line_build_text(&r), 0) << "separators and empty cells";
  set_text(r.cells[1], u"x");  // a separator's text is never taken
  set_text(r.cells[2], u"ab");
  EXPECT_EQ(line_build_text(&r), 2);
  set_text(r.cells[2], u"b");
  EXPECT_EQ(line_build_text(&r), 1);

  r.cell_count = 5;
  for (int i = 0; i < 5; ++i) set_text(r.cells[i], std::u16string(60, static_cast<char16_t>('a' + i)));
  // Cell 1 stops being a separator, so all five cells count: 5 x 60 = 300 codes, over the limit.
  r.cells[1].entry = 0;
  EXPECT_EQ(line_build_text(&r), 255);
  EXPECT_TRUE(warned(0xFFFF));
  EXPECT_EQ(ustr_len(r.line_text), 255);
  // Four full cells take places 0 to 239, which leaves 15 places, 240 to 254, for the last cell's
  // letter.
  EXPECT_EQ(r.line_text[254], 'e');
  // Without this the warning of the cut above would still be logged and fail the check below.
  ErrorLog::clear();
  r.cells[4].text[15] = 0;  // 4 x 60 + 15 = 255 codes: no cut
  EXPECT_EQ(line_build_text(&r), 255);
  EXPECT_FALSE(warned(0xFFFF));
}

TEST_F(LineTextTest, CellTextsAppendWithinTheirRoom) {
  CandidateList l = make_list({u"xyz"});
  uint16_t text[PP_CELL_TEXT] = {'a', 0};
  cell_append_text(s_, text, &l, 0);
  EXPECT_EQ(ustr_len(text), 4);
  cell_append_text(s_, text, &l, 4);
  EXPECT_EQ(ustr_len(text), 3) << "mode 4 empties first";
  // Thirty appends offer 90 codes on top of the 3 present, more than the cell holds, so the text
  // stops one short of its size for the closing zero.
  for (int i = 0; i < 30; ++i) cell_append_text(s_, text, &l, 0);
  EXPECT_EQ(ustr_len(text), PP_CELL_TEXT - 1);
}

TEST_F(LineTextTest, PlacesAndTopsWithinWords) {
  LineRecord &r = *rec_;
  r.cell_count = 4;
  r.cells[0].width = 5;
  r.cells[1].gap = 2;
  r.cells[1].width = 4;
  r.cells[2].entry = PP_NO_ENTRY;
  r.cells[3].gap = 3;
  r.cells[3].width = 1;
  const int16_t tops[] = {10, 6, 0, 12};
  for (int i = 0; i < 4; ++i) r.cells[i].box[1] = tops[i];
  // Places run on within a word and start again after a separator: cell 1 is at 5 + 2 = 7, cell 3
  // at its own gap of 3.
  line_x_positions(&r);
  EXPECT_EQ(r.cells[0].x_position, 0);
  EXPECT_EQ(r.cells[1].x_position, 7);
  EXPECT_EQ(r.cells[2].x_position, 0) << "a separator keeps its place";
  EXPECT_EQ(r.cells[3].x_position, 3);
  // Offsets count from the smallest top in the word: 10 - 6 = 4 for cell 0, while cell 3 is alone
  // in its word and gets 0.
  line_word_top_offsets(&r);
  EXPECT_EQ(r.cells[0].top_offset, 4);
  EXPECT_EQ(r.cells[1].top_offset, 0);
  EXPECT_EQ(r.cells[3].top_offset, 0);
}

TEST(WordFlags, ClampOfSeveralCodes) {
  // Bit 0x40 wins over the lower ones and 8 wins over 0x20, yet 0x30 passes whole, and so does
  // 0x28 once 0x4000 is set.
  const std::pair<int, int> cases[] = {{0x28, 8}, {0x70, 64}, {0x30, 0x30}, {0x20, 0x20}, {0x4028, 0x4028}, {0x68, 64}};
  for (auto [u, expected] : cases) EXPECT_EQ(word_flags_clamp(u), expected) << std::hex << u;
}

TEST_F(LineTextTest, WordFlagsOfARejectedReading) {
  LineRecord &r = *rec_;
  r.cell_count = 1;
  set_text(r.cells[0], u"?\u001f");
  r.cells[0].raw_word_flags = 0x77;
  EXPECT_EQ(cell_word_flags_tally(s_, &fake_.lists[0], &r), 0);
  EXPECT_EQ(r.cells[0].raw_word_flags, 0x77) << "nothing changed";
  EXPECT_EQ(r.counters.heights[LINE_TALL_WORDS].count, 0);
}

TEST_F(LineTextTest, WriteResultInEveryMode) {
  const struct {
    // Mode 3 keeps the low bits common to both, 0xF3 & 0x0F = 0x03, and mode 7 replaces 4 by 8.
    // Bit 0x100 survives in each case that starts with it.
    int mode, b;
    uint16_t a, expected;
  } cases[] = {
      {2, 0, 0x104, 0x103}, {2, 0x10, 0x001, 0x011}, {3, 0x0F, 0x1F3, 0x103},
      {4, 0x123, 0x123, 0x100}, {0, 0x20, 0x100, 0x120}, {7, 0x08, 0x004, 0x008},
  };
  const uint16_t text[] = {'q', 0};
  for (const auto &c : cases) {
    // Each write changes both text and attributes, so the character is set afresh for every case.
    chars_.set(1, u"a", c.a);
    EXPECT_EQ(cell_write_result(s_, 1, text, c.b, c.mode), 0);
    EXPECT_EQ(chars_.attrs[1], c.expected) << c.mode << " " << std::hex << c.b << " " << c.a;
    EXPECT_EQ(chars_.text(1), u"q");
  }
  const uint16_t empty[] = {0};
  // An empty text still succeeds, and the character then holds the code 0x1F.
  EXPECT_EQ(cell_write_result(s_, 2, empty, 1, 0), 0);
  EXPECT_EQ(chars_.text(2), u"\u001f");
  // The page has characters 0 to 2, so 7 is refused with -1 and an error report.
  EXPECT_EQ(cell_write_result(s_, 7, text, 1, 0), -1);
  EXPECT_TRUE(reported(0xA219));
}

TEST_F(LineTextTest, SavedRecordsComeBackWhole) {
  // The save records come from this allocation, so it precedes the first line_save; the fixture
  // has no TearDown of its own, hence the free at the end.
  ASSERT_EQ(pp_lines_alloc(s_), 0);
  LineRecord &r = *rec_;
  r.cell_count = 2;
  set_text(r.cells[1], u"kept");
  line_save(s_, &r, LINE_SAVE_FIRST);
  line_save(s_, &r, 13);  // no such record: nothing happens
  set_text(r.cells[1], u"x");
  r.cell_count = 9;
  // The second save must leave the first alone: restoring the first brings back 2 cells, and the
  // second still returns 9 afterwards.
  line_save(s_, &r, LINE_SAVE_SECOND);
  line_restore(s_, &r, LINE_SAVE_FIRST);
  EXPECT_EQ(r.cell_count, 2);
  EXPECT_EQ(r.cells[1].text[0], 'k');
  line_restore(s_, &r, LINE_SAVE_SECOND);
  EXPECT_EQ(r.cell_count, 9);
  pp_lines_free(s_);
}

}  // namespace
