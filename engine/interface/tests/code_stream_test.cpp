// The layout code stream: the encoding of zones, outlines, tables, lines, words and style toggles,
// blank lines, the growth of the block past its margin, and the refusal of tables that do not agree
// with their counts or of a stream the 16-bit header cannot count.
#include <gtest/gtest.h>

#include <vector>

#include "engine/interface/code_stream.h"
#include "engine/interface/tests/page_tables.h"

namespace {

// Builds the stream of the tables (zones in reading order); the words after the header, or an
// empty vector with *answer -1 (answer 1, records left out, also gives the words).
std::vector<uint16_t> build(PageTables &t, int scale = 1, int *answer = nullptr, uint16_t *capacity = nullptr) {
  int16_t first = -1;
  zones_reading_order(&t.mem, t.zones, &first);
  MemBlock block = nullptr;
  const int r = result_tables_build(&t.mem, scale, first, t.zones, t.edges, t.cells, t.lines, t.words, t.chars, &block);
  if (answer != nullptr) *answer = r;
  if (r < 0) {
    EXPECT_EQ(block, nullptr);
    return {};
  }
  const auto *w = static_cast<const uint16_t *>(t.mem.lock(&block));
  std::vector<uint16_t> body(w + 2, w + 2 + w[0]);
  if (capacity != nullptr) *capacity = w[1];
  EXPECT_GE(w[1], w[0]);
  t.mem.free(&block);
  return body;
}

// The words after a zone's head (attribute, kind, box, outline of two edges, skew, content tag).
std::vector<uint16_t> after_head(const std::vector<uint16_t> &s) {
  return s.size() >= 17 ? std::vector<uint16_t>(s.begin() + 17, s.end()) : std::vector<uint16_t>{};
}

TEST(CodeStreamTest, OneTextZoneWithTwoWords) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 10, 20, 110, 60);
  const int l = t.add_line(z, -1, 10, 20, 110, 60);
  t.add_word(l, {u"a", u"b"});
  t.add_word(l, {u"c"});
  uint16_t capacity = 0;
  const std::vector<uint16_t> s = build(t, 1, nullptr, &capacity);
  const std::vector<uint16_t> expected = {0x9600, 0x9B00, 0xA204, 0x800A, 0x8014, 0x806E, 0x803C, 0xA306,
                                          0x800A, 0x806E, 0x8014, 0x806E, 0x800A, 0x803C, 0xA402, 0x8000,
                                          0x8200, 0,      1,      0x9501, 2,      0x8100};
  EXPECT_EQ(s, expected);
  EXPECT_EQ(s.size(), 22u);
  EXPECT_EQ(capacity, 22 + CODE_STREAM_MARGIN);
}

TEST(CodeStreamTest, ZoneHeadAtScaleFourAndOtherKinds) {
  PageTables t;
  t.add_rect_zone(ZONE_GRAPHIC, 0x0102, 400, 80, 1203, 160);
  const std::vector<uint16_t> s = build(t, 4);
  ASSERT_EQ(s.size(), 17u);
  EXPECT_EQ(s[0], 0x9702);  // the attribute's high byte is ORed into 0x96
  EXPECT_EQ(s[1], 0x9B01);
  EXPECT_EQ(s[3], 0x8064);  // 400 / 4
  EXPECT_EQ(s[5], 0x812C);  // 1203 / 4 = 300, truncated
  EXPECT_EQ(s[8], 0x8064);
}

TEST(CodeStreamTest, VerticalZoneAndNegativeSkew) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 50, 50);
  t.zone(z)->vertical = 1;
  t.zone(z)->skew = -3;
  const std::vector<uint16_t> s = build(t);
  ASSERT_EQ(s.size(), 18u);
  EXPECT_EQ(s[15], 0xFFFD);
  EXPECT_EQ(s[16], CS_ZONE_CONTENT);
  EXPECT_EQ(s[17], CS_VERTICAL);
}

TEST(CodeStreamTest, StyleToggles) {
  const int U = CHAR_FLAG_UNDERLINED, T = CHAR_FLAG_TWO_LINE;
  struct Case {
    const char *what;
    std::vector<std::vector<int>> word_flags;  // per word, per character
    std::vector<uint16_t> expected;            // after the zone's head
  };
  // Character indexes are 0, 1, 2, 3 in order.
  const Case cases[] = {
      {"second word underlined from its first character",
       {{0, 0}, {U, U}},
       {0, 1, 0x9501, 0x8001, 2, 3, 0x8001, 0x8100}},
      {"underline ends at a word start: the space stays outside",
       {{U, U}, {0, 0}},
       {0x8001, 0, 1, 0x8001, 0x9501, 2, 3, 0x8100}},
      {"underline inside a word",
       {{0, U}, {0, 0}},
       {0, 0x8001, 1, 0x8001, 0x9501, 2, 3, 0x8100}},
      {"two-line characters end with their word",
       {{T, T}, {T, 0}},
       {0x800D, 0, 1, 0x800D, 0x9501, 0x800D, 2, 0x800D, 3, 0x8100}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 40);
    const int l = t.add_line(z, -1, 0, 0, 100, 40);
    for (const auto &flags : c.word_flags) t.add_word(l, {u"x", u"y"}, flags);
    EXPECT_EQ(after_head(build(t)), c.expected);
  }
}

TEST(CodeStreamTest, FixedPitchStateCarriesOverLinesAndZones) {
  PageTables t;
  const int z1 = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 40);
  const int z2 = t.add_rect_zone(ZONE_TEXT, 1, 0, 50, 100, 90);
  const int a = t.add_line(z1, -1, 0, 0, 100, 20, 0, 0, 12);
  const int b = t.add_line(z1, -1, 0, 20, 100, 40, 0, 0, 12);
  const int c = t.add_line(z2, -1, 0, 50, 100, 90, 0, 0, 0);
  for (int l : {a, b, c}) t.add_word(l, {u"x"});
  const std::vector<uint16_t> s = build(t);
  const std::vector<uint16_t> first(s.begin() + 17, s.begin() + 22);
  EXPECT_EQ(first, (std::vector<uint16_t>{0x800C, 0, 0x8100, 1, 0x8100}));
  const std::vector<uint16_t> second(s.begin() + 22 + 17, s.end());
  EXPECT_EQ(second, (std::vector<uint16_t>{0x800C, 2, 0x8100}));
}

TEST(CodeStreamTest, BlankLinesFromMiddlesAndSpacing) {
  struct Case {
    int middle_a, middle_b, spacing_a, spacing_b, ends;
  };
  const Case cases[] = {
      {100, 140, 40, 40, 1},  // next line: 40 / 50 = 0
      {100, 200, 40, 40, 3},  // 100 / 50 = 2 blank lines
      {100, 200, 40, 80, 3},  // the smaller spacing counts
      {200, 100, 40, 40, 1},  // a line above: no blank lines
      {100, 300, 0, 0, 1},    // lines never measured: no division by zero
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.middle_b);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 400);
    const int a = t.add_line(z, -1, 0, 0, 100, 20, c.middle_a, c.spacing_a);
    const int b = t.add_line(z, -1, 0, 20, 100, 40, c.middle_b, c.spacing_b);
    t.add_word(a, {u"x"});
    t.add_word(b, {u"y"});
    std::vector<uint16_t> expected = {0};
    expected.insert(expected.end(), c.ends, 0x8100);
    expected.insert(expected.end(), {1, 0x8100});
    EXPECT_EQ(after_head(build(t)), expected);
  }
}

TEST(CodeStreamTest, TableWithHeaderAndEmptyCell) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TABLE, 0, 100, 200, 300, 260);
  // Two cells in one row: the first holds a line, the second is empty and ends the row. Column 1
  // is the first cell's right (80) and the second cell's left (90): the later cell wins.
  const int c0 = t.add_cell(z, 0, 1, 0, 1, 5, 0, 100, 200, 180, 260);
  t.add_cell(z, 1, 2, 0, 1, 2, 1, 190, 200, 300, 260);
  const int l = t.add_line(z, c0, 100, 200, 180, 260);
  t.add_word(l, {u"x"});
  const std::vector<uint16_t> expected = {
      0xA504, 0x8003, 0x8000, 0x805A, 0x80C8,  // three column lines
      0xA603, 0x8002, 0x8000, 0x803C,          // two row lines
      0xA705, 0x8000, 0x8001, 0x8000, 0x8001, 0x8005, 0, 0x8101, 0x9501,
      0xA705, 0x8001, 0x8002, 0x8000, 0x8001, 0x8002, 0x8101, 0x8100};
  EXPECT_EQ(after_head(build(t)), expected);
}

TEST(CodeStreamTest, CellIndexesOutsideTheGridAreRefused) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TABLE, 0, 0, 0, 100, 40);
  t.add_cell(z, 7, 1, 0, 1, 0, 1, 0, 0, 100, 40);  // left column beyond the last column line
  int answer = 0;
  build(t, 1, &answer);
  EXPECT_EQ(answer, -1);
}

TEST(CodeStreamTest, ManyExtraWordsGrowTheBlock) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 40);
  const int l = t.add_line(z, -1, 0, 0, 100, 40);
  // Every character toggles the underline: about 300 words beyond the prediction.
  std::vector<std::u16string> texts(150, u"x");
  std::vector<int> flags;
  for (int i = 0; i < 150; ++i) flags.push_back(i % 2 == 0 ? CHAR_FLAG_UNDERLINED : 0);
  t.add_word(l, texts, flags);
  uint16_t capacity = 0;
  int answer = -1;
  const std::vector<uint16_t> s = build(t, 1, &answer, &capacity);
  ASSERT_EQ(answer, 0);
  EXPECT_EQ(s.size(), 17u + 150 + 150 + 1);
  EXPECT_GE(capacity, s.size());
  EXPECT_EQ(s.back(), 0x8100);
}

TEST(CodeStreamTest, TablesThatDisagreeWithTheirCountsAreRefused) {
  struct Case {
    const char *what;
    void (*spoil)(PageTables &, int zone, int line, int word);
  };
  const Case cases[] = {
      {"a word counts more characters than its chain",
       [](PageTables &t, int, int, int w) { ++t.word(w)->char_count; }},
      {"a line counts fewer words than its chain",
       [](PageTables &t, int, int l, int) { --t.line(l)->member_count; }},
      {"a character chain that loops",
       [](PageTables &t, int, int, int w) {
         const int c = t.word(w)->first_char;
         t.chr(c)->next_char = int16_t(c);
         t.word(w)->char_count = 30000;
       }},
      {"a line chain that loops", [](PageTables &t, int, int l, int) { t.line(l)->next_line = int16_t(l); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 40);
    const int l = t.add_line(z, -1, 0, 0, 100, 40);
    const int w = t.add_word(l, {u"a", u"b"});
    c.spoil(t, z, l, w);
    int answer = 0;
    build(t, 1, &answer);
    EXPECT_EQ(answer, -1);
  }
}

// Records that no zone reaches (contents a zone left behind) are left out of the stream, which is
// whole for the zones: the answer 1 tells the caller, and the words are those of the tables
// without the stray records. A page is not lost for them.
TEST(CodeStreamTest, RecordsNoZoneReachesAreLeftOutAndTold) {
  struct Case {
    const char *what;
    void (*stray)(PageTables &);
  };
  const Case cases[] = {
      {"a character that no word reaches", [](PageTables &t) { t.add_char(0, 0, 5, 5, -1, 0); }},
      {"a line that no zone reaches", [](PageTables &t) { pool_take(t.lines, POOL_APPEND); }},
      {"a table's first set of cells, no longer linked to its zone",
       [](PageTables &t) {
         const int z = t.add_rect_zone(ZONE_TABLE, 0, 0, 50, 100, 90);
         t.add_cell(z, 0, 0, 0, 0, 0, 1, 0, 50, 100, 90);
         t.zone(z)->first_line = -1;
         t.zone(z)->line_count = 0;
       }},
  };
  auto tables = [](PageTables &t) {
    const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 40);
    t.add_word(t.add_line(z, -1, 0, 0, 100, 40), {u"a", u"b"});
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PageTables clean, t;
    tables(clean);
    tables(t);
    c.stray(t);
    int clean_answer = -1, answer = -1;
    std::vector<uint16_t> expected = build(clean, 1, &clean_answer);
    ASSERT_EQ(clean_answer, 0);
    if (t.zone(pool_last(t.zones))->kind == ZONE_TABLE) {
      // The table zone itself is still written, without cells.
      PageTables with_zone;
      tables(with_zone);
      with_zone.add_rect_zone(ZONE_TABLE, 0, 0, 50, 100, 90);
      expected = build(with_zone, 1, &clean_answer);
      ASSERT_EQ(clean_answer, 0);
    }
    const std::vector<uint16_t> s = build(t, 1, &answer);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(s, expected);
  }
}

TEST(CodeStreamTest, PayloadCountsThatDoNotFitTheirTagAreRefused) {
  {
    SCOPED_TRACE("an outline of 86 edges");
    PageTables t;
    std::vector<std::vector<int>> path;
    for (int i = 0; i < 43; ++i) {
      path.push_back({2 * i, 2 * i, 2 * i + 2});
      path.push_back({2 * i + 2, 2 * i + 2, 2 * i + 1});
    }
    t.add_zone(ZONE_GRAPHIC, 0, path);
    ASSERT_EQ(t.zone(0)->edge_count, 86);
    int answer = 0;
    build(t, 1, &answer);
    EXPECT_EQ(answer, -1);
  }
  {
    SCOPED_TRACE("a table of 255 columns");
    PageTables t;
    const int z = t.add_rect_zone(ZONE_TABLE, 0, 0, 0, 100, 40);
    t.add_cell(z, 0, 254, 0, 1, 0, 1, 0, 0, 100, 40);
    int answer = 0;
    build(t, 1, &answer);
    EXPECT_EQ(answer, -1);
  }
}

TEST(CodeStreamTest, AStreamBeyondTheHeaderCountFails) {
  PageTables t;
  const int z = t.add_rect_zone(ZONE_TEXT, 0, 0, 0, 100, 40);
  // 65,536 line ends between the two lines: more words than the header can count.
  const int a = t.add_line(z, -1, 0, 0, 100, 20, -32768, 1);
  const int b = t.add_line(z, -1, 0, 20, 100, 40, 32767, 1);
  t.add_word(a, {u"x"});
  t.add_word(b, {u"y"});
  int answer = 0;
  build(t, 1, &answer);
  EXPECT_EQ(answer, -1);
}

TEST(CodeStreamTest, EmptyPageAndBadArguments) {
  PageTables t;
  MemBlock block = nullptr;
  ASSERT_EQ(result_tables_build(&t.mem, 1, -1, t.zones, t.edges, t.cells, t.lines, t.words, t.chars, &block), 0);
  const auto *w = static_cast<const uint16_t *>(t.mem.lock(&block));
  EXPECT_EQ(w[0], 0);
  t.mem.free(&block);
  EXPECT_EQ(result_tables_build(&t.mem, 0, -1, t.zones, t.edges, t.cells, t.lines, t.words, t.chars, &block), -1);
  EXPECT_EQ(result_tables_build(nullptr, 1, -1, t.zones, t.edges, t.cells, t.lines, t.words, t.chars, &block), -1);
  EXPECT_EQ(result_tables_build(&t.mem, 1, -1, t.zones, t.edges, t.cells, t.lines, t.words, t.chars, nullptr), -1);
}

}  // namespace
