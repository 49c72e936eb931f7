/*
 * engine_error.cpp: the error hook and the default error box.
 *
 *   engine_error, default_error_box, engine_set_error_handler, engine_error_handler,
 *   engine_error_text
 *
 * The default box belongs to the window that has the keyboard focus and has no caption. When the
 * host runs without a window (batch runs, tests), the text goes to standard error instead of
 * waiting for a click that nobody can give.
 */
#include "engine/interface/engine_error.h"

#include <cstdio>

#include "imaging/imaging_error.h"

namespace {
ErrorCallback g_handler = nullptr;  // NULL: the default error box
}

extern "C" void engine_error_text(char *buffer, size_t size, int module, int severity, int code) {
  if (buffer == nullptr || size == 0) return;
  std::snprintf(buffer, size, "us:%x sev:%x code:%x", static_cast<unsigned>(module),
                static_cast<unsigned>(severity), static_cast<unsigned>(code));
}

extern "C" int default_error_box(int module, int severity, int code) {
  char text[64];
  engine_error_text(text, sizeof text, module, severity, code);
  PlatformWindow *owner = platform_focus_window();
  if (owner != nullptr && owner->message_box != nullptr) {
    return owner->message_box(owner, text, "", 0 /* OK button */, nullptr, nullptr);
  }
  std::fprintf(stderr, "%s\n", text);
  return 1;
}

extern "C" int engine_error(int module, int severity, int code) {
  return g_handler != nullptr ? g_handler(module, severity, code)
                              : default_error_box(module, severity, code);
}

extern "C" void engine_set_error_handler(ErrorCallback handler) {
  g_handler = handler;
  // The imaging library reports through its own hook; inside the engine it reports here.
  imaging_set_error_hook(engine_error);
}

extern "C" ErrorCallback engine_error_handler(void) { return g_handler; }
