/*
 * progress_window.h: the progress display's window, a Qt dialog over the foundation's progress
 * record.
 *
 *   install_progress_window   hand the window operations to the progress record; owner is the
 *                             main window (may be NULL)
 *   ProgressBarWidget         the bar: frame, filled and empty parts, the inverted percentage
 *
 * Controls are named "ctl_<item>": "ctl_5568" the message line, "ctl_5456" the bar, "ctl_2" the
 * Stop button. While it is open the dialog is application-modal, so that pumping it lets only
 * its own input through while the caller polls.
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_PROGRESS_WINDOW_H
#define QUILLORA_APP_SHELL_DIALOGS_PROGRESS_WINDOW_H

#include <QWidget>

namespace quillora::ui {

void install_progress_window(QWidget *owner, bool colour_display);

class ProgressBarWidget : public QWidget {
 public:
  explicit ProgressBarWidget(QWidget *parent);

 protected:
  void paintEvent(QPaintEvent *event) override;
};

}  // namespace quillora::ui

#endif
