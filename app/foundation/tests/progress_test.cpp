// Progress display: the record's codes, the bar's arithmetic, the animation order, the
// automation mode and the window operations a fake window layer records.
#include <string>
#include <vector>

#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "app/foundation/tests/foundation_test_support.h"

namespace {

// Drives the progress display through its numeric codes and checks the record that
// progress_record() returns while it is open. The module reaches a window through a table of
// operations, here functions that append to a shared log, so comparing the log covers both the
// calls and their order. The fixture starts each case with an empty log and the table installed,
// and closes the record afterwards. Other cases send percentages to a callback with no window, or
// exercise the run state's nesting counter and watchers.
struct FakeWindow {
  std::vector<std::string> calls;
  int pumps = 0;
  bool cancel_on_pump = false;
};
FakeWindow fake;
int reported_answer = 0;
std::vector<int> reported;

// Fills in record->bar because bar operations depend on it: once it is null, showing the bar
// repaints nothing. The returned pointer serves as the window handle.
void *fake_create(ProgressRecord *record, int template_id, int) {
  fake.calls.push_back("create " + std::to_string(template_id));
  record->bar = &fake;
  return &fake;
}
// Calls back into the module from inside the destroy operation, so progress_window_destroyed()
// runs before PROGRESS_CLOSE has returned.
void fake_destroy(void *) {
  fake.calls.push_back("destroy");
  progress_window_destroyed();
}
// Cancels from inside the pump, so the PROGRESS_PUMP call that is still running already returns 1.
void fake_pump(void *) {
  ++fake.pumps;
  if (fake.cancel_on_pump) progress_window_cancelled();
}
void fake_text(void *, int item, const char *text) {
  fake.calls.push_back("text " + std::to_string(item) + " " + text);
}
void fake_repaint(void *, int erase) { fake.calls.push_back("repaint " + std::to_string(erase)); }
void fake_remove_bar(void *) { fake.calls.push_back("remove bar"); }

int record_percent(int percent) {
  reported.push_back(percent);
  return reported_answer;
}

const ProgressWindowOps fake_ops = {fake_create, fake_destroy, fake_pump,
                                    fake_text,   fake_repaint, fake_remove_bar};

class ProgressTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    run_state_reset();
    fake = FakeWindow{};
    reported.clear();
    reported_answer = 0;
    progress_install_window(&fake_ops, 1);
  }
  void TearDown() override {
    // Closing comes first, while the fake layer is still installed, so that a record left open by
    // a case is destroyed through it and does not reach the next case.
    progress(PROGRESS_CLOSE, 0);
    progress_install_window(nullptr, 1);
    dpe_bind(nullptr, nullptr);
    run_state_reset();
    FoundationTest::TearDown();
  }
};

TEST(ProgressBarLayout, SplitsAndReadsAsTheWindowDraws) {
  struct Case {
    int position, range, width, split;
    const char *text;
  };
  // The split is width * position / range + 1 and the text is the whole percentage in three
  // places: 1 of 3 over 200 gives 66 + 1 = 67 and " 33%". A range of 0 counts as nothing done, and
  // a position past the range is not clamped, so 200 of 100 over 10 gives 21.
  const Case cases[] = {
      {50, 100, 200, 101, " 50%"},  {0, 100, 200, 1, "  0%"},   {100, 100, 200, 201, "100%"},
      {1, 3, 200, 67, " 33%"},      {7, 0, 200, 1, "  0%"},     {65535, 65535, 300, 301, "100%"},
      {200, 100, 10, 21, "200%"},
  };
  for (const Case &c : cases) {
    ProgressBarLayout layout{};
    progress_bar_layout(c.position, c.range, c.width, &layout);
    EXPECT_EQ(layout.split, c.split) << c.position << "/" << c.range;
    EXPECT_STREQ(layout.text, c.text) << c.position << "/" << c.range;
  }
}

TEST_F(ProgressTest, CodesActOnlyInTheirStateAndCreateEachTemplate) {
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 0);  // no record: nothing, 0
  EXPECT_EQ(progress(PROGRESS_SET_POSITION, 5), 0);
  EXPECT_EQ(progress(13, 0), 0);
  EXPECT_EQ(progress_record(), nullptr);
  struct Case {
    int code, template_id;
  };
  // Only the low 16 bits of a code count, so 0x10001 acts as code 1 and gives template 114.
  for (Case c : {Case{1, 114}, Case{10, 129}, Case{11, 177}, Case{12, 179}, Case{0x10001, 114}}) {
    fake.calls.clear();
    progress(c.code, 0);
    ASSERT_NE(progress_record(), nullptr);
    EXPECT_EQ(progress_record()->template_id, c.template_id);
    EXPECT_EQ(progress_record()->range, 100);
    progress(PROGRESS_CREATE, 0);  // a second creation is ignored
    EXPECT_EQ(fake.calls, std::vector<std::string>{"create " + std::to_string(c.template_id)});
    progress(PROGRESS_CLOSE, 0);
    EXPECT_EQ(progress_record(), nullptr);
  }
}

TEST_F(ProgressTest, AnimationProfileOffGivesThePlainBar) {
  set_profile("animation", "0");
  progress(PROGRESS_CREATE_ANIMATED, 0);
  ASSERT_NE(progress_record(), nullptr);
  EXPECT_EQ(progress_record()->template_id, 114);
  EXPECT_EQ(progress_record()->animated, 0);
  EXPECT_EQ(progress_record()->timer, 0);
}

TEST_F(ProgressTest, AnimationRunsSixFramesOfEachOfFourSequences) {
  progress(PROGRESS_CREATE_ANIMATED, 0);
  ProgressRecord *r = progress_record();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(progress_window_tick(), 1);  // the first tick repaints the main window once
  // After the first tick the record stands at (1, 1), so entry n has sequence n / 6 % 4 + 1 and
  // frame n % 6 + 1: entry 23 gives (4, 6) and entry 24 starts over.
  std::vector<std::pair<int, int>> seen{{r->sequence, r->frame}};
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(progress_window_tick(), 0);
    seen.emplace_back(r->sequence, r->frame);
  }
  EXPECT_EQ(seen[0], std::make_pair(1, 1));
  EXPECT_EQ(seen[5], std::make_pair(1, 6));
  EXPECT_EQ(seen[6], std::make_pair(2, 1));
  EXPECT_EQ(seen[23], std::make_pair(4, 6));
  EXPECT_EQ(seen[24], std::make_pair(1, 1));
}

TEST_F(ProgressTest, WindowOperationsAndStop) {
  progress(PROGRESS_CREATE, 0);
  progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>("Reading"));
  progress(PROGRESS_SET_BUTTON, reinterpret_cast<intptr_t>("Stop"));
  progress(PROGRESS_SET_RANGE, 0x10000 + 40);  // low 16 bits
  progress(PROGRESS_SET_POSITION, 10);
  EXPECT_EQ(progress_record()->range, 40);
  EXPECT_EQ(progress_record()->position, 10);
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 0);
  fake.cancel_on_pump = true;
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 1);
  EXPECT_EQ(fake.pumps, 2);
  progress(PROGRESS_HIDE_BAR, 0);
  EXPECT_EQ(progress_record()->bar, nullptr);
  progress(PROGRESS_SHOW_BAR, 0);  // no bar control left: nothing repainted
  progress(PROGRESS_CLOSE, 0);
  // Setting the range and setting the position each repaint with erase 0; pumps are counted apart
  // and leave no entry.
  EXPECT_EQ(fake.calls,
            (std::vector<std::string>{"create 114", "text 5568 Reading", "text 2 Stop",
                                      "repaint 0", "repaint 0", "remove bar", "destroy"}));
}

TEST_F(ProgressTest, AutomationRunReportsPercentagesWithoutAWindow) {
  dpe_bind(nullptr, record_percent);
  // With this flag set, creation makes a record but no window, and positions go to the bound
  // callback.
  run_state().dpe_run_active = 1;
  progress(PROGRESS_CREATE, 0);
  ASSERT_NE(progress_record(), nullptr);
  EXPECT_EQ(progress_record()->window, nullptr);
  progress(PROGRESS_SET_POSITION, 0);  // position 0 reports nothing
  progress(PROGRESS_SET_POSITION, 25);
  progress(PROGRESS_SET_RANGE, 0);     // range 0 is never divided by
  // The position is still 25, so the new range reports 25 * 100 / 50 = 50.
  progress(PROGRESS_SET_RANGE, 50);
  EXPECT_EQ(reported, (std::vector<int>{25, 50}));
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 0);
  reported_answer = -1;  // the client refuses: cancelled
  // The refusal is kept in the record and shows at the next pump, which returns 1 although no
  // window exists.
  progress(PROGRESS_SET_POSITION, 30);
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 1);
  progress(PROGRESS_CLOSE, 0);  // freed at once, so the next record starts uncancelled
  EXPECT_EQ(progress_record(), nullptr);
  progress(PROGRESS_CREATE, 0);
  EXPECT_EQ(progress_record()->cancelled, 0);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ProgressTest, NoWindowLayerKeepsARecordAlone) {
  progress_install_window(nullptr, 0);
  progress(PROGRESS_CREATE_BAR, 0);
  ASSERT_NE(progress_record(), nullptr);
  EXPECT_EQ(progress_record()->window, nullptr);
  EXPECT_EQ(progress_record()->bar_colour, 0u);  // black on a display without colour
  progress(PROGRESS_SET_POSITION, 3);
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 0);
}

TEST_F(ProgressTest, PrintAbortAndStatusText) {
  EXPECT_EQ(print_abort_proc(nullptr, 0), 0);  // no display: beep and stop
  EXPECT_EQ(beeps, 1);
  // Opens a record by itself with template 177, removes the bar and then sets the text; a null
  // text closes it again.
  show_status_text("Loading page");
  ASSERT_NE(progress_record(), nullptr);
  EXPECT_EQ(progress_record()->template_id, 177);
  EXPECT_EQ(print_abort_proc(nullptr, 0), 1);
  progress_window_cancelled();
  EXPECT_EQ(print_abort_proc(nullptr, 0), 0);
  show_status_text(nullptr);
  EXPECT_EQ(progress_record(), nullptr);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"create 177", "remove bar",
                                                  "text 5568 Loading page", "destroy"}));
}

TEST(RunState, AutomationDepthAndWatchers) {
  run_state_reset();
  static int notified = 0;
  notified = 0;
  run_state_watch([] { ++notified; });
  automation_enter();
  automation_enter();
  automation_leave();
  EXPECT_EQ(run_state().automation_busy, 1);  // the outer command still runs
  automation_leave();
  // One leave more than there were enters: the busy state stays at 0 and does not go to -1.
  automation_leave();
  EXPECT_EQ(run_state().automation_busy, 0);
  set_run_ended(1);
  set_run_aborted(1);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(dpe_report_percent(40), 0);  // nothing bound
  run_state_reset();
  EXPECT_EQ(run_state().run_ended, 0);
  EXPECT_EQ(run_state().ready_flag, 1);
}

}  // namespace
