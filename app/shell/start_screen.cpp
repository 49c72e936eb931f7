/*
 * start_screen.cpp: the start screen and About box.
 *
 *   wrap_notice, start_screen_lines     the text block (note 1)
 *   StartScreen                         painting, the link's cursor and click, closing
 *   show_start_screen, show_about_box, start_screen_close, start_screen_widget,
 *   start_screen_link_rect
 *
 * Notes
 *  1. Lines start at x = 4; the first at a third of the client height, each further one 18
 *     pixels lower: the caption with release and "- 32 bits", then "Build 2104"; after an empty
 *     line of 18 pixels the notice in lines 12 pixels apart; 12 pixels below its last line the
 *     link (the address with a blank on each side, underlined, blue).
 *  2. A click on the link opens the web page and leaves the window open; a click anywhere else,
 *     a key or a close ends it (running the wizard when the start-up asked for it).
 *  3. The release line names the build's word size ("- 64 bits" in a 64-bit build), and the
 *     notice's lines stand one line of the font apart (at least 12 pixels), so they never
 *     overlap whatever the font.
 *  4. The screen sits over the centre of the main window and never takes the focus: the keys
 *     reach the main window, where a modifier alone closes nothing and a menu key opens its
 *     menu.
 */
#include "app/shell/start_screen.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include "app/foundation/program.h"
#include "app/foundation/texts.h"
#include "app/shell/bars/bar_button.h"
#include "app/shell/main_window.h"
#include "app/shell/pictures.h"
#include "app/shell/product_info.h"
#include "app/shell/shell.h"

namespace quillora::shell {

namespace {

enum { SCREEN_WIDTH = 352, SCREEN_HEIGHT = 244, LINE_STEP = 18, NOTICE_STEP = 12, TEXT_X = 4 };

QRect g_link;

/* Note 3 */
std::string word_size_text(std::string t) {
  const size_t at = t.find("32");
  if (at != std::string::npos) t.replace(at, 2, std::to_string(sizeof(void *) * 8));
  return t;
}

std::string text(int id) {
  char buffer[256];
  const char *t = load_text(static_cast<unsigned>(id) & 0xFF00u, static_cast<unsigned>(id) & 0xFFu,
                            buffer, sizeof buffer);
  return t != nullptr ? t : "";
}

QFont screen_font(bool underline) {
  QFont font = bar_label_font(14);
  font.setUnderline(underline);
  return font;
}

/* Note 3: the notice's lines are at least one line of the screen's font apart. */
int notice_step() {
  return std::max<int>(NOTICE_STEP, QFontMetrics(screen_font(false)).lineSpacing());
}

QRect link_rect(const StartScreenLine &link) {
  const QFont font = screen_font(true);
  const int length = static_cast<int>(link.text.size());
  return QRect(TEXT_X, link.top, text_width(font, link.text.c_str(), length),
               text_height(font, link.text.c_str(), length));
}

class StartScreen : public QWidget {
 public:
  explicit StartScreen(QWidget *owner) : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("start_screen");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    // It takes no focus: a key goes to the main window, whose menus it reaches (note 4).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    resize(SCREEN_WIDTH, SCREEN_HEIGHT);
    QRect area = owner != nullptr ? owner->frameGeometry()
                                  : (QGuiApplication::primaryScreen() != nullptr
                                         ? QGuiApplication::primaryScreen()->availableGeometry()
                                         : QRect(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT));
    move(area.center() - rect().center());
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    erase_background_white(this, p);
    paint_bitmap_resource(this, p, "splash");
    p.setPen(Qt::black);
    p.setFont(screen_font(false));
    std::vector<StartScreenLine> lines = start_screen_lines(height());
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      p.drawText(TEXT_X, lines[i].top + QFontMetrics(p.font()).ascent(), QString::fromUtf8(lines[i].text.c_str()));
    }
    const StartScreenLine &link = lines.back();
    const QFont link_font = screen_font(true);
    p.setFont(link_font);  // the link rectangle is the same as when the window opened
    p.setPen(QColor(0, 0, 255));
    p.drawText(TEXT_X, link.top + QFontMetrics(link_font).ascent(), QString::fromUtf8(link.text.c_str()));
    g_link = link_rect(link);
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    setCursor(g_link.contains(e->position().toPoint()) ? program_cursor("webhand") : QCursor(Qt::ArrowCursor));
  }
  /* Note 2 */
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() != Qt::LeftButton) return;
    if (g_link.contains(e->position().toPoint())) {
      open_maker_web_page();
      return;
    }
    close_modeless_windows(1);
  }
  void keyPressEvent(QKeyEvent *) override { close_modeless_windows(1); }
  void closeEvent(QCloseEvent *) override { close_modeless_windows(1); }
};

StartScreen *g_screen = nullptr;

void open_screen() {
  shell_state().start_screen_window = 1;
  delete g_screen;
  g_screen = new StartScreen(main_window_widget());
  g_screen->show();
  g_link = link_rect(start_screen_lines(g_screen->height()).back());
  shell_state().start_screen_window = 2;
}

}  // namespace

/* Note 1 */
std::vector<std::string> wrap_notice(const std::string &notice) {
  std::vector<std::string> lines;
  std::string rest = notice;
  while (!rest.empty()) {
    size_t cut = std::string::npos;
    if (rest.size() > 32) {
      size_t blank = rest.find(' ', 32);
      if (blank != std::string::npos && blank + 1 < rest.size()) cut = blank;
    }
    if (cut == std::string::npos) {
      lines.push_back(rest);
      break;
    }
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut + 1);
  }
  return lines;
}

std::vector<StartScreenLine> start_screen_lines(int client_height) {
  std::vector<StartScreenLine> lines;
  int y = client_height / 3;
  lines.push_back({std::string(program_caption()) + text(7138) + text(7139) + " " + word_size_text(text(5158)), y});
  y += LINE_STEP;
  lines.push_back({"Build " + std::to_string(build_number()), y});
  y += 2 * LINE_STEP;
  std::vector<std::string> notice = wrap_notice(text(5137));
  const int step = notice_step();
  for (size_t i = 0; i < notice.size(); ++i) {
    if (i > 0) y += step;
    lines.push_back({notice[i], y});
  }
  y += step;
  lines.push_back({std::string(" ") + maker_web_address() + " ", y});
  return lines;
}

QWidget *start_screen_widget() { return g_screen; }
QRect start_screen_link_rect() { return g_link; }

}  // namespace quillora::shell

using namespace quillora::shell;

extern "C" void show_start_screen(void) {
  shell_state().start_screen_wanted = 0;
  open_screen();
}

extern "C" void show_about_box(void) { open_screen(); }

extern "C" int start_screen_close(void) {
  if (g_screen == nullptr) return 0;
  StartScreen *screen = g_screen;
  g_screen = nullptr;
  screen->hide();
  screen->deleteLater();
  return 1;
}
