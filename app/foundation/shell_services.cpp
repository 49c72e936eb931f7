/*
 * shell_services.cpp: the table of the shell's services and the calls through it.
 *
 *   shell_install_services, shell_services, and one call per entry (shell_services.h)
 *
 * Each call asks the installed table and, when the entry or the table is missing, answers as a
 * shell with nothing to do.
 */
#include "app/foundation/shell_services.h"

namespace {

// Routes each shell request through one process-wide table of function pointers held by value in
// `g_services`. Installing a table replaces all entries at once. A call then tests just its own
// entry, because an absent table is stored as one full of null pointers. Requests without an
// answer are skipped when their entry is null, and queries give a fixed fallback. The table starts
// out zeroed, so calls made before any installation behave the same way.
ShellServices g_services = {};

// The selection of a program without an open dialog: nothing selected.
const char g_no_selection[INPUT_FILE_BUFFER_SIZE] = {};

}  // namespace

extern "C" {

void shell_install_services(const ShellServices *services) {
  // The struct is copied, so the caller's table may go out of scope afterwards. Entries are not
  // merged: one left null in the new table does not keep its earlier function.
  g_services = services != nullptr ? *services : ShellServices{};
}

// The result is never null and points at the live table, so a later installation changes what it
// shows. Copy the struct to restore it later.
const ShellServices *shell_services(void) { return &g_services; }

void set_wait_cursor(int on) {
  if (g_services.set_wait_cursor != nullptr) g_services.set_wait_cursor(on);
}

intptr_t send_command(int command, intptr_t lparam) {
  return g_services.send_command != nullptr ? g_services.send_command(command, lparam) : 0;
}

void update_menus(int mode) {
  if (g_services.update_menus != nullptr) g_services.update_menus(mode);
}

void update_ocr_commands(int enable) {
  if (g_services.update_ocr_commands != nullptr) g_services.update_ocr_commands(enable);
}

void update_main_title(void) {
  if (g_services.update_main_title != nullptr) g_services.update_main_title();
}

void arrange_main_children(void) {
  if (g_services.arrange_main_children != nullptr) g_services.arrange_main_children();
}

void main_window_repaint(void) {
  if (g_services.main_window_repaint != nullptr) g_services.main_window_repaint();
}

void view_refresh_page_geometry(void) {
  if (g_services.view_refresh_page_geometry != nullptr) g_services.view_refresh_page_geometry();
}

void view_finish_pending(void) {
  if (g_services.view_finish_pending != nullptr) g_services.view_finish_pending();
}

void view_reset(void) {
  if (g_services.view_reset != nullptr) g_services.view_reset();
}

void view_invalidate(void) {
  if (g_services.view_invalidate != nullptr) g_services.view_invalidate();
}

int shell_startup_finished(void) {
  // The fallback is 1, so a caller without a shell does not take start-up as still running.
  return g_services.startup_finished != nullptr ? g_services.startup_finished() : 1;
}

int save_output_dialog(void) {
  // The fallback counts as OK. A 0 here would read as Cancel and stop an unattended save.
  return g_services.save_output_dialog != nullptr ? g_services.save_output_dialog() : 1;
}

const char *shell_file_selection(void) {
  // Two cases end in the empty selection: no entry, and an entry that returns null. The fallback
  // has the full buffer size, so reading all INPUT_FILE_BUFFER_SIZE characters stays in bounds.
  const char *selection = g_services.file_selection != nullptr ? g_services.file_selection() : nullptr;
  return selection != nullptr ? selection : g_no_selection;
}

MainMenu *main_menu(void) { return g_services.main_menu != nullptr ? g_services.main_menu() : nullptr; }

void menu_check(MainMenu *menu, int command, int checked) {
  if (g_services.menu_check != nullptr) g_services.menu_check(menu, command, checked);
}

// Non-zero greys the item, the opposite sense to `enable` in `update_ocr_commands`.
void menu_enable(MainMenu *menu, int command, int disabled) {
  if (g_services.menu_enable != nullptr) g_services.menu_enable(menu, command, disabled);
}

void menu_set_text(MainMenu *menu, int command, const char *text) {
  if (g_services.menu_set_text != nullptr) g_services.menu_set_text(menu, command, text);
}

void menu_bar_redraw(void) {
  if (g_services.menu_bar_redraw != nullptr) g_services.menu_bar_redraw();
}

void toolbar_update(void) {
  if (g_services.toolbar_update != nullptr) g_services.toolbar_update();
}

int info_library_call(int code, void *data) {
  return g_services.info_library_call != nullptr ? g_services.info_library_call(code, data) : -1;
}

}  // extern "C"
