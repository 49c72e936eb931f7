/*
 * text_format_dialog_test.cpp: dialog 173 offscreen and its model: the lists a language
 * allows, the layout modes an entry offers, OK's fields and extension, Cancel.
 */
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <cstring>
#include <string>

#include "app/document/settings/settings.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"
#include "app/shell/dialogs/text_format_dialog.h"
#include "app/shell/pictures.h"

using dialogs::ctl;

namespace {

// Scripts dialog 173 and its model against the live settings record. A dialog test hands its
// clicks and checks to drive() first, because text_format_dialog(nullptr) returns only once the
// script has closed the dialog with control 1 (OK) or 2 (Cancel); the record then shows what was
// kept. The model tests skip the controls and call select, click_mode, ok and cancel directly. The
// last test needs no settings and checks the picture resources by size.
class TextFormatDialogTest : public DialogTest {};

// Matches by prefix because file rows carry the extension after the name. No match gives -1, which
// setCurrentRow takes as no selection.
int row_of(QDialog *d, int list, const char *text) {
  auto items = ctl<QListWidget>(d, list)->findItems(QString::fromUtf8(text), Qt::MatchStartsWith);
  return items.isEmpty() ? -1 : ctl<QListWidget>(d, list)->row(items.first());
}

TEST_F(TextFormatDialogTest, JapaneseListsOnlyItsFormatsAndNoSendTo) {
  current_settings()->language = 37;
  drive([](QDialog *d) {
    auto *files = ctl<QListWidget>(d, TF_FILE_LIST);
    ASSERT_EQ(files->count(), 5);
    for (int i = 0; i < files->count(); ++i) {
      const QString item = files->item(i)->text();
      EXPECT_TRUE(item.startsWith("ASCII") || item.startsWith("Unicode") ||
                  item.endsWith("(*.rtf)")) << item.toStdString();
    }
    EXPECT_EQ(ctl<QListWidget>(d, TF_SEND_LIST)->count(), 0);
    EXPECT_FALSE(ctl<QRadioButton>(d, TF_SEND_RADIO)->isEnabled());
    EXPECT_TRUE(ctl<QRadioButton>(d, TF_FILE_RADIO)->isChecked());
    click(d, 2);
  });
  // cancel() writes nothing back when the language refuses the saved format, so the code the
  // model's constructor left in the record survives.
  EXPECT_EQ(text_format_dialog(nullptr), 0);
  // The normalisation replaced the format the language does not allow.
  EXPECT_EQ(current_settings()->output_format_code, 27);
}

TEST_F(TextFormatDialogTest, APdfEntryMovesTheModeToTheThirdAndEnablesItsOptions) {
  SettingsRecord *s = current_settings();
  // Zeroed so that the checks seen below and the 1s read after OK come from the dialog's rules,
  // not from the record.
  s->include_graphics = 0;
  s->pdf_thumbnails = 0;
  s->pdf_bookmarks = 0;
  drive([](QDialog *d) {
    auto *files = ctl<QListWidget>(d, TF_FILE_LIST);
    // Starting at the first mode makes the entry walk the whole way: body is not offered, so the
    // mode goes to retain, and as that is missing too, to recreate.
    click(d, TF_MODE_BODY);
    files->setCurrentRow(row_of(d, TF_FILE_LIST, "PDF Text"));
    EXPECT_TRUE(ctl<QRadioButton>(d, TF_MODE_RECREATE)->isChecked());
    EXPECT_FALSE(ctl<QRadioButton>(d, TF_MODE_BODY)->isEnabled());
    EXPECT_FALSE(ctl<QRadioButton>(d, TF_MODE_RETAIN)->isEnabled());
    EXPECT_FALSE(ctl<QCheckBox>(d, TF_MERGE)->isEnabled());
    for (int id : {TF_GRAPHICS, TF_THUMBNAILS, TF_BOOKMARKS}) {
      EXPECT_TRUE(ctl<QCheckBox>(d, id)->isEnabled()) << id;
      EXPECT_TRUE(ctl<QCheckBox>(d, id)->isChecked()) << id;
    }
    click(d, 1);
  });
  EXPECT_EQ(text_format_dialog(nullptr), 1);
  EXPECT_EQ(s->output_format_code, 53);
  EXPECT_EQ(s->file_code, 53);
  EXPECT_EQ(s->file_name_text, 4824);
  EXPECT_EQ(s->pdf_bookmarks, 1);
  EXPECT_EQ(s->pdf_thumbnails, 1);
}

TEST_F(TextFormatDialogTest, WordPerfect42GivesTheOutputPathItsExtension) {
  SettingsRecord *s = current_settings();
  std::strcpy(s->output_file, "/tmp/letters/out.txt");
  drive([](QDialog *d) {
    ctl<QListWidget>(d, TF_FILE_LIST)->setCurrentRow(row_of(d, TF_FILE_LIST, "WordPerfect 4.2"));
    click(d, 1);
  });
  EXPECT_EQ(text_format_dialog(nullptr), 1);
  EXPECT_STREQ(s->output_file, "/tmp/letters/out.wp");
  EXPECT_EQ(s->output_format_code, 4);
}

TEST_F(TextFormatDialogTest, SendToTakesTheSendCodeAndLeavesThePath) {
  SettingsRecord *s = current_settings();
  std::strcpy(s->output_file, "/tmp/out.txt");
  drive([](QDialog *d) {
    // While the destination is a file, choosing the Clipboard row would change only the send
    // selection, and OK would still put the file code in force.
    click(d, TF_SEND_RADIO);
    EXPECT_TRUE(ctl<QListWidget>(d, TF_SEND_LIST)->isEnabled());
    EXPECT_FALSE(ctl<QListWidget>(d, TF_FILE_LIST)->isEnabled());
    ctl<QListWidget>(d, TF_SEND_LIST)->setCurrentRow(row_of(d, TF_SEND_LIST, "Clipboard"));
    click(d, 1);
  });
  EXPECT_EQ(text_format_dialog(nullptr), 1);
  EXPECT_EQ(s->output_format_code, 15);
  EXPECT_EQ(s->sendto_code, 15);
  // The extension is rewritten only for a file destination, so .txt stays.
  EXPECT_STREQ(s->output_file, "/tmp/out.txt");
}

TEST_F(TextFormatDialogTest, CancelPutsBackASavedFormatThatIsStillAllowed) {
  SettingsRecord *s = current_settings();
  s->output_format_code = 29;
  s->file_code = 29;
  s->sendto_code = 0;
  s->file_name_text = 4792;
  {
    TextFormatModel model(s);
    model.select(false, 0);  // ASCII
    model.ok();
    EXPECT_EQ(s->output_format_code, 27);
  }
  // A saved format the language still allows comes back on Cancel.
  s->output_format_code = 29;
  s->file_code = 29;
  TextFormatModel model(s);
  // select() changes the model alone; anything cancel() has to undo in the record comes from the
  // constructor.
  model.select(false, 0);
  model.cancel();
  EXPECT_EQ(s->output_format_code, 29);
  EXPECT_EQ(s->file_code, 29);
  // Under Japanese it is not allowed: the normalised format stays.
  s->language = 37;
  // Needs a new model, since the language filter and the normalisation run in the constructor: it
  // saves 29 and leaves 27 in the record.
  TextFormatModel japanese(s);
  japanese.cancel();
  EXPECT_EQ(s->output_format_code, 27);
}

TEST_F(TextFormatDialogTest, LayoutModesFollowTheEntry) {
  SettingsRecord *s = current_settings();
  TextFormatModel model(s);
  const auto &entries = model.file_entries();
  int rtf = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    // entries holds table indexes, while select() wants the row in the filtered list, so i is kept
    // and not entries[i].
    if (output_file_table[entries[i]].code_recreate_source == 28) rtf = static_cast<int>(i);
  }
  ASSERT_GE(rtf, 0);
  model.select(false, rtf);
  model.click_mode(TF_MODE_RETAIN);
  EXPECT_EQ(model.picture(), 2);
  EXPECT_TRUE(model.option_enabled(1));
  EXPECT_TRUE(model.option(1));  // offered graphics become checked with a mode click
  model.select(false, 0);        // ASCII: only the first mode
  EXPECT_EQ(model.mode(), TF_MODE_BODY);
  EXPECT_FALSE(model.mode_enabled(TF_MODE_RETAIN));
  EXPECT_FALSE(model.option_enabled(1));
}

}  // namespace

TEST(DialogPictures, TheWizardAndLayoutPicturesAreInTheProgram) {
  for (int step = 1; step <= 6; ++step) {
    const QImage image = quillora::shell::bitmap_resource(("wizard" + std::to_string(step)).c_str());
    EXPECT_EQ(image.size(), QSize(180, 260)) << step;
  }
  for (int mode = 1; mode <= 3; ++mode) {
    // A null image measures 0 by 0, so a missing picture fails here, where LayoutPicture would
    // just draw nothing.
    const QImage image = quillora::shell::bitmap_resource(("FMTOPT" + std::to_string(mode)).c_str());
    EXPECT_EQ(image.size(), QSize(72, 90)) << mode;
  }
}
