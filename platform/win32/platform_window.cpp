/*
 * platform_window.cpp: the window record check and the process's focus window.
 */
#include "platform/win32/platform_window.h"

namespace {
PlatformWindow *g_focus = nullptr;
}

extern "C" int platform_is_window(const PlatformWindow *window) {
  return window != nullptr && window->size == sizeof(PlatformWindow) ? 1 : 0;
}

extern "C" void platform_set_focus_window(PlatformWindow *window) {
  g_focus = platform_is_window(window) ? window : nullptr;
}

extern "C" PlatformWindow *platform_focus_window(void) { return g_focus; }
