// The main window's children, offscreen: tool bar and page selector geometry and clicks, the
// layout, the page view's zoom and painting (grabbed pixels), the zone marks, the start screen
// and About box, the product-information hook, dropped files and the learning notice.
// Screenshots for review are written to <build>/screenshots/.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/program.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/shell/bars/bar_button.h"
#include "app/shell/bars/page_selector.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_state.h"
#include "app/shell/pictures.h"
#include "app/shell/product_info.h"
#include "app/shell/shell.h"
#include "app/shell/shell_internal.h"
#include "app/shell/start_screen.h"
#include "app/shell/tests/shell_test_support.h"
#include "app/shell/view/page_painting.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/tool_palette.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/zone_marks.h"

namespace {

using namespace quillora::shell;

std::string screenshot_folder() {
  std::string folder = std::string(QUILLORA_BINARY_DIR) + "/screenshots";
  QDir().mkpath(QString::fromStdString(folder));
  return folder;
}

class ShellGuiTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    reset_zones();
    set_page_view_aspect(8);
    view_state().scroll_x = view_state().scroll_y = 0;
    setenv("QUILLORA_HOME", (dir_ + "/state/").c_str(), 1);
  }
  void TearDown() override {
    start_screen_close();
    shell_state().start_screen_window = 0;
    view_destroy_windows();
    destroy_toolbar();
    destroy_page_selector();
    destroy_main_window();
    set_toolbar_active(1);
    unsetenv("QUILLORA_OPENER");
    unsetenv("QUILLORA_HOME");
    ShellTest::TearDown();
  }
  MainWindow *open_main_window(bool bars) {
    MainWindow *w = create_main_window();
    w->resize(1000, 800);
    if (bars) {
      create_toolbar(w->platform());
      toolbar_widget()->show();
      create_page_selector(w->platform());
    }
    w->show();
    QApplication::processEvents();
    layout_main_window();
    return w;
  }
  // A white page with blocks of "words" inside the given boxes (image coordinates).
  void make_page(int32_t width, int32_t height, const std::vector<QRect> &blocks) {
    if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
    document_state().working_raster = raster_create(300, width, height, ((width + 31) / 32) * 4);
    ASSERT_NE(document_state().working_raster, nullptr);
    for (const QRect &b : blocks) {
      for (int y = b.top(); y <= b.bottom() && y < height; ++y) {
        if ((y - b.top()) % 16 >= 9) continue;  // lines of text 9 rows high
        uint8_t *row = raster_row(document_state().working_raster, y);
        for (int x = b.left(); x <= b.right() && x < width; ++x) {
          if ((x - b.left()) % 37 < 30) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
      }
    }
  }
  static int add_zone(int zone_class, QRect box) {
    const int16_t c[4] = {static_cast<int16_t>(box.left()), static_cast<int16_t>(box.top()),
                          static_cast<int16_t>(box.right()), static_cast<int16_t>(box.bottom())};
    LayoutWindow *w = layout_add_window_markup(nullptr, c, 4, find_zone_class(zone_class), 0, -1, "", "");
    EXPECT_NE(w, nullptr);
    return w != nullptr ? static_cast<int>(w - current_layout()->windows) : -1;
  }
};

/* ---- tool bar ------------------------------------------------------------------------------ */

TEST_F(ShellGuiTest, ToolBarAsksForItsRoomAndPlacesItsButtons) {
  open_main_window(true);
  QWidget *bar = toolbar_widget();
  ASSERT_NE(bar, nullptr);
  // Every button is as wide as the widest label needs (at least its picture's 80 + 2), so the
  // labels are never cut; the bar asks for the buttons' width and its margins.
  QWidget *first = bar->findChild<QWidget *>("toolbar_button_5911");
  ASSERT_NE(first, nullptr);
  const int button_width = first->width();
  EXPECT_GE(button_width, 82);
  EXPECT_LE(QFontMetrics(bar_label_font(14)).horizontalAdvance("Page Analysis"), button_width - 2);
  EXPECT_EQ(bar->property("WIDE").toInt(), button_width + 4 + 2 * 1);
  EXPECT_EQ(bar->property("TALL").toInt(), 440 + 3 * 1);
  const int expected_y[] = {4, 54, 96, 138, 188, 230, 272, 314, 356, 398};
  const int commands[] = {5911, 5550, 5665, 5549, 5406, 330, 340, 341, 5386, 5381};
  for (size_t i = 0; i < 10; ++i) {
    QWidget *b = bar->findChild<QWidget *>(QString("toolbar_button_%1").arg(commands[i]));
    ASSERT_NE(b, nullptr) << commands[i];
    EXPECT_EQ(b->y() - 1, expected_y[i]) << commands[i];
    EXPECT_EQ(b->x() - 1, 2) << commands[i];
    EXPECT_EQ(b->size(), QSize(button_width, 42)) << commands[i];
  }
  EXPECT_EQ(toolbar_set_state(4711, BUTTON_DISABLED), 0);
}

TEST_F(ShellGuiTest, WithoutAScannerTheSourceButtonIsDownAndScanReadsOpen) {
  open_main_window(true);
  SettingsRecord *s = current_settings();
  s->input_source = SOURCE_FILE;
  toolbar_update();
  EXPECT_EQ(toolbar_row(8).command, CMD_SOURCE_SCANNER);
  EXPECT_EQ(toolbar_row(8).state, BUTTON_DOWN);
  char label[64];
  EXPECT_STREQ(toolbar_label(CMD_SCAN, label, sizeof label), "Open");
  EXPECT_STREQ(toolbar_label(CMD_SOURCE_SCANNER, label, sizeof label), "Source");
  char tip[TOOLBAR_TIP_CAPACITY];
  EXPECT_STREQ(toolbar_tip(CMD_SCAN, tip, sizeof tip), "Capture image");
  // The click lifts the button and sends 330: the scanner becomes the source.
  QWidget *source = toolbar_widget()->findChild<QWidget *>("toolbar_button_330");
  QTest::mouseClick(source, Qt::LeftButton);
  EXPECT_EQ(s->input_source, SOURCE_SCANNER);
  // A press released outside its button sends nothing and keeps the state.
  s->input_source = SOURCE_FILE;
  toolbar_update();
  QTest::mousePress(source, Qt::LeftButton, {}, QPoint(5, 5));
  QMouseEvent out(QEvent::MouseMove, QPointF(200, 5), source->mapToGlobal(QPointF(200, 5)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(source, &out);
  EXPECT_EQ(toolbar_row(8).state, BUTTON_DOWN);
  QTest::mouseRelease(source, Qt::LeftButton, {}, QPoint(200, 5));
  EXPECT_EQ(s->input_source, SOURCE_FILE);
  EXPECT_EQ(toolbar_row(8).state, BUTTON_DOWN);
}

TEST_F(ShellGuiTest, DisabledButtonsIgnoreClicksAndShowNoHoverFrame) {
  open_main_window(true);
  QWidget *scan = toolbar_widget()->findChild<QWidget *>("toolbar_button_5550");
  ASSERT_EQ(toolbar_set_state(CMD_SCAN, BUTTON_DISABLED), 1);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(scan, &enter);
  EXPECT_EQ(toolbar_row(3).hover, 0);
  QTest::mouseClick(scan, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(toolbar_row(3).state, BUTTON_DISABLED);
  EXPECT_TRUE(take_calls().empty());
  toolbar_set_state(CMD_SCAN, BUTTON_UP);
  QApplication::sendEvent(scan, &enter);
  EXPECT_EQ(toolbar_row(3).hover, 1);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(scan, &leave);
  EXPECT_EQ(toolbar_row(3).hover, 0);
}

/* ---- page selector and layout -------------------------------------------------------------- */

TEST_F(ShellGuiTest, TwelvePagesInANarrowSelectorScrollWithTheCurrentPage) {
  SelectorPlan plan = plan_page_selector(250, 12, 0, 0);
  EXPECT_TRUE(plan.scrolling);
  EXPECT_EQ(plan.shown, 9);
  EXPECT_EQ(plan.first, 0);
  plan = plan_page_selector(250, 12, 11, 0);
  EXPECT_EQ(plan.first, 3);  // pages 4 to 12
  plan = plan_page_selector(2000, 60, 0, 0);
  EXPECT_TRUE(plan.scrolling);
  EXPECT_EQ(plan.shown, 50);
  plan = plan_page_selector(2000, 5, 4, 0);
  EXPECT_FALSE(plan.scrolling);
  EXPECT_EQ(plan.shown, 5);

  open_main_window(false);
  view_refresh_page_geometry();  // the view exists: a click does not lay the window out again
  create_page_selector(main_window_platform());
  add_pages(12);
  document_state().page_list.current_page = 11;
  QWidget *selector = page_selector_widget();
  selector->setGeometry(0, 0, 250 + 2, 31);
  ASSERT_EQ(layout_page_selector(), 0);
  EXPECT_EQ(shell_state().first_shown_page, 3);
  EXPECT_TRUE(selector->findChild<QWidget *>("selpage_button_350")->isVisibleTo(selector));
  EXPECT_TRUE(selector->findChild<QWidget *>("selpage_button_352")->isVisibleTo(selector));
  int shown = 0;
  for (int k = 0; k < SELPAGE_BUTTONS; ++k) {
    shown += selector->findChild<QWidget *>(QString("selpage_button_%1").arg(1000 + k))->isVisibleTo(selector);
  }
  EXPECT_EQ(shown, 9);
  // A click on page 5's button sends 353 with index 4.
  QWidget *page5 = selector->findChild<QWidget *>("selpage_button_1001");
  take_calls();
  QTest::mouseClick(page5, Qt::LeftButton);
  EXPECT_EQ(document_state().page_list.current_page, 4);
}

TEST_F(ShellGuiTest, LayoutGivesTheViewTheRestAndASelectorAsHighAsTheClientNothing) {
  MainWindow *w = open_main_window(false);
  view_refresh_page_geometry();
  QWidget *view = page_view_widget();
  ASSERT_NE(view, nullptr);
  layout_main_window();
  // The tool palette made with the view takes its room on the right; without it and without
  // a tool bar the view takes the whole client area.
  ASSERT_NE(tool_palette_widget(), nullptr);
  const int p = tool_palette_widget()->property("WIDE").toInt();
  EXPECT_EQ(view->geometry(), w->client()->rect().adjusted(0, 0, -p, 0));
  destroy_tool_palette();
  layout_main_window();
  EXPECT_EQ(view->geometry(), w->client()->rect());
  create_page_selector(w->platform());
  add_pages(2);
  layout_main_window();
  EXPECT_EQ(page_selector_widget()->height(), 31);
  EXPECT_EQ(view->height(), w->client()->height() - 31);
  page_selector_widget()->setProperty("HEIGHT", w->client()->height());
  layout_main_window();
  EXPECT_EQ(page_selector_widget()->height(), 0);
  EXPECT_EQ(view->height(), w->client()->height());
  create_toolbar(w->platform());
  toolbar_widget()->show();
  layout_main_window();
  const int wide = toolbar_widget()->property("WIDE").toInt();
  EXPECT_EQ(view->x(), wide);
  EXPECT_EQ(view->width(), w->client()->width() - wide);
}

/* ---- zoom and painting --------------------------------------------------------------------- */

TEST_F(ShellGuiTest, ZoomValuesFollowTheAspect) {
  view_state().image_width = 2480;
  view_state().image_height = 3508;
  view_set_client_size(800, 600);
  struct Case {
    char mode;
    int aspect, zx, zy;
  } cases[] = {{'5', 8, 16, 16}, {'5', 10, 16, 12}, {'1', 10, 8, 8}, {'2', 10, 4, 4},
               {'w', 8, 48, 48}, {'l', 8, 25, 25}};
  for (const Case &c : cases) {
    view_set_aspect(c.aspect);
    set_zoom_mode(c.mode);
    EXPECT_EQ(view_state().zoom_x, c.zx) << c.mode << c.aspect;
    EXPECT_EQ(view_state().zoom_y, c.zy) << c.mode << c.aspect;
  }
  // A small page keeps zoom 8 and is centred.
  view_set_aspect(8);
  view_state().image_width = 200;
  view_state().image_height = 100;
  set_zoom_mode('w');
  EXPECT_EQ(view_state().zoom_x, 8);
  EXPECT_EQ(view_state().zoom_y, 8);
  EXPECT_EQ(view_state().margin_x, 300);
  EXPECT_EQ(view_state().margin_y, 250);
  // An aspect that would make a zoom value 0 gives 1 instead.
  view_set_aspect(1000);
  set_zoom_mode('5');
  EXPECT_EQ(view_state().zoom_y, 1);
}

TEST(RowScaling, DoubleHalveAndSample) {
  uint8_t row[8] = {0xA5, 0x0F, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(row_double(row, 16), 4);
  EXPECT_EQ(row[0], 0xCC);
  EXPECT_EQ(row[1], 0x33);
  EXPECT_EQ(row[2], 0x00);
  EXPECT_EQ(row[3], 0xFF);
  uint8_t half[4] = {0xA5, 0x0F, 0x80, 0};  // pairs 10 10 01 01 | 00 00 11 11 | 1
  EXPECT_EQ(row_halve(half, 17), 2);
  EXPECT_EQ(half[0], 0xF3);  // 1111 0011
  EXPECT_EQ(half[1], 0x80);
  uint8_t sample[4] = {0x55, 0x55, 0x55, 0x55};  // odd pixels set
  EXPECT_EQ(row_scale_down(sample, 32, 16), 2);  // every second pixel, starting at pixel 1
  EXPECT_EQ(sample[0], 0xFF);
  EXPECT_EQ(sample[1], 0xFF);
  uint8_t even[4] = {0xAA, 0xAA, 0xAA, 0xAA};  // even pixels set: a sample of odd ones loses them
  EXPECT_EQ(row_scale_down(even, 32, 16), 2);
  EXPECT_EQ(even[0], 0xFF);
  EXPECT_EQ(even[1], 0xFF);
  uint8_t one[4] = {0x00, 0x00, 0x00, 0x01};  // a one-pixel stroke at the row's end stays
  EXPECT_EQ(row_scale_down(one, 32, 16), 2);
  EXPECT_EQ(one[0], 0x00);
  EXPECT_EQ(one[1], 0x01);
  uint8_t same[2] = {0x12, 0x34};
  EXPECT_EQ(row_scale_down(same, 16, 8), 2);
  EXPECT_EQ(same[0], 0x12);
}

// Pixel (x, y) of a grabbed picture is ink (black).
bool ink(const QImage &image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); }

TEST_F(ShellGuiTest, ModeTwoDrawsEveryRowTwiceAndModeFiveOrsPairs) {
  // Row y holds ink at x = y (a diagonal), and row 40 a lone pixel at x = 9.
  make_page(64, 48, {});
  for (int y = 0; y < 32; ++y) raster_row(document_state().working_raster, y)[y / 8] |= static_cast<uint8_t>(0x80 >> (y & 7));
  raster_row(document_state().working_raster, 40)[1] |= 0x40;
  view_state().image_width = 64;
  view_state().image_height = 48;
  view_state().bytes_per_line = raster_bytes_per_line(document_state().working_raster);
  view_set_client_size(200, 200);
  view_set_aspect(8);
  view_state().scroll_x = view_state().scroll_y = 0;
  QImage picture(200, 200, QImage::Format_RGB32);
  view_state().zoom_mode = '2';
  picture.fill(Qt::gray);
  paint_page_view(&picture, 0, 0, -1, -1);
  const int mx = view_state().margin_x, my = view_state().margin_y;
  for (int y = 0; y < 32; ++y) {
    for (int dy : {0, 1}) {
      for (int dx : {0, 1}) EXPECT_TRUE(ink(picture, mx + 2 * y + dx, my + 2 * y + dy)) << y;
      EXPECT_FALSE(ink(picture, mx + 2 * y + 2, my + 2 * y + dy)) << y;
    }
  }
  view_state().zoom_mode = '5';
  picture.fill(Qt::gray);
  paint_page_view(&picture, 0, 0, -1, -1);
  const int hx = view_state().margin_x, hy = view_state().margin_y;
  // Every second row is read (rows 0, 2, 4 ...); pixel pairs (2k, 2k + 1) become pixel k.
  for (int k = 0; k < 16; ++k) EXPECT_TRUE(ink(picture, hx + k, hy + k)) << k;
  EXPECT_TRUE(ink(picture, hx + 4, hy + 20));  // row 40, x = 9: pair 4
  EXPECT_FALSE(ink(picture, hx + 5, hy + 20));
}

TEST_F(ShellGuiTest, AReducedPageKeepsOnePixelRulesAndGreysADither) {
  // A page four times the view's size: one-pixel rules at odd rows and columns (a sample of
  // every fourth pixel from the first would miss them all) and a chessboard dither.
  make_page(800, 800, {});
  for (int y = 0; y < 800; ++y) {
    uint8_t *row = raster_row(document_state().working_raster, y);
    if (y == 201 || y == 403) std::memset(row, 0xFF, 100);  // horizontal rules
    row[301 / 8] |= static_cast<uint8_t>(0x80 >> (301 % 8));  // a vertical rule at x = 301
    if (y >= 600) {
      for (int x = 400; x < 800; ++x) {
        if ((x + y) % 2 == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  view_state().image_width = 800;
  view_state().image_height = 800;
  view_state().bytes_per_line = raster_bytes_per_line(document_state().working_raster);
  view_set_client_size(200, 200);
  view_set_aspect(8);
  view_state().zoom_mode = 'w';
  QImage picture(200, 200, QImage::Format_RGB32);
  picture.fill(Qt::gray);
  paint_page_view(&picture, 0, 0, -1, -1);
  const int mx = view_state().margin_x, my = view_state().margin_y;
  const int shown = 800 * 8 / view_state().zoom_x;  // the page's shown width and height
  ASSERT_GT(shown, 150);
  auto dark = [&](int x, int y) { return qGray(picture.pixel(mx + x, my + y)) < 192; };
  auto light = [&](int x, int y) { return qGray(picture.pixel(mx + x, my + y)) > 250; };
  int rule_rows = 0;
  for (int y = 0; y < shown - 1; ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < shown - 1; ++x) longest = std::max(longest, run = dark(x, y) ? run + 1 : 0);
    if (longest >= shown - 2) ++rule_rows;
  }
  EXPECT_EQ(rule_rows, 2);  // both horizontal rules, each on one shown row
  const int rule_x = 301 * 8 / view_state().zoom_x;
  int column_hits = 0;
  for (int y = 0; y < shown - 1; ++y) column_hits += dark(rule_x, y) || dark(rule_x + 1, y) ? 1 : 0;
  EXPECT_EQ(column_hits, shown - 1);  // the vertical rule, unbroken
  EXPECT_TRUE(light(20, 20));          // paper stays white
  const int dither = qGray(picture.pixel(mx + shown * 3 / 4, my + shown * 7 / 8));
  EXPECT_GT(dither, 30);   // a half-black dither shows grey, neither black ...
  EXPECT_LT(dither, 230);  // ... nor white
}

TEST_F(ShellGuiTest, AVeryWidePageShowsMessage21WithoutAnOverrun) {
  make_page(20000, 40, {QRect(0, 0, 20000, 30)});
  view_state().zoom_mode = '1';
  view_set_client_size(300, 100);
  view_messages_reset();
  QImage picture(300, 100, QImage::Format_RGB32);
  EXPECT_EQ(paint_page_view(&picture, 0, 0, -1, -1), VIEW_MSG_ROWS_TOO_LONG);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough memory to read page file");
  EXPECT_TRUE(ink(picture, 0, view_state().margin_y));
  EXPECT_TRUE(ink(picture, 299, view_state().margin_y));
  for (char mode : {'2', '5', 'w', 'l'}) {
    view_state().zoom_mode = mode;
    paint_page_view(&picture, 0, 0, -1, -1);
  }
  EXPECT_EQ(boxes.size(), 1u);  // once per page
}

/* ---- zone marks and screenshots ------------------------------------------------------------ */

QColor colour_of(uint32_t colorref) { return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

TEST_F(ShellGuiTest, OutlinesOfTheZonesArePaintedInTheirColours) {
  MainWindow *w = open_main_window(true);
  add_pages(1);
  const QRect text_box(40, 40, 520, 240), graphic_box(40, 330, 260, 260), table_box(340, 330, 260, 260);
  make_page(640, 640, {QRect(60, 60, 480, 200), QRect(360, 350, 220, 220)});
  view_refresh_page_geometry();
  layout_main_window();
  QApplication::processEvents();
  const int text = add_zone(ZONE_CLASS_TEXT, text_box.adjusted(0, 0, 1, 1));
  const int graphic = add_zone(ZONE_CLASS_GRAPHIC, graphic_box.adjusted(0, 0, 1, 1));
  const int table = add_zone(ZONE_CLASS_TABLE, table_box.adjusted(0, 0, 1, 1));
  ASSERT_GE(table, 0);
  draw_window_outlines(current_page_view(), 1, -1);
  draw_selection(current_page_view(), graphic, 1);
  QWidget *view = page_view_widget();
  view->repaint();
  QImage page = page_view_grab();
  ASSERT_FALSE(page.isNull());
  ASSERT_EQ(view_state().zoom_x, 8);  // the page fits: actual size, centred
  const std::string folder = screenshot_folder();
  EXPECT_TRUE(w->grab().save(QString::fromStdString(folder + "/main_window_zones.png")));
  EXPECT_TRUE(page.save(QString::fromStdString(folder + "/page_view_zones.png")));
  struct Zone {
    int window;
    QRect box;
    bool selected;
  } zones[] = {{text, text_box, false}, {graphic, graphic_box, true}, {table, table_box, false}};
  for (const Zone &z : zones) {
    const QColor pen = colour_of(zone_pen_colour(zone_colour_index(z.window)));
    const QRect s(image_to_screen_x(z.box.left()), image_to_screen_y(z.box.top()), z.box.width(), z.box.height());
    int on_outline = 0, samples = 0;
    for (int x = s.left() + 20; x < s.right() - 20; x += 7) {
      for (int y : {s.top(), s.top() + z.box.height()}) {
        ++samples;
        on_outline += QColor(page.pixel(x, y)) == pen;
      }
    }
    EXPECT_GT(on_outline, samples * 9 / 10) << z.window;
    // Inside, beyond the band, no pixel has the outline's colour.
    for (int y = s.top() + 30; y < s.top() + z.box.height() - 30; y += 5) {
      for (int x = s.left() + 30; x < s.left() + z.box.width() - 30; x += 5) {
        ASSERT_NE(QColor(page.pixel(x, y)), pen) << z.window << " " << x << "," << y;
      }
    }
    // Handles: a corner square outside the outline shows only on the selected zone.
    const QColor corner(page.pixel(s.left() - 2, s.top() - 2));
    EXPECT_EQ(corner == pen, z.selected) << z.window;
  }
  // Removing the outlines clears the flags and the marks.
  draw_window_outlines(current_page_view(), 0, -1);
  EXPECT_EQ(current_layout()->windows[text].flags & WINDOW_OUTLINE_DRAWN, 0);
}

/* ---- start screen, About box, web page, product-information library ----------------------- */

TEST_F(ShellGuiTest, StartScreenTextAndClosing) {
  EXPECT_EQ(wrap_notice("For more info on new products and upgrades, visit our web site "),
            (std::vector<std::string>{"For more info on new products and", "upgrades, visit our web site "}));
  EXPECT_EQ(wrap_notice("short"), (std::vector<std::string>{"short"}));
  std::vector<StartScreenLine> lines = start_screen_lines(240);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "Quillora release  7.00 - " + std::to_string(sizeof(void *) * 8) + " bits");
  EXPECT_EQ(lines[0].top, 80);
  EXPECT_EQ(lines[1].text, "Build 2104");
  EXPECT_EQ(lines[2].top, 80 + 3 * 18);
  EXPECT_EQ(lines[3].text.rfind("upgrades", 0), 0u);
  EXPECT_GE(lines[4].top, lines[3].top + 12);  // a line of the font apart: never overlapping
  EXPECT_GE(lines[4].top - lines[3].top, QFontMetrics(bar_label_font(14)).height());
  EXPECT_EQ(build_number(), 2104);

  MainWindow *w = open_main_window(true);
  shell_state().start_screen_wanted = 1;
  show_start_screen();
  EXPECT_EQ(shell_state().start_screen_wanted, 0);
  QWidget *screen = start_screen_widget();
  ASSERT_NE(screen, nullptr);
  screen->repaint();
  EXPECT_TRUE(screen->grab().save(QString::fromStdString(screenshot_folder() + "/start_screen.png")));
  EXPECT_FALSE(start_screen_link_rect().isEmpty());
  QTest::keyClick(screen, Qt::Key_Space);
  EXPECT_EQ(start_screen_widget(), nullptr);
  EXPECT_EQ(shell_state().start_screen_window, 0);
  // About from the menu opens the same window.
  send_command(CMD_ABOUT, 0);
  ASSERT_NE(start_screen_widget(), nullptr);
  QTest::mouseClick(start_screen_widget(), Qt::LeftButton, {}, QPoint(300, 10));
  EXPECT_EQ(start_screen_widget(), nullptr);
  // "-nologo" asks for none.
  shell_state().start_screen_wanted = 1;
  parse_command_line("-nologo");
  EXPECT_EQ(shell_state().start_screen_wanted, 0);
  (void)w;
}

TEST_F(ShellGuiTest, TheLinkRunsTheOpenerAndWritesTheShortcut) {
  const std::string record = dir_ + "/opener.args";
  const std::string opener = dir_ + "/opener.sh";
  {
    std::ofstream o(opener);
    // Written under a temporary name and renamed: the test never reads a half-written record.
    o << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << ".part' && mv '" << record << ".part' '" << record
      << "'\n";
  }
  chmod(opener.c_str(), 0755);
  setenv("QUILLORA_OPENER", opener.c_str(), 1);
  open_main_window(false);
  show_about_box();
  QWidget *screen = start_screen_widget();
  ASSERT_NE(screen, nullptr);
  screen->repaint();
  const QRect link = start_screen_link_rect();
  ASSERT_FALSE(link.isEmpty());
  QTest::mouseClick(screen, Qt::LeftButton, {}, link.center());
  EXPECT_NE(start_screen_widget(), nullptr);  // the link leaves it open
  for (int i = 0; i < 500 && file_text(record) == "<missing>"; ++i) usleep(20000);
  EXPECT_EQ(file_text(record), std::string(maker_web_address()) + "\n");
  EXPECT_EQ(file_text(dir_ + "/state/vela.url"),
            std::string("[InternetShortcut]\nURL=") + maker_web_address() + "\n");
}

TEST_F(ShellGuiTest, ProductInformationLibraryFromTheProgramFolderOnly) {
  char path[INFO_PATH_CHARS] = "/some/settings.vbt";
  // Without the library every call answers -1 and the path stays.
  for (int code : {1, 7, 8, 9, 11, 2}) EXPECT_EQ(info_library_call(code, code == 7 ? path : nullptr), -1);
  EXPECT_STREQ(path, "/some/settings.vbt");
  // A library of the same name in the working folder is not looked at.
  const std::string library = std::string(program_folder()) + INFO_LIBRARY_FILE;
  std::ifstream in(VELAINFO_TEST_LIBRARY, std::ios::binary);
  std::ofstream(library, std::ios::binary) << in.rdbuf();
  setenv("QUILLORA_TEST_SETTINGS_PATH", "/other/settings.vbt", 1);
  EXPECT_EQ(info_library_call(7, path), -1);  // not loaded before event 1
  EXPECT_EQ(info_library_call(1, nullptr), 101);
  EXPECT_EQ(info_library_call(7, path), 107);
  EXPECT_STREQ(path, "/other/settings.vbt");
  EXPECT_EQ(info_library_call(2, nullptr), 102);
  EXPECT_EQ(info_library_call(8, nullptr), -1);  // freed
  unsetenv("QUILLORA_TEST_SETTINGS_PATH");
  // A library without the entry is loaded and freed but never called.
  std::ifstream no_entry(VELAINFO_NO_ENTRY_LIBRARY, std::ios::binary);
  std::ofstream(library, std::ios::binary | std::ios::trunc) << no_entry.rdbuf();
  EXPECT_EQ(info_library_call(1, nullptr), -1);
  EXPECT_EQ(info_library_call(2, nullptr), -1);
  // A file that is no library shows one message and stays unloaded.
  std::ofstream(library, std::ios::binary | std::ios::trunc) << "not a library";
  boxes.clear();
  EXPECT_EQ(info_library_call(1, nullptr), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text.rfind("Error code when loading VELAINFO.DLL : ", 0), 0u);
  EXPECT_EQ(info_library_call(2, nullptr), -1);
  unlink(library.c_str());
}

TEST(PackedBitmap, HeaderColoursAndBitsAreCheckedAgainstTheLength) {
  // A 2 x 2 bitmap of 8 bits with 20 used colours.
  std::vector<uint8_t> dib(40 + 20 * 4 + 2 * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, 2);
  put32(8, 2);
  dib[12] = 1;
  dib[14] = 8;
  put32(32, 20);
  dib[40 + 19 * 4 + 2] = 255;  // entry 19 is red
  dib[40 + 80] = 19;           // bottom row first: pixel (0, 1)
  EXPECT_EQ(packed_bitmap_colours(dib.data(), dib.size()), 20);
  QImage image;
  ASSERT_TRUE(decode_packed_bitmap(dib.data(), dib.size(), &image));
  EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
  struct Cut {
    size_t at;
    uint32_t value;
  } damaged[] = {{0, 41 + 200}, {32, 300}, {4, 100000}, {8, 5000}, {0, 11}, {16, 1}};
  for (const Cut &c : damaged) {
    std::vector<uint8_t> copy = dib;
    for (int i = 0; i < 4; ++i) copy[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
    EXPECT_FALSE(decode_packed_bitmap(copy.data(), copy.size(), &image)) << c.at << " " << c.value;
  }
  for (size_t n = 0; n < dib.size(); ++n) EXPECT_FALSE(decode_packed_bitmap(dib.data(), n, &image)) << n;
  // A 24-bit bitmap has no colour table.
  std::vector<uint8_t> colour(40 + 4, 0);
  colour[0] = 40, colour[4] = 1, colour[8] = 1, colour[12] = 1, colour[14] = 24;
  EXPECT_EQ(packed_bitmap_colours(colour.data(), colour.size()), 0);
  EXPECT_TRUE(decode_packed_bitmap(colour.data(), colour.size(), &image));
}

TEST(ProgramPictures, EveryPictureOfTheBarsIsBuiltIn) {
  const struct {
    const char *name;
    int width, height;
  } pictures[] = {{"AUTOOCR", 80, 40}, {"SCAN", 80, 40},    {"SCFL", 80, 40},    {"SORT", 80, 40},
                  {"OCR", 80, 40},     {"globe", 80, 40},   {"flatb00", 80, 40}, {"file1", 80, 40},
                  {"anal00", 80, 40},  {"anal01", 80, 40},  {"auto00", 80, 40},  {"lrn00", 80, 40},
                  {"format", 80, 40},  {"scanset2", 80, 40}, {"prevpage", 20, 24}, {"nextpage", 20, 24},
                  {"selpage", 20, 24}, {"selpagea", 20, 24}, {"arrow", 24, 24},  {"texttool", 24, 24},
                  {"graptool", 24, 24}, {"tabltool", 24, 24}, {"doblocks", 24, 24}, {"dodeskew", 24, 24},
                  {"v_fit", 24, 24},   {"v_width", 24, 24}, {"v_100", 24, 24},   {"rot270", 24, 24},
                  {"rot90", 24, 24},   {"rot180", 24, 24}};
  for (const auto &p : pictures) {
    QImage image = bitmap_resource(p.name);
    EXPECT_EQ(image.size(), QSize(p.width, p.height)) << p.name;
  }
  EXPECT_FALSE(bitmap_resource("splash").isNull());
  EXPECT_FALSE(picture_resource("NULL_BCK", nullptr, 1).isNull());
  for (const char *cursor : {"hand", "webhand", "newcross", "poly"}) {
    EXPECT_FALSE(picture_resource("cursor", cursor).isNull()) << cursor;
  }
  EXPECT_TRUE(bitmap_resource("no such picture").isNull());
}

/* ---- dropped files and the learning notice ------------------------------------------------- */

TEST_F(ShellGuiTest, DroppedFilesAddTheImagesAndReportTheOthersOnce) {
  MainWindow *w = open_main_window(false);
  const std::string tif = dir_ + "/scan.tif", txt = dir_ + "/notes.txt";
  std::ofstream(tif) << "x";
  std::ofstream(txt) << "x";
  auto *mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(txt)), QUrl::fromLocalFile(QString::fromStdString(tif))});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  take_calls();
  boxes.clear();
  // Straight to the window: the application's dispatch of drops needs a drag in progress.
  static_cast<QObject *>(w)->event(&drop);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unsupported filetype");
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"pages_add " + tif}));
  EXPECT_EQ(document_state().page_list.page_count, 1);
  delete mime;
}

// During a run, the learning dialog's abandon notice stops it after the page being read.
int notices_page_count = 0;
void abandon_during_ocr() {
  ++notices_page_count;
  PlatformWindow *p = main_window_platform();
  p->post_message(p, WM_USER_LEARN_NOTICE, LEARN_ABANDON, 0);
  QApplication::processEvents();
}
int show_page(int32_t page) {
  document_state().page_list.current_page = page;
  return 0;
}
int no_store(int32_t) { return 0; }
int no_add(const char *) { return -1; }
void no_format(PlatformWindow *) {}

TEST_F(ShellGuiTest, AbandonNoticeDuringARunStopsIt) {
  open_main_window(false);
  add_pages(3);
  make_page(64, 32, {});
  const ShellPageRoad road = {no_add, no_store, no_store, show_page, abandon_during_ocr, no_format};
  shell_set_page_road(&road);
  notices_page_count = 0;
  send_command(CMD_RECOGNIZE, 0);
  EXPECT_EQ(notices_page_count, 1);
  EXPECT_EQ(run_state().run_aborted, 1);
  shell_set_page_road(nullptr);
}

// The learning dialog tells the window of "abandon" and returns to the engine, which ends the
// page at once: no event loop runs between the notice and the page loop's next step.
int formatted_pages = 0;
void abandon_without_events() {
  ++notices_page_count;
  PlatformWindow *p = main_window_platform();
  p->post_message(p, WM_USER_LEARN_NOTICE, LEARN_ABANDON, 0);
}
void count_format(PlatformWindow *) { ++formatted_pages; }

TEST_F(ShellGuiTest, AbandonedLearningEndsTheRunAsAStopDoes) {
  open_main_window(false);
  add_pages(3);
  make_page(64, 32, {});
  const ShellPageRoad road = {no_add, no_store, no_store, show_page, abandon_without_events, count_format};
  shell_set_page_road(&road);
  notices_page_count = formatted_pages = 0;
  boxes.clear();
  send_command(CMD_RECOGNIZE, 0);
  // The page read is not written (no empty output, no "no characters" warning), no later page
  // is read, and the window is ready for the next command.
  EXPECT_EQ(notices_page_count, 1);
  EXPECT_EQ(formatted_pages, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(run_state().run_aborted, 1);
  EXPECT_EQ(run_state().run_ended, 1);
  EXPECT_EQ(run_state().recognition_running, 0);
  EXPECT_EQ(run_state().ready_flag, 1);
  // The next Recognize runs again (the abort was this run's only).
  shell_set_page_road(nullptr);
  const ShellPageRoad plain = {no_add, no_store, no_store, show_page, [] { ++notices_page_count; }, count_format};
  shell_set_page_road(&plain);
  notices_page_count = 0;
  send_command(CMD_RECOGNIZE, 0);
  EXPECT_EQ(notices_page_count, 3);
  EXPECT_EQ(formatted_pages, 3);
  EXPECT_EQ(run_state().run_aborted, 0);
  shell_set_page_road(nullptr);
}

}  // namespace

TEST_F(ShellGuiTest, WaitCursorCoversNestedWaitsAndToleratesAnExtraEnd) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  set_wait_cursor(1);
  set_wait_cursor(1);  // a wait inside a wait
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  set_wait_cursor(0);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);  // the outer wait goes on
  set_wait_cursor(0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  set_wait_cursor(0);  // one end too many changes nothing
  set_wait_cursor(1);
  set_wait_cursor(0);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
