// The final code stream: both encodings of one page, the style runs and the options that keep the
// input's toggles, spaces, growth of the output past its estimate and its limits, streams cut or
// inconsistent, unreadable and shapeless characters, the variant codes, and the copy.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/interface/host_services.h"
#include "engine/postproc/final_stream.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/tests/run_test_support.h"

namespace {

using Words = std::vector<uint16_t>;

// Emits the final stream of a page built from chosen texts, attributes and layout words, and
// compares it word for word. chars() fills the page first, then emit() opens what is not yet open,
// picks the encoding and returns the result of pp_emit_text. Words below 0x8000 in a layout are
// character indexes and the rest are tags. Several emits can follow on one page, so changes to the
// result tables carry over from one to the next.
class FinalStreamTest : public RunTest {
 protected:
  // Opens a page of characters with the given texts and attributes, all of shape 0.
  void chars(const std::vector<std::pair<std::u16string, uint16_t>> &list) {
    fake_.lists = {make_list({u"a"})};
    page(std::vector<int>(list.size(), 0));
    for (size_t i = 0; i < list.size(); ++i) chars_.set(i, list[i].first, list[i].second);
  }
  // Option 15 set to 1 gives the inline encoding, with the characters' texts in the stream, and 0
  // the indexed one, with their numbers. A successful call returns the lines value passed in.
  int emit(const Words &layout, int option15, int lines = 0) {
    if (s_ == nullptr) open_session();
    if (!page_open_) {
      open_page(layout);
    } else {
      // The session holds the stream locked while the page is open, so it must be unlocked before
      // its block is freed, and the new block locked before the next emit.
      pp_stream_unlock(s_);
      mem_block_free(&stream_);
      stream_ = make_stream(layout);
      EXPECT_EQ(pp_stream_lock(s_), 0);
    }
    EXPECT_EQ(pp_command(s_, 15, option15, 0), 0);
    return pp_emit_text(s_, lines);
  }
  Words out() { return stream_words(output_); }
  uint16_t out_word1() { return static_cast<const uint16_t *>(mem_block_lock(&output_))[1]; }
};

TEST_F(FinalStreamTest, OnePageInBothEncodings) {
  chars({{u"a", 0},
         {u"\u0003", 0x100},  // the variant code of Cyrillic ve, a space follows
         {u"b", 0x40},        // deleted
         {u"", 0x100},        // no text
         {u"c", 0x10},
         {u"d", 0x10},
         {u"e", 0}});
  const Words layout = {0x9600, 0xA402, 0x8064, 0x8032, 0, 0x8010, 1,      0x8100, 2,
                        3,      4,      5,      0x800C, 0x9601, 6, 0xAFFF, 0x81FC};

  // The inline encoding has to run first: the indexed one rewrites the result tables, and the
  // check that character 1 still holds code 3 would then fail.
  ASSERT_EQ(emit(layout, 1, 2), 2);
  // Inline, a tag is preceded by 0xF001, and one with a payload by 0xF002. The last digit of
  // 0xA402 counts its payload, the two words after it. Character 2 is deleted and vanishes, while
  // character 3 has no text and leaves just its space, 0x81FE. The layout's 0x8010 and 0xAFFF
  // reach neither encoding.
  EXPECT_EQ(out(), (Words{0xF001, 0x9600, 0xF002, 0xA402, 0x8064, 0x8032, 'a', 1074, 0x81FE, 0xF001, 0x8100,
                          0x81FE, 'c', 'd', 0xF001, 0x800C, 0xF001, 0x9601, 'e', 0xF001, 0x81FC}));
  EXPECT_EQ(chars_.text(1), u"\u0003") << "the inline encoding leaves the result tables alone";
  EXPECT_EQ(chars_.text(3), u"");

  ASSERT_EQ(emit(layout, 0, 2), 2);
  // Indexed, tags stand without a prefix, and the empty character 3 keeps its number. Attribute
  // 0x10 on characters 4 and 5 makes a run between two 0x8005 toggles.
  EXPECT_EQ(out(), (Words{0x9600, 0xA402, 0x8064, 0x8032, 0, 1, 0x8100, 3, 0x81FE, 0x8005, 4, 5, 0x800C, 0x8005,
                          0x9601, 6, 0x81FC}));
  // Word 1 is the capacity, not the length: 29 words here for a stream of 17.
  EXPECT_EQ(out_word1(), 17 + 4 * 2 + 4);
  EXPECT_EQ(chars_.text(1), u"\u0432") << "variant codes are replaced in the result tables";
  EXPECT_EQ(chars_.text(3), u"\u001f") << "an empty text becomes the reject code";
  EXPECT_EQ(chars_.attrs[1], 0x100) << "attributes are stored back unchanged";
  EXPECT_TRUE(reports_besides_missing_language_data().empty());
}

TEST_F(FinalStreamTest, StyleRunsAndTheOptionsThatKeepTheInputToggles) {
  chars({{u"a", 0x10}, {u"b", 0x30}, {u"c", 0x20}, {u"d", 0}});
  const Words layout = {0, 1, 2, 3, 0x8005, 0x8004, 0x81FC};
  struct Case {
    int option16, option17;
    // Attribute 0x10 drives toggle 0x8005 and 0x20 drives 0x8004, so with both options off a
    // toggle is made wherever an attribute changes: at a, b, c and d in turn. Option 16 stops this
    // for 0x8005 and option 17 for 0x8004; the input's own toggle, after d in the layout, is then
    // kept in its place instead of being dropped.
    Words indexed;
  } cases[] = {
      {0, 0, {0x8005, 0, 0x8004, 1, 0x8005, 2, 0x8004, 3, 0x81FC}},
      {1, 0, {0, 0x8004, 1, 2, 0x8004, 3, 0x8005, 0x81FC}},
      {0, 1, {0x8005, 0, 1, 0x8005, 2, 3, 0x8004, 0x81FC}},
  };
  for (const Case &c : cases) {
    open_session();
    ASSERT_EQ(pp_command(s_, 16, c.option16, 0), 0);
    ASSERT_EQ(pp_command(s_, 17, c.option17, 0), 0);
    ASSERT_EQ(emit(layout, 0), 0);
    EXPECT_EQ(out(), c.indexed) << c.option16 << c.option17;
    ASSERT_EQ(emit(layout, 1), 0);
    Words in_line = {'a', 'b', 'c', 'd'};
    if (c.option16 != 0) in_line.insert(in_line.end(), {0xF001, 0x8005});
    if (c.option17 != 0) in_line.insert(in_line.end(), {0xF001, 0x8004});
    in_line.insert(in_line.end(), {0xF001, 0x81FC});
    EXPECT_EQ(out(), in_line) << "no run toggles are made inline";
    // The stream is unlocked and the page closed before the session is destroyed, and the flag is
    // cleared so that the next emit opens a page in the new session.
    pp_stream_unlock(s_);
    pp_command(s_, 2, 0, 0);
    page_open_ = false;
    pp_session_destroy(s_);
  }
}

TEST_F(FinalStreamTest, FollowingSpacesAndCyrillicLineStyles) {
  chars({{u"a", 0x100}, {u"b", 0x100}, {u"c", 0x100}});
  ASSERT_EQ(emit({0, 0x9502, 1, 0x81FE, 2}, 0), 0);
  // All three characters have a space after them. The first one's is not written before 0x9502,
  // the second one's is already in the layout and is not doubled, and the last one's is added at
  // the end.
  EXPECT_EQ(out(), (Words{0, 0x9502, 1, 0x81FE, 2, 0x81FE})) << "the last character of the stream";

  pp_stream_unlock(s_);
  pp_command(s_, 2, 0, 0);
  page_open_ = false;
  pp_session_destroy(s_);
  open_session(24);
  ASSERT_EQ(emit({0x800C, 0, 0x800C, 0x8100}, 0), 0);
  EXPECT_EQ(out(), (Words{0, 0x81FE, 0x8100})) << "a Cyrillic page drops the line style tags";
  ASSERT_EQ(emit({0x800C, 0, 0x800C, 0x8100}, 1), 0);
  EXPECT_EQ(out(), (Words{0xF001, 0x800C, 'a', 0x81FE, 0xF001, 0x800C, 0xF001, 0x8100}));
}

size_t g_growth_limit = 0;
// Stands in the module's table as the reallocation function and returns 0, a failure, for sizes
// above the limit. The limit is global because a function pointer carries no state.
size_t refuse_growth(MemBlock *b, size_t size) { return size > g_growth_limit ? 0 : mem_block_realloc(b, size); }

TEST_F(FinalStreamTest, OutputGrowsPastItsEstimateAndFailsBeyondItsLimits) {
  const int n = 100;
  std::vector<std::pair<std::u16string, uint16_t>> list;
  for (int i = 0; i < n; ++i) list.push_back({u"abcdefghijklmno", 0x100});
  chars(list);
  Words layout;
  for (int i = 0; i < n; ++i) layout.push_back(static_cast<uint16_t>(i));

  ASSERT_EQ(emit(layout, 0), 0);
  Words o = out();
  // Indexed, each character takes its number and a space, 200 words in all, so character 99 lands
  // at 198. Inline, each takes 15 letters and a space, which makes 1600.
  ASSERT_EQ(o.size(), 2u * n) << "every character and its space, though the session counted no space";
  EXPECT_EQ(o[198], 99);
  EXPECT_EQ(o[199], 0x81FE);
  EXPECT_GE(out_word1(), o.size()) << "the capacity word covers what was written";
  ASSERT_EQ(emit(layout, 1), 0);
  EXPECT_EQ(out().size(), 16u * n);

  // A block that cannot grow past the estimate.
  g_growth_limit = 2 * (n + 4);
  s_->module->table.realloc_2 = refuse_growth;
  ErrorLog::clear();
  EXPECT_EQ(emit(layout, 0), -1);
  EXPECT_TRUE(reported(0xA704));

  // More words than word 0 can count.
  s_->module->table.realloc_2 = mem_block_realloc;
  // Layout words from 0x8000 on fall in the range of tags, but the 32768 characters before them
  // already need 65536 words with their spaces, one more than a 16-bit count can hold.
  list.assign(40000, {u"a", 0x100});
  chars(list);
  layout.clear();
  for (int i = 0; i < 40000; ++i) layout.push_back(static_cast<uint16_t>(i));
  ErrorLog::clear();
  EXPECT_EQ(emit(layout, 0), -1);
  EXPECT_TRUE(reported(0xA704));
}

TEST_F(FinalStreamTest, CutPayloadsMissingAndShapelessCharacters) {
  chars({{u"a", 0}, {u"b", 0}});
  fake_.shape_of[1] = -1;  // a character whose image found no shape
  // 0xA405 announces five payload words and only two follow, so the tag is dropped together with
  // them.
  ASSERT_EQ(emit({0, 1, 0xA405, 7, 8}, 0), 0);
  EXPECT_EQ(out(), (Words{0, 1})) << "a payload cut by the end of the stream is left out";
  ASSERT_EQ(emit({0, 1, 0xA405, 7, 8}, 1), 0);
  EXPECT_EQ(out(), (Words{'a', 'b'}));
  EXPECT_TRUE(reports_besides_missing_language_data().empty()) << "a shapeless character is read and written";

  // Index 9 lies beyond the two characters of the page and fails in both encodings. The log is
  // cleared between calls so that each report is proved afresh.
  EXPECT_EQ(emit({0, 9}, 0), -1);
  EXPECT_TRUE(reported(0xA705));
  ErrorLog::clear();
  EXPECT_EQ(emit({9}, 1), -1);
  EXPECT_TRUE(reported(0xA705));
  ErrorLog::clear();
  EXPECT_EQ(pp_unify_char_text(s_, 9), -1);
  EXPECT_TRUE(reported(0xA219));
}

TEST_F(FinalStreamTest, CopyRefusesACountBeyondTheCapacity) {
  open_session();
  // The second argument sets the capacity to 1 for a stream of two words, which is the
  // inconsistency the copy must notice before it writes.
  stream_ = make_stream({0x9600, 0x81FC}, 1);
  output_ = make_output();
  ASSERT_EQ(pp_command(s_, 4, reinterpret_cast<intptr_t>(&stream_), 0), 0);
  ASSERT_EQ(pp_command(s_, 5, reinterpret_cast<intptr_t>(&output_), 0), 0);
  EXPECT_EQ(pp_emit_copy(s_), -1);
  EXPECT_TRUE(reported(0x7010));
  EXPECT_TRUE(out().empty()) << "the output keeps its {0, 1}";
}

TEST(UnifyVariants, ReplacesTheVariantCodesOnly) {
  const std::vector<std::pair<uint16_t, uint16_t>> table = {
      {3, 1074}, {4, 1075}, {5, 1076}, {6, 1080},  {7, 1081},   {8, 1087},   {9, 1090}, {10, 1107},
      {12, 8364}, {976, 946}, {981, 966}, {1016, 951}, {1017, 942}, {1018, 967}, {1, 1},   {11, 11},
      {31, 31},  {'a', 'a'}};
  for (auto [in, expected] : table) EXPECT_EQ(pp_unify_code(in), expected) << in;
  const uint16_t source[] = {'x', 9, 12, 0};
  // Filled with 7 so that the zero expected at the end of changed must have been written by the
  // call.
  uint16_t out[4], changed[4] = {7, 7, 7, 7};
  ustr_unify_variants(nullptr, source, out, changed);
  EXPECT_EQ(out[1], 1090);
  EXPECT_EQ(changed[2], 8364);
  EXPECT_EQ(changed[3], 0);
  const uint16_t plain[] = {'x', 11, 31, 0};
  ustr_unify_variants(nullptr, plain, out, changed);
  // With no variant code in the source, changed becomes an empty text while out still receives the
  // full copy; its 11 replaces the 1090 left by the first call.
  EXPECT_EQ(changed[0], 0) << "nothing replaced";
  EXPECT_EQ(out[1], 11);
}

}  // namespace
