// Tests of the legacy output codes through the output driver over synthetic code streams and
// the fake engine; documents are read back with outside tools (wpd2text, file, LibreOffice).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/page_document.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/document/settings/tests/stand_ins.h"
#include "app/foundation/error_report.h"
#include "app/output/output_driver.h"
#include "app/output/output_run.h"
#include "app/output/tests/fake_engine.h"
#include "app/output/tests/output_test_support.h"

namespace {

using rtftest::FakePage;

using outputtest::run;
using outputtest::slurp;

// Words of a text, whitespace folded.
std::string words(const std::string &text) {
  // A leading UTF-8 byte order mark is cut off because stream extraction doesn't treat it as
  // whitespace, so it would stick to the first word. A text shorter than three bytes compares
  // unequal and is kept whole.
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string w, out;
  while (in >> w) out += (out.empty() ? "" : " ") + w;
  return out;
}

FakePage lines_page(const std::vector<std::string> &lines) { return rtftest::text_zone(0, 0, 3000, 2000, lines); }

// Fixture that sends synthetic pages through save_recognised_text for one output code at a time. A
// test calls start_run first, which sets the code, file and mode, and then page once for each
// page; the first page call already changes the mode, so the order matters.
class LegacyOutputTest : public SettingsTest {
 protected:
  static void SetUpTestSuite() { app_ = outputtest::gui_application(); }

  void SetUp() override {
    SettingsTest::SetUp();
    text_block_ = text_block_new(64);
    output_set_writer_slots(nullptr);
    report_level_reset();
    boxes.clear();
  }

  void TearDown() override {
    global_free(text_block_);
    // page gives the fake engine the address of its argument, often a temporary that is gone when
    // the statement ends, so the pointer is withdrawn between tests.
    fake_engine_serve(nullptr);
    SettingsTest::TearDown();
  }

  // Puts the code into both the settings and the run state and sets the character total to 0, so a
  // later check of the total speaks for this run alone. With append set, even the first page is
  // added to the file that is already there.
  void start_run(int32_t code, const std::string &file, int pages = 1, bool append = false, int language = 1) {
    SettingsRecord *s = current_settings();
    s->output_format_code = code;
    s->language = language;
    s->paragraph_mode = 1;
    s->keep_indentation = 0;
    output_run_state().run_output_code = code;
    output_run_state().output_mode = append ? OUTPUT_MODE_APPEND : OUTPUT_MODE_NEW;
    std::snprintf(output_run_state().output_file_name, sizeof output_run_state().output_file_name, "%s", file.c_str());
    output_run_state().run_char_total = 0;
    stand_in_set_document(pages, 0, 0);
  }

  // Copies the page's 16-bit values into a movable global block, two bytes for each value, and
  // hands its handle to save_recognised_text together with the fixture's text block. The lock is
  // given up before the call. Returns the result of the save.
  int page(const FakePage &p) {
    fake_engine_serve(&p);
    std::vector<uint16_t> s = p.stream();
    GlobalMem h = global_alloc(GLOBAL_MOVABLE, s.size() * 2);
    std::memcpy(global_lock(h), s.data(), s.size() * 2);
    global_unlock(h);
    const int r = save_recognised_text(h, text_block_);
    // From the second page on a run must append; left in new mode, the next page would be saved as
    // the start of a new document.
    output_run_state().output_mode = OUTPUT_MODE_APPEND;
    return r;
  }

  static bool reported(unsigned severity, unsigned code) {
    char detail[32];
    // The report is recognised by the end of its text, both numbers in lower-case hexadecimal:
    // severity 0xc0 and code 0x5441 give ":c0:5441".
    std::snprintf(detail, sizeof detail, ":%x:%x", severity, code);
    for (const ShownBox &b : boxes) {
      if (b.text.size() >= std::strlen(detail) &&
          b.text.compare(b.text.size() - std::strlen(detail), std::string::npos, detail) == 0)
        return true;
    }
    return false;
  }

  // LibreOffice's plain text (UTF-8) of documents, converted in one run.
  std::vector<std::string> converted_texts(const std::vector<std::string> &files) {
    const std::string out = path("converted");
    mkdir(out.c_str(), 0700);
    // LibreOffice keeps its profile under HOME, so the test's own folder is used and the user's
    // profile stays out of it. The names stand in single quotes and must not contain one
    // themselves.
    std::string command = "HOME='" + path("") + "' soffice --headless --convert-to 'txt:Text (encoded):UTF8' --outdir '" + out + "'";
    for (const std::string &f : files) command += " '" + f + "'";
    int status = -1;
    const std::string log = run(command + " 2>&1", &status);
    // The ASSERT macros need a function returning void, so a failed conversion is only recorded
    // here and the texts are still collected.
    EXPECT_EQ(status, 0) << log;
    std::vector<std::string> texts;
    for (const std::string &file : files) {
      // The converter names its result after the input without folder and extension: "ja.rtf" is
      // read back from "ja.txt". Two inputs that differ only in their extension would therefore
      // overwrite each other's text.
      std::string base = file.substr(file.find_last_of('/') + 1);
      base = base.substr(0, base.find_last_of('.'));
      texts.push_back(slurp(out + "/" + base + ".txt"));
    }
    return texts;
  }

  static QGuiApplication *app_;
  GlobalMem text_block_ = nullptr;
};

QGuiApplication *LegacyOutputTest::app_ = nullptr;

// The second line ends in "a-" and the third begins with "way", so a correct join drops both
// hyphen and line break and gives "away".
const std::vector<std::string> kParagraph = {"The quick brown fox jumps over", "the lazy dog and runs far a-",
                                             "way into the deep dark wood."};

TEST_F(LegacyOutputTest, PlainTextJoinsParagraphsAndSeparatesPagesAndCells) {
  const std::string out = path("plain.txt");
  start_run(14, out, 2);
  ASSERT_EQ(page(lines_page(kParagraph)), 0);
  ASSERT_EQ(page(lines_page({"Second page."})), 0);
  // The form feed with its own CR LF stands between the two pages, and none follows the last one.
  EXPECT_EQ(slurp(out),
            "The quick brown fox jumps over the lazy dog and runs far away into the deep dark wood.\r\n"
            "\x0C\r\nSecond page.\r\n");
  EXPECT_GT(output_run_state().run_char_total, 0);
  // Code 19: every zone a column, cells separated by tabs, lines ending in a line feed alone.
  FakePage table;
  table.zone(0, 0, 500, 300, false, 0);
  // Line i of both zones has the same height, 60 * i, so the two columns pair up into two rows.
  for (int i = 0; i < 2; ++i) {
    table.begin_line(0, 60 * i);
    table.text(i == 0 ? "a1" : "a2");
    table.end_line();
  }
  table.zone(1000, 0, 1500, 300, false, 1);
  for (int i = 0; i < 2; ++i) {
    table.begin_line(1000, 60 * i);
    table.text(i == 0 ? "b1" : "1 234,5");
    table.end_line();
  }
  const std::string cells = path("cells.txt");
  start_run(19, cells);
  ASSERT_EQ(page(table), 0);
  // Row 2 takes the second line of each zone, and the numeric cell "1 234,5" loses its space.
  EXPECT_EQ(slurp(cells), "a1\tb1\na2\t1234,5\n");
}

TEST_F(LegacyOutputTest, MemoryWriterFillsTheTextBlockWithCrLfLines) {
  start_run(15, path("unused.txt"), 2);
  ASSERT_EQ(page(lines_page({"first"})), 0);
  ASSERT_EQ(page(lines_page({"second"})), 0);
  EXPECT_EQ(text_block_text(text_block_), "first\r\nsecond\r\n");
  // The block starts with a 32-bit text length; the text begins at byte 8, and a zero byte that
  // the length doesn't count follows it.
  const auto *head = static_cast<const uint8_t *>(global_lock(text_block_));
  uint32_t length;
  std::memcpy(&length, head, 4);
  EXPECT_EQ(head[8 + length], 0);
  global_unlock(text_block_);
  // Code 15 leaves its result in the text block alone, so the file named for the run must not have
  // been created.
  EXPECT_EQ(access(path("unused.txt").c_str(), F_OK), -1);
}

TEST_F(LegacyOutputTest, WordPerfectPagesCarryMarginCodesAndReadBack) {
  const std::string out = path("doc.wp");
  start_run(4, out, 2);
  // The 80-column line sets the margins expected below: columns 10 to 89 (0x0A and 0x59) hold
  // exactly 80 characters.
  const std::string wide(80, 'x');
  ASSERT_EQ(page(lines_page({wide})), 0);
  ASSERT_EQ(page(lines_page({"Words on the", "", "second page", "Caf\xC3\xA9"})), 0);
  const std::string bytes = slurp(out);
  ASSERT_GT(bytes.size(), 14u);
  EXPECT_EQ(bytes.substr(0, 7), std::string("\x9F\xC0\x0A\x4A\x0A\x59\xC0", 7));
  const size_t first_end = bytes.find('\x0C');
  ASSERT_NE(first_end, std::string::npos);
  // The six bytes before the form feed are the opening margin code with its two pairs exchanged,
  // which takes the margins from 10 and 89 back to 10 and 74.
  EXPECT_EQ(bytes.substr(first_end - 6, 7), std::string("\xC0\x0A\x59\x0A\x4A\xC0\x0C", 7));
  // The accented letter is the single byte 0x82, its value in code page 437, between two 0xE1
  // bytes.
  EXPECT_NE(bytes.find("Caf\xE1\x82\xE1"), std::string::npos);
  int status = -1;
  const std::string text = run("wpd2text '" + out + "'", &status);
  ASSERT_EQ(status, 0) << text;
  // 105 characters are the 80 of the wide line, one space and the 24 of "Words on the second
  // page". The accented word after them is left out of this comparison.
  EXPECT_EQ(words(text).substr(0, 105), wide + " Words on the second page") << text;
}

TEST_F(LegacyOutputTest, WordStarRecordsAreFilledAndTheFillOverwritten) {
  const std::string out = path("doc.ws");
  start_run(5, out, 2);
  ASSERT_EQ(page(lines_page({"One line"})), 0);
  const std::string first = slurp(out);
  ASSERT_EQ(first.size() % 128, 0u);
  // The first 0x1A marks the end of the text; the rest of the 128-byte record is fill, and the
  // next page has to start exactly here.
  const size_t fill = first.find('\x1A');
  ASSERT_NE(fill, std::string::npos);
  ASSERT_EQ(page(lines_page({"Two line"})), 0);
  const std::string both = slurp(out);
  EXPECT_EQ(both.size() % 128, 0u);
  EXPECT_EQ(both.substr(0, fill), first.substr(0, fill));
  // The second page starts at the fill; the last letters of its paragraph's words carry bit 7.
  EXPECT_EQ(both.substr(fill, 11), "Tw\xEF lin\xE5 \x0D\x0A");
  // Once the fill begins again after the second page, nothing but fill may follow up to the end of
  // the file.
  EXPECT_EQ(both.find_first_not_of('\x1A', both.find('\x1A')), std::string::npos);
}

TEST_F(LegacyOutputTest, WordForDosDocumentsReadBackAndForeignOnesAreLeftAlone) {
  const std::string out = path("doc.doc");
  start_run(2, out, 2);
  ASSERT_EQ(page(lines_page({"Alpha beta gamma.", "", "Delta epsilon."})), 0);
  ASSERT_EQ(page(lines_page({"Zeta eta theta."})), 0);
  const std::string bytes = slurp(out);
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x31\xBE\x00\x00\x00\xAB", 6));
  EXPECT_EQ(bytes.size() % 128, 0u);
  int status = -1;
  const std::string kind = run("file -b '" + out + "'", &status);
  EXPECT_NE(kind.find("Word"), std::string::npos) << kind;
  EXPECT_NE(kind.find("DOS"), std::string::npos) << kind;
  EXPECT_EQ(words(converted_texts({out})[0]), "Alpha beta gamma. Delta epsilon. Zeta eta theta.");

  // A document with a font table (the page numbers differ): reported, unchanged, counts 0.
  std::string foreign = bytes;
  // Byte 20 is the low byte of a 16-bit page number in the header. Raising it by one makes the
  // header claim a font table that the writer didn't make.
  foreign[20] = static_cast<char>(foreign[20] + 1);
  const std::string other = path("fonts.doc");
  std::ofstream(other, std::ios::binary) << foreign;
  start_run(2, other, 1, true);
  // The save still returns 0 for the refused document; the refusal shows only in the report, the
  // unchanged file and the character total of 0.
  ASSERT_EQ(page(lines_page({"More"})), 0);
  EXPECT_TRUE(reported(0xc0, 0x5441));
  EXPECT_EQ(slurp(other), foreign);
  EXPECT_EQ(output_run_state().run_char_total, 0);
}

TEST_F(LegacyOutputTest, MultiMateAndDcaDocumentsKeepTheirStructure) {
  // The name has 25 letters, more than the header keeps: it holds the first 20, with a zero byte
  // at offset 20.
  const std::string name = path("abcdefghijklmnopqrstuvwxy.mm");
  start_run(3, name, 2);
  ASSERT_EQ(page(lines_page({"Page one text."})), 0);
  ASSERT_EQ(page(lines_page({"Page two text."})), 0);
  const std::string mm = slurp(name);
  ASSERT_EQ(mm.size() % 512, 0u);
  EXPECT_EQ(mm.substr(0, 20), "abcdefghijklmnopqrst");
  EXPECT_EQ(mm[20], '\0');
  EXPECT_EQ(static_cast<uint8_t>(mm[508]), 2);  // two pages
  // Two blocks come before the text, and each short page takes one block of its own: 2 + 2 = 4.
  EXPECT_EQ(mm.size(), 4u * 512);

  // DCA: pages go in front of the end fields; a 76-column line is refused with a warning.
  const std::string dca = path("doc.rft");
  start_run(7, dca, 2);
  ASSERT_EQ(page(lines_page({"First page."})), 0);
  ASSERT_EQ(page(lines_page({"Second page."})), 0);
  const std::string two = slurp(dca);
  // The tail is two fields, each led by a 16-bit length, high byte first, that counts itself: 5
  // bytes and then 6, together 11. Finding them last shows that the second page went in before
  // them.
  EXPECT_EQ(two.substr(two.size() - 11), std::string("\x00\x05\xE1\x06\x00\x00\x06\xE8\x07\x00\x0C", 11));
  // An 11-byte field whose visible part ends in F0 F0 F0 F2, the EBCDIC digits "0002" of the
  // second page.
  EXPECT_NE(two.find(std::string("\x00\x0B\xE1\x04\x00\xF0\xF0\xF0\xF2", 9)), std::string::npos);
  boxes.clear();
  report_level_reset();
  start_run(7, dca, 1, true);
  ASSERT_EQ(page(lines_page({std::string(76, 'w')})), 0);
  EXPECT_TRUE(reported(0x40, 0x3725));
  EXPECT_EQ(slurp(dca), two);
}

TEST_F(LegacyOutputTest, WordStar2000AndDisplayWriteStartFromTheirHeaders) {
  const std::string ws = path("doc.ws2");
  start_run(6, ws, 1);
  ASSERT_EQ(page(lines_page({"Some text"})), 0);
  const std::string w = slurp(ws);
  ASSERT_GT(w.size(), 315u);
  EXPECT_EQ(w.substr(0, 8), std::string("\x7F\x20WS2000", 8));
  EXPECT_EQ(w.substr(312, 3), "\x7F\x76\x7F");
  EXPECT_EQ(w.substr(315, 6), "\x7F\x62\x31\x30\x62\x7F");
  // The search starts at 315, behind the header, so a match inside the header can't count.
  EXPECT_EQ(w.find("\x7F\x5B", 315), std::string::npos);  // a width of 60: no ruler change
  EXPECT_NE(w.find("Some text \n"), std::string::npos);  // the paragraph's soft return made hard

  const std::string dw = path("doc.dw");
  start_run(1, dw, 12);
  for (int i = 1; i <= 12; ++i) ASSERT_EQ(page(lines_page({"Page " + std::to_string(i)})), 0) << i;
  const std::string d = slurp(dw);
  // Five blocks of 512 bytes come before the pages, and each of these short pages fills one block.
  // The twelfth page is thus block 5 + 11 = 16, the number its own byte 1 must hold.
  ASSERT_EQ(d.size(), (5u + 12u) * 512);
  const size_t twelfth = (5 + 11) * 512;
  // The page number appears in two forms: as the EBCDIC digits "012" here and as the packed
  // decimal byte 0x12 further on.
  EXPECT_EQ(d.substr(twelfth + 8, 3), "\xF0\xF1\xF2");
  EXPECT_EQ(static_cast<uint8_t>(d[twelfth + 43]), 0x12);
  EXPECT_EQ(static_cast<uint8_t>(d[twelfth + 1]), 16);
  // Block 0: four format entries, twelve page entries, the last entry.
  EXPECT_EQ(static_cast<uint8_t>(d[85]), 16);
  // Entries are 7 bytes long and start at byte 89. Numbered from 0, entries 0 to 3 are formats, 4
  // to 15 the pages and 16 the last one, so page 12 is entry 15.
  EXPECT_EQ(static_cast<uint8_t>(d[89 + 16 * 7 + 4]), 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(d[89 + 15 * 7 + 5]), 0x12);
}

TEST_F(LegacyOutputTest, CjkAndHebrewRtfReadBackInLibreOffice) {
  struct Case {
    int language;
    const char *file, *text, *code_page;
  } cases[] = {
      {37, "ja.rtf", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE6\x9B\xB8 A1", "932"},
      {56, "zh.rtf", "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95 B2", "936"},
      {57, "tw.rtf", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87 C3", "950"},
      {55, "ko.rtf", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 D4", "949"},
  };
  std::vector<std::string> files;
  for (const Case &c : cases) {
    const std::string out = path(c.file);
    start_run(26, out, 2, false, c.language);
    ASSERT_EQ(page(lines_page({c.text})), 0) << c.file;
    ASSERT_EQ(page(lines_page({"A"})), 0) << c.file;
    const std::string rtf = slurp(out);
    // Searching backwards from position 0 can match only at the start of the file, which makes
    // this a test of the prefix.
    EXPECT_EQ(rtf.rfind(std::string("{\\rtf1\\ansi\\ansicpg") + c.code_page + "\\deftab720", 0), 0u) << c.file;
    EXPECT_NE(rtf.find("\\page\\sect\\pard\\fs20 { \\par}\\pard\\'41\\par }"), std::string::npos) << rtf;
    EXPECT_GT(output_run_state().run_char_total, 0);
    files.push_back(out);
  }
  // Hebrew: byte input, the values already in the code page.
  const std::string hebrew = path("he.rtf");
  start_run(26, hebrew, 1, false, 79);
  const std::vector<uint16_t> values = {0xF9, 0xEC, 0xE5, 0xED, 0x20, 0xF2, 0xE5, 0xEC, 0xED};
  // The stream opens with the number of values written twice, here 9 and 9, followed by the values
  // themselves.
  std::vector<uint16_t> stream = {static_cast<uint16_t>(values.size()), static_cast<uint16_t>(values.size())};
  stream.insert(stream.end(), values.begin(), values.end());
  GlobalMem h = global_alloc(GLOBAL_MOVABLE, stream.size() * 2);
  std::memcpy(global_lock(h), stream.data(), stream.size() * 2);
  global_unlock(h);
  ASSERT_EQ(save_recognised_text(h, text_block_), 0);
  files.push_back(hebrew);

  const std::vector<std::string> texts = converted_texts(files);
  // The " A" is the second page of each file. The texts come back in the order of the files, so
  // index i fits cases[i] and the Hebrew document is number 4.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(words(texts[i]), std::string(cases[i].text) + " A") << files[i];
  // Each Hebrew letter moves from its code page value to Unicode by adding 0x4F0: 0xF9 becomes
  // U+05E9. The letters keep the order of the input.
  EXPECT_EQ(words(texts[4]), "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D");
}

}  // namespace
