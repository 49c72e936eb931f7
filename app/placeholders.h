/*
 * placeholders.h: what the program's modules call of parts that are not built yet (the shell,
 * the page view, the remote control, the settings record). Each answers as the real one does
 * when it has nothing to do; the module that builds the real one removes its placeholder here.
 *
 *   (the run flags and automation reporters are app/foundation/run_state.h, the progress
 *   display and show_status_text app/foundation/progress.h; included here for the callers)
 *   set_wait_cursor             wait cursor on or off: nothing
 *   display_bitmap_delete       the page view's display bitmap of a page: nothing to delete
 *   page_mark_zones_edited      the current page's zones were changed: the page document's
 *   zone_engine_release         release one engine zone (set_param key 103), only with an
 *                               engine session
 *   zone_engine_release_all     release every engine zone (set_param key 104), only with an
 *                               engine session
 *
 *   analyse_page                find the current page's zones (import, orientation): nothing, 0
 *
 * Page road (acquisition, navigation, recognition run, page output), each recording its call
 * in placeholder_calls so that the shell's tests see the order of a command's steps:
 *   acquisition_state           pages expected and done of an acquisition, the feeder switch
 *   pages_add                   add a file's pages: one empty page, 0 (a missing file: -1)
 *   page_store, page_store_zones, page_show
 *                               leave a page; store its zones; make a page current
 *   ocr_current_page            recognise the current page: 0
 *   format_page_result          write the page's result: 0
 *   open_image_files_dialog, selected_file_count, selected_file_path
 *                               the open dialog: cancelled (0), no file
 *   free_work_buffers, zones_whole_page, zones_filter_by_region, page_deskew_now
 *   ocr_progress_callback       the engine's progress: go on (0)
 *   is_accepted_image_file      the image file extensions the program opens
 * Scanner binding: no scanner selected, nothing pending, no module.
 *   scanner_selected, scanner_check_pending, scanner_module_unload,
 *   scanner_module_select_default, scanner_process_msg
 * Shell parts of later work (menu state, page view, bars, wizard, dialogs), nothing to do:
 *   update_menus, update_ocr_commands, view_refresh_page_geometry, view_invalidate,
 *   layout_page_selector, create_toolbar, create_page_selector, show_start_screen,
 *   run_ocr_wizard, text_format_dialog (cancelled: -1), font_dictionary_dialog,
 *   restore_settings_dialog, printer_setup, open_maker_web_page, save_all_page_images,
 *   save_current_page_image, save_graphic_zones, the dialog procedures of the dialogs
 * Remote control and status file:
 *   dde_forward_command_line    nobody answers: 0
 *   server_register             "-RegServer" (1) and "-UnregServer" (0): nothing to register, 0
 *   dde_server_start, dde_server_stop
 *   status_set_done, status_set_char_count, status_set_output, status_file_init
 *                               kept in status_record() for the unattended run's exit status
 * Output delivery:
 *   delimiter_char              the remote command's decimal separator: 0 (none set)
 *   excel_paste_clipboard, word_open_document, word_convert_rtf_to_doc
 *                               the office clients, as with no office program installed: 0
 */
#ifndef QUILLORA_APP_PLACEHOLDERS_H
#define QUILLORA_APP_PLACEHOLDERS_H

#include <stdint.h>

#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

void set_wait_cursor(int on);
void display_bitmap_delete(void *display_bitmap);
void page_mark_zones_edited(void);
void zone_engine_release(int32_t zone);
void zone_engine_release_all(void);

int analyse_page(int import_zones, int orientation);

/* ---- page road ---- */
typedef struct AcquisitionState {
  int32_t batch_index; /* pages done */
  int32_t batch_size;  /* pages expected */
  int32_t feeder_on;
} AcquisitionState;
extern AcquisitionState acquisition_state;
int pages_add(const char *path);
int page_store(int32_t page);
int page_store_zones(int32_t page);
int page_show(int32_t page);
int ocr_current_page(void);
int format_page_result(struct PlatformWindow *owner);
int open_image_files_dialog(struct PlatformWindow *owner);
int selected_file_count(void);
int selected_file_path(char *buffer, int n);
void free_work_buffers(void);
int zones_whole_page(int decomposition);
int zones_filter_by_region(int region);
int page_deskew_now(void);
int ocr_progress_callback(int phase, int done, int total);
int is_accepted_image_file(const char *extension);

/* ---- scanner binding ---- */
int scanner_selected(void);
int scanner_check_pending(void);
void scanner_module_unload(void);
int scanner_module_select_default(struct PlatformWindow *owner);
int scanner_process_msg(void *message, struct PlatformWindow *main_window);

/* ---- later shell parts ---- */
void update_menus(int mode);
void update_ocr_commands(int mode);
void view_refresh_page_geometry(void *view, struct PlatformWindow *main_window, void *raster);
void view_invalidate(void);
void layout_page_selector(void);
void *create_toolbar(struct PlatformWindow *main_window);
void *create_page_selector(struct PlatformWindow *main_window);
void show_start_screen(void);
void run_ocr_wizard(struct PlatformWindow *main_window);
int text_format_dialog(struct PlatformWindow *owner);
int font_dictionary_dialog(struct PlatformWindow *owner, int command);
int restore_settings_dialog(void);
int printer_setup(struct PlatformWindow *owner);
void open_maker_web_page(void);
int save_all_page_images(struct PlatformWindow *owner);
int save_current_page_image(struct PlatformWindow *owner);
int save_graphic_zones(struct PlatformWindow *owner);
intptr_t adjust_image_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t settings_info_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
intptr_t recognition_language_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam,
                                       intptr_t lparam);
intptr_t interface_language_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);
intptr_t scan_settings_dlg_proc(void *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* ---- remote control and status file ---- */
int dde_forward_command_line(const char *command_line);
int server_register(int add);
int dde_server_start(struct PlatformWindow *main_window);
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

/* Every call of the page road's stand-ins, as "name arg" lines (tests take and clear them). */
int placeholder_call_count(void);
const char *placeholder_call(int i);
void placeholder_calls_clear(void);

/* ---- output delivery ---- */
extern char delimiter_char;
int excel_paste_clipboard(unsigned name_text);
int word_open_document(const char *file, unsigned name_text);
int word_convert_rtf_to_doc(const char *rtf_file, const char *doc_file);

#ifdef __cplusplus
}
#endif

#endif
