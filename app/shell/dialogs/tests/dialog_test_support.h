// Test support for the dialogs: a prompter that runs each dialog offscreen and hands it to the
// next queued driver (a QTest script of clicks and keys), recording the dialog numbers.
#ifndef QUILLORA_APP_SHELL_DIALOGS_TESTS_DIALOG_TEST_SUPPORT_H
#define QUILLORA_APP_SHELL_DIALOGS_TESTS_DIALOG_TEST_SUPPORT_H

#include <QAbstractButton>
#include <QDialog>
#include <QTest>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/tests/shell_test_support.h"

using DialogDriver = std::function<void(QDialog *)>;

class DialogTest : public ShellTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The next dialog run is handed to driver; a dialog still open afterwards is closed as by
  // the window frame (rejected).
  void drive(DialogDriver driver);
  // The dialog numbers run so far (and forgets them).
  std::vector<int> take_dialogs();
  // A language data file "<code>.ytr" of the program folder with the language in byte 2.
  void write_language_file(const char *code, int language);

 public:
  static std::deque<DialogDriver> drivers;
  static std::vector<int> dialogs_run;
};

// A driver of a file dialog: before (when given), then name chosen and the accept button
// pressed once.
DialogDriver choose(const std::string &name, std::function<void(QDialog *)> before = nullptr);

// Clicks the control "ctl_<id>" of a dialog (fails the test when there is none).
void click(QDialog *dialog, int id);

#endif
