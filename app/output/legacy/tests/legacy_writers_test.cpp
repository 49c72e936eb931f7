// Tests of the legacy document and line writers called directly with formatted pages written as
// ASCII: the structures they build and the existing documents they refuse.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/document/settings/tests/settings_test_support.h"
#include "app/foundation/error_report.h"
#include "app/output/legacy/legacy_writers.h"
#include "app/output/legacy/tests/legacy_test_support.h"
#include "app/output/output_code_tables.h"
#include "platform/win32/temp_files.h"
#include "tests/support/test_files.h"

namespace {

using namespace legacytest;

using Writer = int (*)(uint8_t *, uint8_t *, void *, uint8_t, const uint8_t *, int, GlobalMem);

// Fixture that calls a header function and a writer directly on an open file, with no output
// driver between them. Its character table is loaded anew for each test and handed to the writers.
class LegacyWritersTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    ASSERT_NE(load_writer_char_table(table_, WRITER_TABLE_ANSI, 0), nullptr);
    report_level_reset();
    boxes.clear();
  }

  static std::string slurp(const std::string &file) { return quillora_test::slurp(file); }

  // Runs header (may be null) and writer over a file holding `before`; the writer's result.
  int write(const std::string &file, Writer writer, const Bytes &text,
            int (*header)(void *, const char *) = nullptr) {
    // An existing file is opened without truncating it, because the writers must see the document
    // they append to or refuse. Only when that fails is a new, empty file created.
    FILE *f = std::fopen(file.c_str(), "r+b");
    if (f == nullptr) f = std::fopen(file.c_str(), "w+b");
    // A value apart from the writers' 0 and -1, so a file that couldn't be opened isn't mistaken
    // for a refusal.
    if (f == nullptr) return -99;
    Bytes formatted = block(text);
    Bytes work = buffer(20000);
    int r = 0;
    if (header != nullptr) r = header(f, file.c_str());
    // The writer runs only after the header function has accepted the file; otherwise the header's
    // own result is returned.
    if (r == 0) r = writer(formatted.data(), work.data(), f, '~', table_, 1, nullptr);
    std::fclose(f);
    return r;
  }

  static bool reported(unsigned code) {
    char detail[32];
    // Only the code at the end of the text is compared, so a report of whatever severity matches.
    std::snprintf(detail, sizeof detail, ":%x", code);
    for (const ShownBox &b : boxes) {
      if (b.text.size() >= std::strlen(detail) &&
          b.text.compare(b.text.size() - std::strlen(detail), std::string::npos, detail) == 0)
        return true;
    }
    return false;
  }

  uint8_t table_[WRITER_TABLE_SIZE];
};

// Reads a 16-bit value, low byte first. The casts keep bytes of 0x80 and more from being
// sign-extended: 0x90 0x00 gives 144. The caller makes sure that at + 1 lies inside the string.
unsigned le16(const std::string &s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}

TEST_F(LegacyWritersTest, WordForDosRunsPagesAndAppendedPages) {
  const std::string file = path("runs.doc");
  // Two paragraphs: two paragraph runs, one character run with the default properties.
  const Bytes page = esc(40, 60) + esc(7) + pseudo_of("One two\n") + esc(7) + esc(8) + esc(32, 4) +
                     pseudo_of("Three\n") + esc(8);
  ASSERT_EQ(write(file, write_body_word_dos, page, write_header_fmt2), 0);
  std::string doc = slurp(file);
  ASSERT_EQ(doc.size() % 128, 0u);
  const uint32_t fc = le16(doc, 14);
  // The text follows the 128-byte header: "One two" and "Three" with two bytes of line end each
  // make 9 + 7, so it ends at 144.
  EXPECT_EQ(fc, 128u + 9 + 7);
  // Rounds the text end up to a whole 128-byte page: (144 + 127) / 128 = 2. Character properties
  // are then on page 2, paragraph properties on page 3 and the font table on page 4.
  const unsigned char_page = (fc + 127) / 128;
  const unsigned para_page = le16(doc, 18);
  EXPECT_EQ(para_page, char_page + 1);
  const std::string chp = doc.substr(128 * char_page, 128);
  const std::string pap = doc.substr(128 * para_page, 128);
  // The last byte of a property page counts its runs. Runs are 6 bytes each from byte 4, a 4-byte
  // position and a 2-byte offset, so the offsets stand at 8 and 14. An offset of 0xFFFF means
  // default properties.
  EXPECT_EQ(static_cast<uint8_t>(chp[127]), 1);
  EXPECT_EQ(le16(chp, 8), 0xFFFFu);
  EXPECT_EQ(static_cast<uint8_t>(pap[127]), 2);
  // The second paragraph is ragged with a left indent of 4 x 144 twips: 8 differing bytes.
  const unsigned offset = le16(pap, 14);
  ASSERT_NE(offset, 0xFFFFu);
  // Offsets count from byte 4 of the page and lead to a length byte, with the differing property
  // bytes behind it.
  EXPECT_EQ(static_cast<uint8_t>(pap[4 + offset]), 8);
  EXPECT_EQ(le16(pap, 4 + offset + 1 + 6), 4u * 144);
  EXPECT_EQ(le16(doc, 20), para_page + 1);  // the font table page follows
  // A second page: a form feed at the old text end, the page numbers moved on.
  ASSERT_EQ(write(file, write_body_word_dos, esc(40, 60) + pseudo_of("Four\n"), write_header_fmt2), 0);
  doc = slurp(file);
  EXPECT_EQ(doc[fc], '\x0C');
  // The form feed takes one byte and "Four" with its line end six, so the text end moves from 144
  // to 151.
  EXPECT_EQ(le16(doc, 14), fc + 1 + 6);
  // The scratch files of the private temporary folder are gone.
  DIR *folder = opendir(temp_folder());
  ASSERT_NE(folder, nullptr);
  int scratch = 0;
  while (const dirent *e = readdir(folder)) scratch += std::strncmp(e->d_name, "vel", 3) == 0;
  closedir(folder);
  EXPECT_EQ(scratch, 0);
}

// Each case must fail with -1, report its own code and leave the file byte for byte as it was.
// Where the header function is null, the writer meets the damaged file first and its own check is
// the one tested.
TEST_F(LegacyWritersTest, DamagedDocumentsAreRefusedAndLeftAsTheyWere) {
  struct Case {
    const char *name;
    Writer writer;
    int (*header)(void *, const char *);
    std::string bytes;
    unsigned code;
  } cases[] = {
      {"short.doc", write_body_word_dos, write_header_fmt2, std::string(100, 'x'), 0x5440},
      {"foreign.doc", write_body_word_dos, write_header_fmt2, std::string(256, '\0'), 0x3402},
      {"odd.mm", write_body_multimate, write_header_multimate, std::string(700, '\0'), 0x5542},
      {"table.mm", write_body_multimate, nullptr, std::string(1024, '\x07'), 0x3505},
      {"odd.dw", write_body_displaywrite, write_header_displaywrite, std::string(513, '\0'), 0x5643},
      {"nodir.dw", write_body_displaywrite, nullptr, std::string(512, '\0'), 0x3621},
      {"short.rft", write_body_dca, nullptr, std::string(50, '\0'), 0x3740},
      {"first.rft", write_body_dca, nullptr, std::string(100, '\x01'), 0x3741},
      {"odd.ws", write_line_wordstar, nullptr, std::string(130, 'x'), 0x3140},
  };
  // A DCA document whose fields run past its end.
  std::string walk(100, '\0');
  // The first field is sound: length 5, covering bytes 0 to 4. The next length, at bytes 5 and 6,
  // is 0x7F7F or 32639, far beyond the 100 bytes of the file.
  walk[1] = 5;
  walk[2] = '\xE1';
  walk[3] = 0x03;
  walk[5] = '\x7F';
  walk[6] = '\x7F';
  for (Case &c : cases) {
    const std::string file = path(c.name);
    std::ofstream(file, std::ios::binary) << c.bytes;
    report_level_reset();
    boxes.clear();
    EXPECT_EQ(write(file, c.writer, esc(40, 60) + pseudo_of("Text\n"), c.header), -1) << c.name;
    EXPECT_TRUE(reported(c.code)) << c.name;
    EXPECT_EQ(slurp(file), c.bytes) << c.name;
  }
  const std::string file = path("walk.rft");
  std::ofstream(file, std::ios::binary) << walk;
  EXPECT_EQ(write(file, write_body_dca, esc(40, 60) + pseudo_of("Text\n")), -1);
  EXPECT_TRUE(reported(0x3743));
  EXPECT_EQ(slurp(file), walk);
}

TEST_F(LegacyWritersTest, ExistingDocumentChecksAcceptWhatTheWritersMake) {
  struct Case {
    int code;
    const char *name;
    Writer writer;
    int (*header)(void *, const char *);
  } cases[] = {{1, "a.dw", write_body_displaywrite, write_header_displaywrite},
               {2, "a.doc", write_body_word_dos, write_header_fmt2},
               {3, "a.mm", write_body_multimate, write_header_multimate},
               {7, "a.rft", write_body_dca, write_header_dca}};
  for (const Case &c : cases) {
    const std::string file = path(c.name);
    std::string first;
    // The first round makes the document from an empty file; the second runs the same header
    // function and writer over the result. The check must accept the document after both.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(write(file, c.writer, esc(40, 60) + pseudo_of("Page text\n"), c.header), 0) << c.name;
      const std::string doc = slurp(file);
      EXPECT_EQ(legacy_check_existing(c.code, reinterpret_cast<const uint8_t *>(doc.data()), doc.size()), 0)
          << c.name;
      if (i == 0) first = doc;
    }
    // An appended DCA page leaves the document's 89 header bytes as they were.
    if (c.code == 7) {
      EXPECT_EQ(slurp(file).substr(0, 89), first.substr(0, 89));
    }
  }
}

TEST_F(LegacyWritersTest, LongMultiMatePageContinuesInASecondChain) {
  const std::string file = path("long.mm");
  std::string text;
  // 200 lines of 47 characters are 9400, more than the 6144 bytes of twelve 512-byte blocks but
  // less than two such chains hold.
  for (int i = 0; i < 200; ++i) text += "A line of about fifty characters for the page.\n";
  ASSERT_EQ(write(file, write_body_multimate, esc(40, 60) + pseudo_of(text), write_header_multimate), 0);
  const std::string doc = slurp(file);
  ASSERT_EQ(doc.size() % 512, 0u);
  EXPECT_EQ(le16(doc, 508), 2u);  // two page chains
  // Block 1 holds the first block number of each chain, one byte each. The first chain starts at
  // block 2 and fills twelve, 2 to 13, so the second starts at 14.
  const uint8_t second = static_cast<uint8_t>(doc[513]);
  EXPECT_EQ(second, 2 + 12);
  const std::string start = doc.substr(512 * second + 2, 3);
  EXPECT_EQ(start, "\xFF\x03\xB3");
  // The twelfth block of the first chain ends it (next block 1).
  EXPECT_EQ(static_cast<uint8_t>(doc[512 * 13]), 1);
}

TEST_F(LegacyWritersTest, WordStarMarksJustifiedLinesAndWordStar2000KeepsItsRulerBounded) {
  const std::string ws = path("j.ws");
  const Bytes page = esc(40, 60) + esc(7) + pseudo_of("ab cd\nef gh\n") + esc(7);
  ASSERT_EQ(write(ws, write_line_wordstar, page), 0);
  const std::string w = slurp(ws);
  // The last letter of each word carries bit 7, so "b" 0x62 becomes 0xE2. The line end inside the
  // paragraph is the soft 0x8D, the one that closes it a plain 0x0D.
  EXPECT_EQ(w.substr(0, 8), "a\xE2 c\xE4 \x8D\x0A");
  EXPECT_EQ(w.substr(8, 8), "e\xE6 g\xE8 \x0D\x0A");

  const std::string ws2 = path("r.ws2");
  // A right margin of 240 leaves room for 47 stops at columns 6, 11, 16 and so on, more than the
  // ruler can store.
  ASSERT_EQ(write(ws2, write_line_ws2000, esc(40, 60) + esc(33, 240) + pseudo_of("x\n")), 0);
  const std::string r = slurp(ws2);
  const size_t change = r.find("\x7F\x5B\x01\x41");
  ASSERT_NE(change, std::string::npos);
  // The new ruler (after the old one's 66 bytes): right margin 240, 31 stops, the fill, 0x5B 0x7F.
  const std::string ruler = r.substr(change + 66, 66);
  EXPECT_EQ(static_cast<uint8_t>(ruler[1]), 240);
  // Stop 30 is the last of 31 two-byte entries from byte 2, with its column in the second byte: 6
  // + 150 = 156. The entries end at byte 63, right before the closing pair.
  EXPECT_EQ(static_cast<uint8_t>(ruler[2 + 2 * 30 + 1]), 6 + 5 * 30);
  EXPECT_EQ(ruler.substr(64, 2), "\x5B\x7F");
}

}  // namespace
