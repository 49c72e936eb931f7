/*
 * ui_services.h: what the foundation asks of the interface layer, and the small interface
 * services built on it.
 *
 * The foundation does not draw windows. The interface layer installs a UiHooks table at
 * start-up; every hook may be NULL (batch runs and tests), and the services then do what can be
 * done without a display.
 *
 *   ui_install_hooks   copy a hook table (NULL removes it); ui_hooks: the table in use
 *   warn_box           warning box over the main window with the program caption, OK or OK and
 *                      Cancel, the tool palette disabled meanwhile; 0 when Cancel was chosen
 *   run_dialog, run_dialog_param
 *                      run a modal dialog by template number, mirrored right to left when the
 *                      interface language asks for it; the dialog's result, -1 without a runner
 *   set_item_text      a dialog item's text from a packed TextId (200 bytes at most); the item
 *                      is left alone when the text is found nowhere
 *   place_window_point where a window goes at keypad position 1 to 9 inside a reference area;
 *                      1 when it goes there, 0 when it stays where it is
 *   place_window       the same applied to a window through the hooks
 */
#ifndef QUILLORA_APP_FOUNDATION_UI_SERVICES_H
#define QUILLORA_APP_FOUNDATION_UI_SERVICES_H

#include <stdint.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t (*DialogProc)(void *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

/* The reference area of place_window and the window to place, in pixels. */
typedef struct PlaceWindowGeometry {
  int client_width, client_height;           /* the reference window's client area */
  int has_vertical_scroll, has_horizontal_scroll;
  int scroll_bar_width, scroll_bar_height;    /* of a vertical and a horizontal scroll bar */
  int client_screen_x, client_screen_y;       /* screen position of the client area's origin */
  int window_width, window_height;            /* the window to place */
  int screen_width, screen_height;
} PlaceWindowGeometry;

typedef struct UiHooks {
  PlatformWindow *main_window;
  void (*enable_tool_palette)(int enable);
  void (*set_main_title)(const char *title);
  void (*set_process_layout)(int right_to_left);
  void (*restyle_main_window)(int right_to_left);
  intptr_t (*run_dialog)(void *instance, int template_id, PlatformWindow *owner, DialogProc proc,
                         intptr_t init, int right_to_left);
  void (*set_item_text)(void *dialog, int item, const char *text);
  /* Fills the geometry of window and its reference (the page view when it exists, else the
   * window's owner); 0 on success. */
  int (*window_geometry)(PlatformWindow *window, PlaceWindowGeometry *geometry);
  void (*move_window)(PlatformWindow *window, int screen_x, int screen_y);
} UiHooks;

void ui_install_hooks(const UiHooks *hooks);
const UiHooks *ui_hooks(void);

int warn_box(const char *text, int with_cancel);
intptr_t run_dialog(void *instance, int template_id, PlatformWindow *owner, DialogProc proc);
intptr_t run_dialog_param(void *instance, int template_id, PlatformWindow *owner, DialogProc proc,
                          intptr_t init);
void set_item_text(void *dialog, int item, unsigned packed_text);
int place_window_point(const PlaceWindowGeometry *geometry, int position, int *screen_x,
                       int *screen_y);
void place_window(PlatformWindow *window, int position);

#ifdef __cplusplus
}
#endif

#endif
