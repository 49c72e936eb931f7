/*
 * language_dialogs.h: the recognition language dialog and the interface language dialog
 * (template 101: a sorted drop-down list 5377, OK and Cancel), and what they share with the
 * wizard, the tool bar and the remote commands.
 *
 *   LanguageItem                  a list entry: shown name and language number
 *   recognition_language_items    the languages the program in a folder reads
 *                                 (readable_languages.h), sorted by name
 *   list_recognition_languages    those items and the selected index; a settings language
 *                                 not among them is replaced by the first item
 *   apply_recognition_language    take a language; a format it does not allow goes through the
 *                                 text format dialog: 0 taken, -1 refused (old language kept)
 *   interface_language_items      "English" and one item per message library of the folder
 *   set_interface_language        write "menu", reload the texts, rebuild the menu bar and the
 *                                 tool bar
 *   language_is_ltr               0 for Arabic (58) and Hebrew (79), else 1
 *   RecognitionLanguageDialog, InterfaceLanguageDialog, recognition_language_dialog,
 *   interface_language_dialog     the dialogs (1 OK, 0 Cancel)
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_LANGUAGE_DIALOGS_H
#define QUILLORA_APP_SHELL_DIALOGS_LANGUAGE_DIALOGS_H

#include <QDialog>
#include <string>
#include <vector>

#include "app/document/settings/settings_record.h"
#include "app/shell/dialogs/language_files.h"
#include "platform/win32/platform_window.h"

enum { LANGUAGE_LIST = 5377, LANGUAGE_TEMPLATE = 101 };

struct LanguageItem {
  std::string name;
  int number;
};

std::vector<LanguageItem> recognition_language_items(const std::string &folder);
int list_recognition_languages(SettingsRecord *record, std::vector<LanguageItem> *items);
int apply_recognition_language(SettingsRecord *record, int language, PlatformWindow *owner);
std::vector<LanguageItem> interface_language_items(const std::string &folder);

extern "C" {
void set_interface_language(int language);
int language_is_ltr(void);
}

class RecognitionLanguageDialog : public QDialog {
 public:
  RecognitionLanguageDialog(PlatformWindow *owner, QWidget *parent = nullptr);
  // Fills the list (done at the first showing, as the dialog opens).
  void fill();
  void accept() override;

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  PlatformWindow *owner_;
  bool filled_ = false;
};

class InterfaceLanguageDialog : public QDialog {
 public:
  explicit InterfaceLanguageDialog(QWidget *parent = nullptr);
  void accept() override;
};

int recognition_language_dialog(PlatformWindow *owner);
int interface_language_dialog(PlatformWindow *owner);

#endif
