/*
 * signal_cleanup.h: what a process ended by SIGTERM, SIGINT or SIGHUP removes before it ends.
 *
 * A run that a signal ends must leave neither its private temporary folder nor a temporary
 * file beside a destination. The handlers only unlink names known before the signal came (kept
 * in fixed storage) and walk the folder with plain system calls, so that they are safe to run
 * whatever the process was doing; then the process ends by the same signal, so that its parent
 * sees how it ended.
 *
 *   cleanup_path_add        a file to unlink if a signal ends the process; answers its slot, or
 *                           -1 when the table is full or the name too long (then it is left)
 *   cleanup_path_remove     forgets a slot (the file was renamed or removed); -1 is ignored
 *   cleanup_set_folder      the process's private folder, removed whole (null forgets it); only
 *                           the process that set it removes it, never a forked child
 *   cleanup_install_signal_handlers   installs the handlers of SIGTERM, SIGINT and SIGHUP,
 *                           except for a signal the process was started ignoring (nohup)
 */
#ifndef QUILLORA_PLATFORM_WIN32_SIGNAL_CLEANUP_H
#define QUILLORA_PLATFORM_WIN32_SIGNAL_CLEANUP_H

#ifdef __cplusplus
extern "C" {
#endif

int cleanup_path_add(const char *path);
void cleanup_path_remove(int slot);
void cleanup_set_folder(const char *folder);
void cleanup_install_signal_handlers(void);

#ifdef __cplusplus
}
#endif

#endif
