// The learning hooks driven by a scripted learning callback and no window: the review rule, the
// answers and how they reach the shape and the other cells of the same shape, the undo ring, the
// result flags written back, the accessors' refusals, and the pass's begin and end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/postproc/cand.h"
#include "engine/postproc/ustr.h"
#include "engine/postproc/tests/line_test_support.h"
#include "engine/recognition/learn_hooks.h"

namespace {

// A learning callback that answers as a user would: every command is recorded, commands 7 to 10
// work on a text field of its own, and each wait (command 6) writes the next scripted answer
// into the current cell through the accessors.
struct ScriptedUser {
  // One scripted reply. An empty text makes the callback send back the text it reads from the
  // cell, so a test that accepts a reading as shown need not spell it out.
  struct Answer {
    int kind;
    std::u16string text;  // empty: the text the dialog shows, as it stands
    int flags = LEARN_FLAG_ANSWERED;
  };
  // The callback is a plain function pointer and gets only the engine's learning pointer, so the
  // user under test is reached through this static. SetUp sets it, and TearDown clears it only
  // after learn_end_pass, so a command sent while the pass ends still finds a user.
  static ScriptedUser *current;
  std::vector<int> commands;
  std::deque<Answer> answers;
  // Appended text waits in `pending` and joins `field` only when a later text command, or the test
  // itself, calls flush(). A test that reads `field` after a final append must flush first.
  std::u16string field, pending;
  uint16_t sel_start = 0, sel_end = 0;
  int refuse = 0;  // a command answered -1
  std::vector<int> reviewed;  // the current cell at each wait

  // Joining the pending text also collapses the selection to the end of the field, even when
  // nothing was pending. The handlers therefore flush before they set a selection, and a read that
  // directly follows a select reports the end of the text, not the range selected.
  void flush() {
    field += pending;
    pending.clear();
    sel_start = sel_end = static_cast<uint16_t>(field.size());
  }
  // The command is recorded before the refusal check, so a refused command still counts in
  // `commands`. A refused wait returns before the switch and uses up no scripted answer.
  static int callback(void *learning, int command, void *data) {
    ScriptedUser &u = *current;
    u.commands.push_back(command);
    if (command == u.refuse) return -1;
    auto *pair = static_cast<uint16_t *>(data);
    switch (command) {
      case LEARN_CMD_WAIT: {
        // A wait with no answer left is refused, so a review that asks more often than the test
        // expects fails instead of looping.
        if (u.answers.empty()) return -1;
        const Answer a = u.answers.front();
        u.answers.pop_front();
        const int cell = learn_current_cell(learning);
        u.reviewed.push_back(cell);
        uint16_t shown[16] = {0};
        learn_cell_text(learning, cell, shown, 16);
        std::vector<uint16_t> codes(a.text.begin(), a.text.end());
        // `shown` is cut off at its terminator and codes gets its own below, so the answer passed
        // on is terminated in both cases.
        if (a.text.empty()) codes.assign(shown, shown + ustr_len(shown));
        codes.push_back(0);
        return learn_set_answer(learning, cell, codes.data(), a.flags, a.kind) < 0 ? -1 : 1;
      }
      // Both ends are clamped to the field, and an end before the start counts as the start. With
      // a field of 6, the pair (3, 9) erases 3 to 6, and (5, 2) erases nothing but still moves the
      // selection to 5.
      case LEARN_CMD_DELETE_RANGE: {
        u.flush();
        const size_t from = std::min<size_t>(pair[0], u.field.size());
        const size_t to = std::min<size_t>(std::max(pair[1], pair[0]), u.field.size());
        u.field.erase(from, to - from);
        u.sel_start = u.sel_end = static_cast<uint16_t>(from);
        return 0;
      }
      case LEARN_CMD_READ_SELECTION:
        u.flush();
        pair[0] = u.sel_start, pair[1] = u.sel_end;
        return 0;
      case LEARN_CMD_SELECT_RANGE:
        u.flush();
        u.sel_start = std::min<uint16_t>(pair[0], static_cast<uint16_t>(u.field.size()));
        u.sel_end = std::min<uint16_t>(pair[1], static_cast<uint16_t>(u.field.size()));
        return 0;
      case LEARN_CMD_APPEND_TEXT:
        for (const uint16_t *c = static_cast<const uint16_t *>(data); *c != 0; ++c) u.pending += char16_t(*c);
        return 0;
      default:
        return 0;
    }
  }
};
ScriptedUser *ScriptedUser::current = nullptr;

// Drives the hooks on one line of eight cells backed by four candidate lists. The cells' shape
// numbers index those lists, so a change to list 0 concerns cells 0, 2, 3 and 5 together.
class LearnHooksTest : public LineTest {
 protected:
  void SetUp() override {
    LineTest::SetUp();
    ScriptedUser::current = &user_;
    // 0: "c" read for an "e" the data does not know; 1: "a"; 2: "l"/"1"; 3: "o"
    start({make_list({u"c", u"o"}, 2), make_list({u"a"}, 4), make_list({u"l", u"1"}, 2), make_list({u"o"}, 4)},
          {0, 1, 0, 0, 3, 0, 2, 1});
    r()->learning_mode = 1;
    s_->module->table.learning = ScriptedUser::callback;
    chars_.resize(8);
  }
  void TearDown() override {
    learn_end_pass(s_);
    ScriptedUser::current = nullptr;
    LineTest::TearDown();
  }
  // The line "cacco" + "c" "l" "a": cells 0, 2, 3, 5 share shape 0; all need review (state 0)
  // except the settled ones given.
  void line(std::initializer_list<int> settled = {}) {
    // Texts and shapes run in parallel, and the shape numbers must match those given to start() in
    // SetUp. Boxes are 16 wide at a pitch of 20, so cell 1 spans 120 to 136 and cell 7 ends at
    // 256; the box test depends on these numbers.
    const char16_t *texts[] = {u"c", u"a", u"c", u"c", u"o", u"c", u"l", u"a"};
    const int shapes[] = {0, 1, 0, 0, 3, 0, 2, 1};
    for (int i = 0; i < 8; ++i) {
      LineCell &c = cell(i, texts[i], shapes[i]);
      c.code = static_cast<uint16_t>(i);
      c.box[0] = static_cast<int16_t>(100 + 20 * i), c.box[2] = static_cast<int16_t>(116 + 20 * i);
      c.box[1] = 50, c.box[3] = 80;
    }
    line_->cell_count = 8;
    // Only the low four bits hold the state, so they are replaced by 3 and the higher bits of the
    // decision stay as they were.
    for (int i : settled) line_->cells[i].decision = (line_->cells[i].decision & ~0xFu) | 3u;
  }
  // `result_` starts at 1 so that a test can tell a review that clears it from one that leaves it
  // alone. The index picks the entry and is also the line number handed to the hook, from which
  // its return value is reckoned.
  int review(int index = 0) {
    finish_ = undo_ = 0;
    result_ = 1;
    return learn_review_line(s_, &finish_, &undo_, line_.get(), &entries_[index], &ring_, &result_, index);
  }
  int count(int command) const { return static_cast<int>(std::count(user_.commands.begin(), user_.commands.end(), command)); }

  ScriptedUser user_;
  LearnRecord ring_{};
  LineEntry entries_[4]{};
  int32_t finish_ = 0, undo_ = 0, result_ = 0;
};

// States 1, 2, 3, 11 and 12 are settled. The state is taken from the low four bits, so 0x13 counts
// as 3 and 0x1B as 11, while flag 0x40 forces a review even of state 3.
TEST_F(LearnHooksTest, ReviewRuleByFlagAndState) {
  struct Case {
    uint32_t state;
    uint32_t flags;
    int review;
  } cases[] = {{0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 1}, {7, 0, 1}, {9, 0, 1},
               {11, 0, 0}, {12, 0, 0}, {3, 0x40, 1}, {0x13, 0, 0}, {0x1B, 0, 0}};
  for (const Case &c : cases) {
    LineCell cell{};
    cell.decision = c.state;
    cell.flags = c.flags;
    EXPECT_EQ(learn_cell_needs_review(&cell), c.review) << "state " << c.state << " flags " << c.flags;
  }
}

TEST_F(LearnHooksTest, SettledLineAsksNothing) {
  line({0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(learn_check_line(s_, &entries_[0], line_.get()), 1);
  EXPECT_EQ(review(), 0);
  EXPECT_EQ(count(LEARN_CMD_SHOW_LINE), 0);
  EXPECT_EQ(count(LEARN_CMD_WAIT), 0);
  line_->cells[5].flags |= 0x40;
  EXPECT_EQ(learn_check_line(s_, &entries_[0], line_.get()), 0) << "the review flag asks again";
}

// Only the four cells of shape 0 are open and only one answer is scripted. If the typed answer did
// not settle cells 2, 3 and 5, the second wait would be refused and the review would fail.
TEST_F(LearnHooksTest, TypedAnswerTeachesTheShapeAndEveryCellOfIt) {
  line({1, 4, 6, 7});
  user_.answers = {{LEARN_ANSWER_TYPED, u"e"}};
  ASSERT_EQ(learn_review_cells(s_, &entries_[0], 0, line_.get(), &ring_), 0);
  EXPECT_EQ(user_.reviewed, std::vector<int>({0})) << "the later cells of the shape were settled";
  for (int i : {0, 2, 3, 5}) EXPECT_EQ(text(i), u"e") << i;
  EXPECT_EQ(text(1), u"a");
  EXPECT_EQ(u16(cand_selected_string(s_, &fake_.lists[0])), u"e") << "the shape's only reading";
  EXPECT_EQ(cand_count(&fake_.lists[0]), 1);
  for (int i : {0, 2, 3, 5}) EXPECT_EQ(line_->cells[i].decision & 0xF, 3u) << i;
  EXPECT_EQ(line_->cells[0].answer_flag, 1);
  EXPECT_NE(entries_[0].layout_flags & 0x10, 0u) << "the line counts as reviewed";

  ASSERT_EQ(learn_write_back(s_, line_.get()), 0);
  EXPECT_EQ(chars_.text(0), u"e");
  EXPECT_EQ(chars_.attrs[0], 4 | 0x10) << "state 3, answered";
  EXPECT_EQ(chars_.text(2), u"e");
  EXPECT_EQ(chars_.attrs[2], 4) << "copied, not answered";
}

TEST_F(LearnHooksTest, AcceptingAStrokeChangesThatCellAlone) {
  line({1, 4, 7});
  // Shape 2 ("l"/"1") in cell 6 and again in cell 2.
  line_->cells[2].entry = 2;
  // Cell 2 was built as a "c" of shape 0, so its text has to change along with its shape number to
  // agree with list 2.
  ustr_copy(line_->cells[2].text, codes(u"l").data());
  user_.answers = {{LEARN_ANSWER_TYPED, u"c"}, {LEARN_ANSWER_ACCEPT, u"l"}, {LEARN_ANSWER_ACCEPT, u"l"}};
  ASSERT_EQ(learn_review_cells(s_, &entries_[0], 0, line_.get(), &ring_), 0);
  EXPECT_EQ(user_.reviewed, std::vector<int>({0, 2, 6})) << "cell 6 still asked after cell 2's stroke";
  EXPECT_EQ(text(2), u"l");
  EXPECT_EQ(text(6), u"l");
  EXPECT_EQ(text(3), u"c") << "the typed answer reached the rest of shape 0";
}

// The three open cells share shape 0 and each is still asked, so none of these answers spreads as
// a typed one does. For the delete, the callback passes on the "c" it was shown, yet the cell ends
// up empty: the kind decides, not the text.
TEST_F(LearnHooksTest, DeleteContinueAndAccept) {
  line({1, 2, 4, 6, 7});
  user_.answers = {{LEARN_ANSWER_DELETE, u""}, {LEARN_ANSWER_CONTINUE, u""}, {LEARN_ANSWER_ACCEPT, u""}};
  ASSERT_EQ(learn_review_cells(s_, &entries_[0], 0, line_.get(), &ring_), 0);
  EXPECT_EQ(user_.reviewed, std::vector<int>({0, 3, 5}));
  EXPECT_EQ(text(0), u"");
  EXPECT_EQ(line_->cells[0].decision & 0xF, 9u);
  EXPECT_EQ(line_->cells[3].decision & 0xF, 4u);
  EXPECT_EQ(text(5), u"c");
  ASSERT_EQ(learn_write_back(s_, line_.get()), 0);
  EXPECT_EQ(chars_.text(0), u"\x1F") << "an empty cell writes the reject code";
  EXPECT_EQ(chars_.attrs[0], 64 | 0x10);
  EXPECT_EQ(chars_.attrs[3], 1 | 0x10);
}

// The state gives the base flag and an answered cell adds 0x10. Bit 0x10 of the decision adds
// 0x20, as 0x13 gives 4 | 0x20 = 0x24, but not when 0x20 is set as well (0x33 gives 4) or when the
// cell was answered (0x14).
TEST_F(LearnHooksTest, ResultFlagsByState) {
  struct Case {
    uint32_t decision;
    uint8_t answered;
    uint16_t flags;
  } cases[] = {{1, 0, 2},   {2, 0, 2},    {3, 0, 4},    {4, 0, 1},    {7, 0, 1},    {8, 0, 1},
               {9, 0, 64},  {12, 0, 64},  {0, 0, 8},    {5, 0, 8},    {3, 1, 0x14}, {0x13, 0, 0x24},
               {0x33, 0, 4}, {0x13, 1, 0x14}};
  for (const Case &c : cases) {
    LineCell cell{};
    cell.decision = c.decision;
    cell.answer_flag = c.answered;
    EXPECT_EQ(learn_result_flags(&cell), c.flags) << "state " << c.decision << " answered " << int(c.answered);
  }
}

TEST_F(LearnHooksTest, FinishAndAbandon) {
  line({1, 4, 6, 7});
  user_.answers = {{LEARN_ANSWER_FINISH, u""}};
  EXPECT_EQ(review(2), 2);
  EXPECT_EQ(finish_, 1);
  EXPECT_EQ(count(LEARN_CMD_CLEAR_PICTURE), 1);

  line({1, 4, 7});
  // Cell 0 teaches shape 0 the reading "e", then cell 6 abandons. The shape must return to both of
  // its readings, so the abandon has to take back an answer given earlier in the same line.
  user_.answers = {{LEARN_ANSWER_TYPED, u"e"}, {LEARN_ANSWER_ABANDON, u""}};
  EXPECT_EQ(review(1), -7);
  EXPECT_EQ(user_.reviewed.back(), 6);
  EXPECT_EQ(u16(cand_selected_string(s_, &fake_.lists[0])), u"c") << "abandon gives the shape its reading back";
  EXPECT_EQ(cand_count(&fake_.lists[0]), 2);

  line({1, 4, 6, 7});
  user_.commands.clear();
  user_.refuse = LEARN_CMD_WAIT;
  user_.answers = {{LEARN_ANSWER_ACCEPT, u""}};
  EXPECT_EQ(review(0), -2) << "a refused command fails the review";
}

// Unlike the tests that call learn_review_cells directly, the whole review writes the characters
// back itself, so learn_write_back is not called here.
TEST_F(LearnHooksTest, AcceptedLineIsWrittenBackAndTheResultCleared) {
  line({1, 4, 6, 7});
  user_.answers = {{LEARN_ANSWER_TYPED, u"e"}};
  EXPECT_EQ(review(1), 1);
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(chars_.text(0), u"e");
  EXPECT_EQ(chars_.text(5), u"e");
  EXPECT_EQ(r()->learn_line, nullptr) << "no line under review after it";
  int16_t box[4];
  EXPECT_EQ(learn_line_box(s_, box), -1);
  EXPECT_TRUE(reported(0xAD8A));
}

TEST_F(LearnHooksTest, UndoRingKeepsThirtyOneSteps) {
  line();
  line_->cur = 0;
  for (int i = 0; i < 32; ++i) ASSERT_EQ(learn_push_undo(s_, i, &ring_, line_.get()), 0);
  EXPECT_EQ(learn_undo_possible(s_), 1);
  int undone = 0;
  int last = -100;
  while (learn_undo_possible(s_) == 1) {
    last = learn_undo(s_, &ring_, &entries_[0], 0);
    ++undone;
  }
  EXPECT_EQ(undone, 31) << "the oldest step was dropped";
  EXPECT_EQ(last, 1 - 1) << "the oldest kept step is line 1's";
}

TEST_F(LearnHooksTest, UndoWithAnEmptyRingOnlyClearsTheFlag) {
  line();
  // The flag is raised by hand with no step behind it. The undo must then return the line before
  // the current one, 3 - 1 = 2, and leave the ring and the candidate lists byte for byte the same.
  r()->learn_undo = 1;
  const LearnRecord before = ring_;
  const std::vector<CandidateList> lists = fake_.lists;
  EXPECT_EQ(learn_undo(s_, &ring_, &entries_[3], 3), 2);
  EXPECT_EQ(r()->learn_undo, 0);
  EXPECT_EQ(std::memcmp(&before, &ring_, sizeof ring_), 0);
  EXPECT_EQ(std::memcmp(lists.data(), fake_.lists.data(), lists.size() * sizeof(CandidateList)), 0);
  EXPECT_TRUE(user_.commands.empty());
}

TEST_F(LearnHooksTest, UndoReopensTheLinesAndMarksTheShape) {
  line({1, 4, 6, 7});
  // Line 1 answered (one step), then at line 3 the user presses undo.
  user_.answers = {{LEARN_ANSWER_TYPED, u"e"}};
  ASSERT_EQ(review(1), 1);
  for (LineEntry &e : entries_) e.layout_flags |= 0x10 | 0x100 | 0x400 | 0x1000;
  line({1, 4, 6, 7});
  user_.answers = {{LEARN_ANSWER_UNDO, u""}};
  EXPECT_EQ(review(3), 0) << "line 1 again: its index - 1";
  EXPECT_EQ(undo_, 1);
  EXPECT_EQ(cand_class(&fake_.lists[0]), 64) << "a learned shape is marked as undone";
  EXPECT_EQ(u16(cand_selected_string(s_, &fake_.lists[0])), u"c") << "with its reading before the answer";
  EXPECT_EQ(cand_count(&fake_.lists[0]), 2);
  EXPECT_EQ(learn_undo_possible(s_), 0);
  EXPECT_EQ(entries_[0].layout_flags & 0x200, 0u);
  EXPECT_NE(entries_[1].layout_flags & 0x800000, 0u);
  for (int k : {1, 2}) {
    EXPECT_EQ(entries_[k].layout_flags & (0x10 | 0x100 | 0x400 | 0x1000), 0u) << k;
    EXPECT_NE(entries_[k].layout_flags & 0x200, 0u) << k;
  }
  EXPECT_NE(entries_[3].layout_flags & 0x10, 0u) << "the current line is left as it is";
}

TEST_F(LearnHooksTest, AccessorsRefuseBadIndexesAndLongAnswers) {
  line();
  // The accessors work on the line under review. No review is running here, so the test attaches
  // the line itself and detaches it at the end.
  r()->learn_line = line_.get();
  line_->cur = 2;
  const LineCell before = line_->cells[2];
  const auto same = [&] { return std::memcmp(&before, &line_->cells[2], sizeof before) == 0; };
  // Sixteen codes plus a terminator are one too many and must leave the cell untouched. With one
  // code erased, fifteen plus the terminator fit, and the call returns the length, 15.
  const std::vector<uint16_t> sixteen(16, 'x');
  std::vector<uint16_t> long_text = sixteen;
  long_text.push_back(0);
  EXPECT_EQ(learn_set_answer(s_, 2, long_text.data(), 1, LEARN_ANSWER_TYPED), -1);
  EXPECT_TRUE(reported(0xAD91));
  EXPECT_TRUE(same());
  EXPECT_EQ(learn_set_answer(s_, 2, codes(u"e").data(), 1, 9), -1) << "unknown kind";
  EXPECT_TRUE(same());
  long_text.erase(long_text.begin());
  EXPECT_EQ(learn_set_answer(s_, 2, long_text.data(), 0, LEARN_ANSWER_TYPED), 15);

  struct Case {
    int index, code;
  } cases[] = {{-1, 0xAD90}, {8, 0xAD90}, {128, 0xAD90}};
  // The line has eight cells, so 8 is the first index past the end. Each accessor reports its own
  // error code for the same bad index.
  for (const Case &c : cases) {
    EXPECT_EQ(learn_set_answer(s_, c.index, codes(u"e").data(), 1, LEARN_ANSWER_TYPED), -1) << c.index;
    EXPECT_TRUE(reported(c.code));
    int16_t box[4];
    EXPECT_EQ(learn_cell_box(s_, c.index, box), -1);
    EXPECT_TRUE(reported(0xAD8C));
    uint16_t t[16];
    EXPECT_EQ(learn_cell_text(s_, c.index, t, 16), -1);
    EXPECT_TRUE(reported(0xAD8E));
  }
  EXPECT_EQ(learn_current_cell(nullptr), -1);
  EXPECT_TRUE(reported(0xAD89));
  EXPECT_EQ(learn_undo_possible(nullptr), -1);
  EXPECT_TRUE(reported(0xAD88));

  int16_t box[4];
  ASSERT_EQ(learn_line_box(s_, box), 0);
  // Boxes are relative to the line's top left corner at (100, 50): the right edge is 256 - 100 =
  // 156 and the bottom 80 - 50 = 30. Cell 1 likewise runs from 20 to 36.
  EXPECT_EQ(box[2], 156);
  EXPECT_EQ(box[3], 30);
  ASSERT_EQ(learn_cell_box(s_, 1, box), 0);
  EXPECT_EQ(box[0], 20);
  EXPECT_EQ(box[2], 36);
  EXPECT_EQ(learn_cell_count(s_), 8);
  r()->learn_line = nullptr;
}

TEST_F(LearnHooksTest, TextFieldFollowsTheLines) {
  ASSERT_EQ(learn_begin_pass(s_, 4, &ring_), 0);
  line({1, 4, 6, 7});
  // The code 27 inside the line text must not reach the text field, which shows "ca" and a closing
  // space for each line.
  line_->line_text[0] = 'c', line_->line_text[1] = 27, line_->line_text[2] = 'a', line_->line_text[3] = 0;
  ASSERT_EQ(learn_show_line(s_, &entries_[0], line_.get()), 0);
  ASSERT_EQ(learn_sync_line(s_, &entries_[1], line_.get()), 0);
  EXPECT_EQ(user_.field, u"ca ca ");
  EXPECT_EQ(user_.sel_start, 3);
  EXPECT_EQ(user_.sel_end, 6) << "the line under review is selected";
  EXPECT_EQ(r()->learning_mark, 6);
  user_.answers = {{LEARN_ANSWER_TYPED, u"e"}};
  ASSERT_EQ(review(1), 1);
  ASSERT_EQ(learn_append_text(s_), 0);
  ASSERT_EQ(learn_show_line(s_, &entries_[1], line_.get()), 0);
  // The last append may still be pending, since no later command has joined it to the field.
  user_.flush();
  EXPECT_EQ(user_.field, u"ca " + u16(line_->line_text) + u" ") << "the reviewed text replaced by the line's final text";
  EXPECT_EQ(user_.field.substr(3, 1), u"e");
}

TEST_F(LearnHooksTest, BeginPass) {
  user_.refuse = LEARN_CMD_OPEN;
  EXPECT_EQ(learn_begin_pass(s_, 4, &ring_), 0);
  EXPECT_EQ(r()->learning_mode, 0) << "no dialog: the run goes on without learning";
  EXPECT_EQ(r()->learn_buffer, nullptr);

  // The refused open switched learning off, so it is switched on again before the next refusal is
  // tried.
  r()->learning_mode = 1;
  user_.refuse = LEARN_CMD_SELECT_RANGE;
  EXPECT_EQ(learn_begin_pass(s_, 4, &ring_), -1);
  EXPECT_TRUE(reported(0xDEAF));
  EXPECT_EQ(r()->learn_buffer, nullptr) << "nothing left allocated";

  s_->module->table.learning = nullptr;
  EXPECT_EQ(learn_begin_pass(s_, 4, &ring_), -1);
  EXPECT_TRUE(reported(0xDEAD));

  // The callback is still null from the step above, so outside learning mode these calls have to
  // return before they use it. The review hands back its own line number, 2, and leaves `result`
  // at 5.
  r()->learning_mode = 0;
  user_.commands.clear();
  int32_t finish = 0, undo = 0, result = 5;
  line();
  EXPECT_EQ(learn_begin_pass(s_, 4, &ring_), 0);
  EXPECT_EQ(learn_review_line(s_, &finish, &undo, line_.get(), &entries_[2], &ring_, &result, 2), 2);
  EXPECT_EQ(learn_show_line(s_, &entries_[2], line_.get()), 0);
  EXPECT_EQ(result, 5);
  EXPECT_TRUE(user_.commands.empty()) << "nothing is asked outside learning mode";
}

}  // namespace
