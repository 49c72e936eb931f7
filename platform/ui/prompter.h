/*
 * prompter.h: every question, message box, beep and modal dialog of the program goes through one
 * prompter, chosen once at start-up.
 *
 *   MessageBoxRequest      text, caption, flags (MB_* numbers), owner, optional check box
 *   Prompter            message_box (answers IDOK, IDCANCEL, IDYES ...), beep, run_dialog,
 *                       choose_item (index, or -1 for none)
 *   QtPrompter          real Qt message boxes and dialogs
 *   BatchPrompter       no display: "quillora: <caption>: <text>" on standard error; answers
 *                       Cancel when offered, else No, else OK; dialogs are cancelled
 *   ScriptedPrompter    lines "<kind> <answer> <text substring>" answered in order; every prompt
 *                       is recorded, one that does not match the next line is "unexpected"
 *   prompter_for_environment  QUILLORA_UI=batch or an offscreen/minimal Qt platform: batch;
 *                       QUILLORA_UI=script:<file>: scripted; else Qt
 *   prompter, set_prompter    the process's prompter (batch until one is set)
 *
 * Kinds of the script: "box", "beep", "dialog" (the text is the dialog's number), "choose".
 * Answers: OK, CANCEL, YES, NO, RETRY, or a number.
 */
#ifndef QUILLORA_PLATFORM_UI_PROMPTER_H
#define QUILLORA_PLATFORM_UI_PROMPTER_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

class QWidget;
class QDialog;

namespace quillora::ui {

enum : uint32_t {
  UI_MB_OK = 0, UI_MB_OKCANCEL = 1, UI_MB_ABORTRETRYIGNORE = 2, UI_MB_YESNOCANCEL = 3,
  UI_MB_YESNO = 4, UI_MB_RETRYCANCEL = 5, UI_MB_TYPEMASK = 0xF,
  UI_MB_ICONERROR = 0x10, UI_MB_ICONQUESTION = 0x20, UI_MB_ICONWARNING = 0x30,
  UI_MB_ICONINFORMATION = 0x40, UI_MB_ICONMASK = 0xF0
};
enum : int { UI_IDOK = 1, UI_IDCANCEL = 2, UI_IDRETRY = 4, UI_IDYES = 6, UI_IDNO = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  uint32_t flags = 0;
  QWidget *owner = nullptr;
  std::string check_text;     // empty: no check box
  int *check_state = nullptr; // in and out
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual int message_box(const MessageBoxRequest &request) = 0;
  virtual void beep() = 0;
  // Runs the dialog modally; QDialog's result (1 accepted, 0 rejected).
  virtual int run_dialog(int id, QDialog *dialog) = 0;
  virtual int choose_item(const std::string &title, const std::vector<std::string> &items) = 0;
};

// The unattended answer to a box of these flags: Cancel when offered, else No, else OK.
int unattended_answer(uint32_t flags);

class QtPrompter : public Prompter {
 public:
  int message_box(const MessageBoxRequest &request) override;
  void beep() override;
  int run_dialog(int id, QDialog *dialog) override;
  int choose_item(const std::string &title, const std::vector<std::string> &items) override;
};

class BatchPrompter : public Prompter {
 public:
  int message_box(const MessageBoxRequest &request) override;
  void beep() override {}
  int run_dialog(int id, QDialog *dialog) override;
  int choose_item(const std::string &title, const std::vector<std::string> &items) override;
};

class ScriptedPrompter : public Prompter {
 public:
  struct Line {
    std::string kind, answer, text;
  };
  explicit ScriptedPrompter(std::vector<Line> lines);
  // Reads the script file; an unreadable file gives an empty script.
  static std::unique_ptr<ScriptedPrompter> from_file(const std::string &path);

  int message_box(const MessageBoxRequest &request) override;
  void beep() override;
  int run_dialog(int id, QDialog *dialog) override;
  int choose_item(const std::string &title, const std::vector<std::string> &items) override;

  const std::vector<std::string> &recorded() const { return recorded_; }
  const std::vector<std::string> &unexpected() const { return unexpected_; }
  size_t remaining() const { return lines_.size() - next_; }

 private:
  // The next line's answer when it is of this kind and its text is found in text, else nullptr.
  const Line *take(const std::string &kind, const std::string &text);
  std::vector<Line> lines_;
  size_t next_ = 0;
  std::vector<std::string> recorded_;
  std::vector<std::string> unexpected_;
};

std::unique_ptr<Prompter> prompter_for_environment();
Prompter &prompter();
void set_prompter(std::unique_ptr<Prompter> p);

}  // namespace quillora::ui

#endif
