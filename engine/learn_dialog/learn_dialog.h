/*
 * learn_dialog.h: the engine's Learn dialog in Qt Widgets (library liblyn832_learn.so).
 *
 *   LearnDialog          the modeless dialog: reviewed text, picture area, correction field and
 *                        the six buttons, numbered as the dialog resource numbers them
 *   learn_dialog_command the learning commands 1 to 10 (exported)
 *   learn_dialog_proc    the dialog procedure: WM_INITDIALOG, WM_ACTIVATE, WM_COMMAND (exported)
 *
 * One dialog per process. Every widget carries its control number as its object name ("5595"),
 * so that a test can find it.
 */
#ifndef QUILLORA_ENGINE_LEARN_DIALOG_LEARN_DIALOG_H
#define QUILLORA_ENGINE_LEARN_DIALOG_LEARN_DIALOG_H

#include <QDialog>
#include <QString>

#include "engine/recognition/learn_dialog_api.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillora::learn {

class PictureArea;

class LearnDialog : public QDialog {
 public:
  LearnDialog(const LearnDialogHost &host, QWidget *owner);
  ~LearnDialog() override;

  // Shown with the wait cursor (command 1); the pending text written and the cursor restored
  // before the dialog is destroyed (command 2).
  void begin();
  void end();
  int command(const LearnDialogHost &host, int command, void *data);
  intptr_t procedure(uint32_t message, uintptr_t wparam);

  // State that the picture area draws from.
  const LearnDialogHost &host() const { return host_; }
  QWidget *owner() const { return owner_; }
  int current() const { return current_; }
  bool has_line() const { return has_line_; }

 protected:
  void reject() override;  // Escape and the window's close box do not close the dialog

 private:
  void init_texts();
  void write_pending();
  void place_correction();
  int wait_answer();
  QString cell_text(int i) const;

  LearnDialogHost host_{};
  QWidget *owner_ = nullptr;
  QPlainTextEdit *text_ = nullptr;
  PictureArea *picture_ = nullptr;
  QLineEdit *correction_ = nullptr;
  QPushButton *undo_ = nullptr;
  QString pending_;
  int text_offset_ = 0;
  int current_ = -1;
  bool has_line_ = false;
  bool waiting_ = false;
  int last_button_ = 0;
  bool closing_ = false;
  bool finished_ = false;
  bool cursor_waiting_ = false;
};

}  // namespace quillora::learn

#endif
