/*
 * settings.cpp: the live settings record, its defaults and the settings files.
 *
 *   current_settings, default_settings
 *   read_settings_file, expand_program_folder
 *   load_boot_file, save_boot_file, default_settings_path
 *   save_settings_dialog, save_default_settings, language_unavailable_box
 *   word_installed
 *
 * Notes
 *  1. A settings file is outside input. It is read into a record of its own, and the caller's
 *     record changes only when the whole file was read and checked: every text field must end
 *     inside its field (a file name that does not is emptied, with a report on standard error,
 *     never cut to a different name), the colour mode must be one the program knows (any other
 *     is black and white), and an "xxxxx" name is expanded only when the result fits its field.
 *  2. A name field "xxxxx" followed by one separator character and a name stands for that name
 *     in the program folder (the folder ends in "/", so the separator is dropped). A field of
 *     just "xxxxx" is the program folder itself.
 *  3. Only regular files are read: a named pipe or device in place of a settings file would
 *     block or never end.
 *  4. A save writes a temporary file in the target's folder and renames it over the target once
 *     all 1,014 bytes are written and flushed to disk, so a failed save leaves the previous file
 *     as it was. A new file gets the permissions the user's umask gives; a replaced one keeps
 *     its own.
 *  5. The default settings file is written to the state folder (the program folder is read
 *     only) and read from there, else from the program folder, where an installation may put
 *     one. Reading it answers 0 when it was read, like any named file: start-up cancels an
 *     unattended run on a negative answer.
 *  6. After any load the scanner chosen on this computer and the wizard switches are read from
 *     the profile, and the menus follow the new settings.
 */
#include "app/document/settings/settings.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/document/settings/neighbours.h"
#include "app/document/zones/zone_set.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/text_format_rule.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "platform/office/office_program.h"
#include "platform/win32/documents_folder.h"
#include "platform/win32/folders.h"
#include "platform/win32/profile.h"

namespace {

SettingsRecord g_live;

constexpr uint32_t kDefaultColours[SETTINGS_COLOUR_COUNT] = {
    0xFF0000, 0x0000FF, 0xFFFFFF, 0x808080, 0x000000, 0x0000FF, 0xBFBFBF,
    0x3C3CFF, 0x808000, 0x00FFFF, 0x003F7F, 0x007F3F, 0x00FF00, 0xFF0000,
    0x0000FF, 0x007F7F, 0xFF00FF, 0x7F7F7F, 0x000000, 0x7F7FFF, 0xBFBFBF};

constexpr int kDefaultGraphicsFormat = 257;
constexpr int kSpareCommand = 5539;
constexpr size_t kShortNameChars = 8;

std::string text_or(unsigned id, const char *fallback) {
  char buffer[256];
  if (load_text(id & 0xFF00u, id & 0xFFu, buffer, sizeof buffer) == nullptr) return fallback;
  return buffer;
}

// The first n bytes of text, not ending inside a UTF-8 sequence.
std::string first_chars(const std::string &text, size_t n) {
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
  return text.substr(0, n);
}

// Copies text into a name field when it fits whole; else the field stays empty.
bool set_field(char (&field)[SETTINGS_PATH_CHARS], const std::string &text) {
  memset(field, 0, sizeof field);
  if (text.size() >= sizeof field) return false;
  memcpy(field, text.data(), text.size());
  return true;
}

std::string short_program_name() {
  char buffer[64];
  if (load_text(TEXT_PROGRAM_SHORT_NAME & 0xFF00u, TEXT_PROGRAM_SHORT_NAME & 0xFFu, buffer,
                sizeof buffer) != nullptr)
    return first_chars(buffer, kShortNameChars);
  return first_chars(program_caption(), kShortNameChars);
}

// The name of the default settings file: text 5396, unless a message library made it
// something other than a plain file name.
std::string default_file_name() {
  std::string name = text_or(TEXT_DEFAULT_BOOT_FILE, "defboot.vbt");
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    name = "defboot.vbt";
  return name;
}

void report_emptied(const char *file, const char *what) {
  fprintf(stderr, "quillora: settings file %s: the %s name does not fit its field; it is left empty\n",
          file, what);
}

bool regular_file_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Calls io (read or write) until size bytes have passed; false on an error or an early end.
template <typename Byte, typename Io>
bool transfer_all(Io io, int fd, Byte *at, size_t size) {
  while (size > 0) {
    const ssize_t n = io(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool read_all(int fd, void *buffer, size_t size) {
  return transfer_all(read, fd, static_cast<unsigned char *>(buffer), size);
}

bool write_all(int fd, const void *buffer, size_t size) {
  return transfer_all(write, fd, static_cast<const unsigned char *>(buffer), size);
}

// Opens a regular file for reading (note 3); -1 for anything else.
int open_regular(const char *path) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Checks the text fields of a record just read (note 1): an unterminated module name is
// emptied (the profile's scanner replaces it anyway); an unterminated or unexpandable file
// name is emptied with a report.
void check_text_fields(SettingsRecord *r, const char *file) {
  if (memchr(r->scanner_module, 0, sizeof r->scanner_module) == nullptr)
    memset(r->scanner_module, 0, sizeof r->scanner_module);
  struct {
    char *field;
    const char *what;
  } names[] = {{r->input_file, "input file"},
               {r->output_file, "output file"},
               {r->layout_file, "layout file"},
               {r->dictionary_file, "dictionary file"}};
  for (const auto &n : names)
    if (expand_program_folder(n.field) != 0) report_emptied(file, n.what);
}

// The path as the user should see it in a message: relative names get the working folder.
std::string full_path(const std::string &path) {
  if (path.empty() || path[0] == '/') return path;
  char folder[4096];
  if (getcwd(folder, sizeof folder) == nullptr) return path;
  return std::string(folder) + "/" + path;
}

std::string formatted_text(unsigned id, const char *fallback, const std::string &path) {
  const std::string format = text_or(id, fallback);
  char message[1024];
  format_text(message, sizeof message, format.c_str(), path.c_str());
  return message;
}

}  // namespace

extern "C" SettingsRecord *current_settings(void) { return &g_live; }

extern "C" void default_settings(SettingsRecord *r) {
  if (r == nullptr) return;
  memset(r, 0, sizeof *r);
  r->scan_resolution = 300;
  r->paper_size = get_profile_int("intl", "iMeasure", 0) != 0 ? 16 : 4;  // Letter, else A4
  r->brightness = SCANNER_OWN_SETTING;
  r->contrast = SCANNER_OWN_SETTING;
  r->auto_exposure = 1;
  r->output_format_code = word_installed() ? 156 : 28;  // send to Word, else an RTF file
  r->paragraph_mode = 1;
  r->include_graphics = 1;
  r->graphics_format = kDefaultGraphicsFormat;
  r->jpeg_quality = 8;
  r->language = interface_language() > 0 ? interface_language() : 1;
  r->pitch = PITCH_AUTOMATIC;
  r->spare_command = kSpareCommand;
  r->input_source = SETTING_CHOICE_FIRST;
  r->output_mode = SETTING_CHOICE_FIRST;
  r->dictionary_mode = SETTING_CHOICE_FIRST;
  char documents[4096];
  if (platform_documents_folder(documents, sizeof documents) > 0) {
    set_field(r->output_file,
              documents + first_chars(text_or(TEXT_UNTITLED, "Untitled"), kShortNameChars) + ".rtf");
    set_field(r->dictionary_file, documents + short_program_name() + ".DUS");
  }
  r->page_analysis = 1;
  r->view_after_scan = 1;
  r->interactive_learning = 1;
  memcpy(r->colours, kDefaultColours, sizeof r->colours);
  normalise_text_format(r, nullptr);
}

extern "C" int expand_program_folder(char *field) {
  if (field == nullptr) return 0;
  const size_t length = strnlen(field, SETTINGS_PATH_CHARS);
  if (length == SETTINGS_PATH_CHARS) {  // not terminated inside its field
    memset(field, 0, SETTINGS_PATH_CHARS);
    return -1;
  }
  if (strncmp(field, "xxxxx", 5) != 0) return 0;
  const char *rest = field + 5;
  if (*rest != '\0') ++rest;  // the separator after "xxxxx" (note 2)
  const std::string expanded = std::string(program_folder()) + rest;
  if (expanded.size() >= SETTINGS_PATH_CHARS) {
    memset(field, 0, SETTINGS_PATH_CHARS);
    return -1;
  }
  memset(field, 0, SETTINGS_PATH_CHARS);
  memcpy(field, expanded.data(), expanded.size());
  return 0;
}

extern "C" int read_settings_file(SettingsRecord *record, const char *name) {
  if (record == nullptr || name == nullptr) return -1;
  // The product-information library may name another file in the buffer it is given.
  char path[INFO_PATH_CHARS];
  const char *open_name = name;
  if (strlen(name) < sizeof path) {
    strcpy(path, name);
    info_library_call(INFO_SETTINGS_FILE, path);
    path[sizeof path - 1] = '\0';
    open_name = path;
  }
  const int fd = open_regular(open_name);
  if (fd < 0) return -1;
  unsigned char magic[2];
  if (!read_all(fd, magic, sizeof magic) || (magic[0] | magic[1] << 8) != SETTINGS_FILE_MAGIC) {
    close(fd);
    return -2;
  }
  SettingsRecord read_record;
  const bool whole = read_all(fd, &read_record, sizeof read_record);
  close(fd);
  if (!whole) return -3;
  check_text_fields(&read_record, open_name);
  if (read_record.colour_mode != 0 && read_record.colour_mode != 2 && read_record.colour_mode != 3)
    read_record.colour_mode = 0;
  read_scanner_settings(&read_record, read_record.language_from_profile);
  *record = read_record;
  update_menu_from_settings();
  return 0;
}

extern "C" int default_settings_path(char *out, size_t capacity) {
  if (out == nullptr || capacity == 0) return -1;
  char folder[4096];
  if (platform_state_folder(folder, sizeof folder) < 0) return -1;
  const std::string path = folder + default_file_name();
  if (path.size() >= capacity) return -1;
  memcpy(out, path.c_str(), path.size() + 1);
  return static_cast<int>(path.size());
}

extern "C" int load_boot_file(const char *name) {
  const bool given = name != nullptr && name[0] != '\0';
  std::string path;
  if (given) {
    path = name;
  } else {  // note 5
    char state[4096];
    if (default_settings_path(state, sizeof state) > 0 && regular_file_exists(state))
      path = state;
    else
      path = std::string(program_folder()) + default_file_name();
  }
  int answer = 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (given)
      warn_box(formatted_text(TEXT_BOOT_FILE_MISSING,
                              "Boot file %s unavailable.\nWill apply default configuration",
                              full_path(path))
                   .c_str(),
               0);
    default_settings(&g_live);
    answer = -3;
  } else {
    SettingsRecord read_record;
    if (read_settings_file(&read_record, path.c_str()) != 0) {
      message_box(nullptr,
                  formatted_text(TEXT_BOOT_FILE_UNREADABLE,
                                 "Error while reading boot file %s.\nWill apply default configuration",
                                 path)
                      .c_str(),
                  program_caption(), MB_SYSTEMMODAL | MB_ICONWARNING);
      default_settings(&g_live);
      answer = -1;
    } else {
      g_live = read_record;
    }
  }
  reset_zones();
  read_scanner_settings(&g_live, 1);  // note 6
  read_wizard_settings();
  wizard_flags().wizard_pending_start = wizard_flags().wizard_on_startup != 0;
  update_menu_from_settings();
  return answer;
}

extern "C" int save_boot_file(const char *name, const SettingsRecord *record) {
  if (name == nullptr || name[0] == '\0' || record == nullptr) return -1;
  unsigned char bytes[SETTINGS_FILE_SIZE];
  bytes[0] = SETTINGS_FILE_MAGIC & 0xFF;
  bytes[1] = SETTINGS_FILE_MAGIC >> 8;
  memcpy(bytes + 2, record, sizeof *record);

  std::string temporary = std::string(name) + ".XXXXXX";  // note 4
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  mode_t mode;
  if (stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, bytes, sizeof bytes) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temporary.c_str(), name) != 0) {
    unlink(temporary.c_str());
    return -3;
  }
  write_scanner_settings(record);
  return 0;
}

extern "C" int save_settings_dialog(int ask) {
  if (ask != 0) return -1;  // the Save Settings dialog belongs to the program's dialogs
  char path[4096];
  if (default_settings_path(path, sizeof path) < 0) return -1;
  return save_boot_file(path, &g_live) == 0 ? 0 : -1;
}

extern "C" int save_default_settings(PlatformWindow *owner) {
  const std::string question = text_or(TEXT_SAVE_DEFAULTS_QUESTION, "Save default settings?");
  if (message_box(owner, question.c_str(), program_caption(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
    return IDCANCEL;
  return save_settings_dialog(0);
}

extern "C" void language_unavailable_box(PlatformWindow *owner) {
  char language[80];
  if (language_name(g_live.language, language, sizeof language) == nullptr) language[0] = '\0';
  const std::string format =
      text_or(TEXT_LANGUAGE_UNAVAILABLE, "This feature is not available for the %s language");
  char message[132];
  format_text(message, sizeof message, format.c_str(), language);
  message_box(owner, message, nullptr, MB_OK);
}

extern "C" int word_installed(void) {
  char path[4096];
  return office_program_path(program_caption(), path, sizeof path) >= 0 && !platform_headless();
}
