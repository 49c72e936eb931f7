/*
 * remote_operations.cpp: what the bracketed commands and the automation classes call of the
 * program, and the two services of the interpreter that need the event loop or the file system.
 *
 *   program_remote_operations   the table bound to the program's own operations, which the
 *                               program hands to the remote control (set_remote_operations)
 *                               before it starts serving
 *   wait_for_run_end            a nested event loop that ends when run_ended or run_aborted is
 *                               set (note 1)
 *   log_command                 "%i\t%s\n" lines in "dde.log" while the profile key "dde_log" is
 *                               on (note 2)
 *
 * Notes
 *  1. Waits nest: a command on another connection may wait while one waits already. Each wait
 *     puts its loop on a stack; the run-state watcher quits every loop on it when either flag is
 *     set, so the outer ones return as soon as the inner ones have. The watcher is removed after
 *     the last wait.
 *  2. The switch is read at the first command and kept for the life of the process. The log is in
 *     the state folder, mode 0600, opened for each line (no symbolic link followed); a log that
 *     cannot be opened is skipped.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <QEventLoop>
#include <QToolBar>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_document.h"
#include "app/document/page_image.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/layout_text_file.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/program.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/output/images/page_saving.h"
#include "app/document/settings/text_format_rule.h"
#include "app/remote/command_interpreter.h"
#include "app/remote/status_file.h"
#include "app/shell/dialogs/language_dialogs.h"
#include "app/shell/dialogs/ocr_wizard.h"
#include "app/shell/main_window.h"
#include "app/shell/product_info.h"
#include "app/shell/shell.h"
#include "app/shell/remote_operations.h"
#include "app/shell/shell_internal.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/view_commands.h"
#include "platform/win32/folders.h"
#include "platform/win32/tick_count.h"

namespace {

/* Note 1 */
std::vector<QEventLoop *> waiting_loops;

void quit_waits() {
  if (run_state().run_ended || run_state().run_aborted) {
    for (QEventLoop *loop : waiting_loops) loop->quit();
  }
}

void wait_for_run_end() {
  if (run_state().run_ended || run_state().run_aborted) return;
  QEventLoop loop;
  if (waiting_loops.empty()) run_state_watch(quit_waits);
  waiting_loops.push_back(&loop);
  loop.exec();
  waiting_loops.pop_back();
  if (waiting_loops.empty()) run_state_watch(nullptr);
}

/* Note 2 */
void log_command(const char *text) {
  static int log_switch = -1;
  if (log_switch == -1) log_switch = app_profile_int("dde_log", 0);
  if (log_switch == 0 || text == nullptr) return;
  char folder[4096];
  if (platform_state_folder(folder, sizeof folder) <= 0) return;
  std::string path = std::string(folder) + "dde.log";
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::string line = std::to_string(static_cast<int32_t>(get_tick_count())) + "\t" + text + "\n";
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

void post_close() { shell_post_close(); }

void show_main_window(int how) {
  QWidget *window = quillora::shell::main_window_widget();
  if (window == nullptr) return;
  if (how == REMOTE_SHOW_MINIMIZED) {
    window->showMinimized();
  } else {
    window->showNormal();
    window->raise();
    window->activateWindow();
  }
}

int toolbar_exists() {
  QWidget *window = quillora::shell::main_window_widget();
  return window != nullptr && window->findChild<QToolBar *>() != nullptr ? 1 : 0;
}

void close_windows() {
  close_modeless_windows(0);
  wizard_close();
}

int32_t page_count() { return document_state().page_list.page_count; }
void set_current_page(int32_t page) { document_state().page_list.current_page = page; }

int current_page_window_count() {
  if (document_state().page_list.current_page < 0) return 0;
  const Layout *layout = current_layout();
  return layout != nullptr ? layout->window_count : 0;
}

void update_text_formats() { update_text_format_controls(nullptr); }

void turn_view(int command) {
  view_command(quillora::shell::current_page_view(), command, 0, 0, 0, 0, 0, 0, nullptr);
}

int image_format_count() {
  int count = 0;
  return image_format_list(&count) != nullptr ? count : 0;
}

int image_format_at(int index) {
  int count = 0;
  const ImageFormatEntry *list = image_format_list(&count);
  return list != nullptr && index >= 0 && index < count ? list[index].format : -1;
}

// The input file of a later start's command line, for the hand-over (parse_command_line).
char *command_line_input(const char *line) {
  parse_command_line(line);
  char *name = shell_state().pending_input_file;
  shell_state().pending_input_file = nullptr;
  return name;
}

const RemoteOperations kProgram = {
    current_settings,
    send_command,
    post_command,
    post_close,
    show_main_window,
    toolbar_exists,
    close_windows,
    page_count,
    set_current_page,
    current_page_window_count,
    pages_add,
    document_clear,
    scanner_selected,
    update_menu_from_settings,
    write_scanner_settings,
    toolbar_update,
    update_text_formats,
    language_is_ltr,
    set_interface_language,
    turn_view,
    load_boot_file,
    save_boot_file,
    read_layout_file,
    wdw_write,
    save_image_auto,
    save_page_image,
    image_format_count,
    image_format_at,
    set_status_file,
    wait_for_run_end,
    log_command,
    default_settings,
    build_number,
    command_line_input,
};

}  // namespace

extern "C" const RemoteOperations *program_remote_operations(void) { return &kProgram; }
