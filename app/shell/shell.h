/*
 * shell.h: the program's start-up, main window and command dispatcher, as the rest of the
 * program and the remote layers reach them.
 *
 * State (shell_state.cpp):
 *   ShellState, shell_state  the command line's input and settings file, the start screen, the
 *                          display, the installation folder, the add-ons, the engine's session,
 *                          the page selector's first page, whether start-up is over and the
 *                          open dialog's selection
 * Start-up (startup.cpp):
 *   init_instance          turn the first instance into a running application; 1, or 0 to end
 *   parse_command_line     the input file of a command line into pending_input_file: 0, or -1
 *                          nothing usable, -2 nothing after "-input", -3 no closing quote, -4 a
 *                          name shorter than 3 characters
 *   parse_auto_switches    auto_run_flags and the settings-file name of an "-auto" line
 *   find_program_folder    program_folder and install_root (profile "InstallDir", else the
 *                          folder of the running program)
 *   open_startup_file      open the file named on the command line, if any
 *   delete_temp_files, delete_temp_name
 *                          the temporary files of the pages and of the output, at exit
 *   load_add_ons           the recognition add-ons of the program folder (absent: NULL)
 * Main window (main_window.cpp):
 *   main_window_platform   the main window's record, NULL before it exists and in tests
 *                          without one
 *   send_command, post_command
 *                          carry out a command now, or after the current event
 *   update_main_title, page_name, confirm_quit, layout_main_window
 *   main_close_request     the close rules: 1 when the close may proceed
 * Dispatcher (dispatcher.cpp):
 *   main_on_command        carry out a command (0, or -1 for a number it does not handle)
 *   close_modeless_windows close the start screen (and open the wizard once with 1)
 */
#ifndef QUILLORA_APP_SHELL_SHELL_H
#define QUILLORA_APP_SHELL_SHELL_H

#include <stddef.h>
#include <stdint.h>

#include "app/foundation/shell_services.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { COMMAND_LINE_CAPACITY = 251, AUTO_FILE_CAPACITY = 260, ADD_ON_COUNT = 5 };

/* The shell's state, reached through shell_state() (shell_state.cpp). */
typedef struct ShellState {
  char *pending_input_file;                     /* the command line's input file (malloc), or NULL */
  int start_screen_wanted;                      /* the start screen opens at start-up */
  int cache_dstream;
  int colour_display;                           /* the display shows colour */
  int start_screen_window;                      /* the start screen is open */
  char *install_root;                           /* the installation folder, or NULL */
  void *add_on_libraries[ADD_ON_COUNT];         /* the recognition add-ons loaded (absent: NULL) */
  void *engine_session;                         /* the engine's session, or NULL */
  char auto_settings_file[AUTO_FILE_CAPACITY];  /* the settings file of an "-auto" line */
  int first_shown_page;                         /* the page of the selector's first button */
  int startup_finished;                         /* start-up is over (0 before) */
  /* The open dialog's selection (shell_file_selection hands it down): one full path, or a
   * folder and file names, each zero-terminated, ended by an empty string. */
  char input_file_buffer[INPUT_FILE_BUFFER_SIZE];
} ShellState;

const char *short_name(void);
const char *title_prefix(void);

int init_instance(const char *command_line, int show_command);
int parse_command_line(const char *command_line);
void parse_auto_switches(const char *command_line);
int find_program_folder(void);
void open_startup_file(void);
void delete_temp_files(void);
void delete_temp_name(const char *prefix);
void load_add_ons(void);

PlatformWindow *main_window_platform(void);
intptr_t send_command(int command, intptr_t lparam);
void post_command(int command, intptr_t lparam);
void update_main_title(void);
void page_name(char *out, size_t capacity, int32_t page);
int confirm_quit(void);
void layout_main_window(void);
int main_close_request(void);

intptr_t main_on_command(PlatformWindow *window, uint32_t message, int command, intptr_t lparam);
void close_modeless_windows(int open_wizard);

#ifdef __cplusplus
}

ShellState &shell_state();
#endif

#endif
