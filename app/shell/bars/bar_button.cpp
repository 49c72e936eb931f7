/*
 * bar_button.cpp: the bars' bevel, label font, plain menu texts and window.
 */
#include "app/shell/bars/bar_button.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariant>

#include "app/foundation/texts.h"
#include "app/shell/shell.h"

namespace quillora::shell {

// Draws the common look of the bars and follows a mouse press on their picture buttons. A row
// button writes the state to show into the table row it points to, while its press tracker
// remembers the state from before. Moves switch between the two, and a release either puts the old
// state back or leaves the next state to the caller.
void draw_bevel(QPainter &painter, const QRect &r, bool up, bool double_line) {
  const int right = r.right(), bottom = r.bottom(), left = r.left(), top = r.top();
  painter.setPen(up ? Qt::white : kBarGrey);
  painter.drawLine(left, top, right, top);
  painter.drawLine(left, top, left, bottom);
  // Drawn second, so the lower left and upper right corner pixels take this colour.
  painter.setPen(up ? kBarGrey : Qt::white);
  painter.drawLine(left, bottom, right, bottom);
  painter.drawLine(right, top, right, bottom);
  if (!double_line) return;
  painter.setPen(kBarGrey);
  if (up) {
    painter.drawLine(left + 1, bottom - 1, right - 1, bottom - 1);
    painter.drawLine(right - 1, top + 1, right - 1, bottom - 1);
  } else {
    painter.drawLine(left + 1, top + 1, right - 1, top + 1);
    painter.drawLine(left + 1, top + 1, left + 1, bottom - 1);
  }
}

QFont bar_label_font(int pixel_height) {
  QFont font;
  if (interface_charset() == 0) font.setFamily("Arial");
  font.setPixelSize(pixel_height);
  font.setWeight(QFont::Light);
  return font;
}

std::string plain_text(int text_id) {
  char text[256];
  // The id splits into a block and an entry: 6640 is 0x19F0, so block 0x1900 and entry 0xF0. A
  // failed load gives an empty string.
  if (load_text(static_cast<unsigned>(text_id) & 0xFF00u, static_cast<unsigned>(text_id) & 0xFFu,
                text, sizeof text) == nullptr) {
    return "";
  }
  cut_at_tab(text);
  strip_accelerator(text);
  return text;
}

RowButton::RowButton(QWidget *parent, ToolBarButton *row, const QString &name) : QWidget(parent), row_(row) {
  setObjectName(name);
}

bool RowButton::event(QEvent *e) {
  if (e->type() == QEvent::ToolTip) {
    auto *help = static_cast<QHelpEvent *>(e);
    // A tip shows the command's name without its menu accelerator mark ("&&" stays one "&").
    QString text = QString::fromUtf8(tip().c_str());
    // The pair is parked as a control character while single marks are removed: "A && &B" becomes
    // "A & B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(e);
}

void RowButton::begin_press() {
  // The state must be remembered before the next line overwrites it.
  press_.begin(row_->state);
  row_->state = BUTTON_DOWN;
  update();
}

void RowButton::mouseMoveEvent(QMouseEvent *e) {
  // An answer of 0 means the pointer did not cross the edge, so nothing is repainted.
  const int show = press_.move(rect().contains(e->position().toPoint()), BUTTON_DOWN);
  if (show != 0) {
    row_->state = show;
    update();
  }
}

bool RowButton::end_press(QMouseEvent *e, int *old) {
  if (e->button() != Qt::LeftButton || !press_.active()) return false;
  const int remembered = press_.remembered();
  // Also filled when the release was outside; the early return above leaves it untouched.
  if (old != nullptr) *old = remembered;
  if (!press_.end(rect().contains(e->position().toPoint()))) {
    row_->state = remembered;
    update();
    return false;
  }
  // The row still shows down here, so the caller has to set its next state.
  return true;
}

BarWindow::BarWindow(QWidget *parent, const char *name) : QWidget(parent) {
  setObjectName(name);
  // Without this the window colour set below would not be painted behind the frame.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(192, 192, 192));
  setPalette(pal);
}

BarWindow::~BarWindow() {
  // Setting an invalid value removes a dynamic property.
  for (const char *room : {"WIDE", "TALL", "HEIGHT"}) setProperty(room, QVariant());
}

void BarWindow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(Qt::black);
  // A one-pixel outline reaches one pixel past the given size, hence the subtraction.
  p.drawRect(0, 0, width() - 1, height() - 1);
}

void BarWindow::mousePressEvent(QMouseEvent *) { close_modeless_windows(1); }

}  // namespace quillora::shell
