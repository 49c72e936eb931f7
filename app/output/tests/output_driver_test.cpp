// Tests of the output driver and delivery over synthetic code streams and the fake engine: the
// outputs are read back with outside tools (iconv, Python's csv module).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/document/page_document.h"
#include "app/document/recognition/addons.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/document/settings/tests/stand_ins.h"
#include "app/foundation/languages.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/output/output_delivery.h"
#include "app/output/output_driver.h"
#include "app/output/output_code_tables.h"
#include "app/output/output_run.h"
#include "app/output/text_forms.h"
#include "app/remote/remote_control.h"
#include "app/remote/status_file.h"
#include "app/output/tests/fake_engine.h"
#include "app/output/tests/output_test_support.h"
#include "platform/clipboard/clipboard.h"
#include "platform/win32/profile.h"

namespace {

using rtftest::FakePage;

using outputtest::run;
using outputtest::slurp;

// The handle is returned unlocked. pseudo_of frees the block it makes here itself, while page and
// page_bytes pass theirs straight to save_recognised_text and never free it.
GlobalMem block_of(const std::vector<uint16_t> &stream) {
  GlobalMem h = global_alloc(GLOBAL_MOVABLE, stream.size() * 2);
  std::memcpy(global_lock(h), stream.data(), stream.size() * 2);
  global_unlock(h);
  return h;
}

// A stream block of 8-bit text (the add-ons' output): {count, count, bytes}.
GlobalMem byte_block(const std::string &bytes) {
  // Bytes are packed two to a word and an odd length is rounded up: 3 bytes need 2 words, so the
  // vector holds 4 words with the two counts, and the last byte stays zero.
  std::vector<uint16_t> s(2 + (bytes.size() + 1) / 2, 0);
  // Both counts are in 16-bit words, not bytes, so a reader of this block can't tell the padding
  // byte of an odd text from the count alone.
  s[0] = s[1] = static_cast<uint16_t>((bytes.size() + 1) / 2);
  std::memcpy(s.data() + 2, bytes.data(), bytes.size());
  return block_of(s);
}

// A page of text lines in one zone.
FakePage text_page(const std::vector<std::string> &lines) { return rtftest::text_zone(0, 0, 3000, 2000, lines); }

// A table line: cells at the given columns.
FakePage table_page(const std::vector<std::pair<int, std::string>> &cells, const std::string &after = "") {
  FakePage p;
  p.zone(0, 0, 3000, 300);
  p.begin_line(0, 0);
  for (const auto &[column, text] : cells) {
    // A cell is the word 0xA701, then its column number, then its text. Column numbers may jump:
    // columns 0, 2 and 3 read back as four fields with an empty second one in the delimited test.
    p.word(0xA701);
    p.word(static_cast<uint16_t>(column));
    p.text(text);
  }
  p.end_line();
  if (!after.empty()) {
    // This line lies at y 60, inside the zone that ends at 300, so the text follows the table line
    // without a zone start between them.
    p.begin_line(0, 60);
    p.text(after);
    p.end_line();
  }
  return p;
}

// A test calls start_run, then page or page_bytes once for each page, then deliver_output where
// delivery matters. The calls are tied together by the global settings and run state and by
// text_block_, so their order counts: start_run chooses new mode, the first page switches to
// append mode, and delivery uses what the pages left behind.
class OutputDriverTest : public SettingsTest {
 protected:
  // OfficeDeliveryTest inherits this, so gui_application is called again for that suite in the
  // same process. Qt allows one application object at a time, so the second call can't simply make
  // another.
  static void SetUpTestSuite() { app_ = outputtest::gui_application(); }

  void SetUp() override {
    SettingsTest::SetUp();
    out_ = path("out.txt");
    text_block_ = text_block_new(64);
    // Some tests install their own slots and don't put the old ones back, so each test starts by
    // resetting them.
    output_set_writer_slots(nullptr);
    setenv("QUILLORA_SOFFICE", "none", 1);  // no office program unless a test brings its own
  }

  void TearDown() override {
    global_free(text_block_);
    // The served page is usually a local of the test body and is already destroyed when TearDown
    // runs, so the engine must stop pointing at it.
    fake_engine_serve(nullptr);
    SettingsTest::TearDown();
  }

  // Starts a run as the page road does at page 0.
  void start_run(int32_t code, int language, const std::string &file, int pages = 1) {
    SettingsRecord *s = current_settings();
    s->output_format_code = code;
    s->language = language;
    s->paragraph_mode = 1;
    // Two file names are in play: output_file is the destination and is set to out_ here, while
    // output_file_name is the file the pages are written to. A test that wants another destination
    // must change output_file after start_run, or it is overwritten here.
    std::snprintf(s->output_file, sizeof s->output_file, "%s", out_.c_str());
    output_run_state().run_output_code = code;
    // New mode makes the first page empty an existing file; page then switches to append mode so
    // that later pages add to it.
    output_run_state().output_mode = OUTPUT_MODE_NEW;
    std::snprintf(output_run_state().output_file_name, sizeof output_run_state().output_file_name, "%s", file.c_str());
    output_run_state().run_char_total = 0;
    output_run_begin();
    stand_in_set_document(pages, 0, 0);
  }

  // Serves the page, saves its stream, and then moves the run on to append mode whatever the
  // result was. The caller gets the result of save_recognised_text: 0 also for a failed write, -1
  // when the file can't be opened.
  int page(const FakePage &p) {
    // The engine's page and the stream block must come from the same p, so this is set before the
    // save starts.
    fake_engine_serve(&p);
    const int r = save_recognised_text(block_of(p.stream()), text_block_);
    output_run_state().output_mode = OUTPUT_MODE_APPEND;
    return r;
  }

  // The block holds the text itself, so no page is served to the engine here. As in page, the mode
  // goes to append afterwards.
  int page_bytes(const std::string &bytes) {
    const int r = save_recognised_text(byte_block(bytes), text_block_);
    output_run_state().output_mode = OUTPUT_MODE_APPEND;
    return r;
  }

  // Converting with iconv also checks the bytes: a sequence that is invalid in the named code page
  // gives a nonzero exit status, which the tests compare with 0.
  std::string utf8_of(const std::string &file, const char *code_page, int *status) {
    return run("iconv -f " + std::string(code_page) + " -t UTF-8 '" + file + "'", status);
  }

  static QGuiApplication *app_;
  std::string out_;
  // Made in SetUp and freed in TearDown. A test that replaces it must free the old block first, as
  // the clipboard test does.
  GlobalMem text_block_ = nullptr;
};

QGuiApplication *OutputDriverTest::app_ = nullptr;

TEST_F(OutputDriverTest, UnicodeTextHasOneMarkCleanLineEndsMendedWordsRejectsAndTabs) {
  start_run(52, 1, out_, 2);
  FakePage first = text_page({"The quick brown fox jum-", "ped over the lazy dog."});
  ASSERT_EQ(page(first), 0);
  FakePage second = rtftest::columns({{"a1", "b1", "c1", "d1", "e1", "f1"},
                                      {"a2", "b2", "c2", "d2", "e2", "f2"},
                                      {"a3", "b3", "c3", "d3", "e3", "f3"}},
                                     {0, 400, 800, 1200, 1600, 2000});
  // A second zone on the same page, which shows up in the expected text as an empty line before
  // the x. The change from the first page to the second adds no such line.
  second.zone(0, 400, 3000, 500);
  second.begin_line(0, 400);
  second.text("x");
  // This word and the character with code 31 after it both stand for something unreadable, and the
  // expected line ends in two tildes, "x~~".
  second.word(0x81FF);
  second.character({31}, 20);
  second.end_line();
  ASSERT_EQ(page(second), 0);
  EXPECT_GT(output_run_state().run_char_total, 0);

  const std::string bytes = slurp(out_);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // The search goes byte by byte, not by 16-bit units. The text is plain ASCII, whose high bytes
  // are zero, so nothing but a second mark could match.
  EXPECT_EQ(bytes.find("\xFF\xFE", 2), std::string::npos);  // no second mark
  int status = -1;
  // Naming the byte order makes iconv keep the mark as a character, so the expected UTF-8 text
  // starts with EF BB BF.
  const std::string text = utf8_of(out_, "UTF-16LE", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(text, "\xEF\xBB\xBF" "The quick brown fox jumped over the lazy dog.\r\n"
                  "a1\tb1\tc1\td1\te1\tf1\r\na2\tb2\tc2\td2\te2\tf2\r\na3\tb3\tc3\td3\te3\tf3\r\n"
                  "\r\nx~~\r\n");
}

// An Arabic page as the add-on leaves it: {count, padding, entries}, each text a C-heap block.
GlobalMem arabic_table(const std::vector<std::string> &texts) {
  // The entries start at byte 8: 4 bytes of count and 4 of padding, which keeps the pointers in
  // the entries aligned. One entry more than there are texts is reserved for the graphic window.
  GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8 + (texts.size() + 1) * sizeof(AddonResultEntry));
  auto *bytes = static_cast<uint8_t *>(global_lock(block));
  // The count includes the graphic window, so two texts give 3.
  const uint32_t n = static_cast<uint32_t>(texts.size() + 1);
  std::memcpy(bytes, &n, 4);
  auto *entries = reinterpret_cast<AddonResultEntry *>(bytes + 8);
  for (size_t k = 0; k < texts.size(); ++k) {
    char *text = static_cast<char *>(std::malloc(texts[k].size() + 1));
    // The terminating zero is copied too, but the length stored in the entry leaves it out:
    // "\xC7z\r\n" takes 5 bytes and is entered as 4.
    std::memcpy(text, texts[k].c_str(), texts[k].size() + 1);
    entries[k] = {static_cast<int32_t>(k), 0, 0, 0, 10, 10, text, static_cast<intptr_t>(texts[k].size())};
  }
  entries[texts.size()] = {9, 1, 0, 0, 10, 10, nullptr, 0};  // a graphic window: no text
  global_unlock(block);
  return block;
}

// Byte 0xE0 becomes U+05D0 through the Hebrew page and 0xC7 becomes U+0627 through the Arabic one.
// In the Arabic case the first text ends in CR LF and the second in nothing, yet both come out
// with a single line feed.
TEST_F(OutputDriverTest, UnicodeTextOfHebrewAndArabicBytesGoesThroughTheirCodePages) {
  struct Case { int language; std::string bytes, utf8; } cases[] = {
      {79, "\xE0\x0A", "\xD7\x90\n"},     // alef, line feed passes
      {58, "", "\xD8\xA7z\n\xD8\xA8\n"},  // the windows' texts, each ending in a line feed
  };
  for (const Case &c : cases) {
    start_run(52, c.language, out_);
    // This call bypasses page_bytes, so the mode stays at new; that does no harm, because
    // start_run sets it again for a further case.
    if (c.language == 58) ASSERT_EQ(save_recognised_text(arabic_table({"\xC7z\r\n", "\xC8"}), text_block_), 0);
    else ASSERT_EQ(page_bytes(c.bytes), 0);
    int status = -1;
    EXPECT_EQ(utf8_of(out_, "UTF-16LE", &status), "\xEF\xBB\xBF" + c.utf8) << c.language;
    EXPECT_EQ(status, 0);
  }
}

// The same format code 27 is written in the code page of the language. The Japanese case also
// differs in layout: an empty line follows each of its two pages, while the Western and Russian
// texts have a single line end.
TEST_F(OutputDriverTest, CodePageTextFollowsTheLanguage) {
  struct Case {
    int language;
    const char *code_page;
    std::vector<std::string> pages;
    std::string expected;
  } cases[] = {
      {1, "CP1252", {"Price 5\xE2\x82\xAC caf\xC3\xA9."}, "Price 5\xE2\x82\xAC caf\xC3\xA9.\r\n"},
      {36, "CP1251", {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC"},
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC\r\n"},
      {37, "CP932", {"\xE3\x81\x82\xE3\x81\x84", "\xE6\x97\xA5"},
       "\xE3\x81\x82\xE3\x81\x84\r\n\r\n\xE6\x97\xA5\r\n\r\n"},
  };
  for (const Case &c : cases) {
    start_run(27, c.language, out_, static_cast<int>(c.pages.size()));
    // Each string is a page of its own with one line, which is why start_run is given the number
    // of strings as the page count.
    for (const std::string &line : c.pages) ASSERT_EQ(page(text_page({line})), 0);
    int status = -1;
    EXPECT_EQ(utf8_of(out_, c.code_page, &status), c.expected) << c.language;
    EXPECT_EQ(status, 0) << c.language;
  }
  // The euro is 0x80 in the Western page and 0x88 in the Cyrillic one.
  start_run(27, 1, out_);
  page(text_page({"\xE2\x82\xAC"}));
  EXPECT_EQ(slurp(out_), "\x80\r\n");
  start_run(27, 36, out_);
  page(text_page({"\xE2\x82\xAC"}));
  EXPECT_EQ(slurp(out_), "\x88\r\n");
}

TEST_F(OutputDriverTest, DelimitedFilesReadBackWithPythonsCsvModule) {
  // The tab is spelled as a backslash and a t because it is pasted into Python source, where
  // Python turns it into the real character.
  struct Case { int32_t code; const char *delimiter; } cases[] = {{47, ";"}, {48, "\\t"}};
  for (const Case &c : cases) {
    start_run(c.code, 1, out_, 2);
    ASSERT_EQ(page(table_page({{0, "a"}, {2, "b;c"}, {3, "q\"x"}}, "Plain; line")), 0);
    // Cells of one character, among them the delimiter and the quote themselves, are the hard case
    // for quoting, so they get a page of their own.
    ASSERT_EQ(page(table_page({{0, "n"}, {1, ";"}, {2, "\""}})), 0);
    // The script first checks that each line feed has a carriage return before it, by comparing
    // the two counts. It opens the file with newline='' so that Python leaves the line ends for
    // the csv module.
    const std::string script =
        "import csv,sys\n"
        "raw=open(sys.argv[1],'rb').read()\n"
        "assert b'\\r\\n' in raw and raw.count(b'\\n')==raw.count(b'\\r\\n'), raw\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='cp1252'),delimiter='" +
        std::string(c.delimiter) + "'))\n"
        "print(repr(rows))\n";
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(path("read.py")) << script;
    int status = -1;
    const std::string rows = run("python3 '" + path("read.py") + "' '" + out_ + "'", &status);
    ASSERT_EQ(status, 0) << rows;
    if (c.code == 47) {
      EXPECT_EQ(rows, "[['a', '', 'b;c', 'q\"x'], ['Plain; line'], ['n', ';', '\"']]\n");
    } else {
      // TAB: a single-character cell is never quoted; its '"' stays doubled.
      EXPECT_EQ(rows.substr(0, 41), "[['a', '', 'b;c', 'q\"x'], ['Plain; line']") << rows;
    }
  }
}

TEST_F(OutputDriverTest, EmptyStreamsLeaveTheFileAndModesKeepOrEmptyIt) {
  std::ofstream(out_, std::ios::binary) << "kept\r\n";
  start_run(27, 1, out_);
  const std::vector<uint16_t> empty = {0, 0};
  // The counter is not reset here, so the test compares it with its earlier value. An empty stream
  // must still free the engine's page once, although the call returns -1.
  const int before = fake_engine_free_calls();
  EXPECT_EQ(save_recognised_text(block_of(empty), text_block_), -1);
  EXPECT_EQ(fake_engine_free_calls(), before + 1);
  EXPECT_EQ(slurp(out_), "kept\r\n");
  // Append mode keeps the file; new mode empties it on the first page.
  output_run_state().output_mode = OUTPUT_MODE_APPEND;
  fake_engine_serve(nullptr);
  FakePage p = text_page({"more"});
  fake_engine_serve(&p);
  save_recognised_text(block_of(p.stream()), text_block_);
  EXPECT_EQ(slurp(out_), "kept\r\nmore\r\n");
  start_run(27, 1, out_);
  page(p);
  EXPECT_EQ(slurp(out_), "more\r\n");
}

TEST_F(OutputDriverTest, CodesWithoutAWriterSayWpNotImplementedAndWriteAnsi) {
  for (int32_t code : {9, 21, 49, 60}) {
    start_run(code, 1, out_);
    boxes.clear();
    testing::internal::CaptureStderr();
    ASSERT_EQ(page(text_page({"Plain"})), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The message may arrive on standard error or as a message box; either one satisfies the test.
    bool shown = err.find("WP not implemented -> ASCII") != std::string::npos;
    for (const ShownBox &b : boxes) shown = shown || b.text == "WP not implemented -> ASCII";
    EXPECT_TRUE(shown) << code;
    EXPECT_EQ(slurp(out_), "Plain\r\n") << code;
  }
}

TEST_F(OutputDriverTest, RowsWithoutTheirWriterCountZeroWithALine) {
  // A table of empty slots is not the same as the null pointer that SetUp passes: here the codes 2
  // and 14 find no writer. The page still returns 0, and the failure shows in the zero count and
  // the line on standard error.
  const OutputWriterSlots none = {};  // no legacy writer built in
  output_set_writer_slots(&none);
  for (int32_t code : {2, 14}) {
    start_run(code, 1, out_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(page(text_page({"Plain"})), 0) << code;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not built"), std::string::npos) << code;
    EXPECT_EQ(output_run_state().run_char_total, 0) << code;
  }
}

int failing_formatter(uint8_t *, uint8_t *, int, int) { return -1; }
int unused_line_writer(uint8_t *, uint8_t *, void *, uint8_t, const uint8_t *, int, GlobalMem) { return 0; }

TEST_F(OutputDriverTest, FormatterFailureCountsZeroAndDumpsIntoTheStateFolder) {
  OutputWriterSlots writers = {};
  writers.fmt_par = failing_formatter;
  // Code 14 needs a line writer in its slot, or the run would stop at "not built" as in the test
  // above and never reach the failing formatter.
  writers.codes[14].line = unused_line_writer;
  output_set_writer_slots(&writers);
  start_run(14, 1, out_);
  const std::string cwd_dump = "fmtbug.int";
  // Removes a dump left in the working folder by an earlier run, so that the check below speaks
  // for this run.
  unlink(cwd_dump.c_str());
  EXPECT_EQ(page(text_page({"Text"})), 0);
  EXPECT_EQ(output_run_state().run_char_total, 0);
  struct stat st {};
  // The name is joined without a slash, so state_folder() has to end in one.
  ASSERT_EQ(stat((state_folder() + "fmtbug.int").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(access(cwd_dump.c_str(), F_OK), -1);
  // The dump is the block, its length word included, plus 16 bytes.
  const std::string dump = slurp(state_folder() + "fmtbug.int");
  ASSERT_GE(dump.size(), 3u);
  // The length is stored low byte first: bytes 0x2C and 0x01 give 300, and the dump must then be
  // 316 bytes long.
  const unsigned length = static_cast<unsigned char>(dump[0]) | (static_cast<unsigned char>(dump[1]) << 8);
  EXPECT_EQ(dump.size(), length + 16u);
}

TEST_F(OutputDriverTest, FailedWritesAndUnopenableFilesAreReported) {
  // On Linux /dev/full opens normally and fails each write with "no space left", which separates a
  // failed write, where the page returns 0, from a failed open, where it returns -1.
  start_run(52, 1, "/dev/full");
  boxes.clear();
  EXPECT_EQ(page(text_page({"Lost"})), 0);
  EXPECT_EQ(output_run_state().run_char_total, 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, "Error writing to output file /dev/full");

  start_run(27, 1, path("missing/folder/out.txt"));
  boxes.clear();
  EXPECT_EQ(page(text_page({"Lost"})), -1);
  ASSERT_FALSE(boxes.empty());
  // The message names the file being written, not out_, which start_run has put in output_file.
  EXPECT_EQ(boxes.back().text, "Error opening output file " + path("missing/folder/out.txt"));
}

TEST_F(OutputDriverTest, ClipboardRunPutsTextAndLocaleAndNamesTheClipboard) {
  start_run(46, 1, out_);
  // The bullet sign's code goes through the code page's bullet byte to the Unicode bullet.
  ASSERT_EQ(page(table_page({{0, "a"}, {1, "b"}}, "\u0095line")), 0);
  EXPECT_EQ(access(out_.c_str(), F_OK), -1);  // no file opened
  boxes.clear();
  deliver_output(text_block_);
  EXPECT_EQ(clipboard_text(), "a\tb\n\u2022line\n");
  EXPECT_EQ(clipboard_lcid(), 1033);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, std::to_string(output_run_state().run_char_total) + " characters in <Clipboard>");

  // A language without a locale puts only the text.
  int no_lcid = 0;
  // Looks for the first known language without a locale instead of fixing a number. The skipped
  // ones include 58 and 79, whose pages come as 8-bit text here, and 37 and 56, which are written
  // in double-byte pages.
  for (int l = 1; l <= LANGUAGE_MAX && no_lcid == 0; ++l) {
    if (language_code(l) != nullptr && language_to_lcid(l) == 0 && l != 58 && l != 79 && l != 37 && (l < 55 || l > 57)) no_lcid = l;
  }
  ASSERT_NE(no_lcid, 0);
  global_free(text_block_);
  text_block_ = text_block_new(16);
  start_run(46, no_lcid, out_);
  ASSERT_EQ(page(text_page({"x"})), 0);
  deliver_output(text_block_);
  EXPECT_EQ(clipboard_text(), "x\n");
  // The first run put 1033, so -1 also shows that the old locale did not stay on the clipboard.
  EXPECT_EQ(clipboard_lcid(), -1);
}

TEST_F(OutputDriverTest, EveryRunIsCopiedOntoTheDestinationAndAFailedRunIsNot) {
  const std::string temp = path("run.tmp");
  // The pages go to temp while the destination stays out_, so the file at out_ can come only from
  // deliver_output.
  start_run(27, 1, temp, 3);
  for (const char *line : {"one", "two", "three"}) ASSERT_EQ(page(text_page({line})), 0);
  boxes.clear();
  deliver_output(text_block_);
  int status = -1;
  run("cmp -s '" + temp + "' '" + out_ + "'", &status);
  EXPECT_EQ(status, 0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, std::to_string(output_run_state().run_char_total) + " characters in " + out_);

  // One page goes the same way: the destination only ever receives a whole file.
  unlink(out_.c_str());
  start_run(27, 1, temp, 1);
  page(text_page({"one"}));
  deliver_output(text_block_);
  run("cmp -s '" + temp + "' '" + out_ + "'", &status);
  EXPECT_EQ(status, 0);

  // A run one of whose pages could not be written is not delivered: the destination stays
  // byte for byte, the status file records nothing done.
  std::ofstream(out_, std::ios::binary) << "old output";
  // The earlier deliveries in this test may have marked the status as done, so it is cleared to
  // make the later check mean something.
  status_set_done(0);
  start_run(27, 1, "/dev/full", 2);
  page(text_page({"one"}));
  // The page has already reported its write error; clearing the boxes here shows that delivery
  // itself adds no message.
  boxes.clear();
  deliver_output(text_block_);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(slurp(out_), "old output");
  EXPECT_EQ(status_record()->done, 0);

  // A copy that cannot be made is reported with its reason, and there is no count message.
  start_run(27, 1, temp, 2);
  // Changed after start_run, which would have put out_ back. The page is written to temp without
  // trouble, so the copy is the step that fails.
  std::snprintf(current_settings()->output_file, sizeof current_settings()->output_file, "%s",
                path("no/such/folder.txt").c_str());
  page(text_page({"one"}));
  boxes.clear();
  deliver_output(text_block_);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Error writing to output file " + path("no/such/folder.txt") + ": No such file or directory");
  EXPECT_EQ(access(path("no/such").c_str(), F_OK), -1);
}

}  // namespace

namespace {

// Returns the content of the pseudo text block without its two length bytes, or an empty vector
// when no block was made. A page without zones still gives the single byte 252, so the two cases
// can be told apart.
std::vector<unsigned char> pseudo_of(const FakePage &p, int32_t code) {
  current_settings()->output_format_code = code;
  fake_engine_serve(&p);
  GlobalMem stream = block_of(p.stream());
  GlobalMem block = code_stream_to_pseudo(stream);
  // code_stream_to_pseudo leaves the stream to its caller, unlike the way the tests use
  // save_recognised_text.
  global_free(stream);
  std::vector<unsigned char> out;
  if (block == nullptr) return out;
  const auto *b = static_cast<const unsigned char *>(global_lock(block));
  // The length is stored low byte first and does not count its own two bytes, so the content runs
  // from b + 2 for length bytes.
  const unsigned length = b[0] | (b[1] << 8);
  out.assign(b + 2, b + 2 + length);
  global_unlock(block);
  global_free(block);
  return out;
}

TEST_F(OutputDriverTest, PseudoTextBlocksMarkZonesByTheirFormat) {
  // No start_run is made in this test, so the tables of language 1 are loaded here. With them A is
  // 1 and the euro is 128.
  load_output_code_tables(1);
  FakePage p = text_page({"A\xE2\x82\xAC"});
  // Zone starts become line ends, except for the formats 16 to 19; 18 adds the zone's label.
  EXPECT_EQ(pseudo_of(p, 27), (std::vector<unsigned char>{0, 1, 128, 0, 252}));
  // The byte after '&' follows the zone: 1 for the zone of text_page, 0 for zone0 below, whose
  // last argument is 0. The next 1 is the letter A.
  EXPECT_EQ(pseudo_of(p, 16), (std::vector<unsigned char>{253, '&', 1, 1, 128, 0, 252}));
  FakePage zone0;
  zone0.zone(0, 0, 100, 100, false, 0);
  const std::vector<unsigned char> labelled = pseudo_of(zone0, 18);
  std::vector<unsigned char> expected = {253, '&', 0};
  // The block holds pseudo codes, so the label has to be translated as well: capitals run from 1
  // for A, which makes the B of BLOCK a 2. The label counts from 1 although the zone's byte is 0.
  for (char c : std::string("///BLOCK[1]")) expected.push_back(code_to_pseudo(static_cast<unsigned char>(c)));
  expected.push_back(252);
  EXPECT_EQ(labelled, expected);
  EXPECT_EQ(pseudo_of(FakePage(), 27), (std::vector<unsigned char>{252}));
}

TEST_F(OutputDriverTest, ExcelDestinationPastesThenEmptiesTheClipboardWithoutACountMessage) {
  start_run(302, 1, out_);
  current_settings()->sendto_name_text = 0x19C5;
  ASSERT_EQ(page(table_page({{0, "a"}})), 0);
  EXPECT_EQ(access(out_.c_str(), F_OK), -1);
  boxes.clear();
  deliver_output(text_block_);
  EXPECT_EQ(clipboard_text(), "");
  // Delivery sets the count to -1 for a destination that has its own messages, and no count
  // message follows.
  EXPECT_EQ(output_run_state().run_char_total, -1);
  // Without an office program only the client's own message, no count message.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Microsoft Excel is not correctly installed");
}

TEST_F(OutputDriverTest, MultiByteTextWritesATildeForACodeItsPageLacks) {
  start_run(27, 56, out_);  // simplified Chinese, code page 936
  ASSERT_EQ(page(text_page({"\xE4\xB8\xAD\xD7\x90"})), 0);  // U+4E2D, Hebrew alef
  // U+4E2D becomes D6 D0 and the alef a single tilde. The second line end is the empty line after
  // the page, as for language 37.
  EXPECT_EQ(slurp(out_), "\xD6\xD0~\r\n\r\n");
}

}  // namespace

namespace {

TEST_F(OutputDriverTest, DecimalSeparatorComesFromTheRemoteCommandElseTheLocale) {
  run_state().automation_busy = 1;
  remote_flags().delimiter_char = ';';
  EXPECT_EQ(decimal_separator(), ';');
  // Both values are global and are cleared before the locale is tried, so the remote command's ';'
  // can't answer again.
  run_state().automation_busy = 0;
  remote_flags().delimiter_char = 0;
  // No dialog host: the dialog's own first choice, from the locale's decimal sign.
  write_profile_string("intl", "sDecimal", ",");
  EXPECT_EQ(decimal_separator(), ',');
  write_profile_string("intl", "sDecimal", ".");
  EXPECT_EQ(decimal_separator(), '.');
}

TEST_F(OutputDriverTest, CountMessageFollowsTheRunsFlagsAndWordPadHasNoneOfItsOwn) {
  // Bit 1 hides the count message and bit 4 brings it back, while bit 2 makes no difference: 1 | 4
  // is shown, 1 | 2 is not.
  struct Case { int flags; bool shown; } cases[] = {{0, true}, {1, false}, {1 | 4, true}, {1 | 2, false}};
  for (const Case &c : cases) {
    start_run(27, 1, out_);
    page(text_page({"one"}));
    run_state().auto_run_flags = c.flags;
    boxes.clear();
    deliver_output(text_block_);
    EXPECT_EQ(!boxes.empty(), c.shown) << c.flags;
  }
  // The last case leaves 3 in these global flags, which would carry over into the WordPad run and
  // later tests.
  run_state().auto_run_flags = 0;
  // WordPad destination without an office program: its message, no count message.
  // (The formatting library's page path is a stand-in that writes the page: none is built here.)
  OutputWriterSlots rtf = {};
  // Ignores its arguments and returns 3, so the -1 found in the count below comes from delivery
  // and not from the page.
  rtf.fermata_page = [](GlobalMem, int) { return 3; };
  output_set_writer_slots(&rtf);
  start_run(412, 1, out_);
  page(text_page({"one"}));
  boxes.clear();
  deliver_output(text_block_);
  EXPECT_EQ(output_run_state().run_char_total, -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unable to load WORDPAD");
}

}  // namespace

namespace {

// The office destinations against a fake office program first on PATH: it records its
// arguments (one per line) and, for "--convert-to", writes the converted file by copying its
// input into the output folder.
class OfficeDeliveryTest : public OutputDriverTest {
 protected:
  // The base class switches the office program off through QUILLORA_SOFFICE, so its SetUp must run
  // before that variable is removed here.
  void SetUp() override {
    OutputDriverTest::SetUp();
    const char *old_path = getenv("PATH");
    saved_path_ = old_path != nullptr ? old_path : "";
    unsetenv("QUILLORA_SOFFICE");
    bin_ = path("bin");
    mkdir(bin_.c_str(), 0700);
    log_ = path("soffice.log");
    // The arguments go to a .part file that is renamed as the last step, after any converted file
    // has been copied. Once the log exists, it is complete and the conversion is finished. A
    // conversion of run.rtf leaves run.doc in the output folder.
    std::ofstream(bin_ + "/soffice") << "#!/bin/sh\n"
                                        "log='" << log_ << "'\n"
                                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$log.part\"\n"
                                        "out=''; conv=0; prev=''\n"
                                        "for a in \"$@\"; do\n"
                                        "  [ \"$prev\" = --outdir ] && out=\"$a\"\n"
                                        "  [ \"$a\" = --convert-to ] && conv=1\n"
                                        "  prev=\"$a\"; last=\"$a\"\n"
                                        "done\n"
                                        "if [ $conv = 1 ]; then b=$(basename \"$last\"); cp \"$last\" \"$out/${b%.*}.doc\"; fi\n"
                                        "mv \"$log.part\" \"$log\"\n";
    chmod((bin_ + "/soffice").c_str(), 0755);
    // The fake's folder comes first, so it is found before an office program installed on the
    // machine.
    setenv("PATH", (bin_ + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    OutputDriverTest::TearDown();
  }
  // The arguments of the last start; a detached start may end after the call returned.
  std::vector<std::string> arguments() {
    // Waits up to 500 times 20 milliseconds, about ten seconds, for the log to appear.
    for (int i = 0; i < 500 && access(log_.c_str(), F_OK) != 0; ++i) usleep(20 * 1000);
    std::vector<std::string> out;
    std::istringstream in(slurp(log_));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    // Removing the log makes the next call wait for the next start instead of reading these
    // arguments again.
    unlink(log_.c_str());
    return out;
  }
  // A run of one page whose output file (the RTF or the hand-off file) holds the given text.
  void finished_run(int32_t code, const std::string &file, const std::string &rtf) {
    // Stands in for the page road: after start_run the file is written directly and the count is
    // set to 42. The status is cleared so that a later done or output value must come from this
    // delivery.
    start_run(code, 1, file);
    std::ofstream(file) << rtf;
    output_run_state().run_char_total = 42;
    status_set_done(0);
    status_set_output("");
  }

  std::string bin_, log_, saved_path_;
};

TEST_F(OfficeDeliveryTest, DestinationsStartTheOfficeProgramWithTheirArgumentsAndNoCountMessage) {
  const std::string rtf = path("hand off 'o'.rtf");  // a blank and a quote: one argument
  struct Case { int32_t code; std::vector<std::string> expected; } cases[] = {
      {156, {"--writer", "--norestore", rtf}},
      {157, {"--writer", "--norestore", rtf}},
      {413, {"--writer", "--norestore", rtf}},
  };
  for (const Case &c : cases) {
    finished_run(c.code, rtf, "{\\rtf1 x}");
    boxes.clear();
    deliver_output(text_block_);
    EXPECT_EQ(arguments(), c.expected) << c.code;
    EXPECT_TRUE(boxes.empty()) << c.code;
    EXPECT_EQ(output_run_state().run_char_total, -1);
    EXPECT_EQ(status_record()->done, 1);
  }
}

TEST_F(OfficeDeliveryTest, ExcelGetsTheClipboardAsATsvFileWhoseCellsCsvReads) {
  start_run(302, 1, out_);
  ASSERT_EQ(page(table_page({{0, "a \"q\""}, {1, "b"}}, "line")), 0);
  boxes.clear();
  deliver_output(text_block_);
  // Waiting for the arguments comes first, because the name of the .tsv file is known only from
  // them.
  const std::vector<std::string> args = arguments();
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "--calc");
  // The 9 and the 34 are the character codes of the tab and the double quote, the separator and
  // text mark that the Python check below also relies on.
  EXPECT_EQ(args[1], "--infilter=Text - txt - csv (StarCalc):9,34,76,1");
  EXPECT_EQ(args[2].substr(args[2].size() - 4), ".tsv");
  int status = -1;
  const std::string cells =
      run("python3 -c \"import csv,sys; print([r for r in csv.reader(open(sys.argv[1], newline=''), "
          "delimiter='\\t')])\" '" + args[2] + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cells, "[['a \"q\"', 'b'], ['line']]\n");
  struct stat st;
  ASSERT_EQ(stat(args[2].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(clipboard_text(), "");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OfficeDeliveryTest, WordConversionWritesTheDocumentAtTheDestination) {
  const std::string rtf = path("run.rtf");
  const std::string doc = path("out put.doc");
  finished_run(43, rtf, "{\\rtf1 converted}");
  std::snprintf(current_settings()->output_file, sizeof current_settings()->output_file, "%s", doc.c_str());
  boxes.clear();
  deliver_output(text_block_);
  const std::vector<std::string> args = arguments();
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 3),
            (std::vector<std::string>{"--headless", "--norestore", "--nolockcheck"}));
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(args[3].rfind("-env:UserInstallation=file:///", 0), 0u) << args[3];
  EXPECT_EQ(args[4], "--convert-to");
  EXPECT_EQ(args[5], "doc:MS Word 97");
  EXPECT_EQ(args[6], "--outdir");
  EXPECT_EQ(args[8], rtf);
  // The fake converts by copying, so the document holds the RTF text. It was made as run.doc in
  // the output folder, so its arrival under the name "out put.doc" is the work of deliver_output.
  EXPECT_EQ(slurp(doc), "{\\rtf1 converted}");
  EXPECT_EQ(status_record()->done, 1);
  EXPECT_STREQ(status_record()->output, doc.c_str());
  ASSERT_EQ(boxes.size(), 1u);  // the count message
  EXPECT_EQ(boxes[0].text, "42 characters in " + doc);
}

TEST_F(OfficeDeliveryTest, WithoutAnOfficeProgramEachDestinationSaysSoAndTheRtfIsKept) {
  // The fake program is still on PATH, so this value must win over the search there.
  setenv("QUILLORA_SOFFICE", "none", 1);
  const std::string rtf = path("run.rtf");
  struct Case { int32_t code; std::vector<std::string> texts; } cases[] = {
      {156, {"Microsoft Word 97 / Word 2000 / Word 2002 is not correctly installed"}},
      {412, {"Unable to load WORDPAD"}},
      {43, {"Microsoft Word 97 / Word 2000 / Word 2002 is not correctly installed",
            "The document was not converted; the RTF file was kept as " + path("out.rtf")}},
  };
  for (const Case &c : cases) {
    finished_run(c.code, rtf, "{\\rtf1 kept}");
    current_settings()->sendto_name_text = 6593;
    std::snprintf(current_settings()->output_file, sizeof current_settings()->output_file, "%s",
                  path("out.doc").c_str());
    boxes.clear();
    deliver_output(text_block_);
    std::vector<std::string> texts;
    for (const auto &b : boxes) texts.push_back(b.text);
    EXPECT_EQ(texts, c.texts) << c.code;
  }
  // The conversion recorded no output and wrote no document; the text is in the kept file.
  EXPECT_EQ(status_record()->done, 0);
  EXPECT_EQ(access(path("out.doc").c_str(), F_OK), -1);
  // The kept file takes its name from the destination with the ending changed, out.doc to out.rtf,
  // and not from run.rtf.
  EXPECT_EQ(slurp(path("out.rtf")), "{\\rtf1 kept}");
  // The log is looked for directly, since arguments() would wait its full ten seconds for a file
  // that is not expected.
  EXPECT_EQ(access(log_.c_str(), F_OK), -1);  // nothing was started
}

}  // namespace
