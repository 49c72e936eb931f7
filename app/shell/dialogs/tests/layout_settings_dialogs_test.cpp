/*
 * layout_settings_dialogs_test.cpp: Save and Restore Settings through their dialogs, a damaged
 * settings file, the layout file dialogs.
 */
#include <QCheckBox>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/document/document_state.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/program.h"
#include "app/foundation/message_box.h"
#include "app/shell/dialogs/file_dialogs.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"

using dialogs::ctl;

namespace {

// Checks that settings and page layouts survive the way through files and that a bad file does no
// harm to what is in force. The drivers pick file names in the program folder; the tests then
// compare the settings record, the files written and the boxes shown. The last test also follows
// the recorded page calls, since applying a layout to all pages has to walk through them and come
// back to the page it started from.
class LayoutSettingsDialogsTest : public DialogTest {
 protected:
  std::string path(const std::string &name) { return std::string(program_folder()) + name; }
};

// Reads in binary, so line ends and zero bytes come through unchanged; a file that cannot be
// opened gives an empty string.
std::string bytes_of(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST_F(LayoutSettingsDialogsTest, SavedSettingsAreRestoredByteForByte) {
  SettingsRecord *s = current_settings();
  // The scanner and the language come from this computer's profile when a file is read.
  read_scanner_settings(s, 0);
  s->language_from_profile = 0;
  s->language = 3;
  s->deskew = 1;
  std::strcpy(s->output_file, "/tmp/out.rtf");
  const std::string first = path("mine.vbt"), second = path("again.vbt");
  drive(choose(first));
  EXPECT_EQ(save_settings_file_dialog(), 0);
  // Copied after the save, so any change the save itself makes to the record is part of the
  // expected state.
  const SettingsRecord saved = *s;
  // Moves the settings away from the saved ones, so the comparison can succeed only if the restore
  // really put them back.
  s->language = 2;
  s->deskew = 0;
  drive(choose(first));
  EXPECT_EQ(restore_settings_dialog(), 1);
  EXPECT_EQ(std::memcmp(s, &saved, sizeof saved), 0);
  drive(choose(second));
  EXPECT_EQ(save_settings_file_dialog(), 0);
  EXPECT_EQ(bytes_of(first).size(), 1014u);
  // cmp prints nothing and succeeds when the files are equal, so the output is just the echoed
  // word; a difference would show in the text.
  EXPECT_EQ(run_output("cmp " + first + " " + second + " && echo same"), "same\n");
}

TEST_F(LayoutSettingsDialogsTest, ADamagedFileShows5395AndChangesNothing) {
  SettingsRecord *s = current_settings();
  s->language = 3;
  const SettingsRecord before = *s;
  const std::string damaged = path("damaged.vbt");
  // 1013 bytes are one short of the 1014 that a saved file has.
  std::ofstream(damaged, std::ios::binary) << std::string(1013, '\x01');
  drive(choose(damaged));
  EXPECT_EQ(restore_settings_dialog(), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error while reading boot file " + damaged + ".\nSettings remain unchanged");
  EXPECT_EQ(std::memcmp(s, &before, sizeof before), 0);
}

TEST_F(LayoutSettingsDialogsTest, SavingOverAFileAsksFirst) {
  const std::string existing = path("old.vbt");
  std::ofstream(existing) << "old";
  box_answers = {IDCANCEL};
  drive([existing](QDialog *d) {
    auto *fd = static_cast<ProgramFileDialog *>(d);
    fd->selectFile(QString::fromStdString(existing));
    fd->accept();
    EXPECT_TRUE(d->isVisible());
  });
  // Cancel in the question keeps the dialog open; it is then rejected by the prompter, and the old
  // file keeps its content.
  EXPECT_EQ(save_settings_file_dialog(), -1);
  EXPECT_EQ(bytes_of(existing), "old");
}

TEST_F(LayoutSettingsDialogsTest, LayoutFileNamesGoToTheSettings) {
  SettingsRecord *s = current_settings();
  // Starts at 1 so that the 0 expected below shows the chosen layout switching page analysis off.
  s->page_analysis = 1;
  const std::string layout = path("page.wdw");
  std::ofstream(layout) << "WDW ASCII 0\r\n";
  char name[200] = "";
  drive(choose(layout));
  EXPECT_EQ(layout_file_name_dialog(name, sizeof name, 0), 1);
  EXPECT_STREQ(name, layout.c_str());
  EXPECT_STREQ(s->layout_file, layout.c_str());
  EXPECT_EQ(s->page_analysis, 0);
  // A name longer than the caller's room is refused, not cut.
  char small[20] = "";
  // small holds 19 characters and the terminator. "page.wdw" takes 8, so the path is too long once
  // the program folder has 12 or more.
  drive([layout](QDialog *d) {
    auto *fd = static_cast<ProgramFileDialog *>(d);
    fd->selectFile(QString::fromStdString(layout));
    fd->accept();
    EXPECT_TRUE(d->isVisible());
  });
  EXPECT_EQ(layout_file_name_dialog(small, sizeof small, 1), 0);
  EXPECT_STREQ(small, "");
  // The first call showed no box, so this one belongs to the refused name.
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(LayoutSettingsDialogsTest, GetLayoutOffersAllPagesOnlyForSeveral) {
  add_pages(1);
  // The driver only looks; the dialog left open is rejected, which gives the 0 below.
  drive([](QDialog *d) {
    EXPECT_FALSE(ctl<QCheckBox>(d, FILE_CHECK_FIRST)->isEnabled());
    EXPECT_EQ(ctl<QCheckBox>(d, FILE_CHECK_FIRST)->text(),
              QStringLiteral("Apply this layout on all existing pages of the document"));
  });
  EXPECT_EQ(open_layout_file_dialog(nullptr), 0);
  const std::string bad = path("bad.wdw");
  std::ofstream(bad) << "not a layout";
  drive(choose(bad));
  EXPECT_EQ(open_layout_file_dialog(nullptr), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Bad windowing (.wdw) file.\nPreview set in normal mode");
}

TEST_F(LayoutSettingsDialogsTest, GetLayoutOnEveryPageWritesEachPagesLayout) {
  add_pages(3);
  // Page 1 is neither the first nor the last of the three, so coming back to it can be told apart
  // from stopping at either end.
  document_state().page_list.current_page = 1;
  const std::string layout = path("three.wdw");
  std::ofstream(layout) << "WDW ASCII 1\r\nTEXT 2 1\r\n10 20\r\n110 220\r\n";
  // Discards the calls recorded so far, such as those from adding the pages.
  take_calls();
  drive(choose(layout, [](QDialog *d) {
    auto *all = ctl<QCheckBox>(d, FILE_CHECK_FIRST);
    EXPECT_TRUE(all->isEnabled());
    all->setChecked(true);
  }));
  EXPECT_EQ(open_layout_file_dialog(nullptr), 0);
  // The current page 1 is stored first, then pages 0, 1 and 2 are shown in turn, and the last call
  // returns to page 1.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"page_store 1", "page_show 0", "page_show 1",
                                                    "page_show 2", "page_show 1"}));
  for (int32_t page = 0; page < 3; ++page) {
    EXPECT_EQ(document_state().page_list.pages[page].zone_state, 2) << page;
    // rfind with position 0 looks at the start of the text alone, so this asks whether the page's
    // layout file begins with that header.
    EXPECT_EQ(file_text(name_of(temp_name_layout, page)).rfind("WDW ASCII 1", 0), 0u) << page;
  }
  EXPECT_STREQ(current_settings()->layout_file, layout.c_str());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
