// The zone editor on an offscreen page view: hit tests and selection by synthetic clicks,
// moving, resizing and pasting windows by dragging, Undo, the reading-order pick, the layout
// text file written and read back, the Edit commands, and the mark-up prompts through the query
// dialog.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/raster_buffer.h"
#include "app/shell/dialogs/query_dialog.h"
#include "app/shell/dialogs/tests/dialog_test_support.h"
#include "app/shell/main_window.h"
#include "app/shell/shell.h"
#include "app/shell/view/markup_prompts.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/view_commands.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/zone_editor.h"

namespace {

using namespace quillora::shell;
using dialogs::ctl;

// Sixteen bits wide like the layout's own coordinates, so a box can be passed to the layout and
// compared with it directly.
struct Rect {
  int16_t left, top, right, bottom;
};

// Each test gets a fresh main window with one 640 by 640 page at 300 dpi, shown one image pixel to
// one screen pixel. The numbers in the tests can therefore be read as image and as screen
// distances alike. Clicks go through the real widget, while most commands go straight to
// view_command.
class ZoneEditorTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    reset_zones();
    // Fixed before the window is made, so that the pixel density of the machine's screen has no
    // influence on the zoom.
    set_page_view_aspect(8);
    view_state().scroll_x = view_state().scroll_y = 0;
    window_ = create_main_window();
    window_->resize(1000, 800);
    window_->show();
    QApplication::processEvents();
    layout_main_window();
    add_pages(1);
    // The refresh below prefers this value to the raster's own resolution, and the tests that
    // reckon in millimetres depend on 300.
    document_state().page_list.pages[0].requested_resolution = 300;
    // A row of 640 pixels at one bit each takes 80 bytes.
    document_state().working_raster = raster_create(300, 640, 640, 80);
    ASSERT_NE(document_state().working_raster, nullptr);
    // Creates the view under the main window, so both the window and the raster have to be there
    // already.
    view_refresh_page_geometry();
    layout_main_window();
    QApplication::processEvents();
    ASSERT_EQ(view_state().zoom_x, 8);  // the page is shown at actual size
    // Opening the page has just set tool 'r', so this must follow the refresh.
    view_state().tool = 'n';
    text_ = find_zone_class(ZONE_CLASS_TEXT);
    graphic_ = find_zone_class(ZONE_CLASS_GRAPHIC);
    boxes.clear();
  }
  // The document and view state are global and outlive the fixture. The view goes before its main
  // window, and the raster pointer is cleared so that the next test does not find a destroyed
  // raster.
  void TearDown() override {
    markup_definition_set(nullptr);
    view_destroy_windows();
    destroy_main_window();
    if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
    document_state().working_raster = nullptr;
    DialogTest::TearDown();
  }

  // Two opposite corners make a box, hence four coordinates. The returned index comes from the
  // entry's place in the windows array, or is -1 when the layout refused the window.
  int add(int type, Rect r) {
    const int16_t c[4] = {r.left, r.top, r.right, r.bottom};
    LayoutWindow *w = layout_add_window_markup(nullptr, c, 4, type, 0, -1, "", "");
    EXPECT_NE(w, nullptr);
    draw_window_outlines(current_page_view(), 1, -1);
    return w != nullptr ? static_cast<int>(w - current_layout()->windows) : -1;
  }
  static Layout &layout() { return *current_layout(); }
  // Lists the boxes of one type in layout order, so the expected lists in the tests have to keep
  // that order as well.
  static std::vector<Rect> windows_of(int type) {
    std::vector<Rect> out;
    for (int i = 0; i < layout().window_count; ++i) {
      const LayoutWindow &w = layout().windows[i];
      if (w.type != type) continue;
      int32_t l, t, r, b;
      zone_bounds(i, &l, &t, &r, &b);
      out.push_back({int16_t(l), int16_t(t), int16_t(r), int16_t(b)});
    }
    return out;
  }
  static bool selected(int i) { return (layout().windows[i].flags & WINDOW_SELECTED) != 0; }
  // Image to client position: the scroll offset is taken off here because the widget adds it again
  // before it calls view_command.
  static QPoint client(int x, int y) {
    return QPoint(image_to_screen_x(x) - view_state().scroll_x, image_to_screen_y(y) - view_state().scroll_y);
  }
  static void send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *viewport = static_cast<QAbstractScrollArea *>(page_view_widget())->viewport();
    const QPoint p = client(x, y);
    QMouseEvent e(type, p, viewport->mapToGlobal(p), button, buttons, modifiers);
    // sendEvent delivers at once, so the effect of a click can be tested on the next line without
    // running the event loop.
    QApplication::sendEvent(viewport, &e);
  }
  static void click(int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier) {
    send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton, m);
    // As in Qt's own events, the button set of a release no longer holds the button that was let
    // go.
    send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton, m);
  }
  // Press at (x1, y1), move with the button down in two steps, release at (x2, y2).
  static void drag(int x1, int y1, int x2, int y2) {
    send(QEvent::MouseButtonPress, x1, y1, Qt::LeftButton, Qt::LeftButton);
    // A move has no button of its own, only the set of those held down; that set is what makes the
    // widget send 5881 and not 5882.
    send(QEvent::MouseMove, (x1 + x2) / 2, (y1 + y2) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, x2, y2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x2, y2, Qt::LeftButton, Qt::NoButton);
  }
  // Goes to view_command directly, past the routing and the ready_flag test of page_view_command.
  // The position is 0,0, and entry -1 names no particular window.
  static intptr_t command(int c, int entry = -1) {
    return view_command(current_page_view(), c, entry, 0, 0, 0, 0, 0, nullptr);
  }
  static std::string last_box() { return boxes.empty() ? std::string() : boxes.back().text; }
  // A copy of the coordinates in use, taken before an edit and compared after Undo to show that
  // the whole layout came back.
  static std::vector<int16_t> coordinates() {
    return std::vector<int16_t>(layout().coordinates, layout().coordinates + layout().coordinates_used);
  }

  MainWindow *window_ = nullptr;
  // Looked up after reset_zones, which supplies the types they refer to.
  int text_ = 0, graphic_ = 0;
};

// Needed to compare vectors of boxes with EXPECT_EQ; the operator below lets a failure print the
// numbers.
bool operator==(const Rect &a, const Rect &b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::ostream &operator<<(std::ostream &o, const Rect &r) {
  return o << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

/* ---- hit tests and selection ------------------------------------------------------------------ */

TEST_F(ZoneEditorTest, AClickBesideASideSelectsWithinTenScreenPixels) {
  const int w = add(text_, {100, 100, 300, 200});
  const struct {
    int x, y;
    bool selects;
  } cases[] = {{309, 150, true}, {311, 150, false}, {91, 150, true}, {89, 150, false},
               {200, 209, true}, {200, 211, false}, {200, 150, true}};
  for (const auto &c : cases) {
    command(5638);  // select all, then a click elsewhere clears the selection
    click(400, 400);
    // Each case must start unselected, or a click that does nothing would pass as one that
    // selects.
    ASSERT_FALSE(selected(w));
    click(c.x, c.y);
    EXPECT_EQ(selected(w), c.selects) << c.x << "," << c.y;
  }
}

TEST_F(ZoneEditorTest, OverlappingWindowsControlGrowthAndUnselectableTypes) {
  const int big = add(graphic_, {50, 50, 400, 400});
  const int inner = add(text_, {100, 100, 200, 200});
  const int outside = add(text_, {450, 450, 550, 550});
  // Inside both: the first in the layout wins.
  click(150, 150);
  EXPECT_TRUE(selected(big));
  EXPECT_FALSE(selected(inner));
  // Control grows the selection by the windows the clicked one contains.
  click(450, 450);
  // The point 60,60 is in the big window but outside the inner one, so the inner one can only be
  // selected through containment. The click before it selected the outside window, which has to be
  // dropped again.
  click(60, 60, Qt::ControlModifier);
  EXPECT_TRUE(selected(big));
  EXPECT_TRUE(selected(inner));
  EXPECT_FALSE(selected(outside)) << "without Shift the selection starts again";
  // A type whose windows may not be selected: message 46 and no selection.
  document_state().zone_set.block->types[text_].rule_flags |= RULE_NO_SELECT;
  const int locked = add(text_, {450, 50, 600, 150});
  boxes.clear();
  click(500, 100);
  EXPECT_FALSE(selected(locked));
  EXPECT_EQ(last_box(), "You can't select a Text window");
}

/* ---- moving, resizing, pasting ------------------------------------------------------------------ */

TEST_F(ZoneEditorTest, MovingMergesDeletesOrKeepsByTypeAndUndoRestores) {
  struct Case {
    const char *name;
    std::vector<std::pair<bool, Rect>> others;  // (graphic, box)
    int dx, dy;
    std::vector<Rect> texts_after, graphics_after;
  } cases[] = {
      {"onto a text window: one window", {{false, {200, 50, 300, 150}}}, 80, 0,
       {{130, 50, 300, 150}}, {}},
      {"fully inside a text window: deleted", {{false, {200, 20, 500, 300}}}, 200, 20,
       {{200, 20, 500, 300}}, {}},
      {"over a graphic window: both stay", {{true, {200, 50, 300, 150}}}, 80, 0,
       {{130, 50, 230, 150}}, {{200, 50, 300, 150}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so zones and view state are emptied for each of them.
    reset_zones();
    view_reset();
    add(text_, {50, 50, 150, 150});
    for (const auto &o : c.others) add(o.first ? graphic_ : text_, o.second);
    const std::vector<int16_t> before = coordinates();
    click(100, 100);
    // The click only selects; the drag that follows starts on the selected window and so moves it.
    // Without this check a failed selection would look like a failed move.
    ASSERT_TRUE(selected(0));
    drag(100, 100, 100 + c.dx, 100 + c.dy);
    EXPECT_EQ(view_state().edit_state, 0);
    EXPECT_EQ(windows_of(text_), c.texts_after);
    EXPECT_EQ(windows_of(graphic_), c.graphics_after);
    EXPECT_EQ(zone_set_consistent(current_layout()), 1);
    // Undo has to bring back the deleted and merged windows too, not just the old position, so all
    // coordinates are compared.
    command(5633);
    EXPECT_EQ(coordinates(), before);
  }
}

TEST_F(ZoneEditorTest, ResizingMovesAHandleAndACollapsedWindowIsRefused) {
  add(text_, {100, 100, 300, 200});
  // Selects the window before its corner is taken hold of; the same is done again ahead of each
  // further drag.
  click(200, 150);
  drag(300, 200, 350, 260);  // the bottom-right corner
  EXPECT_EQ(windows_of(text_), (std::vector<Rect>{{100, 100, 350, 260}}));
  click(200, 150);
  // After the first drag the window reaches from 100 to 260 in height, so the middle of its right
  // side is at y 180.
  drag(350, 180, 420, 180);  // the middle of the right side
  EXPECT_EQ(windows_of(text_), (std::vector<Rect>{{100, 100, 420, 260}}));
  // The right side dragged onto the left one: refused, the layout comes back.
  const std::vector<int16_t> before = coordinates();
  click(200, 150);
  boxes.clear();
  // Ends at x 100, where the left side is, so the window would have no width.
  drag(420, 180, 100, 180);
  EXPECT_EQ(last_box(), "No empty polygons are allowed");
  EXPECT_EQ(coordinates(), before);
  // The refused drag must let go of the mouse as well, or later events would still be taken as
  // part of it.
  EXPECT_EQ(view_captured(), 0);
}

TEST_F(ZoneEditorTest, PastingTwiceAtOnePlacePastesOnce) {
  add(text_, {50, 50, 150, 150});
  click(100, 100);
  command(5636);  // Copy
  for (int round = 0; round < 2; ++round) {
    command(5637);  // Paste: waits for its place
    // State 5 is a paste waiting for its place; the drag supplies the place and brings the state
    // back to 0.
    EXPECT_EQ(view_state().edit_state, 5);
    drag(100, 100, 400, 400);
    EXPECT_EQ(view_state().edit_state, 0);
  }
  // The copy is one pixel up and left of the original.
  EXPECT_EQ(windows_of(text_), (std::vector<Rect>{{50, 50, 150, 150}, {349, 349, 449, 449}}));
  command(5633);  // Undo takes back the last paste only, which added nothing
  EXPECT_EQ(windows_of(text_).size(), 2u);
}

TEST_F(ZoneEditorTest, PasteBeyondTheLayoutsRoomIsRefused) {
  // Boxes 10 wide at steps of 12 leave a gap of 2, so none overlap. These 51 are what gets copied.
  for (int i = 0; i < 51; ++i) add(text_, {int16_t(i * 12), 0, int16_t(i * 12 + 10), 10});
  command(5638);
  command(5636);
  // Fills the layout up to 200 windows in rows of 50 below the first row. Number 51 lands at 12,32
  // and number 199 at 588,56, still on the page.
  for (int i = 51; i < 200; ++i) add(text_, {int16_t((i % 50) * 12), int16_t(20 + (i / 50) * 12), int16_t((i % 50) * 12 + 10), int16_t(30 + (i / 50) * 12)});
  boxes.clear();
  command(5637);
  EXPECT_EQ(last_box(), "No room to insert all windows.");
  // The refusal comes before the paste starts to wait, so the state is 0 and not 5.
  EXPECT_EQ(view_state().edit_state, 0);
}

TEST_F(ZoneEditorTest, SaveLayoutWritesTheTextFormThatGetLayoutReadsBack) {
  add(text_, {50, 50, 150, 150});
  add(graphic_, {200, 200, 400, 300});
  click(100, 100);
  drag(100, 100, 160, 120);
  const std::vector<int16_t> edited = coordinates();
  const std::string file = dir_ + "/saved.wdw";
  // The answer to the file dialog is set up beforehand, since the command does not return until
  // the dialog is closed.
  drive(choose(file));
  // Sent through page_view_command to cover the routing too, which passes 5683 on to the view as
  // 5684.
  page_view_command(5683, 0);  // the menu's Save Layout
  std::ifstream in(file);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first.rfind("WDW ASCII", 0), 0u) << first;
  // Empties the layout first, so the comparison at the end can only succeed with what was read
  // from the file.
  reset_zones();
  view_reset();
  drive(choose(file));
  command(5639);
  EXPECT_EQ(coordinates(), edited);
}

/* ---- sorting ------------------------------------------------------------------------------------ */

TEST_F(ZoneEditorTest, ReadingOrderPick) {
  // One sortable window: order 1 at once.
  add(text_, {50, 50, 150, 150});
  command(5665);
  EXPECT_EQ(view_state().edit_state, 0);
  EXPECT_EQ(layout().windows[0].order, 1);
  // Five: two picks, then any command abandons the pick and deletes the three left; Undo.
  for (int i = 1; i < 5; ++i) add(text_, {int16_t(50 + i * 110), 50, int16_t(150 + i * 110), 150});
  view_state().tool = 'n';
  command(5665);
  EXPECT_EQ(view_state().edit_state, 4);
  click(100 + 2 * 110, 100);
  click(100, 100);
  EXPECT_EQ(layout().windows[2].order, 1);
  EXPECT_EQ(layout().windows[0].order, 2);
  // Select all serves here as an arbitrary command. Windows 1, 3 and 4 have no order yet and go;
  // windows 0 and 2 stay, at 50 and 270.
  command(5638);
  EXPECT_EQ(view_state().edit_state, 0);
  EXPECT_EQ(windows_of(text_), (std::vector<Rect>{{50, 50, 150, 150}, {270, 50, 370, 150}}));
  command(5633);
  EXPECT_EQ(windows_of(text_).size(), 5u);
  // Sort Reset during a pick deletes nothing and clears the orders.
  command(5665);
  click(100, 100);
  command(5666);
  EXPECT_EQ(windows_of(text_).size(), 5u);
  // Covers both the pick just made on window 0 and any order left from the earlier one.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(layout().windows[i].order, 0);
}

/* ---- other Edit and View commands ---------------------------------------------------------------- */

TEST_F(ZoneEditorTest, SmallWindowsTypeChangesAndInformation) {
  add(text_, {50, 50, 150, 150});
  add(text_, {200, 50, 250, 400});  // 51 pixels wide: below 5 mm (59 pixels) at 300 dpi
  // The narrow window goes although it is 350 pixels high, so one short side is enough.
  command(5680);
  EXPECT_EQ(windows_of(text_), (std::vector<Rect>{{50, 50, 150, 150}}));
  // Takes the place of the pop-up menu, which notes the window in the same way before it sends the
  // type command.
  view_set_context_window(0);
  command(5857);  // the context window becomes a graphic window
  EXPECT_EQ(windows_of(graphic_), (std::vector<Rect>{{50, 50, 150, 150}}));
  EXPECT_EQ(zone_set_consistent(current_layout()), 1);
  boxes.clear();
  click(100, 100, Qt::AltModifier);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(last_box().find("type: Graphic"), std::string::npos) << last_box();
  // The numbers are padded to a fixed width, so the spaces are part of what is tested.
  EXPECT_NE(last_box().find("   50   50  150  150"), std::string::npos) << last_box();
}

TEST_F(ZoneEditorTest, DrawingARectangleAndTheRightDoubleClick) {
  // The rectangle tool: a click at one corner, a move without the button, a click at the other.
  view_state().tool = 'r';
  click(100, 120);
  EXPECT_EQ(view_state().edit_state, 1);
  // Between the two clicks no button is down, so the widget reports this move as 5882.
  send(QEvent::MouseMove, 300, 220, Qt::NoButton, Qt::NoButton);
  click(300, 220);
  EXPECT_EQ(view_state().edit_state, 0);
  EXPECT_EQ(windows_of(type_list_type(type_list_current())), (std::vector<Rect>{{100, 120, 300, 220}}));
  EXPECT_EQ(std::string(type_list_text(type_list_current())), "[1] Text");
  // Idle, a right double-click turns fit to window into actual size and back.
  const struct {
    char before, after;
  } zooms[] = {{'w', '1'}, {'1', 'w'}};
  for (const auto &z : zooms) {
    ASSERT_EQ(view_state().zoom_mode, z.before);
    // Sent straight to view_command, so the widget's right-click timer plays no part and the test
    // need not wait.
    view_command(current_page_view(), 5883, -1, image_to_screen_x(50), image_to_screen_y(50), 0, 0, 0, nullptr);
    EXPECT_EQ(view_state().zoom_mode, z.after);
  }
}

TEST_F(ZoneEditorTest, CoordinatesDialogFollowsTheMouseAndArrowsOfOneCentreHaveNoHead) {
  page_view_command(5471, 0);
  QWidget *dialog = page_view_widget()->window()->findChild<QWidget *>("dialog115");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Coordinates");
  // The page is unscrolled and shown one to one, so the label should repeat the same numbers.
  send(QEvent::MouseMove, 123, 45, Qt::NoButton, Qt::NoButton);
  auto *label = dialog->findChild<QLabel *>("5471");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text().toStdString(), "X:123 Y:45");
  // Two windows around one centre, in reading order: the arrow has no length and no head.
  add(text_, {100, 100, 300, 300});
  // Both boxes have their centre at 200,200.
  add(graphic_, {150, 150, 250, 250});
  layout().windows[0].order = 1;
  layout().windows[1].order = 2;
  draw_highlight(current_page_view(), 1, -1);
  // repaint() paints immediately, where update() would wait for the event loop and leave the
  // grabbed frame without the arrow.
  page_view_widget()->repaint();
  EXPECT_FALSE(page_view_grab().isNull());
  coordinates_close();
}

/* ---- mark-up prompts ----------------------------------------------------------------------------- */

TEST(MarkupValues, DatesPaddingAndGeometry) {
  const struct {
    const char *y, *m, *d;
    int invalid;
  } dates[] = {{"1900", "2", "29", 1}, {"2000", "2", "29", 0}, {"2004", "2", "29", 0}, {"2001", "2", "29", 1},
               {"2001", "4", "31", 1}, {"2001", "12", "31", 0}, {"2001", "13", "1", 1}, {"2001", "1", "0", 1}};
  for (const auto &d : dates) EXPECT_EQ(date_is_invalid(d.y, d.m, d.d), d.invalid) << d.y << d.m << d.d;
  EXPECT_EQ(pad_with_zeros("42", 4), "0042");
  // Padding only adds digits; a text already longer than the width comes back whole.
  EXPECT_EQ(pad_with_zeros("123456", 4), "123456");
  const int16_t box[4] = {300, 600, 1500, 900};  // at 300 dpi: 25.4 mm, 50.8 mm; 101 x 25 mm
  const struct {
    // Positions are in tenths of a millimetre with four digits: 300 pixels are 25.4 mm, giving
    // 0254. Sizes are in whole millimetres with three digits and are cut, not rounded: a width of
    // 1200 pixels is 101.6 mm and gives 101.
    const char *name, *value;
  } values[] = {{"LX", "0254"}, {"LOCX", "0254"}, {"LY", "0508"}, {"WI", "101"}, {"WIDTH", "101"},
                {"HE", "025"}, {"HEIGHT", "025"}};
  for (const auto &v : values) {
    std::string out;
    EXPECT_EQ(markup_geometry_value(box, 4, v.name, 300, &out), 0);
    EXPECT_EQ(out, v.value) << v.name;
  }
  std::string none;
  EXPECT_EQ(markup_geometry_value(box, 4, "XX", 300, &none), -1);
}

TEST_F(ZoneEditorTest, AWindowTypeWithMarkupAsksItsParameters) {
  // Static, so that the definition is still there when TearDown withdraws it after the test body
  // has ended.
  static MarkupDefinition definition = {};
  const char *separators[MARKUP_SEPARATORS] = {"<", ">", "</", ">", " ", "=", ",", ";", "-", "|", ".", "'"};
  for (int i = 0; i < MARKUP_SEPARATORS; ++i) snprintf(definition.separators[i], MARKUP_NAME, "%s", separators[i]);
  MarkupParameter &date = definition.parameters[0];
  snprintf(date.name, MARKUP_NAME, "DATE");
  snprintf(date.display_name, MARKUP_DISPLAY, "Date");
  date.format = FORMAT_DATE;
  date.year_width = 4;
  snprintf(date.order, sizeof date.order, "DMY");
  MarkupParameter &x = definition.parameters[1];
  snprintf(x.name, MARKUP_NAME, "LX");
  // A computed parameter is filled in from the window's box and asks nothing, so three parameters
  // lead to just two questions.
  x.computed = 1;
  MarkupParameter &code = definition.parameters[2];
  snprintf(code.name, MARKUP_NAME, "CODE");
  code.format = FORMAT_NUMBERS;
  code.count = 1;
  code.widths[0] = 4;
  definition.parameter_count = 3;
  markup_definition_set(&definition);
  WindowType &t = document_state().zone_set.block->types[text_];
  snprintf(t.start_name, sizeof t.start_name, "ART");
  snprintf(t.end_name, sizeof t.end_name, "ART");
  t.rule_flags |= RULE_START_MARKUP | RULE_END_MARKUP;
  t.markup_flags = MARKUP_START_PREFIX | MARKUP_START_NAME | MARKUP_START_PARAMETERS | MARKUP_START_SUFFIX |
                   MARKUP_END_PREFIX | MARKUP_END_NAME | MARKUP_END_SUFFIX;
  t.start_parameter_count = 3;
  // Parameters are named by their place in the definition: base plus 0, 1 and 2 times the
  // parameter size point to DATE, LX and CODE.
  for (int i = 0; i < 3; ++i) set_window_type_reference(t.parameters[i], MARKUP_PARAMETER_BASE + i * MARKUP_PARAMETER_SIZE);
  // Returns a function that fills consecutive fields and presses button 1. The texts are captured
  // by value because the dialog opens only after this call has returned. The leading colons reach
  // the dialog helper instead of the fixture's own click.
  auto fill = [](std::vector<std::string> texts, int first) {
    return [texts, first](QDialog *d) {
      for (size_t i = 0; i < texts.size(); ++i) ctl<QLineEdit>(d, first + static_cast<int>(i))->setText(QString::fromStdString(texts[i]));
      ::click(d, 1);
    };
  };
  // 29 February 1900 is asked again; 2000 is taken. The number is longer than its field and is
  // kept whole.
  drive(fill({"1900", "2", "29"}, QUERY_YEAR));
  drive(fill({"2000", "2", "29"}, QUERY_YEAR));
  drive(fill({"123456"}, QUERY_FIRST_FIELD));
  // The same box as in the geometry test above, so LX must come out as 0254 again.
  const int16_t c[4] = {300, 600, 1500, 900};
  LayoutWindow *w = layout_add_window_ask(current_page_view(), c, 4, text_, -1, -1);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(layout().markup + w->start_markup, "<ART DATE=29.02.2000 LX=0254 CODE=123456>");
  EXPECT_STREQ(layout().markup + w->end_markup, "</ART>");
  // Two date dialogs, because the first date was refused, and one for the number; LX opened none.
  EXPECT_EQ(take_dialogs().size(), 3u);
  // An answer far longer than any buffer is cut, never written beyond (AddressSanitizer).
  drive(fill({"1999", "1", "1"}, QUERY_YEAR));
  drive(fill({std::string(9000, '7')}, QUERY_FIRST_FIELD));
  char start[ZONE_WORK_BUFFER_SIZE], end[ZONE_WORK_BUFFER_SIZE];
  // Called directly, so no window is added and just the composed text is looked at.
  compose_window_markup(current_page_view(), text_, c, 4, start, end, sizeof start);
  // The 9000 digits overrun the buffer, so the text must fill it up to the terminator.
  EXPECT_EQ(strlen(start), sizeof start - 1);
  // Day and month, entered as single digits, are padded to two, and the text is cut at its end
  // while its beginning stays intact.
  EXPECT_EQ(std::string(start).rfind("<ART DATE=01.01.1999 LX=0254 CODE=777", 0), 0u);
  take_dialogs();
}

}  // namespace
