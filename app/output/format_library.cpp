/*
 * format_library.cpp: the formatting library's page path (see format_library.h).
 *
 *   Library            the loaded library and its five entry points
 *   load_library       load and bind, with the two messages
 *   library_folder     the configured folder or the program folder
 *   format_page_with_library, format_layout_flags, format_progress, format_answer_one,
 *   format_library_check, format_library_set_folder, addon_format_with_library, arabic_kind
 *
 * Notes
 *  1. The parameters go over in one fixed order (the library may rely on it); every value the
 *     library reads (stream, paths, raster rows, page bitmap, readers) stays valid until
 *     Format_CloseAPI has returned.
 *  2. The library reports its failures through the error callback; a write answering below 0
 *     means the page was not written (so does a library that does not load): the page then
 *     counts 0 and its write error is noted, so that the run is not delivered as if it had
 *     been written.
 *  3. Photographs found on a grey or colour page are filled black in the working raster, so
 *     that recognition takes them as pictures; the library cuts its pictures from the raster
 *     rows, so it is given a copy in which they are a halftone of the page's grey levels.
 */
#include "app/output/format_library.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_binarize.h"
#include "app/document/page_document.h"
#include "app/document/recognition/addons.h"
#include "app/document/settings/output_tables.h"
#include "app/document/settings/settings.h"
#include "app/foundation/error_report.h"
#include "app/foundation/languages.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/progress.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/output/images/window_images.h"
#include "app/output/output_code_tables.h"
#include "app/output/output_run.h"
#include "app/output/text_forms.h"
#include "engine/interface/lyn832.h"
#include "platform/fermata/format_api.h"
#include "platform/win32/library_load.h"

namespace {

constexpr unsigned kTextGroupOutput = 5120;
constexpr unsigned kTextGeneratingOutput = 25;

std::string g_folder;

struct Library {
  void *handle = nullptr;
  int (*init)(void) = nullptr;
  int (*process)(int) = nullptr;
  int (*write)(int) = nullptr;
  intptr_t (*set_param)(int, int, intptr_t) = nullptr;
  int (*close)(int) = nullptr;
  ~Library() {
    if (handle != nullptr) platform_library_close(handle);
  }
};

std::string library_folder() { return g_folder.empty() ? std::string(program_folder()) : g_folder; }

void say(const char *text) { message_box(platform_focus_window(), text, nullptr, MB_OK); }

template <typename T>
void bind(void *handle, const char *name, T &slot) {
  slot = reinterpret_cast<T>(platform_library_symbol(handle, name));
}

// Both messages when the library does not load, the second when an entry point is missing.
bool load_library(Library &lib) {
  lib.handle = platform_library_open_in(library_folder().c_str(), FORMAT_LIBRARY_FILE);
  if (lib.handle == nullptr) say("Can not load " FORMAT_LIBRARY_FILE);
  if (lib.handle != nullptr) {
    bind(lib.handle, "Format_InitAPI", lib.init);
    bind(lib.handle, "Format_API_Process", lib.process);
    bind(lib.handle, "Format_API_Write", lib.write);
    bind(lib.handle, "Format_API_SetParam", lib.set_param);
    bind(lib.handle, "Format_CloseAPI", lib.close);
  }
  if (lib.init == nullptr || lib.process == nullptr || lib.write == nullptr || lib.set_param == nullptr ||
      lib.close == nullptr) {
    say("entry points in " FORMAT_LIBRARY_FILE " not available");
    return false;
  }
  return true;
}

intptr_t value_of(const void *p) { return reinterpret_cast<intptr_t>(p); }
template <typename F>
intptr_t function_value(F *f) {
  return reinterpret_cast<intptr_t>(f);
}

std::vector<unsigned char> g_picture_rows;  // page_picture_rows' copy, kept until formatting_end

// What both paths do before the library runs: the wait cursor, the working raster locked (null
// when there is none) and the progress bar with its text.
RasterBuffer *formatting_begin() {
  RasterBuffer *raster = document_state().working_raster != nullptr && raster_is_valid(document_state().working_raster) ? document_state().working_raster : nullptr;
  set_wait_cursor(1);
  if (raster != nullptr) raster_lock(raster);
  progress(PROGRESS_CREATE_BAR, 0);
  char text[256] = "Generating output";
  load_text(kTextGroupOutput, kTextGeneratingOutput, text, sizeof text);
  progress(PROGRESS_SET_TEXT, value_of(text));
  return raster;
}

// ... and after it: the bar closed, the window picture freed, the raster unlocked.
void formatting_end(RasterBuffer *raster) {
  progress(PROGRESS_CLOSE, 0);
  free_window_image();
  g_picture_rows = std::vector<unsigned char>();
  if (raster != nullptr) raster_unlock(raster);
  set_wait_cursor(0);
}

PageRecord *current_page_record() {
  return document_state().page_list.current_page >= 0 && document_state().page_list.current_page < document_state().page_list.page_count
             ? &document_state().page_list.pages[document_state().page_list.current_page]
             : nullptr;
}

// The page's size, resolutions, picture folder and first raster row, as both paths give them.
template <typename Set>
void set_page_geometry(const Set &set, RasterBuffer *raster, const std::string &folder) {
  set(FORMAT_PARAM_WIDTH, raster != nullptr ? raster_width(raster) : 0);
  set(FORMAT_PARAM_HEIGHT, raster != nullptr ? raster_height(raster) : 0);
  set(FORMAT_PARAM_RESOLUTION, page_resolution(raster));
  set(FORMAT_PARAM_GRAPHICS_RESOLUTION, graphics_resolution(raster));
  set(FORMAT_PARAM_FOLDER, value_of(folder.c_str()));
  set(FORMAT_PARAM_RASTER, value_of(page_picture_rows(raster, &g_picture_rows)));
}

}  // namespace

extern "C" void format_library_set_folder(const char *folder) { g_folder = folder != nullptr ? folder : ""; }

extern "C" int format_answer_one(void) { return 1; }

extern "C" int format_progress(int done, int total) {
  if (done == 1) progress(PROGRESS_SET_RANGE, total);
  progress(PROGRESS_SET_POSITION, done);
  return 0;
}

extern "C" int format_layout_flags(int32_t code) {
  const SettingsRecord *s = current_settings();
  const bool merge = s->paragraph_mode != 0;
  const int low = code & ~OUTPUT_DEST_MASK;
  int flags = 0;
  switch (low) {
    case 28: case 31: case 34: case 40: case 43: case 53: case 54:
      flags = merge ? 0x107FE : 0x117FE;
      break;
    case 29: case 32: case 35: case 41: case 44: case 50:
      flags = merge ? 0x1067C : 0x11678;
      break;
    case 30: case 33: case 36: case 42: case 45: case 51:
      flags = merge ? 0 : 0x1000;
      break;
    default:
      return 0;
  }
  if (low >= 40 && low <= 42) flags += 0x2000;
  if (low == 50 || low == 51) flags += 0x20000;
  if (low == 53 || low == 54) {
    if (s->pdf_thumbnails) flags += 0x20000;
    if (s->pdf_bookmarks) flags += 0x3C0000;
  }
  return flags;
}

extern "C" int format_library_check(void) {
  void *handle = platform_library_open_in(library_folder().c_str(), FORMAT_LIBRARY_FILE);
  const bool ok = handle != nullptr && platform_library_symbol(handle, "Format_FmtmsmCheck") != nullptr;
  if (handle != nullptr) platform_library_close(handle);
  if (ok) return 0;
  say("Can not load " FORMAT_LIBRARY_FILE);
  return -1;
}

extern "C" int format_page_with_library(GlobalMem code_stream, int target_kind, int append) {
  Library lib;
  if (!load_library(lib) || code_stream == nullptr) {
    output_note_write_error();  // note 2
    return 0;
  }
  const SettingsRecord *s = current_settings();
  const int32_t code = output_run_state().run_output_code;
  const int low = code & ~OUTPUT_DEST_MASK;
  const int flags = format_layout_flags(code);
  RasterBuffer *raster = formatting_begin();
  const std::string folder = std::string(program_folder());
  PageRecord *page = current_page_record();
  // Note 1.
  const auto *words = static_cast<const uint16_t *>(global_lock(code_stream));
  const int job = lib.init();
  auto set = [&](int number, intptr_t value) { lib.set_param(job, number, value); };
  set(FORMAT_PARAM_PATH, 0);
  set(FORMAT_PARAM_STREAM, value_of(words));
  set(FORMAT_PARAM_OUTPUT, value_of(output_run_state().output_file_name));
  set(FORMAT_PARAM_KIND, target_kind);
  set(FORMAT_PARAM_FLAGS, flags);
  set_page_geometry(set, raster, folder);
  set(FORMAT_PARAM_APPEND, output_run_state().output_mode == OUTPUT_MODE_APPEND && append ? 1 : 0);
  set(FORMAT_PARAM_PROGRESS, function_value(format_progress));
  set(FORMAT_PARAM_LCID, current_lcid() & 0xFFFF);
  set(FORMAT_PARAM_CHARSET, language_charset(s->language));
  set(FORMAT_PARAM_GRAPHICS, format_allows_graphics(code) ? s->include_graphics : 0);
  set(FORMAT_PARAM_BITMAP, value_of(page != nullptr ? &page->bitmap : nullptr));
  set(FORMAT_PARAM_PAGE_IMAGE, function_value(full_page_image));
  set(FORMAT_PARAM_WINDOW_IMAGE, low == 53 || low == 54 ? function_value(window_image_from_segments)
                                                        : function_value(extract_polygon_window_image));
  set(FORMAT_PARAM_ANSWER_ONE, function_value(format_answer_one));
  set(FORMAT_PARAM_ANSWER_ONE_TOO, function_value(format_answer_one));
  set(FORMAT_PARAM_ERROR, function_value(report_error_cb));
  // The engine's readers as bound (output_bind_engine_readers); null ones when none are.
  const EngineReaders *readers = output_engine_readers();
  set(FORMAT_PARAM_ALTERNATIVE, function_value(readers->page_read_alternative));
  set(FORMAT_PARAM_ALTERNATIVES, function_value(readers->page_read_alternatives));
  set(FORMAT_PARAM_READ_ONE, function_value(readers->page_read_one));
  set(FORMAT_PARAM_READ_BOX, function_value(readers->page_read_coordinates));
  lib.process(job);
  const int written = lib.write(job);
  lib.close(job);
  global_unlock(code_stream);
  formatting_end(raster);
  if (written < 0) output_note_write_error();  // note 2
  return written < 0 ? 0 : code_stream_char_count(code_stream);
}

namespace {

// The target kind of the Arabic path by the code's low part.
int arabic_kind(int low) {
  if (low == 14) return 14;
  if ((low >= 28 && low <= 30) || (low >= 43 && low <= 45) || low == 50 || low == 51) return 23;
  if (low >= 31 && low <= 33) return 24;
  if (low >= 34 && low <= 36) return 22;
  return 0;
}

}  // namespace

extern "C" int addon_format_with_library(GlobalMem result, int32_t code, int append_allowed) {
  Library lib;
  if (!load_library(lib) || result == nullptr || global_size(result) < 8) {
    addon_arabic_release(result);
    output_note_write_error();  // note 2
    return 0;
  }
  const SettingsRecord *s = current_settings();
  const int low = code & ~OUTPUT_DEST_MASK;
  PageRecord *page = current_page_record();
  RasterBuffer *raster = formatting_begin();
  const std::string folder = std::string(program_folder());
  intptr_t to_txt = 0, to_rtf = 0, to_htm = 0;
  addon_arabic_gates(&to_txt, &to_rtf, &to_htm);
  const int job = lib.init();
  auto set = [&](int number, intptr_t value) { lib.set_param(job, number, value); };
  set(FORMAT_PARAM_PATH, 1);
  set(FORMAT_PARAM_KIND, arabic_kind(low));
  set(FORMAT_PARAM_FLAGS, format_layout_flags(code));
  set(FORMAT_PARAM_OUTPUT, value_of(output_run_state().output_file_name));
  set(FORMAT_PARAM_FLAGS, 0);
  set_page_geometry(set, raster, folder);
  set(FORMAT_PARAM_APPEND, output_run_state().output_mode == OUTPUT_MODE_APPEND && append_allowed ? 1 : 0);
  set(FORMAT_PARAM_PROGRESS, function_value(format_progress));
  set(FORMAT_PARAM_LCID, current_lcid() & 0xFFFF);
  set(FORMAT_PARAM_GRAPHICS, format_allows_graphics(code) ? s->include_graphics : 0);
  set(FORMAT_PARAM_BITMAP, value_of(page != nullptr ? &page->bitmap : nullptr));
  set(FORMAT_PARAM_WINDOW_BY_INDEX, function_value(extract_window_image));
  set(FORMAT_PARAM_ERROR, function_value(report_error_cb));
  set(FORMAT_PARAM_GATE_RTF, to_rtf);
  set(FORMAT_PARAM_GATE_HTM, to_htm);
  set(FORMAT_PARAM_GATE_TXT, to_txt);
  auto *bytes = static_cast<uint8_t *>(global_lock(result));
  uint32_t n;
  std::memcpy(&n, bytes, sizeof n);
  n = static_cast<uint32_t>(std::min<size_t>(n, (global_size(result) - 8) / sizeof(AddonResultEntry)));
  auto *entries = reinterpret_cast<AddonResultEntry *>(bytes + 8);
  for (uint32_t k = 0; k < n; ++k) {
    AddonResultEntry &e = entries[k];
    const bool is_text = e.kind == 0;
    set(FORMAT_PARAM_ENTRY_TEXT, value_of(e.text));
    set(FORMAT_PARAM_ENTRY_LENGTH, e.length);
    set(FORMAT_PARAM_ENTRY_LEFT, e.left);
    set(FORMAT_PARAM_ENTRY_TOP, e.top);
    set(FORMAT_PARAM_ENTRY_RIGHT, e.right);
    set(FORMAT_PARAM_ENTRY_BOTTOM, e.bottom);
    set(FORMAT_PARAM_ENTRY_KIND, e.kind);
    set(FORMAT_PARAM_ENTRY_WINDOW, is_text ? -1 : e.window);
    set(FORMAT_PARAM_ENTRY_MARGIN_X, is_text ? ADDON_ARABIC_MARGIN : 0);
    set(FORMAT_PARAM_ENTRY_MARGIN_Y, is_text ? ADDON_ARABIC_MARGIN : 0);
    lib.process(job);
    std::free(e.text);
    e.text = nullptr;
  }
  global_unlock(result);
  const int written = lib.write(job);
  lib.close(job);
  formatting_end(raster);
  if (written < 0) output_note_write_error();  // note 2
  return written;
}
