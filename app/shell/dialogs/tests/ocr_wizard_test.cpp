/*
 * ocr_wizard_test.cpp: the wizard's steps offscreen: the way through the steps, Cancel putting
 * the settings back, Go, wizard_close, the joined texts, keeping a window on the screen.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/program.h"
#include "app/shell/dialogs/language_dialogs.h"
#include "app/shell/dialogs/ocr_wizard.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"
#include "platform/ui/prompter.h"

using dialogs::ctl;

namespace {

// Follows the OCR wizard through its steps and checks what it leaves behind. Steps 1 to 6 are the
// dialogs 181 to 186, and a test queues one driver for each step in the order of the visits, going
// back included. Commands the wizard posts are collected here instead of reaching a window, so a
// test can tell Go from Cancel by this list, the return value and the settings. The last tests
// call the text and window position helpers directly.
std::vector<std::pair<int, intptr_t>> posted;
void record_post(int command, intptr_t lparam) { posted.emplace_back(command, lparam); }

class OcrWizardTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    posted.clear();
    // Set after the base SetUp and taken out again in TearDown, so posts from these tests end up
    // in the list above.
    set_wizard_command_poster(record_post);
    write_language_file("eng", 1);
    write_language_file("grm", 2);
  }
  void TearDown() override {
    set_wizard_command_poster(nullptr);
    DialogTest::TearDown();
  }
};

// The button is captured by value, because the driver runs long after press() has returned.
DialogDriver press(int button) {
  return [button](QDialog *d) { click(d, button); };
}

TEST_F(OcrWizardTest, StepsFollowTheSource) {
  // With source 5570 (image file) Next in step 2 skips the scanner step and goes to 4, and Back in
  // 4 returns to 2. With 5569 (scanner) both ways pass through 3. A source of 0 sends Back in step
  // 4 to 5.
  struct Case {
    int step, button, source, next;
  } cases[] = {
      {1, WIZARD_NEXT, 5569, 2},        {2, WIZARD_NEXT, 5570, 4},  {2, WIZARD_NEXT, 5569, 3},
      {2, WIZARD_BACK, 5570, 1},        {3, WIZARD_NEXT, 5569, 4},  {4, WIZARD_BACK, 5570, 2},
      {4, WIZARD_BACK, 5569, 3},        {4, WIZARD_BACK, 0, 5},     {5, WIZARD_NEXT, 5569, 6},
      {6, WIZARD_NEXT, 5569, WIZARD_FINISH}, {3, WIZARD_CANCEL, 5569, WIZARD_CANCELLED},
      {6, WIZARD_BACK, 5570, 5},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(wizard_next_step(c.step, c.button, c.source), c.next)
        << c.step << " " << c.button << " " << c.source;
  }
}

TEST_F(OcrWizardTest, NextFromTheFileSourceSkipsTheScannerAndBackReturns) {
  current_settings()->input_source = 5569;
  // Seven visits need seven drivers: 1, 2, 4, back to 2, then 3, 4 and back to 3, where Cancel
  // ends the run.
  drive(press(WIZARD_NEXT));
  drive([](QDialog *d) {
    click(d, 5441);  // image file
    click(d, WIZARD_NEXT);
  });
  drive(press(WIZARD_BACK));   // step 4 back to 2
  drive([](QDialog *d) {
    click(d, 5440);  // scanner
    click(d, WIZARD_NEXT);
  });
  drive(press(WIZARD_NEXT));   // step 3
  drive(press(WIZARD_BACK));   // step 4 back to 3
  drive(press(WIZARD_CANCEL));
  EXPECT_EQ(run_ocr_wizard(nullptr), -1);
  EXPECT_EQ(take_dialogs(), (std::vector<int>{181, 182, 184, 182, 183, 184, 183}));
  // No step is shown once the wizard has ended, so the pointer must be cleared.
  EXPECT_EQ(wizard_step_window(), nullptr);
}

TEST_F(OcrWizardTest, CancelInStep5RestoresTheSettingsButNotTheWizardKey) {
  SettingsRecord *s = current_settings();
  s->input_source = 5569;
  s->deskew = 0;
  s->language = 1;
  // Must be on at the start, since the click on 5440 in the first step toggles it.
  wizard_flags().wizard_on_startup = 1;
  drive([](QDialog *d) {
    EXPECT_FALSE(ctl<QPushButton>(d, WIZARD_BACK)->isEnabled());
    click(d, 5440);  // "Enable Wizard on Startup" off
    click(d, WIZARD_NEXT);
  });
  drive([](QDialog *d) {
    click(d, 5441);
    click(d, 5443);  // deskew on
    click(d, WIZARD_NEXT);
  });
  drive([](QDialog *d) {
    auto *list = ctl<QComboBox>(d, LANGUAGE_LIST);
    list->setCurrentIndex(list->findData(2));
    click(d, WIZARD_NEXT);
  });
  drive([](QDialog *d) {
    // The earlier steps have already written their choices to the current settings, so Cancel has
    // to undo them and not merely drop them.
    EXPECT_EQ(current_settings()->language, 2);
    EXPECT_EQ(current_settings()->deskew, 1);
    EXPECT_EQ(current_settings()->input_source, 5570);
    EXPECT_FALSE(ctl<QLabel>(d, 1287)->text().isEmpty());
    click(d, WIZARD_CANCEL);
  });
  EXPECT_EQ(run_ocr_wizard(nullptr), -1);
  EXPECT_EQ(s->input_source, 5569);
  EXPECT_EQ(s->deskew, 0);
  EXPECT_EQ(s->language, 1);
  // The default passed here is 1, so a 0 can come only from the profile: the startup choice was
  // written and outlives Cancel.
  EXPECT_EQ(app_profile_int("Wizard", 1), 0);
  EXPECT_TRUE(posted.empty());
}

TEST_F(OcrWizardTest, GoPostsTheAutomaticCommandOnce) {
  // With image files as the source step 3 is left out, so five drivers reach the last step.
  current_settings()->input_source = 5570;
  wizard_flags().wizard_pending_start = 1;
  drive(press(WIZARD_NEXT));
  drive(press(WIZARD_NEXT));
  drive(press(WIZARD_NEXT));
  drive(press(WIZARD_NEXT));
  drive([](QDialog *d) {
    EXPECT_EQ(ctl<QPushButton>(d, WIZARD_NEXT)->text(), QStringLiteral("&Go"));
    click(d, WIZARD_NEXT);
  });
  EXPECT_EQ(run_ocr_wizard(nullptr), 0);
  EXPECT_EQ(take_dialogs(), (std::vector<int>{181, 182, 184, 185, 186}));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::pair<int, intptr_t>{WIZARD_GO_COMMAND, -1}));
  // The start that was pending has been used up by Go.
  EXPECT_EQ(wizard_flags().wizard_pending_start, 0);
}

TEST_F(OcrWizardTest, WizardCloseActsAsCancel) {
  current_settings()->deskew = 0;
  drive(press(WIZARD_NEXT));
  drive([](QDialog *d) {
    click(d, 5443);
    // During a step the wizard gives out its dialog, which is what lets wizard_close() reach it
    // from outside.
    EXPECT_EQ(wizard_step_window(), d);
    wizard_close();
  });
  EXPECT_EQ(run_ocr_wizard(nullptr), -1);
  EXPECT_EQ(current_settings()->deskew, 0);
  EXPECT_TRUE(posted.empty());
  wizard_flags().wizard_pending_start = 1;
  wizard_close();  // no step shown: only the pending start goes
  EXPECT_EQ(wizard_flags().wizard_pending_start, 0);
}

TEST_F(OcrWizardTest, ScannerAndOutputStepsShowTheSettingsAndChangeThem) {
  SettingsRecord *s = current_settings();
  s->input_source = 5569;
  s->scan_resolution = 300;
  s->paper_size = 16 | 0x8000;
  s->brightness = SCANNER_OWN_SETTING;
  s->paragraph_mode = 1;
  s->output_format_code = s->file_code = 27;
  s->file_name_text = 4784;
  drive(press(WIZARD_NEXT));
  drive(press(WIZARD_NEXT));
  drive([](QDialog *d) {
    EXPECT_EQ(ctl<QLabel>(d, 1290)->text(), QStringLiteral("?"));  // no module to ask
    EXPECT_EQ(ctl<QLabel>(d, 1281)->text(), QStringLiteral("300 dpi"));
    EXPECT_EQ(ctl<QLabel>(d, 1282)->text(), QStringLiteral("Letter (L)"));
    EXPECT_EQ(ctl<QLabel>(d, 1283)->text(), QString());
    EXPECT_FALSE(ctl<QLabel>(d, 1352)->isEnabled());
    click(d, WIZARD_NEXT);
  });
  drive(press(WIZARD_NEXT));
  drive([](QDialog *d) {
    EXPECT_EQ(ctl<QLabel>(d, 1287)->text(), QStringLiteral("ASCII"));
    EXPECT_EQ(ctl<QLabel>(d, 1288)->text(), QStringLiteral("On"));
    EXPECT_EQ(ctl<QLabel>(d, 1289)->text(), QStringLiteral("Create body text"));
    // Opens dialog 173 inside this driver, which takes the next one in the queue, the driver after
    // this.
    click(d, WIZARD_CHANGE);  // the text format dialog; the step stays open
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(ctl<QLabel>(d, 1287)->text(), QStringLiteral("Unicode"));
    click(d, WIZARD_CANCEL);
  });
  drive([](QDialog *d) {
    auto *files = ctl<QListWidget>(d, 6160);
    // The row is looked up by the start of its text, as its place in the list is not fixed here;
    // first() needs at least one match.
    files->setCurrentRow(files->row(files->findItems("Unicode", Qt::MatchStartsWith).first()));
    click(d, 1);
  });
  EXPECT_EQ(run_ocr_wizard(nullptr), -1);
  // 173 comes last, after 185, because it was run from within step 5.
  EXPECT_EQ(take_dialogs(), (std::vector<int>{181, 182, 183, 184, 185, 173}));
  EXPECT_EQ(s->output_format_code, 27);  // Cancel put the whole record back
}

TEST_F(OcrWizardTest, BatchRunsCancelTheWizard) {
  // Without a driver the first step is cancelled, so the wizard returns -1 and posts nothing.
  quillora::ui::set_prompter(std::make_unique<quillora::ui::BatchPrompter>());
  EXPECT_EQ(run_ocr_wizard(nullptr), -1);
  EXPECT_TRUE(posted.empty());
}

TEST_F(OcrWizardTest, JoinedTextsAreAFormatOfTheCaptionOnly) {
  set_program_caption("Quillora");
  EXPECT_EQ(build_wizard_text(6560, 6562),
            "The OCR wizard leads you through the OCR process comfortably.\n\n"
            "Just answer these questions and you'll get quick results with Quillora.\n\n"
            "Click Next to begin.");
  // A hostile message library: conversions beyond the one argument read nothing.
  write_library("frn", "6560\t%s %s %n %x %p %99999d\n6561\t\n6562\t\n");
  // Language 3 is French, the library just written, so its texts are in use from here on.
  use_interface_language(3);
  const std::string text = build_wizard_text(6560, 6562);
  // Checks the start alone: the first %s took the caption. What the remaining conversions turn
  // into is left open.
  EXPECT_EQ(text.rfind("Quillora", 0), 0u) << text;
}

TEST_F(OcrWizardTest, AWindowThatLeftTheScreenComesBackTo10Pixels) {
  struct Case {
    int x, y, moved, to_x, to_y;
  } cases[] = {
      {1915, 100, 1, 1910, 100},  // 5 pixels left at the right edge
      {1910, 100, 0, 1910, 100},
      {-295, 100, 1, -290, 100},  // right edge at 5
      {-290, 100, 0, -290, 100},
      {100, 1075, 1, 100, 1070},
      {100, -195, 1, 100, -190},
      {100, 100, 0, 100, 100},
  };
  for (const Case &c : cases) {
    // Copies, because the function moves the position in place and the case is constant.
    int x = c.x, y = c.y;
    // A 300 by 200 window on a 1920 by 1080 screen must keep 10 pixels in view, so x runs from 10
    // - 300 = -290 to 1920 - 10 = 1910 and y from -190 to 1070. The limits themselves return 0, as
    // nothing moved.
    EXPECT_EQ(keep_rect_on_screen(&x, &y, 300, 200, 1920, 1080), c.moved) << c.x << "," << c.y;
    EXPECT_EQ(x, c.to_x);
    EXPECT_EQ(y, c.to_y);
  }
}

}  // namespace
