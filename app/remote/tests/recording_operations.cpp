/*
 * recording_operations.cpp: the recording RemoteOperations table of the interpreter's tests and
 * fuzz target (model rules in recording_operations.h).
 */
#include "app/remote/tests/recording_operations.h"

#include <string.h>

#include "app/foundation/run_state.h"
#include "app/remote/remote_control.h"

namespace {

// One object shared by the operations and the tests. The operations are plain functions in a table
// and receive no context, so they have to reach their state here.
RecordingModel model;

// With keep_calls off the operations still act on the model, but the list does not grow over a
// long series of commands.
void record(const std::string &call) {
  if (model.keep_calls) model.calls.push_back(call);
}

// Keeps a null pointer apart from an empty name, and avoids building a std::string from null,
// which is undefined.
std::string text(const char *s) { return s != nullptr ? s : "(null)"; }

SettingsRecord *settings() { return &model.settings; }

intptr_t send_command(int command, intptr_t lparam) {
  // A zero parameter is not written: going to the first page is recorded as "send 353", without a
  // number.
  record("send " + std::to_string(command) + (lparam != 0 ? " " + std::to_string(lparam) : ""));
  if (command == 353 && lparam >= 0 && lparam < model.page_count) model.current_page = lparam;
  if (command == 5549) {
    // Copied at this moment because a conversion puts the user's settings back before the test can
    // look at them.
    model.recognition_settings = model.settings;
    for (int page = 0; page < model.page_count; ++page) {
      dpe_set_phase(7);
      for (int percent : model.recognition_percents) dpe_report_percent(percent);
      dpe_set_phase(8);
      dpe_report_percent(100);
    }
  }
  return 0;
}

void post_command(int command, intptr_t) { record("post " + std::to_string(command)); }
void post_close() { record("close"); }
void show_main_window(int how) { record(how == REMOTE_SHOW_MINIMIZED ? "minimise" : "restore"); }
int toolbar_exists() { return 1; }
void close_windows() { record("close windows"); }
int32_t page_count() { return model.page_count; }
void set_current_page(int32_t page) { model.current_page = page; }
int current_page_window_count() { return model.windows; }

int pages_add(const char *file) {
  record("pages_add " + text(file));
  // A failed load returns before the page count changes, so the model then holds no new pages.
  if (model.pages_add_result < 0) return model.pages_add_result;
  model.page_count += model.pages_per_file;
  return 0;
}

int document_clear() {
  record("document_clear");
  model.page_count = 0;
  model.current_page = -1;
  return 0;
}

int scanner_selected() { return model.scanner; }
void update_menus() { record("menus"); }
void write_scanner_settings(const SettingsRecord *) { record("write_scanner_settings"); }
void toolbar_update() { record("toolbar"); }

void update_text_formats() {
  record("format check");
  // Imitates a check that finds a code unfit for the language. The interpreter has to notice
  // afterwards that its code was replaced.
  if (model.settings.language == 58 && model.settings.output_format_code == model.replaced_code) {
    model.settings.output_format_code = 52;
  }
}

int language_is_ltr() { return model.settings.language != 58 && model.settings.language != 79; }
void set_interface_language(int n) { record("interface language " + std::to_string(n)); }
void view_command(int command) { record("view " + std::to_string(command)); }
int load_boot_file(const char *name) { record("load " + text(name)); return 0; }
int save_boot_file(const char *name, const SettingsRecord *) { record("save " + text(name)); return 0; }
int32_t read_layout_file(const char *name) {
  record("read layout " + text(name));
  return model.layout_result;
}
int32_t wdw_write(const char *name) { record("write layout " + text(name)); return 0; }

int save_image_auto(const char *name, int format) {
  record("save image auto " + text(name) + " " + std::to_string(format));
  return model.save_result;
}

int save_page_image(const char *name, int format) {
  record("save page image " + text(name) + " " + std::to_string(format));
  return model.save_result;
}

// 0x010B is the 267 that the command tests pass in decimal. The 3 in the two functions below must
// follow the length of this array.
const int kFormats[] = {0x010B, 0x0101, 0x0205};
int image_format_count() { return 3; }
int image_format_at(int i) { return i >= 0 && i < 3 ? kFormats[i] : -1; }

int set_status_file(const char *name) {
  record("status file " + text(name));
  return model.status_file_result;
}

void wait_for_run_end() {
  record("wait");
  // There is no event loop here to end a run, so the wait itself marks it as ended.
  set_run_ended(1);
}

void log_command(const char *) {}

// Fills the caller's record and not the model's. The code 28 also differs from the 52 that
// reset_recording_model sets.
void reset_settings(SettingsRecord *out) {
  record("default settings");
  *out = SettingsRecord{};
  out->language = 1;
  out->output_format_code = 28;
  out->pitch = 5535;
}

int build_number() { return 2104; }

char *command_line_input(const char *line) {
  record("command line " + text(line));
  return nullptr;
}

// The entries are matched by position to the members of RemoteOperations. Neighbours of the same
// type, such as save_image_auto and save_page_image, could be swapped without a compiler error.
const RemoteOperations kRecording = {
    settings, send_command, post_command, post_close, show_main_window, toolbar_exists,
    close_windows, page_count, set_current_page, current_page_window_count, pages_add,
    document_clear, scanner_selected, update_menus, write_scanner_settings, toolbar_update,
    update_text_formats, language_is_ltr, set_interface_language, view_command, load_boot_file,
    save_boot_file, read_layout_file, wdw_write, save_image_auto, save_page_image,
    image_format_count, image_format_at, set_status_file, wait_for_run_end, log_command,
    reset_settings, build_number, command_line_input,
};

}  // namespace

RecordingModel &recording_model() { return model; }

void reset_recording_model() {
  bool keep = model.keep_calls;
  // Assigned into the same object, so references to the model or its settings taken earlier stay
  // valid. keep_calls is carried over because it is the caller's choice and not part of the state.
  model = RecordingModel{};
  model.keep_calls = keep;
  model.settings.language = 1;
  model.settings.output_format_code = 52;
  model.settings.jpeg_quality = 5;
  run_state_reset();
  remote_flags().no_windows_warning_off = 0;
  remote_flags().delimiter_char = 0;
  set_remote_operations(&kRecording);
}
