// Test controls (settings_test_support.cpp): the page document the settings see, and what they
// asked of the menus and the tool bar through the shell's services (SettingsTest installs a
// recording table).
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_TESTS_STAND_INS_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_TESTS_STAND_INS_H

#include <string>
#include <vector>

void stand_in_set_document(int page_count, int current_page, int grey_or_colour);
int stand_in_toolbar_updates();
// The menu calls since the last take, one line each: "check <command> <0|1>",
// "disable <command> <0|1>", "text <command> <text>", "redraw".
std::vector<std::string> stand_in_take_menu_calls();

#endif
