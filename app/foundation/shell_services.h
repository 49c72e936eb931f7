/*
 * shell_services.h: what the page document, the zone set, the output and the remote control ask
 * of the shell (main window, menus, tool bar, page view, file dialogs, product-information hook).
 *
 * These layers sit below the shell and do not link it. The shell installs a ShellServices table
 * at start-up (shell_install_services); every entry may be NULL, and so may the whole table
 * (batch tools and tests of the lower layers), and the call then answers as a shell with nothing
 * to do would: no window to change, no command run, no menu.
 *
 *   shell_install_services  copy a table (NULL removes it); shell_services: the table in use
 *   set_wait_cursor         wait cursor on or off (nested); nothing without a shell
 *   send_command            a command sent to the main window; its answer, 0 without a shell
 *   update_menus, update_ocr_commands
 *                           menu and tool-bar state for a mode (0 start-up, 1 ready, 2
 *                           recognising, ...), the recognition commands enabled or greyed
 *   update_main_title, arrange_main_children, main_window_repaint
 *                           the main window's title, layout and painting
 *   view_refresh_page_geometry, view_finish_pending, view_reset, view_invalidate
 *                           the page view: the page's size taken again, a pending drawing
 *                           operation finished, the view's state reset, a repaint
 *   shell_startup_finished  non-zero once start-up is over (1 without a shell)
 *   save_output_dialog      the output-file dialog: non-zero for OK (the settings' output file
 *                           kept: 1 without a shell), 0 for Cancel
 *   shell_file_selection    the open dialog's selection, INPUT_FILE_BUFFER_SIZE characters: one
 *                           full path, or a folder and file names, each zero-terminated, ended by
 *                           an empty string (empty without a shell)
 *   main_menu, menu_check, menu_enable, menu_set_text, menu_bar_redraw
 *                           the main window's menu (NULL without one) and its items
 *   toolbar_update          refresh the tool bar's buttons from the settings
 *   info_library_call       a notification to the product-information library; its answer, -1
 *                           without one
 */
#ifndef QUILLORA_APP_FOUNDATION_SHELL_SERVICES_H
#define QUILLORA_APP_FOUNDATION_SHELL_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { INPUT_FILE_BUFFER_SIZE = 2260 };

typedef struct MainMenu MainMenu;

typedef struct ShellServices {
  void (*set_wait_cursor)(int on);
  intptr_t (*send_command)(int command, intptr_t lparam);
  void (*update_menus)(int mode);
  void (*update_ocr_commands)(int enable);
  void (*update_main_title)(void);
  void (*arrange_main_children)(void);
  void (*main_window_repaint)(void);
  void (*view_refresh_page_geometry)(void);
  void (*view_finish_pending)(void);
  void (*view_reset)(void);
  void (*view_invalidate)(void);
  int (*startup_finished)(void);
  int (*save_output_dialog)(void);
  const char *(*file_selection)(void);
  MainMenu *(*main_menu)(void);
  void (*menu_check)(MainMenu *menu, int command, int checked);
  void (*menu_enable)(MainMenu *menu, int command, int disabled);
  void (*menu_set_text)(MainMenu *menu, int command, const char *text);
  void (*menu_bar_redraw)(void);
  void (*toolbar_update)(void);
  int (*info_library_call)(int code, void *data);
} ShellServices;

void shell_install_services(const ShellServices *services);
const ShellServices *shell_services(void);

void set_wait_cursor(int on);
intptr_t send_command(int command, intptr_t lparam);
void update_menus(int mode);
void update_ocr_commands(int enable);
void update_main_title(void);
void arrange_main_children(void);
void main_window_repaint(void);
void view_refresh_page_geometry(void);
void view_finish_pending(void);
void view_reset(void);
void view_invalidate(void);
int shell_startup_finished(void);
int save_output_dialog(void);
const char *shell_file_selection(void);
MainMenu *main_menu(void);
void menu_check(MainMenu *menu, int command, int checked);
void menu_enable(MainMenu *menu, int command, int disabled);
void menu_set_text(MainMenu *menu, int command, const char *text);
void menu_bar_redraw(void);
void toolbar_update(void);

enum { INFO_SETTINGS_FILE = 7, INFO_PATH_CHARS = 140 };
int info_library_call(int code, void *data);

#ifdef __cplusplus
}
#endif

#endif
