// The Learn dialog offscreen. First over a line of its own (a host record of fakes): the owner's
// notifications in the order of the buttons pressed, the answers and texts handed back, undo
// only when possible, the silence after "finish", buttons outside a wait, the text field's
// pending text and trimming. Then through the engine: the learning hooks driving the dialog from
// the library beside the engine, where undo gives the shape its reading back and abandon leaves
// the shapes as they read before learning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/interface/session.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/tests/line_test_support.h"
#include "engine/postproc/ustr.h"
#include "engine/recognition/learn_dialog.h"
#include "engine/recognition/learn_dialog_api.h"
#include "engine/recognition/learn_hooks.h"
#include "platform/win32/library_load.h"

namespace {

// Plays the user of the Learn dialog: each wait command first queues a zero timer, which fires
// once the dialog's own loop runs, fills the correction field and presses a button.
// LearnDialogTest calls the library's exported command with a host record whose callbacks read a
// FakeLine, while LearnThroughEngineTest puts forward between the learning hooks and
// learn_callback so that the same steps are queued. Owner collects the notices the dialog posts.
// The callbacks are plain function pointers without captures, so static pointers lead them to the
// running fixture, and two fixtures cannot be live at once.
QWidget *dialog_widget() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QString::number(LEARN_DLG_RESOURCE) && w->isVisible()) return w;
  return nullptr;
}
template <typename T>
T *control(int id) {
  // Null comes back both when no visible dialog exists and when the control with this number is of
  // another widget type.
  QWidget *d = dialog_widget();
  return d != nullptr ? d->findChild<T *>(QString::number(id)) : nullptr;
}

// What the user does at each wait: type a text (unless empty) and press a button.
struct Step {
  // Null, written {} in the step lists, leaves the field as the dialog filled it; the test is
  // isNull, so a non-null empty string would clear the field.
  QString typed;
  int button;
  bool by_procedure = false;  // sent as WM_COMMAND through LearnDlgProc instead of a click
  bool then_accept = false;   // a press that should store nothing, followed by "accept"
};

// The owner window: a widget and the notices it received.
struct Owner {
  static Owner *current;
  QWidget widget;
  PlatformWindow window{};
  std::vector<int> notices;
  Owner() {
    current = this;
    window.size = sizeof window;
    window.native = &widget;
    // Keeps the learning notices only, in order of arrival; wparam is the number of the button
    // pressed. Every message is reported as posted (1).
    window.post_message = [](PlatformWindow *, uint32_t msg, uintptr_t wparam, intptr_t) {
      if (msg == LEARN_WM_NOTICE) Owner::current->notices.push_back(static_cast<int>(wparam));
      return 1;
    };
    widget.show();
  }
  ~Owner() { current = nullptr; }
};
Owner *Owner::current = nullptr;

// Runs the next step once the dialog waits (the timer fires inside the dialog's own loop).
void schedule(std::deque<Step> &steps) {
  if (steps.empty()) return;
  // Copied before pop_front destroys the element, and captured by value because the timer fires
  // after this function has returned.
  const Step step = steps.front();
  steps.pop_front();
  QTimer::singleShot(0, [step] {
    if (!step.typed.isNull()) control<QLineEdit>(LEARN_DLG_CORRECTION)->setText(step.typed);
    // The procedure reaches what a mouse cannot: a disabled button, which ignores clicks, and
    // LEARN_DLG_TYPED, which has no control.
    if (step.by_procedure) LearnDlgProc(nullptr, LEARN_WM_COMMAND, static_cast<uintptr_t>(step.button), 0);
    else QTest::mouseClick(control<QPushButton>(step.button), Qt::LeftButton);
    // The second timer fires only if the loop still runs, so the accept shows that the first press
    // left the wait open, and it ends the wait.
    if (step.then_accept)
      QTimer::singleShot(0, [] { QTest::mouseClick(control<QPushButton>(LEARN_DLG_ACCEPT), Qt::LeftButton); });
  });
}

/* ---- the dialog over a line of fakes ---- */

struct FakeLine {
  static FakeLine *current;
  std::vector<std::u16string> texts = {u"c", u"a", u"t"};
  int cur = 0;
  int undo = 0;
  struct Answer {
    int cell;
    std::u16string text;
    int flags, kind;
  };
  std::vector<Answer> answers;
  uint32_t image[8] = {0xF0000000u, 0x90000000u, 0x90000000u, 0xF0000000u, 0, 0, 0, 0};
};
FakeLine *FakeLine::current = nullptr;

LearnDialogHost fake_host(PlatformWindow *owner, int own_messages_only = 0) {
  LearnDialogHost h{};
  h.size = sizeof h;
  // Taken when the record is built, so FakeLine::current must be set before fake_host is called;
  // the callbacks get this pointer back as their first argument.
  h.learning = FakeLine::current;
  h.owner = owner;
  // Any id but these two is refused with -1, which lets a test see that the dialog keeps its
  // built-in caption.
  h.text = [](int id, char *buffer, int size) {
    if (id != 6452 && id != 6448) return -1;
    return std::snprintf(buffer, static_cast<size_t>(size), "%s", id == 6452 ? "Lernen" : "annehmen");
  };
  h.own_messages_only = own_messages_only;
  // Read from the line at each call, so a test can change undo between two waits without a new
  // host record.
  h.undo_possible = [](void *l) { return static_cast<FakeLine *>(l)->undo; };
  h.current_cell = [](void *l) { return static_cast<FakeLine *>(l)->cur; };
  h.cell_count = [](void *l) { return static_cast<int>(static_cast<FakeLine *>(l)->texts.size()); };
  // Cells are 16 wide at a pitch of 20: cell 2 spans 40 to 56, inside the line box of 60 by 20.
  h.cell_box = [](void *, int i, int16_t box[4]) {
    box[0] = static_cast<int16_t>(20 * i), box[1] = 0, box[2] = static_cast<int16_t>(20 * i + 16), box[3] = 20;
    return 0;
  };
  // The capacity includes the closing zero, so at most capacity - 1 codes are copied; the count
  // returned leaves the zero out.
  h.cell_text = [](void *l, int i, uint16_t *out, int capacity) {
    const std::u16string &t = static_cast<FakeLine *>(l)->texts.at(static_cast<size_t>(i));
    int n = 0;
    for (; n < static_cast<int>(t.size()) && n < capacity - 1; ++n) out[n] = t[static_cast<size_t>(n)];
    out[n] = 0;
    return n;
  };
  h.set_answer = [](void *l, int i, const uint16_t *codes, int flags, int kind) {
    std::u16string t;
    for (; *codes != 0; ++codes) t += char16_t(*codes);
    static_cast<FakeLine *>(l)->answers.push_back({i, t, flags, kind});
    return static_cast<int>(t.size());
  };
  h.line_box = [](void *, int16_t box[4]) {
    box[0] = box[1] = 0, box[2] = 60, box[3] = 20;
    return 0;
  };
  // The pointer leads into the FakeLine itself, so the line must outlive any dialog that draws
  // from it.
  h.cell_image = [](void *l, int, int *height, int *width) {
    *height = 8, *width = 4;
    return static_cast<const uint32_t *>(static_cast<FakeLine *>(l)->image);
  };
  return h;
}

class LearnDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeLine::current = &line_;
    library_ = platform_library_open_in(QUILLORA_ENGINE_DIR, LEARN_DIALOG_LIBRARY_FILE);
    ASSERT_NE(library_, nullptr);
    command_ = reinterpret_cast<LearnDialogCommandFn>(platform_library_symbol(library_, "learn_dialog_command"));
    ASSERT_NE(command_, nullptr);
    host_ = fake_host(&owner_.window);
    // The engine loads the same library, so that LearnDlgProc reaches this dialog.
    learn_dialog_folder_set(QUILLORA_ENGINE_DIR);
    EXPECT_EQ(learn_callback(nullptr, LEARN_CMD_CLEAR_PICTURE, nullptr), -1) << "no dialog open";
  }
  void TearDown() override {
    // Closes what a test left open while the line and the owner still exist. The result is
    // ignored, since a test may have closed the dialog itself.
    command_(&host_, LEARN_CMD_CLOSE, nullptr);
    FakeLine::current = nullptr;
    // the library stays loaded: Qt keeps its metatypes for the process
  }
  int run(int cmd, void *data = nullptr) { return command_(&host_, cmd, data); }
  // The step must be queued first: the wait command does not return until the dialog has its
  // answer.
  int wait(std::deque<Step> &steps) {
    schedule(steps);
    return run(LEARN_CMD_WAIT);
  }
  int append(const std::u16string &text) {
    std::vector<uint16_t> codes(text.begin(), text.end());
    codes.push_back(0);
    return run(LEARN_CMD_APPEND_TEXT, codes.data());
  }
  QString field() { return control<QPlainTextEdit>(LEARN_DLG_TEXT)->toPlainText(); }

  FakeLine line_;
  Owner owner_;
  void *library_ = nullptr;
  LearnDialogCommandFn command_ = nullptr;
  LearnDialogHost host_{};
};

TEST_F(LearnDialogTest, OwnerHearsEveryButtonInOrder) {
  ASSERT_EQ(run(LEARN_CMD_OPEN), 0);
  EXPECT_EQ(run(LEARN_CMD_OPEN), -1) << "one dialog at a time";
  EXPECT_FALSE(owner_.widget.isEnabled()) << "the owner is disabled while the dialog is open";
  EXPECT_EQ(dialog_widget()->windowTitle(), "Lernen");
  EXPECT_EQ(control<QPushButton>(LEARN_DLG_ACCEPT)->text(), "annehmen");
  EXPECT_EQ(control<QPushButton>(LEARN_DLG_FINISH)->text(), "finish") << "a refused text keeps the default";

  ASSERT_EQ(run(LEARN_CMD_SHOW_LINE), 0);
  EXPECT_EQ(control<QLineEdit>(LEARN_DLG_CORRECTION)->text(), "c") << "the current cell's text, to correct";
  // One step is used up per wait: "e" for cell 0, continue for cell 1, delete and then finish for
  // cell 2, and abandon after the finish.
  std::deque<Step> steps = {{"e", LEARN_DLG_ACCEPT}, {{}, LEARN_DLG_CONTINUE}, {{}, LEARN_DLG_DELETE},
                            {{}, LEARN_DLG_FINISH}, {{}, LEARN_DLG_ABANDON}};
  EXPECT_EQ(wait(steps), 1);
  // The dialog asks the host for the current cell, so cur has to move before the command is sent.
  line_.cur = 1;
  ASSERT_EQ(run(LEARN_CMD_NEXT_CELL), 0);
  EXPECT_EQ(control<QLineEdit>(LEARN_DLG_CORRECTION)->text(), "a");
  EXPECT_EQ(wait(steps), 1);
  line_.cur = 2;
  ASSERT_EQ(run(LEARN_CMD_NEXT_CELL), 0);
  EXPECT_EQ(wait(steps), 1);
  // No next-cell command comes between, so cell 2 is asked a second time and gets the finish.
  EXPECT_EQ(wait(steps), 1);
  // After "finish" the dialog shows nothing new, but still waits.
  line_.cur = 0;
  EXPECT_EQ(run(LEARN_CMD_NEXT_CELL), 0);
  // Cell 0 reads "c"; the "t" of cell 2 still standing shows that the command returned 0 without
  // moving on.
  EXPECT_EQ(control<QLineEdit>(LEARN_DLG_CORRECTION)->text(), "t");
  EXPECT_EQ(append(u"more"), 0);
  EXPECT_EQ(wait(steps), 1);

  EXPECT_EQ(owner_.notices, std::vector<int>({5595, 5593, 5592, 5594, 5599}));
  ASSERT_EQ(line_.answers.size(), 5u);
  EXPECT_EQ(line_.answers[0].text, u"e");
  EXPECT_EQ(line_.answers[0].kind, 5);
  EXPECT_EQ(line_.answers[0].flags, 3);
  EXPECT_EQ(line_.answers[1].kind, 3);
  EXPECT_EQ(line_.answers[1].cell, 1);
  EXPECT_EQ(line_.answers[2].kind, 2);
  EXPECT_EQ(line_.answers[3].kind, 4);
  EXPECT_EQ(line_.answers[4].kind, 7);
  EXPECT_EQ(field(), "") << "nothing appended after finish";
  ASSERT_EQ(run(LEARN_CMD_CLOSE), 0);
  EXPECT_TRUE(owner_.widget.isEnabled());
  EXPECT_EQ(dialog_widget(), nullptr);
}

TEST_F(LearnDialogTest, UndoOnlyWhenTheHooksCanUndo) {
  ASSERT_EQ(run(LEARN_CMD_OPEN), 0);
  ASSERT_EQ(run(LEARN_CMD_SHOW_LINE), 0);
  // The first step sends undo through the procedure while undo is 0 and then accepts; the second
  // is a real click, which works only if the wait has enabled the button again.
  std::deque<Step> steps = {{{}, LEARN_DLG_UNDO, true, true}, {{}, LEARN_DLG_UNDO}};
  EXPECT_EQ(wait(steps), 1);
  EXPECT_FALSE(control<QPushButton>(LEARN_DLG_UNDO)->isEnabled());
  line_.undo = 1;
  EXPECT_EQ(wait(steps), 1);
  EXPECT_EQ(owner_.notices, std::vector<int>({5595, 5598})) << "the disabled undo did nothing";
  ASSERT_EQ(line_.answers.size(), 2u);
  EXPECT_EQ(line_.answers[0].kind, 5);
  EXPECT_EQ(line_.answers[1].kind, 6);
}

TEST_F(LearnDialogTest, ButtonsOutsideAWaitAndTheProcedure) {
  EXPECT_EQ(LearnDlgProc(nullptr, LEARN_WM_COMMAND, LEARN_DLG_ACCEPT, 0), 0) << "no dialog open";
  ASSERT_EQ(run(LEARN_CMD_OPEN), 0);
  QTest::mouseClick(control<QPushButton>(LEARN_DLG_ACCEPT), Qt::LeftButton);
  QTest::mouseClick(control<QPushButton>(LEARN_DLG_ABANDON), Qt::LeftButton);
  EXPECT_TRUE(owner_.notices.empty()) << "a press while nothing is asked only beeps";
  // The typed answer (5596) has no control; the procedure takes it.
  ASSERT_EQ(run(LEARN_CMD_SHOW_LINE), 0);
  // The text goes into the correction field first; the procedure then takes it from there as the
  // answer, handed back with kind 1.
  std::deque<Step> steps = {{"ch", LEARN_DLG_TYPED, true}};
  EXPECT_EQ(wait(steps), 1);
  ASSERT_EQ(line_.answers.size(), 1u);
  EXPECT_EQ(line_.answers[0].kind, 1);
  EXPECT_EQ(line_.answers[0].text, u"ch");
  EXPECT_EQ(owner_.notices, std::vector<int>({5596}));
  // Commands run from 1 to 10, and a number beyond them gives -100.
  EXPECT_EQ(run(11), -100);
}

TEST_F(LearnDialogTest, PendingTextAndTrimming) {
  ASSERT_EQ(run(LEARN_CMD_OPEN), 0);
  ASSERT_EQ(append(std::u16string(100, u'a')), 0);
  EXPECT_EQ(field(), "") << "pending";
  ASSERT_EQ(append(std::u16string(150, u'b')), 0);
  EXPECT_EQ(field(), QString(100, 'a')) << "100 + 150 bytes: the 100 written first, the 150 kept";
  uint16_t pair[2] = {0, 0};
  // Reading the selection writes the pending 150 first, so the field holds 250 and the selection
  // starts at its end.
  ASSERT_EQ(run(LEARN_CMD_READ_SELECTION, pair), 0);
  EXPECT_EQ(field().size(), 250);
  EXPECT_EQ(pair[0], 250);
  // Grow past 5,010 characters: the first 3,000 go, positions still count from the start.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(append(std::u16string(190, u'x')), 0);
  ASSERT_EQ(run(LEARN_CMD_READ_SELECTION, pair), 0);
  // 250 + 5,700 = 5,950. The limit is passed once, at 250 + 26 * 190 = 5,190, so a single cut of
  // 3,000 leaves 2,950 in the field.
  const int total = 250 + 30 * 190;
  EXPECT_EQ(pair[1], total);
  EXPECT_EQ(field().size(), total - 3000);
  // Positions count the cut text too: 5,940 to 5,950 is 2,940 to 2,950 in the field.
  uint16_t range[2] = {static_cast<uint16_t>(total - 10), static_cast<uint16_t>(total)};
  ASSERT_EQ(run(LEARN_CMD_DELETE_RANGE, range), 0);
  EXPECT_EQ(field().size(), total - 3000 - 10);
  // The start, 100, lies in the cut part and is raised to 3,000; the end, 3,100, is kept.
  uint16_t early[2] = {100, 3100};
  ASSERT_EQ(run(LEARN_CMD_SELECT_RANGE, early), 0);
  ASSERT_EQ(run(LEARN_CMD_READ_SELECTION, pair), 0);
  EXPECT_EQ(pair[0], 3000) << "a position before the kept text is taken as its start";
  EXPECT_EQ(pair[1], 3100);
}

/* ---- through the engine ---- */

class LearnThroughEngineTest : public LineTest {
 protected:
  // Stands in the module table in place of learn_callback, so that a step is queued before each
  // wait the hooks start.
  static int forward(void *learning, int command, void *data) {
    if (command == LEARN_CMD_WAIT) schedule(*steps_);
    return learn_callback(learning, command, data);
  }
  void SetUp() override {
    LineTest::SetUp();
    learn_dialog_folder_set(QUILLORA_ENGINE_DIR);
    engine_globals()->owner = &owner_.window;
    steps_ = &steps;
    // Cells 0 and 2 share list 0, so a correction of one shape shows in both; cell 1 has list 1.
    start({make_list({u"c", u"o"}, 2), make_list({u"a"}, 4)}, {0, 1, 0});
    r()->learning_mode = 1;
    s_->module->table.learning = forward;
    chars_.resize(3);
    // Opens the dialog, so the folder, the owner, the learning mode and the callback have to be
    // set before it.
    ASSERT_EQ(learn_begin_pass(s_, 4, &ring_), 0);
    ASSERT_NE(dialog_widget(), nullptr);
  }
  void TearDown() override {
    // The pass ends and the dialog closes while the session and the owner pointer are still valid;
    // the base fixture goes last.
    learn_end_pass(s_);
    learn_callback(s_, LEARN_CMD_CLOSE, nullptr);
    engine_globals()->owner = nullptr;
    LineTest::TearDown();
  }
  // Writes the readings afresh, since a review changes the cells in place; call it before each
  // review.
  void line() {
    const char16_t *texts[] = {u"c", u"a", u"c"};
    for (int i = 0; i < 3; ++i) {
      LineCell &c = cell(i, texts[i], i == 1 ? 1 : 0);
      c.code = static_cast<uint16_t>(i);
      c.box[0] = static_cast<int16_t>(20 * i), c.box[2] = static_cast<int16_t>(20 * i + 16), c.box[3] = 30;
    }
    line_->cell_count = 3;
    line_->cells[1].decision = 3;
  }
  // Each line index has its own entry, but ring_ is shared by all reviews of the pass, which lets
  // a later line undo an answer given on an earlier one.
  int review(int index) {
    int32_t finish = 0, undo = 0, result = 0;
    return learn_review_line(s_, &finish, &undo, line_.get(), &entries_[index], &ring_, &result, index);
  }
  static std::deque<Step> *steps_;
  std::deque<Step> steps;
  Owner owner_;
  LearnRecord ring_{};
  LineEntry entries_[4]{};
};
std::deque<Step> *LearnThroughEngineTest::steps_ = nullptr;

TEST_F(LearnThroughEngineTest, UndoGivesTheReadingBack) {
  line();
  // The first review needs only the accept, as cell 2 shares the shape of cell 0; the undo is left
  // for the second.
  steps = {{"e", LEARN_DLG_ACCEPT}, {{}, LEARN_DLG_UNDO}};
  ASSERT_EQ(review(1), 1);
  EXPECT_EQ(text(0), u"e");
  EXPECT_EQ(text(2), u"e");
  EXPECT_EQ(chars_.text(2), u"e");
  EXPECT_EQ(u16(cand_selected_string(s_, &fake_.lists[0])), u"e");
  line();
  EXPECT_EQ(review(2), 0) << "back to line 1";
  EXPECT_EQ(u16(cand_selected_string(s_, &fake_.lists[0])), u"c") << "the shape reads as before";
  EXPECT_EQ(owner_.notices, std::vector<int>({5595, 5598}));
}

TEST_F(LearnThroughEngineTest, AbandonLeavesTheShapesAsTheyWere) {
  // A copy of the whole list, compared byte for byte at the end, so that counts changed by the
  // accepted "e" would show as well as the reading.
  const CandidateList before = fake_.lists[0];
  line();
  line_->cells[2].entry = 1;  // its own shape, so that it is asked after cell 0
  line_->cells[2].decision = 0;
  steps = {{"e", LEARN_DLG_ACCEPT}, {{}, LEARN_DLG_ABANDON}};
  EXPECT_EQ(review(1), -7);
  EXPECT_EQ(std::memcmp(&before, &fake_.lists[0], sizeof before), 0);
  EXPECT_EQ(owner_.notices, std::vector<int>({5595, 5599}));
}

TEST_F(LearnThroughEngineTest, WithoutTheLibraryTheRunGoesOnUnlearned) {
  // SetUp has already opened a dialog from the library, so the pass and the dialog must end before
  // the unload.
  learn_end_pass(s_);
  learn_callback(s_, LEARN_CMD_CLOSE, nullptr);
  learn_dialog_unload();
  learn_dialog_folder_set("/nonexistent");
  // A missing library is no error for the caller: the pass still returns 0, but learning is
  // switched off and the log records it.
  EXPECT_EQ(learn_begin_pass(s_, 4, &ring_), 0);
  EXPECT_EQ(r()->learning_mode, 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, 0, LEARN_DIALOG_MISSING));
  learn_dialog_folder_set(QUILLORA_ENGINE_DIR);
}

}  // namespace

int main(int argc, char **argv) {
  // Qt picks its platform plugin when QApplication is constructed, so the variable must be set
  // before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
