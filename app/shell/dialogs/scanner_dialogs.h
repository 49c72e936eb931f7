/*
 * scanner_dialogs.h: the scanner settings dialog (template 112), the scanner list (125) and the
 * one-page notice (176), as Qt dialogs whose controls are named "ctl_<id>".
 *
 *   ScanSettingsDialog    scanner, type, resolution, format, brightness, contrast, switches;
 *                         refresh() asks the module; OK stores the choices (scan_settings_ok)
 *   ScannerListDialog     every device of every module of the program folder; OK stores it
 *   run_scan_settings_dialog, run_scanner_list_dialog    modal runs: 1 OK, 0 Cancel
 *   one_page_notice_dialog  the runner of scanner_one_page_notice (installed by
 *                         install_scanner_dialogs)
 *
 * The dialogs work on the live settings record; what they learn of the device comes from
 * scanner_choice.h, so the dialogs hold no scanning logic of their own.
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_SCANNER_DIALOGS_H
#define QUILLORA_APP_SHELL_DIALOGS_SCANNER_DIALOGS_H

#include <QDialog>

#include "app/document/settings/scanner_choice.h"

class QButtonGroup;

class ScanSettingsDialog : public QDialog {
 public:
  ScanSettingsDialog(SettingsRecord *record, QWidget *parent = nullptr);
  ~ScanSettingsDialog() override;
  /* Asks the module and fills the controls; answers scan_settings_refresh's result. */
  int refresh(int from_settings);
  void accept() override;
  void reject() override;
  const ScanCapabilities &capabilities() const { return caps_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  void update_ok();
  void show_exposure();
  void choose_model();
  void choose_source();
  void paper_changed();
  SettingsRecord *record_;
  ScanCapabilities caps_;
  std::string saved_module_;
  int32_t saved_device_;
  bool first_show_ = true;
};

class ScannerListDialog : public QDialog {
 public:
  ScannerListDialog(SettingsRecord *record, QWidget *parent = nullptr);
  /* Fills the list; with one entry and no valid profile entry it is chosen at once (1). */
  int fill();
  void accept() override;
  const ScannerList &entries() const { return list_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  SettingsRecord *record_;
  ScannerList list_;
  bool first_show_ = true;
};

int run_scan_settings_dialog(QWidget *parent);
int run_scanner_list_dialog(QWidget *parent, SettingsRecord *record);
int one_page_notice_dialog(PlatformWindow *owner, const char *text, const char *title, int *check);
void install_scanner_dialogs();

#endif
