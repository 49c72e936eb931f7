/*
 * placeholders.h: what the program's modules call of parts that are not built yet (the shell,
 * the page view, the remote control, the settings record). Each answers as the real one does
 * when it has nothing to do; the module that builds the real one removes its placeholder here.
 *
 *   dpe_set_phase               automation progress phase: nothing (no automation client)
 *   automation_busy             no automation method or remote command is running: 0
 *   dpe_error_code              the first error code of an automation run, kept for the client
 *   show_status_text            one-line status text of the progress window: nothing shown
 *   set_wait_cursor             wait cursor on or off: nothing
 *   display_bitmap_delete       the page view's display bitmap of a page: nothing to delete
 *   page_mark_zones_edited      the current page's zones were changed: the page document's
 *   zone_engine_release         release one engine zone (set_param key 103), only with an
 *                               engine session
 *   zone_engine_release_all     release every engine zone (set_param key 104), only with an
 *                               engine session
 *
 *   progress                    the progress window's entry (codes PROGRESS_*): no window, 0;
 *                               tests may put their own in its place (progress_stand_in)
 *
 * The page road (acquisition, navigation, recognition run, page output) calls, of the shell and
 * the page view (weak, for the program's own to replace):
 *   ready_flag                  the main window's commands are ignored while it is 0
 *   send_command                a command sent to the main window: none is run, 0
 *   update_menus, update_main_title, update_ocr_commands, arrange_main_children,
 *   view_refresh_page_geometry, view_finish_pending, view_reset, view_invalidate,
 *   main_window_repaint         menu, title and view refreshes: nothing (no window)
 *   startup_finished            the program's start-up is over (engine_query 11): 1
 * of the remote control and the status file:
 *   dpe_run_active              no document-processing conversion runs: 0
 *   dpe_page_rotation           that conversion's page-rotation value: 0
 *   output_name_given           a remote command named the output file: 0
 *   no_windows_warning_off      a remote command switched the "No windows defined" warning off: 0
 *   status_set_document, status_set_zone_count    status file entries: nothing written
 * of the file dialogs:
 *   input_file_buffer           the image-file open dialog's selection (2,260 characters)
 *   save_output_dialog          the output-file dialog: OK, the settings' output file kept (1)
 * of the Arabic and Hebrew recognition add-ons:
 *   addon_ocr_arabic, addon_ocr_hebrew    the add-on is missing: no text, -1
 *
 * used by the output driver and delivery:
 *   status_set_char_count, status_set_output   status file entries: nothing recorded
 *   auto_run_flags              the command line's automatic-mode flags (1 -auto, 2 -learn,
 *                               4 -next): 0
 *   delimiter_char              the remote command's decimal separator: 0 (none set)
 *   excel_paste_clipboard, word_open_document, word_convert_rtf_to_doc
 *                               the office clients, as with no office program installed: 0
 */
#ifndef QUILLORA_APP_PLACEHOLDERS_H
#define QUILLORA_APP_PLACEHOLDERS_H

#include <stdint.h>

#include "platform/win32/global_mem.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

void dpe_set_phase(int phase);
extern int automation_busy;
extern int dpe_error_code;
void show_status_text(const char *text);
void set_wait_cursor(int on);
void display_bitmap_delete(void *display_bitmap);
void page_mark_zones_edited(void);
void zone_engine_release(int32_t zone);
void zone_engine_release_all(void);
intptr_t send_command(int command, intptr_t lparam);

/* Progress window: the operation codes used so far (text and numbers in `argument`). */
enum {
  PROGRESS_PUMP = 2, /* answers 1 when the user cancelled */
  PROGRESS_CLOSE = 3,
  PROGRESS_SET_TEXT = 6,
  PROGRESS_SET_RANGE = 8,
  PROGRESS_SET_POSITION = 9,
  PROGRESS_CREATE_ANIMATED = 10,
  PROGRESS_CREATE_BAR = 12
};
int progress(int code, intptr_t argument);
typedef int (*ProgressStandIn)(int code, intptr_t argument);
/* Puts a test's progress window in place (NULL: none); answers the previous one. */
ProgressStandIn progress_stand_in(ProgressStandIn replacement);

/* Shell and page view. */
extern int ready_flag;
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

/* Remote control and status file. */
extern int dpe_run_active;
extern int dpe_page_rotation;
extern int output_name_given;
extern int no_windows_warning_off;
void status_set_document(const char *file_name, int page_count);
void status_set_zone_count(int zone_count, int page_index);

/* File dialogs. */
enum { INPUT_FILE_BUFFER_SIZE = 2260 };
extern char input_file_buffer[INPUT_FILE_BUFFER_SIZE];
int save_output_dialog(void);

/* Recognition add-ons. */
int addon_ocr_arabic(GlobalMem result_block);
int addon_ocr_hebrew(GlobalMem result_block);

/* Output driver and delivery. */
void status_set_char_count(int n, int page);
void status_set_output(const char *text);
extern int auto_run_flags;
extern char delimiter_char;
int excel_paste_clipboard(unsigned name_text);
int word_open_document(const char *file, unsigned name_text);
int word_convert_rtf_to_doc(const char *rtf_file, const char *doc_file);

#ifdef __cplusplus
}
#endif

#endif
