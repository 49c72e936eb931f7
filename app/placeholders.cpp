/*
 * placeholders.cpp: stand-ins for operations of parts of the program that are not built yet.
 *
 * Each group below says what it stands in for and which header declares it. A group goes as a
 * whole when the real operations are merged; nothing outside the tests relies on a stand-in
 * doing more than the header promises. Weak stand-ins give way to the program's own definitions.
 */
#include "app/placeholders.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#define QUILLORA_STAND_IN __attribute__((weak))

/* ===== Stand-in group: page view, shell parts of later work ==================================
 *
 * Declared in app/placeholders.h: each answers as the real one does with nothing to do.
 */
extern "C" {

QUILLORA_STAND_IN void set_wait_cursor(int) {}
void display_bitmap_delete(void *) {}

QUILLORA_STAND_IN void update_menus(int) {}
QUILLORA_STAND_IN void update_main_title(void) {}
QUILLORA_STAND_IN void update_ocr_commands(int) {}
QUILLORA_STAND_IN void arrange_main_children(void) {}
QUILLORA_STAND_IN void view_refresh_page_geometry(void) {}
QUILLORA_STAND_IN void view_finish_pending(void) {}
QUILLORA_STAND_IN void view_reset(void) {}
QUILLORA_STAND_IN void view_invalidate(void) {}
QUILLORA_STAND_IN void main_window_repaint(void) {}
QUILLORA_STAND_IN int startup_finished = 1;
QUILLORA_STAND_IN intptr_t send_command(int, intptr_t) { return 0; }

/* File dialogs. */
QUILLORA_STAND_IN char input_file_buffer[INPUT_FILE_BUFFER_SIZE] = {};
QUILLORA_STAND_IN int save_output_dialog(void) { return 1; }

}  // extern "C"

/* ===== Stand-in group: settings (shell menus) =====================
 *
 * Declared in app/document/settings/neighbours.h; the test controls in
 * app/document/settings/tests/stand_ins.h.
 *  - main_menu, menu_check, menu_enable, menu_set_text, menu_bar_redraw, toolbar_update: the
 *    shell's menu services; here every call is recorded as one line of text (the last 1,000
 *    lines are kept).
 *  - info_library_call: the product-information hook; here it does nothing (-1).
 * All are weak: the shell's menu model, tool bar and hook replace them in the program.
 */
#define QUILLORA_SETTINGS_STAND_IN __attribute__((weak))
#include "app/document/settings/neighbours.h"
#include "app/document/settings/tests/stand_ins.h"

namespace {

struct SettingsStandIns {
  int toolbar_updates = 0;
  std::vector<std::string> menu_calls;
};

SettingsStandIns &stand_ins() {
  static SettingsStandIns state;
  return state;
}

void record_menu_call(std::string call) {
  std::vector<std::string> &calls = stand_ins().menu_calls;
  if (calls.size() >= 1000) calls.erase(calls.begin());
  calls.push_back(std::move(call));
}

}  // namespace


extern "C" QUILLORA_SETTINGS_STAND_IN MainMenu *main_menu(void) { return nullptr; }

extern "C" QUILLORA_SETTINGS_STAND_IN void menu_check(MainMenu *, int command, int checked) {
  record_menu_call("check " + std::to_string(command) + " " + std::to_string(checked != 0));
}

extern "C" QUILLORA_SETTINGS_STAND_IN void menu_enable(MainMenu *, int command, int disabled) {
  record_menu_call("disable " + std::to_string(command) + " " + std::to_string(disabled != 0));
}

extern "C" QUILLORA_SETTINGS_STAND_IN void menu_set_text(MainMenu *, int command, const char *text) {
  record_menu_call("text " + std::to_string(command) + " " + (text != nullptr ? text : ""));
}

extern "C" QUILLORA_SETTINGS_STAND_IN void menu_bar_redraw(void) { record_menu_call("redraw"); }
extern "C" QUILLORA_SETTINGS_STAND_IN void toolbar_update(void) { ++stand_ins().toolbar_updates; }
extern "C" QUILLORA_SETTINGS_STAND_IN int info_library_call(int, void *) { return -1; }

int stand_in_toolbar_updates() { return stand_ins().toolbar_updates; }

std::vector<std::string> stand_in_take_menu_calls() {
  std::vector<std::string> calls;
  calls.swap(stand_ins().menu_calls);
  return calls;
}

/* ===== Stand-in group: zone set ============================================================
 *
 * Declared in app/placeholders.h. Weak, so that the page document's and the engine session's
 * real definitions replace them: without a page document no page is marked; without an engine
 * session there are no engine zones to release.
 */
extern "C" __attribute__((weak)) void page_mark_zones_edited(void) {}
extern "C" __attribute__((weak)) void zone_engine_release(int32_t) {}
extern "C" __attribute__((weak)) void zone_engine_release_all(void) {}

#undef QUILLORA_STAND_IN
#undef QUILLORA_SETTINGS_STAND_IN

/* ===== End of stand-in groups ===================================================== */
