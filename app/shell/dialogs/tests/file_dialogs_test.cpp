/*
 * file_dialogs_test.cpp: the output, dictionary and image files dialogs offscreen: the
 * accept checks, the controls added to the dialogs, the selection handed to page acquisition.
 */
#include <QCheckBox>
#include <QRadioButton>
#include <cstring>
#include <fstream>

#include "app/document/page_acquisition.h"
#include "app/document/settings/settings.h"
#include "app/foundation/program.h"
#include "app/foundation/message_box.h"
#include "app/shell/dialogs/file_dialogs.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"
#include "platform/ui/prompter.h"
#include <sys/stat.h>
#include <unistd.h>

using dialogs::ctl;

namespace {

// Checks the output, dictionary and image file dialogs through scripted choices and through direct
// calls of their accept functions. A test sets the current settings, queues the answers to message
// boxes in box_answers and a driver for the dialog, then opens the dialog and looks at its return
// value, the boxes shown and the settings it left. The answers and drivers have to be queued
// before the dialog call, which does not return until the driver has finished.
class FileDialogsTest : public DialogTest {
 protected:
  // The name is appended directly, so program_folder() has to end in a separator. The temporary
  // stream closes at the end of its statement, so the file is complete on disk when the path is
  // returned.
  std::string file(const std::string &name, const char *text = "x") {
    const std::string path = std::string(program_folder()) + name;
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(FileDialogsTest, TheImageFilterListsEveryTypeReadAndAllFiles) {
  const std::vector<FileFilterGroup> groups = image_file_filter();
  ASSERT_EQ(groups.size(), 10u);
  EXPECT_EQ(groups[0].description, "All image files");
  EXPECT_EQ(groups[0].patterns, (std::vector<std::string>{"*.tif", "*.tiff", "*.bmp", "*.pcx", "*.jpg", "*.jpeg",
                                                          "*.png", "*.dcx", "*.ras", "*.img"}));
  EXPECT_EQ(groups[4].description, "JPEG (*.jpg)");
  EXPECT_EQ(groups[9].description, "All files (*)");
  EXPECT_EQ(groups[9].patterns, (std::vector<std::string>{"*"}));
}

TEST_F(FileDialogsTest, MoreThan100FilesAreRefusedAndNothingIsAdded) {
  std::memset(shell_state().input_file_buffer, 0, INPUT_FILE_BUFFER_SIZE);
  std::strcpy(shell_state().input_file_buffer, "/kept.tif");
  std::vector<std::string> files;
  // 101 names are one above the limit; the pop_back() further down leaves 100, the largest count
  // accepted.
  for (int i = 0; i < 101; ++i) files.push_back("/scans/p" + std::to_string(i) + ".tif");
  EXPECT_EQ(store_image_selection(files), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No more than 100 files can be selected");
  // A refusal leaves the earlier selection in the buffer as it was.
  EXPECT_STREQ(shell_state().input_file_buffer, "/kept.tif");
  files.pop_back();
  EXPECT_EQ(store_image_selection(files), 0);
  EXPECT_EQ(selected_file_count(), 100);
  // Names that do not fit the 2,260 characters are refused the same way.
  std::vector<std::string> long_names(30, "/scans/" + std::string(90, 'n') + ".tif");
  // Each name has 7 + 90 + 4 = 101 characters, so 30 of them need 3,030: the count is within its
  // limit, the total length is not.
  EXPECT_EQ(store_image_selection(long_names), -1);
  EXPECT_EQ(selected_file_count(), 100);
}

TEST_F(FileDialogsTest, ChosenImageFilesReachPageAcquisition) {
  const std::string a = file("a.tif"), b = file("b.tif");
  // Both values start different from what the dialog must leave, so the checks for 1 and 5570 at
  // the end prove that accepting the files set them.
  current_settings()->digital_camera = 0;
  current_settings()->input_source = 5569;
  drive([](QDialog *d) {
    auto *fd = static_cast<ProgramFileDialog *>(d);
    fd->setDirectory(QString::fromUtf8(program_folder()));
    ctl<QCheckBox>(d, FILE_CHECK_FIRST)->setChecked(true);
    // Two quoted names in one string make a multiple selection; they are bare names, so the folder
    // has to be set first.
    fd->selectFile("\"a.tif\" \"b.tif\"");
    fd->accept();
  });
  EXPECT_EQ(open_image_files_dialog(nullptr), 1);
  EXPECT_EQ(take_dialogs(), std::vector<int>{FILE_DIALOG_IMAGES});
  ASSERT_EQ(selected_file_count(), 2);
  char path[512];
  // Positions count from 0, so 1 is the second file, b.tif.
  selected_file_path(path, sizeof path, 1);
  EXPECT_EQ(path, b);
  EXPECT_EQ(current_settings()->digital_camera, 1);
  EXPECT_EQ(current_settings()->input_source, 5570);
}

TEST_F(FileDialogsTest, TwoPagesDisableAppendAndLeaveTheMode) {
  add_pages(2);
  SettingsRecord *s = current_settings();
  // 5570 is the append mode. With two pages the append box is disabled, yet the stored mode has to
  // survive the accept.
  s->output_mode = 5570;
  const std::string out = std::string(program_folder()) + "new.rtf";
  drive(choose(out, [](QDialog *d) {
    EXPECT_FALSE(ctl<QCheckBox>(d, FILE_CHECK_FIRST)->isEnabled());
  }));
  EXPECT_EQ(save_output_dialog(), 1);
  EXPECT_EQ(s->output_mode, 5570);
  EXPECT_STREQ(s->output_file, out.c_str());
}

TEST_F(FileDialogsTest, AnExistingFileWithoutAppendAsksAndCancelKeepsTheDialog) {
  add_pages(1);
  SettingsRecord *s = current_settings();
  s->output_mode = 5570;
  const std::string out = file("old.rtf");
  // The answers are used in order: Cancel for the first accept, OK for the second.
  box_answers = {IDCANCEL, IDOK};
  drive([out](QDialog *d) {
    auto *fd = static_cast<ProgramFileDialog *>(d);
    auto *append = ctl<QCheckBox>(d, FILE_CHECK_FIRST);
    EXPECT_TRUE(append->isEnabled());
    EXPECT_TRUE(append->isChecked());
    // Without this the existing file would be appended to and no question asked.
    append->setChecked(false);
    fd->selectFile(QString::fromStdString(out));
    fd->accept();
    EXPECT_TRUE(d->isVisible());  // Cancel in the question
    fd->accept();
  });
  EXPECT_EQ(save_output_dialog(), 1);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Output file " + out + " already exists.\nOverwrite it?");
  // Accepting with the box cleared turned 5570 (append) into 5569.
  EXPECT_EQ(s->output_mode, 5569);
}

TEST_F(FileDialogsTest, AppendToAnExistingFileAsksNothing) {
  add_pages(1);
  current_settings()->output_mode = 5570;
  // The driver leaves the append box alone, and mode 5570 has it checked from the start.
  drive(choose(file("more.rtf")));
  EXPECT_EQ(save_output_dialog(), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(current_settings()->output_mode, 5570);
}

TEST_F(FileDialogsTest, AFileThatCannotBeWrittenMayBeRetried) {
  // A name that exists but cannot be opened for writing, whoever runs the test: a folder.
  const std::string out = std::string(program_folder()) + "locked.rtf";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  // Retry makes a second attempt, which fails on the same folder and shows the box again; Cancel
  // then ends the call with false. That is why one call gives two boxes.
  box_answers = {IDRETRY, IDCANCEL};
  // A copy, so the accept function works on this record and not on the current settings.
  SettingsRecord record = *current_settings();
  EXPECT_FALSE(output_file_accept(out, true, true, &record));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Unable to write file " + out + ": file may be in use by other application");
  // The low four bits of the flags hold the set of buttons; the mask drops the icon and other
  // bits.
  EXPECT_EQ(boxes[0].flags & 0xF, static_cast<uint32_t>(MB_RETRYCANCEL));
}

TEST_F(FileDialogsTest, ReadOfAMissingDictionaryShowsItsMessageAndStays) {
  SettingsRecord *s = current_settings();
  // Differs from the Read mode 5571, so the checked radio button below must come from the command
  // and not from the stored mode.
  s->dictionary_mode = 5569;
  const std::string missing = std::string(program_folder()) + "none.dus";
  const std::string existing = file("shapes.dus");
  // One answer is enough: the missing file shows a box, the existing one is accepted without any.
  box_answers = {IDOK};
  drive([missing, existing](QDialog *d) {
    auto *fd = static_cast<ProgramFileDialog *>(d);
    EXPECT_TRUE(ctl<QRadioButton>(d, FILE_CHECK_THIRD)->isChecked());  // command 5904: Read
    fd->selectFile(QString::fromStdString(missing));
    fd->accept();
    EXPECT_TRUE(d->isVisible());
    fd->selectFile(QString::fromStdString(existing));
    fd->accept();
  });
  EXPECT_EQ(font_dictionary_dialog(nullptr, 5904), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Read mode: the file " + missing + " does not exist");
  EXPECT_EQ(s->dictionary_mode, 5571);
  EXPECT_STREQ(s->dictionary_file, existing.c_str());
}

TEST_F(FileDialogsTest, NewOverAnExistingDictionaryAsks) {
  SettingsRecord record = *current_settings();
  const std::string existing = file("shapes.dus");
  box_answers = {IDCANCEL, IDOK};
  EXPECT_FALSE(dictionary_accept(existing, 5569, &record));
  EXPECT_TRUE(dictionary_accept(existing, 5569, &record));
  EXPECT_EQ(record.dictionary_mode, 5569);
  EXPECT_EQ(boxes[0].text, "Replace existing " + existing + "?");
  // A name with no file behind it raises no question, so the count of boxes stays at the two from
  // the calls above.
  EXPECT_TRUE(dictionary_accept(std::string(program_folder()) + "fresh.dus", 5570, &record));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(FileDialogsTest, ANameLongerThanItsFieldIsRefusedNotCut) {
  add_pages(1);
  SettingsRecord *s = current_settings();
  std::strcpy(s->output_file, "/kept.txt");
  // 140 letters and ".txt" make 144 characters before the folder is counted, so the path exceeds
  // 132 wherever the program folder is.
  const std::string long_name = std::string(program_folder()) + std::string(140, 'l') + ".txt";
  drive([long_name](QDialog *d) {
    auto *fd = static_cast<ProgramFileDialog *>(d);
    fd->selectFile(QString::fromStdString(long_name));
    fd->accept();
    EXPECT_TRUE(d->isVisible());
  });
  // The driver leaves the refused dialog open, so it is rejected afterwards and the call returns
  // 0.
  EXPECT_EQ(save_output_dialog(), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("is longer than the 132 characters"), std::string::npos);
  EXPECT_STREQ(s->output_file, "/kept.txt");
}

TEST_F(FileDialogsTest, BatchRunsCancelTheFileDialogs) {
  // Takes the place of the driving prompter from SetUp. No driver is queued, and the calls have to
  // come back as cancelled on their own.
  quillora::ui::set_prompter(std::make_unique<quillora::ui::BatchPrompter>());
  EXPECT_EQ(open_image_files_dialog(nullptr), 0);
  EXPECT_EQ(save_output_dialog(), 0);
  EXPECT_EQ(font_dictionary_dialog(nullptr, 5906), 0);
}

}  // namespace
