// Test support for the dialogs (see dialog_test_support.h).
#include "app/shell/dialogs/tests/dialog_test_support.h"

#include <fstream>

#include "app/foundation/program.h"
#include "app/shell/dialogs/file_dialogs.h"
#include "platform/ui/prompter.h"

// Runs dialogs in tests without a user. drive() queues scripts, and the prompter that SetUp
// installs takes the front one when a dialog is run, shows the dialog, hands it to the script and
// turns the result into 1 or 0. The queue and the list of dialog numbers are static, so the
// prompter reaches them without a pointer to the fixture.
std::deque<DialogDriver> DialogTest::drivers;
std::vector<int> DialogTest::dialogs_run;

namespace {

class DrivingPrompter : public quillora::ui::BatchPrompter {
 public:
  int run_dialog(int id, QDialog *dialog) override {
    DialogTest::dialogs_run.push_back(id);
    if (DialogTest::drivers.empty()) {
      ADD_FAILURE() << "dialog " << id << " run without a driver";
      return 0;
    }
    // Taken off the queue before it runs, because a click in the driver can open a nested dialog,
    // which must find its own driver at the front.
    DialogDriver driver = DialogTest::drivers.front();
    DialogTest::drivers.pop_front();
    dialog->setResult(0);
    dialog->show();
    driver(dialog);
    // A dialog the driver left open counts as cancelled; hide() covers one that is still visible
    // after reject().
    if (dialog->isVisible()) dialog->reject();
    if (dialog->isVisible()) dialog->hide();
    return dialog->result() == QDialog::Accepted ? 1 : 0;
  }
};

}  // namespace

void DialogTest::SetUp() {
  ShellTest::SetUp();
  drivers.clear();
  dialogs_run.clear();
  quillora::ui::set_prompter(std::make_unique<DrivingPrompter>());
}

void DialogTest::TearDown() {
  // A driver left over means that an expected dialog was not run.
  EXPECT_TRUE(drivers.empty()) << drivers.size() << " drivers left";
  drivers.clear();
  quillora::ui::set_prompter(nullptr);
  ShellTest::TearDown();
}

void DialogTest::drive(DialogDriver driver) { drivers.push_back(std::move(driver)); }

std::vector<int> DialogTest::take_dialogs() {
  std::vector<int> taken;
  taken.swap(dialogs_run);
  return taken;
}

void DialogTest::write_language_file(const char *code, int language) {
  std::ofstream(std::string(program_folder()) + code + ".ytr", std::ios::binary)
      << 'Y' << static_cast<char>(language) << "data";
}

void click(QDialog *dialog, int id) {
  auto *button = dialogs::ctl<QAbstractButton>(dialog, id);
  ASSERT_NE(button, nullptr) << "no control " << id;
  // As a click of the user: nothing on a disabled or hidden control.
  if (button->isEnabled() && button->isVisibleTo(dialog)) button->click();
}

DialogDriver choose(const std::string &name, std::function<void(QDialog *)> before) {
  return [name, before](QDialog *d) {
    if (before) before(d);
    auto *fd = static_cast<ProgramFileDialog *>(d);
    fd->selectFile(QString::fromStdString(name));
    fd->accept();
  };
}
