// Line preparation and results: the attributes a line writes back by cell kind, style and
// continuation, the word-run form, reading and merging the results, attribute operations and the
// style copy over a line's stretch, links repaired, stroke cells classified as letters, sizes
// lowered to the chosen reading, codes loaded, the learning test and the preparation itself.
#include <gtest/gtest.h>

#include <memory>

#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/run_test_support.h"
#include "engine/postproc/ustr.h"

namespace {

// At most PP_CELL_TEXT - 1 units are copied, so the closing zero always fits; a longer text is cut
// without notice.
void set_text(LineCell &cell, const std::u16string &text) {
  size_t i = 0;
  for (; i < text.size() && i + 1 < PP_CELL_TEXT; ++i) cell.text[i] = text[i];
  cell.text[i] = 0;
}

// start() has to run before cells(), because it creates the record that cells() fills. Character
// i, cell i and entry i of chars_ share one index, so a test sets a cell and finds its result at
// the same place in chars_.
class LinePrepTest : public RunTest {
 protected:
  // Characters 0..n-1 of shape 0 in one line of the layout stream.
  void start(const std::vector<uint16_t> &layout, int n, std::vector<CandidateList> lists = {}) {
    fake_.lists = lists.empty() ? std::vector<CandidateList>{make_list({u"a"})} : lists;
    open_session();
    page(std::vector<int>(static_cast<size_t>(n), 0));
    open_page(layout);
    rec_ = std::make_unique<LineRecord>();
  }
  // Cells 0..n-1 for characters 0..n-1 with the given kinds (0: a separator).
  void cells(const std::vector<int> &kinds) {
    // Only the count and each cell's code, entry, kind and text are set. Links, boxes and sizes
    // are not reset here, so a second call in one test does not give fresh cells.
    rec_->cell_count = static_cast<int32_t>(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
      LineCell &c = rec_->cells[i];
      c.code = static_cast<uint16_t>(i);
      c.entry = kinds[i] == 0 ? PP_NO_ENTRY : 0;
      cell_kind_put(&c, kinds[i]);
      set_text(c, u"k");
    }
  }
  std::unique_ptr<LineRecord> rec_;
};

// Both successful calls write over the same characters, so the second also shows that the style
// bits 0x30 and the continuation bit 0x100 are taken away again, not only added.
TEST_F(LinePrepTest, StoredAttributesFollowKindStyleAndContinuation) {
  start({0x9600, 0x81FC}, 14);
  // Kinds 1..12, then a separator whose code names no character, then kind 3 as the last.
  std::vector<int> kinds;
  for (int k = 1; k <= 12; ++k) kinds.push_back(k);
  kinds.push_back(0);
  kinds.push_back(3);
  cells(kinds);
  // Only 14 characters exist, so looking up code 99 must fail. The call still returns 0 because a
  // separator is passed over; the end of the test makes the cell an ordinary one and gets -1.
  rec_->cells[12].code = 99;
  set_text(rec_->cells[5], u"");
  LineEntry e{};
  e.layout_flags = 0x2000 | 0x8000;
  e.decision_flags = 0x8000000;  // continued on the next line
  ASSERT_EQ(line_store_results(s_, &e, rec_.get()), 0);
  // Indexed by kind with slot 0 unused, while character 0 has kind 1; hence the i + 1. Character 8
  // has kind 9 and ends as 0x40 | 0x30 = 0x70.
  const uint16_t by_kind[] = {0, 0x02, 0x02, 0x04, 0x01, 0x08, 0x08, 0x01, 0x01, 0x40, 0x08, 0x08, 0x40};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(chars_.attrs[i], by_kind[i + 1] | 0x30) << "kind " << i + 1;
  EXPECT_EQ(chars_.attrs[13], 0x04 | 0x30 | 0x100) << "the last character of a continued line";
  EXPECT_EQ(chars_.text(4), u"k");
  EXPECT_EQ(chars_.text(5), u"\u001f") << "no empty text is written";
  EXPECT_EQ(s_->record->spaced_chars, 1);

  e.layout_flags = 0x4000 | 0x10000;  // neither style
  // The continuation bit stays set beside the new one, so this shows that 0x10000000 wins over
  // 0x8000000: character 13 falls from 0x134 to 0x04.
  e.decision_flags |= 0x10000000;     // settled by the dictionary: not continued
  ASSERT_EQ(line_store_results(s_, &e, rec_.get()), 0);
  EXPECT_EQ(chars_.attrs[13], 0x04);
  EXPECT_EQ(chars_.attrs[0], 0x02);

  rec_->cells[12].entry = 0;  // no longer a separator: its character is missing
  EXPECT_EQ(line_store_results(s_, &e, rec_.get()), -1);
}

TEST_F(LinePrepTest, WordRunResultsCountEmptiedCellsAndSpaceTheRunsEnd) {
  start({0x9600, 0x81FC}, 4);
  cells({9, 12, 0, 4});
  chars_.attrs[0] = 0x100;
  // word_end is exclusive: 0 and 2 cover cells 0 and 1, whose kinds 9 and 12 are the two counted.
  // The later run from 3 to 4 is the last cell alone.
  rec_->word_start = 0;
  rec_->word_end = 2;
  LineEntry e{};
  int counts = 0;
  // The last argument is the layout item behind the run. The space 0x81FE adds 0x100 to cell 1,
  // the run's last; character 0 shows the same 0x140 only because its 0x100 was there before.
  ASSERT_EQ(run_store_results(s_, &e, rec_.get(), &counts, 0x81FE), 0);
  EXPECT_EQ(counts, 2);
  EXPECT_EQ(chars_.attrs[0], 0x140) << "the character's own following space stays";
  EXPECT_EQ(chars_.attrs[1], 0x140) << "the run's last character before a space";
  EXPECT_EQ(chars_.attrs[3], 0) << "outside the run";
  rec_->word_start = 3;
  rec_->word_end = 4;
  ASSERT_EQ(run_store_results(s_, &e, rec_.get(), nullptr, 0), 0);
  EXPECT_EQ(chars_.attrs[3], 0x01);
}

TEST_F(LinePrepTest, ResultsAreReadAndMerged) {
  CandidateList q = make_list({u"Q", u"q"});
  start({0x9600, 0x81FC}, 5, {q});
  cells({1, 1, 1, 0, 1});
  const char16_t *cell_texts[] = {u",", u"A", u"b", u"", u"Q"};
  const char16_t *engine_texts[] = {u"'", u"a", u"c", u"", u"Q"};
  for (int i = 0; i < 5; ++i) {
    set_text(rec_->cells[i], cell_texts[i]);
    chars_.set(static_cast<size_t>(i), engine_texts[i], static_cast<uint16_t>(0x10 + i));
  }
  rec_->cells[3].code = 99;  // a separator is never read
  ASSERT_EQ(line_merge_results(s_, rec_.get(), nullptr), 0);
  EXPECT_EQ(chars_.text(0), u",") << "apostrophe and comma: the cell's reading is stored";
  EXPECT_EQ(chars_.attrs[0], 0x10);
  EXPECT_EQ(chars_.text(1), u"A") << "the same letter in another case";
  EXPECT_EQ(chars_.text(2), u"c") << "a different reading stays";
  EXPECT_EQ(rec_->cells[2].text[0], 'c') << "the cells read the results back";
  EXPECT_EQ(rec_->cells[2].attribute, 0x12);
  EXPECT_EQ(chars_.text(4), u"Q") << "without the mixed-case switch the engine's text stays";

  rec_->mixed_case = 1;
  // Cell and engine agree on "Q" here, so the change to "q" comes from mixed_case and the shape's
  // second reading, not from merging two different texts.
  set_text(rec_->cells[4], u"Q");
  ASSERT_EQ(line_merge_results(s_, rec_.get(), nullptr), 0);
  EXPECT_EQ(rec_->cells[4].text[0], 'q');
  EXPECT_EQ(chars_.text(4), u"q") << "the small letter the shape offers";

  chars_.texts.resize(2);
  chars_.attrs.resize(2);
  EXPECT_EQ(line_read_results(s_, rec_.get()), -1) << "a character that cannot be read";
}

TEST_F(LinePrepTest, AttributeOperationsAndTheStyleCopy) {
  // The two zeros behind 0xA402 are its payload, not character 0, and the tag is no item. Four
  // items from index 1 therefore reach past them to character 2.
  start({0x9600, 0, 0x8001, 1, 0xA402, 0, 0, 2, 0x8001, 0x81FC}, 3);
  chars_.set(0, u"a", 0x104);
  // 0x104 loses 0x04 and gains 0x10 | 3, giving 0x113. The next character has no 0x04 to replace,
  // so its 0x01 only gains 0x10.
  EXPECT_EQ(cell_attr_op(s_, 0, 16, 2), 0);
  EXPECT_EQ(chars_.attrs[0], 0x113) << "0x04 is replaced by the value | 3; 0x100 stays";
  chars_.set(1, u"", 0x01);
  EXPECT_EQ(cell_attr_op(s_, 1, 16, 2), 0);
  EXPECT_EQ(chars_.attrs[1], 0x11);
  EXPECT_EQ(chars_.text(1), u"\u001f");
  EXPECT_EQ(cell_attr_op(s_, 5, 16, 2), -1);

  // 0x21 is the style bit 0x20 plus an unrelated 0x01. The copy swaps 0x20 for 0x10 and back and
  // must leave 0x01 alone.
  for (int i = 0; i < 3; ++i) chars_.attrs[static_cast<size_t>(i)] = 0x21;
  LineEntry e{};
  e.start = 1;
  e.items = 4;  // 0, the toggle, 1 and 2
  e.layout_flags = 0x2000;
  ASSERT_EQ(line_copy_style(s_, &e), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chars_.attrs[static_cast<size_t>(i)], 0x11) << i;
  e.layout_flags = 0x8000;
  ASSERT_EQ(line_copy_style(s_, &e), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(chars_.attrs[static_cast<size_t>(i)], 0x21) << i;
}

TEST_F(LinePrepTest, LinksToJoinedPiecesMoveToTheNearestOtherCell) {
  start({0x9600, 0x81FC}, 4);
  cells({1, 1, 1, 1});
  for (int i = 0; i < 4; ++i) rec_->cells[i].links[0] = rec_->cells[i].links[2] = 255;
  rec_->cells[1].flags2 = 1u << 18;  // link kind 1
  const uint8_t tall[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) rec_->cells[i].links[1] = tall[i];
  line_fix_links(s_, rec_.get());
  EXPECT_EQ(rec_->cells[0].links[1], 255) << "both searches find only the cell itself or the joined one";
  EXPECT_EQ(rec_->cells[1].links[1], 0) << "a joined cell keeps its links";

  rec_->cells[0].links[1] = 1;
  // Cell 2 now offers 3, the one target in the row that is neither cell 0 nor the joined cell 1,
  // so cell 0 moves from 1 to 3.
  rec_->cells[2].links[1] = 3;
  rec_->cells[3].links[1] = 1;
  line_fix_links(s_, rec_.get());
  EXPECT_EQ(rec_->cells[0].links[1], 3);
  EXPECT_EQ(rec_->cells[0].links[0], 255);
}

TEST_F(LinePrepTest, StrokeCellsReadAsLetters) {
  CandidateList strokes = make_list({u"l", u"I", u"1"});
  // Cells 3 and 4 below share kind and text and differ only in shape: this one keeps kind 1, the
  // one with "lt" and a shortlist turns into kind 8.
  CandidateList one_stroke = make_list({u"l", u"ab"});
  CandidateList short_list = make_list({u"l", u"lt"});
  short_list.shortlist_len = 2;
  short_list.shortlist[0] = 0;
  short_list.shortlist[1] = 1;
  start({0x9600, 0x81FC}, 5, {strokes, one_stroke, short_list});
  cells({1, 2, 1, 1, 1});
  const int shapes[] = {0, 0, 0, 1, 2};
  const char16_t *texts[] = {u"l", u"l", u"a", u"l", u"l"};
  for (int i = 0; i < 5; ++i) {
    rec_->cells[i].entry = static_cast<uint16_t>(shapes[i]);
    set_text(rec_->cells[i], texts[i]);
  }
  EXPECT_EQ(line_classify_letters(s_, rec_.get()), 0);
  // Cell 1 reads "l" like cell 0 but its kind 2 is left alone; cell 2 has the stroke shape but
  // reads "a". Kind, text and shape must all fit before a cell becomes kind 8.
  const int kinds[] = {8, 2, 1, 1, 8};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cell_kind_of(&rec_->cells[i]), kinds[i]) << i;
  const uint16_t text[] = {'l', 'I', 49, 1, 'x', 0};
  EXPECT_EQ(ustr_count_strokes(text), 4);
}

TEST_F(LinePrepTest, SizesFollowTheChosenReading) {
  CandidateList l = make_list({u"a"});
  l.width = 7;
  l.height = 20;
  l.value[0] = 15;
  start({0x9600, 0x81FC}, 1, {l});
  cells({1});
  LineCell &c = rec_->cells[0];
  c.box[1] = 10;
  c.box[3] = 30;
  c.top_relative = 10;
  LineEntry e{};
  cell_load_size(s_, rec_.get(), &fake_.lists[0], &e);
  EXPECT_EQ(c.cell_height, 20) << "a Latin reading is lowered only when the cell allows it";
  EXPECT_EQ(c.width, 7);
  EXPECT_EQ(e.width_sum, 7);
  c.flags4 = 0x04;
  // The height is lowered from the top: 20 becomes value[0] = 15 and the top moves from 10 to 15,
  // so the bottom stays at 30. Every load adds the width to the entry again, here 7 + 7 = 14.
  cell_load_size(s_, rec_.get(), &fake_.lists[0], &e);
  EXPECT_EQ(c.cell_height, 15);
  EXPECT_EQ(c.top_relative, 15);
  EXPECT_EQ(e.width_sum, 14);

  c.word_height = 96;
  c.second_scaled_value = 48;
  c.cell_height = 85;
  c.top_relative = 16;
  // The bottom edge is kept here too: 16 + 85 = 101 before, 37 + 64 = 101 after.
  cell_norm_stats(rec_.get(), 0);
  EXPECT_EQ(c.cell_height, 64);
  EXPECT_EQ(c.top_relative, 37);
  c.word_height = 0;
  cell_norm_stats(rec_.get(), 0);
  EXPECT_EQ(c.cell_height, 64) << "a cell without a word height keeps its size";
}

TEST_F(LinePrepTest, PreparingALineAgainScalesItsSizesOnce) {
  CandidateList l = make_list({u"a"});
  l.height = 30;
  l.value[0] = 30;
  start({0x9600, 0x81FC}, 2, {l});
  cells({1, 1});
  // A tall letter (box rows 10..40) and an x-height letter (20..40) in one word.
  const int16_t tops[] = {10, 20};
  for (int i = 0; i < 2; ++i) {
    LineCell &c = rec_->cells[i];
    c.box[0] = static_cast<int16_t>(10 * i);
    c.box[2] = static_cast<int16_t>(10 * i + 8);
    c.box[1] = tops[i];
    c.box[3] = 40;
    c.prev_edge = i == 0 ? -1 : 8;
  }
  LineEntry e{};
  for (int pass = 0; pass < 2; ++pass) {  // the line is prepared once per decision pass
    // This call comes first in each pass because it takes the sizes from the boxes again, in
    // pixels. In a word 30 high the letters then scale to 30 * 128 / 30 = 128 and 20 * 128 / 30 =
    // 85, the smaller one's top at 128 - 85 = 43. Scaling the 85 once more would fail the second
    // pass.
    line_update_sizes(s_, &e, rec_.get());
    line_norm_stats(rec_.get());
    const LineCell &tall = rec_->cells[0], &x = rec_->cells[1];
    EXPECT_EQ(tall.word_height, 30) << "pass " << pass;
    EXPECT_EQ(tall.cell_height, 128) << "pass " << pass;
    EXPECT_EQ(tall.top_relative, 0) << "pass " << pass;
    EXPECT_EQ(x.cell_height, 85) << "pass " << pass;
    EXPECT_EQ(x.top_relative, 43) << "pass " << pass;
    EXPECT_EQ(x.bottom_offset, 0) << "pass " << pass;
    EXPECT_EQ(x.learning_gap, 2) << "pass " << pass;
  }
}

TEST_F(LinePrepTest, CodesLoadAsKind4AndPreparationLeavesAMarkedRecord) {
  start({0x9600, 7, 0x8001, 8, 0xA402, 0, 0, 9, 0x81FC}, 10);
  LineEntry e{};
  e.start = 1;
  e.items = 4;
  // Loading appends: with one cell already there, codes 7, 8 and 9 land in cells 1 to 3. The
  // toggle and the 0xA402 tag with its payload make no cell.
  rec_->cell_count = 1;
  line_load_codes(s_, &e, rec_.get());
  ASSERT_EQ(rec_->cell_count, 4);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(rec_->cells[i].code, 6 + i);
    EXPECT_EQ(cell_kind_of(&rec_->cells[i]), 4);
  }

  rec_->neighbour_tall = 33;
  rec_->counters.heights[0].count = 5;
  line_clear(rec_.get());
  EXPECT_EQ(rec_->cell_count, 0);
  EXPECT_EQ(rec_->neighbour_tall, 33) << "the neighbour heights outlive the clearing";
  cells({1, 1});
  // Set once more after line_clear, so that the 0 below can only come from line_prepare.
  rec_->counters.heights[0].count = 5;
  EXPECT_EQ(line_prepare(s_, &e, rec_.get()), 0);
  EXPECT_EQ(rec_->counters.heights[0].count, 0);
  EXPECT_EQ(rec_->reference_height, 64);
  EXPECT_EQ(rec_->further_cell, -1);
  EXPECT_EQ(ustr_len(rec_->line_text), 2);
}

TEST_F(LinePrepTest, LearningTestOnlyInLearningMode) {
  start({0x9600, 0, 0x81FC}, 1, {make_list({u"a"}, 5)});
  LineEntry e{};
  e.start = 1;
  e.items = 1;
  e.word_count = 3;
  EXPECT_EQ(line_learn_test(s_, &e, rec_.get()), 0);
  ASSERT_EQ(pp_command(s_, 10, 1, 0), 0);
  EXPECT_EQ(line_learn_test(s_, &e, rec_.get()), 1) << "a shape of class 5";
  fake_.lists[0].klass = 3;
  EXPECT_EQ(line_learn_test(s_, &e, rec_.get()), 0);
  e.word_count = 0;
  EXPECT_EQ(line_learn_test(s_, &e, rec_.get()), 1);
}

}  // namespace

namespace {

TEST_F(LinePrepTest, LearningKindsAndThePreparationOfALineToLearn) {
  std::vector<CandidateList> lists;
  const int classes[] = {3, 5, 32, 6, 4, 64, 2, 99};
  for (int k : classes) lists.push_back(make_list({u"a"}, k));
  start({0x9600, 0x81FC}, 8, lists);
  cells({1, 1, 1, 1, 1, 1, 1, 1});
  // Classes 32, 6 and 4 lose 0x20 of the entry's 0x30, classes 64 and 2 lose 0x10, and class 64
  // also adds 0x800000.
  const struct {
    int kind, counts;
    uint32_t entry_flags;  // what the entry keeps of 0x30 | 0x800000
  } expected[] = {{3, 0, 0x30}, {11, 1, 0x30}, {1, 1, 0x10}, {1, 1, 0x10},
                  {1, 0, 0x10}, {4, 0, 0x800020}, {4, 0, 0x20}, {1, 0, 0x30}};
  for (int i = 0; i < 8; ++i) {
    LineEntry e{};
    e.layout_flags = 0x30;
    // cell_learn_kind takes no cell index; it works on the cell that cur names, so cur must be set
    // before each call.
    rec_->cur = static_cast<int16_t>(i);
    rec_->cells[i].entry = static_cast<uint16_t>(i);
    EXPECT_EQ(cell_learn_kind(s_, rec_.get(), &fake_.lists[static_cast<size_t>(i)], &e), expected[i].counts) << i;
    EXPECT_EQ(cell_kind_of(&rec_->cells[i]), expected[i].kind) << "class " << classes[i];
    EXPECT_EQ(e.layout_flags, expected[i].entry_flags) << "class " << classes[i];
  }
  EXPECT_NE(rec_->line_flags & 0x200, 0u);
  EXPECT_NE(rec_->cells[5].flags & 0x40, 0u);

  // A line of class-3 shapes: "k", "k,", "" and "10"; the one after "k," is empty.
  cells({1, 1, 1, 1});
  const char16_t *texts[] = {u"k", u"k,", u"", u"10"};
  for (int i = 0; i < 4; ++i) set_text(rec_->cells[i], texts[i]);
  LineEntry e{};
  int needs = -1;
  e.layout_flags = 0x10;
  EXPECT_EQ(line_learn_prepare_cells(s_, rec_.get(), &e, &needs), 0) << "a learned line";
  // "k," and "10" make the 2; the empty text is not counted. The call also replaces 0x800000 by
  // 0x30 in the entry and leaves 0x400.
  e.layout_flags = 0x400 | 0x800000;
  EXPECT_EQ(line_learn_prepare_cells(s_, rec_.get(), &e, &needs), 2) << "two cells not all letters";
  EXPECT_EQ(needs, 1) << "kept: the line ends in 0 and has flag 0x400";
  EXPECT_EQ(e.layout_flags, 0x400u | 0x30u);
  e.layout_flags = 0;
  EXPECT_EQ(line_learn_prepare_cells(s_, rec_.get(), &e, &needs), 2);
  EXPECT_EQ(needs, 0);
}

}  // namespace
