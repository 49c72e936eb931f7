/*
 * startup.cpp: the start-up of the first instance and the operations around it.
 *
 *   init_instance          the start-up steps, in order (notes 1 to 3)
 *   find_program_folder    program_folder and install_root
 *   load_add_ons           the Arabic and Hebrew recognition add-ons, by absolute path
 *   open_startup_file      the file named on the command line
 *   delete_temp_files, delete_temp_name
 *   clean_hand_off_folder  leftover "ocr*" files handed to the office programs
 *
 * Notes
 *  1. An unattended run ("-auto") starts no remote-control server and shows no start screen;
 *     the process model (process.cpp) has already left out the instance lock and the hand-over.
 *  2. The engine is checked (version 2049) before its session is opened; another version asks,
 *     and OK ends the start-up while Cancel goes on with that engine.
 *  3. The add-ons are loaded only from the program folder, by absolute path, never through the
 *     library search path or the working directory.
 *  4. The formatting library must load from the program folder (its messages name it); without
 *     it the start-up ends, as the outputs it writes would fail page by page.
 *  5. An unattended run leaves the add-ons out of its start-up: the Arabic or Hebrew page loads
 *     its add-on when it is read (addons.cpp), and the other runs, most of them, do not pay for
 *     loading the add-ons' recognition library with its dependencies (a tenth of the fixed cost
 *     of a run).
 */
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/document/document_state.h"
#include "app/document/page_acquisition.h"
#include "app/document/page_document.h"
#include "app/document/recognition/recognition_run.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/foundation/command_ids.h"
#include "app/foundation/error_report.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/output/engine_readers.h"
#include "app/output/format_library.h"
#include "app/remote/remote_control.h"
#include "app/remote/status_file.h"
#include "app/shell/dialogs/save_image_dialog.h"
#include "app/shell/bars/page_selector.h"
#include "app/shell/dialogs/template_dialogs.h"
#include "app/shell/menu_state.h"
#include "app/shell/product_info.h"
#include "app/shell/start_screen.h"
#include "app/shell/shell.h"
#include "app/shell/shell_internal.h"
#include "app/document/zones/zone_set.h"
#include "engine/interface/lyn832.h"
#include "platform/win32/folders.h"
#include "platform/win32/temp_files.h"

namespace {

enum {
  TEXT_CAPTION = 5955,
  TEXT_SHORT_NAME = 5957,
  TEXT_TITLE_PREFIX = 5958,
  TEXT_INSTALL_DIR_KEY = 5397,
  TEXT_INPUT_MISSING = 5155,
  TEXT_WRONG_ENGINE = 5392,
  ENGINE_VERSION = 2049,
  CAPTION_MAX = 19,
  TITLE_PREFIX_MAX = 99,
  ENGINE_FOLDER_MAX = 78
};

std::string the_short_name;
std::string the_title_prefix;

std::string text_of(int id) {
  char buffer[256];
  const char *t = load_text(0, static_cast<unsigned>(id), buffer, sizeof buffer);
  return t != nullptr ? t : "";
}

/* A text of the form "...%s..." with value put in place of its first %s; other conversions are
 * left as they stand, so that a translated text cannot make the program read arguments. */
std::string with_name(const std::string &text, const std::string &value) {
  size_t at = text.find("%s");
  return at == std::string::npos ? text : text.substr(0, at) + value + text.substr(at + 2);
}

bool ends_with_ignoring_case(const char *text, const char *suffix) {
  size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

void set_captions() {
  std::string caption = text_of(TEXT_CAPTION).substr(0, CAPTION_MAX);
  if (caption.empty()) caption = "Quillora";
  set_program_caption(caption.c_str());
  char buffer[256];
  if (load_text(0, TEXT_SHORT_NAME, buffer, sizeof buffer) != nullptr) {
    the_short_name = std::string(buffer).substr(0, 8);
  } else {
    the_short_name = caption.substr(0, 9);
  }
  if (load_text(0, TEXT_TITLE_PREFIX, buffer, sizeof buffer) != nullptr) {
    the_title_prefix = std::string(buffer).substr(0, TITLE_PREFIX_MAX);
  } else {
    the_title_prefix = caption;
  }
}

/* The folder the office programs read the program's hand-off files from. */
std::string hand_off_folder() {
  const char *cache = getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::string(cache) + "/quillora/";
  const char *home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.cache/quillora/";
}

/* Removes the leftover "ocr*" files (not folders) of the hand-off folder. */
void clean_hand_off_folder() {
  std::string folder = hand_off_folder();
  struct stat st;
  if (folder.empty() || lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      st.st_uid != geteuid()) {
    return;
  }
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent *entry = readdir(dir)) {
    if (strncmp(entry->d_name, "ocr", 3) != 0) continue;
    std::string path = folder + entry->d_name;
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(path.c_str());
  }
  closedir(dir);
}

/* The engine keeps at most 78 characters of its data folder's path. A longer program folder is
 * reached through a link of ours in the private temporary folder (removed with it at exit). */
std::string engine_data_folder() {
  std::string folder = program_folder();
  if (folder.size() <= ENGINE_FOLDER_MAX) return folder;
  char link[TEMP_NAME_CAPACITY];
  if (temp_file_path("data", link, sizeof link) < 0) return folder;
  unlink(link);
  std::string target = folder.substr(0, folder.size() - 1);  // without the final "/"
  if (symlink(target.c_str(), link) != 0) return folder;
  std::string reached = std::string(link) + "/";
  return reached.size() <= ENGINE_FOLDER_MAX ? reached : folder;
}

}  // namespace

extern "C" const char *short_name(void) {
  return the_short_name.empty() ? program_caption() : the_short_name.c_str();
}

extern "C" const char *title_prefix(void) {
  return the_title_prefix.empty() ? program_caption() : the_title_prefix.c_str();
}

extern "C" int find_program_folder(void) {
  char folder[4096];
  std::string key = text_of(TEXT_INSTALL_DIR_KEY);
  if (key.empty()) key = "InstallDir";
  app_profile_string(key.c_str(), "", folder, 133);
  if (folder[0] == '\0' && platform_executable_folder(folder, sizeof folder) < 0) folder[0] = '\0';
  std::string path = folder;
  size_t cut = path.find_last_of("/\\");
  if (cut != std::string::npos) path.resize(cut + 1);
  set_program_folder(path.c_str());
  std::string root = path;
  if (root.size() > 4) {
    size_t n = root.size();
    char before = root[n - 5];
    if ((before == '/' || before == '\\') && strncasecmp(root.c_str() + n - 4, "bin", 3) == 0) {
      root.resize(n - 4);
    }
  }
  free(shell_state().install_root);
  shell_state().install_root = strdup(root.c_str());
  return 1;
}

/* Note 3 */
extern "C" void load_add_ons(void) {
  static const char *const kAddOns[ADD_ON_COUNT] = {"libopaocr32.so", "libocr.so", nullptr,
                                                    nullptr, nullptr};
  std::string folder = program_folder();
  for (int i = 0; i < ADD_ON_COUNT; ++i) {
    if (shell_state().add_on_libraries[i] != nullptr || kAddOns[i] == nullptr) continue;
    std::string path = folder + kAddOns[i];
    if (path[0] != '/' || access(path.c_str(), R_OK) != 0) continue;
    shell_state().add_on_libraries[i] = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
}

extern "C" int init_instance(const char *command_line, int show_command) {
  document_state().acquisition_state = AcquisitionState{0, 0, 0};
  std::string work = std::string(command_line != nullptr ? command_line : "")
                         .substr(0, COMMAND_LINE_CAPACITY - 1);
  shell_state().start_screen_wanted = 1;
  parse_command_line(work.c_str());
  parse_auto_switches(work.c_str());
  set_captions();
  find_program_folder();
  init_interface_language(0);
  status_file_init();
  if (!shell_unattended()) load_add_ons();  // note 5
  if (format_library_check() != 0) return 0;  // note 4
  save_image_dialog_install();
  if (!shell_create_main_window(show_command)) return 0;
  // The dialogs that the document and output layers run by number need the interface layer;
  // an unattended run keeps none and takes their defaults.
  if (!shell_unattended()) quillora::shell::install_interface_hooks();
  document_clear();
  int loaded = load_boot_file(run_state().auto_run_flags ? shell_state().auto_settings_file : "");
  if (loaded < 0) run_state().auto_run_flags = 0;
  if (run_state().auto_run_flags) {
    current_settings()->interactive_learning = (run_state().auto_run_flags & AUTO_RUN_LEARN) ? 1 : 0;
  }
  send_command(CMD_TOOLBAR_TOGGLE, 0);
  create_page_selector(main_window_platform());
  shell_state().cache_dstream = app_profile_int("cache_dstream", 0);
  shell_show_main_window(show_command);
  update_menus(0);
  shell_state().startup_finished = 1;
  bool list_line = work.size() > 4 && ends_with_ignoring_case(work.c_str(), ".lst");
  if (!run_state().auto_run_flags && !list_line) {
    if (shell_state().start_screen_wanted) {
      show_start_screen();
    } else {
      wizard_flags().wizard_pending_start = 0;
    }
  }
  if (get_lyn_version() != ENGINE_VERSION) {  // note 2
    std::string text = text_of(TEXT_WRONG_ENGINE);
    if (message_box(nullptr, text.c_str(), program_caption(),
                    MB_ICONERROR | MB_OKCANCEL | MB_TASKMODAL) == IDOK) {
      return 0;
    }
  }
  if (!shell_unattended()) dde_server_start(main_window_platform());  // note 1
  std::string data_folder = engine_data_folder();
  shell_state().engine_session = lyn6_init(ocr_progress_callback, data_folder.c_str(), engine_text_callback,
                             engine_report_error, main_window_platform());
  document_bind_engine(set_param, static_cast<EngineSession *>(shell_state().engine_session));
  const EngineReaders readers = lyn832_engine_readers();
  output_bind_engine_readers(&readers);
  info_library_call(1, nullptr);
  update_main_title();
  clean_hand_off_folder();
  return 1;
}

extern "C" void open_startup_file(void) {
  if (shell_state().pending_input_file == nullptr) return;
  struct stat st;
  if (stat(shell_state().pending_input_file, &st) != 0) {
    std::string text = with_name(text_of(TEXT_INPUT_MISSING), shell_state().pending_input_file);
    message_box(platform_focus_window(), text.c_str(), program_caption(), MB_ICONWARNING);
    free(shell_state().pending_input_file);
    shell_state().pending_input_file = nullptr;
    return;
  }
  close_modeless_windows(0);
  document_clear();
  set_run_aborted(0);
  document_state().acquisition_state.batch_size = 1;
  document_state().acquisition_state.batch_index = 0;
  SettingsRecord *s = current_settings();
  s->input_source = SOURCE_FILE;
  snprintf(s->input_file, sizeof s->input_file, "%s", shell_state().pending_input_file);
  update_menu_from_settings();
  if (shell_page_road()->pages_add(s->input_file) < 0) set_run_aborted(1);
  free(shell_state().pending_input_file);
  shell_state().pending_input_file = nullptr;
  if (!run_state().run_aborted) post_command(CMD_FINISH_ACQUISITION, 0);
}

extern "C" void delete_temp_name(const char *prefix) {
  char name[TEMP_NAME_CAPACITY];
  if (temp_file_name(prefix, 1, name, sizeof name) >= 0) unlink(name);
}

extern "C" void delete_temp_files(void) {
  for (const char *prefix : {"tm7", "dov", "iov", "spn", "srb"}) delete_temp_name(prefix);
  char name[TEMP_NAME_CAPACITY];
  for (int32_t n = 0;; ++n) {
    struct stat st;
    if (temp_name_working(name, n) < 0 || stat(name, &st) != 0) break;
    unlink(name);
    if (temp_name_image(name, n) >= 0) unlink(name);
    if (temp_name_layout(name, n) >= 0) unlink(name);
  }
}
