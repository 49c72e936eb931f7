// The program's page path through the formatting library, against a recording double of
// libfermata.so: the calls and parameters in order, kinds and window-image callbacks by code,
// append, layout flags, the messages when the library or an entry point is missing, and a page
// whose write failed counting 0.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/document/settings/tests/stand_ins.h"
#include "app/foundation/error_report.h"
#include "app/output/format_library.h"
#include "app/output/images/window_images.h"
#include "app/document/recognition/addons.h"
#include "app/output/output_driver.h"
#include "app/output/output_run.h"
#include "app/output/tests/fake_engine.h"
#include "app/output/text_forms.h"
#include "engine/interface/lyn832.h"

namespace {

// One report from the recording double. The entry name is copied into a std::string because the
// double passes literals from its own image, which is gone once the library has been unloaded and
// the tests come to compare names.
struct Call {
  std::string entry;
  int job;
  int number;
  intptr_t value;
};
// Filled by the sink in the order of the calls. SetUp empties it, and a test that saves several
// pages empties it before each one, because param() takes the first match.
std::vector<Call> g_calls;
// What the double's Format_API_Write returns; a negative value stands for a page that could not be
// written.
intptr_t g_write_answer = 0;
std::string g_folder;  // parameter 8, copied while it is valid

}  // namespace

// The double looks this up by name with dlsym in the running program, so it needs C linkage and
// default visibility. If the lookup failed, the double would answer 0 and record nothing.
extern "C" __attribute__((visibility("default"))) intptr_t fermata_recorder_sink(const char *entry, int job,
                                                                                   int number, intptr_t value) {
  g_calls.push_back({entry, job, number, value});
  if (std::strcmp(entry, "Format_API_SetParam") == 0 && number == 8) g_folder = reinterpret_cast<const char *>(value);
  return std::strcmp(entry, "Format_API_Write") == 0 ? g_write_answer : 0;
}

namespace {

// Turns a function pointer into the integer form in which the double reports parameter values, so
// that callbacks can be compared.
template <typename F>
intptr_t address(F *f) {
  return reinterpret_cast<intptr_t>(f);
}

// Copies the 16-bit stream words into a new movable block, hence two bytes for each word. The
// caller has to dispose of it: chars() frees its block, while page() passes its own on to
// save_recognised_text.
GlobalMem block_of(const std::vector<uint16_t> &stream) {
  GlobalMem h = global_alloc(GLOBAL_MOVABLE, stream.size() * 2);
  std::memcpy(global_lock(h), stream.data(), stream.size() * 2);
  global_unlock(h);
  return h;
}

class FormatLibraryTest : public SettingsTest {
 protected:
  static void SetUpTestSuite() {
    // Must be set before the application object is built, since Qt picks its platform plugin then;
    // offscreen lets the tests run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QGuiApplication keeps references to argc and argv for its whole life, so they are static and
    // outlast this function.
    static int argc = 1;
    static char name[] = "format_library_test";
    static char *argv[] = {name, nullptr};
    if (QGuiApplication::instance() == nullptr) new QGuiApplication(argc, argv);
  }
  void SetUp() override {
    SettingsTest::SetUp();
    out_ = path("out.rtf");
    text_block_ = text_block_new(64);
    output_set_writer_slots(nullptr);
    format_library_set_folder(QUILLORA_RECORDER_DIR);
    g_calls.clear();
    // Any non-negative answer will do here: the plain-page tests expect the total to equal
    // chars(), not this 5.
    g_write_answer = 5;
    page_ = rtftest::text_zone(0, 0, 3000, 2000, {"Plain text"});
  }
  void TearDown() override {
    format_library_set_folder(nullptr);
    global_free(text_block_);
    // page_ is a member of the fixture, so the readers must let go of it before it is destroyed.
    fake_engine_serve(nullptr);
    SettingsTest::TearDown();
  }

  // Puts settings and run state in place before output_run_begin. It resets language to 1 and
  // paragraph_mode to 0, so a test that wants other values sets them after this call.
  void start_run(int32_t code, int32_t mode = OUTPUT_MODE_NEW) {
    SettingsRecord *s = current_settings();
    s->output_format_code = code;
    s->language = 1;
    s->paragraph_mode = 0;
    s->include_graphics = 1;
    output_run_state().run_output_code = code;
    output_run_state().output_mode = mode;
    std::snprintf(output_run_state().output_file_name, sizeof output_run_state().output_file_name, "%s", out_.c_str());
    output_run_state().run_char_total = 0;
    output_run_begin();
    stand_in_set_document(1, 0, 0);
  }
  // Saves page_ as one page of the current run. The stream and the character readers must describe
  // the same page, so both come from page_. The result is 0 even when the library is missing or
  // the write fails; tests check run_char_total and output_run_failed() instead.
  int page() {
    fake_engine_serve(&page_);
    return save_recognised_text(block_of(page_.stream()), text_block_);
  }
  // The page's character count as the driver counts it.
  int chars() {
    GlobalMem block = block_of(page_.stream());
    const int n = code_stream_char_count(block);
    global_free(block);
    return n;
  }
  std::vector<Call> params() const {
    std::vector<Call> out;
    for (const Call &c : g_calls)
      if (c.entry == "Format_API_SetParam") out.push_back(c);
    return out;
  }
  // Value of the first parameter sent with this number. A number that was not sent adds a test
  // failure as well as returning 0, so an expectation of 0 cannot pass unnoticed.
  intptr_t param(int number) const {
    for (const Call &c : params())
      if (c.number == number) return c.value;
    ADD_FAILURE() << "no parameter " << number;
    return 0;
  }

  std::string out_;
  GlobalMem text_block_ = nullptr;
  rtftest::FakePage page_;
};

TEST_F(FormatLibraryTest, TheCallsInOrderWithTheProgramsValues) {
  start_run(28);
  ASSERT_EQ(page(), 0);
  std::vector<std::string> entries;
  for (const Call &c : g_calls)
    if (c.entry != "Format_API_SetParam") entries.push_back(c.entry);
  // The double makes its two readings inside Format_CloseAPI before reporting the close itself, so
  // they come ahead of it. The final unload shows that the library is released once the page is
  // done.
  EXPECT_EQ(entries, (std::vector<std::string>{"Format_InitAPI", "Format_API_Process", "Format_API_Write",
                                               "stream word 0", "first character", "Format_CloseAPI", "unload"}));
  std::vector<int> numbers;
  for (const Call &c : params()) {
    numbers.push_back(c.number);
    EXPECT_EQ(c.job, 7);
  }
  // The order in which the parameters are sent is part of the expectation, and it is not numeric:
  // 25 follows 7, and 16 comes after 22.
  EXPECT_EQ(numbers, (std::vector<int>{100, 1, 2, 3, 4, 5, 6, 7, 25, 8, 9, 10, 11, 12, 26, 13, 14, 24, 15, 17, 22,
                                       16, 18, 19, 20, 21}));
  EXPECT_EQ(param(100), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(param(2))), out_);
  EXPECT_EQ(param(3), 23);
  EXPECT_EQ(param(4), 0x117FE);
  EXPECT_EQ(param(11), address(format_progress));
  EXPECT_EQ(param(12), 0x409);
  EXPECT_EQ(param(13), 1);
  EXPECT_EQ(param(24), address(full_page_image));
  EXPECT_EQ(param(15), address(extract_polygon_window_image));
  EXPECT_EQ(param(17), address(format_answer_one));
  EXPECT_EQ(param(22), address(format_answer_one));
  EXPECT_EQ(param(16), address(report_error_cb));
  // Parameters 20 and 21 take the page readers of EngineReaders, lyn7_read_one and
  // lyn7_read_coordinates, not the lyn6 pair.
  EXPECT_EQ(param(20), address(lyn7_read_one));
  EXPECT_EQ(param(21), address(lyn7_read_coordinates));
  ASSERT_FALSE(g_folder.empty());
  EXPECT_EQ(g_folder.back(), '/');
  // Still valid when the job closes: the stream's count and the first character.
  const auto stream = page_.stream();
  for (const Call &c : g_calls) {
    if (c.entry == "stream word 0") {
      EXPECT_EQ(c.value, stream[0]);
    } else if (c.entry == "first character") {
      // Character 0 of "Plain text", fetched by the double through the reader it was given as
      // parameter 20.
      EXPECT_EQ(c.value, 'P');
    }
  }
  EXPECT_EQ(output_run_state().run_char_total, chars());
}

TEST_F(FormatLibraryTest, KindsWindowCallbacksAndAppend) {
  // Codes 53 and 54 are the two here that take window images from segments. 156 is 28 with 0x80
  // added and gets the same kind, 23.
  struct Case { int code, kind; bool segments; } cases[] = {
      {28, 23, false}, {31, 24, false}, {34, 22, false}, {43, 23, false},
      {53, 25, true},  {54, 26, true},  {156, 23, false}, {413, 23, false}};
  for (const Case &c : cases) {
    start_run(c.code);
    g_calls.clear();
    page();
    EXPECT_EQ(param(3), c.kind) << c.code;
    EXPECT_EQ(param(15), c.segments ? address(window_image_from_segments) : address(extract_polygon_window_image))
        << c.code;
  }
  // New mode: 0 even though the file exists; append mode: 1 with the file, 0 without it.
  std::fclose(std::fopen(out_.c_str(), "w"));
  // The double writes no output file, so the empty file created above is what the append check
  // finds.
  start_run(28, OUTPUT_MODE_NEW);
  g_calls.clear();
  page();
  EXPECT_EQ(param(10), 0);
  start_run(28, OUTPUT_MODE_APPEND);
  g_calls.clear();
  page();
  EXPECT_EQ(param(10), 1);
  std::remove(out_.c_str());
  start_run(28, OUTPUT_MODE_APPEND);
  g_calls.clear();
  page();
  EXPECT_EQ(param(10), 0);
}

// Calls format_layout_flags directly, without a run. With paragraph_mode 0, code 28 gives 0x117FE;
// with 1 it loses 0x1000 and gives 0x107FE. Code 29 loses the same bit but gains 4, going from
// 0x11678 to 0x1067C. Codes 27 and 36 give 0 in their rows, and 28 with 0x80 added gives the same
// as 28.
TEST_F(FormatLibraryTest, LayoutFlags) {
  struct Case { int code; int merge; int thumbs, marks; int flags; } cases[] = {
      {28, 0, 0, 0, 0x117FE}, {28, 1, 0, 0, 0x107FE}, {29, 0, 0, 0, 0x11678}, {29, 1, 0, 0, 0x1067C},
      {30, 0, 0, 0, 0x1000},  {30, 1, 0, 0, 0},       {40, 0, 0, 0, 0x137FE}, {42, 1, 0, 0, 0x2000},
      {50, 0, 0, 0, 0x31678}, {51, 1, 0, 0, 0x20000}, {53, 0, 1, 0, 0x317FE}, {54, 1, 1, 1, 0x3F07FE},
      {27, 0, 1, 1, 0},       {36, 1, 0, 0, 0},       {28 | 0x80, 0, 0, 0, 0x117FE}};
  for (const Case &c : cases) {
    SettingsRecord *s = current_settings();
    s->paragraph_mode = c.merge;
    s->pdf_thumbnails = c.thumbs;
    s->pdf_bookmarks = c.marks;
    EXPECT_EQ(format_layout_flags(c.code), c.flags) << c.code << " " << c.merge;
  }
}

TEST_F(FormatLibraryTest, MissingLibraryOrEntryPointShowsTheMessagesAndCountsZero) {
  const std::string missing = "Can not load libfermata.so";
  const std::string entries = "entry points in libfermata.so not available";
  // The page was not written: the run fails and is never delivered as written.
  const std::string not_written = "Error writing to output file " + out_;
  format_library_set_folder(dir_.c_str());  // no library here
  start_run(28);
  boxes.clear();
  EXPECT_EQ(page(), 0);
  // With no library there are three messages: the load failure, the missing entry points, then the
  // failed write. The incomplete library below loads, so its list starts at the second. The size
  // is asserted first because the lines after it index into boxes.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, missing);
  EXPECT_EQ(boxes[1].text, entries);
  EXPECT_EQ(boxes[2].text, not_written);
  EXPECT_EQ(output_run_state().run_char_total, 0);
  EXPECT_EQ(output_run_failed(), 1);
  EXPECT_EQ(format_library_check(), -1);

  format_library_set_folder(QUILLORA_RECORDER_INCOMPLETE_DIR);
  start_run(28);
  boxes.clear();
  g_calls.clear();
  EXPECT_EQ(page(), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, entries);
  EXPECT_EQ(boxes[1].text, not_written);
  // The incomplete double was loaded and unloaded, but not even Format_InitAPI was called: a
  // missing entry point is noticed before a job is opened.
  for (const Call &c : g_calls) EXPECT_EQ(c.entry, "unload");
  EXPECT_EQ(output_run_state().run_char_total, 0);

  format_library_set_folder(QUILLORA_RECORDER_DIR);
  EXPECT_EQ(format_library_check(), 0);
}

TEST_F(FormatLibraryTest, AFailedWriteCountsZero) {
  start_run(54);
  g_write_answer = -1;
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(output_run_state().run_char_total, 0);
  EXPECT_EQ(output_run_failed(), 1) << "a page the library did not write fails the run";
  // A second page in the same run. The failed page added nothing, so the total is the character
  // count of this page alone, and the write answer 3 is not what is counted.
  g_write_answer = 3;
  EXPECT_EQ(page(), 0);
  EXPECT_EQ(output_run_state().run_char_total, chars());
}

TEST_F(FormatLibraryTest, AnArabicPageSendsItsWindowsInOrderAndTheWriteAnswerCounts) {
  start_run(28);
  // Set after start_run, which would put the language back to 1.
  current_settings()->language = 58;
  // The add-on's table: a text window (index 2) and a graphic window (index 5).
  GlobalMem block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 8 + 2 * sizeof(AddonResultEntry) + 36);
  auto *bytes = static_cast<uint8_t *>(global_lock(block));
  const uint32_t n = 2;
  std::memcpy(bytes, &n, 4);
  auto *entries = reinterpret_cast<AddonResultEntry *>(bytes + 8);
  char *text = static_cast<char *>(std::malloc(4));
  std::memcpy(text, "abc", 4);
  // The window's box and text length come back below as parameters 101, 103, 102, 104 and 107: 10,
  // 20, 110, 60 and 3.
  entries[0] = {2, 0, 10, 20, 110, 60, text, 3};
  entries[1] = {5, 1, 200, 300, 400, 500, nullptr, 0};
  global_unlock(block);
  g_write_answer = 3;
  ASSERT_EQ(save_recognised_text(block, text_block_), 0);
  std::vector<int> numbers;
  std::vector<std::pair<int, intptr_t>> values;
  for (const Call &c : g_calls) {
    // The -1 marks where Format_API_Process falls among the parameters, so the comparison also
    // proves that each window's ten parameters are sent before its own process call.
    if (c.entry == "Format_API_Process") numbers.push_back(-1);
    if (c.entry != "Format_API_SetParam") continue;
    numbers.push_back(c.number);
    values.push_back({c.number, c.value});
  }
  const std::vector<int> entry = {108, 107, 101, 103, 102, 104, 114, 115, 112, 113, -1};
  std::vector<int> expected = {100, 3, 4, 2, 4, 5, 6, 7, 25, 8, 9, 10, 11, 12, 13, 14, 116, 16, 109, 110, 111};
  expected.insert(expected.end(), entry.begin(), entry.end());
  expected.insert(expected.end(), entry.begin(), entry.end());
  EXPECT_EQ(numbers, expected);
  // The k-th value, counted from 0, sent under a number. k goes down only on a matching number,
  // because the number is tested first. A value that was not sent gives -99, which none of the
  // expectations use.
  auto nth = [&](int number, int k) {
    for (const auto &[no, value] : values)
      if (no == number && k-- == 0) return value;
    return static_cast<intptr_t>(-99);
  };
  EXPECT_EQ(nth(100, 0), 1);
  EXPECT_EQ(nth(3, 0), 23);
  EXPECT_EQ(nth(4, 1), 0);  // the flags are set back before the page
  EXPECT_EQ(nth(116, 0), address(extract_window_image));
  EXPECT_EQ((std::vector<intptr_t>{nth(107, 0), nth(101, 0), nth(103, 0), nth(102, 0), nth(104, 0), nth(114, 0),
                                   nth(115, 0), nth(112, 0), nth(113, 0)}),
            (std::vector<intptr_t>{3, 10, 20, 110, 60, 0, -1, 288, 288}));
  // The graphic window sends 1 in 114 and its index 5 in 115, where the text window sends 0 and
  // -1. Its 112 and 113 are 0 instead of 288.
  EXPECT_EQ((std::vector<intptr_t>{nth(114, 1), nth(115, 1), nth(112, 1), nth(113, 1), nth(101, 1), nth(104, 1)}),
            (std::vector<intptr_t>{1, 5, 0, 0, 200, 500}));
  // Here the total is the answer of Format_API_Write, unlike on a plain page, where it is the
  // stream's character count.
  EXPECT_EQ(output_run_state().run_char_total, 3);
}

}  // namespace
