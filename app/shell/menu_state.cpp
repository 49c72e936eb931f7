/*
 * menu_state.cpp: the menu model and the command-state rules.
 *
 *   MenuModel                       items and popups, with a listener
 *   set_main_menu_model, main_menu_model
 *   shell_main_menu, shell_menu_check (the zoom items also on the tool palette),
 *   shell_menu_enable, shell_menu_set_text, shell_menu_bar_redraw
 *   shell_update_menus, set_popup_state, shell_update_ocr_commands, count_zones_by_kind,
 *   menu_item_plain_text
 *   language_allows_zones
 *
 * Notes
 *  1. shell_update_menus walks the popups in a fixed order per mode (mode 0 sets Process twice);
 *     then the tool bar's active flag, the Learn popup, the OCR commands and the settings items.
 *  2. Recognize and Sort count the windows of the other pages from their stored counts, so that
 *     one text window on each of two pages enables Sort on either page.
 *  3. The Process popup and the Settings popup carry the tool bar's Scan (5550) and Scanner
 *     (5381) buttons with them; the OCR commands follow the Process popup only while there is
 *     a tool bar.
 */
#include "app/shell/menu_state.h"

#include <stdio.h>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/output_tables.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/texts.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/services.h"
#include "app/shell/view/tool_palette.h"

namespace quillora::shell {

namespace {
// Keeps the main menu's state as data and works out from the pages, windows, settings and running
// mode which commands and popups can be used. A mode change goes through shell_update_menus to
// set_popup_state for a series of popups, then to the OCR command rules, which write to the model
// and the tool bar. The model tells its listener when an enabled, checked or text value really
// changes. The C functions take a MainMenu handle, which is a MenuModel pointer under another
// type. g_model does not own the model, so the model must outlive its registration here.
MenuModel *g_model = nullptr;
}  // namespace

void MenuModel::add_item(int popup, int command, const std::string &text) {
  // A command number has one item: adding it again replaces popup and text but keeps the enabled
  // and checked flags. The listener is not called for additions.
  Item &it = items_[command];
  it.popup = popup;
  it.text = text;
}

const MenuModel::Item *MenuModel::item(int command) const {
  auto found = items_.find(command);
  // The pointer refers to the map's own node, so it stays valid while further items are added.
  return found != items_.end() ? &found->second : nullptr;
}

void MenuModel::enable(int command, bool on) {
  auto found = items_.find(command);
  // Returning on an unchanged value keeps the listener quiet when the rules set the same state
  // repeatedly, as they do on each menu update.
  if (found == items_.end() || found->second.enabled == on) return;
  found->second.enabled = on;
  changed(command, -1);
}

void MenuModel::check(int command, bool on) {
  auto found = items_.find(command);
  if (found == items_.end() || found->second.checked == on) return;
  found->second.checked = on;
  changed(command, -1);
}

void MenuModel::set_text(int command, const std::string &text) {
  auto found = items_.find(command);
  if (found == items_.end() || found->second.text == text) return;
  found->second.text = text;
  changed(command, -1);
}

bool MenuModel::enabled(int command) const {
  const Item *it = item(command);
  // A number the model does not hold reads as disabled, so a caller needing to tell the two apart
  // must use has().
  return it != nullptr && it->enabled;
}

bool MenuModel::checked(int command) const {
  const Item *it = item(command);
  return it != nullptr && it->checked;
}

void MenuModel::set_popup_enabled(int position, bool on) {
  if (position < 0 || position >= popup_count()) return;
  if (popup_enabled_[static_cast<size_t>(position)] == on) return;
  popup_enabled_[static_cast<size_t>(position)] = on;
  // Command 0 with a position marks a popup change; item changes pass their command with popup -1.
  changed(0, position);
}

bool MenuModel::popup_enabled(int position) const {
  return position >= 0 && position < popup_count() && popup_enabled_[static_cast<size_t>(position)];
}

void set_main_menu_model(MenuModel *model) { g_model = model; }
MenuModel *main_menu_model() { return g_model; }

}  // namespace quillora::shell

using quillora::shell::MenuModel;

namespace {

MenuModel *model_of(MainMenu *menu) { return reinterpret_cast<MenuModel *>(menu); }

void item_enable(MainMenu *menu, int command, bool on) {
  if (menu != nullptr) model_of(menu)->enable(command, on);
}

/* The tool bar's state for a usable or an unusable command. */
int toolbar_state_for(bool usable) { return usable ? BUTTON_UP : BUTTON_DISABLED; }

}  // namespace

extern "C" MainMenu *shell_main_menu(void) {
  return reinterpret_cast<MainMenu *>(quillora::shell::main_menu_model());
}

/* The zoom items are mirrored on the tool palette's buttons (down while checked). */
extern "C" void shell_menu_check(MainMenu *menu, int command, int checked) {
  if (menu != nullptr) model_of(menu)->check(command, checked != 0);
  // Runs even without a menu, so the palette buttons still follow the zoom state.
  if (command == 5649 || command == 5651 || command == 5652) {
    palette_set_state(command, checked ? BUTTON_DOWN : BUTTON_UP);
  }
}

extern "C" void shell_menu_enable(MainMenu *menu, int command, int disabled) {
  // The argument is inverted: 0 enables the item and any other value greys it.
  item_enable(menu, command, disabled == 0);
}

extern "C" void shell_menu_set_text(MainMenu *menu, int command, const char *text) {
  // A null text is stored as an empty one, because a std::string cannot be built from a null
  // pointer.
  if (menu != nullptr) model_of(menu)->set_text(command, text != nullptr ? text : "");
}

extern "C" void shell_menu_bar_redraw(void) {
  if (MenuModel *m = quillora::shell::main_menu_model()) m->redraw();
}

extern "C" char *menu_item_plain_text(MainMenu *menu, int command, char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return buffer;
  // Emptied first, so that a missing menu or item leaves a valid empty string.
  buffer[0] = '\0';
  const MenuModel::Item *item = menu != nullptr ? model_of(menu)->item(command) : nullptr;
  if (item == nullptr) return buffer;
  // The text is copied as data, so a percent sign in it is harmless, and is cut to size - 1
  // characters. With size 4, "&Open" is copied as "&Op" and ends as "Op".
  snprintf(buffer, static_cast<size_t>(size), "%s", item->text.c_str());
  cut_at_tab(buffer);
  strip_accelerator(buffer);
  return buffer;
}


extern "C" int language_allows_zones(void) { return 1; }

extern "C" void count_zones_by_kind(int *text_count, int *graphic_count) {
  int text = 0, graphic = 0;
  const Layout *layout = current_layout();
  if (layout != nullptr && document_state().zone_set.block != nullptr) {
    for (int i = 0; i < layout->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
      const LayoutWindow &w = layout->windows[i];
      // The upper bound on the type keeps the lookup below from reading past the end of the types
      // table.
      if ((w.flags & WINDOW_SELECTED) != 0 || w.type >= LAYOUT_MAX_TYPES) continue;
      const uint8_t kind = document_state().zone_set.block->types[w.type].kind;
      if (kind == TYPE_KIND_TEXT) ++text;
      if (kind == TYPE_KIND_GRAPHIC) ++graphic;
    }
  }
  // Either pointer may be null when the caller wants one count only; without a layout or zone set
  // both counts are 0.
  if (text_count != nullptr) *text_count = text;
  if (graphic_count != nullptr) *graphic_count = graphic;
}

/* Notes 2 and 3 */
extern "C" void shell_update_ocr_commands(int enable) {
  int text = 0, graphic = 0;
  count_zones_by_kind(&text, &graphic);
  const int32_t pages = document_state().page_list.page_count;
  for (int32_t i = 0; i < pages; ++i) {
    // The current page was already counted from its live layout, so adding its stored count would
    // count it twice. With 1 window counted here and stored counts of 2 and 0 on two other pages,
    // text becomes 3.
    if (i != document_state().page_list.current_page) text += document_state().page_list.pages[i].text_window_count;
  }
  const SettingsRecord *s = current_settings();
  // Only the exact value 1 switches the run commands on; other nonzero values count as off.
  const bool on = enable == 1;
  // Without text windows Recognize can still be enabled, if the settings include graphics and the
  // output format allows them. The number of graphic windows plays no part, so text 0 with both
  // conditions met gives Recognize on and Sort off.
  const bool recognize =
      on && (text > 0 ||
             (s->include_graphics != 0 &&
              format_allows_graphics(static_cast<OutputFormatCode>(s->output_format_code)) != 0));
  const bool sort = on && text >= 2;
  MainMenu *menu = main_menu();
  item_enable(menu, CMD_RECOGNIZE, recognize);
  toolbar_set_state(CMD_RECOGNIZE, toolbar_state_for(recognize));
  item_enable(menu, CMD_SORT, sort);
  toolbar_set_state(CMD_SORT, toolbar_state_for(sort));
  item_enable(menu, CMD_SAVE_GRAPHICS, on && graphic > 0);
  // From here on the conditions ignore the enable argument: these items follow the raster and the
  // page count even while the run commands are off.
  item_enable(menu, CMD_SAVE_FULL_PAGE_IMAGE, raster_is_valid(document_state().working_raster) != 0);
  item_enable(menu, CMD_SAVE_ALL_PAGE_IMAGES, pages > 1);
  item_enable(menu, CMD_ADJUST_IMAGE, pages > 0);
  item_enable(menu, CMD_DESKEW_PAGE, pages > 0);
  item_enable(menu, CMD_ANALYSE_PAGE, pages > 0);
  const bool layouts = pages > 0 && language_allows_zones();
  item_enable(menu, CMD_LOAD_LAYOUT, layouts);
  item_enable(menu, CMD_SAVE_LAYOUT, layouts);
}

/* Note 3 */
extern "C" void set_popup_state(MainMenu *menu, int position, int grey) {
  if (position < 0) return;
  // The tool bar is handled before the null check on the menu, so its buttons follow the popup
  // state even when there is no menu.
  if (toolbar_exists()) {
    if (position == MENU_POPUP_PROCESS) {
      update_ocr_commands(grey ? 0 : 1);
      toolbar_set_state(CMD_SCAN, toolbar_state_for(!grey));
    } else if (position == MENU_POPUP_SETTINGS) {
      toolbar_set_state(CMD_SCANNER_SETTINGS, toolbar_state_for(!grey));
    }
  }
  if (menu == nullptr) return;
  MenuModel *m = model_of(menu);
  m->set_popup_enabled(position, !grey);
  // Greying a popup leaves its items' own flags alone. Ungreying Edit, Settings or View sets the
  // listed items to enabled, overriding any earlier disabling of them.
  if (grey) return;
  static const int kEdit[] = {5633, 5635, 5636, 5637, 5634, 5638};
  static const int kSettings[] = {5381, 5386, 5387, 5406, 5638};
  static const int kView[] = {5649, 5650, 5651, 5648, 5665, 5667, 5666};
  auto enable_all = [m](const int *items, size_t n) {
    for (size_t i = 0; i < n; ++i) m->enable(items[i], true);
  };
  if (position == MENU_POPUP_EDIT) enable_all(kEdit, sizeof kEdit / sizeof kEdit[0]);
  if (position == MENU_POPUP_SETTINGS) enable_all(kSettings, sizeof kSettings / sizeof kSettings[0]);
  if (position == MENU_POPUP_VIEW) enable_all(kView, sizeof kView / sizeof kView[0]);
}

/* Note 1 */
extern "C" void shell_update_menus(int mode) {
  if (mode < MENUS_STARTUP || mode > MENUS_RECOGNISING) return;
  MainMenu *menu = main_menu();
  struct Step {
    int position, grey;
  };
  // Pairs of position and grey flag: start-up greys Edit (1) and View (3) and enables the rest.
  // Learn (5) is in none of the tables because it also depends on the language and is set after
  // the loop.
  static const Step kStartup[] = {{0, 0}, {4, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}, {6, 0}};
  static const Step kReady[] = {{0, 0}, {4, 0}, {1, 0}, {2, 0}, {3, 0}, {6, 0}};
  static const Step kRecognising[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}};
  const Step *steps = mode == MENUS_STARTUP ? kStartup : mode == MENUS_READY ? kReady : kRecognising;
  // The pointer has lost the array's length, so this count must be changed together with the
  // tables.
  const size_t n = mode == MENUS_STARTUP ? 7 : 6;
  for (size_t i = 0; i < n; ++i) set_popup_state(menu, steps[i].position, steps[i].grey);
  set_toolbar_active(mode == MENUS_RECOGNISING ? 0 : 1);
  if (menu != nullptr) {
    model_of(menu)->set_popup_enabled(MENU_POPUP_LEARN,
                                      mode != MENUS_RECOGNISING && language_is_ltr() != 0);
  }
  if (mode != MENUS_RECOGNISING) {
    // set_popup_state reaches the OCR rules only when a tool bar exists; this call brings the menu
    // items up to date without one too.
    update_ocr_commands(1);
    for (int command : {CMD_OPEN, CMD_SAVE_SETTINGS, CMD_LOAD_SETTINGS, CMD_SAVE_DEFAULT_SETTINGS}) {
      item_enable(menu, command, true);
    }
  }
  menu_bar_redraw();
}
