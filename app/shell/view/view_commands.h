/*
 * view_commands.h: the page view's command handler and the list of window types offered for
 * drawing.
 *
 *   view_command            every Edit and View command of the view, the palette's codes and
 *                           the mouse steps; 0, or -1 when refused (the move steps answer the
 *                           drag's result)
 *   view_finish_pending     end a drawing, abandon a pick, cancel a waiting paste
 *   view_toggle_rubber_band hide or show a drawing's rubber band or a paste's outlines
 *   view_reset              rebuild the type list and the Edit menu's states
 *   type_list_check, type_list_enforce   the types below their minimum count
 *   type_list_text, type_list_length, type_list_current, type_list_type   the list, for the
 *                           palette ("[count] name", at most 14 characters)
 *   view_palette_button     the palette button of the current entry (6146, 6147, 6153)
 *   view_set_zone_tool      the zone set's report of a type's new count
 *   view_set_context_window the window the pop-up menu was opened over (-1 none)
 *   undo_restore            the undo snapshot back into the layout
 *   change_window_type      the context and selected windows to the first type of a kind
 *   select_small_windows    select the windows narrower or lower than 5 mm; 1 when any
 *   layout_load_file        a layout text file into the page, clamped and shown
 *   zoom_centre_on          scroll offsets that keep the client centre's image point
 */
#ifndef QUILLORA_APP_SHELL_VIEW_VIEW_COMMANDS_H
#define QUILLORA_APP_SHELL_VIEW_VIEW_COMMANDS_H

#include <stdint.h>

#include "app/document/zones/page_view_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  TYPE_LIST_TEXT = 15,
  PALETTE_BUTTON_SELECT = 6145, PALETTE_BUTTON_FIRST = 6146, PALETTE_BUTTON_SECOND = 6147,
  PALETTE_BUTTON_THIRD = 6153
};

intptr_t view_command(void *view, int command, int entry, int32_t x, int32_t y, int shift,
                      int control, int alt, const char *file_name);
void view_finish_pending(void);
void view_toggle_rubber_band(void);
void view_reset(void);
int32_t type_list_check(PageView *view, int32_t wanted);
int32_t type_list_enforce(PageView *view);
const char *type_list_text(int32_t entry);
int32_t type_list_length(void);
int32_t type_list_current(void);
int32_t type_list_type(int32_t entry);
int view_palette_button(void);
void view_set_zone_tool(int32_t type, const char *caption);
void view_set_context_window(int32_t window);
int32_t undo_restore(PageView *view);
int32_t change_window_type(PageView *view, int command);
int32_t select_small_windows(PageView *view);
int32_t layout_load_file(PageView *view, const char *file_name);
void zoom_centre_on(int32_t view_x, int32_t view_y, char old_mode, char new_mode, int32_t *scroll_x,
                    int32_t *scroll_y);

#ifdef __cplusplus
}
#endif

#endif
