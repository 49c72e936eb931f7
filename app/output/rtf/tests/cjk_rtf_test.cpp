// Tests of the RTF writer for CJK and right-to-left text over an in-memory output and a small
// conversion table ("A", one kanji, the reject code 31).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/output/rtf/cjk_rtf_writer.h"

namespace {

// An in-memory file that stands in for the writer's output, so the tests can compare the exact RTF
// bytes. The callbacks below work on one global Output, which survives closing a writer; a second
// page is therefore appended to the first unless the test resets it. Characters come from g_chars
// by index and are converted by test_tables. The fixture resets these globals before each test,
// and page() runs a whole create, options, put and close cycle.
struct Output {
  std::string bytes;
  long at = 0;
  bool opened = false;
};
Output g_out;
bool g_open_fails = false;
std::vector<std::vector<uint16_t>> g_chars;  // read_one answers these strings by index

void *open_cb(int, int) {
  if (g_open_fails) return nullptr;
  g_out.opened = true;
  return &g_out;
}
int close_cb(void *) { return 0; }
long read_cb(void *, void *, long) { return -1; }
long write_cb(void *h, const void *bytes, long n) {
  auto *o = static_cast<Output *>(h);
  const std::string s(static_cast<const char *>(bytes), static_cast<size_t>(n));
  // Overwrites what lies under the position and grows the string for the rest. With the position
  // on the last byte, a longer piece replaces that one byte and extends the output, as in a file
  // opened for update.
  o->bytes.replace(static_cast<size_t>(o->at), std::min(s.size(), o->bytes.size() - static_cast<size_t>(o->at)), s);
  o->at += n;
  return n;
}
int seek_cb(void *h, long offset, int origin) {
  auto *o = static_cast<Output *>(h);
  // Only seeks from the end are supported, the one origin the writer uses; offset -1 lands on the
  // last byte.
  if (origin != 2) return -1;
  o->at = static_cast<long>(o->bytes.size()) + offset;
  return 0;
}
long tell_cb(void *h) { return static_cast<Output *>(h)->at; }
// The memory is not zeroed, so the writer has to clear its own state.
void *alloc_cb(size_t n) { return std::malloc(n); }
void free_cb(void *p) { std::free(p); }
// An index without an entry answers -1, while an empty entry answers 1 with an empty string; the
// writer must cope with both.
int read_one_cb(int32_t, int index, uint16_t *codes) {
  if (index < 0 || index >= static_cast<int>(g_chars.size())) return -1;
  size_t k = 0;
  for (; k < g_chars[index].size(); ++k) codes[k] = g_chars[index][k];
  codes[k] = 0;
  return 1;
}

// Built once and kept static, so the returned pointer stays valid. Code 31 maps to itself to
// trigger the reject byte, and code pages other than 932 get no table.
const uint16_t *test_tables(int code_page) {
  static std::vector<uint16_t> t;
  if (t.empty()) {
    t.assign(65536, 0);
    t[0x41] = 0x41;
    t[0x65E5] = 0x93FA;
    t[31] = 31;
  }
  return code_page == 932 ? t.data() : nullptr;
}

const char kHeader932[] = "{\\rtf1\\ansi\\ansicpg932\\deftab720\\uc2 \\deff0\\deflang1033\\deflangfe1028";

class CjkRtfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_out = Output();
    g_open_fails = false;
    g_chars = {{0x41}, {0x65E5}, {0x41, 31}, {}};
    cjk_rtf_use_tables(test_tables);
  }

  static std::vector<uint16_t> block(const std::vector<uint16_t> &values) {
    std::vector<uint16_t> b{static_cast<uint16_t>(values.size()), 0};
    b.insert(b.end(), values.begin(), values.end());
    return b;
  }

  // The user value 7 is arbitrary but must not be 0, which the writer refuses. The output is not
  // reset here, so consecutive calls build one document.
  static int page(const std::vector<uint16_t> &values, int code_page = 932, int font_table = 1) {
    CjkRtfWriter *w = rtf_writer_create(open_cb, close_cb, read_cb, write_cb, seek_cb, tell_cb, alloc_cb, free_cb,
                                        read_one_cb, '~');
    EXPECT_NE(w, nullptr);
    rtf_writer_set_option(w, 10, code_page);
    rtf_writer_set_option(w, 11, font_table);
    const std::vector<uint16_t> b = block(values);
    const int r = rtf_writer_put_text(w, b.data(), 7);
    rtf_writer_close(w);
    return r;
  }
};

TEST_F(CjkRtfTest, FirstPageHasHeaderFontsLanguageAndEscapedText) {
  // A, the kanji, a run of five spaces, A with a reject code, a reject word, a line end, an empty
  // string, a character read_one cannot fill, a tag with two payload words.
  EXPECT_EQ(page({0, 1, 0x9505, 2, 0x81FF, 0x8100, 3, 99, 0xA102, 0, 1}), 4);
  const std::string &s = g_out.bytes;
  EXPECT_EQ(s.rfind(kHeader932, 0), 0u);
  EXPECT_NE(s.find("{\\fonttbl\n{\\f2\\fmodern\\fcharset0"), std::string::npos);
  EXPECT_NE(s.find("Courrier New (Hebrew);}\n}\n{\\colortbl\\red0\\green0\\blue0;}{\\info{\\horzdoc }}"
                   "\\pard\\nowwrap\\nooverflow\\plain\\f2\\fs20\\cf0 "
                   "\\lang2057\\langfe1041\\loch\\af25\\dbch\\af25\\langfenplangfe1041\n"
                   "\\loch\\af25\\hich\\af2\\dbch\\f25\\langfenplangfe1041\n"),
            std::string::npos);
  // The 31 in string 2 appears escaped as \'7e, while the word 0x81FF right after it gives the raw
  // ~.
  EXPECT_NE(s.find("\\langfenplangfe1041\n\\'41\\'93\\'fa \\'41\\'7e~\\par }"), std::string::npos) << s;
  EXPECT_EQ(s.back(), '}');
}

TEST_F(CjkRtfTest, SecondPageOverwritesTheClosingBraceAndNeedsNoHeader) {
  page({0});
  const std::string first = g_out.bytes;
  page({1});
  const std::string &s = g_out.bytes;
  // All of the first page except its final "}" must survive unchanged; the next check starts at
  // that brace's position.
  EXPECT_EQ(s.substr(0, first.size() - 1), first.substr(0, first.size() - 1));
  EXPECT_EQ(s.substr(first.size() - 1), "\\page\\sect\\pard\\fs20 { \\par}\\pard\\'93\\'fa}");
  // The search starts at 1 to pass over the header at the very beginning.
  EXPECT_EQ(s.find(kHeader932, 1), std::string::npos);
}

TEST_F(CjkRtfTest, OptionsFailuresAndLineFeeds) {
  page({0}, 932, 0);
  EXPECT_EQ(g_out.bytes.find("fonttbl"), std::string::npos);
  EXPECT_EQ(g_out.bytes.find("\\lang2057"), std::string::npos);
  // A code page without a table writes the escape of 00.
  g_out = Output();
  page({0}, 949);
  EXPECT_NE(g_out.bytes.find("\\dbch\\f38\n\\'00}"), std::string::npos);
  // A line feed after the 49th, 99th ... converted code.
  g_out = Output();
  EXPECT_EQ(page(std::vector<uint16_t>(100, 0)), 100);
  const std::string &s = g_out.bytes;
  // The header's font names hold no \'41, so the first match is the start of the text.
  const size_t text = s.find("\\'41");
  std::string run = s.substr(text);
  // Each escape is 4 characters, so 49 codes put the first line feed at 196. The next comes 50
  // codes after it, at 197 + 200 = 397.
  EXPECT_EQ(run.find('\n'), 49u * 4);
  EXPECT_EQ(run.find('\n', 49 * 4 + 1), 49u * 4 + 1 + 50 * 4);
  // Failures: no writer without output; -1 for a null writer or user value 0.
  g_open_fails = true;
  EXPECT_EQ(rtf_writer_create(open_cb, close_cb, read_cb, write_cb, seek_cb, tell_cb, alloc_cb, free_cb, read_one_cb,
                              '~'),
            nullptr);
  g_open_fails = false;
  const std::vector<uint16_t> b = block({0});
  EXPECT_EQ(rtf_writer_put_text(nullptr, b.data(), 1), -1);
  CjkRtfWriter *w = rtf_writer_create(open_cb, close_cb, read_cb, write_cb, seek_cb, tell_cb, alloc_cb, free_cb,
                                      read_one_cb, '~');
  // Emptied after the writer is created, so the check below shows that the refused put wrote not
  // even a header.
  g_out = Output();
  EXPECT_EQ(rtf_writer_put_text(w, b.data(), 0), -1);
  EXPECT_TRUE(g_out.bytes.empty());
  rtf_writer_close(w);
  rtf_writer_close(nullptr);
  rtf_writer_set_option(nullptr, 10, 932);
}

TEST_F(CjkRtfTest, ByteInputWritesEveryValueAsEscapes) {
  CjkRtfWriter *w = rtf_writer_create_bytes(open_cb, close_cb, read_cb, write_cb, seek_cb, tell_cb, alloc_cb, free_cb);
  ASSERT_NE(w, nullptr);
  rtf_writer_set_option(w, 10, 862);
  rtf_writer_set_option(w, 11, 1);
  rtf_writer_set_option(w, 12, 5);  // nothing in byte-input mode
  // The same 0x8100 that ends a line in a code stream is a two-byte character here; the value 10
  // is what gives \par.
  const std::vector<uint16_t> b = block({0xE0, 0x20, 0x8100, 10});
  EXPECT_EQ(rtf_writer_put_bytes(w, b.data()), 4);
  rtf_writer_close(w);
  const std::string &s = g_out.bytes;
  EXPECT_NE(s.find("\\panose 020b0609001101010101} Times New Roman (Hebrew);}\n"), std::string::npos);
  EXPECT_NE(s.find("\\lang1037\\langfe1037\n\\f29\\qr\\rtlch\n\\'e0 \\'81\\'00\\par }"), std::string::npos) << s;
  // An empty block still gives a whole document.
  g_out = Output();
  w = rtf_writer_create_bytes(open_cb, close_cb, read_cb, write_cb, seek_cb, tell_cb, alloc_cb, free_cb);
  const std::vector<uint16_t> empty = block({});
  EXPECT_EQ(rtf_writer_put_bytes(w, empty.data()), 0);
  rtf_writer_close(w);
  // No code page was set on this writer, so the header shows the zeroed default.
  EXPECT_EQ(g_out.bytes.rfind("{\\rtf1\\ansi\\ansicpg0", 0), 0u);
  EXPECT_EQ(g_out.bytes.back(), '}');
}

}  // namespace
