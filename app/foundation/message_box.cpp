/*
 * message_box.cpp: message boxes and beeps through replaceable handlers.
 *
 *   message_box, message_beep, set_message_box_handler, set_beep_handler,
 *   message_box_script_answer, message_box_script_clear
 */
#include "app/foundation/message_box.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include <unistd.h>

namespace {

// Sends each box and beep to an installed handler or, without one, to a default that needs no
// user. One mutex guards both handler pointers and the queue of scripted answers. Scripted answers
// are used in the order queued, one per default box, and an installed handler leaves them
// untouched.
std::mutex g_mutex;
std::deque<int> g_script;
MessageBoxHandler g_box_handler = nullptr;
BeepHandler g_beep_handler = nullptr;

// Only the type bits count, so icon and button flags do not alter the answer. Unlisted types
// answer IDOK like a plain box.
int unattended_answer(uint32_t flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

int default_box(PlatformWindow *, const char *text, const char *caption, uint32_t flags) {
  std::fprintf(stderr, "quillora: %s: %s\n", caption != nullptr ? caption : "Error",
               text != nullptr ? text : "");
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_script.empty()) {
    int answer = g_script.front();
    g_script.pop_front();
    // The scripted answer is returned as queued, without a check that the box offers that button.
    return answer;
  }
  return unattended_answer(flags);
}

void default_beep(uint32_t) {
  // The bell character is written only to a terminal, which keeps it out of redirected logs.
  if (isatty(STDERR_FILENO)) std::fputc('\a', stderr);
}

}  // namespace

extern "C" int message_box(PlatformWindow *owner, const char *text, const char *caption,
                           uint32_t flags) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The pointer is copied so that the call runs unlocked: default_box takes this non-recursive
    // mutex itself, and a handler may open another box.
    handler = g_box_handler;
  }
  return handler != nullptr ? handler(owner, text, caption, flags)
                            : default_box(owner, text, caption, flags);
}

extern "C" void message_beep(uint32_t kind) {
  BeepHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_beep_handler;
  }
  (handler != nullptr ? handler : default_beep)(kind);
}

extern "C" MessageBoxHandler set_message_box_handler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MessageBoxHandler old = g_box_handler;
  g_box_handler = handler;
  return old;
}

extern "C" BeepHandler set_beep_handler(BeepHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  BeepHandler old = g_beep_handler;
  g_beep_handler = handler;
  return old;
}

extern "C" void message_box_script_answer(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_script.push_back(answer);
}

extern "C" void message_box_script_clear(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_script.clear();
}
