/*
 * shell_state.cpp: the shell's one state record.
 *
 *   shell_state
 */
#include "app/shell/shell.h"

namespace {

/* Before start-up: no input file, the start screen wanted but not open, a colour display, no
 * installation folder, add-ons or engine session, the selector from the first page, start-up not
 * over, no selection of the open dialog. */
constinit ShellState state = {
    .pending_input_file = nullptr,
    .start_screen_wanted = 1,
    .cache_dstream = 0,
    .colour_display = 1,
    .start_screen_window = 0,
    .install_root = nullptr,
    .add_on_libraries = {},
    .engine_session = nullptr,
    .auto_settings_file = "",
    .first_shown_page = 0,
    .startup_finished = 0,
    .input_file_buffer = {},
};

}  // namespace

ShellState &shell_state() { return state; }
