/*
 * zone_editor.cpp: finding, selecting, picking and dragging the windows of the current page.
 *
 *   find_window_near, find_selected_handle, count_selected, window_pick_distance   note 1
 *   select_by_click         note 2
 *   order_pick              note 3
 *   show_window_info        note 4
 *   coordinates_show, coordinates_close, view_capture, set_view_cursor
 *   window_resize           note 5
 *   windows_move            note 6
 *   paste_place             note 7
 *   clamp_layout_to_image   note 8
 *
 * Notes
 *  1. A window is found by containing the point (the first in layout order wins), else by the
 *     perpendicular distance to the nearest side whose extent, widened by the distance, spans
 *     the point; the pick distance is 10 screen pixels in image pixels on the axis that gives
 *     more. Handles are hit within 8 screen pixels on each axis, vertices before side middles.
 *  2. A click on an already selected window without Shift or Control leaves the selection for a
 *     move (-2). Control grows the selection: the enclosing windows that contain the clicked one
 *     when its type must lie inside another type, then every window lying inside it.
 *  3. The pick selects every sortable window of a kind; each click gives the next reading order
 *     to the selected window under the pointer. Abandoning deletes the windows not yet picked
 *     (the deletion takes the undo snapshot, so Undo brings them back).
 *  4. The information box continues its lines under the first ':' of its text, so the values
 *     stand in one column.
 *  5. Resizing moves one handle: vertex k takes the pointer (for odd k, c(k) is y and c(k+1) x;
 *     for even k, c(k) is x and c(k+1) y); the middle of side k moves the side's line c(k+1).
 *     At the end the outline is compacted and oriented, same-type windows it now overlaps are
 *     merged into it and those it covers deleted; the type rules decide, and a refusal brings
 *     back the layout of the start (or the handle, when nothing else changed).
 *  6. Moving shifts all movable selected windows; the pointer's range keeps them inside the
 *     image. At the end each moved window is deleted when it lies inside (or on) another of its
 *     type, merges with the ones it overlaps and removes the ones it covers. Relations are
 *     worked out again for each window after every deletion, so no step uses indexes of a
 *     layout that has changed since.
 *  7. A paste shows the copy buffer's outlines as transient marks while it is dragged; at the
 *     end each buffer window lies inside or on one of its type (left out) or is merged and
 *     added with its mark-up; the added windows are checked, a refusal brings back the layout.
 *     The buffer goes back to its place, so it can be pasted there again.
 *  8. Coordinates beyond the image are brought to its last even row or column; a window whose
 *     outline then has zero-length sides is compacted and added again, or dropped when nothing
 *     sound is left. Passes repeat until one changes nothing.
 */
#include "app/shell/view/zone_editor.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/document/document_state.h"
#include "app/document/page_analysis.h"
#include "app/document/page_document.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/window_polygons.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/shell/menu_state.h"
#include "app/shell/view/markup_prompts.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/tool_palette.h"
#include "app/shell/view/view_commands.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/zone_marks.h"

namespace {

using quillora::shell::page_view_widget;

enum {
  MSG_CANNOT_MOVE = 43, MSG_CANNOT_MODIFY = 45, MSG_CANNOT_SELECT = 46, MSG_INFO = 47,
  MSG_INFO_SHORT = 48, WINDOW_TO_CHECK = 0x0200, CMD_COORDINATES = 5471,
  PALETTE_SELECT = 6145
};

Layout *layout() { return current_layout(); }

bool valid(const Layout *l, int32_t i) {
  return l != nullptr && i >= 0 && i < l->window_count && i < LAYOUT_MAX_WINDOWS;
}

int16_t *coords(Layout *l, int32_t i) { return l->coordinates + l->windows[i].first_coordinate; }
int32_t count_of(const Layout *l, int32_t i) {
  const LayoutWindow &w = l->windows[i];
  return w.first_coordinate + w.coordinate_count <= LAYOUT_COORDINATE_SLOTS ? w.coordinate_count : 0;
}

const WindowType &type_of(int32_t type) { return document_state().zone_set.block->types[type % LAYOUT_MAX_TYPES]; }

/* A mark-up text of a layout, never read past the mark-up area. */
std::string markup_at(const Layout *l, uint16_t offset) {
  if (offset >= LAYOUT_MARKUP_SIZE) return std::string();
  return std::string(l->markup + offset, strnlen(l->markup + offset, LAYOUT_MARKUP_SIZE - offset));
}

int32_t vertex_x(const int16_t *c, int32_t n, int32_t k) { return c[(2 * ((k + 1) / 2)) % n]; }
int32_t vertex_y(const int16_t *c, int32_t n, int32_t k) { return c[(2 * (k / 2) + 1) % n]; }

bool selected(const LayoutWindow &w) { return (w.flags & WINDOW_SELECTED) != 0; }

/* The engine's zone of a window is given back; the page's zones are handed over again later. */
void release_engine_zone(LayoutWindow &w) {
  if (w.engine_zone >= 0) zone_engine_release(w.engine_zone);
  w.engine_zone = -1;
  page_mark_zones_edited();
}

void show_all_marks(PageView *view) {
  draw_window_outlines(view, 1, -1);
  draw_highlight(view, 1, -1);
}

/* The layout of the drag's start comes back, with its outlines and arrows. */
void restore_snapshot(PageView *view) {
  draw_selection(view, -1, 0);
  draw_window_outlines(view, 0, -1);
  undo_restore(view);
  show_all_marks(view);
}

void clamp_point(int32_t *x, int32_t *y, const int32_t range[4]) {
  *x = std::clamp(*x, range[0], std::max(range[0], range[1]));
  *y = std::clamp(*y, range[2], std::max(range[2], range[3]));
}

struct Box {
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  void add(const int16_t *c, int32_t n) {
    for (int32_t k = 0; k + 1 < n; k += 2) {
      left = std::min<int32_t>(left, c[k]);
      right = std::max<int32_t>(right, c[k]);
      top = std::min<int32_t>(top, c[k + 1]);
      bottom = std::max<int32_t>(bottom, c[k + 1]);
    }
  }
  bool empty() const { return left > right; }
};

/* ---- drag state ---- */
struct Drag {
  int32_t window = -1;
  int32_t handle = 0;
  int32_t saved_index[2] = {0, 0};
  int16_t saved_value[2] = {0, 0};
  int32_t origin_x = 0, origin_y = 0, last_x = 0, last_y = 0;
  int32_t range[4] = {0, 0, 0, 0};
};
Drag g_drag;
int16_t g_work[POLYGON_MAX_VALUES];
int16_t g_union[POLYGON_MAX_VALUES];
int32_t g_order_counter = 0;
bool g_captured = false;
int32_t g_mouse_x = 0, g_mouse_y = 0;
QDialog *g_coordinates = nullptr;

}  // namespace

/* ---- hit testing (note 1) ------------------------------------------------------------------ */

extern "C" int32_t window_pick_distance(void) {
  return std::max(WINDOW_PICK_PIXELS * view_state().zoom_x / 8, WINDOW_PICK_PIXELS * view_state().zoom_y / 8);
}

extern "C" int32_t find_window_near(int32_t x, int32_t y, int32_t *distance) {
  Layout *l = layout();
  if (l == nullptr) return -1;
  const int32_t limit = distance != nullptr ? *distance : 0;
  const int32_t windows = std::min<int32_t>(l->window_count, LAYOUT_MAX_WINDOWS);
  for (int32_t i = 0; i < windows; ++i) {
    const int32_t n = count_of(l, i);
    if (!(l->windows[i].flags & WINDOW_OUTLINE_DRAWN) || n < 4) continue;
    if (polygon_contains_point(x, y, coords(l, i), n) > 0) {
      if (distance != nullptr) *distance = 0;
      return i;
    }
  }
  int32_t best = -1, best_distance = INT32_MAX;
  for (int32_t i = 0; i < windows; ++i) {
    const int32_t n = count_of(l, i);
    if (!(l->windows[i].flags & WINDOW_OUTLINE_DRAWN) || n < 4) continue;
    const int16_t *c = coords(l, i);
    int32_t own = limit + 1;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t a = c[k], b = c[(k + 2) % n], line = c[(k + 1) % n];
      const int32_t along = k % 2 == 0 ? x : y, across = k % 2 == 0 ? y : x;
      if (along < std::min(a, b) - limit || along > std::max(a, b) + limit) continue;
      own = std::min(own, std::abs(across - line));
    }
    if (own < best_distance) best = i, best_distance = own;
  }
  if (best < 0 || best_distance > limit) return -1;
  if (distance != nullptr) *distance = best_distance;
  return best;
}

extern "C" int32_t find_selected_handle(int32_t x, int32_t y, int32_t *vertex) {
  Layout *l = layout();
  if (l == nullptr) return -1;
  const int32_t windows = std::min<int32_t>(l->window_count, LAYOUT_MAX_WINDOWS);
  const int32_t reach_x = HANDLE_PICK_PIXELS * view_state().zoom_x / 8;
  const int32_t reach_y = HANDLE_PICK_PIXELS * view_state().zoom_y / 8;
  for (int32_t i = 0; i < windows; ++i) {
    const int32_t n = count_of(l, i);
    if (!selected(l->windows[i]) || n < 4) continue;
    const int16_t *c = coords(l, i);
    if (vertex == nullptr) {
      if (polygon_contains_point(x, y, c, n) > 0) return i;
      continue;
    }
    for (int32_t k = 0; k < n; ++k) {
      const int32_t vx = vertex_x(c, n, k), vy = vertex_y(c, n, k);
      if (std::abs(x - vx) <= reach_x && std::abs(y - vy) <= reach_y) {
        *vertex = k;
        return i;
      }
      const int32_t mx = (vx + vertex_x(c, n, k + 1)) / 2, my = (vy + vertex_y(c, n, k + 1)) / 2;
      if (std::abs(x - mx) <= reach_x && std::abs(y - my) <= reach_y) {
        *vertex = n + k;
        return i;
      }
    }
  }
  return -1;
}

extern "C" int32_t count_selected(void) {
  Layout *l = layout();
  int32_t count = 0;
  for (int32_t i = 0; l != nullptr && i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    count += selected(l->windows[i]) ? 1 : 0;
  }
  return count;
}

/* ---- selection by click (note 2) ----------------------------------------------------------- */

extern "C" int32_t select_by_click(PageView *view, int32_t x, int32_t y, int shift, int control) {
  Layout *l = layout();
  int32_t distance = window_pick_distance();
  const int32_t hit = find_window_near(x, y, &distance);
  if (hit < 0) return -1;
  if (selected(l->windows[hit]) && !shift && !control) return -2;
  if (!shift) draw_selection(view, -1, 0);
  const WindowType &type = type_of(l->windows[hit].type);
  if (l->windows[hit].flags & WINDOW_NO_SELECT) {
    view_message(view, 1, MSG_CANNOT_SELECT, type.display_name);
  } else {
    draw_selection(view, hit, 1);
  }
  if (!control) return 0;
  auto grow = [&](int32_t j) {
    if (!selected(l->windows[j]) && !(l->windows[j].flags & WINDOW_NO_SELECT)) draw_selection(view, j, 1);
  };
  const int32_t windows = std::min<int32_t>(l->window_count, LAYOUT_MAX_WINDOWS);
  const int32_t n = count_of(l, hit);
  if (type.rule_flags & RULE_INSIDE_ENCLOSING) {
    const int32_t enclosing = window_type_enclosing(&type);
    for (int32_t j = 0; j < windows; ++j) {
      if (j == hit || l->windows[j].type != enclosing) continue;
      if (polygon_relation(coords(l, hit), n, coords(l, j), count_of(l, j)) == RELATION_INSIDE) grow(j);
    }
  }
  for (int32_t j = 0; j < windows; ++j) {
    if (j == hit) continue;
    if (polygon_relation(coords(l, hit), n, coords(l, j), count_of(l, j)) == RELATION_ENCLOSES) grow(j);
  }
  return 0;
}

/* ---- reading-order pick (note 3) ------------------------------------------------------------ */

extern "C" int32_t order_pick(PageView *view, int32_t mode, int32_t x, int32_t y) {
  Layout *l = layout();
  if (l == nullptr) return -1;
  if (mode == 0) {
    layout_clear_highlights(view);
    if (l->window_count == 0) return -1;
    for (int32_t i = 0; i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
      const LayoutWindow &w = l->windows[i];
      if (type_of(w.type).kind != 0 && !(w.flags & WINDOW_NOT_SORTABLE)) draw_selection(view, i, 1);
    }
    const int32_t candidates = count_selected();
    if (candidates == 0) return -1;
    if (candidates == 1) {
      for (int32_t i = 0; i < l->window_count; ++i) {
        if (selected(l->windows[i])) {
          l->windows[i].order = 1;
          draw_selection(view, i, 0);
        }
      }
      return -1;
    }
    set_view_cursor('s');
    view_invalidate();
    g_order_counter = 1;
    return 0;
  }
  if (mode == 1) {
    const int32_t hit = find_selected_handle(x, y, nullptr);
    if (hit < 0) return 0;
    draw_selection(view, hit, 0);
    l->windows[hit].order = static_cast<int16_t>(g_order_counter++);
    if (g_order_counter > 2) draw_highlight(view, 1, hit);
    if (count_selected() != 1) return 0;
    for (int32_t i = 0; i < l->window_count; ++i) {
      if (!selected(l->windows[i])) continue;
      draw_selection(view, i, 0);
      l->windows[i].order = static_cast<int16_t>(g_order_counter++);
      draw_highlight(view, 1, i);
    }
    set_view_cursor(view_state().tool);
    return 1;
  }
  g_order_counter = 0;
  if (count_selected() > 0) layout_delete_selected(view, 0);
  set_view_cursor(view_state().tool);
  return 0;
}

/* ---- window information (note 4) ------------------------------------------------------------ */

namespace {

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

/* A mark-up text in quoted pieces of 18 characters joined by the separator. */
std::string quoted_pieces(const char *text, const std::string &separator) {
  std::string all(text), out;
  if (all.empty()) return "\"" + padded("", 18) + "\"";
  for (size_t at = 0; at < all.size(); at += 18) {
    if (at > 0) out += separator;
    out += "\"" + padded(all.substr(at, 18), 18) + "\"";
  }
  return out;
}

}  // namespace

extern "C" int32_t show_window_info(PageView *view, int32_t x, int32_t y, int alt) {
  Layout *l = layout();
  if (!alt || l == nullptr) return -1;
  int32_t distance = window_pick_distance();
  const int32_t hit = find_window_near(x, y, &distance);
  if (hit < 0) return -1;
  const LayoutWindow &w = l->windows[hit];
  const std::string long_format = view_text(MSG_INFO);
  const size_t colon = long_format.find(':');
  const size_t indent = colon == std::string::npos ? 16 : std::min<size_t>(colon + 2, 32);
  const std::string separator = "\n" + std::string(indent, ' ');
  const std::string type = padded(type_of(w.type).display_name, 20);
  std::string coordinates;
  const int32_t n = count_of(l, hit);
  const int16_t *c = coords(l, hit);
  for (int32_t k = 0; k < n; ++k) {
    char value[16];
    snprintf(value, sizeof value, "%5d", c[k]);
    coordinates += value;
    if (k % 4 == 3 && k + 1 < n) coordinates += separator;
  }
  if (n % 4 != 0) coordinates.append(10, ' ');
  const std::string order = padded(std::to_string(w.order), 20);
  const std::string safe_start = markup_at(l, w.start_markup), safe_end = markup_at(l, w.end_markup);
  std::string text;
  if (safe_start.empty() && safe_end.empty()) {
    text = fill_texts(view_text(MSG_INFO_SHORT), {type, coordinates, order});
  } else {
    text = fill_texts(long_format, {type, coordinates, order, quoted_pieces(safe_start.c_str(), separator),
                                    quoted_pieces(safe_end.c_str(), separator)});
  }
  (void)view;
  quillora::shell::page_view_message_box(1, text.c_str(), view_text(VIEW_CAPTION).c_str());
  return 0;
}

/* ---- Coordinates dialog, capture, cursors ---------------------------------------------------- */

extern "C" void view_note_mouse(int32_t view_x, int32_t view_y) {
  g_mouse_x = screen_to_image_x(view_x);
  g_mouse_y = screen_to_image_y(view_y);
  if (g_coordinates != nullptr) coordinates_show(g_mouse_x, g_mouse_y);
}

extern "C" void view_last_mouse(int32_t *x, int32_t *y) {
  if (x != nullptr) *x = g_mouse_x;
  if (y != nullptr) *y = g_mouse_y;
}

extern "C" void coordinates_show(int32_t x, int32_t y) {
  QWidget *view = page_view_widget();
  if (view == nullptr) return;
  if (g_coordinates == nullptr) {
    auto *dialog = new QDialog(view->window(), Qt::Tool);
    dialog->setObjectName("dialog115");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    char caption[64];
    if (load_text(6912, 144, caption, sizeof caption) != nullptr) {
      dialog->setWindowTitle(QString::fromUtf8(caption));
    }
    auto *label = new QLabel(dialog);
    label->setObjectName(QString::number(CMD_COORDINATES));
    label->setMinimumWidth(120);
    auto *box = new QVBoxLayout(dialog);
    box->addWidget(label);
    QObject::connect(dialog, &QObject::destroyed, [] {
      g_coordinates = nullptr;
      menu_enable(main_menu(), CMD_COORDINATES, 0);
    });
    g_coordinates = dialog;
    const QPoint corner = view->mapToGlobal(QPoint(view->width(), view->height()));
    dialog->adjustSize();
    dialog->move(corner - QPoint(dialog->width(), dialog->height()));
    dialog->show();
    menu_enable(main_menu(), CMD_COORDINATES, 1);
  }
  if (x < 0) return;
  if (y >= 0 && x <= view_state().image_width && y <= view_state().image_height) {
    char text[48];
    snprintf(text, sizeof text, "X:%i Y:%i", x, y);
    if (auto *label = g_coordinates->findChild<QLabel *>(QString::number(CMD_COORDINATES))) {
      label->setText(QString::fromUtf8(text));
    }
  }
}

extern "C" void coordinates_close(void) {
  if (g_coordinates != nullptr) delete g_coordinates;
}

extern "C" void view_capture(int on) {
  if ((on != 0) == g_captured) return;
  g_captured = on != 0;
  quillora::shell::page_view_capture_mouse(g_captured);
}

extern "C" int view_captured(void) { return g_captured ? 1 : 0; }

namespace {

/* The program's own cursor pictures: a cross, with a corner for the polygon tool, and a hand
 * for the reading-order pick. */
QCursor program_cursor(char code) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setPen(QPen(Qt::black, 1));
  if (code == 's') {
    p.drawRoundedRect(8, 12, 14, 14, 3, 3);
    for (int f = 0; f < 3; ++f) p.drawLine(10 + 4 * f, 12, 10 + 4 * f, 4);
    p.end();
    return QCursor(picture, 12, 4);
  }
  p.drawLine(16, 4, 16, 28);
  p.drawLine(4, 16, 28, 16);
  if (code == 'p') p.drawPolyline(QPolygon({QPoint(20, 28), QPoint(20, 20), QPoint(28, 20)}));
  p.end();
  return QCursor(picture, 16, 16);
}

}  // namespace

extern "C" void set_view_cursor(int code) {
  QWidget *view = page_view_widget();
  if (view == nullptr || code < '1' || code > 's') return;
  QCursor cursor;
  switch (code) {
    case '1': case '9': cursor = QCursor(Qt::SizeBDiagCursor); break;
    case '2': case '8': cursor = QCursor(Qt::SizeVerCursor); break;
    case '3': case '7': cursor = QCursor(Qt::SizeFDiagCursor); break;
    case '4': case '6': cursor = QCursor(Qt::SizeHorCursor); break;
    case '5': cursor = QCursor(Qt::SizeAllCursor); break;
    case 'n': cursor = QCursor(Qt::ArrowCursor); break;
    case 'p': case 'r': case 's': cursor = program_cursor(static_cast<char>(code)); break;
    default: return;
  }
  if (auto *area = qobject_cast<QAbstractScrollArea *>(view)) {
    area->viewport()->setCursor(cursor);
  } else {
    view->setCursor(cursor);
  }
  view->setProperty("cursor_code", code);
  if (code == 'n' || code == 's') palette_set_state(PALETTE_SELECT, 1);
  if (code == 'r') palette_set_state(language_allows_zones() ? view_palette_button() : PALETTE_SELECT, 1);
}

/* ---- resizing (note 5) ---------------------------------------------------------------------- */

namespace {

void move_handle(int16_t *c, int32_t n, int32_t handle, int32_t x, int32_t y) {
  if (handle < n) {
    const int32_t k = handle;
    if (k % 2 == 1) {
      c[k] = static_cast<int16_t>(y);
      c[(k + 1) % n] = static_cast<int16_t>(x);
    } else {
      c[k] = static_cast<int16_t>(x);
      c[k + 1] = static_cast<int16_t>(y);
    }
  } else {
    const int32_t k = handle - n;
    c[(k + 1) % n] = static_cast<int16_t>(k % 2 == 1 ? x : y);
  }
}

int resize_cursor(const int16_t *c, int32_t n, int32_t handle) {
  if (handle >= n) return (handle - n) % 2 == 1 ? '4' : '8';
  const int32_t k = handle;
  const int32_t vx = vertex_x(c, n, k), vy = vertex_y(c, n, k);
  const int32_t dx = (vertex_x(c, n, k + n - 1) - vx) + (vertex_x(c, n, k + 1) - vx);
  const int32_t dy = (vertex_y(c, n, k + n - 1) - vy) + (vertex_y(c, n, k + 1) - vy);
  return (dx > 0 && dy > 0) || (dx < 0 && dy < 0) ? '3' : '9';
}

int32_t image_x(int32_t v) { return std::clamp(screen_to_image_x(v), 0, std::max(view_state().image_width - 1, 0)); }
int32_t image_y(int32_t v) { return std::clamp(screen_to_image_y(v), 0, std::max(view_state().image_height - 1, 0)); }

void put_back_handle(Layout *l, int32_t window) {
  if (!valid(l, window)) return;
  int16_t *c = coords(l, window);
  for (int i = 0; i < 2; ++i) c[g_drag.saved_index[i]] = g_drag.saved_value[i];
}

void clear_order_if_set(PageView *view, Layout *l, int32_t i) {
  if (l->windows[i].order != 0) layout_clear_highlights(view);
}

/* A window's marks are removed and it is deleted (all reading orders cleared when it had one). */
void remove_window(PageView *view, Layout *l, int32_t i) {
  draw_selection(view, i, 0);
  draw_window_outlines(view, 0, i);
  clear_order_if_set(view, l, i);
  layout_delete_window(view, i);
}

/* The relation of an outline to every other window of its type (disjoint for the rest). */
std::vector<int32_t> relations_to_type(Layout *l, const int16_t *c, int32_t n, int32_t type, int32_t skip) {
  std::vector<int32_t> relation(l->window_count, RELATION_DISJOINT);
  for (int32_t j = 0; j < l->window_count; ++j) {
    if (j != skip && l->windows[j].type == type) relation[j] = polygon_relation(c, n, coords(l, j), count_of(l, j));
  }
  return relation;
}

/* Whether the outline lies inside or on one of the windows. */
bool covered(const std::vector<int32_t> &relation) {
  return std::any_of(relation.begin(), relation.end(),
                     [](int32_t r) { return r == RELATION_INSIDE || r == RELATION_SAME; });
}

/* Every window the outline partly overlaps is joined into the work polygon (m values); the
 * number of joins, or -1 when a union fails. */
int32_t merge_overlapped(Layout *l, const std::vector<int32_t> &relation, int32_t *m) {
  int32_t merges = 0;
  for (size_t j = 0; j < relation.size(); ++j) {
    if (relation[j] != RELATION_OVERLAP) continue;
    const int32_t i = static_cast<int32_t>(j);
    const int32_t merged = polygon_union(g_work, *m, coords(l, i), count_of(l, i), g_union, POLYGON_MAX_VALUES - *m);
    if (merged < 4) return -1;
    std::memcpy(g_work, g_union, sizeof(int16_t) * merged);
    *m = merged;
    ++merges;
  }
  return merges;
}

/* Deletes, from the last, every window the outline overlaps or covers; *index keeps naming the
 * same window. Answers the number deleted. */
int32_t delete_overlapped(PageView *view, Layout *l, const std::vector<int32_t> &relation, int32_t *index) {
  int32_t deleted = 0;
  for (int32_t j = static_cast<int32_t>(relation.size()) - 1; j >= 0; --j) {
    if (relation[j] != RELATION_ENCLOSES && relation[j] != RELATION_OVERLAP) continue;
    remove_window(view, l, j);
    if (index != nullptr && j < *index) --*index;
    ++deleted;
  }
  return deleted;
}

}  // namespace

extern "C" int32_t window_resize(PageView *view, int32_t step, int32_t vx, int32_t vy) {
  Layout *l = layout();
  if (l == nullptr) return -1;
  const int32_t x = image_x(vx), y = image_y(vy);
  if (step == 0) {
    int32_t handle = 0;
    const int32_t w = find_selected_handle(x, y, &handle);
    if (w < 0) return -1;
    if (l->windows[w].flags & WINDOW_NO_MODIFY) {
      view_message(view, 1, MSG_CANNOT_MODIFY, type_of(l->windows[w].type).display_name);
      return -1;
    }
    release_engine_zone(l->windows[w]);
    layout_snapshot(view);
    draw_highlight(view, 0, -1);
    draw_selection(view, -1, 0);
    draw_window_outlines(view, 0, w);
    const int32_t n = count_of(l, w);
    int16_t *c = coords(l, w);
    g_drag = Drag{};
    g_drag.window = w;
    g_drag.handle = handle;
    if (handle < n) {
      g_drag.saved_index[0] = handle;
      g_drag.saved_index[1] = (handle + 1) % n;
    } else {
      g_drag.saved_index[0] = g_drag.saved_index[1] = (handle - n + 1) % n;
    }
    for (int i = 0; i < 2; ++i) g_drag.saved_value[i] = c[g_drag.saved_index[i]];
    move_handle(c, n, handle, x, y);
    set_view_cursor(resize_cursor(c, n, handle));
    draw_window_outlines(view, 1, w);
    draw_selection(view, w, 1);
    view_capture(1);
    return 0;
  }
  const int32_t w = g_drag.window;
  if (!valid(l, w)) return 0;
  const int32_t n = count_of(l, w);
  if (step == 1) {
    draw_selection(view, w, 0);
    draw_window_outlines(view, 0, w);
    move_handle(coords(l, w), n, g_drag.handle, x, y);
    draw_window_outlines(view, 1, w);
    draw_selection(view, w, 1);
    return 0;
  }
  // Finish.
  set_view_cursor(view_state().tool);
  view_capture(0);
  draw_selection(view, w, 0);
  g_drag.window = -1;
  const int32_t type = l->windows[w].type;
  std::memcpy(g_work, coords(l, w), sizeof(int16_t) * n);
  const int32_t removed = polygon_compact(g_work, n);
  int32_t changes = removed > 0 ? 1 : 0;
  int32_t m = n - removed;
  int32_t result[CHECK_RESULT_SIZE];
  if (m < 4) {
    result[0] = type, result[1] = -1;
    layout_edit_error_message(view, check_window_polygon(g_work, 0, type, w, result), result);
    restore_snapshot(view);
    draw_selection(view, w, 1);
    return 0;
  }
  if (polygon_orient(g_work, m)) ++changes;
  // Relations to the other windows of the type, taken before any of them changes.
  const std::vector<int32_t> relation = relations_to_type(l, g_work, m, type, w);
  const int32_t merges = merge_overlapped(l, relation, &m);
  if (merges < 0) {
    draw_window_outlines(view, 0, w);
    view_message(view, 1, VIEW_MSG_FUSION_FAILED);
    put_back_handle(l, w);
    draw_window_outlines(view, 1, w);
    draw_selection(view, w, 1);
    draw_highlight(view, 1, -1);
    return 0;
  }
  int32_t edited = w;
  changes += merges + delete_overlapped(view, l, relation, &edited);
  const int32_t code = check_window_polygon(g_work, m, type, edited, result);
  if (code < 0) {
    draw_window_outlines(view, 0, edited);
    layout_edit_error_message(view, code, result);
    if (changes > 0) {
      restore_snapshot(view);
      return 0;
    }
    put_back_handle(l, edited);
    draw_window_outlines(view, 1, edited);
  } else if (changes > 0) {
    remove_window(view, l, edited);
    LayoutWindow *added = layout_add_window_ask(view, g_work, m, type, -1, -1);
    if (added == nullptr) {  // no room left for the new outline: nothing is lost
      restore_snapshot(view);
      return 0;
    }
    edited = static_cast<int32_t>(added - l->windows);
    draw_window_outlines(view, 1, edited);
  }
  draw_selection(view, edited, 1);
  draw_highlight(view, 1, -1);
  return 0;
}

/* ---- moving (note 6) ------------------------------------------------------------------------- */

extern "C" int32_t windows_move(PageView *view, int32_t step, int32_t vx, int32_t vy) {
  Layout *l = layout();
  if (l == nullptr) return -1;
  int32_t x = screen_to_image_x(vx), y = screen_to_image_y(vy);
  if (step == 0) {
    int32_t distance = window_pick_distance();
    if (find_window_near(x, y, &distance) < 0) return -1;
    layout_snapshot(view);
    draw_highlight(view, 0, -1);
    Box box;
    for (int32_t i = 0; i < l->window_count; ++i) {
      LayoutWindow &w = l->windows[i];
      if (!selected(w)) continue;
      if (w.flags & WINDOW_NO_MOVE) {
        view_message(view, 1, MSG_CANNOT_MOVE, type_of(w.type).display_name);
        draw_selection(view, i, 0);
        continue;
      }
      box.add(coords(l, i), count_of(l, i));
      release_engine_zone(w);
    }
    if (box.empty()) {
      draw_highlight(view, 1, -1);
      return -1;
    }
    layout_snapshot(view);
    g_drag = Drag{};
    g_drag.origin_x = g_drag.last_x = x;
    g_drag.origin_y = g_drag.last_y = y;
    g_drag.range[0] = x - box.left;
    g_drag.range[1] = (view_state().image_width + x - box.right - 1) / 2 * 2;
    g_drag.range[2] = y - box.top;
    g_drag.range[3] = (view_state().image_height + y - box.bottom - 1) / 2 * 2;
    set_view_cursor('5');
    view_capture(1);
    return 0;
  }
  if (step == 1) {
    clamp_point(&x, &y, g_drag.range);
    const int32_t dx = x - g_drag.last_x, dy = y - g_drag.last_y;
    if (dx == 0 && dy == 0) return 0;
    for (int32_t i = 0; i < l->window_count; ++i) {
      if (!selected(l->windows[i])) continue;
      draw_selection(view, i, 0);
      draw_window_outlines(view, 0, i);
      int16_t *c = coords(l, i);
      for (int32_t k = 0; k < count_of(l, i); ++k) c[k] = static_cast<int16_t>(c[k] + (k % 2 == 0 ? dx : dy));
      draw_window_outlines(view, 1, i);
      draw_selection(view, i, 1);
    }
    g_drag.last_x = x, g_drag.last_y = y;
    return 0;
  }
  set_view_cursor(view_state().tool);
  view_capture(0);
  int32_t result[CHECK_RESULT_SIZE];
  int32_t i = 0;
  while (i < l->window_count) {
    if (!selected(l->windows[i])) {
      ++i;
      continue;
    }
    const int32_t type = l->windows[i].type;
    const int32_t n = count_of(l, i);
    std::memcpy(g_work, coords(l, i), sizeof(int16_t) * n);
    int32_t m = n;
    const std::vector<int32_t> relation = relations_to_type(l, g_work, m, type, i);
    // a. Inside or on another window of its type: the moved one goes.
    if (covered(relation)) {
      remove_window(view, l, i);
      continue;  // the relations of the next window are worked out afresh
    }
    // b. Merge the ones it overlaps.
    const int32_t merges = merge_overlapped(l, relation, &m);
    if (merges < 0) {
      view_message(view, 1, VIEW_MSG_FUSION_FAILED);
      restore_snapshot(view);
      return 0;
    }
    // c. Delete the ones it overlaps or covers, from the last.
    delete_overlapped(view, l, relation, &i);
    // d. The merged outline replaces the moved window.
    if (merges > 0) {
      remove_window(view, l, i);
      LayoutWindow *added = layout_add_window_ask(view, g_work, m, type, -1, -1);
      if (added == nullptr) {
        restore_snapshot(view);
        return 0;
      }
      const int32_t index = static_cast<int32_t>(added - l->windows);
      draw_window_outlines(view, 1, index);
      draw_selection(view, index, 1);
      continue;  // window i is now the one after the deleted one
    }
    ++i;
  }
  for (int32_t k = 0; k < l->window_count; ++k) {
    if (!selected(l->windows[k])) continue;
    const int32_t code = check_window_polygon(coords(l, k), count_of(l, k), l->windows[k].type, k, result);
    if (code < 0) {
      draw_selection(view, -1, 0);
      draw_window_outlines(view, 0, -1);
      layout_edit_error_message(view, code, result);
      restore_snapshot(view);
      return 0;
    }
  }
  draw_highlight(view, 1, -1);
  return 0;
}

/* ---- pasting (note 7) ------------------------------------------------------------------------ */

namespace {

void toggle_buffer_outlines(PageView *view) {
  Layout *b = document_state().zone_set.copy_buffer;
  if (b == nullptr || document_state().zone_set.block == nullptr) return;
  for (int32_t i = 0; i < b->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    const int32_t n = count_of(b, i);
    if (n < 4) continue;
    draw_polygon_outline(view, coords(b, i), n, 1, type_of(b->windows[i].type).display >> 4);
  }
}

void shift_buffer(int32_t dx, int32_t dy) {
  Layout *b = document_state().zone_set.copy_buffer;
  for (int32_t i = 0; i < b->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    int16_t *c = coords(b, i);
    for (int32_t k = 0; k < count_of(b, i); ++k) c[k] = static_cast<int16_t>(c[k] + (k % 2 == 0 ? dx : dy));
  }
}

}  // namespace

extern "C" int32_t paste_place(PageView *view, int32_t step, int32_t vx, int32_t vy) {
  Layout *l = layout();
  Layout *b = document_state().zone_set.copy_buffer;
  if (l == nullptr || b == nullptr) return -1;
  int32_t x = screen_to_image_x(vx), y = screen_to_image_y(vy);
  if (step == 0) {
    if (b->window_count == 0) return -1;
    layout_snapshot(view);
    draw_highlight(view, 0, -1);
    draw_selection(view, -1, 0);
    Box box;
    for (int32_t i = 0; i < b->window_count; ++i) box.add(coords(b, i), count_of(b, i));
    g_drag = Drag{};
    g_drag.origin_x = g_drag.last_x = x;
    g_drag.origin_y = g_drag.last_y = y;
    g_drag.range[0] = x - box.left;
    g_drag.range[1] = view_state().image_width + x - box.right - 1;
    g_drag.range[2] = y - box.top;
    g_drag.range[3] = view_state().image_height + y - box.bottom - 1;
    toggle_buffer_outlines(view);
    view_capture(1);
    return 0;
  }
  if (step == 3) {
    toggle_buffer_outlines(view);
    return 0;
  }
  clamp_point(&x, &y, g_drag.range);
  if (x != g_drag.last_x || y != g_drag.last_y) {
    toggle_buffer_outlines(view);
    shift_buffer(x - g_drag.last_x, y - g_drag.last_y);
    g_drag.last_x = x, g_drag.last_y = y;
    toggle_buffer_outlines(view);
  }
  if (step == 1) return 0;
  toggle_buffer_outlines(view);
  auto finish = [&] {
    shift_buffer(g_drag.origin_x - g_drag.last_x, g_drag.origin_y - g_drag.last_y);
    view_capture(0);
  };
  for (int32_t p = 0; p < b->window_count && p < LAYOUT_MAX_WINDOWS; ++p) {
    const int32_t type = b->windows[p].type;
    int32_t m = count_of(b, p);
    if (m < 4) continue;
    std::memcpy(g_work, coords(b, p), sizeof(int16_t) * m);
    const std::vector<int32_t> relation = relations_to_type(l, g_work, m, type, -1);
    if (covered(relation)) continue;
    if (merge_overlapped(l, relation, &m) < 0) {
      view_message(view, 1, VIEW_MSG_FUSION_FAILED);
      restore_snapshot(view);
      finish();
      return 0;
    }
    delete_overlapped(view, l, relation, nullptr);
    const std::string start = markup_at(b, b->windows[p].start_markup), end = markup_at(b, b->windows[p].end_markup);
    LayoutWindow *added = layout_add_window_markup(view, g_work, m, type, -1, -1, start.c_str(), end.c_str());
    if (added == nullptr) {
      view_message(view, 1, 29);
      restore_snapshot(view);
      finish();
      return 0;
    }
    added->flags |= WINDOW_TO_CHECK;
    draw_window_outlines(view, 1, static_cast<int32_t>(added - l->windows));
  }
  int32_t result[CHECK_RESULT_SIZE];
  for (int32_t k = 0; k < l->window_count; ++k) {
    if (!(l->windows[k].flags & WINDOW_TO_CHECK)) continue;
    l->windows[k].flags &= ~WINDOW_TO_CHECK;
    const int32_t code = check_window_polygon(coords(l, k), count_of(l, k), l->windows[k].type, k, result);
    if (code < 0) {
      draw_window_outlines(view, 0, -1);
      layout_edit_error_message(view, code, result);
      restore_snapshot(view);
      break;
    }
  }
  finish();
  return 0;
}

/* ---- clamping (note 8) ----------------------------------------------------------------------- */

extern "C" void clamp_layout_to_image(PageView *view) {
  Layout *l = layout();
  if (l == nullptr || view_state().image_width <= 0 || view_state().image_height <= 0) return;
  const int32_t last_x = (view_state().image_width - 1) / 2 * 2, last_y = (view_state().image_height - 1) / 2 * 2;
  for (int32_t i = 0; i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    int16_t *c = coords(l, i);
    for (int32_t k = 0; k < count_of(l, i); ++k) {
      if (k % 2 == 0 && c[k] >= view_state().image_width) c[k] = static_cast<int16_t>(last_x);
      if (k % 2 == 1 && c[k] >= view_state().image_height) c[k] = static_cast<int16_t>(last_y);
    }
  }
  bool again = true;
  while (again) {
    again = false;
    for (int32_t i = 0; i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
      const int32_t n = count_of(l, i);
      std::memcpy(g_work, coords(l, i), sizeof(int16_t) * n);
      const int32_t removed = n >= 4 ? polygon_compact(g_work, n) : n;
      if (removed == 0) continue;
      const LayoutWindow w = l->windows[i];
      const std::string start = markup_at(l, w.start_markup), end = markup_at(l, w.end_markup);
      draw_selection(view, i, 0);
      draw_window_outlines(view, 0, i);
      layout_delete_window(view, i);
      const int32_t m = n - removed;
      if (m >= 4 && polygon_self_intersects(g_work, m) == 0) {
        layout_add_window_markup(view, g_work, m, w.type, w.order, -1, start.c_str(), end.c_str());
      } else if (w.order != 0) {
        layout_clear_highlights(view);
      }
      again = true;
      break;
    }
  }
}

extern "C" void zone_editor_reset(void) {
  g_drag = Drag{};
  g_order_counter = 0;
  if (g_captured) view_capture(0);
}
