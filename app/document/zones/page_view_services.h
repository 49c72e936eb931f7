/*
 * page_view_services.h: what the zone set asks of the page view, as one table.
 *
 * The page view (the program's interface layer) fills a PageViewServices table and installs it
 * with set_page_view_services; the zone set calls the wrappers below with the view it was given.
 * Without a view (a NULL view, no table, or an empty entry) nothing is drawn, the mouse is not
 * captured, positions are taken as image coordinates, the mark-up prompt leaves the mark-up
 * empty, and view messages go to the foundation's message box.
 *
 *   set_page_view_services   install a table (NULL removes it); answers the old one
 *   view_message             text 5632 + n formatted with the arguments, captioned with text
 *                            5632 + 7 (kind 1: the plain warning)
 *   set_zone_tool            relabel the view's zone tool of a window type
 *   draw_zone_frame          exclusive-or line drawing: mode 0 prepare, 1 line, 2 end
 *   draw_polygon_outline     a polygon in the alternating form, edge by edge, exclusive or
 *   draw_highlight           reading-order arrows (mode 0 erase, 1 draw, 2 redraw) of one
 *                            window or all (-1)
 *   draw_window_outlines     window outlines (mode 1 draw and set flag 0x1000, 0 erase)
 *   draw_selection           selection handles on or off
 *   view_capture_mouse       take or release the mouse
 *   view_to_image_x, _y      a view position as a page-image coordinate
 *   window_prompt_parameters ask for a window's mark-up parameters into the two buffers
 *   view_window_type         the view's current window type for drawing (0 without a view)
 *   view_rectangle_mode      non-zero when the view draws rectangles (1 without a view)
 *   view_page_size           page image width and height (0, 0 without a view)
 *   view_shows_marks         non-zero when the view shows the reading-order arrows
 */
#ifndef QUILLORA_APP_DOCUMENT_ZONES_PAGE_VIEW_SERVICES_H
#define QUILLORA_APP_DOCUMENT_ZONES_PAGE_VIEW_SERVICES_H

#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PageView PageView;

typedef struct PageViewServices {
  void (*show_message)(PageView *view, const char *text, const char *caption);
  void (*set_zone_tool)(PageView *view, int32_t type, const char *caption);
  void (*draw_zone_frame)(PageView *view, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t mode, int32_t kind);
  void (*draw_polygon_outline)(PageView *view, const int16_t *values, int32_t count,
                               int32_t closed, int32_t kind);
  void (*draw_highlight)(PageView *view, int32_t mode, int32_t window);
  void (*draw_window_outlines)(PageView *view, int32_t mode, int32_t window);
  void (*draw_selection)(PageView *view, int32_t window, int32_t on);
  void (*capture_mouse)(PageView *view, int32_t on);
  int32_t (*view_to_image_x)(PageView *view, int32_t x);
  int32_t (*view_to_image_y)(PageView *view, int32_t y);
  void (*prompt_parameters)(PageView *view, int32_t type, const int16_t *coords, int32_t count,
                            char *start_markup, char *end_markup, int32_t capacity);
  int32_t (*window_type)(PageView *view);
  int32_t (*rectangle_mode)(PageView *view);
  void (*page_size)(PageView *view, int32_t *width, int32_t *height);
  int32_t (*shows_marks)(PageView *view);
} PageViewServices;

/* Page-view message numbers (interface texts 5632 + n). */
enum ViewMessage {
  VIEW_TEXT_BASE = 5632,
  VIEW_CAPTION = 7,
  VIEW_MSG_BAD_LAYOUT_FILE = 18,
  VIEW_MSG_CANNOT_CREATE_LAYOUT_FILE = 20,
  VIEW_MSG_TOO_MANY_SIDES = 23,
  VIEW_MSG_NO_ROOM_FOR_WINDOWS = 24,
  VIEW_MSG_NO_ROOM_FOR_UNDO = 30,
  VIEW_MSG_FUSION_FAILED = 32,
  VIEW_MSG_TOO_MANY_OF_TYPE = 36,
  VIEW_MSG_CANNOT_DELETE_RELATED = 41,
  VIEW_MSG_CANNOT_DELETE = 42,
  VIEW_MSG_CANNOT_COPY = 44
};

const PageViewServices *set_page_view_services(const PageViewServices *services);

void view_message(PageView *view, int32_t kind, int32_t n, ...);
void view_message_v(PageView *view, int32_t kind, int32_t n, va_list arguments);
void set_zone_tool(PageView *view, int32_t type, const char *caption);
void draw_zone_frame(PageView *view, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mode,
                     int32_t kind);
void draw_polygon_outline(PageView *view, const int16_t *values, int32_t count, int32_t closed,
                          int32_t kind);
void draw_highlight(PageView *view, int32_t mode, int32_t window);
void draw_window_outlines(PageView *view, int32_t mode, int32_t window);
void draw_selection(PageView *view, int32_t window, int32_t on);
void view_capture_mouse(PageView *view, int32_t on);
int32_t view_to_image_x(PageView *view, int32_t x);
int32_t view_to_image_y(PageView *view, int32_t y);
void window_prompt_parameters(PageView *view, int32_t type, const int16_t *coords, int32_t count,
                              char *start_markup, char *end_markup, int32_t capacity);
int32_t view_window_type(PageView *view);
int32_t view_rectangle_mode(PageView *view);
void view_page_size(PageView *view, int32_t *width, int32_t *height);
int32_t view_shows_marks(PageView *view);

#ifdef __cplusplus
}
#endif

#endif
