// Line records: the stream walk, loading cells with their marks, boxes and word extents, texts,
// and the word store, word buffers and word index.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/postproc/cand.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/pp_test_support.h"
#include "engine/postproc/ustr.h"

namespace {

// The low byte of an item with payload counts the words after it: 0xA402 takes 1 + 2 = 3 words and
// 0x9FFF takes 1 + 255 = 256. Plain codes and 0x8100 take one.
TEST(StreamStep, ItemLengths) {
  const uint16_t s[] = {5, 0x8100, 0xA402, 1, 2, 0x9FFF, 0xAFFF, 0x95FF};
  const uint16_t *p = s;
  int n = 0;
  const struct {
    uint16_t code;
    int length;
  } expected[] = {{5, 1}, {0x8100, 1}, {0xA402, 3}, {0x9FFF, 256}};
  for (const auto &e : expected) {
    const uint16_t *before = p;
    EXPECT_EQ(pp_stream_step(&p, 0, 1, &n), e.code);
    EXPECT_EQ(p, before) << "a peek does not move";
    EXPECT_EQ(n, e.length);
    // The array ends two words after 0x9FFF, so its length is only peeked at; a step of 256 would
    // leave the array.
    if (e.length == 256) break;
    pp_stream_step(&p, 1, 0, &n);
    EXPECT_EQ(p, before + e.length);
  }
  // Word 6 is 0xAFFF. The forward step goes to word 7 and the step back must return to word 6,
  // although a low byte of 0xFF would otherwise mean 255 words.
  const uint16_t *q = s + 6;
  pp_stream_step(&q, 1, 0, &n);
  EXPECT_EQ(n, 1) << "0xAFFF has no payload";
  pp_stream_step(&q, -1, 0, &n);
  EXPECT_EQ(q, s + 6);
}

class LinesTest : public PpTest {
 protected:
  // Brings a session to the state the line functions need, in this order: services before the
  // session, then the allowed codes and the stream, then the page, the entry tables and the stream
  // lock.
  void start(const std::vector<uint16_t> &words) {
    svc_ = fake_.services();
    pp_services_install(&svc_);
    s_ = create(1);
    ASSERT_NE(s_, nullptr);
    uint8_t allowed[1280];
    std::memset(allowed, 1, sizeof allowed);
    ASSERT_EQ(pp_command(s_, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
    // The block opens with two words, the count and the capacity, here equal because the stream is
    // full.
    stream_words_ = {static_cast<uint16_t>(words.size()), static_cast<uint16_t>(words.size())};
    stream_words_.insert(stream_words_.end(), words.begin(), words.end());
    // The handle points into the vector, and the session is given the handle's address. Both are
    // members so that they outlive the calls, and the vector must not grow after this.
    stream_ = stream_words_.data();
    ASSERT_EQ(pp_command(s_, 4, reinterpret_cast<intptr_t>(&stream_), 0), 0);
    ASSERT_EQ(pp_command(s_, 1, 0, 0), 0);
    ASSERT_EQ(pp_entry_tables_alloc(s_), 0);
    ASSERT_EQ(pp_stream_lock(s_), 0);
    rec_ = std::make_unique<LineRecord>();
  }
  void TearDown() override {
    // The stream lock is given back before the base class closes the module. The pointer is still
    // null if no session was made.
    if (s_ != nullptr) pp_stream_unlock(s_);
    PpTest::TearDown();
  }
  std::vector<uint16_t> stream_words_;
  MemBlock stream_ = nullptr;  // a plain pointer: the engine's blocks lock to themselves
  PpServices svc_{};
  PpSession *s_ = nullptr;
  std::unique_ptr<LineRecord> rec_;
};

TEST_F(LinesTest, LoadsCellsAndMarksTheEntry) {
  // Characters 0..3: shapes 0, 1 (a short list of two), -1 (separator), 2 (the stroke code).
  CandidateList marked = make_list({u"c", u"e"});
  marked.shortlist_len = 2;
  // The last list has the single code 1, the stroke, and belongs to character 4.
  fake_.lists = {make_list({u"a"}), marked, make_list({u"\u0001"})};
  fake_.shape_of = {0, 1, -1, 0, 2};
  start({0x8001, 0, 0x8001, 1, 0xA402, 7, 7, 2, 0x800D, 3, 0x8100, 4});
  // Toggles count as items but give no cell, while the tag 0xA402 and its two payload words count
  // as nothing. Six items from word 1 thus reach character 3 and yield the four cells 0 to 3.
  LineEntry e{};
  e.start = 1;  // after the toggle that opened the line
  e.items = 6;  // 0, toggle, 1, 2, toggle, 3
  EXPECT_EQ(line_load_cells(s_, &e, rec_.get()), 4);
  EXPECT_EQ(rec_->cells[1].code, 1);
  EXPECT_EQ(rec_->cells[2].entry, PP_NO_ENTRY);
  EXPECT_NE(e.style_flags & LINE_STYLE_MARKED, 0u) << "a short list of two";

  // Word 11 is character 4. Its list has one alternative and no short list, so the mark can come
  // only from the variant group.
  LineEntry stroke{};
  stroke.start = 11;
  stroke.items = 1;
  EXPECT_EQ(line_load_cells(s_, &stroke, rec_.get()), 1);
  EXPECT_NE(stroke.style_flags & LINE_STYLE_MARKED, 0u) << "the stroke's variant group has kind 1";

  LineEntry tags{};
  tags.start = 10;  // a line of tags only counts no item
  tags.items = 0;
  // Set beforehand to show that loading clears an old mark and does not just add new ones.
  tags.style_flags = LINE_STYLE_MARKED;
  EXPECT_EQ(line_load_cells(s_, &tags, rec_.get()), 0);
  EXPECT_EQ(tags.style_flags & LINE_STYLE_MARKED, 0u);

  LineEntry past{};
  // The stream has 12 words, so the load must stop before reading at 200.
  past.start = 200;
  past.items = 5;
  EXPECT_EQ(line_load_cells(s_, &past, rec_.get()), 0) << "a start beyond the stream";
}

TEST_F(LinesTest, BoxesWordExtentsAndTexts) {
  fake_.lists = {make_list({u"a"}), make_list({u"b", u"h"})};
  fake_.lists[1].selected = 1;
  fake_.lists[0].height = 9;
  fake_.shape_of = {0, 1, -1, 0};
  // Boxes are left, top, right, bottom. Character 2 has shape -1, so its zero box is never handed
  // out.
  fake_.boxes = {{{0, 10, 5, 20}}, {{6, 4, 11, 20}}, {{0, 0, 0, 0}}, {{20, 12, 25, 22}}};
  start({0, 1, 2, 3});
  LineEntry e{};
  e.items = 4;
  ASSERT_EQ(line_load_cells(s_, &e, rec_.get()), 4);
  ASSERT_EQ(line_read_boxes(s_, rec_.get()), 0);
  EXPECT_EQ(rec_->cells[0].cell_height, 10);
  EXPECT_EQ(rec_->cells[0].shape_height, 9);
  // Needs the boxes read just before. Cells 0 and 1 span top 4 to bottom 20, a height of 16, and
  // cell 0 starts 10 - 4 = 6 below that top. The separator ends the word, so cell 3 is measured
  // alone: 22 - 12 = 10.
  ASSERT_EQ(line_word_extents(rec_.get()), 0);
  // Word 1: cells 0 and 1, smallest top 4; word 2: cell 3.
  EXPECT_EQ(rec_->cells[0].top_relative, 6);
  EXPECT_EQ(rec_->cells[1].top_relative, 0);
  EXPECT_EQ(rec_->cells[0].word_height, 16);
  EXPECT_EQ(rec_->cells[1].word_height, 16);
  EXPECT_EQ(rec_->cells[3].top_relative, 0);
  EXPECT_EQ(rec_->cells[3].word_height, 10);
  ASSERT_EQ(line_copy_texts(s_, rec_.get()), 0);
  // The text follows the selected alternative, here the second; the separator gets an empty text.
  EXPECT_EQ(rec_->cells[1].text[0], 'h');
  EXPECT_EQ(rec_->cells[2].text[0], 0);

  rec_->word_start = 2;
  EXPECT_EQ(line_next_word(rec_.get()), 1);
  EXPECT_EQ(rec_->word_end, 2) << "a run starting on a separator is empty";
  // Four is the number of cells, so there is no run left and the answer is 0. The empty run above
  // still answered 1.
  rec_->word_start = 4;
  EXPECT_EQ(line_next_word(rec_.get()), 0);
}

TEST_F(LinesTest, WordStoreHoldsAtMost129Words) {
  start({});
  ASSERT_EQ(wordstore_prepare(s_), 0);
  uint8_t word[256];
  std::memset(word, 'w', sizeof word);
  EXPECT_EQ(wordstore_add(s_, word, 256, 0), -1) << "a length byte holds at most 255";
  // A record is a length byte, a tag byte and the letters. Ten words of 200 take 2020 bytes and
  // the other 119 words of 3 take 595, 2615 in all. The second record therefore starts at byte 202
  // with its tag at 203.
  for (int i = 0; i < 129; ++i) ASSERT_EQ(wordstore_add(s_, word, i < 10 ? 200 : 3, i), 0) << i;
  EXPECT_GT(s_->record->store_capacity, 1024u) << "ten long words grew the store";
  const uint32_t length = s_->record->store_length;
  EXPECT_EQ(wordstore_add(s_, word, 3, 0), -2);
  EXPECT_EQ(s_->record->store_length, length) << "nothing stored";
  EXPECT_EQ(s_->record->store[0], 200);
  EXPECT_EQ(s_->record->store[202], 200);
  EXPECT_EQ(s_->record->store[203], 1) << "the second record's tag";

  LineEntry entries[2]{};
  entries[0].items = 1;
  EXPECT_EQ(wordstore_flush_to(s_, &entries[0]), 129);
  // The store is emptied separately before new words go in, so that the next flush carries only
  // those.
  wordstore_clear(s_);
  EXPECT_EQ(wordstore_flush_to(s_, &entries[0]), 0) << "an empty store";
  ASSERT_EQ(wordstore_add(s_, reinterpret_cast<const uint8_t *>("ab"), 2, 9), 0);
  EXPECT_EQ(wordstore_flush_to(s_, &entries[0]), 1);
  // The second flush appends to the entry's buffer: 129 + 1 words.
  EXPECT_EQ(entries[0].word_count, 130);
  EXPECT_EQ(s_->record->largest_entry_words, 130u);
  auto *buffer = static_cast<uint8_t *>(s_->module->table.lock(&entries[0].words));
  uint16_t bytes = 0;
  std::memcpy(&bytes, buffer, 2);
  // The buffer starts with a 16-bit byte count that leaves itself out. The new record adds 2 + 2 =
  // 4 bytes, and lies at 2 + length.
  EXPECT_EQ(bytes, length + 4);
  EXPECT_EQ(buffer[2 + length], 2);
  EXPECT_EQ(buffer[2 + length + 1], 9);
  s_->module->table.unlock(&entries[0].words);

  // The index is sized by the largest word count of an entry, so it follows the flushes.
  ASSERT_EQ(wordindex_create(s_), 0);
  EXPECT_EQ(s_->record->word_index_count, 130u);
  s_->record->largest_entry_words = 200;
  ASSERT_EQ(wordindex_alloc(s_), 0);
  EXPECT_EQ(s_->record->word_index_count, 200u);
  // Ten elements belong to each word; writing the last one lets a sanitizer catch a block that is
  // too short.
  s_->record->word_index[200 * 10 - 1] = 1;  // the whole index is there

  // The tail of the last record goes to a word buffer of its own.
  EXPECT_EQ(entry_copy_tail(s_, &entries[0], 1, static_cast<int>(length)), 1);
  // The copy replaces the old buffer. It keeps the tag 9 and takes the letters of "ab" from
  // position 1, so one word of length 1 is left.
  EXPECT_EQ(entries[0].word_count, 1);
  buffer = static_cast<uint8_t *>(s_->module->table.lock(&entries[0].words));
  EXPECT_EQ(buffer[2], 1);
  EXPECT_EQ(buffer[3], 9);
  EXPECT_EQ(buffer[4], 'b');
  s_->module->table.unlock(&entries[0].words);
  EXPECT_EQ(entry_copy_tail(s_, &entries[0], 1, 0), 0) << "nothing after the start";
  // The buffer now holds one record of three bytes, so 50 lies outside it.
  EXPECT_EQ(entry_copy_tail(s_, &entries[0], 0, 50), -1) << "a position outside the buffer";

  lines_free_words(s_, entries, 2);
  EXPECT_EQ(entries[0].words, nullptr);
  EXPECT_EQ(entries[0].word_count, 0);
  wordindex_release(s_);
  wordstore_release(s_);
}

TEST_F(LinesTest, FreeingWordsFollowsSubLines) {
  start({});
  ASSERT_EQ(wordstore_prepare(s_), 0);
  PpModule *m = s_->module;
  // Sub slots are numbered from 1, with 0 for none: sub_slot 5 names side[4].
  SideSlot &slot = s_->record->side[4];
  slot.count = 2;
  ASSERT_EQ(m->table.alloc(&slot.entries, 2 * sizeof(LineEntry)), 2 * sizeof(LineEntry));
  auto *sub = static_cast<LineEntry *>(m->table.lock(&slot.entries));
  // Entry 0 stays all zero, a line without words or sub-lines.
  std::memset(static_cast<void *>(sub), 0, 2 * sizeof(LineEntry));
  sub[1].items = 1;
  sub[1].sub_slot = 5;  // names its own slot: the walk must still end
  ASSERT_EQ(wordstore_add(s_, reinterpret_cast<const uint8_t *>("x"), 1, 0), 0);
  ASSERT_EQ(wordstore_flush_to(s_, &sub[1]), 1);
  // Unlocked before the walk, which has to reach the same block through the slot.
  m->table.unlock(&slot.entries);
  LineEntry e{};
  e.items = 1;
  e.sub_slot = 5;
  lines_free_words(s_, &e, 1);
  EXPECT_EQ(e.sub_slot, 0);
  // Locked again for a fresh address. The slot's entries outlive the call; only the words hanging
  // from them are gone.
  sub = static_cast<LineEntry *>(m->table.lock(&slot.entries));
  EXPECT_EQ(sub[1].words, nullptr);
  m->table.unlock(&slot.entries);
  wordstore_release(s_);
}

}  // namespace
