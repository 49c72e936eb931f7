/*
 * placeholders.cpp: stand-ins for operations of parts of the program that are not built yet.
 *
 * Each group below says what it stands in for and which header declares it. A group goes as a
 * whole when the real operations are merged; nothing outside the tests relies on a stand-in
 * doing more than the header promises.
 */
#include "app/placeholders.h"

#include <string>
#include <utility>
#include <vector>

/* ===== Stand-in group: shell, remote control and page view ================================
 *
 * Declared in app/placeholders.h: each answers as the real one does with nothing to do.
 */
extern "C" {

int automation_busy = 0;
int dpe_error_code = 0;
__attribute__((weak)) intptr_t send_command(int, intptr_t) { return 0; }

void dpe_set_phase(int) {}
void show_status_text(const char *) {}
void set_wait_cursor(int) {}
void display_bitmap_delete(void *) {}

static ProgressStandIn g_progress_stand_in = nullptr;

int progress(int code, intptr_t argument) {
  return g_progress_stand_in != nullptr ? g_progress_stand_in(code, argument) : 0;
}

ProgressStandIn progress_stand_in(ProgressStandIn replacement) {
  const ProgressStandIn previous = g_progress_stand_in;
  g_progress_stand_in = replacement;
  return previous;
}

void status_set_char_count(int, int) {}
void status_set_output(const char *) {}
int dpe_run_active = 0;
int auto_run_flags = 0;
char delimiter_char = 0;
int excel_paste_clipboard(unsigned) { return 0; }
int word_open_document(const char *, unsigned) { return 0; }
int word_convert_rtf_to_doc(const char *, const char *) { return 0; }

}  // extern "C"

/* ===== Stand-in group: settings (shell menus) =====================
 *
 * Declared in app/document/settings/neighbours.h; the test controls in
 * app/document/settings/tests/stand_ins.h.
 *  - main_menu, menu_check, menu_enable, menu_set_text, menu_bar_redraw, toolbar_update: the
 *    shell's menu services; here every call is recorded as one line of text (the last 1,000
 *    lines are kept).
 *  - info_library_call: the product-information hook; here it does nothing.
 */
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


extern "C" MainMenu *main_menu(void) { return nullptr; }

extern "C" void menu_check(MainMenu *, int command, int checked) {
  record_menu_call("check " + std::to_string(command) + " " + std::to_string(checked != 0));
}

extern "C" void menu_enable(MainMenu *, int command, int disabled) {
  record_menu_call("disable " + std::to_string(command) + " " + std::to_string(disabled != 0));
}

extern "C" void menu_set_text(MainMenu *, int command, const char *text) {
  record_menu_call("text " + std::to_string(command) + " " + (text != nullptr ? text : ""));
}

extern "C" void menu_bar_redraw(void) { record_menu_call("redraw"); }
extern "C" void toolbar_update(void) { ++stand_ins().toolbar_updates; }
extern "C" void info_library_call(int, void *) {}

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

/* ===== Stand-in group: page road neighbours ===============================================
 *
 * Declared in app/placeholders.h: the shell, page view, remote control, status file, file
 * dialogs and recognition add-ons as the page road calls them.
 * Weak, so that each part's own definitions replace them when merged.
 */
#define QUILLORA_STAND_IN __attribute__((weak))

extern "C" {

QUILLORA_STAND_IN int ready_flag = 1;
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

QUILLORA_STAND_IN int dpe_page_rotation = 0;
QUILLORA_STAND_IN int output_name_given = 0;
QUILLORA_STAND_IN int no_windows_warning_off = 0;
QUILLORA_STAND_IN void status_set_document(const char *, int) {}
QUILLORA_STAND_IN void status_set_zone_count(int, int) {}

QUILLORA_STAND_IN char input_file_buffer[INPUT_FILE_BUFFER_SIZE] = {};
QUILLORA_STAND_IN int save_output_dialog(void) { return 1; }


QUILLORA_STAND_IN int addon_ocr_arabic(GlobalMem) { return -1; }
QUILLORA_STAND_IN int addon_ocr_hebrew(GlobalMem) { return -1; }

}  // extern "C"

#undef QUILLORA_STAND_IN

/* ===== End of stand-in groups ===================================================== */
