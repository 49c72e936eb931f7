/*
 * ocr_wizard.h: the OCR wizard: six modal steps (templates 181 to 186) over the live settings,
 * with Back, Next (Go in the last step) and Cancel.
 *
 *   WIZARD_* buttons     the three buttons that end a step
 *   wizard_next_step     where a step's ending button leads: another step, WIZARD_FINISH or
 *                        WIZARD_CANCELLED
 *   build_wizard_text    a step's explanation: its texts joined, used as a format with the
 *                        program caption
 *   WizardStepDialog     one step: picture, explanation, the step's controls, the buttons
 *   run_ocr_wizard       0 finished with Go (command 5910 posted once), -1 cancelled (the
 *                        settings put back as they were when the wizard started)
 *   wizard_close         end the wizard as Cancel does; clears the pending start
 *   wizard_step_window   the step shown, NULL when none
 *   set_wizard_command_poster   where Go's command goes (post_command unless replaced)
 *   keep_rect_on_screen, keep_window_on_screen   bring a window that left the screen back so
 *                        that 10 pixels of it show: 1 moved, 0 left
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_OCR_WIZARD_H
#define QUILLORA_APP_SHELL_DIALOGS_OCR_WIZARD_H

#include <stdint.h>

#include <QDialog>
#include <string>

#include "platform/win32/platform_window.h"

enum {
  WIZARD_NEXT = 5579, WIZARD_BACK = 5575, WIZARD_CANCEL = 2, WIZARD_CHANGE = 5518,
  WIZARD_FINISH = 7, WIZARD_CANCELLED = -1, WIZARD_FIRST_TEMPLATE = 181,
  WIZARD_TEXT = 1344, WIZARD_PICTURE = 5471, WIZARD_GO_COMMAND = 5910
};

int wizard_next_step(int step, int button, int32_t input_source);
std::string build_wizard_text(unsigned first, unsigned last);

class WizardStepDialog : public QDialog {
 public:
  WizardStepDialog(int step, QWidget *parent = nullptr);
  int step() const { return step_; }
  // The button that ended the step (WIZARD_CANCEL until one did).
  int ended_with() const { return ended_; }
  void press(int button);
  void reject() override;
  void show_values();

 private:
  bool leave(int button);
  int step_;
  int ended_ = WIZARD_CANCEL;
};

QDialog *wizard_step_window();
void set_wizard_command_poster(void (*poster)(int command, intptr_t lparam));

int keep_rect_on_screen(int *x, int *y, int width, int height, int screen_width, int screen_height);
int keep_window_on_screen(QWidget *window);

extern "C" {
int run_ocr_wizard(PlatformWindow *main_window);
void wizard_close(void);
}

#endif
