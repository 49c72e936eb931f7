// The page run through the command interface: a page without characters, the plain texts of a
// session without dictionary, the walk over lines with its progress and the final shape classes,
// cancellation from the progress callback, the learning dialog closed at the end, and the failures
// of a run (inconsistent stream, blocks that cannot be made) with nothing left allocated.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/postproc/cand.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/tests/run_test_support.h"

namespace {

using Words = std::vector<uint16_t>;
using Calls = std::vector<std::array<int, 3>>;

class PageRunTest : public RunTest {
 protected:
  // A session whose runs walk the lines (a dictionary session; the search finds nothing yet).
  void lines_session() {
    open_session();
    set_flags(0, PPF_NO_LEXICON);
  }
};

TEST_F(PageRunTest, APageWithoutCharacters) {
  fake_.lists = {make_list({u"a"})};
  const Words layout = {0x9600, 0x9B00, 0xA204, 0x800A, 0x8014, 0x806E, 0x803C, 0x8100, 0x81FC};
  for (bool lines : {false, true}) {
    SCOPED_TRACE(lines ? "with line passes" : "plain texts");
    ProgressLog::calls.clear();
    if (lines) lines_session();
    else open_session();
    EXPECT_EQ(run(layout), 0);
    EXPECT_EQ(stream_words(output_), layout);
    const Calls expected = lines ? Calls{{4, 0, 0}, {4, 0, 2}, {4, 1, 2}, {4, 2, 2}} : Calls{{4, 0, 0}};
    EXPECT_EQ(ProgressLog::calls, expected);
    pp_session_destroy(s_);
  }
  EXPECT_TRUE(reports_besides_missing_language_data().empty());
}

TEST_F(PageRunTest, WithoutDictionaryEveryCharacterGetsItsShapesText) {
  fake_.lists = {make_list({u"a", u"o"}), make_list({})};
  fake_.lists[0].selected = 1;
  open_session();
  page({0, 1, -1, 0});
  chars_.set(2, u"x", 7);
  EXPECT_EQ(run({0x9600, 0, 1, 0x81FE, 2, 0x9501, 3, 0x81FC}), 0);
  EXPECT_EQ(chars_.text(0), u"o");
  EXPECT_EQ(chars_.attrs[0], 3);
  EXPECT_EQ(chars_.text(1), u"\u001f") << "an empty list reads as the reject code";
  EXPECT_EQ(chars_.attrs[1], 3);
  EXPECT_EQ(chars_.text(2), u"x") << "a character without a shape keeps its text";
  EXPECT_EQ(chars_.attrs[2], 7);
  EXPECT_EQ(fake_.lists[0].occurrences, 2);
  EXPECT_EQ(fake_.lists[1].occurrences, 1);
  EXPECT_EQ(fake_.lists[0].klass, 5) << "without line passes the classes stay";
  EXPECT_EQ(stream_words(output_), (Words{0x9600, 0, 1, 0x81FE, 2, 0x9501, 3, 0x81FC}));
}

TEST_F(PageRunTest, LinesRunWithProgressAndEndWithTheFinalClasses) {
  const std::vector<std::pair<int, int>> classes = {{5, 3},  {33, 3}, {6, 4},  {129, 4}, {130, 2}, {131, 10},
                                                    {30, 2}, {31, 2}, {34, 2}, {64, 2},  {7, 7}};
  for (auto [klass, final_class] : classes) fake_.lists.push_back(make_list({u"a"}, klass));
  fake_.lists[5].shortlist_len = 1;
  lines_session();
  std::vector<int> shapes;
  Words layout = {0x9600};
  for (int i = 0; i < 45; ++i) {
    shapes.push_back(i % static_cast<int>(classes.size()));
    layout.insert(layout.end(), {static_cast<uint16_t>(i), 0x8100});
  }
  layout.push_back(0x81FC);
  page(shapes);
  EXPECT_EQ(run(layout), 0);
  // 45 words: a total of 2 x (45 / 20) + 2, which the line steps and the decision pass reach.
  EXPECT_EQ(ProgressLog::calls,
            (Calls{{4, 0, 0}, {4, 0, 6}, {4, 1, 6}, {4, 2, 6}, {4, 3, 6}, {4, 4, 6}, {4, 5, 6}, {4, 6, 6}}));
  for (size_t k = 0; k < classes.size(); ++k) EXPECT_EQ(fake_.lists[k].klass, classes[k].second) << classes[k].first;
  EXPECT_EQ(stream_words(output_), layout);
  // The four characters of the shape of class 7, which no line load knows, are reported and still
  // read; nothing else is reported.
  const auto reports = reports_besides_missing_language_data();
  EXPECT_EQ(reports.size(), 4u);
  for (const auto &report : reports) EXPECT_EQ(report, (ErrorReport{MOD_POSTPROC, 0xC0, 0xA203}));
  for (int i = 10; i < 45; i += 11) EXPECT_EQ(chars_.text(static_cast<size_t>(i)), u"a");
}

TEST_F(PageRunTest, CancelledFromTheProgressCallback) {
  fake_.lists = {make_list({u"a"})};
  Words layout = {0x9600};
  for (int i = 0; i < 30; ++i) layout.insert(layout.end(), {static_cast<uint16_t>(i), 0x81FE});
  for (int cancel_at : {1, 2, 3, 5}) {
    SCOPED_TRACE(cancel_at);
    lines_session();
    page(std::vector<int>(30, 0));
    ProgressLog::calls.clear();
    ProgressLog::cancel_at = cancel_at;
    chars_.writes = 0;
    EXPECT_EQ(run(layout), -2);
    EXPECT_EQ(static_cast<int>(ProgressLog::calls.size()), cancel_at) << "nothing runs after the cancel";
    EXPECT_TRUE(stream_words(output_).empty()) << "no output";
    // The fifth call comes after the page passes, whose line styles are written to the results.
    if (cancel_at < 5) {
      EXPECT_EQ(chars_.writes, 0);
    }
    pp_session_destroy(s_);
  }
  EXPECT_TRUE(reports_besides_missing_language_data().empty()) << "a cancel is no error";
}

std::vector<int> g_learning;
int learning(void *, int command, void *data) {
  g_learning.push_back(data == nullptr ? command : -command);
  return 0;
}

TEST_F(PageRunTest, InLearningModeTheDialogIsClosedAtTheEnd) {
  fake_.lists = {make_list({u"a"})};
  for (int cancel_at : {0, 3}) {
    lines_session();
    page({0, 0});
    g_learning.clear();
    ProgressLog::calls.clear();
    ProgressLog::cancel_at = cancel_at;
    ASSERT_EQ(pp_command(s_, 10, 1, 0), 0);
    ASSERT_EQ(pp_command(s_, 13, reinterpret_cast<intptr_t>(&learning), 0), 0);
    EXPECT_EQ(run({0x9600, 0, 0x81FE, 1, 0x81FC}), cancel_at == 0 ? 0 : -2);
    // The line pass opens the dialog and selects the text's start, the lines' texts follow (a run
    // stopped before the line pass sends none of these); the run closes the dialog once, last.
    if (cancel_at == 0) {
      ASSERT_GE(g_learning.size(), 3u);
      EXPECT_EQ(g_learning[0], 1);
      EXPECT_EQ(g_learning[1], -9);
    }
    ASSERT_FALSE(g_learning.empty());
    EXPECT_EQ(g_learning.back(), 2);
    EXPECT_EQ(std::count(g_learning.begin(), g_learning.end(), 2), 1);
    if (cancel_at == 0) {
      EXPECT_EQ(ProgressLog::calls[1][2], 1) << "learning: words / 20 + 1";
    }
    pp_session_destroy(s_);
  }
}

TEST_F(PageRunTest, FailuresFreeEveryBlock) {
  fake_.lists = {make_list({u"a"})};
  lines_session();
  page({0, 0});
  stream_ = make_stream({0x9600, 0, 1, 0x81FC}, 3);
  output_ = make_output();
  ASSERT_EQ(pp_command(s_, 4, reinterpret_cast<intptr_t>(&stream_), 0), 0);
  ASSERT_EQ(pp_command(s_, 5, reinterpret_cast<intptr_t>(&output_), 0), 0);
  EXPECT_EQ(pp_command(s_, 3, 0, 0), -1);
  EXPECT_TRUE(reported(0x7010)) << "a count beyond the capacity word";

  // The n-th allocation of the run fails: the line table, a line record, the per-shape tables.
  const struct {
    int fail_at;
    int code;
  } cases[] = {{1, 0x7011}, {5, 0x7012}, {8, 0xAAAA}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fail_at);
    ErrorLog::clear();
    const int live = host_.live;
    host_.alloc_calls = 0;
    host_.fail_alloc_at = c.fail_at;
    EXPECT_EQ(run({0x9600, 0, 1, 0x81FC}), -1);
    host_.fail_alloc_at = -1;
    EXPECT_TRUE(reported(c.code));
    EXPECT_EQ(host_.live, live);
    EXPECT_TRUE(stream_words(output_).empty());
  }
  EXPECT_TRUE(reported(0xAA19));
}

TEST_F(PageRunTest, CountingNeedsALockedStream) {
  open_session();
  PpSessionRecord *r = pp_record_lock(s_);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(pp_count_occurrences(s_, 0, 10), -1);
  EXPECT_TRUE(reported(0));
  pp_record_unlock(s_);
}

}  // namespace
