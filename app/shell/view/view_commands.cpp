/*
 * view_commands.cpp: the view's command handler, the type list and the Edit menu's states.
 *
 *   view_command            notes 1 to 4, 6
 *   shell_view_finish_pending, view_toggle_rubber_band
 *   shell_view_reset, type_list_check, type_list_enforce, type_list_*, view_palette_button,
 *   view_set_zone_tool      note 5
 *   undo_restore, change_window_type, select_small_windows, layout_load_file, zoom_centre_on
 *
 * Notes
 *  1. Mouse steps by edit state: 0 idle, 1 drawing, 2 resizing, 3 moving, 4 picking the reading
 *     order, 5 a paste waiting for its place, 6 a paste being placed. A left button down with
 *     the select tool grabs a handle, else selects by click, else starts a move; with a drawing
 *     tool it starts or continues a window. Moves with the button drag; a move without it ends
 *     a drag whose button was released elsewhere.
 *  2. Commands that change windows first finish what is pending: a drawing is closed, a pick
 *     abandoned (its unpicked windows deleted) and a waiting paste cancelled. The zoom keys keep
 *     a drawing in progress and only hide its rubber band while the view changes.
 *  3. A paste first checks room: windows, coordinate slots and mark-up of the layout and the
 *     buffer together, then each type's maximum count.
 *  4. After every command but the two mouse moves the Edit menu follows the selection, the copy
 *     buffer and the undo snapshot.
 *  5. The type list holds the types offered for drawing (those not hidden), in type order; the
 *     first three are the palette's drawing buttons, whose tool tips carry "[count] name".
 *  6. A rectangle is drawn either by a click at one corner and a click at the other (the rubber
 *     band following the pointer between them), or by one press, drag and release: a release
 *     more than 4 pixels from where the drawing's press went down finishes the rectangle there,
 *     and a move with the button held stretches the band as a move without it does.
 */
#include "app/shell/view/view_commands.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_analysis.h"
#include "app/document/page_document.h"
#include "app/document/zones/layout_text_file.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/message_box.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/dialogs/file_dialogs.h"
#include "app/shell/menu_state.h"
#include "app/shell/services.h"
#include "app/shell/shell.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/tool_palette.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/zone_editor.h"
#include "app/shell/view/zone_marks.h"

namespace {

// The handler does arithmetic on some of these codes, so their spacing matters. 5713 and 5857 have
// no name and are reached as C_TURN_90 + 1 and C_TYPE_TEXT + 1; the three turn codes and the three
// type codes must each stay consecutive.
enum {
  C_UNDO = 5633, C_CLEAR = 5634, C_CUT = 5635, C_COPY = 5636, C_PASTE = 5637, C_SELECT_ALL = 5638,
  C_GET_LAYOUT = 5639, C_RESET_LAYOUT = 5640, C_LOAD_LAYOUT_FILE = 5641, C_ZOOM_200 = 5648,
  C_ZOOM_WINDOW = 5649, C_ZOOM_50 = 5650, C_ZOOM_ACTUAL = 5651, C_ZOOM_WIDTH = 5652,
  C_ALL_WINDOWS = 5653, C_SELECTED_TYPE = 5654, C_KEY_50 = 5655, C_KEY_ACTUAL = 5656,
  C_KEY_WINDOW = 5657, C_KEY_200 = 5664, C_SORT = 5665, C_SORT_RESET = 5666, C_SORT_VIEW = 5667,
  C_KEY_WIDTH = 5668, C_SMALL_WINDOWS = 5680, C_CLOSE_ASK = 5681, C_CLOSE = 5682,
  C_SAVE_LAYOUT = 5684, C_TURN_90 = 5712, C_TURN_270 = 5714, C_TYPE_TEXT = 5856,
  C_TYPE_TABLE = 5858, C_DELETE_WINDOW = 5859, C_LEFT_UP = 5878, C_DRAG = 5881, C_MOVE = 5882,
  C_RIGHT_DOUBLE = 5883, C_LEFT_DOWN = 5884, C_PAGE_OPENED = 5885, C_PALETTE_CLICK = 5886,
  C_TYPE_CHOSEN = 5887
};

enum {
  MSG_SAVE_FAILED = 20, MSG_NO_COPY_BUFFER = 28, MSG_NO_ROOM_TO_PASTE = 29, MSG_TYPE_SHORT = 35,
  MSG_TYPE_FULL = 36
};

enum EditState { IDLE = 0, DRAWING = 1, RESIZING = 2, MOVING = 3, PICKING = 4, PASTE_WAITING = 5, PASTING = 6 };

// An entry is a position in this list, not a type number, and current holds an entry. With types 0
// to 3 and type 1 hidden, entries 0, 1, 2 stand for types 0, 2, 3. types and texts run in
// parallel, and only the first length elements count.
struct TypeList {
  int32_t types[LAYOUT_MAX_TYPES];
  char texts[LAYOUT_MAX_TYPES][TYPE_LIST_TEXT];
  int32_t length;
  int32_t current;
};
TypeList g_list = {};
// Index of the window the pop-up menu belongs to, or -1. It serves one command: change_window_type
// and C_DELETE_WINDOW put it back to -1, so a later command can't act on an old index.
int32_t g_context_window = -1;

PageView *the_view() { return quillora::shell::current_page_view(); }
Layout *layout() { return current_layout(); }
// Reads through the zone set's block, which must exist. shell_view_reset leaves the list empty
// when there is none, so loops over the entries then have nothing to look up.
const WindowType &type_of(int32_t type) { return document_state().zone_set.block->types[type % LAYOUT_MAX_TYPES]; }
// The cap keeps a larger table count from running past the fixed arrays of TypeList.
int32_t type_count() { return std::min<int32_t>(document_state().zone_set.table_counts[0], LAYOUT_MAX_TYPES); }

// Indexed by list entry. The identifiers 6146, 6147 and 6153 are not consecutive, so they can't be
// computed from the entry.
const int kPaletteButtons[3] = {PALETTE_BUTTON_FIRST, PALETTE_BUTTON_SECOND, PALETTE_BUTTON_THIRD};

// Sets the entry and the view's current_type together so that they agree. An entry out of range
// falls back to 0, and an empty list gives type 0.
void set_current_entry(int32_t entry) {
  if (entry < 0 || entry >= g_list.length) entry = 0;
  g_list.current = entry;
  view_state().current_type = g_list.length > 0 ? g_list.types[entry] : 0;
}

// Entries from 3 upwards have no drawing button, so for them nothing is pressed.
void press_current_button() {
  if (g_list.current < 3) palette_set_state(kPaletteButtons[g_list.current], 1);
}

// Rebuilds one text from the layout's present count, so the count must already be up to date. It
// trusts the entry and doesn't test it against length, which lets shell_view_reset fill an entry
// before counting it.
void list_text(int32_t entry) {
  const int32_t type = g_list.types[entry];
  const Layout *l = layout();
  // A large count with a long name is cut to the list's width.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
#endif
  // The 15 bytes include the closing zero: a count of 12 and the name "Photograph" would need 15
  // characters, and 14 are kept, "[12] Photograp".
  snprintf(g_list.texts[entry], TYPE_LIST_TEXT, "[%d] %s", l != nullptr ? l->type_counts[type] : 0,
           type_of(type).display_name);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  if (entry < 3) palette_bind_zone_tool(entry, g_list.texts[entry]);
}

/* The first listed type below its minimum count, or -1. */
int32_t short_entry() {
  const Layout *l = layout();
  if (l == nullptr) return -1;
  for (int32_t e = 0; e < g_list.length; ++e) {
    const WindowType &t = type_of(g_list.types[e]);
    // A minimum of 0 means there is none. With a minimum of 2, one window makes the type short and
    // two satisfy it. Hidden types are not in the list and so are not tested.
    if (t.min_count > 0 && l->type_counts[g_list.types[e]] < t.min_count) return e;
  }
  return -1;
}

// The flag handed to menu_enable is 1 for a greyed item and 0 for a usable one, the reverse of
// what its name suggests.
void menu_grey(int command, bool grey) { menu_enable(main_menu(), command, grey ? 1 : 0); }

/* Note 4 */
void update_edit_menu() {
  const Layout *l = layout();
  const bool any = l != nullptr && l->window_count > 0;
  const bool chosen = count_selected() > 0;
  menu_grey(C_CLEAR, !chosen);
  menu_grey(C_CUT, !chosen);
  // The buffer may be allocated yet empty, as it is just after a page opens. Copy is then possible
  // with a selection, while Paste stays grey until the buffer holds a window.
  if (document_state().zone_set.copy_buffer != nullptr) {
    menu_grey(C_COPY, !chosen);
    menu_grey(C_PASTE, document_state().zone_set.copy_buffer->window_count == 0);
  } else {
    menu_grey(C_COPY, true);
    menu_grey(C_PASTE, true);
  }
  menu_grey(C_SELECT_ALL, !any);
  menu_grey(C_SMALL_WINDOWS, !any);
  menu_grey(C_UNDO, document_state().zone_set.snapshot == nullptr);
}

// Argument order differs between these calls: draw_selection takes the window and then on or off,
// the other two take on or off and then the window; -1 means all windows. Callers erase before
// they replace the layout, while the windows that were drawn are still there.
void erase_marks(PageView *view) {
  draw_highlight(view, 0, -1);
  draw_selection(view, -1, 0);
  draw_window_outlines(view, 0, -1);
}

// Counterpart of erase_marks, called once the new layout is in place. It leaves the selection out.
void draw_marks(PageView *view) {
  draw_window_outlines(view, 1, -1);
  draw_highlight(view, 1, -1);
}

// Empties the buffer but keeps its memory. The zeroed window_count is what greys Paste and makes
// paste return early.
void clear_copy_buffer() {
  if (document_state().zone_set.copy_buffer != nullptr) memset(document_state().zone_set.copy_buffer, 0, sizeof(Layout));
}

/* A drawing is closed and a pick ends; a waiting paste stays (note 2). */
void end_drawing_or_pick(PageView *view) {
  if (view_state().edit_state == DRAWING) {
    layout_window_from_trace(view, TRACE_FINISH, 0, 0);
    view_state().edit_state = IDLE;
  } else if (view_state().edit_state == PICKING) {
    // The second argument is the step of the pick: 0 begins it, 1 takes the window at a point, 2
    // ends it.
    order_pick(view, 2, 0, 0);
    view_state().edit_state = IDLE;
  }
}

// Works like a radio group: the item of the given mode is ticked and the other four are unticked.
void check_zoom_items(char mode) {
  const struct {
    char mode;
    int command;
  } items[] = {{'w', C_ZOOM_WINDOW}, {'l', C_ZOOM_WIDTH}, {'5', C_ZOOM_50}, {'1', C_ZOOM_ACTUAL}, {'2', C_ZOOM_200}};
  for (const auto &i : items) menu_check(main_menu(), i.command, i.mode == mode);
}

// Menu and key codes lead to the same letters, which are those set_zoom_mode understands.
char zoom_mode_of(int command) {
  switch (command) {
    case C_ZOOM_200: case C_KEY_200: return '2';
    case C_ZOOM_WINDOW: case C_KEY_WINDOW: return 'w';
    case C_ZOOM_50: case C_KEY_50: return '5';
    case C_ZOOM_ACTUAL: case C_KEY_ACTUAL: return '1';
    case C_ZOOM_WIDTH: case C_KEY_WIDTH: return 'l';
    default: return 0;
  }
}

/* Zoom to mode keeping the image point (ix, iy) at the client area's centre. */
void zoom_keeping(char mode, int32_t ix, int32_t iy) {
  check_zoom_items(mode);
  // The zoom has to change before the scroll offsets are computed, because the image_to_screen
  // functions use the zoom and margins in force. At actual size, with no margin and a client 600
  // wide, image x 1000 gives the offset 1000 - 300 = 700.
  quillora::shell::page_view_zoom(mode);
  // Fit to window shows the whole page, so there is nothing to scroll. Fit to width, for the same
  // reason, keeps the horizontal offset at 0 below.
  if (mode == 'w') return;
  const int32_t sx = std::max(image_to_screen_x(ix) - view_state().client_width / 2, 0);
  const int32_t sy = std::max(image_to_screen_y(iy) - view_state().client_height / 2, 0);
  quillora::shell::page_view_scroll_to_view(mode == 'l' ? 0 : sx, sy);
}

// Converts with the zoom and scroll offsets in force, so it must be called before the zoom
// changes. The clamp keeps the point on the image where the client area reaches beyond it.
void client_centre_image(int32_t *ix, int32_t *iy) {
  *ix = std::clamp(screen_to_image_x(view_state().scroll_x + view_state().client_width / 2), 0, view_state().image_width);
  *iy = std::clamp(screen_to_image_y(view_state().scroll_y + view_state().client_height / 2), 0, view_state().image_height);
}

void menu_zoom(PageView *view, int command) {
  // Comes before the test for an unchanged mode, so choosing the zoom already in use still ends a
  // drawing, a pick or a waiting paste.
  view_finish_pending();
  (void)view;
  const char mode = zoom_mode_of(command);
  if (mode == view_state().zoom_mode) return;
  int32_t ix, iy;
  client_centre_image(&ix, &iy);
  zoom_keeping(mode, ix, iy);
}

// Unlike menu_zoom this leaves the edit state alone. x and y are screen coordinates and are used
// only with at_point; otherwise the client centre is kept.
void key_zoom(int command, int32_t x, int32_t y, bool at_point) {
  const char mode = zoom_mode_of(command);
  if (mode == view_state().zoom_mode) return;
  // The first toggle hides the band at the old zoom and the last one shows it at the new. They
  // must stay paired, which is why the test for an unchanged mode returns before the first.
  view_toggle_rubber_band();
  int32_t ix, iy;
  if (at_point) {
    ix = std::clamp(screen_to_image_x(x), 0, view_state().image_width);
    iy = std::clamp(screen_to_image_y(y), 0, view_state().image_height);
  } else {
    client_centre_image(&ix, &iy);
  }
  zoom_keeping(mode, ix, iy);
  view_toggle_rubber_band();
}

/* All Windows (all) or Selected Type: outlines and arrows off, the switch toggled, the other
 * switch off, outlines drawn again by the new filter. */
void show_windows_switch(PageView *view, bool all) {
  view_finish_pending();
  // Arrows go off in every case but one, All Windows being switched on, because C_SORT_VIEW offers
  // them only while all windows are shown.
  if (!all || view_state().all_windows_shown) {
    draw_highlight(view, 0, -1);
    view_state().arrows_shown = 0;
    menu_check(main_menu(), C_SORT_VIEW, 0);
  }
  // The old marks are erased before the switches change, since outlines follow the filter in
  // force.
  draw_selection(view, -1, 0);
  draw_window_outlines(view, 0, -1);
  int32_t &mine = all ? view_state().all_windows_shown : view_state().selected_type_only;
  int32_t &other = all ? view_state().selected_type_only : view_state().all_windows_shown;
  // The other switch is cleared and this one is flipped, so both can end up off but never both on.
  // With Selected Type on, choosing All Windows leaves only All Windows on; choosing it again
  // leaves neither.
  other = 0;
  menu_check(main_menu(), all ? C_SELECTED_TYPE : C_ALL_WINDOWS, 0);
  mine = !mine;
  menu_check(main_menu(), all ? C_ALL_WINDOWS : C_SELECTED_TYPE, mine);
  draw_window_outlines(view, 1, -1);
}

/* Note 3 */
void paste(PageView *view) {
  end_drawing_or_pick(view);
  const Layout *l = layout();
  const Layout *b = document_state().zone_set.copy_buffer;
  if (l == nullptr || b == nullptr || b->window_count == 0) return;
  // Each sum may reach its limit exactly; only going past it refuses the paste.
  if (l->window_count + b->window_count > LAYOUT_MAX_WINDOWS ||
      l->coordinates_used + b->coordinates_used > LAYOUT_COORDINATE_SLOTS ||
      l->markup_used + b->markup_used > LAYOUT_MARKUP_SIZE) {
    view_message(view, 1, MSG_NO_ROOM_TO_PASTE);
    return;
  }
  // The state is set first and taken back by any type that would overflow; the loop goes on, so
  // each such type gets its message. With a maximum of 4 and 3 windows on the page, a buffer with
  // 1 more passes and one with 2 is refused. A maximum of 0 means no limit. The windows are placed
  // later, by the next left button down.
  view_state().edit_state = PASTE_WAITING;
  for (int32_t t = 0; t < type_count(); ++t) {
    const WindowType &type = type_of(t);
    if (type.max_count > 0 && l->type_counts[t] + b->type_counts[t] > type.max_count) {
      view_message(view, 1, MSG_TYPE_FULL, type.max_count, type.display_name);
      view_state().edit_state = IDLE;
    }
  }
  view_invalidate();
}

void sort(PageView *view) {
  if (view_state().edit_state == DRAWING) {
    layout_window_from_trace(view, TRACE_FINISH, 0, 0);
    view_state().edit_state = IDLE;
  }
  if (view_state().edit_state == PASTE_WAITING) view_state().edit_state = IDLE;
  draw_selection(view, -1, 0);
  if (view_state().zoom_mode != 'w') {
    check_zoom_items('w');
    quillora::shell::page_view_zoom('w');
  }
  // Picking depends on this tool: mouse_left_down passes clicks to order_pick only under 'n'. With
  // a drawing tool they would go to the tracing code.
  view_state().tool = 'n';
  set_view_cursor('n');
  // A pick needs every window on screen, so a Selected Type filter is lifted first, its outlines
  // erased before the switches change.
  if (!view_state().all_windows_shown) {
    draw_window_outlines(view, 0, -1);
    view_state().selected_type_only = 0;
    menu_check(main_menu(), C_SELECTED_TYPE, 0);
    view_state().all_windows_shown = 1;
    menu_check(main_menu(), C_ALL_WINDOWS, 1);
    draw_window_outlines(view, 1, -1);
  }
  view_state().arrows_shown = 1;
  menu_check(main_menu(), C_SORT_VIEW, 1);
  if (order_pick(view, 0, 0, 0) == 0) view_state().edit_state = PICKING;
}

/* Note 6: where the button went down to start the drawing, while it is held. */
struct DrawingPress {
  // Screen coordinates, as the mouse steps deliver them.
  int32_t x, y;
  // Set by the press that starts a drawing and cleared by any release or by a second press. The
  // release of a second click therefore can't pass for the end of a drag.
  bool held;
} g_drawing_press = {0, 0, false};

// Each axis is tested on its own. After a press at (100, 100), a release at (104, 104) still
// counts as a click and one at (105, 100) as a drag. Only the 'r' tool can finish this way.
bool dragged_rectangle(int32_t x, int32_t y) {
  constexpr int32_t kDragPixels = 4;
  return view_state().tool == 'r' && g_drawing_press.held &&
         (std::abs(x - g_drawing_press.x) > kDragPixels || std::abs(y - g_drawing_press.y) > kDragPixels);
}

void mouse_left_down(PageView *view, int32_t x, int32_t y, int shift, int control, int alt) {
  const int32_t ix = screen_to_image_x(x), iy = screen_to_image_y(y);
  int &state = view_state().edit_state;
  // Tested before the tool, so a waiting paste can be placed while a drawing tool is active. A
  // refused start drops the paste.
  if (state == PASTE_WAITING) {
    state = paste_place(view, 0, x, y) == 0 ? PASTING : IDLE;
    return;
  }
  if (view_state().tool == 'n') {
    if (state == PICKING) {
      if (order_pick(view, 1, ix, iy) == 1) state = IDLE;
      return;
    }
    // From here the order decides who gets the click. Each call answers 0 when it has taken it,
    // and only then are the later ones skipped. Alt over no window falls through to the ordinary
    // handling.
    if (alt && show_window_info(view, ix, iy, 1) == 0) return;
    if (window_resize(view, 0, x, y) == 0) {
      state = RESIZING;
      return;
    }
    if (select_by_click(view, ix, iy, shift, control) == 0) return;
    if (windows_move(view, 0, x, y) == 0) {
      state = MOVING;
    } else {
      // Nobody took the click, so it clears the selection.
      draw_selection(view, -1, 0);
    }
    return;
  }
  if (state == IDLE) {
    // The press is remembered only when the trace really started, so a refused start leaves the
    // state idle and no drag to finish.
    if (layout_window_from_trace(view, TRACE_START, x, y) == 0) {
      state = DRAWING;
      g_drawing_press = {x, y, true};
    }
  } else if (state == DRAWING) {
    // This is a later click of the same drawing, so its release must not be measured against the
    // first press.
    g_drawing_press.held = false;
    if (view_state().tool == 'r') {
      layout_window_from_trace(view, TRACE_FINISH, x, y);
      // A rectangle is complete with its second corner. Other drawings go on corner by corner
      // until the trace answers with a negative value.
      state = IDLE;
    } else if (layout_window_from_trace(view, TRACE_CORNER, x, y) < 0) {
      state = IDLE;
    }
  }
}

// The three kinds of drag share their step numbers: 0 begins, 1 follows the pointer, 2 ends. Step
// 0 is sent by mouse_left_down, not from here.
intptr_t drag_step(PageView *view, int32_t step, int32_t x, int32_t y) {
  switch (view_state().edit_state) {
    case RESIZING: return window_resize(view, step, x, y);
    case MOVING: return windows_move(view, step, x, y);
    case PASTING: return paste_place(view, step, x, y);
    default: return 0;
  }
}

void page_opened(PageView *view) {
  quillora::shell::page_view_scroll_to_view(0, 0);
  // zoom_x is eight times the reduction: 8 is actual size and 16 is half. A page already shown at
  // half size or larger gains nothing from the 50 % item.
  menu_grey(C_ZOOM_50, view_state().zoom_x <= 16);
  // Size of the page at one bit per pixel, each row rounded up to whole bytes. 2550 by 3300 pixels
  // give 319 * 3300 = 1,052,700 bytes, so 200 % stays available. The 64-bit product can't overflow
  // for large pages.
  const int64_t bytes = (static_cast<int64_t>(view_state().image_width) + 7) / 8 * view_state().image_height;
  menu_grey(C_ZOOM_200, !(bytes < 1250000 && view_state().image_width < 8192));
  draw_highlight(view, 1, -1);
  // Without a buffer the page still opens. update_edit_menu finds the null pointer and greys Copy
  // and Paste.
  if (layout_copy_buffer_alloc() != 0) {
    view_message(view, 1, MSG_NO_COPY_BUFFER);
    return;
  }
  clear_copy_buffer();
}

// The palette is split into thirds by integer division: for a width of 100, x up to 32 gives 'r',
// 33 to 65 'p' and the rest 'n'. A waiting paste survives the change of tool because only a
// drawing or a pick is ended.
void palette_click(PageView *view, int32_t x) {
  end_drawing_or_pick(view);
  draw_selection(view, -1, 0);
  const int32_t width = static_cast<int32_t>(PALETTE_WIDTH);
  view_state().tool = x < width / 3 ? 'r' : (x < 2 * width / 3 ? 'p' : 'n');
  set_view_cursor(view_state().tool);
}

void type_chosen(PageView *view, int32_t entry) {
  if (entry == g_list.current) return;
  // With the filter on, the outlines on screen belong to the old type and must go before
  // current_type changes.
  if (view_state().selected_type_only) {
    draw_selection(view, -1, 0);
    draw_window_outlines(view, 0, -1);
  }
  // The entry set may differ from the one clicked: a type below its minimum takes precedence.
  set_current_entry(type_list_check(view, entry));
  press_current_button();
  if (view_state().selected_type_only) draw_window_outlines(view, 1, -1);
}

void save_layout(PageView *view) {
  view_finish_pending();
  char name[VIEW_LAYOUT_NAME];
  // A cancelled dialog leaves the undo snapshot in place; past this point it is given up.
  if (!layout_file_name_dialog(name, sizeof name, 1)) return;
  if (wdw_write(name) != 0) view_message(view, 1, MSG_SAVE_FAILED);
  layout_snapshot_free();
  menu_grey(C_UNDO, true);
}

}  // namespace

/* ---- type list (note 5) ----------------------------------------------------------------------- */

extern "C" int32_t type_list_check(PageView *view, int32_t wanted) {
  // A short type overrides the wanted entry. The message appears only when the two differ, so
  // choosing the short type itself is silent. When nothing is short, an entry out of range keeps
  // the current one.
  const int32_t e = short_entry();
  if (e >= 0) {
    if (e != wanted) {
      const WindowType &t = type_of(g_list.types[e]);
      view_message(view, 1, MSG_TYPE_SHORT, static_cast<int>(t.min_count), t.display_name);
    }
    return e;
  }
  return wanted >= 0 && wanted < g_list.length ? wanted : g_list.current;
}

extern "C" int32_t type_list_enforce(PageView *view) {
  if (short_entry() < 0) return -1;
  // -1 matches no entry, so the message is always shown here. If a deletion leaves one window of a
  // type that needs two, that type becomes the current one and the user is told.
  const int32_t e = type_list_check(view, -1);
  set_current_entry(e);
  press_current_button();
  if (view_state().selected_type_only) {
    draw_window_outlines(view, 0, -1);
    draw_window_outlines(view, 1, -1);
  }
  return e;
}

// Runs whenever the layout or its types have been replaced, since texts, counts and the current
// entry all come from them. Without a type block the list stays empty and the menu is left as it
// was.
extern "C" void shell_view_reset(void) {
  PageView *view = the_view();
  g_list.length = 0;
  if (document_state().zone_set.block == nullptr) return;
  for (int32_t t = 0; t < type_count(); ++t) {
    if (type_of(t).reserved1 != 0) continue;  // the hidden byte: not offered for drawing
    g_list.types[g_list.length] = t;
    // The text is written at index length before length grows, so the entry is complete when it
    // joins the list.
    list_text(g_list.length);
    ++g_list.length;
  }
  set_current_entry(type_list_check(view, 0));
  press_current_button();
  const Layout *l = layout();
  const bool any = l != nullptr && l->window_count > 0;
  // These are starting states that ignore snapshot and buffer. When the reset happens inside a
  // command, update_edit_menu then sets them from the real ones.
  menu_grey(C_UNDO, true);
  menu_grey(C_CUT, true);
  menu_grey(C_COPY, true);
  menu_grey(C_PASTE, true);
  menu_grey(C_CLEAR, !any);
  menu_grey(C_SELECT_ALL, !(any && view_state().tool == 'n'));
  update_ocr_commands(toolbar_active() ? 1 : 0);  // greyed while a recognition runs
}

// The pointer leads into the list itself, so its text changes when list_text rewrites the entry.
// An entry out of range gives an empty string.
extern "C" const char *type_list_text(int32_t entry) {
  return entry >= 0 && entry < g_list.length ? g_list.texts[entry] : "";
}
extern "C" int32_t type_list_length(void) { return g_list.length; }
extern "C" int32_t type_list_current(void) { return g_list.current; }
extern "C" int32_t type_list_type(int32_t entry) {
  return entry >= 0 && entry < g_list.length ? g_list.types[entry] : -1;
}
extern "C" int view_palette_button(void) {
  // Entries without a drawing button are shown by the select button.
  return g_list.current < 3 ? kPaletteButtons[g_list.current] : PALETTE_BUTTON_SELECT;
}

// The caption passed in is ignored: the text is made again from the layout's count. A hidden type
// matches no entry and changes nothing.
extern "C" void view_set_zone_tool(int32_t type, const char *) {
  for (int32_t e = 0; e < g_list.length; ++e) {
    if (g_list.types[e] == type) list_text(e);
  }
}

// The index is stored unchecked. The commands that use it compare it with window_count at that
// moment, because windows may have gone since the menu opened.
extern "C" void view_set_context_window(int32_t window) { g_context_window = window; }

/* ---- edits ------------------------------------------------------------------------------------ */

extern "C" int32_t undo_restore(PageView *view) {
  Layout *l = layout();
  if (l == nullptr || document_state().zone_set.snapshot == nullptr) return -1;
  for (int32_t i = 0; i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    // Engine zones must be released while the windows still hold their numbers, before layout_undo
    // replaces the windows. The -1 marks a window as having none, so it isn't released twice.
    if (l->windows[i].engine_zone >= 0) zone_engine_release(l->windows[i].engine_zone);
    l->windows[i].engine_zone = -1;
  }
  page_mark_zones_edited();
  const int32_t answer = layout_undo(view);
  for (int32_t e = 0; e < g_list.length && e < 3; ++e) list_text(e);
  return answer;
}

extern "C" int32_t change_window_type(PageView *view, int command) {
  Layout *l = layout();
  const int32_t context = g_context_window;
  if (l == nullptr || context < 0 || context >= l->window_count) return -1;
  // Guards the index into classes below: 5856 to 5858 become 0 to 2, so 5857 picks
  // ZONE_CLASS_GRAPHIC.
  if (command < C_TYPE_TEXT || command > C_TYPE_TABLE) {
    g_context_window = -1;
    return -2;
  }
  const int32_t classes[3] = {ZONE_CLASS_TEXT, ZONE_CLASS_GRAPHIC, ZONE_CLASS_TABLE};
  const int32_t type = find_zone_class(classes[command - C_TYPE_TEXT]);
  g_context_window = -1;
  if (type < 0) return -1;
  // Taken before the first change, so that Undo brings back the old types.
  layout_snapshot(view);
  // The window under the menu joins the selection, and the loop then treats it like the others.
  l->windows[context].flags |= WINDOW_SELECTED;
  bool changed = false;
  for (int32_t i = 0; i < l->window_count; ++i) {
    LayoutWindow &w = l->windows[i];
    // A window already of the wanted type keeps its engine zone, and if all are, the page isn't
    // marked as edited.
    if (!(w.flags & WINDOW_SELECTED) || w.type == type) continue;
    if (w.engine_zone >= 0) zone_engine_release(w.engine_zone);
    w.engine_zone = -1;
    layout_set_window_type(view, i, type);
    draw_selection(view, i, 0);
    changed = true;
  }
  if (changed) {
    page_mark_zones_edited();
    view_invalidate();
  }
  return 0;
}

extern "C" int32_t select_small_windows(PageView *view) {
  Layout *l = layout();
  // Half a centimetre in pixels, resolution being in dots per inch: 300 * 0.5 / 2.54 is 59.06, cut
  // to 59. A side of 58 is small, one of 59 is not. A resolution of 5 or less gives 0 and selects
  // nothing.
  const int32_t limit = static_cast<int32_t>(static_cast<float>(view_state().resolution) * 0.5f / 2.54f);
  if (l == nullptr || limit < 1) return 0;
  auto small = [&](int32_t i) {
    int32_t left, top, right, bottom;
    if (zone_bounds(i, &left, &top, &right, &bottom) != 0) return false;
    // One short side is enough, so a long thin line counts as small too.
    return right - left < limit || bottom - top < limit;
  };
  bool any = false;
  // A first pass only looks, so that a page without small windows keeps its present selection.
  for (int32_t i = 0; i < l->window_count && !any; ++i) any = small(i);
  if (!any) return 0;
  draw_selection(view, -1, 0);
  for (int32_t i = 0; i < l->window_count; ++i) {
    if (small(i)) l->windows[i].flags |= WINDOW_SELECTED;
  }
  view_invalidate();
  return 1;
}

extern "C" int32_t layout_load_file(PageView *view, const char *file_name) {
  view_finish_pending();
  erase_marks(view);
  int32_t answer = 0;
  if (file_name == nullptr || read_layout_file(file_name) != 0) {
    view_message(view, 1, VIEW_MSG_BAD_LAYOUT_FILE);
    // No early return: the marks are already erased, so after a failed read the list, the marks
    // and the buffer still have to be brought up to date below.
    answer = -1;
  }
  view_reset();
  clamp_layout_to_image(view);
  draw_marks(view);
  clear_copy_buffer();
  return answer;
}

extern "C" void zoom_centre_on(int32_t, int32_t, char old_mode, char new_mode, int32_t *scroll_x,
                               int32_t *scroll_y) {
  // A full copy, not a reference. set_zoom_mode works on the shared view state, which is borrowed
  // for the calculation and put back at the end, so callers see only the two offsets.
  const ViewState saved = view_state();
  set_zoom_mode(old_mode);
  const int32_t ix = screen_to_image_x(view_state().scroll_x + view_state().client_width / 2);
  const int32_t iy = screen_to_image_y(view_state().scroll_y + view_state().client_height / 2);
  set_zoom_mode(new_mode);
  // With a client 600 wide, no margins and scroll 700 at actual size, the centre is image x 1000;
  // at 50 % it lies at screen x 500, giving the offset 200.
  if (scroll_x != nullptr) *scroll_x = std::max(image_to_screen_x(ix) - view_state().client_width / 2, 0);
  if (scroll_y != nullptr) *scroll_y = std::max(image_to_screen_y(iy) - view_state().client_height / 2, 0);
  view_state() = saved;
}

/* ---- pending edits ------------------------------------------------------------------------------ */

extern "C" void shell_view_finish_pending(void) {
  PageView *view = the_view();
  end_drawing_or_pick(view);
  // Nothing has been placed while a paste waits, so dropping the state is enough.
  if (view_state().edit_state == PASTE_WAITING) view_state().edit_state = IDLE;
}

// A pure toggle: two calls restore the screen, and in states other than drawing or pasting it does
// nothing. Step 3 is paste_place's own, outside the three shared drag steps.
extern "C" void view_toggle_rubber_band(void) {
  PageView *view = the_view();
  if (view_state().edit_state == DRAWING) layout_window_from_trace(view, TRACE_TOGGLE, 0, 0);
  if (view_state().edit_state == PASTING) paste_place(view, 3, 0, 0);
}

/* ---- the handler (notes 1 to 4) ------------------------------------------------------------------ */

extern "C" intptr_t view_command(void *handle, int command, int entry, int32_t x, int32_t y, int shift,
                                 int control, int alt, const char *file_name) {
  PageView *view = handle != nullptr ? static_cast<PageView *>(handle) : the_view();
  if (current_layout() == nullptr) reset_zones();
  Layout *l = layout();
  if (l == nullptr) return -1;
  intptr_t answer = 0;
  // A reference to the shared state, so the cases below see at once what view_finish_pending or a
  // helper has changed.
  int &state = view_state().edit_state;
  switch (command) {
    case C_UNDO:
      view_finish_pending();
      // The order matters: old marks off, layout restored, list and menu rebuilt from it, then the
      // new marks drawn.
      erase_marks(view);
      undo_restore(view);
      view_reset();
      draw_marks(view);
      view_invalidate();
      break;
    case C_CLEAR:
      view_finish_pending();
      layout_delete_selected(view, 0);
      type_list_enforce(view);
      view_invalidate();
      break;
    case C_CUT:
      view_finish_pending();
      // The copy must precede the deletion, which removes the selected windows.
      layout_copy_to_buffer(view, 0, 0);
      layout_delete_selected(view, 0);
      type_list_enforce(view);
      view_invalidate();
      break;
    case C_COPY:
      view_finish_pending();
      layout_copy_to_buffer(view, 0, 1);
      break;
    case C_PASTE: paste(view); break;
    case C_SELECT_ALL:
      view_finish_pending();
      draw_selection(view, -1, 0);
      draw_selection(view, -1, 1);
      break;
    case C_GET_LAYOUT: {
      view_finish_pending();
      char name[VIEW_LAYOUT_NAME];
      if (!layout_file_name_dialog(name, sizeof name, 0)) {
        answer = -1;
        break;
      }
      snprintf(view_state().layout_name, sizeof view_state().layout_name, "%s", name);
      layout_load_file(view, name);
      break;
    }
    case C_RESET_LAYOUT:
      view_finish_pending();
      view_state().layout_name[0] = '\0';
      erase_marks(view);
      reset_zones();
      view_reset();
      draw_marks(view);
      clear_copy_buffer();
      break;
    case C_LOAD_LAYOUT_FILE: answer = layout_load_file(view, file_name); break;
    case C_ZOOM_200: case C_ZOOM_WINDOW: case C_ZOOM_50: case C_ZOOM_ACTUAL: case C_ZOOM_WIDTH:
      menu_zoom(view, command);
      break;
    case C_KEY_50: case C_KEY_ACTUAL: case C_KEY_200: key_zoom(command, x, y, true); break;
    case C_KEY_WINDOW: case C_KEY_WIDTH: key_zoom(command, x, y, false); break;
    case C_ALL_WINDOWS: show_windows_switch(view, true); break;
    case C_SELECTED_TYPE: show_windows_switch(view, false); break;
    case C_SORT: sort(view); break;
    case C_SORT_RESET:
      if (state == PICKING) draw_selection(view, -1, 0);
      view_finish_pending();
      draw_selection(view, -1, 0);
      layout_clear_highlights(view);
      break;
    case C_SORT_VIEW:
      view_finish_pending();
      if (view_state().all_windows_shown) {
        draw_selection(view, -1, 0);
        view_state().arrows_shown = !view_state().arrows_shown;
        menu_check(main_menu(), C_SORT_VIEW, view_state().arrows_shown);
        draw_highlight(view, view_state().arrows_shown ? 1 : 0, -1);
      }
      break;
    case C_SMALL_WINDOWS:
      view_finish_pending();
      if (select_small_windows(view)) {
        layout_delete_selected(view, 0);
        type_list_enforce(view);
        view_invalidate();
      }
      break;
    case C_CLOSE_ASK:
      view_finish_pending();
      // While a type is below its minimum the close is refused with -1 and that type made current.
      // Otherwise control falls into C_CLOSE, which makes no such test of its own.
      if (short_entry() >= 0) {
        type_list_enforce(view);
        answer = -1;
        break;
      }
      [[fallthrough]];
    case C_CLOSE:
      view_finish_pending();
      // Marks are erased while layout and view still exist; the calls after it take them down.
      erase_marks(view);
      layout_snapshot_free();
      zone_editor_reset();
      coordinates_close();
      view_destroy_windows();
      break;
    case C_SAVE_LAYOUT: save_layout(view); break;
    case C_TURN_90: case C_TURN_90 + 1: case C_TURN_270:
      // Codes 5712, 5713 and 5714 give 9000, 18000 and 27000, a quarter turn for each step.
      if (raster_is_valid(document_state().working_raster)) page_rotate(9000 * (command - C_TURN_90 + 1), 1);
      break;
    case C_TYPE_TEXT: case C_TYPE_TEXT + 1: case C_TYPE_TABLE:
      view_finish_pending();
      change_window_type(view, command);
      type_list_enforce(view);
      view_invalidate();
      break;
    case C_DELETE_WINDOW:
      view_finish_pending();
      // Checked after finishing pending work, which can add or delete windows. The window under
      // the menu is deleted together with whatever else is selected.
      if (g_context_window >= 0 && g_context_window < l->window_count) {
        l->windows[g_context_window].flags |= WINDOW_SELECTED;
      }
      g_context_window = -1;
      layout_delete_selected(view, 0);
      type_list_enforce(view);
      view_invalidate();
      break;
    case C_LEFT_UP:
      view_note_mouse(x, y);
      // Has to come before held is cleared, as the test needs it. A release near the press leaves
      // the drawing open for its second click.
      if (state == DRAWING && dragged_rectangle(x, y)) {  // note 6
        layout_window_from_trace(view, TRACE_FINISH, x, y);
        state = IDLE;
      }
      g_drawing_press.held = false;
      if (state == RESIZING || state == MOVING || state == PASTING) {
        drag_step(view, 2, x, y);
        state = IDLE;
      }
      view_invalidate();
      break;
    case C_DRAG:
      view_note_mouse(x, y);
      if (state == DRAWING) return layout_window_from_trace(view, TRACE_DRAG, x, y);  // note 6
      return drag_step(view, 1, x, y);
    case C_MOVE:
      view_note_mouse(x, y);
      if (state == DRAWING) return layout_window_from_trace(view, TRACE_DRAG, x, y);
      if (state == RESIZING || state == MOVING || state == PASTING) {
        answer = drag_step(view, 2, x, y);
        state = IDLE;
      }
      return answer;
    case C_RIGHT_DOUBLE:
      view_note_mouse(x, y);
      // When idle, this switches between the whole page and actual size around the pointer; during
      // a drawing it finishes it. Other states ignore it.
      if (state == IDLE) {
        if (view_state().zoom_mode == 'w') {
          key_zoom(C_KEY_ACTUAL, x, y, true);
        } else {
          check_zoom_items('w');
          quillora::shell::page_view_zoom('w');
        }
      } else if (state == DRAWING) {
        layout_window_from_trace(view, TRACE_FINISH, x, y);
        state = IDLE;
      }
      break;
    case C_LEFT_DOWN:
      view_note_mouse(x, y);
      mouse_left_down(view, x, y, shift, control, alt);
      break;
    case C_PAGE_OPENED: page_opened(view); break;
    case C_PALETTE_CLICK: palette_click(view, x); break;
    case C_TYPE_CHOSEN: type_chosen(view, entry); break;
    default: return -1;
  }
  // After a close the layout's state has been taken down, so the menu is not derived from it; a
  // refused close changes no selection either.
  if (command != C_CLOSE && command != C_CLOSE_ASK) update_edit_menu();
  return answer;
}
