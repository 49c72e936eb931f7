/*
 * menu_state.h: the menu bar's state as a model, and the rules that keep it in line with the
 * document and the runs. The QMenuBar and the tool bar follow the model; the rules need no
 * widgets.
 *
 *   MenuModel              items by command number (enabled, checked, text) and popups by
 *                          position (0 File, 1 Edit, 2 Settings, 3 View, 4 Process, 5 Learn,
 *                          6 Help); a listener hears every change
 *   set_main_menu_model    the main window's model (NULL: no menu)
 *   main_menu, menu_check, menu_enable, menu_set_text, menu_bar_redraw
 *                          the settings' and the view's access by command number; nothing
 *                          without a menu
 *   update_menus           mode 0 start-up, 1 after an acquisition or a run, 2 while a page is
 *                          recognised (every popup grey, the tool bar inactive)
 *   update_ocr_commands    Recognize, Sort, image saving, page and layout commands from the
 *                          pages and windows; Recognize and Sort mirrored on the tool bar
 *   count_zones_by_kind    text and graphic windows of the current layout (not the selected)
 *   set_popup_state        enable or grey one popup by position, mirrored on the tool bar
 *   menu_item_plain_text   an item's text without its first '&', cut at its first tab (empty
 *                          when there is no menu or no such item)
 *   language_is_ltr        0 while the recognition language is Arabic (58) or Hebrew (79)
 *                          (defined with the language dialogs)
 *   language_allows_zones  whether the recognition language allows zone editing (always)
 *
 * main_menu ... update_ocr_commands are the shell's services of those names
 * (app/foundation/shell_services.h): this file defines them as shell_main_menu ...
 * shell_update_ocr_commands, which app/shell/services.cpp installs.
 */
#ifndef QUILLORA_APP_SHELL_MENU_STATE_H
#define QUILLORA_APP_SHELL_MENU_STATE_H

#ifdef __cplusplus
#include <functional>
#include <map>
#include <string>
#include <vector>
#endif

#include "app/document/settings/neighbours.h"
#include "app/foundation/languages.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { MENU_POPUP_COUNT = 7, MENU_POPUP_EDIT = 1, MENU_POPUP_SETTINGS = 2, MENU_POPUP_VIEW = 3,
       MENU_POPUP_PROCESS = 4, MENU_POPUP_LEARN = 5 };
enum { MENUS_STARTUP = 0, MENUS_READY = 1, MENUS_RECOGNISING = 2 };

void update_menus(int mode);
void update_ocr_commands(int enable);
void count_zones_by_kind(int *text_count, int *graphic_count);
void set_popup_state(MainMenu *menu, int position, int grey);
char *menu_item_plain_text(MainMenu *menu, int command, char *buffer, int size);
int language_is_ltr(void);
int language_allows_zones(void);

#ifdef __cplusplus
}

namespace quillora::shell {

class MenuModel {
 public:
  struct Item {
    int popup = 0;
    bool enabled = true;
    bool checked = false;
    std::string text;
  };
  // What changed: a command's item (popup -1), or a popup (command 0).
  using Listener = std::function<void(int command, int popup)>;

  explicit MenuModel(int popups = MENU_POPUP_COUNT) : popup_enabled_(popups, true) {}
  void add_item(int popup, int command, const std::string &text);
  bool has(int command) const { return items_.count(command) != 0; }
  const Item *item(int command) const;
  // Numbers the bar does not hold are passed over.
  void enable(int command, bool on);
  void check(int command, bool on);
  void set_text(int command, const std::string &text);
  bool enabled(int command) const;
  bool checked(int command) const;
  int popup_count() const { return static_cast<int>(popup_enabled_.size()); }
  void set_popup_enabled(int position, bool on);
  bool popup_enabled(int position) const;
  void redraw() { ++redraws_; }
  int redraws() const { return redraws_; }
  void set_listener(Listener listener) { listener_ = std::move(listener); }

 private:
  void changed(int command, int popup) {
    if (listener_) listener_(command, popup);
  }
  std::map<int, Item> items_;
  std::vector<bool> popup_enabled_;
  int redraws_ = 0;
  Listener listener_;
};

void set_main_menu_model(MenuModel *model);
MenuModel *main_menu_model();

}  // namespace quillora::shell
#endif

#endif
