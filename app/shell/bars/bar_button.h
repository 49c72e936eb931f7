/*
 * bar_button.h: what the tool bar's and the page selector's picture buttons share.
 *
 *   SYSTEM_BORDER          the width and height of a window border in pixels
 *   PressTracking          a press followed with the mouse held: the button shows down while
 *                          the pointer is inside and its remembered state outside; a release
 *                          inside completes the click
 *   draw_bevel             the one- or two-line frame of an up or a down button
 *   bar_label_font         the bars' label font: weight 300, "Arial" for the Western character
 *                          set, else the default face
 *   plain_text             a menu text without its first '&' and cut at its first tab
 *   RowButton              a picture button of a bar's table row: its tool tip on request, and
 *                          a press followed to its release (the row shows down while the
 *                          pointer is over it, its old state elsewhere; a release outside puts
 *                          the old state back and completes nothing)
 *   BarWindow              a bar's window (tool bar, tool palette, page selector): a light grey
 *                          face in a one-pixel black frame; a click on its background closes the
 *                          modeless windows; the room it asked for ("WIDE", "TALL", "HEIGHT")
 *                          goes with it
 */
#ifndef QUILLORA_APP_SHELL_BARS_BAR_BUTTON_H
#define QUILLORA_APP_SHELL_BARS_BAR_BUTTON_H

#include <string>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QWidget>

#include "app/shell/bars/toolbar.h"

class QPainter;

namespace quillora::shell {

constexpr int SYSTEM_BORDER = 1;
const QColor kBarGrey(128, 128, 128);

class PressTracking {
 public:
  // Starts a press on a button in state; the button is to be shown down.
  void begin(int state) {
    active_ = true;
    inside_ = true;
    remembered_ = state;
  }
  bool active() const { return active_; }
  int remembered() const { return remembered_; }
  // The state to show after a move (0: no change).
  int move(bool inside, int down_state) {
    if (!active_ || inside == inside_) return 0;
    inside_ = inside;
    return inside ? down_state : remembered_;
  }
  // Ends the press: true when it was released inside (a completed click).
  bool end(bool inside) {
    bool completed = active_ && inside;
    active_ = false;
    return completed;
  }

 private:
  bool active_ = false;
  bool inside_ = false;
  int remembered_ = 0;
};

// Outer lines white/grey for up, grey/white for down; double adds the inner grey line.
void draw_bevel(QPainter &painter, const QRect &r, bool up, bool double_line);
QFont bar_label_font(int pixel_height);
std::string plain_text(int text_id);

class RowButton : public QWidget {
 public:
  RowButton(QWidget *parent, ToolBarButton *row, const QString &name);
  ToolBarButton *row() const { return row_; }

 protected:
  virtual std::string tip() const = 0;
  bool event(QEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  // Starts following a press: the row shows down.
  void begin_press();
  // Ends it at the release: true when the click completed inside, with the state the row had
  // before the press in *old; otherwise the old state is back and the answer is false.
  bool end_press(QMouseEvent *e, int *old);
  ToolBarButton *row_;
  PressTracking press_;
};

class BarWindow : public QWidget {
 public:
  BarWindow(QWidget *parent, const char *name);
  ~BarWindow() override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *) override;
};

}  // namespace quillora::shell

#endif
