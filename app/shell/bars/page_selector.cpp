/*
 * page_selector.cpp: the page selector and its buttons.
 *
 *   plan_page_selector      how many page buttons, with or without arrows, from which page
 *                           (note 1)
 *   SelectorButton          one button: picture, bevel, page number, tool tip on request, press
 *                           tracking, the context menu of a page button
 *   SelectorWidget          the strip: 52 buttons made once, "HEIGHT", background clicks
 *   create_page_selector, destroy_page_selector, layout_page_selector, page_selector_widget
 *
 * Notes
 *  1. slots = (width + 2) / 22; the strip scrolls when the pages do not fit the slots or there
 *     are more than 50. Scrolling keeps two slots for the arrows. The first shown page moves by
 *     half the shown count until the current page is inside, then back while the window would
 *     pass the last page.
 *  2. A click on the current page's button does nothing; a press released outside a button
 *     sends nothing. Completed clicks send 350 or 352 with -1, and 353 with the page index.
 */
#include "app/shell/bars/page_selector.h"

#include <algorithm>
#include <string>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/foundation/run_state.h"
#include "app/shell/bars/bar_button.h"
#include "app/shell/main_window.h"
#include "app/shell/pictures.h"
#include "app/shell/shell.h"

namespace quillora::shell {

/* Note 1 */
SelectorPlan plan_page_selector(int client_width, int page_count, int current, int first) {
  // Works on plain numbers, without touching a widget. Example: 218 pixels, 30 pages, page 29
  // current and first 0. There are 10 slots, so 8 pages are shown between the arrows and the step
  // is 4. first climbs to 24, where the window reaches 31, and then backs to 22 so that it ends
  // with the last page.
  SelectorPlan plan;
  // The added 2 stands for the gap that the last button does not need: 218 pixels hold 10 slots,
  // 217 hold 9.
  const int slot_count = (client_width + 2) / SELPAGE_PITCH;
  plan.scrolling = slot_count < page_count || page_count > SELPAGE_BUTTONS;
  int shown = slot_count;
  // The arrows take two slots, and no more page buttons can be shown than were made.
  if (plan.scrolling) shown = std::min(slot_count - 2, static_cast<int>(SELPAGE_BUTTONS));
  // Met just when the strip does not scroll, since scrolling leaves fewer places than pages.
  if (shown >= page_count) {
    shown = page_count;
    first = 0;
  }
  // A strip with fewer than two slots would otherwise give a negative count.
  shown = std::max(shown, 0);
  // At least 1, because a step of 0 would keep the loops below from ending when one page is shown.
  const int step = std::max(shown / 2, 1);
  if (plan.scrolling) {
    const int last = shown > 0 ? shown - 1 : 0;
    while (current > first + last) first += step;
    while (current < first) first -= step;
    while (first > 1 && first + shown > page_count) --first;
    // Stepping back can overshoot: from first 2 with step 4 to page 1 gives -2. A current page of
    // -1 ends up here as well.
    if (first < 0) first = 0;
  } else {
    first = 0;
  }
  plan.shown = shown;
  plan.first = first;
  return plan;
}

namespace {

class SelectorWidget;
// The one selector, or null when there is none. The widget's destructor clears it, so it does not
// dangle when Qt deletes the widget with its parent.
SelectorWidget *g_selector = nullptr;

// page counts from 0, while the user sees numbers from 1.
std::string page_menu_text(int text_id, int page) {
  std::string t = plain_text(text_id);
  // The texts hold one "%i"; a translation without it shows the text alone.
  size_t at = t.find("%i");
  if (at != std::string::npos) t.replace(at, 2, std::to_string(page + 1));
  return t;
}

// State 1 shows the button down, 2 up. A page button is not tied to a page: it works out its page
// from its place and the first page shown, so scrolling moves no widgets but needs a repaint.
class SelectorButton : public QWidget {
 public:
  SelectorButton(QWidget *parent, int id) : QWidget(parent), id_(id) {
    setObjectName(QString("selpage_button_%1").arg(id));
    setMouseTracking(true);
  }
  int id() const { return id_; }
  int state() const { return state_; }
  void set_state(int s) {
    if (state_ == s) return;
    state_ = s;
    update();
  }
  bool is_page() const { return id_ >= SELPAGE_FIRST_BUTTON; }
  // With first_shown_page at 16 the third page button stands for page 18. The answer changes as
  // soon as the strip scrolls.
  int page() const { return shell_state().first_shown_page + id_ - SELPAGE_FIRST_BUTTON; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const char *name = id_ == SELPAGE_PREVIOUS ? "prevpage"
                       : id_ == SELPAGE_NEXT   ? "nextpage"
                       : page() == document_state().page_list.current_page ? "selpagea"
                                                          : "selpage";
    // Painted first, so a button whose picture cannot be loaded still has a face, bevel and
    // number.
    p.fillRect(rect(), QColor(192, 192, 192));
    QImage picture = bitmap_resource(name);
    if (!picture.isNull()) p.drawImage(0, 0, picture);
    draw_bevel(p, rect(), state_ != 1, true);
    if (!is_page()) return;
    const int number = page() + 1;
    // Page 99 is still drawn at 14 pixels; from 100 on three digits need the smaller 10.
    p.setFont(bar_label_font(number >= 100 ? 10 : 14));
    p.setPen(Qt::black);
    p.drawText(QRect(0, 8, width(), height() - 8), Qt::AlignHCenter | Qt::AlignTop,
               QString::number(number));
  }
  bool event(QEvent *e) override {
    if (e->type() == QEvent::ToolTip) {
      std::string tip;
      if (id_ == SELPAGE_PREVIOUS) tip = plain_text(6640);
      if (id_ == SELPAGE_NEXT) tip = plain_text(6641);
      if (is_page()) {
        char name[400];
        page_name(name, sizeof name, page());
        tip = name;
        // Drops the first mark and leaves later ones in the name.
        size_t amp = tip.find('&');
        if (amp != std::string::npos) tip.erase(amp, 1);
      }
      QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), QString::fromUtf8(tip.c_str()), this);
      return true;
    }
    return QWidget::event(e);
  }
  /* Note 2 */
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton) return;
    close_modeless_windows(1);
    // Comes after the modeless windows are closed, so that happens even for a press that is
    // ignored. State 1 is how the layout marks the current page's button.
    if (!run_state().ready_flag || state_ == 1) return;
    press_.begin(state_);
    set_state(1);
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    int show = press_.move(rect().contains(e->position().toPoint()), 1);
    if (show != 0) set_state(show);
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton || !press_.active()) return;
    const int remembered = press_.remembered();
    // A release outside restores the look from before the press and ends without a command.
    if (!press_.end(rect().contains(e->position().toPoint()))) {
      set_state(remembered);
      return;
    }
    // Raised again before the command goes out; layout_page_selector is what shows the current
    // page's button down.
    set_state(2);
    if (is_page()) {
      send_command(353, page());
    } else {
      // An arrow's id doubles as its command number.
      send_command(id_, -1);
    }
  }
  void contextMenuEvent(QContextMenuEvent *e) override {
    if (!is_page()) return;
    // Taken before the menu opens. page() could answer differently once the strip scrolls, so the
    // command uses the page that was clicked.
    const int n = page(), current = document_state().page_list.current_page, count = document_state().page_list.page_count;
    QMenu menu(this);
    // With three pages and page 1 current, its own menu offers all but 353, while the menu of page
    // 0 offers 353 and 354.
    const struct {
      int command, text;
      bool enabled;
    } items[] = {{353, 6647, n != current},
                 {354, 6648, true},
                 {355, 6649, n == current && n > 0},
                 {356, 6650, n == current && n < count - 1}};
    for (const auto &item : items) {
      QAction *a = menu.addAction(QString::fromUtf8(page_menu_text(item.text, n).c_str()));
      a->setEnabled(item.enabled);
      a->setProperty("command", item.command);
    }
    QAction *chosen = menu.exec(e->globalPos());
    // Null when the menu is dismissed without a choice, and then nothing is sent.
    if (chosen != nullptr) send_command(chosen->property("command").toInt(), n);
  }

 private:
  int id_;
  int state_ = 2;
  PressTracking press_;
};

// Owns its buttons as Qt children, so they go when it goes. They are made hidden and kept for its
// whole life; the layout moves, shows and hides them.
class SelectorWidget : public BarWindow {
 public:
  explicit SelectorWidget(QWidget *parent) : BarWindow(parent, "Selpage") {
    for (int id : {static_cast<int>(SELPAGE_PREVIOUS), static_cast<int>(SELPAGE_NEXT)}) make(id);
    for (int k = 0; k < SELPAGE_BUTTONS; ++k) make(SELPAGE_FIRST_BUTTON + k);
    if (!property("HEIGHT").isValid()) setProperty("HEIGHT", 28 + 3 * SYSTEM_BORDER);
  }
  ~SelectorWidget() override {
    if (g_selector == this) g_selector = nullptr;
  }
  SelectorButton *button(int id) const { return buttons_[index(id)]; }
  // The client rectangle inside the one-pixel border.
  int client_width() const { return width() - 2 * SYSTEM_BORDER; }
  int client_height() const { return height() - 2 * SYSTEM_BORDER; }

 private:
  // Places the two arrows at 0 and 1 and the page buttons from 2 on. The id is not checked, so
  // callers must pass one that was made.
  static int index(int id) {
    return id == SELPAGE_PREVIOUS ? 0 : id == SELPAGE_NEXT ? 1 : 2 + id - SELPAGE_FIRST_BUTTON;
  }
  void make(int id) {
    auto *b = new SelectorButton(this, id);
    b->setGeometry(0, 0, 10, 10);
    b->hide();
    buttons_[index(id)] = b;
  }
  SelectorButton *buttons_[2 + SELPAGE_BUTTONS] = {};
};

}  // namespace

QWidget *page_selector_widget() { return g_selector; }

}  // namespace quillora::shell

using namespace quillora::shell;

// May be called again: an existing selector is returned as it is. Answers null while the main
// window has no client widget to hold it.
extern "C" void *create_page_selector(PlatformWindow *) {
  if (g_selector != nullptr) return g_selector;
  QWidget *client = main_client_widget();
  if (client == nullptr) return nullptr;
  g_selector = new SelectorWidget(client);
  g_selector->setGeometry(0, 0, 200, 100);
  g_selector->show();
  // Called once g_selector is set, because layout_page_selector gives up while it is null.
  layout_main_window();
  return g_selector;
}

extern "C" void destroy_page_selector(void) {
  // Deleting null does nothing, so this may be called without a selector.
  delete g_selector;
  g_selector = nullptr;
}

extern "C" int layout_page_selector(void) {
  // Without a selector or any height inside its border nothing is moved, and first_shown_page
  // keeps its value.
  if (g_selector == nullptr || g_selector->client_height() <= 0) return -1;
  const int count = document_state().page_list.page_count, current = document_state().page_list.current_page;
  SelectorPlan plan = plan_page_selector(g_selector->client_width(), count, current, shell_state().first_shown_page);
  // Stored before the buttons are placed, since they read their page numbers from it; it is also
  // the starting point for the next plan.
  shell_state().first_shown_page = plan.first;
  int x = 2;
  const int y = 2;
  // Puts a button at x and moves x on by one pitch, so the order of calls is the order on screen:
  // left arrow, pages, right arrow. Each one is raised; the current page is pressed down
  // afterwards.
  auto place = [&](SelectorButton *b) {
    b->set_state(2);
    b->setGeometry(x + SYSTEM_BORDER, y + SYSTEM_BORDER, SELPAGE_BUTTON_WIDTH, SELPAGE_BUTTON_HEIGHT);
    b->show();
    x += SELPAGE_PITCH;
  };
  SelectorButton *previous = g_selector->button(SELPAGE_PREVIOUS);
  if (plan.scrolling) {
    place(previous);
  } else {
    previous->hide();
  }
  for (int k = 0; k < plan.shown; ++k) place(g_selector->button(SELPAGE_FIRST_BUTTON + k));
  const int current_button = current - shell_state().first_shown_page;
  // There may be no current page, or a strip too narrow to show it; then no button is down.
  if (current >= 0 && current_button >= 0 && current_button < plan.shown) {
    g_selector->button(SELPAGE_FIRST_BUTTON + current_button)->set_state(1);
  }
  // Buttons left over from a wider strip or a longer document are raised, shrunk to nothing and
  // hidden.
  for (int k = plan.shown; k < SELPAGE_BUTTONS; ++k) {
    SelectorButton *b = g_selector->button(SELPAGE_FIRST_BUTTON + k);
    b->set_state(2);
    b->setGeometry(0, 0, 0, 0);
    b->hide();
  }
  SelectorButton *next = g_selector->button(SELPAGE_NEXT);
  if (plan.scrolling) {
    place(next);
  } else {
    next->hide();
  }
  g_selector->update();
  // A button whose place and state did not change may still stand for another page now, so every
  // child is repainted.
  for (QWidget *child : g_selector->findChildren<QWidget *>()) child->update();
  return 0;
}
