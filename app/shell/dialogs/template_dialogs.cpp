/*
 * template_dialogs.cpp: the interface hooks of the foundation (UiHooks), so that the dialogs the
 * document and output layers run by template number appear, and place_window moves windows.
 *
 *   install_interface_hooks   the table, installed by the start-up of an interactive run
 *   run_template_dialog       templates 127 (decimal separator) and 192 (resolution question);
 *                             the answer is traced (category "quillora.dialogs", debug)
 *   set_template_item_text, template_window_geometry, move_template_window
 *
 * Notes
 *  1. A template dialog is a QDialog with a PlatformWindow of its own, which is the handle its
 *     procedure receives: WM_INITDIALOG (0x110) with the caller's value first, then WM_COMMAND
 *     (0x111) with the id of each button or radio button pressed. Buttons 1 (OK) and 2 (Cancel)
 *     end the dialog with the procedure's answer when it is not 0, else with the button's id;
 *     closing the window or Escape is Cancel. Other buttons leave the dialog open.
 *  2. The dialog runs through the prompter: without a display (batch prompter) it is never
 *     shown and the answer is -1, as without an interface layer.
 *  3. Geometry for place_window: the reference is the page view when there is one, else the main
 *     window's client area; screen coordinates are the display's.
 */
#include "app/shell/dialogs/template_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/foundation/program.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/shell/dialogs/dialog_support.h"
#include "app/shell/main_window.h"
#include "app/shell/shell.h"
#include "app/shell/view/page_view.h"
#include "platform/ui/prompter.h"
#include "platform/win32/profile.h"

// The answers of the dialogs, shown with QT_LOGGING_RULES="quillora.dialogs.debug=true".
Q_LOGGING_CATEGORY(dialog_trace, "quillora.dialogs", QtWarningMsg)

namespace quillora::shell {

namespace {

constexpr uint32_t kInitDialog = 0x110, kCommand = 0x111;
constexpr int kOk = 1, kCancel = 2;
constexpr int kTextOk = 6912 + 177, kTextCancel = 6912 + 178, kTextHelp = 5120 + 11;

class TemplateDialog : public QDialog {
 public:
  TemplateDialog(QWidget *owner, DialogProc proc) : QDialog(owner), proc_(proc) {
    platform_.size = sizeof(PlatformWindow);
    platform_.native = this;
  }
  ~TemplateDialog() override { platform_.size = 0; }

  PlatformWindow *platform() { return &platform_; }
  intptr_t answer() const { return answer_; }
  bool answered() const { return answered_; }

  void add_button(QAbstractButton *button, int id) {
    button->setObjectName(QStringLiteral("ctl_%1").arg(id));
    connect(button, &QAbstractButton::clicked, this, [this, id] { command(id); });
  }
  void command(int id) {
    const intptr_t r = proc_ != nullptr ? proc_(&platform_, kCommand, static_cast<uintptr_t>(id), 0) : 0;
    if (id != kOk && id != kCancel) return;
    answer_ = r != 0 ? r : id;
    answered_ = true;
    done(id == kOk ? Accepted : Rejected);
  }
  void reject() override {
    if (!answered_) command(kCancel);
    else QDialog::reject();
  }

 private:
  DialogProc proc_;
  PlatformWindow platform_{};
  intptr_t answer_ = -1;
  bool answered_ = false;
};

QString text_or(int id, const char *fallback) {
  const std::string t = dialogs::text_of(static_cast<unsigned>(id));
  return QString::fromUtf8(t.empty() ? fallback : t.c_str());
}

QLabel *item_label(QWidget *dialog, int id) {
  auto *label = new QLabel(dialog);
  label->setObjectName(QStringLiteral("ctl_%1").arg(id));
  label->setWordWrap(true);
  label->setMinimumWidth(320);
  return label;
}

/* Dialog 127: the question (item 1344), ", (comma)" (1345), ". (dot)" (1346), OK. */
void build_separator(TemplateDialog *d) {
  auto *column = new QVBoxLayout(d);
  column->addWidget(item_label(d, 1344));
  auto *comma = new QRadioButton(d), *dot = new QRadioButton(d);
  d->add_button(comma, 1345);
  d->add_button(dot, 1346);
  column->addWidget(comma);
  column->addWidget(dot);
  auto *ok = new QPushButton(text_or(kTextOk, "OK"), d);
  ok->setDefault(true);
  d->add_button(ok, kOk);
  column->addWidget(ok, 0, Qt::AlignRight);
}

/* Dialog 192: the text (item 1344), OK, Cancel and Help. */
void build_resolution(TemplateDialog *d) {
  auto *column = new QVBoxLayout(d);
  column->addWidget(item_label(d, 1344));
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  const struct {
    int id, text;
    const char *fallback;
  } buttons[] = {{kOk, kTextOk, "OK"}, {kCancel, kTextCancel, "Cancel"}, {5491, kTextHelp, "&Help"}};
  for (const auto &b : buttons) {
    auto *button = new QPushButton(text_or(b.text, b.fallback), d);
    if (b.id == kOk) button->setDefault(true);
    d->add_button(button, b.id);
    row->addWidget(button);
  }
  column->addLayout(row);
}

QWidget *widget_of(PlatformWindow *window) {
  return platform_is_window(window) ? static_cast<QWidget *>(window->native) : nullptr;
}

/* The radio buttons follow the procedure's choice made at WM_INITDIALOG: the separator dialog
 * reads the profile's decimal mark there, so the matching button starts checked. */
void check_separator_default(TemplateDialog *d) {
  auto *comma = d->findChild<QRadioButton *>(QStringLiteral("ctl_1345"));
  auto *dot = d->findChild<QRadioButton *>(QStringLiteral("ctl_1346"));
  if (comma == nullptr || dot == nullptr) return;
  char decimal[8];
  get_profile_string("intl", "sDecimal", ".", decimal, sizeof decimal);
  (decimal[0] == ',' ? comma : dot)->setChecked(true);
}

}  // namespace

intptr_t run_template_dialog(void *, int template_id, PlatformWindow *owner, DialogProc proc, intptr_t init,
                             int right_to_left) {
  QWidget *parent = widget_of(owner);
  if (parent == nullptr) parent = main_window_widget();
  TemplateDialog dialog(parent, proc);
  dialog.setObjectName(QString::number(template_id));
  dialog.setWindowTitle(QString::fromUtf8(program_caption()));
  if (template_id == 127) {
    build_separator(&dialog);
  } else if (template_id == 192) {
    build_resolution(&dialog);
  } else {
    return -1;
  }
  if (right_to_left) dialog.setLayoutDirection(Qt::RightToLeft);
  dialog.adjustSize();
  if (proc != nullptr) proc(dialog.platform(), kInitDialog, 0, init);
  if (template_id == 127) check_separator_default(&dialog);
  // The procedure set the texts: the dialog takes the room they need, keeping its centre.
  const QPoint centre = dialog.geometry().center();
  dialog.adjustSize();
  if (dialog.testAttribute(Qt::WA_Moved)) dialog.move(centre - dialog.rect().center());
  ui::prompter().run_dialog(template_id, &dialog);  // note 2
  const intptr_t answer = dialog.answered() ? dialog.answer() : -1;
  qCDebug(dialog_trace, "dialog %d answered %ld", template_id, static_cast<long>(answer));
  return answer;
}

void set_template_item_text(void *dialog, int item, const char *text) {
  QWidget *w = widget_of(static_cast<PlatformWindow *>(dialog));
  if (w == nullptr || text == nullptr) return;
  const QString t = QString::fromUtf8(text);
  if (item == 0) {
    w->setWindowTitle(t);
    return;
  }
  QWidget *control = w->findChild<QWidget *>(QStringLiteral("ctl_%1").arg(item));
  if (auto *label = qobject_cast<QLabel *>(control)) label->setText(t);
  else if (auto *button = qobject_cast<QAbstractButton *>(control)) button->setText(t);
}

/* Note 3 */
int template_window_geometry(PlatformWindow *window, PlaceWindowGeometry *g) {
  QWidget *w = widget_of(window);
  if (w == nullptr || g == nullptr) return -1;
  QWidget *reference = page_view_widget();
  if (reference == nullptr || !reference->isVisible()) reference = main_client_widget();
  if (reference == nullptr || !reference->isVisible()) reference = w->parentWidget();
  const QScreen *screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
  if (reference == nullptr || screen == nullptr) return -1;
  *g = PlaceWindowGeometry{};
  g->client_width = reference->width();
  g->client_height = reference->height();
  const QPoint origin = reference->mapToGlobal(QPoint(0, 0));
  g->client_screen_x = origin.x();
  g->client_screen_y = origin.y();
  const QSize size = w->isWindow() ? w->frameGeometry().size().expandedTo(w->sizeHint()) : w->size();
  g->window_width = size.width();
  g->window_height = size.height();
  g->screen_width = screen->geometry().width();
  g->screen_height = screen->geometry().height();
  return 0;
}

void move_template_window(PlatformWindow *window, int x, int y) {
  if (QWidget *w = widget_of(window)) w->move(x, y);
}

namespace {

void set_title(const char *title) {
  if (QWidget *w = main_window_widget()) w->setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
}

void restyle(int right_to_left) {
  QApplication::setLayoutDirection(right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace

void install_interface_hooks() {
  UiHooks hooks{};
  hooks.main_window = main_window_platform();
  hooks.enable_tool_palette = ui_hooks()->enable_tool_palette;  // the tool palette installs its own
  hooks.set_main_title = set_title;
  hooks.restyle_main_window = restyle;
  hooks.run_dialog = run_template_dialog;
  hooks.set_item_text = set_template_item_text;
  hooks.window_geometry = template_window_geometry;
  hooks.move_window = move_template_window;
  ui_install_hooks(&hooks);
  if (interface_is_rtl()) restyle(1);
}

}  // namespace quillora::shell
