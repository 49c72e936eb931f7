// Progress window: the dialog's controls, the bar's pixels at the split, Stop, and the record
// freed with the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "app/shell/dialogs/progress_window.h"
#include "tests/support/qt_test_app.h"

// Sends progress() messages and checks the Qt dialog that they open, paint and close. The fixture
// resets the run state and installs the window first; the tests then reach the dialog through
// open_dialog() and its numbered child controls. The installed window outlives a single call, so
// TearDown closes it before the installation is withdrawn.
QUILLORA_QT_TEST_APP();

namespace {

// Hidden dialogs are skipped, so nullptr also stands for a window that is no longer on screen. The
// first visible dialog wins, so a test should have just one open.
QDialog *open_dialog() {
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (auto *d = qobject_cast<QDialog *>(w); d != nullptr && d->isVisible()) return d;
  }
  return nullptr;
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_state_reset();
    quillora::ui::install_progress_window(nullptr, true);
  }
  void TearDown() override {
    // StopCancelsAndCloseFreesTheRecord has already sent CLOSE by now, so a second one has to be
    // harmless.
    progress(PROGRESS_CLOSE, 0);
    progress_install_window(nullptr, 1);
  }
};

TEST_F(ProgressWindowTest, BarSplitsAtItsPercentage) {
  progress(PROGRESS_CREATE, 0);
  QDialog *dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isModal());
  auto *bar = dialog->findChild<QWidget *>("ctl_5456");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(dialog->findChild<QLabel *>("ctl_5568"), nullptr);
  ASSERT_NE(dialog->findChild<QPushButton *>("ctl_2"), nullptr);
  // The frame takes 2 pixels on each side: 204 - 4 = 200. At 50 percent the offsets 0 to 100 are
  // filled, one pixel more than half, hence the checks at 100 and 101.
  bar->setFixedSize(204, 30);  // inner width 200
  progress(PROGRESS_SET_POSITION, 50);
  QImage image = bar->grab().toImage();
  // Inner rectangle starts at x 2; the filled part ends before 2 + 101, the empty part starts there.
  const int y = 4;  // a row above the text
  EXPECT_EQ(image.pixelColor(2 + 50, y), QColor(0x00, 0x7F, 0x7F));
  EXPECT_EQ(image.pixelColor(2 + 100, y), QColor(0x00, 0x7F, 0x7F));
  EXPECT_EQ(image.pixelColor(2 + 101, y), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(2 + 180, y), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(1, y), QColor(Qt::black));  // the frame
}

TEST_F(ProgressWindowTest, StopCancelsAndCloseFreesTheRecord) {
  progress(PROGRESS_CREATE, 0);
  progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>("Recognizing page 1"));
  QDialog *dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel *>("ctl_5568")->text(), "Recognizing page 1");
  // PUMP answers 0 until Stop is pressed and 1 afterwards, which is how a caller learns of the
  // cancel.
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 0);
  dialog->findChild<QPushButton *>("ctl_2")->click();
  EXPECT_EQ(progress(PROGRESS_PUMP, 0), 1);
  progress(PROGRESS_CLOSE, 0);
  EXPECT_EQ(progress_record(), nullptr);
  EXPECT_EQ(open_dialog(), nullptr);
}

TEST_F(ProgressWindowTest, StatusVariantHasOnlyItsMessageLine) {
  show_status_text("Loading page 2");
  QDialog *dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QWidget *>("ctl_5456"), nullptr);
  EXPECT_EQ(dialog->findChild<QPushButton *>("ctl_2"), nullptr);
  // A null text takes the status window down.
  show_status_text(nullptr);
  EXPECT_EQ(open_dialog(), nullptr);
}

}  // namespace
