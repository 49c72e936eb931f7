// Interface services: warn_box's box and the tool palette around it, keypad placement of
// windows, dialogs run with the layout direction, and item texts from text numbers.
#include "app/foundation/ui_services.h"

#include <string>
#include <vector>

#include "app/foundation/message_box.h"
#include "app/foundation/tests/foundation_test_support.h"

namespace {

// Checks interface helpers that reach the real windows only through an installed table of hooks.
// The hooks here record their arguments in globals, since lambdas without captures cannot use
// locals. Placement is split in two: place_window_point() does the arithmetic on a plain geometry
// record, and place_window() fetches that record through one hook and moves the window through
// another. Without a hook, a helper skips the step or returns a failure value.
class UiServicesTest : public FoundationTest {};

std::vector<int> g_palette;
PlatformWindow g_main{sizeof(PlatformWindow), nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(UiServicesTest, WarnBox) {
  g_palette.clear();
  UiHooks hooks{};
  hooks.main_window = &g_main;
  hooks.enable_tool_palette = [](int on) { g_palette.push_back(on); };
  ui_install_hooks(&hooks);

  // One answer is used per box, in order: OK gives 1 and Cancel gives 0.
  box_answers = {IDOK, IDCANCEL, IDOK};
  EXPECT_EQ(warn_box("No windows defined", 0), 1);
  EXPECT_EQ(warn_box("Save default settings?", 1), 0);
  EXPECT_EQ(warn_box("Low bits only", 0x10000), 1);  // only the low 16 bits ask for Cancel
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Quillora");
  EXPECT_EQ(boxes[0].flags, static_cast<uint32_t>(MB_SYSTEMMODAL | MB_ICONWARNING | MB_OK));
  EXPECT_EQ(boxes[1].flags, static_cast<uint32_t>(MB_SYSTEMMODAL | MB_ICONWARNING | MB_OKCANCEL));
  EXPECT_EQ(boxes[2].flags, static_cast<uint32_t>(MB_SYSTEMMODAL | MB_ICONWARNING | MB_OK));
  // Each call turns the palette off before its box and on again after it, also when the answer is
  // Cancel.
  EXPECT_EQ(g_palette, (std::vector<int>{0, 1, 0, 1, 0, 1}));

  ui_install_hooks(nullptr);  // no palette: the box alone
  EXPECT_EQ(warn_box("x", 0), 1);
}

TEST_F(UiServicesTest, PlaceWindowPoint) {
  PlaceWindowGeometry g{};
  g.client_width = 800;
  g.client_height = 600;
  g.scroll_bar_width = 17;
  g.scroll_bar_height = 15;
  g.client_screen_x = 100;
  g.client_screen_y = 50;
  g.window_width = 200;
  g.window_height = 100;
  g.screen_width = 1920;
  g.screen_height = 1080;
  struct Case {
    // Positions follow the numeric keypad, with 7 at the top left. For 5, x is 100 + (800 - 200) /
    // 2 = 400 and y is 50 + (600 - 100) / 2 = 300; for 3, x is 100 + 800 - 200 = 700. The scroll
    // bar sizes set above do not count while their flags are 0.
    int position, x, y;
  } cases[] = {{7, 100, 50},  {8, 400, 50},  {9, 700, 50},  {4, 100, 300}, {5, 400, 300},
               {6, 700, 300}, {1, 100, 550}, {2, 400, 550}, {3, 700, 550}};
  for (const Case &c : cases) {
    int x = -1, y = -1;
    ASSERT_EQ(place_window_point(&g, c.position, &x, &y), 1) << c.position;
    EXPECT_EQ(x, c.x) << c.position;
    EXPECT_EQ(y, c.y) << c.position;
  }
  // With a vertical scroll bar, position 9 is flush with the bar's left edge, at the top.
  g.has_vertical_scroll = 1;
  int x, y;
  ASSERT_EQ(place_window_point(&g, 9, &x, &y), 1);
  EXPECT_EQ(x, 100 + 800 - 17 - 200);
  EXPECT_EQ(y, 50);
  g.has_horizontal_scroll = 1;
  ASSERT_EQ(place_window_point(&g, 1, &x, &y), 1);
  // The horizontal bar takes its height from the bottom edge: 535 instead of 550.
  EXPECT_EQ(y, 50 + 600 - 15 - 100);
  for (int bad : {0, 10, -1}) EXPECT_EQ(place_window_point(&g, bad, &x, &y), 0) << bad;

  // Centring rounds toward zero; a point left of the screen or a window off its edge stays put.
  g = PlaceWindowGeometry{};
  g.client_width = 101;
  g.client_height = 100;
  g.window_width = 150;
  g.window_height = 10;
  g.client_screen_x = 30;
  g.screen_width = 1000;
  g.screen_height = 1000;
  ASSERT_EQ(place_window_point(&g, 5, &x, &y), 1);
  // -49 / 2 is -24 in C++, while rounding down would give -25 and an x of 5.
  EXPECT_EQ(x, 30 + (101 - 150) / 2);  // -24: 6
  g.client_screen_x = 20;
  // Now x is 20 - 24 = -4, left of the screen, so the call returns 0.
  EXPECT_EQ(place_window_point(&g, 5, &x, &y), 0);
  g.client_screen_x = 900;
  EXPECT_EQ(place_window_point(&g, 7, &x, &y), 0);  // 900 + 150 > 1000
  EXPECT_EQ(place_window_point(nullptr, 5, &x, &y), 0);
}

int g_moved_x = -1, g_moved_y = -1;

TEST_F(UiServicesTest, PlaceWindowThroughTheHooks) {
  UiHooks hooks{};
  // The client area starts at the screen's origin and has no scroll bars, so position 3 is 400 -
  // 100 = 300 across and 300 - 100 = 200 down. The hook returns 0 for success.
  hooks.window_geometry = [](PlatformWindow *, PlaceWindowGeometry *g) {
    *g = PlaceWindowGeometry{};
    g->client_width = 400;
    g->client_height = 300;
    g->window_width = 100;
    g->window_height = 100;
    g->screen_width = 1024;
    g->screen_height = 768;
    return 0;
  };
  hooks.move_window = [](PlatformWindow *, int x, int y) { g_moved_x = x, g_moved_y = y; };
  ui_install_hooks(&hooks);
  place_window(&g_main, 3);
  EXPECT_EQ(g_moved_x, 300);
  EXPECT_EQ(g_moved_y, 200);
  // Back to -1, so that a move made for the invalid position 10 would show.
  g_moved_x = g_moved_y = -1;
  place_window(&g_main, 10);
  EXPECT_EQ(g_moved_x, -1);
}

int g_dialog_rtl = -1;
std::string g_item_text;

TEST_F(UiServicesTest, DialogsFollowTheInterfaceDirection) {
  EXPECT_EQ(run_dialog(nullptr, 190, &g_main, nullptr), -1);  // no interface layer
  UiHooks hooks{};
  // Returning id + init shows that both arguments arrive: 190 + 5 is 195, and run_dialog(), which
  // takes no such value, passes 0 and gives 127.
  hooks.run_dialog = [](void *, int id, PlatformWindow *, DialogProc, intptr_t init, int rtl) -> intptr_t {
    g_dialog_rtl = rtl;
    return id + init;
  };
  hooks.set_item_text = [](void *, int, const char *text) { g_item_text = text; };
  ui_install_hooks(&hooks);
  EXPECT_EQ(run_dialog_param(nullptr, 190, &g_main, nullptr, 5), 195);
  EXPECT_EQ(g_dialog_rtl, 0);
  // Language 79 is written right to left, and the direction is read when the dialog is run, so the
  // hooks need no new installation.
  use_interface_language(79);
  EXPECT_EQ(run_dialog(nullptr, 127, &g_main, nullptr), 127);
  EXPECT_EQ(g_dialog_rtl, 1);

  use_interface_language(1);
  set_item_text(nullptr, 1344, 0x1D14);
  EXPECT_EQ(g_item_text, "Wrong dictionary file (.dus)");
  set_item_text(nullptr, 1344, 0x0101);  // no such text: the item keeps its own
  EXPECT_EQ(g_item_text, "Wrong dictionary file (.dus)");
}

}  // namespace
