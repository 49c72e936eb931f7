/*
 * file_dialogs.cpp: the output, dictionary and image files dialogs.
 *
 *   image_file_filter, name_fits, output_file_accept, dictionary_accept, store_image_selection
 *   ProgramFileDialog
 *   shell_save_output_dialog, font_dictionary_dialog, open_image_files_dialog
 *
 * Notes
 *  1. A file name goes into a settings field of fixed size. A longer name is refused with a
 *     message while the dialog is still open, so that the user can choose another; a cut name
 *     would name a different file.
 *  2. The multiple selection is stored as the program has always kept it: one full path, or
 *     the folder followed by the file names, each ended by a zero byte, the whole by an empty
 *     string. A selection of more than 100 files, or one that does not fit the 2,260
 *     characters, is refused as a whole.
 */
#include "app/shell/dialogs/file_dialogs.h"
#include "app/shell/image_file_filter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <cstring>

#include "app/document/scanner_binding.h"
#include "app/document/settings/output_tables.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/settings/text_format_rule.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/services.h"

using namespace dialogs;

namespace {

// Asks for the output file, the font dictionary or the image files and keeps the answer for the
// program. Each of the three dialog functions builds a ProgramFileDialog, adds its own controls
// and sets a check that accept() calls while the dialog is still open; a check that returns false
// keeps it open. The checks already write modes and options into the settings, whereas file names
// are stored after exec_dialog() has returned 1. The image selection goes to the shared
// input_file_buffer instead of a settings field.
enum {
  TEXT_TOO_MANY_FILES = 0x1410, TEXT_APPEND = 0x1B84,
  TEXT_FILE_IN_USE = 0x1927, TEXT_OVERWRITE = 0x1BBF, TEXT_DICTIONARY = 0x15A0,
  TEXT_DICTIONARY_EXTENSION = 0x15A2, TEXT_READ_MISSING = 0x1508, TEXT_REPLACE = 0x150A,
  TEXT_CAMERA = 0x142A, TEXT_FORCE_300 = 0x142F, TEXT_INPUT = 0x1570, TEXT_OUTPUT_FILE = 0x1580,
  TEXT_NAME_TOO_LONG = 0x1581,
  COMMAND_DICTIONARY_READ = 5904, COMMAND_DICTIONARY_APPEND = 5905, COMMAND_DICTIONARY_NEW = 5906
};

// Lives as long as the process and changes once a selection has been stored; the filter list is
// built anew each time, so the index is checked against its size before use.
int g_filter_index = 0;  // the image files dialog's remembered filter

bool file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one step past the last character so that the final part is pushed too: "*.tif;*.bmp"
  // gives two parts, and an empty text gives one empty part.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

QStringList name_filters(const std::vector<FileFilterGroup> &groups) {
  QStringList filters;
  for (const FileFilterGroup &g : groups) {
    QStringList patterns;
    for (const std::string &p : g.patterns) patterns << qtext(p);
    // Qt reads the patterns from the parentheses, separated by blanks, as in "Images (*.tif
    // *.bmp)".
    filters << qtext(g.description) + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

std::string with_name(unsigned text, const std::string &name) {
  return formatted(text_of(text), name.c_str());
}

}  // namespace

/* ---- checks ------------------------------------------------------------------------------ */

std::vector<FileFilterGroup> image_file_filter() {
  char list[IMAGE_FILTER_CAPACITY];
  if (build_image_file_filter(list, sizeof list) == 0) return {};  // does not fit: no filter
  std::vector<FileFilterGroup> groups;
  const char *description = nullptr, *patterns = nullptr;
  for (int n = 0; image_filter_group(list, n, &description, &patterns) == 0; ++n)
    groups.push_back({description, split(patterns, ';')});
  return groups;
}

std::string chosen_file_name(const QStringList &files) {
  const std::string name = files.value(0).toStdString();
  // cut_at_dots() edits a zero-terminated text in place, so it works on a copy. value(0) above
  // yields an empty string for an empty list, where files[0] would be out of range.
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  cut_at_dots(buffer.data());
  return buffer.data();
}

// The limit counts bytes of UTF-8, not characters, so a name with accented letters reaches it
// sooner.
bool name_fits(const std::string &name, size_t limit) {
  // Note 1.
  if (name.size() <= limit) return true;
  show_box(formatted(text_of(TEXT_NAME_TOO_LONG), name.c_str(), static_cast<int>(limit)),
           program_caption(), MB_OK | MB_ICONWARNING);
  return false;
}

bool output_file_accept(const std::string &path, bool append_enabled, bool append_checked,
                        SettingsRecord *record) {
  if (record == nullptr) return false;
  const bool exists = file_exists(path);
  if (exists) {
    for (;;) {
      // Opened without O_CREAT or O_TRUNC, so the probe leaves the file's content alone. Retry
      // tries the open again; any other answer refuses the path.
      const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
        break;
      }
      if (show_box(with_name(TEXT_FILE_IN_USE, path), program_caption(),
                   MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY) {
        return false;
      }
    }
  }
  // A box that is disabled but still checked does not count as append, so an existing file is then
  // asked about.
  const bool append = append_enabled && append_checked;
  if (!append && exists &&
      show_box(with_name(TEXT_OVERWRITE, path), program_caption(), MB_OKCANCEL | MB_ICONWARNING) !=
          IDOK) {
    return false;
  }
  // Written after the questions, so a refusal leaves the record as it was; with the box disabled
  // the stored mode stays.
  if (append_enabled) record->output_mode = append ? SETTING_CHOICE_SECOND : SETTING_CHOICE_FIRST;
  return true;
}

// Reading needs an existing file, a new dictionary over an existing file needs a confirmation, and
// appending passes either way without a question. The mode reaches the record after these tests,
// so a refusal changes nothing.
bool dictionary_accept(const std::string &path, int mode, SettingsRecord *record) {
  if (record == nullptr) return false;
  const bool exists = file_exists(path);
  if (mode == SETTING_CHOICE_THIRD && !exists) {
    warn_box(with_name(TEXT_READ_MISSING, path).c_str(), 0);
    return false;
  }
  if (mode == SETTING_CHOICE_FIRST && exists &&
      show_box(with_name(TEXT_REPLACE, path), program_caption(),
               MB_OKCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL) != IDOK) {
    return false;
  }
  record->dictionary_mode = mode;
  return true;
}

int store_image_selection(const std::vector<std::string> &files) {
  // Note 2.
  std::string form;
  if (files.size() == 1) {
    // Adding the char '\0' stores a real zero byte in the string; a "\0" literal would add
    // nothing.
    form = files[0] + '\0';
  } else if (!files.empty()) {
    // The folder is taken from the first file, so the files are expected to share it: /a/x.tif and
    // /a/y.tif give "/a", "x.tif", "y.tif" and the closing empty string, 16 bytes in all.
    const std::string folder = QFileInfo(qtext(files[0])).absolutePath().toStdString();
    form = folder + '\0';
    for (const std::string &f : files) form += QFileInfo(qtext(f)).fileName().toStdString() + '\0';
  }
  form += '\0';
  // Checked before the buffer is touched, so a refused selection leaves the former one in place. A
  // form that exactly fills the buffer is accepted.
  if (files.size() > SELECTED_FILES_LIMIT || form.size() > INPUT_FILE_BUFFER_SIZE) {
    show_box(formatted(text_of(TEXT_TOO_MANY_FILES), static_cast<int>(SELECTED_FILES_LIMIT)),
             nullptr, MB_OK);
    return -1;
  }
  char *selection = shell_state().input_file_buffer;
  // Clears what a longer earlier selection would leave behind. The copy goes by size because the
  // form holds zero bytes, and a string copy would stop at the first.
  std::memset(selection, 0, INPUT_FILE_BUFFER_SIZE);
  std::memcpy(selection, form.data(), form.size());
  return 0;
}

/* ---- the dialog -------------------------------------------------------------------------- */

ProgramFileDialog::ProgramFileDialog(QWidget *parent, const QString &title)
    : QFileDialog(parent, title) {
  // A native dialog has no Qt layout to put the extra controls in, so Qt's own is used. Its
  // overwrite question is switched off because output_file_accept() and dictionary_accept() ask
  // their own.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::DontConfirmOverwrite, true);
  setOption(QFileDialog::ReadOnly, false);
}

void ProgramFileDialog::add_control(QWidget *control) {
  // The dialog's grid gets a new last row: rowCount() is one past the last index, and the control
  // spans every column.
  if (auto *grid = qobject_cast<QGridLayout *>(layout())) {
    grid->addWidget(control, grid->rowCount(), 0, 1, grid->columnCount());
  } else if (layout() != nullptr) {
    layout()->addWidget(control);
  }
}

void ProgramFileDialog::accept() {
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return;
  if (check_ && !check_(files)) return;  // the dialog stays open
  QFileDialog::accept();
}

/* ---- the program's three dialogs --------------------------------------------------------- */

extern "C" int shell_save_output_dialog(void) {
  update_text_format_controls(nullptr);
  SettingsRecord *s = current_settings();
  std::vector<FileFilterGroup> groups;
  std::string extension;
  for (const OutputTableEntry &e : output_file_table) {
    // Looks for the entry whose name text is the one in the settings. An entry with no extension
    // ends the search too and leaves the dialog with no filter and no default suffix.
    if (static_cast<int32_t>(e.name_text) != s->file_name_text) continue;
    if (e.extension != nullptr) {
      // Takes the first of several extensions: ".txt .asc" gives ".txt", the filter "*.txt" and,
      // with the dot dropped below, the suffix "txt".
      extension = std::string(e.extension).substr(0, std::strcspn(e.extension, " "));
      groups.push_back({text_of(e.name_text), {"*" + extension}});
    }
    break;
  }
  ProgramFileDialog dialog(nullptr, qtext_of(TEXT_OUTPUT_FILE));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  if (!groups.empty()) dialog.setNameFilters(name_filters(groups));
  if (extension.size() > 1) dialog.setDefaultSuffix(qtext(extension.substr(1)));
  if (s->output_file[0] != '\0') dialog.selectFile(QString::fromUtf8(s->output_file));
  auto *append = named(new QCheckBox(qtext_of(TEXT_APPEND)), FILE_CHECK_FIRST);
  if (single_page_output(-1)) {
    append->setChecked(s->output_mode == SETTING_CHOICE_SECOND);
  } else {
    // The disabled box also tells output_file_accept() to leave output_mode alone.
    append->setEnabled(false);
  }
  dialog.add_control(append);
  dialog.set_check([append, s](const QStringList &files) {
    const std::string name = chosen_file_name(files);
    return name_fits(name, OUTPUT_NAME_CHARS) &&
           output_file_accept(files.value(0).toStdString(), append->isEnabled(),
                              append->isChecked(), s);
  });
  if (exec_dialog(FILE_DIALOG_OUTPUT, &dialog) != 1) return 0;
  const std::string name = chosen_file_name(dialog.selectedFiles());
  std::snprintf(s->output_file, sizeof s->output_file, "%s", name.c_str());
  return 1;
}

extern "C" int font_dictionary_dialog(PlatformWindow *owner, int command) {
  SettingsRecord *s = current_settings();
  const std::string title = text_of(TEXT_DICTIONARY);
  const std::string extension = text_of(TEXT_DICTIONARY_EXTENSION);
  ProgramFileDialog dialog(dialog_parent(owner), qtext(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile lets the user type a name that does not exist yet, as a new dictionary needs;
  // dictionary_accept() refuses a missing file for reading.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(name_filters({{title, {"*" + extension}}}));
  if (extension.size() > 1) dialog.setDefaultSuffix(qtext(extension.substr(1)));
  if (s->dictionary_file[0] != '\0') dialog.selectFile(QString::fromUtf8(s->dictionary_file));
  int mode = s->dictionary_mode;
  // A command for one of the three modes takes the place of the stored mode here; the record
  // itself changes when the check accepts.
  if (command == COMMAND_DICTIONARY_READ) mode = SETTING_CHOICE_THIRD;
  if (command == COMMAND_DICTIONARY_APPEND) mode = SETTING_CHOICE_SECOND;
  if (command == COMMAND_DICTIONARY_NEW) mode = SETTING_CHOICE_FIRST;
  // One parent widget for the three radios makes them exclude each other.
  auto *box = new QWidget;
  auto *row = new QHBoxLayout(box);
  const unsigned texts[3] = {TEXT_DICTIONARY_NEW, TEXT_DICTIONARY_APPEND, TEXT_DICTIONARY_READ};
  for (int k = 0; k < 3; ++k) {
    auto *radio = named(new QRadioButton(qtext_of(texts[k])), FILE_CHECK_FIRST + k);
    radio->setChecked(mode == FILE_CHECK_FIRST + k);
    row->addWidget(radio);
  }
  dialog.add_control(box);
  dialog.set_check([&dialog, s](const QStringList &files) {
    int chosen = SETTING_CHOICE_THIRD;
    if (ctl<QRadioButton>(&dialog, FILE_CHECK_FIRST)->isChecked()) {
      chosen = SETTING_CHOICE_FIRST;
    } else if (ctl<QRadioButton>(&dialog, FILE_CHECK_SECOND)->isChecked()) {
      chosen = SETTING_CHOICE_SECOND;
    }
    return name_fits(chosen_file_name(files), OUTPUT_NAME_CHARS) &&
           dictionary_accept(files.value(0).toStdString(), chosen, s);
  });
  if (exec_dialog(FILE_DIALOG_DICTIONARY, &dialog) != 1) return 0;
  const std::string name = chosen_file_name(dialog.selectedFiles());
  std::snprintf(s->dictionary_file, sizeof s->dictionary_file, "%s", name.c_str());
  update_menu_from_settings();
  return 1;
}

extern "C" int open_image_files_dialog(PlatformWindow *owner) {
  SettingsRecord *s = current_settings();
  const std::vector<FileFilterGroup> groups = image_file_filter();
  ProgramFileDialog dialog(dialog_parent(owner), qtext_of(TEXT_INPUT));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  const QStringList filters = name_filters(groups);
  dialog.setNameFilters(filters);
  if (g_filter_index >= 0 && g_filter_index < filters.size()) {
    dialog.selectNameFilter(filters[g_filter_index]);
  }
  dialog.setDefaultSuffix(QStringLiteral("tif"));
  if (!scanner_selected() && s->input_file[0] != '\0') {
    dialog.selectFile(QString::fromUtf8(s->input_file));
  }
  auto *camera = named(new QCheckBox(qtext_of(TEXT_CAMERA)), FILE_CHECK_FIRST);
  auto *force = named(new QCheckBox(qtext_of(TEXT_FORCE_300)), FILE_CHECK_SECOND);
  camera->setChecked(s->digital_camera != 0);
  force->setChecked(s->force_300_dpi != 0);
  dialog.add_control(camera);
  dialog.add_control(force);
  // This check refuses nothing; it serves to store the two boxes when the user accepts.
  dialog.set_check([camera, force, s](const QStringList &) {
    s->digital_camera = camera->isChecked() ? 1 : 0;
    s->force_300_dpi = force->isChecked() ? 1 : 0;
    return true;
  });
  if (exec_dialog(FILE_DIALOG_IMAGES, &dialog) != 1) return 0;
  std::vector<std::string> files;
  for (const QString &f : dialog.selectedFiles()) files.push_back(f.toStdString());
  // input_source is switched after the selection is stored, so a refused one keeps the former
  // source.
  if (store_image_selection(files) != 0) return 0;
  s->input_source = SETTING_CHOICE_SECOND;
  g_filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  // indexOf() gives -1 for a filter that is not in the list; the first one is remembered then.
  if (g_filter_index < 0) g_filter_index = 0;
  update_menu_from_settings();
  return 1;
}
