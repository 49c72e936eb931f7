/*
 * recognition_run.cpp: one page through the engine, and the run state around it.
 *
 *   run_settings_take
 *   ocr_current_page, ocr_page, zones_to_engine, check_resolution,
 *   engine_query, learned_shapes_temp_name, rename_learned_shapes, ocr_progress_callback,
 *   show_engine_message
 *
 * Notes
 *  1. Each set_param call sends one key with its arguments, ended by 0.
 *  2. A window goes to the engine once: a window without an engine zone gets a new zone (key
 *     100) and its outline, one edge per coordinate pair (key 102: row, from column, to column)
 *     and the closing edge back to the first x; a window that already has one (imported from
 *     the engine's own zones) only gets its reading order (key 101).
 *  3. When do_ocr fails the block's word count is set back to 0, so that the page adds no text
 *     whatever the engine left in it, and no learned shapes are saved.
 *  4. The ".<process id>.tm6" name replaces the extension of the dictionary's file name only:
 *     a dot in a folder name is not an extension. The name is the process's own, so that runs
 *     side by side that share a dictionary never write one file together. In new and append
 *     mode the saved shapes replace the dictionary by one rename, which is atomic: the
 *     dictionary is never missing nor half written, and when the rename fails the old
 *     dictionary is still there. The rename is made while the process holds the flock of
 *     "<dictionary>.lock" (the profile's convention), so that writers of one dictionary replace
 *     it one after the other; the saved file and the engine's ".part" file beside it are known
 *     to the signal clean-up while they exist.
 *  5. The resolution question is asked at most once while a remote command or automation call
 *     runs (the mark stays for the process); interactively it is asked for every page outside
 *     200 to 800 dpi.
 *  6. A page whose layout holds no window (an empty page: zoning found nothing) gives the engine
 *     nothing to read, so its language's recognition data and dictionary are not loaded for it,
 *     nor the learned shapes: the next page with windows selects the language as ever. Loading
 *     them was most of the time of a run on a blank page.
 *  7. Learned shapes within a run: the run starts in the settings' dictionary mode, and only once
 *     a page's shapes have replaced the dictionary (new or append mode) do the later pages load
 *     and extend it (append mode). A page that saved nothing (an empty page, a failed read)
 *     leaves the mode as it was, so the next page starts as the run's first: in new mode from no
 *     shapes, not from the dictionary another run left in the file; in read mode no page ever
 *     writes the dictionary.
 *  8. Learned shapes that cannot reach the dictionary (its folder is missing or takes no new
 *     files, or the save or the rename failed) do not stop the run: its text is written as
 *     ever, one warning a run names the dictionary and the reason, and the run is marked
 *     (shapes_not_saved), so that an unattended run does not end as a full success. A folder the
 *     saved shapes cannot be made in is not handed to the engine at all: its failed write would
 *     report a damaged dictionary and an internal error for what is a missing folder.
 */
#include "app/document/recognition/recognition_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_analysis.h"
#include "app/document/page_document.h"
#include "app/document/page_road_internal.h"
#include "app/document/recognition/addons.h"
#include "app/document/recognition/code_tables.h"
#include "app/document/settings/settings.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/error_report.h"
#include "app/foundation/help.h"
#include "app/foundation/languages.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/progress.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/remote/remote_control.h"
#include "app/remote/status_file.h"
#include "engine/interface/lyn832.h"
#include "platform/win32/signal_cleanup.h"
#include "platform/win32/temp_files.h"

namespace {

using page_road::WaitCursor;

enum { PHASE_RECOGNITION = 7 };
enum { ENGINE_ZONE_TEXT = 0, ENGINE_ZONE_GRAPHIC = 1, ENGINE_ZONE_TABLE = 2 };
enum { REJECT_SELECTOR = 4, LEARNING_DIALOG_SELECTOR = 6, REJECT_BYTE = '~' };
enum { WM_INITDIALOG_MESSAGE = 0x0110, WM_COMMAND_MESSAGE = 0x0111 };
constexpr int kFirstPage = 0;
constexpr size_t kResolutionTextMax = 400;

int g_resolution_asked = 0;  // note 5

bool file_exists(const char *name) {
  struct stat st;
  return name[0] != '\0' && stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

void copy_text(char *out, size_t size, const char *text) {
  if (out == nullptr || size == 0) return;
  std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

PlatformWindow *main_window() {
  const UiHooks *hooks = ui_hooks();
  return hooks != nullptr ? hooks->main_window : nullptr;
}

intptr_t resolution_dialog_proc(void *dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  const UiHooks *hooks = ui_hooks();
  if (message == WM_INITDIALOG_MESSAGE) {
    if (hooks != nullptr && hooks->set_item_text != nullptr)
      hooks->set_item_text(dialog, RESOLUTION_DIALOG_TEXT_ITEM, reinterpret_cast<const char *>(lparam));
    return 1;
  }
  if (message == WM_COMMAND_MESSAGE && (wparam & 0xFFFF) == RESOLUTION_DIALOG_HELP_ITEM) {
    show_help(main_window(), RESOLUTION_HELP_TOPIC);
    return 1;
  }
  return 0;
}

/* Note 2: one window into the engine; false when the engine refused a new zone. */
bool window_to_engine(EngineSetParam set_param, EngineSession *session, LayoutWindow &w, const int16_t *c,
                      int kind, int order) {
  if (w.engine_zone >= 0) {
    set_param(session, KEY_ZONE_ORDER, static_cast<int>(w.engine_zone), order, 0);
    return true;
  }
  int16_t zone = -1;
  if (set_param(session, KEY_ZONE_CREATE, kind, order, &zone, 0) != 0 || zone < 0) return false;
  w.engine_zone = zone;
  const int count = w.coordinate_count;
  for (int p = 0; p + 2 < count; p += 2)
    set_param(session, KEY_ZONE_ADD_EDGE, static_cast<int>(zone), c[p + 1], c[p], c[p + 2], 0);
  if (count >= 2) set_param(session, KEY_ZONE_ADD_EDGE, static_cast<int>(zone), c[count - 1], c[count - 2], c[0], 0);
  return true;
}

/* What the engine's learning dialog shows of the run's learned shapes: mode and dictionary. */
int run_learning_file(int *mode, char *file, int capacity) {
  if (mode == nullptr || file == nullptr || capacity <= 0) return -1;
  *mode = run_state().run_settings_copy.dictionary_mode;
  copy_text(file, static_cast<size_t>(capacity), current_settings()->dictionary_file);
  return 0;
}

/* Note 8: the folder of a file to be made exists and takes new files; else errno. */
bool folder_takes_files(const char *path) {
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return access(folder.c_str(), W_OK | X_OK) == 0;
}

/* Note 8: the run's learned shapes did not reach the dictionary; said once a run. */
void learned_shapes_not_saved(int error) {
  if (run_state().shapes_not_saved) return;
  run_state().shapes_not_saved = 1;
  char dictionary[SETTINGS_PATH_CHARS + 1];
  copy_text(dictionary, sizeof dictionary, current_settings()->dictionary_file);
  std::string text = std::string("Learned shapes not saved: unable to write the dictionary ") + dictionary;
  if (error != 0) text += std::string(" (") + std::strerror(error) + ")";
  message_box(main_window(), text.c_str(), program_caption(), MB_OK | MB_ICONWARNING);
}

/* Learned shapes before do_ocr, by the dictionary mode. */
void load_learned_shapes(EngineSession *session, int32_t mode) {
  lyn_new_shapes(session);
  if (mode != DICTIONARY_APPEND && mode != DICTIONARY_READ) return;
  char name[SETTINGS_PATH_CHARS + 8];
  engine_query(ENGINE_QUERY_LOAD_SHAPES, name, sizeof name);
  if (file_exists(name)) lyn_load_shapes(session, name);
}

}  // namespace

extern "C" {

void run_settings_take(void) {
  const SettingsRecord *settings = current_settings();
  run_state().shapes_not_saved = 0;
  run_state().run_settings_copy.dictionary_mode = settings->dictionary_mode;
  run_state().run_settings_copy.output_mode = settings->output_mode;
  run_state().run_settings_copy.interactive_learning = settings->interactive_learning;
  set_learning_file_source(run_learning_file);
}

void ocr_current_page(void) {
  if (document_state().result_block == nullptr) document_state().result_block = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, RESULT_BLOCK_INITIAL_SIZE);
  update_menus(2);
  dpe_set_phase(PHASE_RECOGNITION);
  ocr_page(document_state().result_block);
}

int ocr_page(GlobalMem block) {
  if (document_state().working_raster == nullptr) return -1;
  const SettingsRecord *settings = current_settings();
  const int language = settings->language;
  if (language == LANGUAGE_ARABIC || language == LANGUAGE_HEBREW) {
    if (language == LANGUAGE_ARABIC) addon_ocr_arabic(block);
    else addon_ocr_hebrew(block);
    page_set_results_flag(document_state().working_raster, 1);
    return 0;
  }
  EngineSetParam set_param = document_engine_set_param();
  EngineSession *session = document_engine_session();
  const Layout *layout = current_layout();
  const bool nothing_to_read = layout != nullptr && layout->window_count == 0;  // note 6
  {
    WaitCursor wait;
    load_code_table(language);
    if (set_param == nullptr || session == nullptr) {
      show_engine_message(TEXT_LYN_NOT_INITIALIZED, 0);
      page_set_results_flag(document_state().working_raster, 1);
      return 0;
    }
    // Note 1.
    if (!nothing_to_read) set_lyn_language(session, language_engine_language(language));  // note 6
    set_external_func(session, REJECT_SELECTOR, REJECT_BYTE);
    set_external_func(session, LEARNING_DIALOG_SELECTOR, 1);
    if (settings->pitch == PITCH_FIXED) set_param(session, KEY_PITCH, 0, 0, 0);
    else if (settings->pitch == PITCH_PROPORTIONAL) set_param(session, KEY_PITCH, 1, 0);
    else set_param(session, KEY_PITCH, 2, 0);
    set_param(session, KEY_FONT_OPTION, settings->font_type == 1 ? 1 : 0, 0);
    set_param(session, KEY_LEARNING, run_state().run_settings_copy.interactive_learning != 0 ? 1 : 0, 0, 0);
  }
  int n;
  {
    WaitCursor wait;
    n = zones_to_engine(session);
    status_set_zone_count(n, document_state().page_list.current_page);
  }
  if (!document_state().no_text_window && !check_resolution(page_resolution(document_state().working_raster))) {
    run_state().run_aborted = 1;
    page_set_results_flag(document_state().working_raster, 1);
    return 0;
  }
  const int32_t mode = run_state().run_settings_copy.dictionary_mode;
  if (!nothing_to_read) load_learned_shapes(session, mode);
  if (n > 0) {
    set_engine_charset(session, language);
    if (do_ocr(session, block) >= 0) {
      if (mode == DICTIONARY_NEW || mode == DICTIONARY_APPEND) {
        char name[SETTINGS_PATH_CHARS + 40];
        engine_query(ENGINE_QUERY_SAVE_SHAPES, name, sizeof name);
        if (name[0] != '\0' && !folder_takes_files(name)) {
          learned_shapes_not_saved(errno);  // note 8
        } else if (name[0] != '\0') {
          // Note 4.
          const int saved = cleanup_path_add(name);
          const int part = cleanup_path_add((std::string(name) + ".part").c_str());
          lyn_save_shapes(session, name);
          const bool in_dictionary = rename_learned_shapes() == 0;
          cleanup_path_remove(part);
          cleanup_path_remove(saved);
          // Note 7.
          if (in_dictionary) run_state().run_settings_copy.dictionary_mode = DICTIONARY_APPEND;
          else learned_shapes_not_saved(0);  // note 8
        }
      }
    } else if (block != nullptr) {
      // Note 3.
      if (auto *words = static_cast<uint16_t *>(global_lock(block))) {
        if (global_size(block) >= sizeof(uint16_t)) words[0] = 0;
        global_unlock(block);
      }
    }
    progress(PROGRESS_CLOSE, 0);
  }
  page_set_results_flag(document_state().working_raster, 1);
  return 0;
}

int zones_to_engine(EngineSession *session) {
  report_level_reset();
  document_state().no_text_window = 1;
  if (current_layout() == nullptr) reset_zones();
  Layout *layout = current_layout();
  if (layout == nullptr) {
    message_box(nullptr, "No Layout", "To Lyn", MB_OK);
    return -1;
  }
  if (layout->window_count == 0 && document_state().page_list.current_page == kFirstPage && !remote_flags().no_windows_warning_off) {
    char text[256];
    if (load_text(TEXT_NO_WINDOWS_DEFINED, 0, text, sizeof text) != nullptr) warn_box(text, 0);
  }
  EngineSetParam set_param = document_engine_set_param();
  if (set_param == nullptr || session == nullptr) return 0;
  int count = 0;
  for (int32_t i = 0; i < layout->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    LayoutWindow &w = layout->windows[i];
    if (w.type >= LAYOUT_MAX_TYPES || w.first_coordinate + w.coordinate_count > LAYOUT_COORDINATE_SLOTS) continue;
    const WindowType &type = document_state().zone_set.block->types[w.type];
    int kind;
    if ((type.kind & TYPE_KIND_TEXT) != 0) {
      kind = type.subtype == SUBTYPE_TABLE ? ENGINE_ZONE_TABLE : ENGINE_ZONE_TEXT;
      document_state().no_text_window = 0;
    } else if ((type.kind & TYPE_KIND_GRAPHIC) != 0) {
      kind = ENGINE_ZONE_GRAPHIC;
    } else {
      continue;
    }
    const int order = w.order - 1 > 0 ? w.order - 1 : 0;
    if (window_to_engine(set_param, session, w, layout->coordinates + w.first_coordinate, kind, order)) ++count;
  }
  return count;
}

int check_resolution(int32_t dpi) {
  if (dpi >= 200 && dpi <= 800) return 1;
  if (run_state().automation_busy && g_resolution_asked) return 1;  // note 5
  char first[256] = "", second[256] = "", joined[kResolutionTextMax + 1], text[kResolutionTextMax + 1];
  load_text(TEXT_RESOLUTION_MINIMUM, 0, first, sizeof first);
  load_text(TEXT_RESOLUTION_RESCAN, 0, second, sizeof second);
  const std::string both = std::string(first) + second;  // cut to the question's length
  std::snprintf(joined, sizeof joined, "%.*s", static_cast<int>(sizeof joined - 1), both.c_str());
  format_text(text, sizeof text, joined, static_cast<int>(dpi));
  g_resolution_asked = 1;
  const intptr_t answer = run_dialog_param(nullptr, RESOLUTION_DIALOG, nullptr, resolution_dialog_proc,
                                           reinterpret_cast<intptr_t>(text));
  return answer != IDCANCEL;
}

int learned_shapes_temp_name(const char *dictionary, char *out, size_t size) {
  if (dictionary == nullptr || out == nullptr || size == 0) return -1;
  copy_text(out, size, dictionary);
  // Note 4.
  char *slash = std::strrchr(out, '/');
  char *dot = std::strrchr(slash != nullptr ? slash : out, '.');
  const size_t keep = dot != nullptr ? static_cast<size_t>(dot - out) : std::strlen(out);
  char own[32];
  const int n = std::snprintf(own, sizeof own, ".%ld.tm6", static_cast<long>(getpid()));
  if (n < 0 || keep + static_cast<size_t>(n) + 1 > size) {
    out[0] = '\0';
    return -1;
  }
  std::memcpy(out + keep, own, static_cast<size_t>(n) + 1);
  return static_cast<int>(keep) + n;
}

int engine_query(int code, char *buffer, int size) {
  if (code == ENGINE_QUERY_STARTUP_FINISHED) return shell_startup_finished();
  if (buffer == nullptr || size <= 0) return 0;
  const SettingsRecord *settings = current_settings();
  const int32_t mode = run_state().run_settings_copy.dictionary_mode;
  char dictionary[SETTINGS_PATH_CHARS + 1];
  copy_text(dictionary, sizeof dictionary, settings->dictionary_file);
  buffer[0] = '\0';
  if (code == ENGINE_QUERY_LOAD_SHAPES) {
    if (mode != DICTIONARY_NEW) copy_text(buffer, static_cast<size_t>(size), dictionary);
  } else if (code == ENGINE_QUERY_SAVE_SHAPES) {
    if (mode == DICTIONARY_NEW || mode == DICTIONARY_APPEND)
      learned_shapes_temp_name(dictionary, buffer, static_cast<size_t>(size));
    else if (temp_file_name("tm7", 1, buffer, static_cast<size_t>(size)) < 0) buffer[0] = '\0';
  }
  return 0;
}

int rename_learned_shapes(void) {
  const int32_t mode = run_state().run_settings_copy.dictionary_mode;
  if (mode != DICTIONARY_APPEND && mode != DICTIONARY_NEW) return 0;
  char dictionary[SETTINGS_PATH_CHARS + 8], saved[SETTINGS_PATH_CHARS + 40];
  copy_text(dictionary, sizeof dictionary, current_settings()->dictionary_file);
  engine_query(ENGINE_QUERY_SAVE_SHAPES, saved, sizeof saved);
  if (dictionary[0] == '\0' || saved[0] == '\0' || !file_exists(saved)) return -1;
  // Note 4.
  const std::string lock_name = std::string(dictionary) + ".lock";
  const int lock = open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  while (lock >= 0 && flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  const int r = std::rename(saved, dictionary) == 0 ? 0 : -1;
  if (r != 0) std::remove(saved);
  if (lock >= 0) close(lock);  // closing releases the lock
  return r;
}

int ocr_progress_callback(int phase, int done, int total) {
  if (total != 0) {
    if (phase == 5) {
      progress(PROGRESS_CLOSE, 0);
    } else {
      long position = 0;
      if (phase == 1) position = static_cast<long>(done) * 120 / total;
      else if (phase == 2 || phase == 3) position = 120;
      else if (phase == 4) position = 120 + static_cast<long>(done) * 60 / total;
      if (position > PROGRESS_SCALE) position = PROGRESS_SCALE;
      progress(PROGRESS_SET_POSITION, position);
    }
  } else {
    char text[300] = "", label[200] = "";
    load_text(TEXT_OCR_IN_PROGRESS, 0, label, sizeof label);
    size_t used = static_cast<size_t>(std::snprintf(text, sizeof text, "%s", label));
    if (document_state().page_list.page_count > 0 && used < sizeof text)
      used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, " (%i/%i)",
                                                document_state().page_list.current_page + 1, document_state().page_list.page_count));
    for (int i = 0; i < phase && used + 1 < sizeof text; ++i) text[used++] = '.';
    text[used < sizeof text ? used : sizeof text - 1] = '\0';
    progress(PROGRESS_CREATE_ANIMATED, 0);
    progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(text));
    progress(PROGRESS_SET_RANGE, PROGRESS_SCALE);
  }
  if (progress(PROGRESS_PUMP, 0) != 0) {
    run_state().run_aborted = 1;
    return -1;
  }
  return 0;
}

void show_engine_message(unsigned group, unsigned number) {
  if (group == 0) return;
  char text[512];
  if (load_text(group, number, text, sizeof text) == nullptr) return;
  message_box(main_window(), text, "", MB_OK | MB_ICONWARNING);
}

}  // extern "C"
