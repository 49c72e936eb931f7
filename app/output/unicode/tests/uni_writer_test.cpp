// Tests of the Unicode text writer over synthetic pages, written into memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/settings/tests/settings_test_support.h"
#include "app/output/rtf/tests/rtf_test_page.h"
#include "app/output/unicode/uni_writer.h"

namespace {

using rtftest::FakePage;

// The output in memory; tell answers the bytes held plus `start` (a file that already has text).
struct Memory {
  std::string bytes;
  // Any value above 0 makes the writer see an output that is not empty, which suppresses the byte
  // order mark.
  long start = 0;
  bool opened = true;
};
Memory g_out;
// Allocations still allowed: -1 sets no limit, and 2 lets two succeed and fails the third and all
// later ones.
int g_allocs_left = -1;

void *mem_open(int, int) { return g_out.opened ? &g_out : nullptr; }
int mem_close(void *) { return 0; }
long mem_read(void *, void *, long) { return -1; }
long mem_write(void *, const void *b, long n) {
  g_out.bytes.append(static_cast<const char *>(b), static_cast<size_t>(n));
  return n;
}
// Seeking does nothing, so every write lands at the end of the bytes.
int mem_seek(void *, long, int) { return 0; }
long mem_tell(void *) { return g_out.start + static_cast<long>(g_out.bytes.size()); }
void *mem_alloc(size_t n) {
  if (g_allocs_left == 0) return nullptr;
  if (g_allocs_left > 0) --g_allocs_left;
  // Blocks are handed out zeroed.
  return std::calloc(1, n);
}
void mem_free(void *p) { std::free(p); }

// Joins byte pairs low byte first; an odd last byte is ignored. The casts to unsigned char stop a
// byte such as 0xD0 from being sign-extended into the high half.
std::u16string text_of(const std::string &bytes) {
  std::u16string s;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    s.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return s;
}

// For ASCII only, since each char is simply widened to one unit.
std::u16string u(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class UniWriterTest : public SettingsTest {
 protected:
  // The memory output and the allocation limit are globals, so each test starts by resetting them.
  void SetUp() override {
    SettingsTest::SetUp();
    g_out = Memory();
    g_allocs_left = -1;
  }

  // Writes one page in stream mode; the result of uni_writer_put_text.
  int write(const FakePage &page, std::vector<std::pair<int, int>> options = {}) {
    // The readers get at the page through this pointer, so the page must live until the writer is
    // closed.
    rtftest::serve(&page);
    UniWriter *w = uni_writer_create(mem_open, mem_close, mem_read, mem_write, mem_seek, mem_tell,
                                     mem_alloc, mem_free, rtftest::read_one,
                                     rtftest::read_coordinates, '~');
    // -100 tells a writer that could not be created from the -1 of uni_writer_put_text.
    if (w == nullptr) return -100;
    for (auto [o, v] : options) uni_writer_set_option(w, o, v);
    const std::vector<uint16_t> block = page.stream();
    const int r = uni_writer_put_text(w, block.data(), 1);
    uni_writer_close(w);
    return r;
  }

  int write_bytes(const std::string &bytes, int code_page) {
    // An odd number of bytes is rounded up to whole words and padded with a zero: 3 bytes take 2
    // words.
    std::vector<uint16_t> block(2 + (bytes.size() + 1) / 2, 0);
    block[0] = static_cast<uint16_t>((bytes.size() + 1) / 2);
    std::memcpy(block.data() + 2, bytes.data(), bytes.size());
    // Byte input has no character indexes to look up, so both engine readers are null.
    UniWriter *w = uni_writer_create(mem_open, mem_close, mem_read, mem_write, mem_seek, mem_tell,
                                     mem_alloc, mem_free, nullptr, nullptr, '~');
    uni_writer_set_option(w, 10, code_page);
    const int r = uni_writer_put_text(w, block.data(), 0);
    uni_writer_close(w);
    return r;
  }

  std::u16string out() const { return text_of(g_out.bytes); }
};

const std::u16string kMark(1, u'\xFEFF');

TEST_F(UniWriterTest, SplitWordsAreMendedInsideAParagraphAndKeptWhereTheyMustBe) {
  const std::vector<std::string> lines = {"The quick brown fox jum-", "ped over the lazy dog."};
  struct Case {
    std::vector<std::pair<int, int>> options;
    std::string expected;
  } cases[] = {
      {{}, "The quick brown fox jumped over the lazy dog.\r\n"},
      {{{1, 0}}, "The quick brown fox jum-\r\nped over the lazy dog.\r\n"},
  };
  for (const Case &c : cases) {
    // Without this reset the second case would append to the first one's text and get no byte
    // order mark.
    g_out = Memory();
    EXPECT_GT(write(rtftest::text_zone(0, 0, 3000, 200, lines), c.options), 0);
    EXPECT_EQ(out(), kMark + u(c.expected)) << c.expected;
  }
  // On the zone's last line the "-" stays.
  g_out = Memory();
  write(rtftest::text_zone(0, 0, 3000, 200, {"Words at the end-"}));
  EXPECT_EQ(out(), kMark + u("Words at the end-\r\n"));
}

TEST_F(UniWriterTest, RejectsAndEmptyOrRejectCodeStringsWriteTheRejectByte) {
  FakePage p;
  p.zone(0, 0, 1000, 100);
  p.begin_line(0, 0);
  p.text("ab");
  // Three ways to a reject follow one another: the reject word, a character whose only code is 31
  // and a character without codes. Each gives one "~".
  p.word(0x81FF);
  p.character({31}, 20);
  p.character({}, 20);
  p.text("c");
  p.end_line();
  write(p);
  EXPECT_EQ(out(), kMark + u("ab~~~c\r\n"));
}

// The engine writes the bullet sign with the code of the code pages' bullet byte 0x95; as Unicode
// text it is U+2022, never the control character of that value. Other codes stand as read.
TEST_F(UniWriterTest, TheBulletSignsCodeIsWrittenAsTheUnicodeBullet) {
  FakePage p;
  p.zone(0, 0, 1000, 100);
  p.begin_line(0, 0);
  p.character({WRITER_CODE_BULLET}, 20);
  p.word(RTF_WORD_SPACE);
  p.text("item");
  // U+2022 read directly and the euro sign pass unchanged; only the bullet code above is
  // translated.
  p.character({0x2022, 0x20AC}, 20);
  p.end_line();
  write(p);
  EXPECT_EQ(out(), kMark + u"\u2022 item\u2022\u20AC\r\n");
}

TEST_F(UniWriterTest, AlignedColumnsGetTabsAndTwoColumnsStaySpaces) {
  write(rtftest::columns({{"a1", "b1", "c1", "d1", "e1", "f1"},
                          {"a22", "b22", "c22", "d22", "e22", "f22"},
                          {"a3", "b3", "c3", "d3", "e3", "f3"}},
                         {0, 400, 800, 1200, 1600, 2000}));
  // Six aligned columns are taken as a table, so each row keeps its own line; the two-column page
  // below gets no tab at all.
  EXPECT_EQ(out(), kMark + u("a1\tb1\tc1\td1\te1\tf1\r\na22\tb22\tc22\td22\te22\tf22\r\n"
                             "a3\tb3\tc3\td3\te3\tf3\r\n"));
  g_out = Memory();
  write(rtftest::columns({{"Alpha", "one"}, {"Beta", "two"}, {"Gamma", "six"}}, {0, 900}));
  EXPECT_EQ(out().find(u'\t'), std::u16string::npos);
  EXPECT_NE(out().find(u("Alpha one")), std::u16string::npos);
  // With no_tabs nothing is a tab and the zone is one paragraph.
  g_out = Memory();
  write(rtftest::columns({{"a1", "b1", "c1", "d1", "e1", "f1"}, {"a2", "b2", "c2", "d2", "e2", "f2"}},
                         {0, 400, 800, 1200, 1600, 2000}),
        {{2, 0}});
  EXPECT_EQ(out(), kMark + u("a1 b1 c1 d1 e1 f1 a2 b2 c2 d2 e2 f2\r\n"));
}

TEST_F(UniWriterTest, ByteOrderMarkOnlyIntoAnEmptyOutputAndNothingWithoutAZone) {
  FakePage p = rtftest::text_zone(0, 0, 1000, 100, {"Hi"});
  g_out.start = 10;  // a page already written
  EXPECT_EQ(write(p), 4);  // zone start, two characters, the paragraph end
  EXPECT_EQ(out(), u("Hi\r\n"));

  // A line before the first zone is dropped, and the output stays empty, without even the byte
  // order mark.
  FakePage none;
  none.begin_line(0, 0);
  none.text("lost");
  none.end_line();
  g_out = Memory();
  EXPECT_EQ(write(none), 0);
  EXPECT_TRUE(g_out.bytes.empty());
}

TEST_F(UniWriterTest, TwoSpaceWordsInARowWriteOneSpaceAndZonesAreSeparated) {
  FakePage p;
  p.zone(0, 0, 1000, 100);
  p.begin_line(0, 0);
  p.text("a");
  p.word(0x81FE);
  p.word(0x81FE);
  p.text("b");
  p.end_line();
  p.zone(0, 200, 1000, 300);
  p.begin_line(0, 200);
  p.text("c");
  p.end_line();
  write(p);
  // The first CR LF ends the paragraph of the first zone, and the second makes the empty line
  // between the zones.
  EXPECT_EQ(out(), kMark + u("a b\r\n\r\nc\r\n"));
}

TEST_F(UniWriterTest, DamagedStreamsAndLackOfMemoryWriteNothing) {
  FakePage p = rtftest::text_zone(0, 0, 1000, 100, {"Hello"});
  // The word announces five payload words and none follow. The whole page is refused, including
  // the intact "Hello" before it.
  p.word(0xA205);  // payload past the end
  EXPECT_EQ(write(p), -1);
  EXPECT_TRUE(g_out.bytes.empty());

  FakePage q = rtftest::text_zone(0, 0, 1000, 100, {"Hello", "world"});
  // Each budget must fail either the creation or the page. This holds only while writing this page
  // takes at least eight allocations; a writer that needs fewer would succeed at budget 7 and
  // break the test.
  for (int budget = 0; budget < 8; ++budget) {
    g_out = Memory();
    g_allocs_left = budget;
    const int r = write(q);
    if (r == -100) continue;  // the context itself failed
    EXPECT_EQ(r, -1) << budget;
    EXPECT_TRUE(g_out.bytes.empty()) << budget;
  }
  g_out = Memory();
  g_out.opened = false;
  EXPECT_EQ(write(q), -100);
  EXPECT_EQ(uni_writer_put_text(nullptr, nullptr, 1), -1);
}

TEST_F(UniWriterTest, BytePathConvertsThroughTheCodePage) {
  // The third literal is split because a following A would be read as one more hex digit of the
  // escape.
  struct Case { int page; std::string bytes; std::u16string expected; } cases[] = {
      {862, "\xE0\x0D\x0A", u"\x05D0\r\n"},
      {864, "\xC7z", u"\x0627z"},
      {932, "\x82\xA0\xB1" "A", u"\x3042\xFF71" "A"},
      {936, "\xD6\xD0", u"\x4E2D"},
      {862, "\xFF", u""},  // undefined in 1255: dropped
      {0, "abc", u""},
  };
  for (const Case &c : cases) {
    g_out = Memory();
    const int r = write_bytes(c.bytes, c.page);
    // The result counts input words, not characters written: the three bytes of the first case
    // give 2, and the dropped 0xFF still gives 1.
    EXPECT_EQ(r, static_cast<int>((c.bytes.size() + 1) / 2)) << c.page;
    // The zero that pads odd input must not show up in the text, and code page 0 writes only the
    // byte order mark.
    EXPECT_EQ(out(), kMark + c.expected) << c.page << " " << c.bytes;
  }
}

}  // namespace
