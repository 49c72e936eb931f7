// Prompters: the unattended answers, the script's order and recording, and the choice by
// environment.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

#include "platform/ui/prompter.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/temp_folder.h"

// Runs the batch and scripted prompters with fixed requests and compares their answers, output and
// records. Each test builds its own prompters instead of using the process-wide one, so nothing is
// carried over through it. The dialogs passed are null, which works because neither prompter
// touches them. Standard error is captured around the prompts that print.
QUILLORA_QT_TEST_APP();

namespace {

using namespace quillora::ui;

TEST(Prompter, UnattendedAnswerTakesCancelThenNoThenOk) {
  struct Case {
    uint32_t flags;
    int answer;
  };
  // Two cases carry icon bits, to show that these do not affect the answer: 0x31 still answers
  // Cancel, and 0x10 still OK.
  for (Case c : {Case{UI_MB_OK, UI_IDOK}, Case{UI_MB_OKCANCEL | UI_MB_ICONWARNING, UI_IDCANCEL},
                 Case{UI_MB_YESNOCANCEL, UI_IDCANCEL}, Case{UI_MB_YESNO, UI_IDNO},
                 Case{UI_MB_RETRYCANCEL, UI_IDCANCEL}, Case{UI_MB_ICONERROR, UI_IDOK}}) {
    EXPECT_EQ(unattended_answer(c.flags), c.answer) << c.flags;
    BatchPrompter batch;
    MessageBoxRequest request;
    request.text = "Save?";
    request.caption = "Quillora";
    request.flags = c.flags;
    testing::internal::CaptureStderr();
    EXPECT_EQ(batch.message_box(request), c.answer);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quillora: Quillora: Save?\n");
  }
  BatchPrompter batch;
  EXPECT_EQ(batch.run_dialog(173, nullptr), 0);
  EXPECT_EQ(batch.choose_item("Source", {"a", "b"}), -1);
}

TEST(Prompter, ScriptAnswersInOrderAndRecordsTheUnexpected) {
  std::string dir = quillora_test::make_temp_folder("quillora-prompter-test");
  std::string path = dir + "/script";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // from_file reads it. The comment line and the single CRLF ending exercise the parser's special
  // cases.
  std::ofstream(path) << "# answers\nbox YES Save default\r\ndialog OK 173\nbeep 0\nchoose 2 Source\n";
  auto script = ScriptedPrompter::from_file(path);
  MessageBoxRequest request;
  request.text = "Save default settings?";
  request.flags = UI_MB_YESNO;
  testing::internal::CaptureStderr();
  // "Save default" is found within the request's text, so the script's YES overrides the
  // unattended No.
  EXPECT_EQ(script->message_box(request), UI_IDYES);
  EXPECT_EQ(script->run_dialog(173, nullptr), 1);
  script->beep();
  EXPECT_EQ(script->choose_item("Select Source", {"a", "b", "c"}), 2);
  EXPECT_TRUE(script->unexpected().empty());
  request.text = "Another question";  // past the script: unexpected, answered as in a batch run
  EXPECT_EQ(script->message_box(request), UI_IDNO);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(script->unexpected().size(), 1u);
  EXPECT_EQ(script->unexpected()[0], "box Another question");
  // Four prompts matched and one was unexpected; both sorts are recorded.
  EXPECT_EQ(script->recorded().size(), 5u);
  EXPECT_EQ(script->remaining(), 0u);
  // A line of another kind does not match, and stays for the next prompt.
  ScriptedPrompter other({{"dialog", "OK", "101"}});
  testing::internal::CaptureStderr();
  other.beep();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(other.unexpected().size(), 1u);
  EXPECT_EQ(other.run_dialog(101, nullptr), 1);
  quillora_test::remove_temp_folder(dir);
}

TEST(Prompter, EnvironmentChoosesThePrompter) {
  // A value inherited from the caller's environment would otherwise decide the result.
  unsetenv("QUILLORA_UI");
  EXPECT_NE(dynamic_cast<BatchPrompter *>(prompter_for_environment().get()), nullptr);  // offscreen
  setenv("QUILLORA_UI", "script:/nonexistent", 1);
  auto scripted = prompter_for_environment();
  // This has to stop the test on failure, since the static_cast below relies on the type.
  ASSERT_NE(dynamic_cast<ScriptedPrompter *>(scripted.get()), nullptr);
  EXPECT_EQ(static_cast<ScriptedPrompter *>(scripted.get())->remaining(), 0u);
  setenv("QUILLORA_UI", "batch", 1);
  EXPECT_NE(dynamic_cast<BatchPrompter *>(prompter_for_environment().get()), nullptr);
  // The variable belongs to the whole process and would otherwise reach tests run later in it.
  unsetenv("QUILLORA_UI");
}

}  // namespace
