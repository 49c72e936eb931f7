/*
 * page_view_services.cpp: the wrappers over the page view's services table (see
 * page_view_services.h).
 *
 *   set_page_view_services
 *   view_message, view_message_v
 *   set_zone_tool, draw_zone_frame, draw_polygon_outline, draw_highlight, draw_window_outlines,
 *   draw_selection, view_capture_mouse
 *   view_to_image_x, view_to_image_y, window_prompt_parameters
 *   view_window_type, view_rectangle_mode, view_page_size, view_shows_marks
 */
#include "app/document/zones/page_view_services.h"

#include <cstdio>

#include "app/foundation/message_box.h"
#include "app/foundation/texts.h"

namespace {

// The installed table, shared by all the wrappers below. Only the pointer is kept, so the table
// must stay valid until another one, or NULL, replaces it.
const PageViewServices *g_services = nullptr;

// The table's entry when there is a view and the table fills it, else NULL.
template <typename F>
F entry(PageView *view, F PageViewServices::*member) {
  // The table is tested as well as the view, because a view can be passed in before a table is
  // installed. An entry left empty comes back as NULL too, so callers need one test for all three
  // cases.
  if (view == nullptr || g_services == nullptr) return nullptr;
  return g_services->*member;
}

}  // namespace

extern "C" const PageViewServices *set_page_view_services(const PageViewServices *services) {
  // The old pointer is handed back so that a caller can install a table for a while and then put
  // the former one back.
  const PageViewServices *old = g_services;
  g_services = services;
  return old;
}

extern "C" void view_message_v(PageView *view, int32_t kind, int32_t n, va_list arguments) {
  char format[512];
  char text[1024];
  char caption[128];
  if (load_text(VIEW_TEXT_BASE, static_cast<unsigned>(n), format, sizeof format) == nullptr) {
    // With no text to load, the number itself becomes the message: n = 18 gives 5650, hexadecimal
    // 1612, so "x1612x". It holds no percent sign, so the formatting below ignores the arguments.
    std::snprintf(format, sizeof format, "x%4xx", VIEW_TEXT_BASE + n);
  }
  // Output longer than 1,023 characters is cut off. The argument list is used up here; the caller
  // still has to end it and must not read from it again.
  std::vsnprintf(text, sizeof text, format, arguments);
  if (load_text(VIEW_TEXT_BASE, VIEW_CAPTION, caption, sizeof caption) == nullptr) caption[0] = '\0';
  // The view's own display is not told the kind, which only affects the message box below.
  if (auto show = entry(view, &PageViewServices::show_message)) {
    show(view, text, caption);
    return;
  }
  message_box(nullptr, text, caption, kind == 1 ? MB_OK | MB_ICONWARNING : MB_OK);
}

extern "C" void view_message(PageView *view, int32_t kind, int32_t n, ...) {
  va_list arguments;
  va_start(arguments, n);
  view_message_v(view, kind, n, arguments);
  va_end(arguments);
}

extern "C" void set_zone_tool(PageView *view, int32_t type, const char *caption) {
  if (auto f = entry(view, &PageViewServices::set_zone_tool)) f(view, type, caption);
}

extern "C" void draw_zone_frame(PageView *view, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                int32_t mode, int32_t kind) {
  if (auto f = entry(view, &PageViewServices::draw_zone_frame)) f(view, x1, y1, x2, y2, mode, kind);
}

extern "C" void draw_polygon_outline(PageView *view, const int16_t *values, int32_t count,
                                     int32_t closed, int32_t kind) {
  // An empty polygon stops here, so the table's entry can count on at least one value.
  if (values == nullptr || count <= 0) return;
  if (auto f = entry(view, &PageViewServices::draw_polygon_outline)) f(view, values, count, closed, kind);
}

extern "C" void draw_highlight(PageView *view, int32_t mode, int32_t window) {
  if (auto f = entry(view, &PageViewServices::draw_highlight)) f(view, mode, window);
}

extern "C" void draw_window_outlines(PageView *view, int32_t mode, int32_t window) {
  if (auto f = entry(view, &PageViewServices::draw_window_outlines)) f(view, mode, window);
}

extern "C" void draw_selection(PageView *view, int32_t window, int32_t on) {
  if (auto f = entry(view, &PageViewServices::draw_selection)) f(view, window, on);
}

extern "C" void view_capture_mouse(PageView *view, int32_t on) {
  if (auto f = entry(view, &PageViewServices::capture_mouse)) f(view, on);
}

extern "C" int32_t view_to_image_x(PageView *view, int32_t x) {
  auto f = entry(view, &PageViewServices::view_to_image_x);
  return f != nullptr ? f(view, x) : x;
}

extern "C" int32_t view_to_image_y(PageView *view, int32_t y) {
  auto f = entry(view, &PageViewServices::view_to_image_y);
  return f != nullptr ? f(view, y) : y;
}

extern "C" void window_prompt_parameters(PageView *view, int32_t type, const int16_t *coords,
                                         int32_t count, char *start_markup, char *end_markup,
                                         int32_t capacity) {
  if (start_markup == nullptr || end_markup == nullptr || capacity <= 0) return;
  // Both buffers are emptied first, so that without a prompt the caller still reads two valid
  // empty strings.
  start_markup[0] = '\0';
  end_markup[0] = '\0';
  if (auto f = entry(view, &PageViewServices::prompt_parameters)) {
    f(view, type, coords, count, start_markup, end_markup, capacity);
    // The last byte of each buffer is set to zero whatever the entry wrote, so both must really
    // hold capacity bytes.
    start_markup[capacity - 1] = '\0';
    end_markup[capacity - 1] = '\0';
  }
}

extern "C" int32_t view_window_type(PageView *view) {
  auto f = entry(view, &PageViewServices::window_type);
  return f != nullptr ? f(view) : 0;
}

extern "C" int32_t view_rectangle_mode(PageView *view) {
  auto f = entry(view, &PageViewServices::rectangle_mode);
  // Unlike the other queries, the fallback here is 1, so drawing without a view means rectangles.
  return f != nullptr ? f(view) : 1;
}

extern "C" void view_page_size(PageView *view, int32_t *width, int32_t *height) {
  // Both outputs are required; if either is NULL, the other is left unwritten.
  if (width == nullptr || height == nullptr) return;
  *width = 0;
  *height = 0;
  // The sizes are already zero here, so one that the entry does not set reads as 0.
  if (auto f = entry(view, &PageViewServices::page_size)) f(view, width, height);
}

extern "C" int32_t view_shows_marks(PageView *view) {
  auto f = entry(view, &PageViewServices::shows_marks);
  return f != nullptr ? f(view) : 0;
}
