/*
 * scanner_dialogs_test.cpp: dialogs 112 and 125 on the real module over the fake source manager
 * (offscreen Qt).
 */
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <cstdlib>
#include <fstream>

#include "app/document/scanner_binding.h"
#include "app/document/settings/profile_settings.h"
#include "app/shell/dialogs/scanner_dialogs.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/tests/settings_test_support.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "platform/win32/profile.h"

namespace {

// Runs the scanner dialogs against a scanner module and a fake source manager, both taken from
// this build folder. SetUp copies the module, describes one fake device in fake.ini and points the
// environment at both before a dialog can load anything. The tests then fill a dialog, accept or
// reject it without showing it, and compare the settings record and the profile. The one-page
// notice is the exception: it runs modally and is answered from a timer. The record and the loaded
// module are shared state, so each test starts from default settings and ends with an unload.
const std::string kBin = std::string(QUILLORA_BINARY_DIR) + "/bin/";

// QApplication keeps references to argc and argv, so they must live as long as it does, hence the
// statics. The platform variable has to be set before the first call constructs the application;
// later calls return the same one.
QApplication &application() {
  static int argc = 1;
  static char name[] = "scanner_dialogs_test";
  static char *argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication app(argc, argv);
  return app;
}

class ScannerDialogTest : public SettingsTest {
 protected:
  void SetUp() override {
    application();
    SettingsTest::SetUp();
    std::ifstream in(kBin + "twainsrc.d32", std::ios::binary);
    std::ofstream(path("twainsrc.d32"), std::ios::binary) << in.rdbuf();
    // The brightness range of -500 to 100 and the absence of a contrast entry are what the
    // settings dialog test relies on.
    std::ofstream(path("fake.ini")) << "[devices]\ncount=1\n[device0]\nname=fake:0\nmodel=frontend-tester\n"
                                       "resolutions=200,300,600\nbrightness=-500,100\n"
                                       "sources=Flatbed,Automatic Document Feeder\n";
    set_env("QUILLORA_FAKE_SCANNER", path("fake.ini").c_str());
    set_env("QUILLORA_TWAIN_DSM", (kBin + "twain_32_fake.so").c_str());
    default_settings(current_settings());
    SettingsRecord *r = current_settings();
    std::snprintf(r->scanner_module, sizeof r->scanner_module, "twainsrc");
    r->scanner_device = 0;
    r->scan_resolution = 300;
    r->paper_size = 4;
    // Deliberately outside the fake device's range, so that a dialog has to replace it.
    r->brightness = 5000;
  }
  void TearDown() override {
    // The module goes first, while the base fixture's state is still in place.
    scanner_module_unload();
    SettingsTest::TearDown();
  }
  template <typename W> static W *ctl(QWidget *dialog, int id) {
    return dialog->findChild<W *>(QStringLiteral("ctl_%1").arg(id));
  }
};

TEST_F(ScannerDialogTest, SettingsDialogListsWhatTheSessionReportsAndOkWritesTheScanner) {
  ScanSettingsDialog dialog(current_settings());
  ASSERT_EQ(dialog.refresh(1), 0);
  auto *resolutions = ctl<QListWidget>(&dialog, 5510);
  ASSERT_NE(resolutions, nullptr);
  QStringList listed;
  for (int i = 0; i < resolutions->count(); ++i) listed << resolutions->item(i)->text();
  EXPECT_EQ(listed, (QStringList{"200", "300", "600"}));
  EXPECT_EQ(resolutions->currentItem()->text(), "300");
  /* A brightness outside the device's range puts the track bar in the middle. */
  auto *brightness = ctl<QSlider>(&dialog, 5504);
  EXPECT_EQ(brightness->minimum(), -500);
  EXPECT_EQ(brightness->maximum(), 100);
  // The middle of the range is (-500 + 100) / 2 = -200, and OK stores that in place of the 5000 in
  // the record.
  EXPECT_EQ(brightness->value(), -200);
  // The dialog is never shown, so isVisible() would be false for its children; isHidden() tells
  // whether a control was hidden on purpose.
  EXPECT_FALSE(ctl<QWidget>(&dialog, 5505)->isHidden());
  EXPECT_TRUE(ctl<QPushButton>(&dialog, 1)->isEnabled());
  EXPECT_FALSE(ctl<QCheckBox>(&dialog, 5526)->isHidden()) << "the fake has a feeder";
  dialog.accept();
  char text[32];
  app_profile_string("Scanner32", "", text, sizeof text);
  EXPECT_STREQ(text, "twainsrc,0");
  EXPECT_EQ(current_settings()->brightness, -200);
  EXPECT_EQ(current_settings()->contrast, SCANNER_OWN_SETTING) << "no contrast control shown";
  EXPECT_EQ(current_settings()->input_source, SETTING_CHOICE_FIRST);
}

TEST_F(ScannerDialogTest, CancelRestoresTheModuleAndDevice) {
  ScanSettingsDialog dialog(current_settings());
  // Changed after construction, so reject() can only bring back 0 from what the constructor
  // remembered.
  current_settings()->scanner_device = 7;
  dialog.reject();
  EXPECT_EQ(current_settings()->scanner_device, 0);
  EXPECT_EQ(scanner_module_loaded(), nullptr);
}

TEST_F(ScannerDialogTest, ScannerListShowsEveryDeviceAndStoresTheChoice) {
  ScannerListDialog dialog(current_settings());
  EXPECT_EQ(dialog.fill(), 0) << "84 devices: nothing is chosen by itself";
  auto *list = ctl<QListWidget>(&dialog, 5512);
  // The count comes from the module's own device list, not from the count=1 in fake.ini.
  ASSERT_EQ(list->count(), 84);
  EXPECT_EQ(list->currentRow(), 0) << "the record's device is selected";
  list->setCurrentRow(5);
  dialog.accept();
  char text[32];
  app_profile_string("Scanner32", "", text, sizeof text);
  // The row number is stored as the device number. Choosing another device also discards the
  // brightness of 5000.
  EXPECT_STREQ(text, "twainsrc,5");
  EXPECT_EQ(current_settings()->brightness, SCANNER_OWN_SETTING) << "a new device starts from its own values";
}

TEST_F(ScannerDialogTest, OnePageNoticeClearedIsNotShownAgain) {
  install_scanner_dialogs();
  void *module = scanner_module_load("twainsrc", 66, nullptr); /* a one-sheet device */
  ASSERT_NE(module, nullptr);
  int shown = 0;
  // Call this before the notice, which blocks in its own event loop; the timer fires inside that
  // loop and finds the notice as the active modal widget.
  auto answer = [&shown](bool keep_box) {
    QTimer::singleShot(0, [&shown, keep_box] {
      auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ++shown;
      auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("ctl_5569"));
      EXPECT_TRUE(box->isChecked()) << "the box starts checked";
      box->setChecked(keep_box);
      dialog->accept();
    });
  };
  answer(true);
  EXPECT_EQ(scanner_one_page_notice(module, 66, nullptr), 0);
  answer(false);
  EXPECT_EQ(scanner_one_page_notice(module, 66, nullptr), 0);
  char text[8];
  get_profile_string("twain", "msg_one_page_read", "", text, sizeof text);
  EXPECT_STREQ(text, "0");
  // No answer is queued here, so the stored "0" must keep the notice from opening. The result is 0
  // either way, which is why shown is counted.
  EXPECT_EQ(scanner_one_page_notice(module, 66, nullptr), 0);
  EXPECT_EQ(shown, 2) << "a cleared box ends the notices";
  set_one_page_notice_runner(nullptr);
}

}  // namespace
