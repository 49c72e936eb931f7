/*
 * layout_settings_dialogs.cpp: the layout file dialogs and the Restore and Save Settings
 * dialogs.
 *
 *   layout_file_name_dialog   a layout file name to read or write, kept in the settings
 *   open_layout_file_dialog   Get Layout: a layout file into the current page, or into every
 *                             page with the box "Apply this layout on all existing pages"
 *   restore_settings_dialog   a settings file read into the live settings (all or nothing)
 *   save_settings_file_dialog the live settings written to a chosen file
 *
 * Notes
 *  1. A settings file is read into a record of its own first (read_settings_file checks it
 *     whole); the live settings change only when that succeeded, so a damaged file changes
 *     nothing.
 *  2. Get Layout for all pages leaves the current page, then shows each page in turn, reads the
 *     file into it and writes its layout to the page's own layout file; a page that cannot take
 *     the file is reported and the loop goes on. The page that was current is shown again.
 */
#include <QCheckBox>
#include <QFileInfo>
#include <cstring>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/layout_text_file.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/dialogs/file_dialogs.h"
#include "app/shell/shell_internal.h"

using namespace dialogs;

namespace {

enum {
  TEXT_LAYOUT_FILE = 0x1595, TEXT_LAYOUT_EXTENSION = 0x1592, TEXT_APPLY_ALL = 0x1427,
  TEXT_REPLACE = 0x150A, TEXT_SAVE_SETTINGS = 0x1505, TEXT_RESTORE_SETTINGS = 0x1506,
  TEXT_SETTINGS_READ_ERROR = 0x1513, TEXT_SETTINGS_FILTER = 0x1928, TEXT_SETTINGS_EXTENSION = 0x15E2
};

/* A file dialog of one filter "<description> (*<extension>)" with its default extension. */
void set_filter(ProgramFileDialog *dialog, unsigned description, unsigned extension_text) {
  const std::string extension = text_of(extension_text);
  dialog->setNameFilter(qtext(text_of(description) + " (*" + extension + ")"));
  if (extension.size() > 1) dialog->setDefaultSuffix(qtext(extension.substr(1)));
}

/* The save dialogs ask before a file is replaced. */
bool may_replace(const std::string &path) {
  if (!QFileInfo::exists(qtext(path))) return true;
  return show_box(formatted(text_of(TEXT_REPLACE), path.c_str()), program_caption(),
                  MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

void settings_filter(ProgramFileDialog *dialog) {
  char caption[64];
  std::snprintf(caption, sizeof caption, "%s", program_caption());
  strip_accelerator(caption);
  const std::string extension = text_of(TEXT_SETTINGS_EXTENSION);
  dialog->setNameFilter(qtext(formatted(text_of(TEXT_SETTINGS_FILTER), caption) + " (*" +
                              extension + ")"));
  if (extension.size() > 1) dialog->setDefaultSuffix(qtext(extension.substr(1)));
}

int bad_layout(PageView *view) {
  view_message(view, 1, VIEW_MSG_BAD_LAYOUT_FILE);
  return -1;
}

}  // namespace

extern "C" int layout_file_name_dialog(char *name, size_t size, int save) {
  if (name == nullptr || size == 0) return 0;
  SettingsRecord *s = current_settings();
  ProgramFileDialog dialog(nullptr, QString());
  set_filter(&dialog, TEXT_LAYOUT_FILE, TEXT_LAYOUT_EXTENSION);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (s->layout_file[0] != '\0') dialog.selectFile(QString::fromUtf8(s->layout_file));
  const size_t limit = std::min(size, sizeof s->layout_file) - 1;
  dialog.set_check([save, limit](const QStringList &files) {
    const std::string n = chosen_file_name(files);
    return name_fits(n, limit) && (!save || may_replace(files.value(0).toStdString()));
  });
  if (exec_dialog(FILE_DIALOG_LAYOUT_NAME, &dialog) != 1) return 0;
  const std::string n = chosen_file_name(dialog.selectedFiles());
  std::snprintf(name, size, "%s", n.c_str());
  std::snprintf(s->layout_file, sizeof s->layout_file, "%s", n.c_str());
  if (!save) {
    s->page_analysis = 0;
    update_menu_from_settings();
  }
  return 1;
}

extern "C" int open_layout_file_dialog(PageView *view) {
  view_finish_pending();
  SettingsRecord *s = current_settings();
  ProgramFileDialog dialog(nullptr, QString());
  set_filter(&dialog, TEXT_LAYOUT_FILE, TEXT_LAYOUT_EXTENSION);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  auto *all = named(new QCheckBox(qtext_of(TEXT_APPLY_ALL)), FILE_CHECK_FIRST);
  all->setEnabled(document_state().page_list.page_count > 1);
  dialog.add_control(all);
  dialog.set_check([](const QStringList &files) {
    return name_fits(chosen_file_name(files), sizeof current_settings()->layout_file - 1);
  });
  if (exec_dialog(FILE_DIALOG_LAYOUT, &dialog) != 1) return 0;
  const bool every_page = all->isEnabled() && all->isChecked();
  const std::string file = chosen_file_name(dialog.selectedFiles());
  std::snprintf(s->layout_file, sizeof s->layout_file, "%s", file.c_str());
  update_menu_from_settings();

  int result = 0;
  draw_highlight(view, 0, -1);
  draw_window_outlines(view, 0, -1);
  if (read_layout_file(file.c_str()) != 0) result = bad_layout(view);
  if (every_page) {
    // Note 2.
    const ShellPageRoad *road = shell_page_road();
    const int32_t before = document_state().page_list.current_page;
    road->page_store(before);
    for (int32_t page = 0; page < document_state().page_list.page_count; ++page) {
      document_state().page_list.pages[page].zone_state = ZONE_STATE_NONE;
      road->page_show(page);
      if (read_layout_file(file.c_str()) != 0) result = bad_layout(view);
      draw_window_outlines(view, 1, -1);
      draw_highlight(view, 1, -1);
      document_state().page_list.pages[page].zone_state = ZONE_STATE_STORED;
      char layout[TEMP_NAME_CAPACITY];
      if (temp_name_layout(layout, page) >= 0) wdw_write(layout);
    }
    road->page_show(before);
  }
  view_invalidate();
  return result;
}

extern "C" int restore_settings_dialog(void) {
  ProgramFileDialog dialog(nullptr, qtext_of(TEXT_RESTORE_SETTINGS));
  settings_filter(&dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (exec_dialog(FILE_DIALOG_SETTINGS, &dialog) != 1) return 0;
  set_wait_cursor(1);
  const std::string name = chosen_file_name(dialog.selectedFiles());
  // Note 1.
  SettingsRecord read_record;
  if (read_settings_file(&read_record, name.c_str()) != 0) {
    set_wait_cursor(0);
    const UiHooks *hooks = ui_hooks();
    message_box(hooks != nullptr ? hooks->main_window : nullptr,
                formatted(text_of(TEXT_SETTINGS_READ_ERROR), name.c_str()).c_str(),
                program_caption(), MB_OK | MB_ICONWARNING);
    return -1;
  }
  *current_settings() = read_record;
  reset_zones();
  toolbar_update();
  set_wait_cursor(0);
  return 1;
}

extern "C" int save_settings_file_dialog(void) {
  ProgramFileDialog dialog(nullptr, qtext_of(TEXT_SAVE_SETTINGS));
  settings_filter(&dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.set_check([](const QStringList &files) {
    return name_fits(chosen_file_name(files), SETTINGS_NAME_CHARS) &&
           may_replace(files.value(0).toStdString());
  });
  if (exec_dialog(FILE_DIALOG_SETTINGS, &dialog) != 1) return -1;
  set_wait_cursor(1);
  const std::string name = chosen_file_name(dialog.selectedFiles());
  const int written = save_boot_file(name.c_str(), current_settings());
  set_wait_cursor(0);
  return written == 0 ? 0 : -1;
}
