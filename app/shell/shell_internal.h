/*
 * shell_internal.h: what the shell's own modules ask of each other (not for the rest of the
 * program).
 *
 *   shell_repaint_main_window   update the main window at once
 *   shell_post_close            a close request after the current event (command 5492)
 *   shell_close_after_run       carry out a close that waited for the recognition run's end
 *   shell_toggle_toolbar        command 5495
 *   shell_tell_result_place     names where a run's result went, in the status line and on
 *                               standard error
 *   shell_unattended_input      the unattended run's input file, NULL in any other run
 *   set_shell_unattended_input  set or clear it (NULL)
 *   shell_unattended, set_shell_unattended
 *                               this process is an unattended ("-auto") run
 *   shell_windowless            an unattended run without a display (the offscreen or minimal
 *                               platform): the main window is made but never shown, and what
 *                               only a shown window needs (tool bar, status line) is left out
 *   ShellPageRoad, shell_page_road, shell_set_page_road
 *                               the page document's operations the commands call; a test may
 *                               put its own in place (NULL: the page document's)
 *   shell_create_main_window    the main window with its menu bar and keys; 0 on failure
 *   shell_show_main_window      show it (maximised for show command 3)
 */
#ifndef QUILLORA_APP_SHELL_SHELL_INTERNAL_H
#define QUILLORA_APP_SHELL_SHELL_INTERNAL_H

#include <stdint.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ShellPageRoad {
  int (*pages_add)(const char *path);
  int (*page_store)(int32_t page);
  int (*page_store_zones)(int32_t page);
  int (*page_show)(int32_t page);
  void (*ocr_current_page)(void);
  void (*format_page_result)(PlatformWindow *owner);
} ShellPageRoad;
const ShellPageRoad *shell_page_road(void);
void shell_set_page_road(const ShellPageRoad *road);

void shell_repaint_main_window(void);
void shell_post_close(void);
void shell_close_after_run(void);
void shell_toggle_toolbar(void);
void shell_tell_result_place(const char *path);
const char *shell_unattended_input(void);
void set_shell_unattended_input(const char *path);
int shell_unattended(void);
void set_shell_unattended(int on);
int shell_windowless(void);
int shell_create_main_window(int show_command);
void shell_show_main_window(int show_command);

#ifdef __cplusplus
}
#endif

#endif
