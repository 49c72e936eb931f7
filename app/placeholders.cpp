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

void set_wait_cursor(int) {}
void display_bitmap_delete(void *) {}

int analyse_page(int, int) { return 0; }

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

/* ===== Stand-in group: page road, scanner, later shell parts, remote control ==============
 *
 * Declared in app/placeholders.h. The page road's stand-ins record their calls; pages_add
 * appends one empty page for a file that exists, as a one-page file would.
 */
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "app/document/page_document.h"

namespace {

std::vector<std::string> &calls() {
  static std::vector<std::string> c;
  return c;
}

void record_call(const std::string &call) {
  if (calls().size() >= 1000) calls().erase(calls().begin());
  calls().push_back(call);
}

StatusRecord status{};

}  // namespace

extern "C" {

AcquisitionState acquisition_state = {0, 0, 0};

int pages_add(const char *path) {
  record_call(std::string("pages_add ") + (path != nullptr ? path : "<scanner>"));
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return -1;
  int32_t page = page_list_append();
  if (page < 0) return -1;
  snprintf(page_list.pages[page].source_file, PAGE_SOURCE_FILE_SIZE, "%s", path);
  page_list.current_page = page;
  ++acquisition_state.batch_index;
  return 0;
}

int page_store(int32_t page) {
  record_call("page_store " + std::to_string(page));
  return 0;
}

int page_store_zones(int32_t page) {
  record_call("page_store_zones " + std::to_string(page));
  return 0;
}

int page_show(int32_t page) {
  record_call("page_show " + std::to_string(page));
  if (page >= 0 && page < page_list.page_count) page_list.current_page = page;
  if (page_list.page_count == 0) page_list.current_page = -1;
  return 0;
}

int ocr_current_page(void) {
  record_call("ocr_current_page " + std::to_string(page_list.current_page));
  return 0;
}

int format_page_result(PlatformWindow *) {
  record_call("format_page_result " + std::to_string(page_list.current_page) + " mode " +
              std::to_string(run_settings.output_mode));
  return 0;
}

int open_image_files_dialog(PlatformWindow *) { return 0; }
int selected_file_count(void) { return 0; }
int selected_file_path(char *buffer, int) {
  if (buffer != nullptr) buffer[0] = '\0';
  return -1;
}
void free_work_buffers(void) { record_call("free_work_buffers"); }
int zones_whole_page(int) { return 0; }
int zones_filter_by_region(int) { return 0; }
int page_deskew_now(void) { return 0; }
int ocr_progress_callback(int, int, int) { return 0; }

int is_accepted_image_file(const char *extension) {
  static const char *const accepted[] = {".tif", ".tiff", ".bmp", ".pcx", ".dcx", ".jpg",
                                         ".jpeg", ".png", ".ras", ".img", ".pbm"};
  if (extension == nullptr) return 0;
  for (const char *e : accepted) {
    if (strcasecmp(extension, e) == 0) return 1;
  }
  return 0;
}

int scanner_selected(void) { return 0; }
int scanner_check_pending(void) { return 0; }
void scanner_module_unload(void) {}
int scanner_module_select_default(PlatformWindow *) { return 0; }
int scanner_process_msg(void *, PlatformWindow *) { return 0; }

void update_menus(int) {}
void update_ocr_commands(int) {}
void view_refresh_page_geometry(void *, PlatformWindow *, void *) {}
void view_invalidate(void) {}
void layout_page_selector(void) {}
void *create_toolbar(PlatformWindow *) { return nullptr; }
void *create_page_selector(PlatformWindow *) { return nullptr; }
void show_start_screen(void) {}
void run_ocr_wizard(PlatformWindow *) {}
int text_format_dialog(PlatformWindow *) {
  record_call("text_format_dialog");
  return -1;
}
int font_dictionary_dialog(PlatformWindow *, int) { return -1; }
int restore_settings_dialog(void) { return -1; }
int printer_setup(PlatformWindow *) { return -1; }
void open_maker_web_page(void) {}
int save_all_page_images(PlatformWindow *) { return -1; }
int save_current_page_image(PlatformWindow *) { return -1; }
int save_graphic_zones(PlatformWindow *) { return -1; }
intptr_t adjust_image_dlg_proc(void *, uint32_t, uintptr_t, intptr_t) { return 0; }
intptr_t settings_info_dlg_proc(void *, uint32_t, uintptr_t, intptr_t) { return 0; }
intptr_t recognition_language_dlg_proc(void *, uint32_t, uintptr_t, intptr_t) { return 0; }
intptr_t interface_language_dlg_proc(void *, uint32_t, uintptr_t, intptr_t) { return 0; }
intptr_t scan_settings_dlg_proc(void *, uint32_t, uintptr_t, intptr_t) { return 0; }

int dde_forward_command_line(const char *) { return 0; }
int server_register(int) { return 0; }
int dde_server_start(PlatformWindow *) { return 0; }
void dde_server_stop(void) {}

StatusRecord *status_record(void) { return &status; }
void status_file_init(void) { status = StatusRecord{}; }
void status_set_done(int done) { status.done = done; }
void status_set_char_count(int n, int) {
  status.char_count += n;
  ++status.pages_counted;
}
void status_set_output(const char *text) {
  snprintf(status.output, sizeof status.output, "%s", text != nullptr ? text : "");
}

int placeholder_call_count(void) { return static_cast<int>(calls().size()); }
const char *placeholder_call(int i) {
  return i >= 0 && i < static_cast<int>(calls().size()) ? calls()[i].c_str() : nullptr;
}
void placeholder_calls_clear(void) { calls().clear(); }

}  // extern "C"

/* ===== End of stand-in groups ===================================================== */
