/*
 * services.cpp: the table of the shell's operations that the page document, the zone set, the
 * output and the remote control call through app/foundation/shell_services.h.
 *
 *   install_shell_services
 */
#include "app/shell/services.h"

#include "app/shell/shell.h"

namespace {

// Hands the lower layers a constant table of function pointers, so that they reach the shell
// without including its headers; most entries are shell functions, while two small adapters read
// shell_state() afresh at each call.
int startup_is_finished() { return shell_state().startup_finished; }

// Returns the state record's own buffer, not a copy: the caller must not free it, and a later
// selection changes what it reads.
const char *open_dialog_selection() { return shell_state().input_file_buffer; }

// C++ requires these designators to follow the member order of ShellServices; a member left out
// would be a null pointer.
const ShellServices kShellServices = {
    .set_wait_cursor = shell_set_wait_cursor,
    .send_command = shell_send_command,
    .update_menus = shell_update_menus,
    .update_ocr_commands = shell_update_ocr_commands,
    .update_main_title = shell_update_main_title,
    .arrange_main_children = shell_arrange_main_children,
    .main_window_repaint = shell_main_window_repaint,
    .view_refresh_page_geometry = shell_view_refresh_page_geometry,
    .view_finish_pending = shell_view_finish_pending,
    .view_reset = shell_view_reset,
    .view_invalidate = shell_view_invalidate,
    .startup_finished = startup_is_finished,
    .save_output_dialog = shell_save_output_dialog,
    .file_selection = open_dialog_selection,
    .main_menu = shell_main_menu,
    .menu_check = shell_menu_check,
    .menu_enable = shell_menu_enable,
    .menu_set_text = shell_menu_set_text,
    .menu_bar_redraw = shell_menu_bar_redraw,
    .toolbar_update = shell_toolbar_update,
    .info_library_call = shell_info_library_call,
};

}  // namespace

extern "C" void install_shell_services(void) { shell_install_services(&kShellServices); }
