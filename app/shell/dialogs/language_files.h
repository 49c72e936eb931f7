/*
 * language_files.h: what the language dialogs read of the program folder's files, without a
 * toolkit.
 *
 *   language_file_language     the language number of a language data file (".ytr"): its
 *                              second byte; 0 for none, -1 when the file cannot be read or is
 *                              shorter than two bytes
 *   message_library_language   the interface language of a message library's file name
 *                              ("msg" + code + ".r32"): -1 when the name is shorter than ten
 *                              characters; "hex" gives 0 (text numbers); a known code its
 *                              language; any other code 1 (English)
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_LANGUAGE_FILES_H
#define QUILLORA_APP_SHELL_DIALOGS_LANGUAGE_FILES_H

#ifdef __cplusplus
extern "C" {
#endif

int language_file_language(const char *path);
int message_library_language(const char *file_name);

#ifdef __cplusplus
}
#endif

#endif
