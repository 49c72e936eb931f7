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
 *   progress                    the progress window's entry (codes PROGRESS_*): no window, 0
 *   analyse_page                find the current page's zones (import, orientation): nothing, 0
 *
 * used by the output driver and delivery:
 *   status_set_char_count, status_set_output   status file entries: nothing recorded
 *   dpe_run_active              no document-processing conversion runs: 0
 *   auto_run_flags              the command line's automatic-mode flags (1 -auto, 2 -learn,
 *                               4 -next): 0
 *   delimiter_char              the remote command's decimal separator: 0 (none set)
 *   excel_paste_clipboard, word_open_document, word_convert_rtf_to_doc
 *                               the office clients, as with no office program installed: 0
 */
#ifndef QUILLORA_APP_PLACEHOLDERS_H
#define QUILLORA_APP_PLACEHOLDERS_H

#include <stdint.h>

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

/* Progress window: the operation codes used so far (text and numbers in `argument`). */
enum {
  PROGRESS_CLOSE = 3,
  PROGRESS_SET_TEXT = 6,
  PROGRESS_SET_RANGE = 8,
  PROGRESS_SET_POSITION = 9,
  PROGRESS_CREATE_BAR = 12
};
int progress(int code, intptr_t argument);
int analyse_page(int import_zones, int orientation);

void status_set_char_count(int n, int page);
void status_set_output(const char *text);
extern int dpe_run_active;
extern int auto_run_flags;
extern char delimiter_char;
int excel_paste_clipboard(unsigned name_text);
int word_open_document(const char *file, unsigned name_text);
int word_convert_rtf_to_doc(const char *rtf_file, const char *doc_file);

#ifdef __cplusplus
}
#endif

#endif
