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
 *   AcquisitionState, acquisition_state
 *                               the page addition's batch (the page being acquired, the pages
 *                               expected, the feeder in use), owned by the page road's
 *                               acquisition
 *   ready_flag                  the main window takes commands (1) or ignores them (0)
 *   send_command                a command sent to the main window; without a shell nothing is
 *                               run and 0 is answered
 *
 *   progress                    the progress window's entry (codes PROGRESS_*): no window, 0
 *   analyse_page                find the current page's zones (import, orientation): nothing, 0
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
typedef struct AcquisitionState {
  int32_t batch_index;
  int32_t batch_size;
  int32_t feeder_on;
} AcquisitionState;
extern AcquisitionState acquisition_state;
extern int ready_flag;
intptr_t send_command(int command, intptr_t lparam);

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

#ifdef __cplusplus
}
#endif

#endif
