/*
 * learn_dialog.cpp: the engine's Learn dialog in Qt Widgets.
 *
 *   code conversion     to_text, to_codes
 *   PictureArea         the character images of the line under review
 *   OwnMessagesFilter   keeps input away from other windows while the dialog waits; lets the
 *                       dialog's own windows (its QWindow, its pop-ups) have theirs
 *   LearnDialog         commands 1 to 10, the procedure, the nested wait
 *   exports             learn_dialog_command, learn_dialog_proc
 *
 * Notes
 *  1. Texts: the dialog shows Unicode, so code strings are shown as they stand instead of through
 *     a language code page; the stroke code 1 shows as "|" (typed back, it is read as code 1 by
 *     the learning hooks) and the reject code 31 as "~".
 *  2. Pending text: appended text collects in a buffer of 200 bytes (UTF-8) and is written at
 *     the end of the text field before any command that reads or changes the field. While the
 *     field then holds more than 5,010 characters its first 3,000 are removed; positions handed
 *     to and from the engine count from the start of all text written (the text offset).
 *  3. The wait: a nested event loop runs until a button is stored. With the own-messages option
 *     (set_external_func selector 6), input to every window but the dialog is dropped meanwhile.
 *  4. Picture: the line is fitted into the picture area keeping its proportions (scale in 1/256
 *     pixel per image pixel, at least 1); every character's shape image is stretched onto its
 *     box, ink in the brush colour (highlight for the current character), paper left white; a
 *     character whose box reaches below the line's box is not drawn.
 */
#include "engine/learn_dialog/learn_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace quillora::learn {
namespace {

constexpr int kPendingBytes = 200;
constexpr int kTextKeep = 5010, kTextDrop = 3000;
constexpr int kCorrectionMax = 15;
constexpr int kTextMaxBytes = 200;
constexpr QRgb kHighlight = qRgb(0, 0, 0x4E), kNormal = qRgb(0, 0x80, 0x80);

LearnDialog *g_dialog = nullptr;

// Note 1.
QString to_text(const uint16_t *codes, int max = -1) {
  QString out;
  for (int i = 0; codes != nullptr && codes[i] != 0 && (max < 0 || i < max); ++i) {
    const uint16_t c = codes[i];
    out += c == 1 ? QChar('|') : c == 31 ? QChar('~') : QChar(static_cast<char16_t>(c));
  }
  return out;
}

int to_codes(const QString &text, uint16_t *out, int max) {
  int n = 0;
  for (QChar c : text) {
    if (n >= max) break;
    out[n++] = c.unicode();
  }
  out[n] = 0;
  return n;
}

int button_answer(int button) {
  switch (button) {
    case LEARN_DLG_DELETE: return 2;
    case LEARN_DLG_CONTINUE: return 3;
    case LEARN_DLG_FINISH: return 4;
    case LEARN_DLG_ACCEPT: return 5;
    case LEARN_DLG_TYPED: return 1;
    case LEARN_DLG_UNDO: return 6;
    case LEARN_DLG_ABANDON: return 7;
    default: return 0;
  }
}

bool is_answer_button(int id) {
  return (id >= LEARN_DLG_DELETE && id <= LEARN_DLG_TYPED) || id == LEARN_DLG_UNDO || id == LEARN_DLG_ABANDON;
}

class WaitCursor {
 public:
  static void show(bool &shown) {
    if (!shown) QApplication::setOverrideCursor(Qt::WaitCursor);
    shown = true;
  }
  static void hide(bool &shown) {
    if (shown) QApplication::restoreOverrideCursor();
    shown = false;
  }
};

// Note 3.
class OwnMessagesFilter : public QObject {
 public:
  explicit OwnMessagesFilter(QWidget *dialog) : dialog_(dialog) {}
  bool eventFilter(QObject *target, QEvent *event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::Wheel: case QEvent::Shortcut:
        return !belongs_to_dialog(target);
      default:
        return false;
    }
  }

 private:
  // The window system hands input to a top-level window's QWindow first, which passes it on to
  // the widget under the pointer or with the focus: the dialog's own QWindow, and the windows of
  // its own pop-ups (a field's context menu), are the dialog's as much as its widgets are.
  bool belongs_to_dialog(QObject *target) const {
    QWidget *w = qobject_cast<QWidget *>(target);
    if (w == nullptr) {
      auto *window = qobject_cast<QWindow *>(target);
      if (window == nullptr) return false;
      for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == window) {
          w = top;
          break;
        }
      }
    }
    for (; w != nullptr; w = w->parentWidget()) {
      if (w == dialog_) return true;
    }
    return false;
  }

  QWidget *dialog_;
};

}  // namespace

class PictureArea : public QWidget {
 public:
  explicit PictureArea(LearnDialog *dialog) : QWidget(dialog), dialog_(dialog) {
    setObjectName(QString::number(LEARN_DLG_PICTURE));
    setMinimumSize(300, 60);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }
  // The place of a cell's box on the area (empty when nothing is drawn there).
  QRect cell_rect(int i) const {
    const LearnDialogHost &h = dialog_->host();
    int16_t line[4] = {0, 0, 0, 0}, box[4] = {0, 0, 0, 0};
    if (!dialog_->has_line() || h.line_box == nullptr || h.line_box(h.learning, line) != 0 ||
        h.cell_box(h.learning, i, box) != 0)
      return {};
    if (box[3] > line[3] || line[2] <= 0 || line[3] <= 0) return {};
    const QRect area = fitted();
    const int scale = std::max(line[2] * 256 / std::max(area.width(), 1), 1);  // note 4
    return QRect(area.left() + box[0] * 256 / scale, area.top() + box[1] * 256 / scale,
                 std::max((box[2] - box[0]) * 256 / scale, 1), std::max((box[3] - box[1]) * 256 / scale, 1));
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const LearnDialogHost &h = dialog_->host();
    if (!dialog_->has_line() || h.cell_count == nullptr) return;
    p.setPen(Qt::black);
    p.drawRect(fitted().adjusted(-2, -2, 1, 1));
    const int n = h.cell_count(h.learning);
    for (int i = 0; i < n; ++i) draw_char(p, i, i == dialog_->current());
  }

 private:
  // Note 4.
  QRect fitted() const {
    const LearnDialogHost &h = dialog_->host();
    int16_t line[4] = {0, 0, 0, 0};
    const int X = std::max(width() - 10, 1), Y = std::max(height() - 10, 1);
    if (h.line_box == nullptr || h.line_box(h.learning, line) != 0 || line[2] <= 0 || line[3] <= 0) return {};
    const int w = line[2], hh = line[3];
    QSize drawn = static_cast<long>(X) * hh < static_cast<long>(Y) * w ? QSize(X, X * hh / w) : QSize(Y * w / hh, Y);
    drawn = drawn.expandedTo(QSize(1, 1));
    return QRect((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height());
  }
  void draw_char(QPainter &p, int i, bool highlighted) {
    const LearnDialogHost &h = dialog_->host();
    const QRect target = cell_rect(i);
    if (target.isEmpty() || h.cell_image == nullptr) return;
    int rows = 0, cols = 0;
    const uint32_t *bits = h.cell_image(h.learning, i, &rows, &cols);
    if (bits == nullptr || rows <= 0 || cols <= 0) return;
    const int words = (cols + 31) / 32;
    QImage image(cols, rows, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb ink = highlighted ? kHighlight : kNormal;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x)
        if ((bits[y * words + x / 32] >> (31 - x % 32)) & 1u) image.setPixel(x, y, ink);
    p.drawImage(target, image);
  }

  LearnDialog *dialog_;
};

// The dialog is a window of its own, not a child of the owner: the owner is disabled while the
// dialog is open, and a disabled parent would disable the dialog with it.
LearnDialog::LearnDialog(const LearnDialogHost &host, QWidget *owner)
    : QDialog(nullptr, Qt::Dialog), host_(host), owner_(owner) {
  setObjectName(QString::number(LEARN_DLG_RESOURCE));
  setModal(false);
  auto *grid = new QGridLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QString::number(LEARN_DLG_TEXT));
  text_->setReadOnly(true);  // the user reads the reviewed lines, the engine writes them
  text_->setMinimumSize(420, 120);
  picture_ = new PictureArea(this);
  correction_ = new QLineEdit(picture_->parentWidget());
  correction_->setObjectName(QString::number(LEARN_DLG_CORRECTION));
  correction_->setMaxLength(kCorrectionMax);
  correction_->setAlignment(Qt::AlignCenter);
  auto *left = new QVBoxLayout;
  left->addWidget(text_, 3);
  left->addWidget(picture_, 2);
  left->addWidget(correction_, 0, Qt::AlignLeft);
  grid->addLayout(left, 0, 0);
  auto *buttons = new QVBoxLayout;
  struct Button {
    int id;
    const char *text;
  } const order[] = {{LEARN_DLG_ACCEPT, "accept"}, {LEARN_DLG_CONTINUE, "continue"}, {LEARN_DLG_DELETE, "delete"},
                     {LEARN_DLG_UNDO, "undo"},     {LEARN_DLG_FINISH, "finish"},     {LEARN_DLG_ABANDON, "abandon"}};
  for (const Button &b : order) {
    auto *button = new QPushButton(QString::fromLatin1(b.text), this);
    button->setObjectName(QString::number(b.id));
    button->setAutoDefault(false);
    if (b.id == LEARN_DLG_ACCEPT) button->setDefault(true);
    if (b.id == LEARN_DLG_UNDO) undo_ = button;
    const int id = b.id;
    connect(button, &QPushButton::clicked, this, [this, id] { procedure(LEARN_WM_COMMAND, static_cast<uintptr_t>(id)); });
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  grid->addLayout(buttons, 0, 1);
  init_texts();
}

LearnDialog::~LearnDialog() {
  WaitCursor::hide(cursor_waiting_);
  if (g_dialog == this) g_dialog = nullptr;
}

void LearnDialog::reject() {}

void LearnDialog::begin() {
  // Kept above its owner and the owner's progress window by the window manager (transient for
  // the active one of them, though the child of none), raised and given the focus: it is where
  // the user's answer is awaited.
  QWidget *below = QApplication::activeWindow();
  if (below == nullptr && owner_ != nullptr) below = owner_->window();
  if (below != nullptr && below != this && below->windowHandle() != nullptr) {
    winId();
    if (windowHandle() != nullptr) windowHandle()->setTransientParent(below->windowHandle());
  }
  show();
  raise();
  activateWindow();
  WaitCursor::show(cursor_waiting_);
}

void LearnDialog::end() {
  write_pending();
  closing_ = true;
  has_line_ = false;
  picture_->update();
  host_.learning = nullptr;
  WaitCursor::hide(cursor_waiting_);
}

void LearnDialog::init_texts() {
  auto ask = [this](int id, int fallback, QString *out) {
    char buffer[kTextMaxBytes + 1] = {0};
    if (host_.text == nullptr) return;
    int n = host_.text(id, buffer, kTextMaxBytes);
    if (n < 0 && fallback != 0) n = host_.text(fallback, buffer, kTextMaxBytes);
    if (n < 0) return;
    buffer[kTextMaxBytes] = '\0';
    *out = QString::fromUtf8(buffer);
  };
  QString caption = QStringLiteral("Learn");
  ask(6452, 7054, &caption);
  setWindowTitle(caption);
  const struct {
    int id, text;
  } buttons[] = {{LEARN_DLG_ACCEPT, 6448}, {LEARN_DLG_FINISH, 6449}, {LEARN_DLG_DELETE, 7049},
                 {LEARN_DLG_CONTINUE, 6450}, {LEARN_DLG_UNDO, 7052}, {LEARN_DLG_ABANDON, 6451}};
  for (const auto &b : buttons) {
    auto *button = findChild<QPushButton *>(QString::number(b.id));
    QString text = button->text();
    ask(b.text, 0, &text);
    button->setText(text);
  }
}

QString LearnDialog::cell_text(int i) const {
  uint16_t codes[kCorrectionMax + 1] = {0};
  if (host_.cell_text == nullptr || host_.cell_text(host_.learning, i, codes, kCorrectionMax + 1) < 0) return {};
  return to_text(codes, kCorrectionMax);
}

// Note 2.
void LearnDialog::write_pending() {
  if (pending_.isEmpty()) return;
  QTextCursor c(text_->document());
  c.movePosition(QTextCursor::End);
  c.insertText(pending_);
  pending_.clear();
  const int length = text_->document()->characterCount() - 1;
  if (length > kTextKeep) {
    QTextCursor head(text_->document());
    head.setPosition(0);
    head.setPosition(kTextDrop, QTextCursor::KeepAnchor);
    head.removeSelectedText();
    text_offset_ += kTextDrop;
  }
  QTextCursor end(text_->document());
  end.movePosition(QTextCursor::End);
  text_->setTextCursor(end);
}

void LearnDialog::place_correction() {
  const QRect r = picture_->cell_rect(current_);
  const int average = QFontMetrics(font()).averageCharWidth();
  const QPoint origin = picture_->mapTo(this, QPoint(0, 0));
  int width = r.width(), x = r.left();
  if (width < 5 * average) {
    width = 5 * average;
    x = std::max(r.left() + r.width() / 2 - width / 2, 0);
  }
  correction_->setFixedWidth(std::max(width, 20));
  correction_->move(origin.x() + x, correction_->y());
  correction_->setText(cell_text(current_));
  correction_->selectAll();
  correction_->setFocus();
}

int LearnDialog::wait_answer() {
  write_pending();
  undo_->setEnabled(host_.undo_possible != nullptr && host_.undo_possible(host_.learning) == 1);
  WaitCursor::hide(cursor_waiting_);
  std::unique_ptr<OwnMessagesFilter> filter;
  if (host_.own_messages_only != 0) {
    filter = std::make_unique<OwnMessagesFilter>(this);
    qApp->installEventFilter(filter.get());
  }
  last_button_ = 0;
  waiting_ = true;
  QCoreApplication::processEvents();
  QPointer<LearnDialog> self(this);
  while (self != nullptr && last_button_ == 0 && !closing_) {
    QEventLoop loop;
    loop.processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (filter != nullptr) qApp->removeEventFilter(filter.get());
  if (self == nullptr) return -1;
  waiting_ = false;
  const int button = last_button_;
  if (button == 0) return -1;
  const int kind = button_answer(button);
  if (button == LEARN_DLG_FINISH) finished_ = true;
  if (host_.owner != nullptr && host_.owner->post_message != nullptr)
    host_.owner->post_message(host_.owner, LEARN_WM_NOTICE, static_cast<uintptr_t>(button), 0);
  WaitCursor::show(cursor_waiting_);
  uint16_t codes[kCorrectionMax + 1];
  const QString typed = correction_->text().left(kCorrectionMax);
  to_codes(typed, codes, kCorrectionMax);
  // A typed or accepted reading is the user's own and is learned; delete is answered too.
  int flags = 0;
  if (kind == 1 || kind == 5) flags = 0x1 | 0x2;
  else if (kind == 2) flags = 0x1;
  if (host_.set_answer != nullptr && host_.set_answer(host_.learning, current_, codes, flags, kind) < 0) return -1;
  return 1;
}

int LearnDialog::command(const LearnDialogHost &host, int command, void *data) {
  host_ = host;
  auto *pair = static_cast<uint16_t *>(data);
  const bool silent = finished_;
  switch (command) {
    case 3:
      has_line_ = false;
      picture_->update();
      return 0;
    case 4:
      if (silent) return 0;
      current_ = host_.current_cell != nullptr ? host_.current_cell(host_.learning) : -1;
      has_line_ = true;
      picture_->update();
      place_correction();
      return 0;
    case 5:
      if (silent) return 0;
      current_ = host_.current_cell != nullptr ? host_.current_cell(host_.learning) : -1;
      picture_->update();
      place_correction();
      return 0;
    case 6:
      return wait_answer();
    case 7:
    case 9: {
      if (silent) return 0;
      if (pair == nullptr) return -1;
      write_pending();
      const int length = text_->document()->characterCount() - 1;
      const int from = std::clamp(pair[0] - text_offset_, 0, length);
      const int to = std::clamp(pair[1] - text_offset_, from, length);
      QTextCursor c(text_->document());
      c.setPosition(from);
      c.setPosition(to, QTextCursor::KeepAnchor);
      if (command == 7) c.removeSelectedText();
      text_->setTextCursor(c);
      return 0;
    }
    case 8: {
      if (silent) return 0;
      if (pair == nullptr) return -1;
      write_pending();
      const QTextCursor c = text_->textCursor();
      pair[0] = static_cast<uint16_t>(c.selectionStart() + text_offset_);
      pair[1] = static_cast<uint16_t>(c.selectionEnd() + text_offset_);
      return 0;
    }
    case 10: {
      if (silent) return 0;
      const QString text = to_text(static_cast<const uint16_t *>(data));
      if (pending_.toUtf8().size() + text.toUtf8().size() >= kPendingBytes) write_pending();
      pending_ += text;
      return 0;
    }
    default:
      return -100;
  }
}

intptr_t LearnDialog::procedure(uint32_t message, uintptr_t wparam) {
  switch (message) {
    case LEARN_WM_INITDIALOG:
      init_texts();
      return 1;
    case LEARN_WM_COMMAND: {
      const int id = static_cast<int>(wparam & 0xFFFF), notification = static_cast<int>(wparam >> 16);
      if (id == LEARN_DLG_PICTURE && notification == 1) {
        picture_->update();
        return 1;
      }
      if (!is_answer_button(id)) return 0;
      if (!waiting_ || (id == LEARN_DLG_UNDO && !undo_->isEnabled())) {
        QApplication::beep();
        return 1;
      }
      last_button_ = id;
      return 1;
    }
    default:
      return 0;  // activation is the window system's: nothing to hand over here
  }
}

}  // namespace quillora::learn

using quillora::learn::g_dialog;
using quillora::learn::LearnDialog;

extern "C" {

__attribute__((visibility("default"))) int learn_dialog_command(const LearnDialogHost *host, int command,
                                                                void *data) {
  if (host == nullptr || host->size < sizeof(LearnDialogHost)) return -100;
  if (command == 1) {
    if (g_dialog != nullptr) return -1;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) return -3;
    QWidget *owner = nullptr;
    if (host->owner != nullptr && host->owner->size >= sizeof(PlatformWindow)) owner = static_cast<QWidget *>(host->owner->native);
    auto *dialog = new (std::nothrow) LearnDialog(*host, owner);
    if (dialog == nullptr) return -2;
    g_dialog = dialog;
    if (owner != nullptr) {
      const QRect centred(owner->mapToGlobal(owner->rect().center()) - QPoint(dialog->sizeHint().width() / 2,
                                                                          dialog->sizeHint().height() / 2),
                          dialog->sizeHint());
      const QScreen *screen = owner->screen();
      if (screen != nullptr && screen->availableGeometry().contains(centred)) dialog->move(centred.topLeft());
      owner->setEnabled(false);
    }
    dialog->begin();
    return 0;
  }
  if (command == 2) {
    LearnDialog *dialog = g_dialog;
    if (dialog == nullptr) return 0;
    dialog->end();
    if (QWidget *owner = dialog->owner()) owner->setEnabled(true);
    g_dialog = nullptr;
    delete dialog;
    if (host->own_messages_only == 0) QCoreApplication::processEvents();
    return 0;
  }
  if (g_dialog == nullptr) return command >= 3 && command <= 10 ? -1 : -100;
  return g_dialog->command(*host, command, data);
}

__attribute__((visibility("default"))) intptr_t learn_dialog_proc(void *, uint32_t message, uintptr_t wparam,
                                                                  intptr_t) {
  return g_dialog != nullptr ? g_dialog->procedure(message, wparam) : 0;
}

}  // extern "C"
