// The word splitting of a line entry: a lost space found by the gaps, a ligature letter pair, the
// dictionary's split positions with the English letter patterns, the cells after which no split
// is made, the moments of a gap histogram, and the pieces that are not kept.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_load.h"
#include "engine/postproc/line_table.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/line_test_support.h"
#include "engine/postproc/word_split.h"
#include "engine/lexicon/section_key.h"
#include "tools/ytr/ytr_writer.h"

namespace {

const uint8_t kKey[8] = LEX_SECTION_KEY_DEFAULT;
const uint8_t kStart[8] = LEX_SECTION_START_DEFAULT;

// An English language data file of the words given (and enough others that the dictionary is
// trusted).
std::vector<uint8_t> english(std::vector<std::u16string> words) {
  for (const char16_t *w : {u"dog", u"fig", u"gnu", u"hat", u"ink", u"jam", u"kit", u"lap", u"mud", u"nut", u"owl",
                            u"pen", u"quiz", u"rug", u"sun", u"urn", u"van", u"web", u"yak", u"zoo", u"box"})
    words.push_back(w);
  ytr::FileSpec spec;
  spec.language = spec.type = 1;
  spec.pairs.push_back({'a', 'b', 10, 0});
  std::map<int, std::vector<ytr::SectionWord>> by_code;
  for (const auto &w : words) by_code[w[0]].push_back({ytr::Codes(w.begin(), w.end()), 2});
  for (auto &[code, list] : by_code) spec.sections[code] = ytr::build_section(list);
  return ytr::write_file(spec, kKey, kStart);
}

class WordSplitTest : public LineTest {
 protected:
  // One entry of single-letter characters: the letters of `text`, each 10 wide, with the gap
  // after each given (2 unless listed). The page's stream is the word alone in a zone.
  void word(const std::u16string &text, std::map<int, int> gaps = {}, std::vector<std::u16string> words = {}) {
    host_.files["eng.ytr"] = english(std::move(words));
    std::vector<CandidateList> lists;
    std::vector<int> shapes;
    std::map<char16_t, int> shape_of;
    int x = 100;
    fake_.boxes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
      auto it = shape_of.find(text[i]);
      if (it == shape_of.end()) {
        it = shape_of.emplace(text[i], static_cast<int>(lists.size())).first;
        lists.push_back(make_list({std::u16string(1, text[i])}, 1));
      }
      shapes.push_back(it->second);
      fake_.boxes.push_back({static_cast<int16_t>(x), 10, static_cast<int16_t>(x + 10), 30});
      const auto g = gaps.find(static_cast<int>(i));
      x += 10 + (g != gaps.end() ? g->second : 2);
    }
    std::vector<uint16_t> stream = {0x9600};
    for (size_t i = 0; i < text.size(); ++i) stream.push_back(static_cast<uint16_t>(i));
    stream.push_back(0x81FC);
    start(lists, shapes, 1, stream);
    ASSERT_NE(r()->flags & PPF_LEXICON, 0) << "the dictionary is loaded";
    for (size_t i = 0; i < text.size(); ++i) chars_.attrs[i] = 0x100;
    ASSERT_EQ(wordstore_prepare(s_), 0);
    lex_lock_all(s_);
    ASSERT_EQ(pp_work_alloc(s_), 0);
    ASSERT_EQ(pp_build_line_table(s_), 1);
    ASSERT_EQ(r()->line_count, 1);
    entry_ = &r()->line_table[0];
    line_load_cells(s_, entry_, line_.get());
    line_read_boxes(s_, line_.get());
    line_load_best(s_, line_.get());
  }
  void TearDown() override {
    if (s_ != nullptr && s_->record != nullptr) {
      if (entry_ != nullptr) sublines_free(s_, entry_);
      lex_unlock_all(s_);
      wordstore_release(s_);
      pp_work_free(s_);
    }
    LineTest::TearDown();
  }
  // The pieces kept: each sub-line's characters as text.
  std::vector<std::u16string> pieces() {
    std::vector<std::u16string> out;
    if (entry_->sub_slot == 0) return out;
    SideSlot &slot = r()->side[entry_->sub_slot - 1];
    auto *subs = static_cast<LineEntry *>(mem_block_lock(&slot.entries));
    for (int k = 0; k < slot.count; ++k) {
      std::u16string piece;
      const uint16_t *words = r()->input + 2;
      for (int p = subs[k].start, n = 0; n < subs[k].items; ++p, ++n) piece += chars_.text(words[p]);
      out.push_back(piece);
    }
    mem_block_unlock(&slot.entries);
    return out;
  }
  int split() { return line_split_words(s_, entry_, line_.get()); }
  LineEntry *entry_ = nullptr;
};

TEST_F(WordSplitTest, ALostSpaceIsFoundByTheWideGapAndKept) {
  word(u"thecat", {{2, 14}}, {u"the", u"cat"});
  EXPECT_GT(split(), 0);
  EXPECT_EQ(pieces(), (std::vector<std::u16string>{u"the", u"cat"}));
  SideSlot &slot = r()->side[entry_->sub_slot - 1];
  auto *subs = static_cast<LineEntry *>(mem_block_lock(&slot.entries));
  EXPECT_NE(subs[0].layout_flags & LINE_FIRST_OF_BLOCK, 0u);
  EXPECT_NE(subs[1].layout_flags & LINE_LAST_OF_BLOCK, 0u);
  EXPECT_EQ(subs[0].number, entry_->number);
  mem_block_unlock(&slot.entries);
  EXPECT_EQ(r()->splitting, 0) << "the flag is set only while the passes run";
}

TEST_F(WordSplitTest, APieceThatFailsIsSplitAgain) {
  // The widest gap cuts "the" from "catsat"; "catsat" is no word, and its own widest gap (more
  // than half the gap that leads into it) cuts it into "cat" and "sat".
  word(u"thecatsat", {{2, 30}, {5, 16}}, {u"the", u"cat", u"sat"});
  ASSERT_GT(split(), 0);
  ASSERT_EQ(pieces(), (std::vector<std::u16string>{u"the", u"catsat"}));
  SideSlot &slot = r()->side[entry_->sub_slot - 1];
  auto *subs = static_cast<LineEntry *>(mem_block_lock(&slot.entries));
  LineEntry *second = &subs[1];
  ASSERT_NE(second->sub_slot, 0) << "the second piece has pieces of its own";
  EXPECT_NE(second->sub_slot, entry_->sub_slot);
  SideSlot &inner = r()->side[second->sub_slot - 1];
  auto *inner_subs = static_cast<LineEntry *>(mem_block_lock(&inner.entries));
  ASSERT_EQ(inner.count, 2);
  EXPECT_EQ(inner_subs[0].start, 4);
  EXPECT_EQ(inner_subs[0].items, 3);
  EXPECT_EQ(inner_subs[1].start, 7);
  EXPECT_EQ(inner_subs[1].items, 3);
  mem_block_unlock(&inner.entries);
  mem_block_unlock(&slot.entries);
}

TEST_F(WordSplitTest, PiecesThatAreNotWordsAreNotKept) {
  word(u"xqzvbk", {{2, 14}}, {u"the", u"cat"});
  EXPECT_EQ(split(), 0);
  EXPECT_EQ(entry_->sub_slot, 0);
  for (int k = 0; k < PP_SIDE_SLOTS; ++k) EXPECT_EQ(r()->side[k].count, 0) << "slot " << k << " left behind";
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chars_.attrs[i] & 0x100, 0) << "the space mark of character " << i;
  // The line is as it was before the attempts: its cells, readings and gaps.
  ASSERT_EQ(line_->cell_count, 6);
  EXPECT_EQ(texts(), u"x|q|z|v|b|k");
  EXPECT_EQ(line_->cells[2].split_gap, 14);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(line_->cells[i].flags2 & SPLIT_MARKS, 0u);
}

TEST_F(WordSplitTest, ALigaturePairSplitsAnUnknownWordOnly) {
  // "ofthe": f before t, evenly spaced; the dictionary knows both halves.
  word(u"ofthe", {}, {u"of", u"the"});
  EXPECT_GT(split(), 0);
  EXPECT_EQ(pieces(), (std::vector<std::u16string>{u"of", u"the"}));
}

TEST_F(WordSplitTest, AWordTheDictionaryKnowsWholeStaysWhole) {
  word(u"anything", {}, {u"any", u"thing", u"anything"});
  EXPECT_EQ(split(), 0);
  EXPECT_EQ(entry_->sub_slot, 0);
}

TEST_F(WordSplitTest, OfThLosesItsDictionaryMarkAndStaysWhole) {
  // The dictionary finds "oft" + "h"; the English pattern o, f, t, h takes the mark away, and the
  // letter pair f, t gives "of" + "th", which is not a word.
  word(u"ofth", {}, {u"of", u"oft", u"h"});
  EXPECT_EQ(split(), 0);
  EXPECT_EQ(entry_->sub_slot, 0);
}

TEST_F(WordSplitTest, ItWasIsTriedThoughItStartsWithACapital) {
  word(u"Itwas", {}, {u"it", u"was"});
  EXPECT_GT(split(), 0);
  EXPECT_EQ(pieces(), (std::vector<std::u16string>{u"It", u"was"}));
}

TEST_F(WordSplitTest, NoSplitAfterAnApostropheBeforePunctuationOrBetweenDigits) {
  word(u"a'b-c9,d12.3");
  struct Case {
    int cell;
    int forbidden;
  };
  // a ' b - c 9 , d 1 2 . 3
  for (const Case &c : std::vector<Case>{{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 1}, {6, 0}, {8, 1}, {9, 1},
                                         {10, 0}, {11, 0}})
    EXPECT_EQ(split_forbidden(s_, line_.get(), c.cell), c.forbidden) << "after cell " << c.cell;
}

TEST(GapMoments, HeavyAtTheLowEndOrTheHighEnd) {
  uint32_t m[4];
  const uint16_t low[5] = {4, 0, 0, 0, 1};
  EXPECT_LT(gaps_moments(low, 5, m), 255);
  EXPECT_LT(m[0], m[1]) << "most counts far from the high end";
  const uint16_t high[5] = {1, 0, 0, 0, 4};
  EXPECT_EQ(gaps_moments(high, 5, m), 255);
  EXPECT_GT(m[0], m[1]);
  const uint16_t none[3] = {0, 0, 0};
  EXPECT_EQ(gaps_moments(none, 3, m), 0);
  EXPECT_EQ(m[0], 0u);
  // (1 x 4 + 25 x 1) x 128 / (25 x 5), rounded.
  gaps_moments(low, 5, m);
  EXPECT_EQ(m[0], (29u * 128 + 62) / 125);
}

}  // namespace
