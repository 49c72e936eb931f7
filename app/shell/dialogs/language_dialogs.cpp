/*
 * language_dialogs.cpp: the two language dialogs and their services.
 *
 *   recognition_language_items, list_recognition_languages, apply_recognition_language
 *   interface_language_items, set_interface_language,
 *   language_is_ltr
 *   RecognitionLanguageDialog, InterfaceLanguageDialog and their runners
 *
 * Notes
 *  1. The recognition languages offered are the program's one list of the languages it reads
 *     (readable_languages.h): the engine's Latin, Greek and Cyrillic languages, the Asian ones
 *     and the add-on ones whose libraries are installed, and the magnetic-ink fonts; the same
 *     list scripts/ocr.sh gives. Each is named in the interface language where it has a name.
 *  2. A refused language leaves the settings as they were: the language and the output format
 *     fields. The text format dialog opened for the new language has brought the format in
 *     line with that language (ASCII for a format it does not allow), and keeping that would
 *     change the user's format for a language that was not taken.
 */
#include "app/shell/dialogs/language_dialogs.h"

#include <dirent.h>
#include <strings.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/document/recognition/readable_languages.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/text_format_rule.h"
#include "app/foundation/languages.h"
#include "app/foundation/program.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/dialogs/language_files.h"
#include "app/shell/dialogs/text_format_dialog.h"
#include "app/shell/main_window.h"
#include "app/shell/shell.h"

using namespace dialogs;

namespace {

std::vector<std::string> folder_files(const std::string &folder) {
  std::vector<std::string> names;
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent *entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

bool ends_with_nocase(const std::string &name, const char *suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

std::string name_of_language(int language, const std::string &fallback = std::string()) {
  if (language == 0) return "<internal_numbers>";
  char name[100];
  if (!fallback.empty() && language_code(language) == nullptr) return fallback;  // no text of its own
  return language_name(language, name, sizeof name) != nullptr ? name : std::to_string(language);
}

void sort_by_name(std::vector<LanguageItem> *items) {
  std::stable_sort(items->begin(), items->end(), [](const LanguageItem &a, const LanguageItem &b) {
    return QString::fromUtf8(a.name.c_str()).localeAwareCompare(QString::fromUtf8(b.name.c_str())) < 0;
  });
}

QComboBox *language_dialog_layout(QDialog *dialog) {
  dialog->setWindowTitle(qtext_of(7088));
  auto *layout = new QVBoxLayout(dialog);
  auto *list = named(new QComboBox, LANGUAGE_LIST);
  layout->addWidget(list);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  named(buttons->button(QDialogButtonBox::Ok), 1)->setText(qtext_of(7089));
  named(buttons->button(QDialogButtonBox::Cancel), 2)->setText(qtext_of(7090));
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return list;
}

}  // namespace

/* ---- recognition languages --------------------------------------------------------------- */

std::vector<LanguageItem> recognition_language_items(const std::string &folder) {
  // Note 1.
  std::vector<LanguageItem> items;
  for (const ReadableLanguage &language : readable_languages(folder))
    items.push_back({name_of_language(language.number, language.name), language.number});
  sort_by_name(&items);
  return items;
}

int list_recognition_languages(SettingsRecord *record, std::vector<LanguageItem> *items) {
  if (record == nullptr || items == nullptr) return -1;
  *items = recognition_language_items(program_folder());
  for (size_t i = 0; i < items->size(); ++i) {
    if ((*items)[i].number == record->language) return static_cast<int>(i);
  }
  if (items->empty()) return -1;
  record->language = (*items)[0].number;
  return 0;
}

int apply_recognition_language(SettingsRecord *record, int language, PlatformWindow *owner) {
  if (record == nullptr) return -1;
  // Note 2.
  const SettingsRecord old = *record;
  record->language = language;
  if (format_allowed_for_language(record->output_format_code, language) ||
      text_format_dialog(owner) == 1) {
    write_scanner_settings(record);
    toolbar_update();
    return 0;
  }
  record->language = old.language;
  record->output_format_code = old.output_format_code;
  record->sendto_code = old.sendto_code;
  record->file_code = old.file_code;
  record->sendto_name_text = old.sendto_name_text;
  record->file_name_text = old.file_name_text;
  return -1;
}

/* ---- interface languages ----------------------------------------------------------------- */

std::vector<LanguageItem> interface_language_items(const std::string &folder) {
  std::vector<LanguageItem> items{{name_of_language(LANGUAGE_ENGLISH), LANGUAGE_ENGLISH}};
  std::vector<std::string> names = folder_files(folder);
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    if (name.size() != 10 || strncasecmp(name.c_str(), "msg", 3) != 0 ||
        !ends_with_nocase(name, ".r32")) {
      continue;
    }
    const int language = message_library_language(name.c_str());
    if (language >= 0) items.push_back({name_of_language(language), language});
  }
  sort_by_name(&items);
  return items;
}

extern "C" void set_interface_language(int language) {
  app_profile_write("menu", std::to_string(language).c_str());
  init_interface_language(1);
  if (quillora::shell::MainWindow *window = quillora::shell::main_window_widget()) {
    quillora::shell::remake_menus(window);
    // The tool bar is made again in the new language (and direction): a bar made under a
    // left-to-right language would otherwise be mirrored under a right-to-left one.
    if (toolbar_exists()) {
      destroy_toolbar();
      create_toolbar(window->platform());
      if (QWidget *bar = quillora::shell::toolbar_widget()) bar->show();
    }
    layout_main_window();
    update_menu_from_settings();
  }
  update_main_title();
  menu_bar_redraw();
}

extern "C" int language_is_ltr(void) {
  const int language = current_settings()->language;
  return language == LANGUAGE_ARABIC || language == LANGUAGE_HEBREW ? 0 : 1;
}

/* ---- dialogs ----------------------------------------------------------------------------- */

RecognitionLanguageDialog::RecognitionLanguageDialog(PlatformWindow *owner, QWidget *parent)
    : QDialog(parent), owner_(owner) {
  language_dialog_layout(this);
}

void RecognitionLanguageDialog::fill() {
  if (filled_) return;
  filled_ = true;
  std::vector<LanguageItem> items;
  const int selected = list_recognition_languages(current_settings(), &items);
  auto *list = ctl<QComboBox>(this, LANGUAGE_LIST);
  for (const LanguageItem &item : items) list->addItem(qtext(item.name), item.number);
  list->setCurrentIndex(selected);
  list->setFocus();
}

void RecognitionLanguageDialog::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  fill();
}

void RecognitionLanguageDialog::accept() {
  fill();
  auto *list = ctl<QComboBox>(this, LANGUAGE_LIST);
  if (list->currentIndex() < 0) {
    QDialog::accept();  // nothing listed: the settings stay as they are
    return;
  }
  if (apply_recognition_language(current_settings(), list->currentData().toInt(), owner_) >= 0) {
    QDialog::accept();
  }
}

InterfaceLanguageDialog::InterfaceLanguageDialog(QWidget *parent) : QDialog(parent) {
  QComboBox *list = language_dialog_layout(this);
  const int current = app_profile_int("menu", LANGUAGE_ENGLISH);
  for (const LanguageItem &item : interface_language_items(program_folder())) {
    list->addItem(qtext(item.name), item.number);
  }
  const int found = list->findData(current);
  list->setCurrentIndex(found >= 0 ? found : 0);
  list->setFocus();
}

void InterfaceLanguageDialog::accept() {
  auto *list = ctl<QComboBox>(this, LANGUAGE_LIST);
  const int chosen = list->currentData().toInt();
  if (list->currentIndex() >= 0 && chosen != app_profile_int("menu", LANGUAGE_ENGLISH)) {
    set_interface_language(chosen);
  }
  QDialog::accept();
}

int recognition_language_dialog(PlatformWindow *owner) {
  RecognitionLanguageDialog dialog(owner, dialog_parent(owner));
  return exec_dialog(LANGUAGE_TEMPLATE, &dialog);
}

int interface_language_dialog(PlatformWindow *owner) {
  InterfaceLanguageDialog dialog(dialog_parent(owner));
  return exec_dialog(LANGUAGE_TEMPLATE, &dialog);
}
