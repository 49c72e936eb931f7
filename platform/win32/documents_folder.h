/*
 * documents_folder.h: the user's documents folder, where the default output file and the
 * learned-shapes file of new settings go.
 *
 *   platform_documents_folder   XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
 *                               (~/.config when unset), else the environment variable
 *                               XDG_DOCUMENTS_DIR, else the home folder; only absolute values
 *                               ("$HOME/..." expanded) count. The path ends in "/". Answers its
 *                               length, or -1 when none is known or it does not fit.
 */
#ifndef QUILLORA_PLATFORM_WIN32_DOCUMENTS_FOLDER_H
#define QUILLORA_PLATFORM_WIN32_DOCUMENTS_FOLDER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int platform_documents_folder(char *out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
