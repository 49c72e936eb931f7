/*
 * placeholders.h: what the program's modules call of parts that are not built yet (the page
 * view, the bars and dialogs, the remote control and status file, the file dialogs). Each answers as the real one does when it has nothing to do; the module
 * that builds the real one removes its placeholder here.
 *
 * The run flags and automation reporters are app/foundation/run_state.h, the progress display
 * and show_status_text app/foundation/progress.h; included here for the callers.
 *
 *   set_wait_cursor             weak: wait cursor on or off; nothing (the shell's replaces it)
 *   display_bitmap_delete       the page view's display bitmap of a page: nothing to delete
 *   page_mark_zones_edited, zone_engine_release, zone_engine_release_all
 *                               weak: the page document's and the page road's replace them
 *   send_command                weak: a command sent to the main window; none is run, 0 (the
 *                               shell's replaces it)
 *
 * Shell parts of later work (menu and tool-bar state, page view, bars, other dialogs), weak
 * where the program's own may replace them:
 *   update_menus, update_main_title, update_ocr_commands, arrange_main_children,
 *   view_refresh_page_geometry, view_finish_pending, view_reset, view_invalidate,
 *   main_window_repaint, startup_finished (1)
 * File dialogs, weak for the modules linked without the program's dialogs:
 *   input_file_buffer           the open dialog's selection (2,260 characters)
 *   save_output_dialog          the output-file dialog: OK, the settings' output file kept (1)
 * The remote control and status file are app/remote, included here for callers.
 */
#ifndef QUILLORA_APP_PLACEHOLDERS_H
#define QUILLORA_APP_PLACEHOLDERS_H

#include <stdint.h>

#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "app/remote/remote_control.h"
#include "app/remote/status_file.h"
#include "platform/win32/global_mem.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

void set_wait_cursor(int on);
void display_bitmap_delete(void *display_bitmap);
void page_mark_zones_edited(void);
void zone_engine_release(int32_t zone);
void zone_engine_release_all(void);
intptr_t send_command(int command, intptr_t lparam);

/* ---- later shell parts ---- */
void update_menus(int mode);
void update_main_title(void);
void update_ocr_commands(int mode);
void arrange_main_children(void);
void view_refresh_page_geometry(void);
void view_finish_pending(void);
void view_reset(void);
void view_invalidate(void);
void main_window_repaint(void);
extern int startup_finished;

/* ---- file dialogs ---- */
enum { INPUT_FILE_BUFFER_SIZE = 2260 };
extern char input_file_buffer[INPUT_FILE_BUFFER_SIZE];
int save_output_dialog(void);


#ifdef __cplusplus
}
#endif

#endif
