/*
 * view_state.cpp: the view's geometry and zoom model.
 *
 *   image_to_screen_x, image_to_screen_y, screen_to_image_x, screen_to_image_y
 *   set_zoom_mode, view_set_client_size, view_set_aspect
 *
 * Notes
 *  1. Fit to width: d = (CW + 8 W - 1) / CW, at least 8; zx = d, zy = 8 d / A. Fit to window
 *     also computes g = (e + 8 H - 1) / e with e = CH - 10, at least 8, and takes the axis that
 *     needs more reduction: zx = g A / 8, zy = g when g A > 8 d, else zx = d, zy = 8 d / A. The
 *     fit modes never enlarge. 50 % and the fit modes correct for non-square pixels (A, the
 *     aspect value, is 8 for square ones); actual size and 200 % do not.
 *  2. A zoom value below 1 (a very large aspect value) and a client height of 10 or less (e
 *     would be 0 or negative) would divide by zero or turn the page over; both are raised to 1.
 *  3. Image sizes are 32-bit here, so pages wider or higher than 32,767 screen pixels after
 *     zooming keep their margins and offsets.
 */
#include "app/shell/view/view_state.h"

#include <algorithm>

namespace {

constinit ViewState state = {0,   0, 300, 0, 'w', 8, 8, 0, 0, 0, 0, VIEW_DEFAULT_CLIENT, VIEW_DEFAULT_CLIENT,
                             8,   VIEW_HANDLE_SIZE, 0, 0, 0, 'r', 0, 1, 0, 1, 0, {0}};

int32_t at_least_one(int32_t v) { return v < 1 ? 1 : v; }
}  // namespace

extern "C" int32_t image_to_screen_x(int32_t x) {
  return static_cast<int32_t>(static_cast<int64_t>(x) * 8 / at_least_one(view_state().zoom_x)) +
         view_state().margin_x;
}

extern "C" int32_t image_to_screen_y(int32_t y) {
  return static_cast<int32_t>(static_cast<int64_t>(y) * 8 / at_least_one(view_state().zoom_y)) +
         view_state().margin_y;
}

extern "C" int32_t screen_to_image_x(int32_t v) {
  return static_cast<int32_t>(static_cast<int64_t>(v - view_state().margin_x) * view_state().zoom_x / 8);
}

extern "C" int32_t screen_to_image_y(int32_t v) {
  return static_cast<int32_t>(static_cast<int64_t>(v - view_state().margin_y) * view_state().zoom_y / 8);
}

/* Notes 1 and 2 */
extern "C" void set_zoom_mode(char mode) {
  ViewState &v = view_state();
  const int64_t W = v.image_width, H = v.image_height;
  const int64_t CW = at_least_one(v.client_width), CH = v.client_height;
  const int64_t A = at_least_one(v.aspect);
  int64_t zx = v.zoom_x, zy = v.zoom_y;
  bool known = true;
  switch (mode) {
    case '1': zx = zy = 8; break;
    case '2': zx = zy = 4; break;
    case '5': zx = 16, zy = 128 / A; break;
    case 'l': {
      int64_t d = std::max<int64_t>((CW + 8 * W - 1) / CW, 8);
      zx = d, zy = d * 8 / A;
      break;
    }
    case 'w': {
      int64_t d = std::max<int64_t>((CW + 8 * W - 1) / CW, 8);
      int64_t e = std::max<int64_t>(CH - 10, 1);
      int64_t g = std::max<int64_t>((e + 8 * H - 1) / e, 8);
      if (g * A > 8 * d) {
        zx = g * A / 8, zy = g;
      } else {
        zx = d, zy = 8 * d / A;
      }
      break;
    }
    default: known = false; break;
  }
  if (known) {
    v.zoom_mode = mode;
    v.zoom_x = static_cast<int32_t>(std::clamp<int64_t>(zx, 1, INT32_MAX));
    v.zoom_y = static_cast<int32_t>(std::clamp<int64_t>(zy, 1, INT32_MAX));
    v.displayed_width = static_cast<int32_t>(W * 8 / v.zoom_x);
    v.displayed_height = static_cast<int32_t>(H * 8 / v.zoom_y);
  }
  v.margin_x = std::max<int32_t>((v.client_width - v.displayed_width) / 2, 0);
  v.margin_y = std::max<int32_t>((v.client_height - v.displayed_height) / 2, 0);
}

extern "C" void view_set_client_size(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) width = height = VIEW_DEFAULT_CLIENT;
  view_state().client_width = width;
  view_state().client_height = height;
  view_state().handle_size = VIEW_HANDLE_SIZE;
}

extern "C" void view_set_aspect(int32_t aspect) { view_state().aspect = aspect > 0 ? aspect : 1; }

ViewState &view_state() { return state; }
