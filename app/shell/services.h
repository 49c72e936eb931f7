/*
 * services.h: the shell's side of the services the lower layers ask of it
 * (app/foundation/shell_services.h).
 *
 *   install_shell_services  install the table of the shell's operations below; the program does
 *                           it first thing at start-up (batch runs too), the shell's tests in
 *                           their set-up
 *   shell_<service>         the shell's operation behind each entry of the table (whether
 *                           start-up is over and the open dialog's selection: shell_state(),
 *                           app/shell/shell.h)
 */
#ifndef QUILLORA_APP_SHELL_SERVICES_H
#define QUILLORA_APP_SHELL_SERVICES_H

#include <stdint.h>

#include "app/foundation/shell_services.h"

#ifdef __cplusplus
extern "C" {
#endif

void install_shell_services(void);

void shell_set_wait_cursor(int on);
intptr_t shell_send_command(int command, intptr_t lparam);
void shell_update_menus(int mode);
void shell_update_ocr_commands(int enable);
void shell_update_main_title(void);
void shell_arrange_main_children(void);
void shell_main_window_repaint(void);
void shell_view_refresh_page_geometry(void);
void shell_view_finish_pending(void);
void shell_view_reset(void);
void shell_view_invalidate(void);
int shell_save_output_dialog(void);
MainMenu *shell_main_menu(void);
void shell_menu_check(MainMenu *menu, int command, int checked);
void shell_menu_enable(MainMenu *menu, int command, int disabled);
void shell_menu_set_text(MainMenu *menu, int command, const char *text);
void shell_menu_bar_redraw(void);
void shell_toolbar_update(void);
int shell_info_library_call(int code, void *data);

#ifdef __cplusplus
}
#endif

#endif
