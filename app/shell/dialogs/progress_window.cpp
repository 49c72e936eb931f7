/*
 * progress_window.cpp: the progress dialog and its bar.
 *
 *   ProgressDialog        message line, bar, Stop button, animation pictures; Stop, Enter and
 *                         Escape cancel
 *   ProgressBarWidget     paints the bar from the record (split and text: progress_bar_layout)
 *   window operations     create, destroy, pump (no socket is read meanwhile), set_item_text,
 *                         repaint_bar, remove_bar
 *   install_progress_window
 *
 * The animation's pictures (a car and a keyboard per frame) are drawn with QPainter from the
 * frame and sequence numbers.
 */
#include "app/shell/dialogs/progress_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/foundation/progress.h"

namespace quillora::ui {

namespace {

QWidget *progress_owner = nullptr;

QColor colour_of(uint32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

class AnimationWidget : public QWidget {
 public:
  explicit AnimationWidget(QWidget *parent) : QWidget(parent) { setFixedSize(120, 100); }

 protected:
  void paintEvent(QPaintEvent *) override {
    ProgressRecord *r = progress_record();
    if (r == nullptr || r->frame == 0) return;
    QPainter p(this);
    int x = (r->frame - 1) * 16;  // the car moves one step a frame
    p.setBrush(QColor(40 * r->sequence, 80, 160));
    p.drawRect(x, 20, 30, 14);
    p.drawEllipse(x + 3, 32, 8, 8);
    p.drawEllipse(x + 19, 32, 8, 8);
    p.setBrush(Qt::lightGray);
    p.drawRect(10, 60, 100, 30);
    p.setBrush(Qt::black);
    p.drawRect(14 + (r->frame - 1) * 16, 64, 10, 8);  // the key pressed in this frame
  }
};

class ProgressDialog : public QDialog {
 public:
  ProgressDialog(QWidget *owner, int template_id) : QDialog(owner) {
    setObjectName(QString("progress_%1").arg(template_id));
    setWindowTitle(QCoreApplication::applicationName());
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    if (template_id == PROGRESS_TEMPLATE_ANIMATED) {
      animation = new AnimationWidget(this);
      layout->addWidget(animation, 0, Qt::AlignHCenter);
    }
    message = new QLabel(this);
    message->setObjectName("ctl_5568");
    message->setMinimumWidth(260);
    if (template_id == PROGRESS_TEMPLATE_STATUS) message->setMinimumHeight(48);
    layout->addWidget(message);
    if (template_id != PROGRESS_TEMPLATE_STATUS) {
      bar = new ProgressBarWidget(this);
      bar->setObjectName("ctl_5456");
      layout->addWidget(bar);
    }
    if (template_id == PROGRESS_TEMPLATE_BAR || template_id == PROGRESS_TEMPLATE_ANIMATED) {
      stop = new QPushButton(template_id == PROGRESS_TEMPLATE_BAR ? "&Stop" : "Stop", this);
      stop->setObjectName("ctl_2");
      layout->addWidget(stop, 0, Qt::AlignHCenter);
      connect(stop, &QPushButton::clicked, [] { progress_window_cancelled(); });
      stop->setFocus();
    }
    if (template_id == PROGRESS_TEMPLATE_ANIMATED) {
      timer = new QTimer(this);
      connect(timer, &QTimer::timeout, this, [this] {
        if (progress_window_tick() && parentWidget() != nullptr) parentWidget()->update();
        if (animation != nullptr) animation->update();
      });
      timer->start(PROGRESS_TIMER_MS);
    }
  }

  QLabel *message = nullptr;
  ProgressBarWidget *bar = nullptr;
  QPushButton *stop = nullptr;
  AnimationWidget *animation = nullptr;
  QTimer *timer = nullptr;

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
      progress_window_cancelled();
      return;
    }
    QDialog::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent *event) override {  // the frame's close button acts as Stop
    progress_window_cancelled();
    event->ignore();
  }
};

void *create_window(ProgressRecord *record, int template_id, int) {
  auto *dialog = new ProgressDialog(progress_owner, template_id);
  record->bar = dialog->bar;
  dialog->show();
  return dialog;
}

void destroy_window(void *window) {
  auto *dialog = static_cast<ProgressDialog *>(window);
  if (dialog->timer != nullptr) dialog->timer->stop();
  dialog->hide();
  delete dialog;
  progress_window_destroyed();
}

/* While the engine runs, the pump serves the progress window (its Stop button, repaints, its
 * animation) but reads no socket: a remote command or automation call waiting on the program's
 * sockets is taken up when the run has ended, not in the middle of it. */
void pump_window(void *) {
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

void set_item_text(void *window, int item, const char *text) {
  auto *dialog = static_cast<ProgressDialog *>(window);
  QString value = QString::fromUtf8(text != nullptr ? text : "");
  if (item == PROGRESS_ITEM_MESSAGE) dialog->message->setText(value);
  if (item == PROGRESS_ITEM_BUTTON && dialog->stop != nullptr) dialog->stop->setText(value);
}

void repaint_bar(void *window, int) {
  auto *dialog = static_cast<ProgressDialog *>(window);
  if (dialog->bar != nullptr) dialog->bar->repaint();
}

void remove_bar(void *window) {
  auto *dialog = static_cast<ProgressDialog *>(window);
  delete dialog->bar;
  dialog->bar = nullptr;
  dialog->adjustSize();
}

}  // namespace

ProgressBarWidget::ProgressBarWidget(QWidget *parent) : QWidget(parent) {
  setMinimumSize(204, 22);
}

void ProgressBarWidget::paintEvent(QPaintEvent *) {
  ProgressRecord *r = progress_record();
  if (r == nullptr || !r->bar_visible) return;
  QPainter p(this);
  QRect frame = rect().adjusted(1, 1, -1, -1);
  p.setPen(Qt::black);
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  QRect inner = frame.adjusted(1, 1, -1, -1);
  ProgressBarLayout layout{};
  progress_bar_layout(r->position, r->range, inner.width(), &layout);
  int split = inner.left() + layout.split;
  QRect filled = inner, empty = inner;
  if (split < filled.left() + filled.width()) filled.setRight(split - 1);
  if (split > empty.left()) empty.setLeft(split);
  QString text = QString::fromLatin1(layout.text, 4);
  QColor bar = colour_of(r->bar_colour), paper = colour_of(r->paper_colour);
  QFontMetrics metrics(font());
  int tx = inner.left() + (inner.width() - metrics.horizontalAdvance(text)) / 2;
  int ty = inner.top() + (inner.height() + metrics.ascent() - metrics.descent()) / 2;
  // The percentage reads inverted over the filled part.
  for (int part = 0; part < 2; ++part) {
    QRect area = part == 0 ? filled : empty;
    if (area.width() <= 0) continue;
    p.save();
    p.setClipRect(area);
    p.fillRect(area, part == 0 ? bar : paper);
    p.setPen(part == 0 ? paper : bar);
    p.drawText(tx, ty, text);
    p.restore();
  }
}

void install_progress_window(QWidget *owner, bool colour_display) {
  progress_owner = owner;
  static const ProgressWindowOps ops = {create_window, destroy_window, pump_window,
                                        set_item_text, repaint_bar,    remove_bar};
  progress_install_window(&ops, colour_display ? 1 : 0);
}

}  // namespace quillora::ui
