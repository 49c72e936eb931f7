/*
 * tool_palette.cpp: the tool palette and its buttons.
 *
 *   palette_buttons         the table, in order; palette_row, palette_row_count
 *   plan_tool_palette       where the table's buttons go and the room they need (note 1)
 *   ToolPaletteWidget       the palette: its buttons where the plan puts them, its room as
 *                           "WIDE" and "TALL"; a click on its background closes the modeless
 *                           windows
 *   PaletteButtonWidget     one button: picture and frame (note 3), tool tip on request,
 *                           press tracking (palette_button_track, note 2) and the button's
 *                           action (note 4)
 *   palette_set_state       PALETTE_SET_STATE (note 5)
 *   create_tool_palette, destroy_tool_palette, tool_palette_exists, show_tool_palette,
 *   palette_message, palette_bind_zone_tool, palette_tip, enable_tool_palette,
 *   palette_command_hooks, tool_palette_widget
 *
 * Notes
 *  1. A pen (x, y) starts at (0, 0) with the largest right and bottom edges r and b at 0. Layout
 *     rows move it: code 3 to (r, 0), 6 by (X, Y), 7 x by X and y to Y, 8 x to X and y by Y,
 *     9 to (X, Y). A button row places a button of its picture's size plus 2 at the pen; with
 *     flag 0x4000 the pen then moves right by the button's width (r grows to at least x, b to
 *     at least the button's bottom), otherwise down by its height (b grows to at least y, r to
 *     at least the button's right edge); r and b never shrink when a layout row moved the pen
 *     back.
 *     "TALL" is max(b, y) plus three border heights, "WIDE" is r + 5; both are set once.
 *  2. A press is ignored while commands are not accepted (ready_flag 0), and for the select and
 *     drawing buttons refused with the language message when the recognition language allows
 *     no zone editing. A radio button already down ignores the press. Otherwise the button
 *     shows down while the pointer is over it and its old state elsewhere; a release outside
 *     does nothing. A completed click leaves a radio button down, a push button up and turns
 *     a toggle over, then acts (note 4).
 *  3. The alternate picture is used, when the row has one, for a button that can be disabled
 *     in state 3 and for any other button in state 1. The picture sits at offset 0 for flat or
 *     disabled buttons, 2 down and 1 up; unless flat a frame is drawn: top and left white when
 *     up and grey when down, bottom and right the other way round, and for a button up one
 *     more grey line inside the bottom and right edges.
 *  4. Select asks the zone editor for tool 'n' (a click at x 178 of the 180-pixel-wide tool
 *     choice, 5886); a drawing button for tool 'r' (x 1) and then its type-list entry (5887
 *     with entry 0, 1 or 2), never for the polygon tool; the turns are the zone editor's 5712
 *     (right), 5713 (upside down) and 5714 (left). A zoom button presses itself and sends its
 *     command to the main window, as do analysis and deskewing. A radio button then releases
 *     the other buttons of its group that are down.
 *  5. PALETTE_SET_STATE stores the state, enables a button that can be disabled unless the
 *     state is 3, repaints it and, for a radio button, releases the other buttons of its group
 *     that are down (never a button numbered 5406).
 */
#include "app/shell/view/tool_palette.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cassert>
#include <string>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include "app/document/settings/settings.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/shell/bars/bar_button.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_state.h"
#include "app/shell/pictures.h"
#include "app/shell/shell.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/view_commands.h"

namespace {

PaletteButton palette_buttons[] = {
    {nullptr, nullptr, PL_LAYOUT_ROW, PL_LAYOUT_MOVE, 5, 15, 0},
    {"arrow", nullptr, 0x11, PL_SELECT, BUTTON_UP, 1, 0},
    {"texttool", nullptr, 0x11, PL_DRAW_TEXT, BUTTON_UP, 1, 0},
    {"graptool", nullptr, 0x11, PL_DRAW_GRAPHIC, BUTTON_UP, 1, 0},
    {"tabltool", nullptr, 0x11, PL_DRAW_TABLE, BUTTON_UP, 1, 0},
    {nullptr, nullptr, PL_LAYOUT_ROW, PL_LAYOUT_DOWN, 5, 10, 0},
    {"doblocks", nullptr, 0x02, PL_ANALYSE, BUTTON_UP, 1, 0},
    {"dodeskew", nullptr, 0x02, PL_DESKEW, BUTTON_UP, 1, 0},
    {nullptr, nullptr, PL_LAYOUT_ROW, PL_LAYOUT_DOWN, 5, 10, 0},
    {"v_fit", nullptr, 0x02, 5649, BUTTON_UP, 1, 0},
    {"v_width", nullptr, 0x02, 5652, BUTTON_UP, 1, 0},
    {"v_100", nullptr, 0x02, 5651, BUTTON_UP, 1, 0},
    {nullptr, nullptr, PL_LAYOUT_ROW, PL_LAYOUT_DOWN, 5, 10, 0},
    {"rot270", nullptr, 0x12, PL_ROTATE_LEFT, BUTTON_UP, 1, 0},
    {"rot90", nullptr, 0x12, PL_ROTATE_RIGHT, BUTTON_UP, 1, 0},
    {"rot180", nullptr, 0x12, PL_UPSIDE_DOWN, BUTTON_UP, 1, 0},
};
constexpr size_t palette_button_count = sizeof palette_buttons / sizeof palette_buttons[0];

}  // namespace

PaletteButton &palette_row(size_t index) {
  assert(index < palette_button_count);
  return palette_buttons[index];
}

size_t palette_row_count() { return palette_button_count; }

namespace quillora::shell {

namespace {

enum {
  CMD_ZOOM_WINDOW = 5649, CMD_ZOOM_ACTUAL = 5651, CMD_ZOOM_WIDTH = 5652,
  CMD_TOOL_CHOICE = 5886, CMD_TYPE_CHOSEN = 5887, CMD_TURN_RIGHT = 5712,
  CMD_TURN_UPSIDE_DOWN = 5713, CMD_TURN_LEFT = 5714, NEVER_RELEASED = 5406,
  TOOL_CHOICE_SELECT_X = 178, TOOL_CHOICE_RECTANGLE_X = 1, ZONE_TOOLS = 3,
  TEXT_SELECT_WINDOW = 5888 + 228, TEXT_DRAW_TEXT = 6400 + 112, TEXT_DRAW_GRAPHIC = 6400 + 113,
  TEXT_DRAW_TABLE = 6400 + 114, TEXT_ROTATE_RIGHT = 6400 + 75, TEXT_UPSIDE_DOWN = 6400 + 76,
  TEXT_ROTATE_LEFT = 6400 + 74, TEXT_ANALYSE = 6400 + 37, TEXT_DESKEW = 6400 + 254
};

class ToolPaletteWidget;
ToolPaletteWidget *g_palette = nullptr;
PaletteViewCommand g_view_command = nullptr;
PaletteMainCommand g_main_command = nullptr;
std::string g_counts[ZONE_TOOLS];

std::string text(int id) { return dialogs::text_of(static_cast<unsigned>(id)); }

std::string without_first_ampersand(std::string t) {
  const size_t amp = t.find('&');
  if (amp != std::string::npos) t.erase(amp, 1);
  return t;
}

int zone_tool_entry(int command) {
  switch (command) {
    case PL_DRAW_TEXT: return 0;
    case PL_DRAW_GRAPHIC: return 1;
    case PL_DRAW_TABLE: return 2;
    default: return -1;
  }
}

std::string tip_of(int command) {
  switch (command) {
    case CMD_ZOOM_WINDOW:
    case CMD_ZOOM_ACTUAL:
    case CMD_ZOOM_WIDTH: {
      char item[256];
      if (menu_item_plain_text(main_menu(), command, item, sizeof item) == nullptr) return "";
      return without_first_ampersand(item);
    }
    case PL_SELECT: return text(TEXT_SELECT_WINDOW);
    case PL_DRAW_TEXT: return text(TEXT_DRAW_TEXT) + ": " + g_counts[0];
    case PL_DRAW_GRAPHIC: return text(TEXT_DRAW_GRAPHIC) + ": " + g_counts[1];
    case PL_DRAW_TABLE: return text(TEXT_DRAW_TABLE) + ": " + g_counts[2];
    case PL_ROTATE_RIGHT: return without_first_ampersand(text(TEXT_ROTATE_RIGHT));
    case PL_UPSIDE_DOWN: return without_first_ampersand(text(TEXT_UPSIDE_DOWN));
    case PL_ROTATE_LEFT: return without_first_ampersand(text(TEXT_ROTATE_LEFT));
    case PL_ANALYSE: return text(TEXT_ANALYSE);
    case PL_DESKEW: return text(TEXT_DESKEW);
    default: return "";
  }
}

const char *picture_of(const PaletteButton &b) {
  const bool alternate = (b.flags & PL_CAN_DISABLE) ? b.state == BUTTON_DISABLED : b.state == BUTTON_DOWN;
  return alternate && b.alternate_bitmap != nullptr ? b.alternate_bitmap : b.normal_bitmap;
}

intptr_t call_view(int command, int entry, int32_t x) {
  PaletteViewCommand f = g_view_command != nullptr ? g_view_command : view_command;
  return f(current_page_view(), command, entry, x, 0, 0, 0, 0, nullptr);
}

// A command sent to the main window, which hands it to the page view.
intptr_t send_to_main_window(int command) {
  return g_main_command != nullptr ? g_main_command(command, -1) : route_command(command, -1);
}

void repaint_button(int command);

/* Note 5, last part: the other down buttons of a radio button's group go up. */
void release_group_except(const PaletteButton *pressed) {
  for (size_t i = 0; i < palette_button_count; ++i) {
    PaletteButton &b = palette_buttons[i];
    if ((b.flags & PL_LAYOUT_ROW) || &b == pressed || b.group != pressed->group) continue;
    if (b.command == NEVER_RELEASED || b.state != BUTTON_DOWN) continue;
    b.state = BUTTON_UP;
    repaint_button(b.command);
  }
}

class PaletteButtonWidget : public RowButton {
 public:
  PaletteButtonWidget(QWidget *parent, PaletteButton *row)
      : RowButton(parent, row, QString("palette_button_%1").arg(row->command)) {
    if (row->flags & PL_CAN_DISABLE) setEnabled(row->state != BUTTON_DISABLED);
  }

 protected:
  std::string tip() const override { return tip_of(row_->command); }
  /* Note 3 (palette_button_paint) */
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(192, 192, 192));
    const bool flat = (row_->flags & PL_FLAT) != 0;
    const bool disabled = row_->state == BUTTON_DISABLED;
    const bool down = row_->state == BUTTON_DOWN;
    const int offset = flat || disabled ? 0 : down ? 2 : 1;
    QImage picture = bitmap_resource(picture_of(*row_));
    if (!picture.isNull()) p.drawImage(offset, offset, picture);
    if (!flat) draw_bevel(p, rect(), !down, !down);
  }
  /* Note 2 (palette_button_track): the press */
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton) return;
    if (!run_state().ready_flag) return;
    close_modeless_windows(1);
    if (zone_tool_entry(row_->command) >= 0 || row_->command == PL_SELECT) {
      if (!language_allows_zones()) {
        language_unavailable_box(main_window_platform());
        return;
      }
    }
    if ((row_->flags & PL_RADIO) && row_->state == BUTTON_DOWN) return;
    begin_press();
  }
  /* Note 2: the release */
  void mouseReleaseEvent(QMouseEvent *e) override {
    int old = 0;
    if (!end_press(e, &old)) return;
    if ((row_->flags & PL_CAN_DISABLE) && old == BUTTON_DISABLED) {
      row_->state = old;
      update();
      return;
    }
    if (row_->flags & PL_RADIO) {
      row_->state = BUTTON_DOWN;
    } else if (row_->flags & PL_TOGGLE) {
      row_->state = old == BUTTON_DOWN ? BUTTON_UP : BUTTON_DOWN;
    } else {
      row_->state = BUTTON_UP;
    }
    update();
    act(row_);
  }

 private:
  /* Note 4. The row is the table's; this widget may be gone once a command has run. */
  static void act(PaletteButton *row) {
    const int command = row->command;
    const int entry = zone_tool_entry(command);
    if (command == PL_SELECT) {
      call_view(CMD_TOOL_CHOICE, -1, TOOL_CHOICE_SELECT_X);
    } else if (entry >= 0) {
      call_view(CMD_TOOL_CHOICE, -1, TOOL_CHOICE_RECTANGLE_X);
      call_view(CMD_TYPE_CHOSEN, entry, 0);
    } else if (command == PL_ROTATE_RIGHT || command == PL_UPSIDE_DOWN || command == PL_ROTATE_LEFT) {
      call_view(command == PL_ROTATE_RIGHT ? CMD_TURN_RIGHT : command == PL_UPSIDE_DOWN ? CMD_TURN_UPSIDE_DOWN
                                                                                         : CMD_TURN_LEFT,
                -1, 0);
    } else if (command == CMD_ZOOM_WINDOW || command == CMD_ZOOM_ACTUAL || command == CMD_ZOOM_WIDTH) {
      palette_set_state(command, BUTTON_DOWN);
      send_to_main_window(command);
    } else if (command == PL_ANALYSE || command == PL_DESKEW) {
      send_to_main_window(command);
    }
    if (row->flags & PL_RADIO) release_group_except(row);
  }
};

class ToolPaletteWidget : public BarWindow {
 public:
  explicit ToolPaletteWidget(QWidget *parent) : BarWindow(parent, "PreviewToolClass") {
    setWindowTitle("Tools");
    // A column of buttons is never mirrored, whatever the interface language.
    setLayoutDirection(Qt::LeftToRight);
    build();
  }
  ~ToolPaletteWidget() override {
    if (g_palette == this) g_palette = nullptr;
  }
  PaletteButtonWidget *button(int command) const {
    return findChild<PaletteButtonWidget *>(QString("palette_button_%1").arg(command));
  }

 private:
  void build() {
    for (std::string &count : g_counts) count.clear();
    const PalettePlan plan = plan_tool_palette(palette_buttons, palette_button_count, [](const PaletteButton &row) {
      const QImage picture = bitmap_resource(row.normal_bitmap);
      return picture.isNull() ? QSize(24, 24) : picture.size();
    });
    size_t placed = 0;
    for (size_t i = 0; i < palette_button_count && placed < plan.buttons.size(); ++i) {
      PaletteButton &row = palette_buttons[i];
      if (row.flags & PL_LAYOUT_ROW) continue;
      auto *button = new PaletteButtonWidget(this, &row);
      button->setGeometry(plan.buttons[placed++]);
      button->show();
    }
    if (!property("TALL").isValid()) setProperty("TALL", plan.tall);
    if (!property("WIDE").isValid()) setProperty("WIDE", plan.wide);
  }
};

void repaint_button(int command) {
  if (g_palette == nullptr) return;
  if (PaletteButtonWidget *b = g_palette->button(command)) b->update();
}

}  // namespace

/* Note 1 */
PalettePlan plan_tool_palette(const PaletteButton *rows, size_t count,
                              const std::function<QSize(const PaletteButton &)> &picture_size) {
  PalettePlan plan;
  if (rows == nullptr) return plan;
  int x = 0, y = 0, r = 0, b = 0;
  for (size_t i = 0; i < count; ++i) {
    const PaletteButton &row = rows[i];
    if (row.flags & PL_LAYOUT_ROW) {
      switch (row.command) {
        case PL_LAYOUT_NEXT_COLUMN: x = r, y = 0; break;
        case PL_LAYOUT_MOVE_BY: x += row.state, y += row.group; break;
        case PL_LAYOUT_RIGHT_AT: x += row.state, y = row.group; break;
        case PL_LAYOUT_DOWN: x = row.state, y += row.group; break;
        case PL_LAYOUT_MOVE: x = row.state, y = row.group; break;
        default: break;
      }
      continue;
    }
    const QSize picture = picture_size ? picture_size(row) : QSize();
    const int w = picture.width() + 2, h = picture.height() + 2;
    plan.buttons.emplace_back(x, y, w, h);
    if (row.flags & PL_NEXT_RIGHT) {
      x += w;
      r = std::max(r, x);
      b = std::max(b, y + h);
    } else {
      y += h;
      b = std::max(b, y);
      r = std::max(r, x + w);
    }
  }
  b = std::max(b, y);
  plan.tall = b + 3 * SYSTEM_BORDER;
  plan.wide = r + 5;
  return plan;
}

QWidget *tool_palette_widget() { return g_palette; }

}  // namespace quillora::shell

using namespace quillora::shell;

extern "C" void *create_tool_palette(void) {
  if (g_palette != nullptr) return g_palette;
  QWidget *client = main_client_widget();
  if (client == nullptr) return nullptr;
  set_wait_cursor(1);
  g_palette = new ToolPaletteWidget(client);
  g_palette->setGeometry(0, 0, 200, 100);
  g_palette->hide();
  UiHooks hooks = *ui_hooks();
  hooks.enable_tool_palette = enable_tool_palette;
  ui_install_hooks(&hooks);
  set_wait_cursor(0);
  toolbar_update();
  layout_main_window();
  return g_palette;
}

extern "C" void destroy_tool_palette(void) {
  if (g_palette == nullptr) return;
  delete g_palette;
  g_palette = nullptr;
  UiHooks hooks = *ui_hooks();
  hooks.enable_tool_palette = nullptr;
  ui_install_hooks(&hooks);
}

extern "C" int tool_palette_exists(void) { return g_palette != nullptr ? 1 : 0; }

extern "C" void show_tool_palette(void) {
  if (g_palette == nullptr) return;
  g_palette->setAttribute(Qt::WA_ShowWithoutActivating);
  g_palette->show();
}

/* Note 5 */
extern "C" int palette_set_state(int command, int state) {
  if (g_palette == nullptr) return 0;
  PaletteButtonWidget *button = g_palette->button(command);
  if (button == nullptr) return 0;
  PaletteButton *row = button->row();
  row->state = state;
  if (row->flags & PL_CAN_DISABLE) button->setEnabled(state != BUTTON_DISABLED);
  button->update();
  if (row->flags & PL_RADIO) release_group_except(row);
  return 1;
}

extern "C" intptr_t palette_message(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == PALETTE_SET_STATE) {
    return palette_set_state(static_cast<int>(wparam), static_cast<int>(lparam & 0xFFFF));
  }
  return 0;
}

extern "C" void palette_bind_zone_tool(int entry, const char *list_text) {
  if (entry < 0 || entry >= ZONE_TOOLS) return;
  std::string count;
  if (list_text != nullptr && list_text[0] == '[') {
    for (const char *c = list_text + 1; isdigit(static_cast<unsigned char>(*c)); ++c) count += *c;
  }
  g_counts[entry] = count;
}

extern "C" char *palette_tip(int command, char *buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return buffer;
  snprintf(buffer, capacity, "%s", tip_of(command).c_str());
  return buffer;
}

extern "C" void enable_tool_palette(int enable) {
  if (g_palette != nullptr) g_palette->setEnabled(enable != 0);
}

extern "C" void palette_command_hooks(PaletteViewCommand view, PaletteMainCommand main_window) {
  g_view_command = view;
  g_main_command = main_window;
}
