// Character results: the record writer, the accessors by character number (texts bounded to the
// caller's 16 codes, boxes divided by the scale factor, the line's threshold through the word),
// and the exported readers with their bracket of prep and free.
#include <gtest/gtest.h>

#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/lyn832.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/tests/page_tables.h"

namespace {

// Hands the tables' cell, line, word and character stores to the session, parked as a finished
// run leaves them.
void install(EngineSession *s, PageTables &t) {
  stores_reset(s);
  auto put = [&](int i, RecordPool *&pool) {
    MemBlock handle = nullptr;
    ASSERT_EQ(pool_park(pool, &handle), 0);
    s->stores[i] = EngineStore{handle, nullptr, STORE_PARKED};
    pool = nullptr;
  };
  put(STORE_CELLS, t.cells);
  put(STORE_LINES, t.lines);
  put(STORE_WORDS, t.words);
  put(STORE_CHARS, t.chars);
}

TEST(CharResultAddTest, WritesANewRecord) {
  PageTables t;
  ASSERT_EQ(char_result_add(t.chars, 1, 2, 3, 4, 5, 6, 0), 0);
  ASSERT_EQ(char_result_add(t.chars, 7, 8, 9, 10, -1, -2, 1), 0);
  const CharResult *a = t.chr(0), *b = t.chr(1);
  EXPECT_EQ(a->left, 1);
  EXPECT_EQ(a->top, 2);
  EXPECT_EQ(a->right, 3);
  EXPECT_EQ(a->bottom, 4);
  EXPECT_EQ(a->shape, 5);
  EXPECT_EQ(a->gap, 6);
  EXPECT_EQ(a->attribute, 0xAAAA);
  EXPECT_EQ(a->flags, 0);
  EXPECT_EQ(b->flags, CHAR_FLAG_UNDERLINED);
  EXPECT_EQ(a->replacement, -1);
  EXPECT_EQ(a->next_char, -1);
  EXPECT_EQ(a->text[0], 0);
  EXPECT_EQ(a->asian_count, 0);
  EXPECT_EQ(a->asian_codes[4], 0);
  EXPECT_EQ(pool_next(t.chars, 0), 1);  // appended in order
  EXPECT_EQ(char_result_add(nullptr, 0, 0, 0, 0, 0, 0, 0), -1);
}

class CharResultTest : public EngineTest {
 protected:
  // One line (threshold 9) of one word "ab", "" (character 1 has no text), shapes 7 and -1.
  void SetUp() override {
    EngineTest::SetUp();
    const int z = tables_.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 40);
    const int l = tables_.add_line(z, -1, 0, 0, 100, 40);
    tables_.line(l)->word_gap = 9;
    tables_.add_word(l, {u"ab", u""});
    tables_.chr(0)->shape = 7;
    tables_.chr(0)->gap = -3;
    CharResult *c = tables_.chr(0);
    c->left = 41, c->top = 82, c->right = 123, c->bottom = 164;
    install(session_, tables_);
  }
  PageTables tables_;
};

TEST_F(CharResultTest, ReadersNeedTheirBracket) {
  uint16_t codes[CHAR_TEXT_SLOTS] = {};
  EXPECT_EQ(lyn7_read_one(0, codes), -1);  // the stores are parked until prep
  ASSERT_EQ(lyn7_prep_coords(), 0);
  EXPECT_EQ(lyn7_read_one(0, codes), 7);
  EXPECT_EQ(codes[0], u'a');
  EXPECT_EQ(codes[1], u'b');
  EXPECT_EQ(codes[2], 0);
  EXPECT_EQ(lyn6_read_one(1, codes), -1);  // empty text
  short box[4] = {};
  EXPECT_EQ(lyn6_read_coordinates(0, box), 7);
  EXPECT_EQ(box[0], 41);
  EXPECT_EQ(box[3], 164);
  EXPECT_EQ(lyn7_free_coords(), 0);
  for (int n : {0, 1}) {
    EXPECT_EQ(lyn7_read_one(n, codes), -1);
    EXPECT_EQ(lyn7_read_coordinates(n, box), -1);
    EXPECT_EQ(lyn7_read_nbr_alternatives(n), -1);
    char confidence = 0;
    EXPECT_EQ(lyn7_read_alternative(n, 0, reinterpret_cast<short *>(codes), &confidence), -1);
  }
  EXPECT_EQ(lyn6_free_coords(), 0);
  EXPECT_EQ(lyn6_prep_coords(), 0);
}

TEST_F(CharResultTest, BoxesComeOutDividedByTheScaleFactor) {
  session_->scale = 4;
  ASSERT_EQ(lyn7_prep_coords(), 0);
  int16_t box[4] = {};
  EXPECT_EQ(char_result_box(session_, 0, box), 7);
  EXPECT_EQ(box[0], 10);
  EXPECT_EQ(box[1], 20);
  EXPECT_EQ(box[2], 30);
  EXPECT_EQ(box[3], 41);
  session_->scale = 1;
  lyn7_free_coords();
}

TEST_F(CharResultTest, TextAttributeGapAndLineThreshold) {
  ASSERT_EQ(lyn7_prep_coords(), 0);
  uint16_t codes[CHAR_TEXT_SLOTS] = {};
  uint16_t attribute = 0;
  EXPECT_EQ(char_result_text_attr(session_, 1, codes, &attribute), -1);  // no shape
  EXPECT_EQ(attribute, 0xAAAA);
  EXPECT_EQ(codes[0], 0);
  // The post-processor's write-back: at most 15 codes are kept; an empty text is refused.
  uint16_t longer[21];
  for (int i = 0; i < 20; ++i) longer[i] = uint16_t('A' + i);
  longer[20] = 0;
  EXPECT_EQ(char_result_set_text_attr(session_, 0, longer, 0x1234), 7);
  EXPECT_EQ(char_result_text_attr(session_, 0, codes, &attribute), 7);
  EXPECT_EQ(attribute, 0x1234);
  EXPECT_EQ(codes[14], 'A' + 14);
  EXPECT_EQ(codes[15], 0);
  // On a magnetic-ink line (font types 12 and 15) a code outside the font's becomes the rejected
  // character; the font's own codes and the reject pass; a symbol is not made a digit.
  struct Micr {
    int16_t font_type;
    std::vector<uint16_t> text, kept;
  };
  const Micr micr[] = {{12, {'.', 0}, {31, 0}},     {12, {'0', 'B', 0}, {'0', 'B', 0}}, {12, {'[', 0}, {31, 0}},
                       {15, {'[', '9', 0}, {'[', '9', 0}}, {15, {'A', 0}, {31, 0}},     {15, {'{', 0}, {'{', 0}},
                       {15, {'5', 0}, {'{', 0}},          {15, {'}', 0}, {'}', 0}},      {12, {'A', 0}, {'A', 0}},
                       {12, {'7', 0}, {'A', 0}},          {12, {31, 0}, {31, 0}},        {12, {'7', 0}, {'7', 0}},
                       {0, {'.', 0}, {'.', 0}}};
  const int16_t font_type = session_->font_type;
  for (const Micr &m : micr) {
    session_->font_type = m.font_type;
    EXPECT_EQ(char_result_set_text_attr(session_, 0, m.text.data(), 0x1234), 7);
    ASSERT_EQ(char_result_text_attr(session_, 0, codes, &attribute), 7);
    for (size_t i = 0; i < m.kept.size(); ++i) EXPECT_EQ(codes[i], m.kept[i]) << "font type " << m.font_type << " code " << i;
  }
  session_->font_type = font_type;
  const uint16_t empty[] = {0};
  EXPECT_EQ(char_result_set_text_attr(session_, 0, empty, 1), -1);
  EXPECT_EQ(char_result_set_text_attr(session_, 0, nullptr, 1), -1);
  int16_t value = 0;
  EXPECT_EQ(char_result_value(session_, 0, &value), 7);
  EXPECT_EQ(value, -3);
  EXPECT_EQ(char_result_line_value(session_, 0, &value), 7);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(char_result_shape(session_, 0), 7);
  lyn7_free_coords();
}

TEST_F(CharResultTest, NumbersWithoutARecordAnswerMinusOne) {
  ASSERT_EQ(lyn7_prep_coords(), 0);
  uint16_t codes[CHAR_TEXT_SLOTS];
  int16_t box[4];
  for (int n : {-1, 2, 500, 32767}) {
    EXPECT_EQ(char_result_text(session_, n, codes), -1);
    EXPECT_EQ(char_result_box(session_, n, box), -1);
    EXPECT_EQ(char_result_shape(session_, n), -1);
  }
  // A record given back to the store is not a character any more.
  pool_unlink(session_store(session_, STORE_CHARS), 1);
  EXPECT_EQ(char_result_box(session_, 1, box), -1);
  EXPECT_EQ(char_result_box(session_, 0, nullptr), -1);
  lyn7_free_coords();
}

TEST_F(CharResultTest, AlternativesOfACharacterWithoutAShape) {
  ASSERT_EQ(lyn7_prep_coords(), 0);
  EXPECT_EQ(lyn7_read_nbr_alternatives(1), 0);
  short codes[CHAR_TEXT_SLOTS];
  char confidence = 0;
  EXPECT_EQ(lyn7_read_alternative(1, 0, codes, &confidence), -1);
  EXPECT_EQ(lyn7_read_alternative(0, -1, codes, &confidence), -1);
  lyn7_free_coords();
}

TEST(CharResultReaders, WithoutASessionAnswerMinusOne) {
  lyn7_upset();
  unsigned short codes[CHAR_TEXT_SLOTS];
  short box[4];
  char confidence;
  EXPECT_EQ(lyn7_prep_coords(), -1);
  EXPECT_EQ(lyn7_read_one(0, codes), -1);
  EXPECT_EQ(lyn6_read_one(0, codes), -1);
  EXPECT_EQ(lyn7_read_coordinates(0, box), -1);
  EXPECT_EQ(lyn7_read_nbr_alternatives(0), -1);
  EXPECT_EQ(lyn7_read_alternative(0, 0, box, &confidence), -1);
  EXPECT_EQ(lyn7_free_coords(), 0);
  EXPECT_EQ(lyn6_free_coords(), 0);
}

}  // namespace
