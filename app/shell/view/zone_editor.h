/*
 * zone_editor.h: the zone editor over the page view: finding windows and handles under the
 * pointer, selection by click, the reading-order pick, the window information box, the
 * Coordinates dialog, mouse capture and cursors, and the three-step drags that resize, move and
 * paste windows, with the clamping of a loaded layout to the image.
 *
 * Positions are image coordinates unless a name says "view"; the drags take view coordinates.
 *
 *   find_window_near        the outlined window at or nearest a point within a distance
 *   find_selected_handle    a selected window under the point, or the handle of one hit
 *   count_selected          windows with their handles shown
 *   window_pick_distance    10 screen pixels in image pixels (the larger axis)
 *   select_by_click         0 changed, -1 nothing there, -2 an already selected window
 *   order_pick              mode 0 start, 1 pick at a point, 2 abandon
 *   show_window_info        the information box of the window under an Alt click
 *   coordinates_show        the modeless Coordinates dialog; coordinates_close
 *   view_capture            take (1) or release (0) the mouse, remembered
 *   set_view_cursor         the tool's cursor by its code ('1' ... '9', 'n', 'p', 'r', 's')
 *   window_resize, windows_move, paste_place   step 0 start, 1 step, 2 finish (3 redraw the
 *                           paste's outlines)
 *   clamp_layout_to_image   keep every window of the layout inside the image
 *   zone_editor_reset       forget drags, picks and the dialog (a new page)
 *   view_last_mouse         the image position of the last mouse message
 */
#ifndef QUILLORA_APP_SHELL_VIEW_ZONE_EDITOR_H
#define QUILLORA_APP_SHELL_VIEW_ZONE_EDITOR_H

#include <stdint.h>

#include "app/document/zones/page_view_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { WINDOW_PICK_PIXELS = 10, HANDLE_PICK_PIXELS = 8 };

int32_t find_window_near(int32_t x, int32_t y, int32_t *distance);
int32_t find_selected_handle(int32_t x, int32_t y, int32_t *vertex);
int32_t count_selected(void);
int32_t window_pick_distance(void);
int32_t select_by_click(PageView *view, int32_t x, int32_t y, int shift, int control);
int32_t order_pick(PageView *view, int32_t mode, int32_t x, int32_t y);
int32_t show_window_info(PageView *view, int32_t x, int32_t y, int alt);
void coordinates_show(int32_t x, int32_t y);
void coordinates_close(void);
void view_capture(int on);
int view_captured(void);
void set_view_cursor(int code);
int32_t window_resize(PageView *view, int32_t step, int32_t x, int32_t y);
int32_t windows_move(PageView *view, int32_t step, int32_t x, int32_t y);
int32_t paste_place(PageView *view, int32_t step, int32_t x, int32_t y);
void clamp_layout_to_image(PageView *view);
void zone_editor_reset(void);
void view_last_mouse(int32_t *x, int32_t *y);
void view_note_mouse(int32_t view_x, int32_t view_y);

#ifdef __cplusplus
}
#endif

#endif
