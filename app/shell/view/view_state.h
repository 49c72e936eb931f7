/*
 * view_state.h: the page view's geometry: image size, zoom mode and zoom values in eighths,
 * margins, client size, scroll offsets, and the conversions between image, view and client
 * coordinates.
 *
 * Zoom values are image pixels per eight screen pixels: 8 is one image pixel per screen pixel,
 * 16 half size, 4 double size. View coordinates are screen pixels of the whole scrolled area
 * with the image at the margins; client coordinates are view coordinates less the scroll
 * offsets.
 *
 *   ViewState, view_state       the process's one record
 *   image_to_screen_x, _y       x * 8 / zoom + margin (integer division toward zero)
 *   screen_to_image_x, _y       (v - margin) * zoom / 8
 *   set_zoom_mode               zoom values, displayed size and margins for '1' actual size,
 *                               '2' 200 %, '5' 50 %, 'l' fit to width, 'w' fit to window; an
 *                               unknown mode changes only the margins
 *   view_set_client_size        the client size (an empty size counts as 100 x 100)
 *   view_set_aspect             the aspect value (8 for square pixels; 0 counts as 1)
 */
#ifndef QUILLORA_APP_SHELL_VIEW_VIEW_STATE_H
#define QUILLORA_APP_SHELL_VIEW_VIEW_STATE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { VIEW_HANDLE_SIZE = 5, VIEW_DEFAULT_CLIENT = 100, VIEW_LAYOUT_NAME = 120 };

typedef struct ViewState {
  int32_t image_width, image_height;
  int32_t resolution;
  int32_t bytes_per_line;
  char zoom_mode;
  int32_t zoom_x, zoom_y;
  int32_t displayed_width, displayed_height;
  int32_t margin_x, margin_y;
  int32_t client_width, client_height;
  int32_t aspect;
  int32_t handle_size;
  int32_t scroll_x, scroll_y;
  int32_t painted;
  char tool;            /* 'n' select, 'r' rectangle, 'p' polygon, 's' sort */
  int32_t edit_state;   /* 0 idle ... 6 placing a paste */
  int32_t all_windows_shown;
  int32_t selected_type_only;
  int32_t arrows_shown;
  int32_t current_type; /* the type new windows get */
  char layout_name[VIEW_LAYOUT_NAME];
} ViewState;

int32_t image_to_screen_x(int32_t x);
int32_t image_to_screen_y(int32_t y);
int32_t screen_to_image_x(int32_t v);
int32_t screen_to_image_y(int32_t v);
void set_zoom_mode(char mode);
void view_set_client_size(int32_t width, int32_t height);
void view_set_aspect(int32_t aspect);

#ifdef __cplusplus
}

ViewState &view_state();
#endif

#endif
