/*
 * text_format_dialog.h: the Text Format dialog (template 173): where the recognised text goes
 * (a file format or a send-to destination), in which layout mode, with which options.
 *
 *   TextFormatModel     the dialog's state and rules over the live settings: the listed entries
 *                       of both tables, the destination, the layout mode and the four options;
 *                       enable_layout_modes, adjust_layout_mode_and_options, ok, cancel
 *   TextFormatDialog    the thin dialog: two lists with their radios, three layout radios, the
 *                       layout picture "FMTOPT1" to "FMTOPT3", four option boxes
 *   text_format_dialog  1 OK, 0 Cancel; both then refresh the recognition commands
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_TEXT_FORMAT_DIALOG_H
#define QUILLORA_APP_SHELL_DIALOGS_TEXT_FORMAT_DIALOG_H

#include <QDialog>
#include <string>
#include <vector>

#include "app/document/settings/settings_record.h"
#include "app/document/settings/text_format_rule.h"
#include "platform/win32/platform_window.h"

enum {
  TF_FILE_LIST = 6160, TF_SEND_LIST = 6161, TF_FILE_RADIO = 6162, TF_SEND_RADIO = 6163,
  TF_MERGE = 6164, TF_GRAPHICS = 6165, TF_THUMBNAILS = 6166, TF_BOOKMARKS = 6167,
  TF_MODE_BODY = 5569, TF_MODE_RETAIN = 5570, TF_MODE_RECREATE = 5571, TF_PICTURE = 5572,
  TF_TEMPLATE = 173
};

class TextFormatModel {
 public:
  explicit TextFormatModel(SettingsRecord *record);
  // The listed entries (table indexes) of the output-file and send-to tables.
  const std::vector<int> &file_entries() const { return file_entries_; }
  const std::vector<int> &send_entries() const { return send_entries_; }
  // Display texts of the lists: name, and for file entries " (*.ext)".
  std::vector<std::string> file_items() const;
  std::vector<std::string> send_items() const;

  bool send_to() const { return send_to_; }
  bool radio_enabled(bool send) const;
  void choose_destination(bool send);   // a click on 6163 (true) or 6162
  int file_selected() const { return file_sel_; }
  int send_selected() const { return send_sel_; }
  void select(bool send, int index);    // a new selection in a list
  int mode() const { return mode_; }
  bool mode_enabled(int mode) const { return mode_enabled_[mode - TF_MODE_BODY]; }
  void click_mode(int mode);
  int picture() const { return mode_ == TF_MODE_RECREATE ? 3 : mode_ == TF_MODE_RETAIN ? 2 : 1; }
  // Options: 0 merge, 1 graphics, 2 thumbnails, 3 bookmarks.
  bool option(int k) const { return options_[k]; }
  bool option_enabled(int k) const { return option_enabled_[k]; }
  void set_option(int k, bool on) { options_[k] = on; }

  void enable_layout_modes(int flag);
  void adjust_layout_mode_and_options(int flag);
  void ok();
  void cancel();

 private:
  const OutputTableEntry *selected_entry() const;
  OutputFormatCode allowed(OutputFormatCode code) const;
  SettingsRecord *record_;
  std::vector<int> file_entries_, send_entries_;
  bool send_to_ = false;
  int file_sel_ = -1, send_sel_ = -1;
  int mode_ = TF_MODE_BODY;
  bool mode_enabled_[3] = {false, false, false};
  bool options_[4] = {false, false, false, false};
  bool option_enabled_[4] = {false, false, false, false};
  int32_t saved_format_, saved_send_, saved_file_;
};

class TextFormatDialog : public QDialog {
 public:
  TextFormatDialog(TextFormatModel *model, QWidget *parent = nullptr);
  void accept() override;
  void reject() override;
  void show_model();

 private:
  TextFormatModel *model_;
  bool showing_ = false;
};

extern "C" int text_format_dialog(PlatformWindow *owner);

#endif
