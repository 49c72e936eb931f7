/*
 * settings_info_test.cpp: dialog 118 and the output summary it shares with the wizard.
 */
#include <QLabel>

#include "app/document/settings/settings.h"
#include "app/shell/dialogs/settings_info_dialog.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"

using dialogs::ctl;

namespace {

// Checks how a settings record is turned into text, once through the labels of the running dialog
// and otherwise through settings_info() and fill_settings_info() directly. The tests write to the
// shared record from current_settings() first, since the dialog is given no record of its own.
class SettingsInfoTest : public DialogTest {};

// The marker keeps a missing control apart from one that is present with empty text; the first
// test expects both.
QString label(QDialog *d, int id) {
  auto *l = ctl<QLabel>(d, id);
  return l != nullptr ? l->text() : QStringLiteral("<gone>");
}

TEST_F(SettingsInfoTest, AutomaticBrightnessAndContrastLeaveNoValuesAndNoLabels) {
  SettingsRecord *s = current_settings();
  s->brightness = SCANNER_OWN_SETTING;
  s->contrast = SCANNER_OWN_SETTING;
  // The high bit marks landscape and the rest is the paper code: 0x8010 reads as code 16 and gives
  // "Letter (L)".
  s->paper_size = 16 | 0x8000;  // Letter, landscape
  s->scan_resolution = 300;
  s->colour_mode = 2;
  drive([](QDialog *d) {
    EXPECT_EQ(label(d, 1283), QString());
    EXPECT_EQ(label(d, 1286), QString());
    EXPECT_EQ(label(d, 1352), QStringLiteral("<gone>"));
    EXPECT_EQ(label(d, 1360), QStringLiteral("<gone>"));
    EXPECT_EQ(label(d, 1282), QStringLiteral("Letter (L)"));
    EXPECT_EQ(label(d, 1281), QStringLiteral("300 dpi"));
    EXPECT_EQ(label(d, 1284), QStringLiteral("Greyscale"));
    EXPECT_EQ(label(d, 1280), QStringLiteral("?"));  // no scanner module to ask
    EXPECT_EQ(label(d, 1294), QString());           // no page loaded
    EXPECT_EQ(label(d, 1292), QStringLiteral("English"));
    click(d, 1);
  });
  EXPECT_EQ(settings_info_dialog(nullptr), 1);
  EXPECT_EQ(take_dialogs(), std::vector<int>{118});
}

TEST_F(SettingsInfoTest, ValuesShownWithTheirLabels) {
  SettingsRecord *s = current_settings();
  // A negative brightness is an ordinary value, distinct from SCANNER_OWN_SETTING, and is shown
  // with its sign.
  s->brightness = -20;
  s->contrast = 40;
  s->paper_size = 4;  // A4
  s->font_type = 1;
  s->paragraph_mode = 1;
  const SettingsInfo info = settings_info(s);
  EXPECT_EQ(info.brightness, "-20");
  EXPECT_EQ(info.contrast, "40");
  EXPECT_TRUE(info.brightness_label && info.contrast_label);
  EXPECT_EQ(info.paper, "A4");
  EXPECT_EQ(info.font_type, "Dot Matrix");
  EXPECT_EQ(info.merge, "On");
  // An unknown paper code yields empty text instead of an error.
  EXPECT_EQ(paper_size_text(99), "");
}

TEST_F(SettingsInfoTest, OutputSummaryNamesTheEntryAndItsLayoutMode) {
  struct Case {
    int32_t format, send, file, file_entry, send_entry;
    const char *name, *mode;
  } cases[] = {
      {29, 0, 29, 4792, 0, "Rich Text Format", "Retain word and paragraph formatting"},
      {53, 0, 53, 4824, 0, "PDF Text", "Recreate source document"},
      {27, 0, 27, 4784, 0, "ASCII", "Create body text"},
      {15, 15, 27, 4784, 6594, "Clipboard", "Create body text"},
  };
  for (const Case &c : cases) {
    // This is the same record on each pass, so all five fields are written again to leave nothing
    // from the previous case.
    SettingsRecord *s = current_settings();
    s->output_format_code = c.format;
    s->sendto_code = c.send;
    s->file_code = c.file;
    s->file_name_text = c.file_entry;
    s->sendto_name_text = c.send_entry;
    const OutputSummary summary = fill_settings_info(s);
    EXPECT_EQ(summary.format_name, c.name) << c.format;
    EXPECT_EQ(summary.layout_label, "Layout");
    EXPECT_EQ(summary.layout_mode, c.mode) << c.format;
  }
}

}  // namespace
