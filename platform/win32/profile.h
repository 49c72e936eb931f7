/*
 * profile.h: the program's settings file in the form of the Windows profile (WIN.INI).
 *
 * One INI file holds every section the deliverables use (the program's own section, "twain",
 * "intl", "windows", the scanner module's "TWAIN"). Its path is the environment variable
 * QUILLORA_PROFILE when set, else $XDG_CONFIG_HOME/quillora/win.ini (~/.config when unset).
 * The functions with "private" in their names work the same way on a file the caller names.
 *
 *   profile_path                   the profile file's path
 *   get_profile_string             a key's value, or the default
 *   get_profile_int                a key's value as a decimal integer, or the default
 *   write_profile_string           set a key; a NULL value deletes the key, a NULL key the section
 *   get_private_profile_string, get_private_profile_int, write_private_profile_string
 *   write_private_profile_string_unsynced  the same write, not flushed to the disk
 *
 * Contract
 *  - Section and key names are compared without regard to ASCII case; the first matching
 *    section wins, and within it the first matching key. Names and values are trimmed of blanks
 *    and tabs; a value in matching single or double quotes loses them. Lines starting with ";"
 *    and lines without "=" are no keys. Either line end (LF or CR LF) is read; LF is written.
 *  - Strings are cut to capacity - 1 bytes and always terminated (capacity >= 1). The answer is
 *    the number of bytes copied. A NULL default is the empty string.
 *  - Integers: an absent or empty value gives the default; otherwise leading blanks, an optional
 *    sign and the decimal digits that follow ("0x10" is 0, "abc" is 0); out-of-range values are
 *    clamped to the int range.
 *  - Writing keeps every byte of the file it does not change: an existing key keeps its spelling
 *    and place, a new key ends its section, a new section ends the file. The file is replaced
 *    atomically (mode 0600) under an advisory lock on "<file>.lock", so that several processes
 *    (the program and its plug-ins) see each other's writes; reads notice a replaced file.
 *  - Writing refuses (answers 0, file unchanged) names and values that would change the file's
 *    structure: line breaks anywhere, "]" in a section name, "=" in a key name, a key starting
 *    with "[" or ";", empty names.
 *  - A file that cannot be read (missing, unreadable, larger than 16 MiB) reads as empty.
 */
#ifndef QUILLORA_PLATFORM_WIN32_PROFILE_H
#define QUILLORA_PLATFORM_WIN32_PROFILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the profile's path; answers its length, or -1 when it does not fit or no home folder
 * is known. */
int profile_path(char *out, size_t capacity);

int get_profile_string(const char *section, const char *key, const char *def, char *out,
                       int capacity);
int get_profile_int(const char *section, const char *key, int def);
/* Answers 1 on success, 0 on failure. */
int write_profile_string(const char *section, const char *key, const char *value);

int get_private_profile_string(const char *section, const char *key, const char *def, char *out,
                               int capacity, const char *file);
int get_private_profile_int(const char *section, const char *key, int def, const char *file);
int write_private_profile_string(const char *section, const char *key, const char *value,
                                 const char *file);
/* The same write for a record that need not outlive a system crash (the processing status
 * file): readers still see the old file or the new one, never a mix, but the new file is not
 * flushed to the disk before it replaces the old one, so the writer does not wait for it. */
int write_private_profile_string_unsynced(const char *section, const char *key, const char *value,
                                          const char *file);

#ifdef __cplusplus
}
#endif

#endif
