/*
 * temp_files.h: the process's private folder for temporary files.
 *
 * Each process keeps its temporary files (page images, working images, zone files, output
 * scratch files) in one folder of its own, made with mkdtemp as "quillora-XXXXXX" in $TMPDIR
 * (/tmp when unset or not absolute), mode 0700. The folder holds "owner.lock", locked for the
 * life of the process; the folder and everything in it is removed when the process exits.
 * Folders of our user whose owner is gone (their "owner.lock" is free) are removed when the
 * next process makes its folder.
 *
 *   temp_folder                the private folder (made on first use), ending in "/"
 *   temp_file_name             "<folder><prefix><unique in lower-case hex>.tmp"; makes no file
 *   temp_file_create           makes a new, empty file with a fresh name, exclusively
 *   temp_file_path             "<folder><name>" for a plain file name
 *   temp_folder_remove         removes the folder now (also done at exit)
 *   temp_remove_stale_folders  removes the folders of processes that are gone
 *
 * Prefixes are the first three characters of the given prefix, which must be letters or digits.
 * Functions answer the length of the name written, or -1 (no folder, bad argument, name too long
 * for the buffer, or the file could not be made).
 */
#ifndef QUILLORA_PLATFORM_WIN32_TEMP_FILES_H
#define QUILLORA_PLATFORM_WIN32_TEMP_FILES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

const char *temp_folder(void);
int temp_file_name(const char *prefix, unsigned unique, char *out, size_t capacity);
int temp_file_create(const char *prefix, char *out, size_t capacity);
int temp_file_path(const char *name, char *out, size_t capacity);
void temp_folder_remove(void);
/* Answers the number of folders removed. */
int temp_remove_stale_folders(void);

#ifdef __cplusplus
}
#endif

#endif
