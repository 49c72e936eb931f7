// The line table: where the stream is cut into rows, the block and text-line flags of the rows,
// the 54-item limit, style toggles, growth of the table and a table that cannot grow, and the line
// step of one row.
#include <gtest/gtest.h>

#include "engine/interface/host_services.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/run_test_support.h"

namespace {

constexpr uint32_t E = LINE_ENDS_TEXT_LINE, B = LINE_BEGINS_TEXT_LINE, F = LINE_FIRST_OF_BLOCK,
                   L = LINE_LAST_OF_BLOCK;

// One expected table row. start is an index into the whole stream, tags and payload words
// included, not a character number.
struct Row {
  int start, items;
  uint32_t flags;  // bits 24-27
  bool odd_toggles;
  bool operator==(const Row &o) const {
    return start == o.start && items == o.items && flags == o.flags && odd_toggles == o.odd_toggles;
  }
};

// googletest finds this by argument lookup and prints it when rows differ. The shift by 24 leaves
// the four flags as one hex digit.
void PrintTo(const Row &r, std::ostream *os) {
  *os << "{" << r.start << ", " << r.items << ", 0x" << std::hex << (r.flags >> 24) << std::dec << ", "
      << r.odd_toggles << "}";
}

class LineTableTest : public RunTest {
 protected:
  // The order matters: option 15 affects how the table is built, so it is set before, and the work
  // memory has to exist before rows can be written to it.
  void build(const std::vector<uint16_t> &words, int option15) {
    fake_.lists = {make_list({u"a"})};
    open_session();
    open_page(words);
    ASSERT_EQ(pp_command(s_, 15, option15, 0), 0);
    ASSERT_EQ(pp_work_alloc(s_), 0);
    pp_build_line_table(s_);
  }
  std::vector<Row> rows() {
    const PpSessionRecord *r = s_->record;
    std::vector<Row> out;
    for (int i = 0; i < r->line_count; ++i) {
      const LineEntry &e = r->line_table[i];
      EXPECT_EQ(e.number, i);
      EXPECT_EQ(e.working, -1);
      // The layout flags are masked to the four compared here, so other bits in them cannot fail a
      // case. Bit 0x02 of the style flags is set for an odd number of toggles.
      out.push_back({e.start, e.items, e.layout_flags & (E | B | F | L), (e.style_flags & 0x02) != 0});
    }
    return out;
  }
  std::vector<std::pair<int, int>> blocks() {
    std::vector<std::pair<int, int>> out;
    for (const LineBlock *b = s_->record->first_block; b != nullptr; b = b->next) out.push_back({b->first_row, b->row_count});
    return out;
  }
};

std::vector<uint16_t> characters(int n) {
  std::vector<uint16_t> v;
  for (int i = 0; i < n; ++i) v.push_back(0);
  return v;
}

TEST_F(LineTableTest, CutsRowsAndMarksBlocksAndTextLines) {
  struct Case {
    const char *name;
    std::vector<uint16_t> words;
    int option15;
    std::vector<Row> rows;
    std::vector<std::pair<int, int>> blocks;
  };
  std::vector<uint16_t> long_word = {0x9600};
  for (uint16_t c : characters(60)) long_word.push_back(c);
  long_word.push_back(0x81FC);
  // In the 60-character case the characters sit at 1 to 60, so the first row takes 1 to 54 and the
  // second starts at 55 with 6. No separator lies between them, which is why the first has no E
  // and the second no B, though both belong to one block.
  const Case cases[] = {
      {"two zones",
       {0x9600, 0, 0, 0x81FE, 0, 0x8100, 0, 0x9601, 0, 0, 0x81FC},
       0,
       {{1, 2, B | F, false}, {4, 1, E, false}, {6, 1, E | B | L, false}, {8, 2, E | B | F | L, false}},
       {{0, 3}, {3, 1}}},
      {"no zone tag: nothing collected", {0, 0, 0x81FC}, 0, {}, {}},
      {"option 15 opens a block first; a toggle before the first character is no item",
       {0x8001, 0, 0, 0x8100},
       1,
       {{1, 2, E | B | F | L, true}},
       {{0, 1}}},
      {"60 characters: 54, then the rest", long_word, 0, {{1, 54, B | F, false}, {55, 6, E | L, false}}, {{0, 2}}},
      {"payloads are stepped over; runs of spaces cut; toggles inside count",
       {0x9600, 0xA402, 0x8100, 0x8100, 0, 0x9503, 0, 0x800D, 0x8001, 0x81FC},
       0,
       {{4, 1, B | F, false}, {6, 3, E | L, true}},
       {{0, 2}}},
      {"a payload cut by the end of the stream", {0x9600, 0, 0xA405, 0x8100}, 0, {{1, 1, E | B | F | L, false}}, {{0, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    build(c.words, c.option15);
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(blocks(), c.blocks);
    // build() opens a new session for every case, so each one is taken down here in reverse order:
    // blocks and work memory first, then the stream and page, and the session last.
    pp_line_blocks_free(s_);
    pp_work_free(s_);
    pp_stream_unlock(s_);
    pp_command(s_, 2, 0, 0);
    page_open_ = false;
    pp_session_destroy(s_);
  }
}

TEST(StreamStepTo, TagsFromDFFFStepOneWordAndPayloadsStopAtTheEnd) {
  const uint16_t s[] = {0xDFFF, 0xFFFF, 0xE123, 0xA405, 1, 2};
  const uint16_t *end = s + 6;
  const uint16_t *p = s;
  // Starts at a value no step returns, so a call that fails to set n is noticed.
  int n = -5;
  for (uint16_t expected : {0xDFFF, 0xFFFF, 0xE123}) {
    EXPECT_EQ(pp_stream_step_to(&p, end, 1, 0, &n), expected);
    EXPECT_EQ(n, 1) << std::hex << expected;
  }
  // The peek leaves p where it is, so the next step starts at the same tag. 0xA405 names five
  // payload words but only two follow: n is 1 + 2 = 3, and the step stops at end instead of
  // running past it.
  EXPECT_EQ(pp_stream_step_to(&p, end, 1, 1, &n), 0xA405);
  EXPECT_EQ(n, 3) << "a peek gives the words left, not the five the tag names";
  pp_stream_step_to(&p, end, 1, 0, &n);
  EXPECT_EQ(p, end);
  EXPECT_EQ(pp_stream_step_to(&p, end, 1, 0, &n), 0) << "nothing is read at the end";
  EXPECT_EQ(n, 0);
  p = s + 2;
  pp_stream_step_to(&p, end, -1, 0, &n);
  EXPECT_EQ(p, s + 1);
}

// Returning 0 is how a block's realloc reports failure, which makes the table unable to grow.
size_t refuse_realloc(MemBlock *, size_t) { return 0; }

TEST_F(LineTableTest, GrowsBy2048RowsAndStopsWhenItCannot) {
  std::vector<uint16_t> words;
  for (int i = 0; i < 2049; ++i) words.insert(words.end(), {0, 0x81FE});
  // The stream has no zone tag, so option 15 is needed to open a block; without it no row would be
  // collected. Each row takes two words, so row 2048 starts at 2 * 2048 = 4096.
  build(words, 1);
  EXPECT_EQ(s_->record->line_count, 2049);
  EXPECT_EQ(s_->record->line_capacity, 4096);
  EXPECT_EQ(s_->record->line_table[2048].start, 4096);
  EXPECT_EQ(s_->record->line_table[4095].items, 0) << "new rows are zeroed";
  pp_line_blocks_free(s_);
  pp_work_free(s_);

  ASSERT_EQ(pp_work_alloc(s_), 0);
  // Replaced only after pp_work_alloc, so the first 2048 rows are there and just the growth for
  // row 2049 fails. The rows already made must still be closed properly, with the last one marked
  // as the end of its block.
  s_->module->table.realloc = refuse_realloc;
  EXPECT_EQ(pp_build_line_table(s_), 2048) << "the rows made before stay";
  EXPECT_EQ(blocks(), (std::vector<std::pair<int, int>>{{0, 2048}}));
  EXPECT_NE(s_->record->line_table[2047].layout_flags & L, 0u);
  s_->module->table.realloc = mem_block_realloc;
}

TEST_F(LineTableTest, LineStepSetsTheLineClassAndKeepsTheLineValue) {
  build({0x9600, 0, 0, 0x81FE, 0, 0x81FC}, 0);
  LineRecord *rec = pp_line_record(s_, 0);
  ASSERT_EQ(rec, nullptr) << "no line records before they are made";
  ASSERT_EQ(pp_lines_alloc(s_), 0);
  rec = pp_line_record(s_, 0);
  ASSERT_NE(rec, nullptr);
  LineEntry &e = s_->record->line_table[0];
  // All three bits of the class field are set first, so reading 1 afterwards proves that the step
  // replaced the field and did not merely add to it.
  e.decision_flags = 7u << 22;
  // Without the word passes, which load the line's dictionary cells over the record.
  s_->record->flags &= ~PPF_LINE_WORD_PASSES;
  EXPECT_EQ(pp_line_step(s_, &e, rec), 0);
  EXPECT_EQ((e.decision_flags >> 22) & 7, 1u) << "neither script option: class 1";
  EXPECT_EQ(rec->entry_number, 0);
  EXPECT_EQ(rec->cell_count, 2);
  EXPECT_NE(rec->line_flags & 0x04, 0u);
  // Pairs with the successful pp_line_record above and has to come before the records are freed;
  // rec must not be used after it.
  pp_line_record_unlock(s_, 0);
  pp_lines_free(s_);
}

}  // namespace
