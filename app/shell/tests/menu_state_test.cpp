// Menu and tool-bar command state: the rules over the menu model, with and without a tool bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/output_tables.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/run_state.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_state.h"
#include "app/shell/shell.h"
#include "app/shell/tests/shell_test_support.h"

namespace {

using quillora::shell::MenuModel;

class MenuStateTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Zones left by an earlier test would be counted as windows and would enable commands, so each
    // test starts with none.
    reset_zones();
  }
  void TearDown() override {
    // The tool bar is built on the main window and goes first. Some tests never make one, so both
    // destroy calls also have to work with nothing to destroy.
    destroy_toolbar();
    quillora::shell::destroy_main_window();
    // The recognising state switches the bar off, and that flag outlives the bar; without this
    // line the next test would start with an inactive one.
    set_toolbar_active(1);
    ShellTest::TearDown();
  }
  static void add_window(int zone_class, int16_t left) {
    // The box holds left, top, right and bottom, so each window is 100 wide and 50 high. The cast
    // is needed because the sum is an int, which braces do not narrow to int16_t.
    const int16_t box[4] = {left, 10, static_cast<int16_t>(left + 100), 60};
    ASSERT_NE(layout_add_window_markup(nullptr, box, 4, find_zone_class(zone_class), 0, -1, "", ""), nullptr);
  }
  MenuModel *menu() { return quillora::shell::main_menu_model(); }
};

TEST_F(MenuStateTest, SortCountsTheStoredWindowsOfTheOtherPages) {
  quillora::shell::create_main_window();
  current_settings()->include_graphics = 0;
  add_pages(2);
  add_window(ZONE_CLASS_TEXT, 10);
  document_state().page_list.pages[1].text_window_count = 1;
  // Sort needs two text windows in the whole document. The current page adds the windows of the
  // live layout and the other page its stored count, so both rounds reach 1 + 1 = 2.
  for (int current : {0, 1}) {
    document_state().page_list.current_page = current;
    document_state().page_list.pages[0].text_window_count = 1;
    update_ocr_commands(1);
    EXPECT_TRUE(menu()->enabled(CMD_SORT)) << "page " << current;
    EXPECT_TRUE(menu()->enabled(CMD_RECOGNIZE)) << "page " << current;
  }
  // Now the other page adds 0 and the live layout 1, which is too few for Sort. The current page's
  // stored count is still 1; if it were added as well, the sum would be 2 and Sort would stay
  // enabled.
  document_state().page_list.pages[1].text_window_count = 0;
  document_state().page_list.current_page = 0;
  update_ocr_commands(1);
  EXPECT_FALSE(menu()->enabled(CMD_SORT));
  // A selected window is not counted.
  current_layout()->windows[0].flags |= WINDOW_SELECTED;
  update_ocr_commands(1);
  EXPECT_FALSE(menu()->enabled(CMD_RECOGNIZE));
}

TEST_F(MenuStateTest, GraphicWindowsAloneRecogniseOnlyWithGraphicsIncluded) {
  quillora::shell::create_main_window();
  add_pages(1);
  add_window(ZONE_CLASS_GRAPHIC, 10);
  SettingsRecord *s = current_settings();
  s->include_graphics = 0;
  update_ocr_commands(1);
  EXPECT_FALSE(menu()->enabled(CMD_RECOGNIZE));
  // Saving graphics asks only for a graphic window; the setting that keeps graphics out of
  // recognition does not matter here.
  EXPECT_TRUE(menu()->enabled(CMD_SAVE_GRAPHICS));
  s->include_graphics = 1;
  update_ocr_commands(1);
  // Including graphics is not enough, since the output format must allow them too. The test asks
  // the format table, so it holds for whatever format the settings start with.
  EXPECT_EQ(menu()->enabled(CMD_RECOGNIZE),
            format_allows_graphics(static_cast<OutputFormatCode>(s->output_format_code)) != 0);
  // With 0 the window commands go grey although the graphic window is still there, while loading a
  // layout stays possible.
  update_ocr_commands(0);
  EXPECT_FALSE(menu()->enabled(CMD_SAVE_GRAPHICS));
  EXPECT_FALSE(menu()->enabled(CMD_SAVE_ALL_PAGE_IMAGES));  // one page
  EXPECT_TRUE(menu()->enabled(CMD_LOAD_LAYOUT));
}

TEST_F(MenuStateTest, RecognitionGreysEveryPopupAndTheToolBarIgnoresClicks) {
  auto *window = quillora::shell::create_main_window();
  create_toolbar(window->platform());
  QWidget *bar = quillora::shell::toolbar_widget();
  ASSERT_NE(bar, nullptr);
  bar->show();
  window->show();
  add_pages(1);
  add_window(ZONE_CLASS_TEXT, 10);
  add_window(ZONE_CLASS_TEXT, 200);
  update_menus(MENUS_STARTUP);
  EXPECT_FALSE(menu()->popup_enabled(MENU_POPUP_EDIT));
  EXPECT_FALSE(menu()->popup_enabled(MENU_POPUP_VIEW));
  EXPECT_TRUE(menu()->popup_enabled(MENU_POPUP_PROCESS));
  update_menus(MENUS_RECOGNISING);
  for (int p = 0; p < MENU_POPUP_COUNT; ++p) EXPECT_FALSE(menu()->popup_enabled(p)) << p;
  // The model is checked above; this loop checks that its changes also reached the real menu bar.
  QList<QAction *> tops = window->menuBar()->actions();
  for (QAction *a : tops) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
  EXPECT_EQ(toolbar_active(), 0);
  // A click on Sort sends nothing and changes no state while the bar is inactive.
  QWidget *sort = bar->findChild<QWidget *>("toolbar_button_5665");
  ASSERT_NE(sort, nullptr);
  // The state is read after the bar went inactive, so a difference could come only from the click.
  const int before = toolbar_row(4).state;
  QTest::mouseClick(sort, Qt::LeftButton);
  // A command from the click might be posted and not sent, so the event loop runs before the log
  // is checked.
  QApplication::processEvents();
  EXPECT_EQ(toolbar_row(4).state, before);
  EXPECT_TRUE(take_calls().empty());
  update_menus(MENUS_READY);
  EXPECT_TRUE(menu()->popup_enabled(MENU_POPUP_EDIT));
  EXPECT_TRUE(menu()->popup_enabled(MENU_POPUP_VIEW));
  EXPECT_EQ(toolbar_active(), 1);
  EXPECT_EQ(toolbar_row(4).state, BUTTON_UP);  // Sort usable with two text windows
  EXPECT_TRUE(menu()->enabled(CMD_SORT));
}

TEST_F(MenuStateTest, RightToLeftLanguagesGreyLearning) {
  auto *window = quillora::shell::create_main_window();
  create_toolbar(window->platform());
  SettingsRecord *s = current_settings();
  for (int language : {LANGUAGE_ARABIC, LANGUAGE_HEBREW}) {
    s->language = language;
    update_menus(MENUS_STARTUP);
    EXPECT_FALSE(menu()->popup_enabled(MENU_POPUP_LEARN)) << language;
    update_menus(MENUS_READY);
    EXPECT_FALSE(menu()->popup_enabled(MENU_POPUP_LEARN)) << language;
    // The Learn button has its own state, which has to agree with the greyed pop-up.
    toolbar_update();
    EXPECT_EQ(toolbar_row(10).command, 341);
    EXPECT_EQ(toolbar_row(10).state, BUTTON_DISABLED) << language;
  }
  s->language = 1;
  // The language is a plain field of the settings, so the menus follow it at the next update.
  update_menus(MENUS_READY);
  EXPECT_TRUE(menu()->popup_enabled(MENU_POPUP_LEARN));
}

TEST_F(MenuStateTest, WithoutAToolBarTheProcessPopupLeavesTheCommandsAlone) {
  quillora::shell::create_main_window();
  add_pages(1);
  add_window(ZONE_CLASS_TEXT, 10);
  update_ocr_commands(1);
  ASSERT_TRUE(menu()->enabled(CMD_RECOGNIZE));
  // The last argument is 1 to grey the pop-up, the opposite sense of enabled(). The items inside
  // keep their own state.
  set_popup_state(main_menu(), MENU_POPUP_PROCESS, 1);
  EXPECT_TRUE(menu()->enabled(CMD_RECOGNIZE));
  EXPECT_FALSE(menu()->popup_enabled(MENU_POPUP_PROCESS));
  // With no tool bar there is no button to set, and the call reports that with 0.
  EXPECT_EQ(toolbar_set_state(CMD_RECOGNIZE, BUTTON_DISABLED), 0);
}

TEST(MenuModel, ChangesReachTheListenerOnce) {
  MenuModel model;
  model.add_item(1, 5633, "&Undo");
  std::vector<std::pair<int, int>> heard;
  // The listener hears an item as its command with pop-up -1, and a pop-up as command 0 with its
  // index.
  model.set_listener([&](int command, int popup) { heard.emplace_back(command, popup); });
  model.enable(5633, false);
  model.enable(5633, false);
  model.check(5633, true);
  model.enable(9999, false);  // not on the bar
  model.set_popup_enabled(3, false);
  model.set_popup_enabled(7, false);
  // Six calls give three notices: the first disable, the check mark and pop-up 3. The repeated
  // disable changes nothing, and command 9999 and pop-up 7 are not in the model.
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{5633, -1}, {5633, -1}, {0, 3}}));
  EXPECT_FALSE(model.enabled(9999));
  menu_check(nullptr, 5633, 1);  // without a menu: nothing
  model.set_text(5633, "&Undo\tAlt+BkSp");
  char text[32] = "x";
  // The menu functions take a MainMenu handle that is really a pointer to the model, so only the
  // address of a MenuModel may be cast like this.
  MainMenu *menu = reinterpret_cast<MainMenu *>(&model);
  // The plain text loses the "&" and everything from the tab on, so the shortcut goes too. The
  // calls below must then empty the buffer, or "Undo" would remain in it.
  EXPECT_STREQ(menu_item_plain_text(menu, 5633, text, sizeof text), "Undo");
  EXPECT_STREQ(menu_item_plain_text(menu, 4711, text, sizeof text), "");
  EXPECT_STREQ(menu_item_plain_text(nullptr, 5633, text, sizeof text), "");
}

}  // namespace
