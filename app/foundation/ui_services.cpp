/*
 * ui_services.cpp: the interface layer's hooks and the services over them.
 *
 *   ui_install_hooks, ui_hooks, warn_box, run_dialog, run_dialog_param, set_item_text,
 *   place_window_point, place_window
 *
 * Notes
 *  1. place_window_point follows a numeric keypad: 7 8 9 along the top, 4 5 6 through the
 *     middle, 1 2 3 along the bottom of the reference's client area, less the scroll bars the
 *     reference has. Centre positions use integer division rounding toward zero. The window
 *     moves only when the point is not negative and the window then fits on the screen.
 */
#include "app/foundation/ui_services.h"

#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/texts.h"

namespace {

UiHooks g_hooks = {};

}  // namespace

extern "C" void ui_install_hooks(const UiHooks *hooks) { g_hooks = hooks != nullptr ? *hooks : UiHooks{}; }

extern "C" const UiHooks *ui_hooks(void) { return &g_hooks; }

extern "C" int warn_box(const char *text, int with_cancel) {
  if (g_hooks.enable_tool_palette != nullptr) g_hooks.enable_tool_palette(0);
  uint32_t flags = MB_SYSTEMMODAL | MB_ICONWARNING | ((with_cancel & 0xFFFF) != 0 ? MB_OKCANCEL : MB_OK);
  int answer = message_box(g_hooks.main_window, text, program_caption(), flags);
  if (g_hooks.enable_tool_palette != nullptr) g_hooks.enable_tool_palette(1);
  return answer == IDCANCEL ? 0 : 1;
}

extern "C" intptr_t run_dialog(void *instance, int template_id, PlatformWindow *owner, DialogProc proc) {
  return run_dialog_param(instance, template_id, owner, proc, 0);
}

extern "C" intptr_t run_dialog_param(void *instance, int template_id, PlatformWindow *owner,
                                     DialogProc proc, intptr_t init) {
  if (g_hooks.run_dialog == nullptr) return -1;
  return g_hooks.run_dialog(instance, template_id, owner, proc, init, interface_is_rtl());
}

extern "C" void set_item_text(void *dialog, int item, unsigned packed_text) {
  char text[200];
  if (load_text(packed_text & 0xFF00u, packed_text & 0xFFu, text, sizeof text) == nullptr) return;
  if (g_hooks.set_item_text != nullptr) g_hooks.set_item_text(dialog, item, text);
}

extern "C" int place_window_point(const PlaceWindowGeometry *g, int position, int *screen_x,
                                  int *screen_y) {
  if (g == nullptr || position < 1 || position > 9) return 0;
  int width = g->client_width - (g->has_vertical_scroll ? g->scroll_bar_width : 0);
  int height = g->client_height - (g->has_horizontal_scroll ? g->scroll_bar_height : 0);
  int column = (position - 1) % 3;  // 0 left, 1 centre, 2 right
  int row = (position - 1) / 3;     // 0 bottom, 1 middle, 2 top
  int x = column == 0 ? 0 : column == 1 ? (width - g->window_width) / 2 : width - g->window_width;
  int y = row == 2 ? 0 : row == 1 ? (height - g->window_height) / 2 : height - g->window_height;
  x += g->client_screen_x;
  y += g->client_screen_y;
  if (x < 0 || y < 0 || x + g->window_width > g->screen_width || y + g->window_height > g->screen_height)
    return 0;
  if (screen_x != nullptr) *screen_x = x;
  if (screen_y != nullptr) *screen_y = y;
  return 1;
}

extern "C" void place_window(PlatformWindow *window, int position) {
  if (window == nullptr || g_hooks.window_geometry == nullptr || g_hooks.move_window == nullptr) return;
  PlaceWindowGeometry g{};
  if (g_hooks.window_geometry(window, &g) != 0) return;
  int x, y;
  if (place_window_point(&g, position, &x, &y)) g_hooks.move_window(window, x, y);
}
