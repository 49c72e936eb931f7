// The tool palette, offscreen: the layout codes of its table, its place in the main window, the
// state message, clicks (with the zone editor's and the main window's commands recorded),
// tracking of a press dragged off its button, and the tool tips with the window counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolTip>

#include "app/document/zones/zone_set.h"
#include "app/foundation/message_box.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/ui_services.h"
#include "app/foundation/run_state.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_state.h"
#include "app/shell/shell.h"
#include "app/shell/tests/shell_test_support.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/tool_palette.h"
#include "app/shell/view/view_state.h"

namespace {

using namespace quillora::shell;

std::vector<std::string> g_sent;

intptr_t record_view_command(void *, int command, int entry, int32_t x, int32_t, int, int, int,
                             const char *) {
  g_sent.push_back("view " + std::to_string(command) + " " + std::to_string(entry) + " " + std::to_string(x));
  return 0;
}

intptr_t record_main_command(int command, intptr_t lparam) {
  g_sent.push_back("main " + std::to_string(command) + " " + std::to_string(lparam));
  return 0;
}

std::vector<std::string> take_sent() {
  std::vector<std::string> taken;
  taken.swap(g_sent);
  return taken;
}

class ToolPaletteTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    reset_zones();
    set_page_view_aspect(8);
    g_sent.clear();
    for (size_t i = 0; i < palette_row_count(); ++i) {
      if (!(palette_row(i).flags & PL_LAYOUT_ROW)) palette_row(i).state = BUTTON_UP;
    }
    window_ = create_main_window();
    window_->resize(1000, 800);
    window_->show();
    QApplication::processEvents();
    make_working_raster(2480, 3508, 7);
    view_refresh_page_geometry();
    layout_main_window();
  }
  void TearDown() override {
    palette_command_hooks(nullptr, nullptr);
    view_destroy_windows();
    destroy_toolbar();
    destroy_main_window();
    ShellTest::TearDown();
  }
  static QWidget *button(int command) {
    QWidget *palette = tool_palette_widget();
    return palette != nullptr ? palette->findChild<QWidget *>(QString("palette_button_%1").arg(command)) : nullptr;
  }
  static int state_of(int command) {
    for (size_t i = 0; i < palette_row_count(); ++i) {
      const PaletteButton &b = palette_row(i);
      if (!(b.flags & PL_LAYOUT_ROW) && b.command == command) return b.state;
    }
    return -1;
  }
  static void record() { palette_command_hooks(record_view_command, record_main_command); }
  MainWindow *window_ = nullptr;
};

/* ---- layout ------------------------------------------------------------------------------- */

TEST(ToolPalettePlan, LayoutCodesMoveThePen) {
  auto size20 = [](const PaletteButton &) { return QSize(20, 10); };  // buttons 22 x 12
  struct Case {
    const char *what;
    std::vector<PaletteButton> rows;
    std::vector<QRect> buttons;
    int wide, tall;
  } cases[] = {
      {"9 moves to (X, Y), buttons go down",
       {{nullptr, nullptr, PL_LAYOUT_ROW, 9, 5, 15, 0}, {"a", nullptr, 0x11, 1, 2, 1, 0}, {"b", nullptr, 0x11, 2, 2, 1, 0}},
       {QRect(5, 15, 22, 12), QRect(5, 27, 22, 12)}, 27 + 5, 39 + 3},
      {"8 sets x and adds Y",
       {{"a", nullptr, 0x02, 1, 2, 1, 0}, {nullptr, nullptr, PL_LAYOUT_ROW, 8, 7, 10, 0}, {"b", nullptr, 0x02, 2, 2, 1, 0}},
       {QRect(0, 0, 22, 12), QRect(7, 22, 22, 12)}, 29 + 5, 34 + 3},
      {"0x4000 goes right; 3 starts the next column at the right edge",
       {{"a", nullptr, 0x4002, 1, 2, 1, 0}, {"b", nullptr, 0x02, 2, 2, 1, 0}, {nullptr, nullptr, PL_LAYOUT_ROW, 3, 0, 0, 0},
        {"c", nullptr, 0x02, 3, 2, 1, 0}},
       {QRect(0, 0, 22, 12), QRect(22, 0, 22, 12), QRect(44, 0, 22, 12)}, 66 + 5, 12 + 3},
      {"6 moves by (X, Y), 7 moves x by X and sets y",
       {{nullptr, nullptr, PL_LAYOUT_ROW, 6, 3, 4, 0}, {"a", nullptr, 0x02, 1, 2, 1, 0},
        {nullptr, nullptr, PL_LAYOUT_ROW, 7, 30, 2, 0}, {"b", nullptr, 0x02, 2, 2, 1, 0}},
       {QRect(3, 4, 22, 12), QRect(33, 2, 22, 12)}, 55 + 5, 16 + 3},
  };
  for (const Case &c : cases) {
    PalettePlan plan = plan_tool_palette(c.rows.data(), c.rows.size(), size20);
    EXPECT_EQ(plan.buttons, c.buttons) << c.what;
    EXPECT_EQ(plan.wide, c.wide) << c.what;
    EXPECT_EQ(plan.tall, c.tall) << c.what;
  }
}

TEST_F(ToolPaletteTest, PaletteTakesItsRoomOnTheRightAndGoesWithTheView) {
  QWidget *palette = tool_palette_widget();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(palette->isVisible());
  // A column of 24 x 24 pictures from (5, 15), 10 pixels between the groups.
  const struct {
    int command, y;
  } column[] = {{6145, 15},  {6146, 41},  {6147, 67},  {6153, 93},  {6151, 129}, {6180, 155},
                {5649, 191}, {5652, 217}, {5651, 243}, {6150, 279}, {6148, 305}, {6149, 331}};
  for (const auto &c : column) {
    ASSERT_NE(button(c.command), nullptr) << c.command;
    EXPECT_EQ(button(c.command)->geometry(), QRect(5, c.y, 26, 26)) << c.command;
  }
  EXPECT_EQ(palette->property("WIDE").toInt(), 36);
  EXPECT_EQ(palette->property("TALL").toInt(), 360);
  const int W = window_->client()->width(), H = window_->client()->height();
  EXPECT_EQ(palette->geometry(), QRect(W - 36, 0, 36, H));
  EXPECT_EQ(page_view_widget()->geometry(), QRect(0, 0, W - 36, H));
  // With the tool bar the view lies between the two.
  create_toolbar(window_->platform());
  toolbar_widget()->show();
  layout_main_window();
  const int t = toolbar_widget()->property("WIDE").toInt();
  EXPECT_EQ(page_view_widget()->geometry(), QRect(t, 0, W - t - 36, H));
  // A client narrower than both bars leaves the palette what is left.
  window_->client()->resize(t + 20, H);
  layout_main_window();
  EXPECT_EQ(palette->geometry(), QRect(20 + t - 20, 0, 20, H));
  EXPECT_EQ(page_view_widget()->width(), 0);
  window_->client()->resize(W, H);
  // Hidden, 5472 shows it again; destroyed with the view, the view takes the room.
  palette->hide();
  route_command(5472, 0);
  EXPECT_TRUE(palette->isVisible());
  view_destroy_windows();
  EXPECT_EQ(tool_palette_exists(), 0);
  EXPECT_EQ(tool_palette_widget(), nullptr);
}

/* ---- the state message --------------------------------------------------------------------- */

TEST_F(ToolPaletteTest, SetStateStoresDisablesAndReleasesTheRadioGroup) {
  EXPECT_EQ(palette_message(PALETTE_SET_STATE, 4711, BUTTON_DOWN), 0);
  EXPECT_EQ(palette_message(PALETTE_QUERY, 6145, 0), 0);
  struct Case {
    int command;
    intptr_t lparam;
    int state;
    bool enabled;
  } cases[] = {
      {6148, 0x70000 | BUTTON_DISABLED, BUTTON_DISABLED, false},  // can be disabled: the high word is not the state
      {6148, BUTTON_UP, BUTTON_UP, true},
      {6180, BUTTON_DISABLED, BUTTON_DISABLED, true},  // cannot be disabled: only stored
      {5651, BUTTON_DOWN, BUTTON_DOWN, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(palette_message(PALETTE_SET_STATE, static_cast<uintptr_t>(c.command), c.lparam), 1) << c.command;
    EXPECT_EQ(state_of(c.command), c.state) << c.command;
    EXPECT_EQ(button(c.command)->isEnabled(), c.enabled) << c.command;
  }
  // Pressing a radio button releases every other down button of its group (all share group 1).
  ASSERT_EQ(palette_set_state(6145, BUTTON_DOWN), 1);
  EXPECT_EQ(state_of(5651), BUTTON_UP);
  ASSERT_EQ(palette_set_state(6147, BUTTON_DOWN), 1);
  EXPECT_EQ(state_of(6145), BUTTON_UP);
  EXPECT_EQ(state_of(6147), BUTTON_DOWN);
  // Checking a zoom item in the menu shows on the palette.
  menu_check(main_menu(), 5652, 1);
  EXPECT_EQ(state_of(5652), BUTTON_DOWN);
  menu_check(main_menu(), 5652, 0);
  EXPECT_EQ(state_of(5652), BUTTON_UP);
  // Without a palette nothing is found.
  view_destroy_windows();
  EXPECT_EQ(palette_set_state(6145, BUTTON_DOWN), 0);
}

/* ---- clicks -------------------------------------------------------------------------------- */

TEST_F(ToolPaletteTest, EachButtonSendsItsCommands) {
  record();
  const struct {
    int command;
    std::vector<std::string> sent;
    int state_after;
  } cases[] = {
      {6145, {"view 5886 -1 178"}, BUTTON_DOWN},
      {6146, {"view 5886 -1 1", "view 5887 0 0"}, BUTTON_DOWN},
      {6147, {"view 5886 -1 1", "view 5887 1 0"}, BUTTON_DOWN},
      {6153, {"view 5886 -1 1", "view 5887 2 0"}, BUTTON_DOWN},
      {6148, {"view 5712 -1 0"}, BUTTON_UP},
      {6149, {"view 5713 -1 0"}, BUTTON_UP},
      {6150, {"view 5714 -1 0"}, BUTTON_UP},
      {6151, {"main 6151 -1"}, BUTTON_UP},
      {6180, {"main 6180 -1"}, BUTTON_UP},
      {5649, {"main 5649 -1"}, BUTTON_DOWN},  // a zoom button presses itself first
      {5652, {"main 5652 -1"}, BUTTON_DOWN},
      {5651, {"main 5651 -1"}, BUTTON_DOWN},
  };
  for (const auto &c : cases) {
    QTest::mouseClick(button(c.command), Qt::LeftButton);
    EXPECT_EQ(take_sent(), c.sent) << c.command;
    EXPECT_EQ(state_of(c.command), c.state_after) << c.command;
  }
  // The last drawing tool pressed is the only radio button down.
  EXPECT_EQ(state_of(6146), BUTTON_UP);
  EXPECT_EQ(state_of(6153), BUTTON_DOWN);
}

TEST_F(ToolPaletteTest, ClicksThatDoNothing) {
  record();
  // The pressed select button, a press dragged off its button, a disabled turn, and any
  // button while commands are not accepted.
  QTest::mouseClick(button(6145), Qt::LeftButton);
  take_sent();
  QTest::mouseClick(button(6145), Qt::LeftButton);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(state_of(6145), BUTTON_DOWN);

  QWidget *text = button(6146);
  QTest::mousePress(text, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(state_of(6146), BUTTON_DOWN);  // shown down while pressed
  QMouseEvent out(QEvent::MouseMove, QPointF(60, 5), text->mapToGlobal(QPointF(60, 5)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(text, &out);
  EXPECT_EQ(state_of(6146), BUTTON_UP);  // its old state outside
  QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(60, 5));
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(state_of(6146), BUTTON_UP);
  EXPECT_EQ(state_of(6145), BUTTON_DOWN);

  palette_set_state(6149, BUTTON_DISABLED);
  QTest::mouseClick(button(6149), Qt::LeftButton);
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(state_of(6149), BUTTON_DISABLED);

  run_state().ready_flag = 0;
  QTest::mouseClick(button(6151), Qt::LeftButton);
  run_state().ready_flag = 1;
  EXPECT_TRUE(take_sent().empty());
  EXPECT_EQ(state_of(6151), BUTTON_UP);

  // While a view message or a warning is up the palette takes no clicks.
  MessageBoxHandler old = set_message_box_handler([](PlatformWindow *, const char *, const char *, uint32_t) -> int {
    g_sent.push_back(tool_palette_widget()->isEnabled() ? "box, palette enabled" : "box, palette disabled");
    return IDOK;
  });
  page_view_message_box(1, "text", "Preview");
  warn_box("text", 0);
  set_message_box_handler(old);
  EXPECT_EQ(take_sent(), (std::vector<std::string>{"box, palette disabled", "box, palette disabled"}));
  EXPECT_TRUE(tool_palette_widget()->isEnabled());
}

TEST_F(ToolPaletteTest, AZoomButtonZoomsTheViewAndTheOtherZoomButtonsComeUp) {
  // Through the main window to the page view: the zoom changes and the menu marks follow.
  QTest::mouseClick(button(5651), Qt::LeftButton);
  EXPECT_EQ(view_state().zoom_mode, '1');
  EXPECT_EQ(state_of(5651), BUTTON_DOWN);
  EXPECT_EQ(state_of(5649), BUTTON_UP);
  EXPECT_TRUE(main_menu_model()->checked(5651));
  QTest::mouseClick(button(5652), Qt::LeftButton);
  EXPECT_EQ(view_state().zoom_mode, 'l');
  EXPECT_EQ(state_of(5652), BUTTON_DOWN);
  EXPECT_EQ(state_of(5651), BUTTON_UP);
}

/* ---- tool tips ----------------------------------------------------------------------------- */

TEST_F(ToolPaletteTest, ToolTipsNameTheToolAndCountTheWindows) {
  char tip[PALETTE_TIP_CAPACITY];
  // Opening the page bound the type list's counts: no text window yet.
  EXPECT_STREQ(palette_tip(6146, tip, sizeof tip), "Draw text window: 0");
  palette_bind_zone_tool(0, "[3] Text");
  palette_bind_zone_tool(1, "[12] Graphic");
  palette_bind_zone_tool(2, "Table");  // no count
  palette_bind_zone_tool(3, "[9] Other");  // no such button
  const struct {
    int command;
    const char *tip;
  } cases[] = {{6145, "Select window"},      {6146, "Draw text window: 3"}, {6147, "Draw graphic window: 12"},
               {6153, "Draw table window: "}, {6148, "Rotate Right"},       {6149, "Turn Upside Down"},
               {6150, "Rotate Left"},         {6151, "Analyse &Page"},      {6180, "&Deskew Page"},
               {5649, "Fit to Window"},       {5652, "Fit to Width"},       {5651, "Actual Size"}};
  for (const auto &c : cases) EXPECT_STREQ(palette_tip(c.command, tip, sizeof tip), c.tip) << c.command;
  // The count follows the binding, and the tip is what the button shows.
  palette_bind_zone_tool(0, "[4] Text");
  QWidget *text = button(6146);
  QHelpEvent help(QEvent::ToolTip, QPoint(3, 3), text->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(text, &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Draw text window: 4"));
  QToolTip::hideText();
}

}  // namespace
