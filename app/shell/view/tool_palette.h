/*
 * tool_palette.h: the tool palette, a narrow column of small picture buttons along the main
 * window's right edge, made and destroyed with the page view: the zone editor's tools (select,
 * draw a text, graphic or table window), page analysis and deskewing, three zoom modes and
 * three turns of the page.
 *
 * Built from its table of rows (layout rows move the pen, button rows make buttons);
 * driven from outside by one message, PALETTE_SET_STATE.
 *
 *   PaletteButton          one row of the table, as a tool bar row (the state changes at run
 *                          time)
 *   palette_row, palette_row_count   a row of the table (index below the count), the count
 *   create_tool_palette    the palette as a hidden child of the main window (kept when it
 *                          exists); NULL without a main window
 *   destroy_tool_palette   remove it; its "WIDE" and "TALL" go with it
 *   tool_palette_exists    non-zero while there is a palette
 *   show_tool_palette      show it without activating it (command 5472)
 *   palette_message        the palette's messages: PALETTE_SET_STATE (wparam a command number,
 *                          low word of lparam the state; 0 when there is no such button, else
 *                          1), PALETTE_QUERY (0); anything else 0
 *   palette_set_state      PALETTE_SET_STATE by call
 *   palette_bind_zone_tool bind drawing button 6146, 6147 or 6153 (entry 0, 1 or 2) to a type
 *                          list entry: its tool tip ends with the window count, the number in
 *                          brackets at the start of the entry's text ("[3] Text" gives 3)
 *   palette_tip            a button's tool tip text
 *   enable_tool_palette    while a message box is up the palette takes no clicks
 *   palette_command_hooks  the zone editor's command entry and the main window's command
 *                          route the palette calls; a test may put its own in place (NULL:
 *                          view_command, the main window's route)
 *   plan_tool_palette      where a table's buttons go for their pictures' sizes, and the
 *                          palette's "WIDE" and "TALL"
 *   tool_palette_widget    the palette's widget (NULL without one)
 */
#ifndef QUILLORA_APP_SHELL_VIEW_TOOL_PALETTE_H
#define QUILLORA_APP_SHELL_VIEW_TOOL_PALETTE_H

#include <stddef.h>
#include <stdint.h>

#include "app/shell/bars/toolbar.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PALETTE_SET_STATE = 0x0400 + 4,
  PALETTE_QUERY = 0x0400 + 2,
  PALETTE_WIDTH = 180, /* the width the zone editor's tool choice (5886) divides in three */
  PL_LAYOUT_ROW = 0x8000,
  PL_NEXT_RIGHT = 0x4000,
  PL_CAN_DISABLE = 0x0010,
  PL_FLAT = 0x0008,
  PL_TOGGLE = 0x0004,
  PL_PUSH = 0x0002,
  PL_RADIO = 0x0001,
  PL_LAYOUT_NEXT_COLUMN = 3, /* pen to (right edge, 0) */
  PL_LAYOUT_MOVE_BY = 6,     /* pen by (X, Y) */
  PL_LAYOUT_RIGHT_AT = 7,    /* pen x by X, y to Y */
  PL_LAYOUT_DOWN = 8,        /* pen x to X, y by Y */
  PL_LAYOUT_MOVE = 9,        /* pen to (X, Y) */
  PALETTE_TIP_CAPACITY = 200
};

/* The palette's own commands. */
enum {
  PL_SELECT = 6145,
  PL_DRAW_TEXT = 6146,
  PL_DRAW_GRAPHIC = 6147,
  PL_ROTATE_RIGHT = 6148,
  PL_UPSIDE_DOWN = 6149,
  PL_ROTATE_LEFT = 6150,
  PL_ANALYSE = 6151,
  PL_DRAW_TABLE = 6153,
  PL_DESKEW = 6180
};

/* A row has the tool bar's layout (layout rows: the layout code, X and Y in place of command,
 * state and group); a palette button has no hover frame, its hover stays 0. */
typedef ToolBarButton PaletteButton;

void *create_tool_palette(void);
void destroy_tool_palette(void);
int tool_palette_exists(void);
void show_tool_palette(void);
intptr_t palette_message(uint32_t message, uintptr_t wparam, intptr_t lparam);
int palette_set_state(int command, int state);
void palette_bind_zone_tool(int entry, const char *list_text);
char *palette_tip(int command, char *buffer, size_t capacity);
void enable_tool_palette(int enable);

typedef intptr_t (*PaletteViewCommand)(void *view, int command, int entry, int32_t x, int32_t y,
                                       int shift, int control, int alt, const char *file_name);
typedef intptr_t (*PaletteMainCommand)(int command, intptr_t lparam);
void palette_command_hooks(PaletteViewCommand view, PaletteMainCommand main_window);

#ifdef __cplusplus
}

#include <functional>
#include <vector>

#include <QRect>
#include <QSize>

PaletteButton &palette_row(size_t index);
size_t palette_row_count();

class QWidget;
namespace quillora::shell {
struct PalettePlan {
  std::vector<QRect> buttons; /* one per button row, in table order */
  int wide = 0, tall = 0;
};
PalettePlan plan_tool_palette(const PaletteButton *rows, size_t count,
                              const std::function<QSize(const PaletteButton &)> &picture_size);
QWidget *tool_palette_widget();
}  // namespace quillora::shell
#endif

#endif
