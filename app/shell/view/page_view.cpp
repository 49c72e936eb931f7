/*
 * page_view.cpp: the page view window and its command routing.
 *
 *   PageViewWidget          scroll bars, painting into a client-sized picture, mouse and pop-up
 *   context_menu_show       the pop-up menu of the right button (note 3)
 *   page_view_command       the routing table (note 4)
 *   shell_view_refresh_page_geometry, view_open_page, view_destroy_windows, shell_view_invalidate,
 *   view_measure_client, set_page_view_aspect, page_view_exists, page_view_zoom,
 *   page_view_message_box, page_view_capture_mouse, page_view_invalidate,
 *   page_view_background, page_view_grab, current_page_view, page_view_widget
 *
 * Notes
 *  1. The aspect value is eight times the ratio of the screen's vertical to horizontal pixel
 *     density (8 for square pixels); tests set it with set_page_view_aspect.
 *  2. Scroll positions are image coordinates (0 to the image size); the scroll offset is the
 *     position in view coordinates. Fit to window shows no scroll bar, fit to width only the
 *     vertical one. A line moves a quarter of the client area, a page eight tenths.
 *  3. The pop-up menu appears only for a point on the image; a single right click shows it
 *     after the double-click time, a second click within it is a right double-click (5883).
 *  4. Commands that concern the view and its zone editor go to view_command (the zoom keys
 *     with the cursor's position and the modifier keys); closing the view is posted on to the
 *     main window when the view agreed; every other command goes to the dispatcher.
 *     Recognize without any window warns "No windows defined" unless the remote layer turned
 *     the warning off; 5472 shows the tool palette again, 5548 prints the page. Nothing runs
 *     while commands are not accepted (ready_flag 0).
 *  5. The view is made once and kept while the main window lives, with the tool palette;
 *     opening another page re-reads the geometry into the same window. While a view message
 *     is up the palette takes no clicks.
 */
#include "app/shell/view/page_view.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/remote/remote_control.h"
#include "app/shell/bars/bar_button.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_state.h"
#include "app/shell/services.h"
#include "app/shell/shell.h"
#include "app/shell/dialogs/printing.h"
#include "app/shell/view/page_painting.h"
#include "app/shell/view/tool_palette.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/view_commands.h"
#include "app/shell/view/zone_editor.h"
#include "app/shell/view/zone_marks.h"
#include "app/shell/dialogs/file_dialogs.h"
#include "app/foundation/error_report.h"

namespace quillora::shell {

namespace {

// The last value, 5986, is a text number for load_text; the others are command numbers that menu
// actions carry and page_view_command routes. CMD_SHOW_PALETTE is the same number as the literal
// case 5472 further down, so the two must change together.
enum {
  CMD_ZOOM_200 = 5648, CMD_ZOOM_WINDOW = 5649, CMD_ZOOM_50 = 5650, CMD_ZOOM_ACTUAL = 5651,
  CMD_ZOOM_WIDTH = 5652, CMD_SHOW_PALETTE = 5472,
  CMD_RIGHT_DOUBLE = 5883,
  CMD_TYPE_TEXT = 5856, CMD_TYPE_GRAPHIC = 5857, CMD_TYPE_TABLE = 5858, CMD_DELETE_WINDOW = 5859,
  TEXT_NO_WINDOWS = 5888 + 98
};

class PageViewWidget;
// The one view, or null while there is none. view_open_page sets it and the destructor clears it.
// Null is a normal state, so the functions outside the class test it before use.
PageViewWidget *g_view = nullptr;
// In eighths, as in note 1. Zero or less means that view_measure_client works the value out from
// the screen.
int g_aspect_override = 0;

// Pairs a zoom_mode letter with its menu command, so that check_zoom_item can tick the right item.
// A new mode needs an entry here and one in the pop-up menu's own list.
const struct {
  char mode;
  int command;
} kZoomItems[] = {{'w', CMD_ZOOM_WINDOW}, {'l', CMD_ZOOM_WIDTH}, {'5', CMD_ZOOM_50},
                  {'1', CMD_ZOOM_ACTUAL}, {'2', CMD_ZOOM_200}};

// Two coordinate systems meet here: the scroll bars count image pixels, while
// view_state().scroll_x and scroll_y count view pixels. scrolled() carries the bars' values over,
// painting starts from that offset, and the mouse handlers add it to the client position before
// they call view_command.
class PageViewWidget : public QAbstractScrollArea {
 public:
  explicit PageViewWidget(QWidget *parent) : QAbstractScrollArea(parent) {
    setObjectName("ppc");
    setFrameStyle(QFrame::NoFrame);
    // Without tracking, Qt reports moves only while a button is down, and mouseMoveEvent could not
    // send 5882 for a free pointer.
    viewport()->setMouseTracking(true);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { scrolled(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) { scrolled(); });
    right_timer_.setSingleShot(true);
    // The timeout means that no second right click came in time, so the menu opens at the point
    // saved by the first one.
    connect(&right_timer_, &QTimer::timeout, this, [this] { context_menu_show(right_point_); });
  }
  // The client widget is the Qt parent and may delete the view itself; clearing the pointer here
  // keeps g_view from dangling in that case.
  ~PageViewWidget() override {
    if (g_view == this) g_view = nullptr;
  }
  const QImage &frame() const { return frame_; }

  /* Note 2 */
  void apply_scroll_style() {
    const char mode = view_state().zoom_mode;
    // The policies come before the measuring because a scroll bar takes its room from the
    // viewport, and view_measure_client reads the viewport's size.
    setHorizontalScrollBarPolicy(mode == 'w' || mode == 'l' ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(mode == 'w' ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    view_measure_client();
    set_zoom_mode(mode);
    QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
    // setRange can pull the current value into the new range and emit valueChanged, which would
    // run scrolled() while the bars are half set up.
    const QSignalBlocker bh(h), bv(v);
    // The difference of two converted positions gives an extent in image pixels. If the client
    // covers 400 of them, a line step is 100 and a page step 320; the lower limit of 1 keeps a
    // tiny client, where 3 / 4 gives 0, from having a step of nothing.
    const int vw = screen_to_image_x(view_state().client_width) - screen_to_image_x(0);
    const int vh = screen_to_image_y(view_state().client_height) - screen_to_image_y(0);
    // The range ends at the full image size, not at the size less the client area, so the far edge
    // of the image can be brought to the client's top left. A maximum of 0 is what tells
    // scrolled() to use offset 0.
    h->setRange(0, mode == 'w' || mode == 'l' ? 0 : view_state().image_width);
    v->setRange(0, mode == 'w' ? 0 : view_state().image_height);
    h->setSingleStep(std::max(vw / 4, 1));
    v->setSingleStep(std::max(vh / 4, 1));
    h->setPageStep(std::max(vw * 8 / 10, 1));
    v->setPageStep(std::max(vh * 8 / 10, 1));
  }
  // Takes image coordinates. The ranges are renewed first because setValue clamps to them. With
  // the signals blocked, scrolled() is called once by hand, which also covers a value that did not
  // change and would have emitted nothing.
  void scroll_to(int32_t x, int32_t y) {
    apply_scroll_style();
    QScrollBar *h = horizontalScrollBar(), *v = verticalScrollBar();
    const QSignalBlocker bh(h), bv(v);
    h->setValue(std::max(x, 0));
    v->setValue(std::max(y, 0));
    scrolled();
  }

 protected:
  // Composes the whole client area in frame_ and then copies it to the viewport, so page_view_grab
  // can hand out the same picture later.
  void paintEvent(QPaintEvent *) override {
    const QSize size = viewport()->size();
    // A new QImage has undefined pixels and an empty viewport gives a null one; hence the null
    // test and the fill of the whole frame before the page is painted.
    if (frame_.size() != size) frame_ = QImage(size, QImage::Format_RGB32);
    if (frame_.isNull()) return;
    frame_.fill(page_view_background());
    paint_page_view(&frame_, view_state().scroll_x, view_state().scroll_y, view_state().client_width,
                    view_state().client_height);
    QPainter p(viewport());
    p.drawImage(0, 0, frame_);
  }
  void resizeEvent(QResizeEvent *e) override {
    QAbstractScrollArea::resizeEvent(e);
    view_measure_client();
    // The fit modes are worked out again for the new client size, but not before
    // view_state().painted is set; view_open_page clears it before it creates and lays out the
    // view. view_finish_pending comes ahead of apply_scroll_style, which sets the zoom mode anew.
    if (view_state().painted && (view_state().zoom_mode == 'w' || view_state().zoom_mode == 'l')) {
      view_finish_pending();
      apply_scroll_style();
    }
  }
  void mousePressEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton) {
      close_modeless_windows(1);
      // A left press is dropped while a right click is still waiting for its timeout, so no edit
      // starts just before the pop-up menu opens. The modeless windows are closed even when there
      // is no raster.
      if (!raster_is_valid(document_state().working_raster) || right_timer_.isActive()) return;
      forward_mouse(5884, e);
    } else if (e->button() == Qt::RightButton) {
      right_click(e->position().toPoint());
    }
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && raster_is_valid(document_state().working_raster)) forward_mouse(5878, e);
  }
  // Moves are sent as 5881 while the left button is held and as 5882 otherwise. Unlike presses and
  // releases they are forwarded without a raster.
  void mouseMoveEvent(QMouseEvent *e) override {
    forward_mouse((e->buttons() & Qt::LeftButton) ? 5881 : 5882, e);
  }
  // Accepting the event keeps Qt from offering it to the parent widgets; the menu comes from
  // right_timer_ instead.
  void contextMenuEvent(QContextMenuEvent *e) override { e->accept(); }

 private:
  // Converts the bars' image positions into the view offset used by painting and mouse handling.
  // The fit modes force their hidden directions to 0, whatever value a bar still holds.
  void scrolled() {
    view_state().scroll_x = horizontalScrollBar()->maximum() > 0 ? image_to_screen_x(horizontalScrollBar()->value()) : 0;
    view_state().scroll_y = verticalScrollBar()->maximum() > 0 ? image_to_screen_y(verticalScrollBar()->value()) : 0;
    if (view_state().zoom_mode == 'w') view_state().scroll_x = view_state().scroll_y = 0;
    if (view_state().zoom_mode == 'l') view_state().scroll_x = 0;
    viewport()->update();
  }
  // Turns a client position into a view position by adding the scroll offset: a pointer at x 40
  // with scroll_x 200 is sent as 240. The modifiers go along as 0 or 1.
  void forward_mouse(int command, QMouseEvent *e) {
    const QPoint p = e->position().toPoint();
    const auto m = e->modifiers();
    view_command(this, command, -1, p.x() + view_state().scroll_x, p.y() + view_state().scroll_y,
                 (m & Qt::ShiftModifier) ? 1 : 0, (m & Qt::ControlModifier) ? 1 : 0,
                 (m & Qt::AltModifier) ? 1 : 0, nullptr);
  }
  /* Note 3 */
  void right_click(QPoint client) {
    close_modeless_windows(1);
    if (!raster_is_valid(document_state().working_raster)) return;
    if (right_timer_.isActive()) {
      right_timer_.stop();
      if (view_state().zoom_mode == 'w' && view_state().edit_state == 0) frame_.fill(page_view_background());
      // The position is that of the second click, not right_point_, and the modifier keys are not
      // passed on.
      view_command(this, CMD_RIGHT_DOUBLE, -1, client.x() + view_state().scroll_x,
                   client.y() + view_state().scroll_y, 0, 0, 0, nullptr);
      return;
    }
    // Kept in client coordinates; context_menu_show adds the scroll offset that holds when the
    // timer fires.
    right_point_ = client;
    right_timer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  }

 public:
  void context_menu_show(QPoint client) {
    const int32_t vx = client.x() + view_state().scroll_x, vy = client.y() + view_state().scroll_y;
    const int32_t ix = screen_to_image_x(vx), iy = screen_to_image_y(vy);
    // Both limits are inclusive: a point exactly at image_width or image_height still gets the
    // menu.
    if (ix < 0 || iy < 0 || ix > view_state().image_width || iy > view_state().image_height) return;
    int window = -1;
    const Layout *l = document_state().zone_set.block != nullptr ? current_layout() : nullptr;
    // The first window in layout order that contains the point wins, since the loop ends as soon
    // as window is set. It stays -1 on bare page, which later greys the type and delete items.
    for (int i = 0; l != nullptr && i < l->window_count && i < LAYOUT_MAX_WINDOWS && window < 0; ++i) {
      const LayoutWindow &w = l->windows[i];
      // The coordinate range is checked before the pointer is formed, so a window whose points
      // would run past the layout's slots is passed over. So is one whose outline is not drawn.
      if ((w.flags & WINDOW_OUTLINE_DRAWN) != 0 && w.first_coordinate + w.coordinate_count <= LAYOUT_COORDINATE_SLOTS &&
          polygon_contains_point(ix, iy, l->coordinates + w.first_coordinate, w.coordinate_count) > 0) {
        window = i;
      }
    }
    QMenu menu(this);
    QMenu *view = menu.addMenu(QString::fromUtf8(plain_text(6400 + 22).c_str()));
    const struct {
      int text, command;
    } zoom[] = {{6400 + 23, CMD_ZOOM_WINDOW}, {5888 + 229, CMD_ZOOM_WIDTH}, {6400 + 24, CMD_ZOOM_50},
                {6400 + 25, CMD_ZOOM_ACTUAL}, {6400 + 26, CMD_ZOOM_200}};
    // Each action carries its command number as a property, so the one that exec returns can be
    // routed without comparing texts.
    for (const auto &z : zoom) view->addAction(QString::fromUtf8(plain_text(z.text).c_str()))->setProperty("command", z.command);
    QMenu *windows = menu.addMenu(QString::fromUtf8(plain_text(5120 + 48).c_str()));
    QMenu *type = windows->addMenu(QString::fromUtf8(plain_text(5120 + 49).c_str()));
    type->setEnabled(window >= 0);
    // The remainder keeps the type index inside the types array. Without a window t stays null,
    // and the tests below then leave all three kinds unticked.
    const WindowType *t = window >= 0 ? &document_state().zone_set.block->types[l->windows[window].type % LAYOUT_MAX_TYPES] : nullptr;
    const struct {
      int text, command;
      bool checked;
    } kinds[] = {{5632 + 53, CMD_TYPE_TEXT, t != nullptr && t->kind == TYPE_KIND_TEXT && t->subtype == 0},
                 {5632 + 55, CMD_TYPE_GRAPHIC, t != nullptr && t->kind == TYPE_KIND_GRAPHIC},
                 {5632 + 57, CMD_TYPE_TABLE, t != nullptr && t->kind == TYPE_KIND_TEXT && t->subtype == SUBTYPE_TABLE}};
    for (const auto &k : kinds) {
      QAction *a = type->addAction(QString::fromUtf8(plain_text(k.text).c_str()));
      a->setCheckable(true);
      a->setChecked(k.checked);
      a->setProperty("command", k.command);
    }
    QAction *del = windows->addAction(QString::fromUtf8(plain_text(5120 + 50).c_str()));
    del->setEnabled(window >= 0);
    del->setProperty("command", CMD_DELETE_WINDOW);
    QAction *undo = windows->addAction(QString::fromUtf8(plain_text(6400 + 10).c_str()));
    undo->setEnabled(document_state().zone_set.snapshot != nullptr);
    undo->setProperty("command", CMD_UNDO);
    // The type and delete commands carry no window number, so the window must be noted before the
    // menu runs. It is noted for -1 too, so that a window from an earlier menu does not linger.
    view_set_context_window(window);
    // exec blocks until the menu closes and returns null when nothing was chosen. The choice takes
    // the same route as a main menu command, so the ready_flag test applies to it as well.
    QAction *chosen = menu.exec(viewport()->mapToGlobal(client));
    if (chosen != nullptr) page_view_command(chosen->property("command").toInt(), 0);
  }

 private:
  QImage frame_;
  QTimer right_timer_;
  QPoint right_point_;
};

// Ticks one item and unticks the rest: 'w' ticks 5649 and clears the other four. A letter missing
// from the table clears all five.
void check_zoom_item(char mode) {
  for (const auto &z : kZoomItems) menu_check(main_menu(), z.command, z.mode == mode);
}

// Commands listed here reach view_command with position 0,0. The gaps matter: 5655, 5656 and 5664
// need the cursor, and 5639 opens a file dialog, so page_view_command handles them in its switch.
bool routed_without_position(int c) {
  return (c >= 5633 && c <= 5638) || (c >= 5648 && c <= 5654) || c == 5657 || (c >= 5665 && c <= 5668) ||
         c == 5680 || (c >= 5712 && c <= 5714) || (c >= 5856 && c <= 5859);
}

}  // namespace

QWidget *page_view_widget() { return g_view; }
PageView *current_page_view() { return reinterpret_cast<PageView *>(g_view); }
QRgb page_view_background() { return qRgb(0x80, 0x80, 0x80); }
// Gives the picture of the last paintEvent, null before the first one. A repaint that is merely
// scheduled is not in it yet.
QImage page_view_grab() { return g_view != nullptr ? g_view->frame() : QImage(); }

// update() schedules the painting for the event loop, so several calls in a row can end in one
// paintEvent.
void page_view_invalidate() {
  if (g_view != nullptr) g_view->viewport()->update();
}

void page_view_capture_mouse(bool on) {
  if (g_view == nullptr) return;
  if (on) {
    g_view->viewport()->grabMouse();
  } else {
    g_view->viewport()->releaseMouse();
  }
}

int page_view_message_box(int kind, const char *text, const char *caption) {
  enable_tool_palette(0);  // no palette click while the box is up
  const int answer = message_box(main_window_platform(), text, caption,
                                 kind == 2 ? MB_OKCANCEL | MB_ICONWARNING : MB_OK | MB_ICONWARNING);
  enable_tool_palette(1);
  // Cancel and closing the box both give 0.
  return answer == IDOK ? 1 : 0;
}

// Takes view coordinates and converts them, because the bars that scroll_to sets count image
// pixels. Positions left of or above the image become 0.
void page_view_scroll_to_view(int32_t x, int32_t y) {
  if (g_view == nullptr) return;
  g_view->scroll_to(std::max(screen_to_image_x(x), 0), std::max(screen_to_image_y(y), 0));
}

void page_view_zoom(char mode) {
  // The mode is stored before scrolling because apply_scroll_style reads it from the view state to
  // choose policies and ranges.
  view_state().zoom_mode = mode;
  if (g_view != nullptr) {
    g_view->scroll_to(0, 0);
  } else {
    set_zoom_mode(mode);
  }
  page_view_invalidate();
}

}  // namespace quillora::shell

using namespace quillora::shell;

extern "C" int page_view_exists(void) { return g_view != nullptr ? 1 : 0; }

extern "C" void set_page_view_aspect(int aspect) {
  g_aspect_override = aspect;
  view_measure_client();
}

/* Note 1 */
extern "C" void view_measure_client(void) {
  int aspect = g_aspect_override;
  if (aspect <= 0) {
    QScreen *screen = g_view != nullptr ? g_view->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr && screen->physicalDotsPerInchX() > 0) {
      // Adding 0.5 before the cast rounds to the nearest eighth: 120 dpi down by 96 across gives 8
      // * 120 / 96 = 10, and equal densities give 8.
      aspect = static_cast<int>(8 * screen->physicalDotsPerInchY() / screen->physicalDotsPerInchX() + 0.5);
    }
  }
  view_set_aspect(g_view != nullptr ? aspect : 1);
  if (g_view != nullptr) {
    view_set_client_size(g_view->viewport()->width(), g_view->viewport()->height());
  } else {
    view_set_client_size(0, 0);
  }
}

extern "C" void shell_view_invalidate(void) { page_view_invalidate(); }

// Opens the menu at once, without the double-click wait. With the pointer off the image nothing
// appears.
extern "C" void page_view_popup_at_cursor(void) {
  if (g_view != nullptr) g_view->context_menu_show(g_view->viewport()->mapFromGlobal(QCursor::pos()));
}

// The widget goes before its services are withdrawn, and deleting a null g_view does nothing, so a
// second call does no harm here.
extern "C" void view_destroy_windows(void) {
  destroy_tool_palette();
  delete g_view;
  g_view = nullptr;
  set_page_view_services(nullptr);
}

/* Note 5 */
extern "C" int view_open_page(PlatformWindow *parent, const char *layout_name) {
  // The zones must exist before the view does. When reset_zones yields no layout, -2 is returned
  // with the view state still untouched.
  if (current_layout() == nullptr) reset_zones();
  if (current_layout() == nullptr) return -2;
  view_state().painted = 0;
  QWidget *client = main_client_widget();
  // parent only decides whether a view may be made; the widget itself is a child of the main
  // window's client widget. An existing view skips this block and just has its state reset below.
  if (parent != nullptr && client != nullptr && g_view == nullptr) {
    g_view = new PageViewWidget(client);
    set_page_view_services(page_view_services_table());
    g_view->show();
    create_tool_palette();
    layout_main_window();
    menu_enable(main_menu(), CMD_SHOW_PALETTE, 1);
    show_tool_palette();
  }
  view_state().tool = 'r';
  view_state().edit_state = 0;
  view_measure_client();
  view_reset();
  check_zoom_item('w');
  menu_enable(main_menu(), CMD_ZOOM_200, 1);
  view_state().zoom_mode = 'w';
  // Each display switch is set together with its menu tick, so the menu agrees with the state
  // after a page is opened.
  view_state().all_windows_shown = 1;
  view_state().selected_type_only = 0;
  menu_check(main_menu(), 5653, 1);
  menu_check(main_menu(), 5654, 0);
  view_state().arrows_shown = 1;
  menu_check(main_menu(), 5667, 1);
  // A null name is stored as an empty one, and a name longer than the field is cut with its
  // terminator kept.
  snprintf(view_state().layout_name, sizeof view_state().layout_name, "%s", layout_name != nullptr ? layout_name : "");
  marks_clear_lines();
  view_messages_reset();
  if (g_view != nullptr) {
    // scroll_to sets the zoom mode itself through apply_scroll_style; without a view it has to be
    // set directly, as in the other branch.
    g_view->scroll_to(0, 0);
    g_view->viewport()->update();
  } else {
    set_zoom_mode('w');
  }
  zone_editor_reset();
  set_view_cursor(view_state().tool);
  view_command(current_page_view(), 5885, -1, 0, 0, 0, 0, 0, nullptr);
  return 0;
}

// Takes the geometry from the working raster, or else from the current page's allocated bitmap.
// With neither, the old geometry stays. view_open_page runs in each case, so a refresh also
// returns the view to fit to window and the 'r' tool.
extern "C" void shell_view_refresh_page_geometry(void) {
  ViewState &v = view_state();
  if (raster_is_valid(document_state().working_raster)) {
    v.image_width = raster_width(document_state().working_raster);
    v.image_height = raster_height(document_state().working_raster);
    v.bytes_per_line = raster_bytes_per_line(document_state().working_raster);
    const int32_t page = document_state().page_list.current_page;
    // The page's requested resolution goes before the one read from the raster, which serves only
    // when the current page index is outside the list.
    v.resolution = page >= 0 && page < document_state().page_list.page_count ? document_state().page_list.pages[page].requested_resolution
                                                            : page_resolution(document_state().working_raster);
  } else if (document_state().page_list.current_page >= 0 && document_state().page_list.current_page < document_state().page_list.page_count &&
             document_state().page_list.pages[document_state().page_list.current_page].bitmap.allocated) {
    const Bitmap &b = document_state().page_list.pages[document_state().page_list.current_page].bitmap;
    v.image_width = b.width;
    v.image_height = b.height;
    v.resolution = b.x_res;
    v.bytes_per_line = b.width / 8;
  }
  view_open_page(main_window_platform(), nullptr);
}

/* Note 4 */
extern "C" intptr_t page_view_command(int command, intptr_t lparam) {
  if (!run_state().ready_flag) return 0;
  PlatformWindow *window = main_window_platform();
  PageView *view = current_page_view();
  if (routed_without_position(command)) {
    view_command(view, command, -1, 0, 0, 0, 0, 0, nullptr);
    return 0;
  }
  switch (command) {
    case 5655: case 5656: case 5664: {
      QPoint p;
      // Without a view the point stays 0,0. The modifiers are queried because a command has no
      // mouse event to take them from.
      if (g_view != nullptr) p = g_view->viewport()->mapFromGlobal(QCursor::pos());
      const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
      view_command(view, command, -1, p.x() + view_state().scroll_x, p.y() + view_state().scroll_y,
                   (m & Qt::ShiftModifier) ? 1 : 0, (m & Qt::ControlModifier) ? 1 : 0,
                   (m & Qt::AltModifier) ? 1 : 0, nullptr);
      return 0;
    }
    case 5681: case 5682:
      // A negative answer from the view stops the command here. The command is posted, not called,
      // so it runs after this function has returned.
      if (view_command(view, command, -1, 0, 0, 0, 0, 0, nullptr) >= 0) post_command(command, lparam);
      return 0;
    case 5683: view_command(view, 5684, -1, 0, 0, 0, 0, 0, nullptr); return 0;
    case 5639: open_layout_file_dialog(view); return 0;
    case 5379:
      // The view is told with 5682, but here its answer is not looked at: 5379 is posted on in any
      // case.
      view_command(view, 5682, -1, 0, 0, 0, 0, 0, nullptr);
      post_command(command, lparam);
      return 0;
    case 5381: view_finish_pending(); break;
    case 5471: {
      int32_t x = 0, y = 0;
      view_last_mouse(&x, &y);
      coordinates_show(x, y);
      return 0;
    }
    case 5472:
      show_tool_palette();
      menu_enable(main_menu(), 5472, 1);
      return 0;
    case CMD_RECOGNIZE: {
      const Layout *l = document_state().zone_set.block != nullptr ? current_layout() : nullptr;
      // No layout and a layout without windows are treated alike, and the command ends here even
      // when the warning is off. If the text cannot be loaded, an empty one is shown.
      if (l == nullptr || l->window_count == 0) {
        if (!remote_flags().no_windows_warning_off) {
          char text[256];
          if (load_text(0, TEXT_NO_WINDOWS, text, sizeof text) == nullptr) text[0] = '\0';
          warn_box(text, 0);
        }
        return 0;
      }
      break;
    }
    case 5548: print_page(window); return 0;
    case 5550: report_level_reset(); break;
    default: break;
  }
  // 0x0111 is WM_COMMAND, so the dispatcher sees the command as if it came from a menu. The cases
  // that leave the switch by break arrive here too.
  return main_on_command(window, 0x0111, command, lparam);
}
