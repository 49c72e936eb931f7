/*
 * zone_marks.cpp: the marks of the zone editor as state, and their painting.
 *
 *   zone_pen_colour, zone_band_colour, zone_colour_index
 *   marks_show_outlines, marks_select, marks_arrows       set and clear the flag bits
 *   marks_toggle_line, marks_clear_lines                  the rubber band
 *   paint_zone_marks        notes 1 to 4
 *   page_view_services_table
 *
 * Notes
 *  1. Outlines, handles, arrows and rubber-band lines are drawn with an exclusive-or pen whose
 *     colour is the type's colour XOR the page's ink-free colour (white), so that on white paper
 *     they show in the type's colour and drawing twice would remove them. While the display is
 *     not in colour every pen is black.
 *  2. The band is 10 pixels wide along the inside of the outline (the outline's own pixels left
 *     out), combined with the page by AND:
 *     white paper takes the tint, black ink stays black. It is left out for colour index 3 when
 *     the page is shown in colour from a grey or colour image.
 *  3. Handles are 4 x 4 squares on every vertex and on the middle of every side.
 *  4. The arrow of a window runs from the area centre of the window before it in reading order
 *     to its own; its head sits at the middle of the line: u = (-dx - dy, dx - dy) scaled so
 *     that its larger component is 64, r the integer square root of |u|^2 (three Newton steps
 *     from |u|^2 / 64), barbs 8 u / r and 8 (-uy, ux) / r from the middle.
 *  5. Each paint first brings the outline bits to the display filter: every window that passes
 *     it is outlined, whoever added it (page analysis, a layout file, the remote layers or the
 *     user), and a window that no longer passes loses its outline and selection. Selecting does
 *     the same first, so Select All right after an analysis reaches the windows it found.
 */
#include "app/shell/view/zone_marks.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/message_box.h"
#include "app/shell/shell.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/markup_prompts.h"
#include "app/shell/view/view_commands.h"
#include "app/shell/view/view_state.h"

namespace quillora::shell {

namespace {

struct BandLine {
  int32_t x1, y1, x2, y2;
  int colour;
};
std::vector<BandLine> g_lines;

QColor from_colorref(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

constexpr uint32_t kPaperColour = 0xFFFFFF;

QColor xor_pen(int colour_index) {
  return from_colorref((shell_state().colour_display ? zone_pen_colour(colour_index) : 0) ^ kPaperColour);
}

Layout *layout() { return document_state().zone_set.block != nullptr ? current_layout() : nullptr; }

bool passes_filter(const LayoutWindow &w) {
  if (view_state().all_windows_shown) return true;
  if (view_state().selected_type_only) return w.type == view_state().current_type;
  return false;
}

QPoint screen_point(int32_t x, int32_t y) {
  return QPoint(image_to_screen_x(x) - view_state().scroll_x, image_to_screen_y(y) - view_state().scroll_y);
}

std::vector<QPoint> window_vertices(const Layout &l, const LayoutWindow &w) {
  std::vector<QPoint> points;
  const int n = w.coordinate_count;
  if (n < 4 || n % 2 != 0 || w.first_coordinate + n > LAYOUT_COORDINATE_SLOTS) return points;
  const int16_t *c = l.coordinates + w.first_coordinate;
  for (int k = 0; k < n; ++k) points.push_back(screen_point(c[(2 * ((k + 1) / 2)) % n], c[2 * (k / 2) + 1]));
  return points;
}

bool window_centre(const Layout &l, const LayoutWindow &w, QPoint *out) {
  int32_t x = 0, y = 0;
  const int n = w.coordinate_count;
  if (n < 4 || w.first_coordinate + n > LAYOUT_COORDINATE_SLOTS) return false;
  if (polygon_area_centre(l.coordinates + w.first_coordinate, n, &x, &y) < 0) return false;
  *out = screen_point(x, y);
  return true;
}

int32_t newton_root(int64_t square) {
  if (square <= 0) return 0;
  int64_t r = std::max<int64_t>(square / 64, 1);
  for (int i = 0; i < 3; ++i) r = (r + square / r) / 2;
  return static_cast<int32_t>(std::max<int64_t>(r, 1));
}

/* Note 4 */
void paint_arrow(QPainter &p, QPoint from, QPoint to) {
  p.drawLine(from, to);
  const int64_t dx = to.x() - from.x(), dy = to.y() - from.y();
  int64_t ux = -dx - dy, uy = dx - dy;
  const int64_t larger = std::max(std::llabs(ux), std::llabs(uy));
  if (larger == 0) return;
  ux = ux * 64 / larger;
  uy = uy * 64 / larger;
  const int32_t r = newton_root(ux * ux + uy * uy);
  const QPoint middle((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
  p.drawLine(middle, middle + QPoint(static_cast<int>(8 * ux / r), static_cast<int>(8 * uy / r)));
  p.drawLine(middle, middle + QPoint(static_cast<int>(8 * -uy / r), static_cast<int>(8 * ux / r)));
}

bool page_in_colour_from_image() {
  const int32_t page = document_state().page_list.current_page;
  return page >= 0 && page < document_state().page_list.page_count && colour_display_on() &&
         document_state().page_list.pages[page].bitmap.allocated && document_state().page_list.pages[page].bitmap.bits_per_pixel > 1;
}

}  // namespace

uint32_t zone_pen_colour(int colour_index) {
  switch (colour_index) {
    case 3: return 0xFF0000;
    case 9: return 0x0080FF;
    case 10: return 0x800080;
    default: return 0x000000;
  }
}

uint32_t zone_band_colour(int colour_index, bool with_order) {
  switch (colour_index) {
    case 3: return with_order ? 0xFFFF80 : 0xFFFFC0;
    case 9: return with_order ? 0x80FFFF : 0xC0FFFF;
    default: return with_order ? 0xFF80FF : 0xFFC0FF;
  }
}

int zone_colour_index(int window) {
  const Layout *l = layout();
  if (l == nullptr || window < 0 || window >= l->window_count) return 0;
  const uint8_t type = l->windows[window].type;
  return type < LAYOUT_MAX_TYPES ? document_state().zone_set.block->types[type].display >> 4 : 0;
}

namespace {

/* f on one window of the layout, or on all (-1); then the view is repainted. */
template <typename F>
void each_window(int window, F f) {
  Layout *l = layout();
  if (l == nullptr) return;
  for (int i = 0; i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    if (window < 0 || i == window) f(l->windows[i]);
  }
  page_view_invalidate();
}

void set_flag(LayoutWindow &w, uint16_t flag, bool on) {
  w.flags = static_cast<uint16_t>(on ? w.flags | flag : w.flags & ~flag);
}

/* Note 5: every window that passes the display filter has its outline on the page. */
void refresh_outline_flags() {
  Layout *l = layout();
  if (l == nullptr) return;
  for (int i = 0; i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    LayoutWindow &w = l->windows[i];
    set_flag(w, WINDOW_OUTLINE_DRAWN, passes_filter(w));
    if (!passes_filter(w)) set_flag(w, WINDOW_SELECTED, false);
  }
}

}  // namespace

void marks_show_outlines(int mode, int window) {
  each_window(window, [mode](LayoutWindow &w) {
    set_flag(w, WINDOW_OUTLINE_DRAWN, mode == 1 && passes_filter(w));
  });
}

void marks_select(int window, int mode) {
  refresh_outline_flags();  // note 5
  each_window(window, [mode](LayoutWindow &w) {
    const bool outlined = (w.flags & WINDOW_OUTLINE_DRAWN) != 0;
    const bool selected = (w.flags & WINDOW_SELECTED) != 0;
    set_flag(w, WINDOW_SELECTED, (mode == 1 && outlined) || (mode == 2 && outlined && selected));
  });
}

void marks_arrows(int mode, int window) {
  if (mode == 2) {  // redrawn as they are
    page_view_invalidate();
    return;
  }
  each_window(window, [mode](LayoutWindow &w) {
    set_flag(w, WINDOW_ARROW_DRAWN, mode == 1 && view_state().arrows_shown);
  });
}

void marks_toggle_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour_index) {
  for (size_t i = 0; i < g_lines.size(); ++i) {
    const BandLine &b = g_lines[i];
    if (b.x1 == x1 && b.y1 == y1 && b.x2 == x2 && b.y2 == y2 && b.colour == colour_index) {
      g_lines.erase(g_lines.begin() + static_cast<std::ptrdiff_t>(i));
      page_view_invalidate();
      return;
    }
  }
  g_lines.push_back({x1, y1, x2, y2, colour_index});
  page_view_invalidate();
}

void marks_clear_lines() { g_lines.clear(); }

/* Notes 1 to 3 */
void paint_zone_marks(QImage *target) {
  if (target == nullptr || target->isNull()) return;
  refresh_outline_flags();  // note 5
  QPainter p(target);
  p.setRenderHint(QPainter::Antialiasing, false);
  const Layout *l = layout();
  const bool skip_blue_band = page_in_colour_from_image();
  if (l != nullptr) {
    for (int i = 0; i < l->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
      const LayoutWindow &w = l->windows[i];
      if ((w.flags & WINDOW_VIEW_FLAGS) == 0) continue;
      const std::vector<QPoint> v = window_vertices(*l, w);
      if (v.empty()) continue;
      const int colour = zone_colour_index(i);
      if (w.flags & WINDOW_OUTLINE_DRAWN) {
        if (!(colour == 3 && skip_blue_band)) {  // note 2
          QPainterPath outline;
          outline.addPolygon(QPolygonF(QPolygon(QList<QPoint>(v.begin(), v.end()))));
          outline.closeSubpath();
          QPainterPathStroker stroker;
          stroker.setWidth(2 * BAND_WIDTH);
          QPainterPath band = stroker.createStroke(outline).intersected(outline);
          // The outline's own pixels stay out of the band, so it shows in its colour.
          stroker.setWidth(3);
          band = band.subtracted(stroker.createStroke(outline));
          p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
          p.fillPath(band, from_colorref(zone_band_colour(colour, w.order != 0)));
        }
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(xor_pen(colour), 0));
        for (size_t k = 0; k < v.size(); ++k) p.drawLine(v[k], v[(k + 1) % v.size()]);
      }
      p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      if (w.flags & WINDOW_SELECTED) {  // note 3
        for (size_t k = 0; k < v.size(); ++k) {
          const QPoint a = v[k], b = v[(k + 1) % v.size()];
          for (QPoint c : {a, (a + b) / 2}) {
            p.fillRect(c.x() - HANDLE_SQUARE / 2, c.y() - HANDLE_SQUARE / 2, HANDLE_SQUARE,
                       HANDLE_SQUARE, xor_pen(colour));
          }
        }
      }
      if ((w.flags & WINDOW_ARROW_DRAWN) && w.order > 1) {
        for (int j = 0; j < l->window_count && j < LAYOUT_MAX_WINDOWS; ++j) {
          if (l->windows[j].order != w.order - 1) continue;
          QPoint from, to;
          if (window_centre(*l, l->windows[j], &from) && window_centre(*l, w, &to)) {
            p.setPen(QPen(xor_pen(colour), 0));
            paint_arrow(p, from, to);
          }
          break;
        }
      }
    }
  }
  p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  for (const BandLine &b : g_lines) {
    p.setPen(QPen(xor_pen(b.colour), 0));
    p.drawLine(b.x1 - view_state().scroll_x, b.y1 - view_state().scroll_y, b.x2 - view_state().scroll_x,
               b.y2 - view_state().scroll_y);
  }
}

namespace {

void service_message(PageView *, const char *text, const char *caption) {
  page_view_message_box(1, text, caption);
}
void service_zone_frame(PageView *, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mode,
                        int32_t kind) {
  if (mode == 1) marks_toggle_line(x1, y1, x2, y2, kind);
}
void service_polygon(PageView *, const int16_t *c, int32_t n, int32_t closed, int32_t kind) {
  if (c == nullptr || n < 2) return;
  const int sides = closed ? n : n - 1;
  for (int k = 0; k < sides; ++k) {
    const int a = k, b = (k + 1) % n;
    const int32_t ax = c[(2 * ((a + 1) / 2)) % n], ay = c[(2 * (a / 2) + 1) % n];
    const int32_t bx = c[(2 * ((b + 1) / 2)) % n], by = c[(2 * (b / 2) + 1) % n];
    marks_toggle_line(image_to_screen_x(ax), image_to_screen_y(ay), image_to_screen_x(bx),
                      image_to_screen_y(by), kind);
  }
}
void service_highlight(PageView *, int32_t mode, int32_t window) { marks_arrows(mode, window); }
void service_outlines(PageView *, int32_t mode, int32_t window) { marks_show_outlines(mode, window); }
void service_selection(PageView *, int32_t window, int32_t on) { marks_select(window, on); }
void service_capture(PageView *, int32_t on) { page_view_capture_mouse(on != 0); }
int32_t service_to_image_x(PageView *, int32_t x) { return screen_to_image_x(x); }
int32_t service_to_image_y(PageView *, int32_t y) { return screen_to_image_y(y); }
int32_t service_window_type(PageView *) { return view_state().current_type; }
int32_t service_rectangle_mode(PageView *) { return view_state().tool == 'r' ? 1 : 0; }
void service_page_size(PageView *, int32_t *w, int32_t *h) {
  if (w != nullptr) *w = view_state().image_width;
  if (h != nullptr) *h = view_state().image_height;
}
int32_t service_shows_marks(PageView *) { return view_state().arrows_shown; }
void service_set_zone_tool(PageView *, int32_t type, const char *caption) {
  view_set_zone_tool(type, caption);
  markup_window_added();
}
void service_prompt(PageView *view, int32_t type, const int16_t *coords, int32_t count, char *start,
                    char *end, int32_t capacity) {
  compose_window_markup(view, type, coords, count, start, end, capacity);
}

const PageViewServices kServices = {service_message,   service_set_zone_tool,          service_zone_frame,
                                    service_polygon,   service_highlight, service_outlines,
                                    service_selection, service_capture,   service_to_image_x,
                                    service_to_image_y, service_prompt,          service_window_type,
                                    service_rectangle_mode, service_page_size, service_shows_marks};

}  // namespace

const PageViewServices *page_view_services_table() { return &kServices; }

}  // namespace quillora::shell
