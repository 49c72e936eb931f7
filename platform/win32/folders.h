/*
 * folders.h: the folders the program keeps its files in.
 *
 *   platform_private_folder     create a folder (and missing parents) and check it is private
 *   platform_state_folder       where the program writes its logs, status file and saved defaults
 *   platform_handoff_folder     where files for other programs go (office documents they open
 *                               after the program has moved on); they outlive the process
 *   platform_config_folder      the folder of the default profile file
 *   platform_runtime_folder     the folder of the instance lock and the remote-control sockets
 *   platform_executable_folder  the folder of the running program
 *
 * Every path written ends in "/". Functions answer the length written, or -1 (nothing usable;
 * the reason is printed on standard error for folders that fail their check).
 *
 * A private folder is a real directory (not a symbolic link) owned by the effective user with no
 * permission bits for group or others. Folders that fail the check are not used.
 */
#ifndef QUILLORA_PLATFORM_WIN32_FOLDERS_H
#define QUILLORA_PLATFORM_WIN32_FOLDERS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates path (mode 0700, parents included) when it is missing, then checks it. 0 or -1. */
int platform_private_folder(const char *path);

/* $QUILLORA_HOME, else $XDG_STATE_HOME/quillora/, else ~/.local/state/quillora/; created. */
int platform_state_folder(char *out, size_t capacity);

/* $XDG_CACHE_HOME/quillora/, else ~/.cache/quillora/; created. */
int platform_handoff_folder(char *out, size_t capacity);

/* $XDG_CONFIG_HOME/quillora/, else ~/.config/quillora/; not created. */
int platform_config_folder(char *out, size_t capacity);

/* $XDG_RUNTIME_DIR/quillora/, else quillora-run-<euid>/ in $TMPDIR (/tmp when unset or
 * relative); not created. */
int platform_runtime_folder(char *out, size_t capacity);
/* The folder of realpath("/proc/self/exe"). */
int platform_executable_folder(char *out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
