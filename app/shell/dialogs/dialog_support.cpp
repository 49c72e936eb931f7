/*
 * dialog_support.cpp: texts, the modal run through the prompter, message boxes.
 */
#include "app/shell/dialogs/dialog_support.h"

#include <cstring>

#include "app/foundation/message_box.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "platform/ui/prompter.h"

namespace dialogs {

// Small helpers that the dialogs share: text_of() turns a failed lookup into an empty string, and
// exec_dialog() and show_box() pass dialogs and messages on to the program's prompter and message
// box.
std::string text_of(unsigned id) {
  char buffer[1024];
  if (load_text(id, 0, buffer, sizeof buffer) == nullptr) return std::string();
  return buffer;
}

std::string text_plain(unsigned id) {
  std::string s = text_of(id);
  // One mark goes: "A&&B" becomes "A&B".
  const size_t amp = s.find('&');
  if (amp != std::string::npos) s.erase(amp, 1);
  return s;
}

int exec_dialog(int id, QDialog *dialog) {
  if (dialog == nullptr) return 0;
  if (interface_is_rtl()) dialog->setLayoutDirection(Qt::RightToLeft);
  // Any result but 1 becomes 0, so callers can test for 1 alone.
  return quillora::ui::prompter().run_dialog(id, dialog) == 1 ? 1 : 0;
}

QWidget *dialog_parent(PlatformWindow *window) {
  return platform_is_window(window) ? static_cast<QWidget *>(window->native) : nullptr;
}

int show_box(const std::string &text, const char *caption, uint32_t flags) {
  // Without hooks the box gets no owner window.
  const UiHooks *hooks = ui_hooks();
  return message_box(hooks != nullptr ? hooks->main_window : nullptr, text.c_str(), caption, flags);
}

}  // namespace dialogs
