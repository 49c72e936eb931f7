/*
 * placeholders.h: what the program's modules call of parts that are not built yet (the page
 * view, the bars and dialogs, the remote control and status file, the file dialogs, the office
 * clients, the add-ons). Each answers as the real one does when it has nothing to do; the module
 * that builds the real one removes its placeholder here.
 *
 * The run flags and automation reporters are app/foundation/run_state.h, the progress display
 * and show_status_text app/foundation/progress.h; included here for the callers.
 *
 *   set_wait_cursor             wait cursor on or off: nothing
 *   display_bitmap_delete       the page view's display bitmap of a page: nothing to delete
 *   page_mark_zones_edited, zone_engine_release, zone_engine_release_all
 *                               weak: the page document's and the page road's replace them
 *   send_command                weak: a command sent to the main window; none is run, 0 (the
 *                               shell's replaces it)
 *   view_command                weak: the zone editor's command handler; carries out nothing,
 *                               -1 (the page view then passes the command on)
 *
 * Shell parts of later work (menu and tool-bar state, page view, bars, wizard, dialogs), weak
 * where the program's own may replace them:
 *   update_menus, update_main_title, update_ocr_commands, arrange_main_children,
 *   view_refresh_page_geometry, view_finish_pending, view_reset, view_invalidate,
 *   main_window_repaint, startup_finished (1)
 *   run_ocr_wizard, text_format_dialog (cancelled: -1), font_dictionary_dialog,
 *   restore_settings_dialog, printer_setup, save_all_page_images,
 *   save_current_page_image, save_graphic_zones, the dialogs' procedures: nothing to do
 * File dialogs:
 *   open_image_files_dialog     the multi-select open dialog: cancelled (0)
 *   input_file_buffer           the open dialog's selection (2,260 characters)
 *   save_output_dialog          the output-file dialog: OK, the settings' output file kept (1)
 * Remote control and status file:
 *   dpe_page_rotation, no_windows_warning_off, delimiter_char   the remote values: 0
 *   dde_forward_command_line    nobody answers: 0
 *   server_register             "-RegServer" (1) and "-UnregServer" (0): nothing to register, 0
 *   dde_server_start, dde_server_stop
 *   status_file_init, status_set_done, status_set_char_count, status_set_output,
 *   status_set_document, status_set_zone_count
 *                               kept in status_record() (the unattended run's exit status
 *                               reads Done and the character counts); no file is written
 * Office clients, as with no office program installed (0):
 *   excel_paste_clipboard, word_open_document, word_convert_rtf_to_doc
 * Recognition add-ons:
 *   addon_ocr_arabic, addon_ocr_hebrew    the add-on is missing: no text, -1
 */
#ifndef QUILLORA_APP_PLACEHOLDERS_H
#define QUILLORA_APP_PLACEHOLDERS_H

#include <stdint.h>

#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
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
intptr_t view_command(void *view, int command, int entry, int32_t x, int32_t y, int shift,
                      int control, int alt, const char *file_name);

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
void run_ocr_wizard(PlatformWindow *main_window);
int text_format_dialog(PlatformWindow *owner);
int font_dictionary_dialog(PlatformWindow *owner, int command);
int restore_settings_dialog(void);
int printer_setup(PlatformWindow *owner);
int save_all_page_images(PlatformWindow *owner);
int save_current_page_image(PlatformWindow *owner);
int save_graphic_zones(PlatformWindow *owner);
intptr_t adjust_image_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t settings_info_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t recognition_language_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam,
                                       intptr_t lparam);
intptr_t interface_language_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

/* ---- file dialogs ---- */
int open_image_files_dialog(PlatformWindow *owner);
enum { INPUT_FILE_BUFFER_SIZE = 2260 };
extern char input_file_buffer[INPUT_FILE_BUFFER_SIZE];
int save_output_dialog(void);

/* ---- remote control and status file ---- */
extern int dpe_page_rotation;
extern int no_windows_warning_off;
extern char delimiter_char;
int dde_forward_command_line(const char *command_line);
int server_register(int add);
int dde_server_start(PlatformWindow *main_window);
void dde_server_stop(void);
typedef struct StatusRecord {
  int32_t done;       /* "Done": 1 when the output was delivered */
  int64_t char_count; /* sum of "nb_char" over the pages */
  int32_t pages_counted;
  char output[260];   /* "Output" */
} StatusRecord;
StatusRecord *status_record(void);
void status_file_init(void);
void status_set_done(int done);
void status_set_char_count(int n, int page);
void status_set_output(const char *text);
void status_set_document(const char *file_name, int page_count);
void status_set_zone_count(int zone_count, int page_index);

/* ---- office clients ---- */
int excel_paste_clipboard(unsigned name_text);
int word_open_document(const char *file, unsigned name_text);
int word_convert_rtf_to_doc(const char *rtf_file, const char *doc_file);

/* ---- recognition add-ons ---- */
int addon_ocr_arabic(GlobalMem result_block);
int addon_ocr_hebrew(GlobalMem result_block);

#ifdef __cplusplus
}
#endif

#endif
