/*
 * toolbar.h: the tool bar, a column of large picture buttons along the main window's left edge.
 *
 * Built from its table of rows (layout rows move the pen, button rows make buttons);
 * driven from outside by toolbar_set_state, toolbar_update and the active flag.
 *
 *   ToolBarButton          one row of the table (state and hover change at run time)
 *   toolbar_row, toolbar_row_count   a row of the table (index below the count), the count
 *   create_toolbar         the tool bar as a hidden child of the main window; NULL without one
 *   destroy_toolbar        remove it (its button states stay in the table)
 *   toolbar_exists         non-zero while there is a tool bar
 *   toolbar_set_state      TOOLBAR_SET_STATE: a button's state by command number; 0 when there
 *                          is no tool bar or no such button, else 1
 *   toolbar_update         bring the buttons in line with the settings
 *   set_toolbar_active, toolbar_active   clicks and hover frames only while active
 *   toolbar_label, toolbar_tip           a button's label and tool tip text
 *   toolbar_widget         the tool bar's widget (NULL without one)
 */
#ifndef QUILLORA_APP_SHELL_BARS_TOOLBAR_H
#define QUILLORA_APP_SHELL_BARS_TOOLBAR_H

#include <stddef.h>
#include <stdint.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { BUTTON_DOWN = 1, BUTTON_UP = 2, BUTTON_DISABLED = 3 };
enum {
  TB_LAYOUT_ROW = 0x8000,
  TB_FLAT = 0x20,
  TB_CAN_DISABLE = 0x10,
  TB_TOGGLE = 0x04,
  TB_PUSH = 0x02,
  TB_LAYOUT_MOVE = 9,   /* pen to (X, Y) */
  TB_LAYOUT_DOWN = 8,   /* pen x to X, down by Y */
  TOOLBAR_SET_STATE = 0x0400 + 4,
  TOOLBAR_MOUSE_ENTER = 0x0400 + 7,
  TOOLBAR_MOUSE_LEAVE = 0x0400 + 8,
  TOOLBAR_TIP_CAPACITY = 200
};

typedef struct ToolBarButton {
  const char *normal_bitmap;
  const char *alternate_bitmap;
  uint16_t flags;
  int32_t command; /* layout row: the layout code */
  int32_t state;   /* layout row: X */
  int32_t group;   /* layout row: Y */
  int32_t hover;
} ToolBarButton;

void *create_toolbar(PlatformWindow *main_window);
void destroy_toolbar(void);
int toolbar_exists(void);
int toolbar_set_state(int command, int state);
void toolbar_update(void);
void set_toolbar_active(int flag);
int toolbar_active(void);
/* The texts into buffer (cut to capacity - 1); the buffer. */
char *toolbar_label(int command, char *buffer, size_t capacity);
char *toolbar_tip(int command, char *buffer, size_t capacity);

#ifdef __cplusplus
}

ToolBarButton &toolbar_row(size_t index);
size_t toolbar_row_count();

class QWidget;
namespace quillora::shell {
QWidget *toolbar_widget();
}
#endif

#endif
