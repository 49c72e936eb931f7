/*
 * settings.h: the live recognition settings, their defaults and the settings files.
 *
 * The program has one live SettingsRecord; menus, dialogs, the tool bar and remote commands
 * read and change it in place. A settings file (".vbt") is the 16-bit magic 701 followed by the
 * record. The default file "defboot.vbt" is written to the state folder and read from there,
 * else from the program folder.
 *
 *   current_settings         the live record
 *   default_settings         fill a record with the defaults (output fields normalised)
 *   read_settings_file       read a file into a record; the record changes only when the whole
 *                            file was read and is valid: 0; -1 cannot be opened; -2 wrong magic;
 *                            -3 shorter than the record
 *   load_boot_file           read the named file, or the default one for "" or NULL, into the
 *                            live record (defaults when it cannot be read), reset the zones and
 *                            read the profile settings: 0 read; -3 the file does not exist;
 *                            -1 it could not be read
 *   save_boot_file           write a record as a settings file: 0; -1 cannot be created; -3 not
 *                            written whole (the previous file is left as it was)
 *   expand_program_folder    a file name "xxxxx?name" becomes the program folder + "name"
 *   default_settings_path    where the default file is written (the state folder)
 *   save_settings_dialog     ask = 0: save the live record as the default file (the dialog of
 *                            ask = 1 belongs to the program's dialogs and answers -1 here)
 *   save_default_settings    "Save default settings?"; OK saves, Cancel answers IDCANCEL (2)
 *   language_unavailable_box "This feature is not available for the %s language"
 *   word_installed           whether the office program that stands in for Word is available
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_SETTINGS_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_SETTINGS_H

#include <stddef.h>

#include "app/document/settings/settings_record.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

SettingsRecord *current_settings(void);
void default_settings(SettingsRecord *record);
int read_settings_file(SettingsRecord *record, const char *name);
int load_boot_file(const char *name);
int save_boot_file(const char *name, const SettingsRecord *record);
/* 0 when the field is left as it is or expanded; -1 when the expansion would not fit the field,
 * which is then emptied. field holds SETTINGS_PATH_CHARS bytes. */
int expand_program_folder(char *field);
int default_settings_path(char *out, size_t capacity);
int save_settings_dialog(int ask);
int save_default_settings(PlatformWindow *owner);
void language_unavailable_box(PlatformWindow *owner);
int word_installed(void);

/* Text numbers used by the settings. */
enum {
  TEXT_BOOT_FILE_MISSING = 0x150F,   /* "Boot file %s unavailable.\n..." (5391) */
  TEXT_BOOT_FILE_UNREADABLE = 0x1511, /* "Error while reading boot file %s.\n..." (5393) */
  TEXT_DEFAULT_BOOT_FILE = 0x1514,   /* "defboot.vbt" (5396) */
  TEXT_SAVE_DEFAULTS_QUESTION = 0x1741, /* "Save default settings?" (5888 + 65) */
  TEXT_PROGRAM_SHORT_NAME = 0x1745,  /* 5957 */
  TEXT_UNTITLED = 0x1982,            /* "Untitled" (6530) */
  TEXT_LANGUAGE_UNAVAILABLE = 0x1422 /* "This feature is not available for the %s language" */
};

#ifdef __cplusplus
}
#endif

#endif
