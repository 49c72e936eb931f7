/*
 * file_dialogs.h: the program's file dialogs, on Qt's own (not the desktop's) file dialog with
 * the controls of the program added below it, and the checks made before one accepts a name.
 *
 *   image_file_filter        the image files filter: groups of a description and patterns
 *   output_file_accept       the output dialog's check of a chosen file: in use (retry or keep
 *                            the dialog), overwrite question, the Append choice into the settings
 *   dictionary_accept        the dictionary dialog's check: Read of a missing file, New over an
 *                            existing one; the mode into the settings
 *   chosen_file_name         the first chosen name, ended at its first ".."
 *   name_fits                a chosen name that does not fit its settings field is refused with
 *                            a message (never cut)
 *   store_image_selection    a multiple selection into shell_state().input_file_buffer: 0, or -1 with "No more
 *                            than 100 files can be selected" (nothing stored)
 *   ProgramFileDialog        QFileDialog without the native dialog, with an accept check
 *   shell_save_output_dialog, font_dictionary_dialog, open_image_files_dialog (the selection
 *                            goes to shell_state().input_file_buffer, app/shell/shell.h, which page
 *                            acquisition reads through the shell's services)
 *   layout_file_name_dialog, open_layout_file_dialog     the layout file dialogs
 *   restore_settings_dialog, save_settings_file_dialog   Restore and Save Settings
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_FILE_DIALOGS_H
#define QUILLORA_APP_SHELL_DIALOGS_FILE_DIALOGS_H

#include <stddef.h>

#include <QFileDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/document/settings/settings_record.h"
#include "app/document/zones/page_view_services.h"
#include "app/shell/shell.h"  // shell_state().input_file_buffer
#include "platform/win32/platform_window.h"

enum {
  FILE_DIALOG_OUTPUT = 175, FILE_DIALOG_DICTIONARY = 174, FILE_DIALOG_IMAGES = 191,
  FILE_DIALOG_LAYOUT = 175, FILE_DIALOG_LAYOUT_NAME = 0, FILE_DIALOG_SETTINGS = 0,
  FILE_CHECK_FIRST = 5569, FILE_CHECK_SECOND = 5570, FILE_CHECK_THIRD = 5571,
  SELECTED_FILES_LIMIT = 100, OUTPUT_NAME_CHARS = 132, SETTINGS_NAME_CHARS = 131
};

struct FileFilterGroup {
  std::string description;
  std::vector<std::string> patterns;  // "*.tif" ...
};
std::vector<FileFilterGroup> image_file_filter();

bool output_file_accept(const std::string &path, bool append_enabled, bool append_checked,
                        SettingsRecord *record);
bool dictionary_accept(const std::string &path, int mode, SettingsRecord *record);
bool name_fits(const std::string &name, size_t limit);
// The first chosen file's name ended at its first "..", as the program keeps file names.
std::string chosen_file_name(const QStringList &files);
int store_image_selection(const std::vector<std::string> &files);

class ProgramFileDialog : public QFileDialog {
 public:
  using Check = std::function<bool(const QStringList &)>;
  ProgramFileDialog(QWidget *parent, const QString &title);
  void set_check(Check check) { check_ = std::move(check); }
  // Adds a control of the program's below the file list.
  void add_control(QWidget *control);
  void accept() override;

 private:
  Check check_;
};

extern "C" {
int font_dictionary_dialog(PlatformWindow *owner, int command);
int open_image_files_dialog(PlatformWindow *owner);
int layout_file_name_dialog(char *name, size_t size, int save);
int open_layout_file_dialog(PageView *view);
int restore_settings_dialog(void);
int save_settings_file_dialog(void);
}

#endif
