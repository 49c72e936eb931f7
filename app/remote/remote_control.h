/*
 * remote_control.h: remote control of the running program by bracketed commands ("[OCR]",
 * "[OUTPUT](name,NEW)" ...) over the program's local socket, and the hand-over of a later
 * start's command line to the running instance.
 *
 *   dde_server_start            start serving service "VELA", topic "VOCR" (first instance); 1
 *   dde_server_stop             stop serving; a command waiting for a run returns (run_ended)
 *   dde_forward_command_line    a later start: bring the running instance forward and hand it the
 *                               input file named on the command line; 1, or 0 when no running
 *                               instance answered
 *   command_interpreter         carry out one command text; 0x8000 done, 0 not done, 255 refused
 *   RemoteFlags, remote_flags   the switches below, one record for the process:
 *   no_windows_warning_off      set by "[DISABLEWNGNOWINDOW]": no "No windows defined" warning
 *   delimiter_char              set by "[DELIMITOR]": the table-text column separator while a
 *                               remote command runs (0: the format's own)
 *
 * Main thread only.
 */
#ifndef QUILLORA_APP_REMOTE_REMOTE_CONTROL_H
#define QUILLORA_APP_REMOTE_REMOTE_CONTROL_H

#include <stdint.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { REMOTE_DONE = 0x8000, REMOTE_NOT_DONE = 0, REMOTE_REFUSED = 255 };

/* The switches remote commands set and the rest of the program reads; remote_flags(). */
typedef struct RemoteFlags {
  int no_windows_warning_off;
  char delimiter_char;
} RemoteFlags;

int dde_server_start(PlatformWindow *main_window);
void dde_server_stop(void);
int dde_forward_command_line(const char *command_line);
uint32_t command_interpreter(const char *text);

#ifdef __cplusplus
}

RemoteFlags &remote_flags();
#endif

#endif
