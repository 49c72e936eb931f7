/*
 * profile_settings.cpp: the scanner, language and wizard keys of the program's profile section,
 * and the menu states that follow the settings.
 *
 *   read_scanner_settings, write_scanner_settings
 *   read_wizard_settings, write_wizard_settings
 *   wizard_flags
 *   update_menu_from_settings
 *
 * Notes
 *  1. The scanner chosen on this computer wins over the one a settings file names: reading a
 *     file clears the module and takes "Scanner32" instead. When the key is absent (or empty)
 *     and the wizard is on, the default "noscan32,1" (no scanner) applies.
 *  2. A scanner text that begins with "<" (a placeholder entry of the scanner list) is stored
 *     as an empty "Scanner32".
 *  3. The move-page items carry the page number in their texts. They are relabelled only when
 *     the current page differs from the one they were last built for, so refreshing the menus
 *     on the same page does not rebuild them.
 */
#include "app/document/settings/profile_settings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/document/settings/neighbours.h"
#include "app/document/settings/settings.h"
#include "app/foundation/program.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"

namespace {

/* The wizard offered at start-up and opened by the automatic command; none pending yet. */
constinit WizardFlags wizard = {.wizard_on_startup = 1, .autoiswizard = 1, .wizard_pending_start = 0};

constexpr int kScannerTextChars = 130;
int g_move_texts_page = -2;  // the page the move items were last labelled for (note 3)

void write_int_key(const char *key, int value) { app_profile_write(key, std::to_string(value).c_str()); }

}  // namespace

extern "C" int read_scanner_settings(SettingsRecord *record, int with_language) {
  if (record != nullptr) {
    if (with_language) record->language = app_profile_int("Language", record->language);
    memset(record->scanner_module, 0, sizeof record->scanner_module);
  }
  char text[kScannerTextChars + 1];
  app_profile_string("Scanner32", "", text, sizeof text);
  if (text[0] == '\0' && app_profile_int("Wizard", 1) != 0) strcpy(text, "noscan32,1");  // note 1
  const char *comma = strchr(text, ',');
  if (comma == nullptr) return -1;
  const size_t module_chars = static_cast<size_t>(comma - text);
  if (module_chars < 2 || module_chars > 8) return -2;
  const size_t device_chars = strlen(comma + 1);
  if (device_chars < 1 || device_chars > 2) return -3;
  if (record != nullptr) {
    memcpy(record->scanner_module, text, module_chars);
    record->scanner_device = static_cast<int32_t>(strtol(comma + 1, nullptr, 10));
    record->brightness = app_profile_int("Brightness", record->brightness);
    record->contrast = app_profile_int("Contrast", record->contrast);
  }
  return 0;
}

extern "C" void write_scanner_settings(const SettingsRecord *record) {
  if (record == nullptr) return;
  write_int_key("Language", record->language);
  const size_t module_chars = strnlen(record->scanner_module, sizeof record->scanner_module);
  if (record->input_source != SETTING_CHOICE_FIRST || module_chars == 0) return;
  std::string text(record->scanner_module, module_chars);
  text += "," + std::to_string(record->scanner_device);
  if (text[0] == '<') text.clear();  // note 2
  app_profile_write("Scanner32", text.c_str());
  app_profile_write("Scanner", text.c_str());
  write_int_key("Brightness", record->brightness);
  write_int_key("Contrast", record->contrast);
}

extern "C" void read_wizard_settings(void) {
  wizard_flags().wizard_on_startup = app_profile_int("Wizard", 1);
  wizard_flags().autoiswizard = app_profile_int("autoiswizard", 1);
}

extern "C" void write_wizard_settings(void) {
  app_profile_write("Wizard", wizard_flags().wizard_on_startup != 0 ? "1" : "0");
  app_profile_write("autoiswizard", wizard_flags().autoiswizard != 0 ? "1" : "0");
}

namespace {

void relabel_move_items(MainMenu *menu, int page) {
  static const struct { int command; unsigned text; } items[] = {
      {CMD_MOVE_PAGE_UP, TEXT_MOVE_PAGE_UP}, {CMD_MOVE_PAGE_DOWN, TEXT_MOVE_PAGE_DOWN}};
  for (const auto &item : items) {
    char format[100];
    char label[120];
    if (load_text(item.text & 0xFF00u, item.text & 0xFFu, format, sizeof format) == nullptr) continue;
    format_text(label, sizeof label, format, page + 1);
    menu_set_text(menu, item.command, label);
  }
  menu_bar_redraw();
}

}  // namespace

extern "C" void update_menu_from_settings(void) {
  const SettingsRecord *s = current_settings();
  MainMenu *menu = main_menu();
  menu_check(menu, CMD_PAGE_ANALYSIS, s->page_analysis != 0);
  menu_check(menu, CMD_DESKEW, s->deskew != 0);
  menu_check(menu, CMD_AUTO_ORIENTATION, s->auto_orientation != 0);
  menu_check(menu, CMD_INTERACTIVE_LEARNING, s->interactive_learning != 0);
  for (int pitch : {PITCH_AUTOMATIC, PITCH_FIXED, PITCH_PROPORTIONAL})
    menu_check(menu, pitch, s->pitch == pitch);
  menu_check(menu, CMD_DOT_MATRIX, s->font_type == 1);
  menu_check(menu, CMD_AUTOMATIC_FONT, s->font_type == 0);
  menu_check(menu, CMD_DICTIONARY_NEW, s->dictionary_mode == SETTING_CHOICE_FIRST);
  menu_check(menu, CMD_DICTIONARY_APPEND, s->dictionary_mode == SETTING_CHOICE_SECOND);
  menu_check(menu, CMD_DICTIONARY_READ_ONLY, s->dictionary_mode == SETTING_CHOICE_THIRD);
  menu_enable(menu, CMD_ITEM_5494, 0);
  menu_check(menu, CMD_WIZARD_ON_STARTUP, wizard_flags().wizard_on_startup != 0);
  menu_check(menu, CMD_WIZARD_ON_TOOLBAR, wizard_flags().autoiswizard != 0);

  const int count = document_page_count();
  const int current = document_current_page();
  const int page = current < 0 ? 0 : current;
  if (page != g_move_texts_page) {  // note 3
    g_move_texts_page = page;
    relabel_move_items(menu, page);
  }
  const bool first = current <= 0;
  const bool last = current >= count - 1;
  menu_enable(menu, CMD_MOVE_PAGE_UP, first);
  menu_enable(menu, CMD_MOVE_PAGE_DOWN, last);
  menu_enable(menu, CMD_PREVIOUS_PAGE, first);
  menu_enable(menu, CMD_NEXT_PAGE, last);
  menu_enable(menu, CMD_DELETE_PAGE, count < 2);
  menu_enable(menu, CMD_COLOUR_DISPLAY, page_is_grey_or_colour() == 0);
  menu_check(menu, CMD_COLOUR_DISPLAY, s->colour_display_off == 0);
  toolbar_update();
}

WizardFlags &wizard_flags() { return wizard; }
