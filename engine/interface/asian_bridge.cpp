/*
 * asian_bridge.cpp: the bridge to the outside Asian recognition library.
 *
 *   Binding:     asian_load, asian_open, asian_close, asian_library_folder_set
 *   Area:        asian_recognize_area
 *   Results:     asian_first_result .. asian_free_results, asian_result_to_char
 *   Codes:       asian_code_page, mbcs_to_unicode
 *   Characters:  char_result_asian_count, char_result_asian_alternative
 *
 * Notes
 *  1. The binding is all or nothing: the module handle and the eight entry points are set and
 *     cleared together. A missing entry point makes its wrapper answer 1 (failure) without a call.
 *  2. The library is looked for in the engine's own folder (or the folder a test sets), by its
 *     absolute path; a library elsewhere, in the working folder or on the loader's search path,
 *     is never taken.
 *  3. Code tables: code page P's table is the resource ("cvt", "CP<P>TOU"), a row table
 *     (tools/text_tables/row_table.h) keyed by lead byte x 256 + trail byte, a single byte by
 *     itself (the row of lead byte 0). The build makes it from iconv's mapping of the code page.
 *  4. The result buffer is a handle block of max x 52 bytes; the count the library reports is
 *     clamped to max, so that a library that claims more than it was given room for cannot make
 *     the engine read past the block.
 *  5. Confidence: score / 4096, truncated toward zero, at most 255; a negative score (which the
 *     contract does not give) reads as 0.
 */
#include "engine/interface/asian_bridge.h"

#include <climits>
#include <cstring>
#include <string>

#include "engine/data/resources.h"
#include "engine/interface/pipeline_steps.h"
#include "imaging/record_pool.h"
#include "platform/win32/library_load.h"
#include "tools/text_tables/row_table.h"

namespace {

struct Binding {
  void *module = nullptr;
  VxFeInitialize initialize = nullptr;
  VxFeLineSegment linesegment = nullptr;
  VxFeOneLine one_line = nullptr;
  VxFePost post = nullptr;
  VxFePostLast post_last = nullptr;
  VxFeGetResult get_result = nullptr;
  VxFeExit exit = nullptr;
  VxFeGetLangType lang_type = nullptr;
};

Binding g_binding;
std::string g_folder;  // empty: the engine's own folder

template <typename F>
F bind(void *module, const char *name) {
  return reinterpret_cast<F>(platform_library_symbol(module, name));
}

void unload() {
  if (g_binding.module != nullptr) platform_library_close(g_binding.module);
  g_binding = Binding{};
}

// The wrappers (note 1).
int call_linesegment(int *kind, const unsigned char *bits, int width, int rows, int x0, int y0, int x1, int y1,
                     int resolution, int *lines) {
  return g_binding.linesegment != nullptr ? g_binding.linesegment(kind, bits, width, rows, x0, y0, x1, y1, resolution, lines)
                                          : 1;
}
int call_one_line(int i) { return g_binding.one_line != nullptr ? g_binding.one_line(i) : 1; }
int call_post(int mode) { return g_binding.post != nullptr ? g_binding.post(mode) : 1; }
int call_post_last(int mode) { return g_binding.post_last != nullptr ? g_binding.post_last(mode) : 1; }
int call_get_result(int max, int *count, void *buffer) {
  return g_binding.get_result != nullptr ? g_binding.get_result(max, count, buffer) : 1;
}
int call_exit() { return g_binding.exit != nullptr ? g_binding.exit() : 1; }
int call_lang_type() { return g_binding.lang_type != nullptr ? g_binding.lang_type() : 1; }

constexpr int kConfidenceUnit = 4096;

}  // namespace

extern "C" {

void asian_library_folder_set(const char *folder) { g_folder = folder != nullptr ? folder : ""; }

int asian_load(const char *lang_dic, const char *clas_dic, const char *pp_dic, const char *extra) {
  if (g_binding.module == nullptr) {
    void *module = g_folder.empty()
                       ? platform_library_open_beside(reinterpret_cast<const void *>(&asian_load), ASIAN_LIBRARY_FILE)
                       : platform_library_open_in(g_folder.c_str(), ASIAN_LIBRARY_FILE);  // note 2
    if (module == nullptr) return ASIAN_LIBRARY_MISSING;
    Binding b;
    b.module = module;
    b.initialize = bind<VxFeInitialize>(module, "vx_fe_ocr_initialize");
    b.linesegment = bind<VxFeLineSegment>(module, "vx_fe_ocr_linesegment");
    b.one_line = bind<VxFeOneLine>(module, "vx_fe_ocr_1line");
    b.post = bind<VxFePost>(module, "vx_fe_ocr_post");
    b.post_last = bind<VxFePostLast>(module, "vx_fe_ocr_post_last");
    b.get_result = bind<VxFeGetResult>(module, "vx_fe_ocr_get_result");
    b.exit = bind<VxFeExit>(module, "vx_fe_ocr_exit");
    b.lang_type = bind<VxFeGetLangType>(module, "vx_fe_get_lang_type");
    if (b.initialize == nullptr || b.linesegment == nullptr || b.one_line == nullptr || b.post == nullptr ||
        b.post_last == nullptr || b.get_result == nullptr || b.exit == nullptr || b.lang_type == nullptr) {
      platform_library_close(module);
      return ASIAN_ENTRY_MISSING;
    }
    g_binding = b;
  }
  return g_binding.initialize(lang_dic != nullptr ? lang_dic : "", clas_dic != nullptr ? clas_dic : "",
                              pp_dic != nullptr ? pp_dic : "", extra != nullptr ? extra : "");
}

int asian_open(const char *lang_dic, const char *clas_dic, const char *pp_dic, const char *extra) {
  switch (asian_load(lang_dic, clas_dic, pp_dic, extra)) {
    case 0: return 0;
    case 2: return -2;
    case 3: return -3;
    case ASIAN_LIBRARY_MISSING: return -4;
    case ASIAN_ENTRY_MISSING: return -5;
    default: return -1;
  }
}

int asian_close(void) {
  if (g_binding.module == nullptr) return -1;
  const int r = call_exit();
  unload();
  return r == 0 ? 0 : -1;
}

int asian_recognize_area(const MemCallbacks *ops, ProgressCallback progress, int done, int total,
                         const unsigned char *bits, int width, int rows, int x0, int y0, int x1, int y1,
                         int resolution, int *vertical, int *line_count, int max, int *count, AsianResult **results) {
  if (ops == nullptr || bits == nullptr || vertical == nullptr || line_count == nullptr || count == nullptr ||
      results == nullptr || max < 0 || max > INT_MAX / VX_FE_RESULT_BYTES)
    return -1;
  *results = nullptr;
  *count = 0;
  *line_count = 0;
  // 1. Lines.
  int kind = 0, n = 0;
  const int found = call_linesegment(&kind, bits, width, rows, x0, y0, x1, y1, resolution, &n);
  if (found == VX_FE_NOTHING) return 0;
  if (found != 0 || n < 0) return -1;
  if (kind == VX_FE_VERTICAL) *vertical = 1;
  *line_count = n;
  // 2. Each line, with progress.
  const int step = n > 0 ? (y1 - y0 + 1) / n : 0;
  for (int i = 0; i < n; ++i) {
    if (call_one_line(i) != 0 || call_post(3) != 0) return -1;
    if (progress != nullptr && progress(1, done + step * (i + 1), total) < 0) return 1;
  }
  // 3. The area finished and its results read (note 4).
  if (call_post_last(3) != 0) return -1;
  if (max == 0) return 0;
  auto *buffer = static_cast<AsianResult *>(handle_alloc(ops, static_cast<size_t>(max) * VX_FE_RESULT_BYTES));
  if (buffer == nullptr) return -1;
  std::memset(buffer, 0, static_cast<size_t>(max) * VX_FE_RESULT_BYTES);
  int got = 0;
  if (call_get_result(max, &got, buffer) != 0) {
    handle_free(ops, buffer);
    return -1;
  }
  *count = got < 0 ? 0 : (got > max ? max : got);
  *results = buffer;
  return 0;
}

const AsianResult *asian_first_result(const AsianResult *list) { return list; }

const AsianResult *asian_next_result(const AsianResult *record) { return record != nullptr ? record + 1 : nullptr; }

int asian_result_count(const AsianResult *record, int *count) {
  if (record == nullptr || count == nullptr) return -1;
  const int n = record->count;
  *count = n < 0 ? 0 : (n > static_cast<int>(VX_FE_ALTERNATIVES) ? static_cast<int>(VX_FE_ALTERNATIVES) : n);
  return 0;
}

int asian_read_alternative(const AsianResult *record, int k, uint16_t *code, uint8_t *confidence) {
  int n = 0;
  if (asian_result_count(record, &n) != 0 || code == nullptr || confidence == nullptr || k < 0 || k >= n) return -1;
  const int page = asian_code_page(call_lang_type());
  if (page == 0) return -1;
  *code = mbcs_to_unicode(page, record->codes[k]);
  const int32_t score = record->scores[k];
  const int32_t c = score < 0 ? 0 : score / kConfidenceUnit;  // note 5
  *confidence = static_cast<uint8_t>(c > 255 ? 255 : c);
  return 0;
}

int asian_result_code(const AsianResult *record, uint16_t *code) {
  uint8_t confidence = 0;
  return asian_read_alternative(record, 0, code, &confidence);
}

int asian_result_box(const AsianResult *record, int *left, int *right, int *top, int *bottom) {
  if (record == nullptr || left == nullptr || right == nullptr || top == nullptr || bottom == nullptr) return -1;
  // The engine uses the low 16 bits of each coordinate.
  *left = static_cast<int16_t>(record->left & 0xFFFF);
  *right = static_cast<int16_t>(record->right & 0xFFFF);
  *top = static_cast<int16_t>(record->top & 0xFFFF);
  *bottom = static_cast<int16_t>(record->bottom & 0xFFFF);
  return 0;
}

int asian_result_marked(const AsianResult *record) {
  return record != nullptr && (record->flags & VX_FE_FLAG_MARKED) != 0 ? 1 : 0;
}
int asian_result_line_end(const AsianResult *record) {
  return record != nullptr && (record->flags & VX_FE_FLAG_LINE_END) != 0 ? 1 : 0;
}
int asian_result_word_end(const AsianResult *record) {
  return record != nullptr && (record->flags & VX_FE_FLAG_WORD_END) != 0 ? 1 : 0;
}

void asian_free_results(const MemCallbacks *ops, AsianResult *list) {
  if (ops != nullptr && list != nullptr) handle_free(ops, list);
}

int asian_code_page(int language_type) {
  switch (language_type) {
    case VX_FE_SIMPLIFIED_CHINESE: return 936;
    case VX_FE_TRADITIONAL_CHINESE: return 950;
    case VX_FE_JAPANESE: return 932;
    case VX_FE_KOREAN: return 949;
    default: return 0;
  }
}

uint16_t mbcs_to_unicode(int code_page, uint16_t code) {
  const char *name = nullptr;
  switch (code_page) {
    case 932: name = "CP932TOU"; break;
    case 936: name = "CP936TOU"; break;
    case 949: name = "CP949TOU"; break;
    case 950: name = "CP950TOU"; break;
    default: return 0;
  }
  const EngineResource *r = resource_find("cvt", name);  // note 3
  return r != nullptr ? row_table_lookup(r->data, r->size, code) : 0;
}

int asian_result_to_char(const AsianResult *record, int dx, int dy, CharResult *out) {
  if (record == nullptr || out == nullptr) return -1;
  uint16_t text = 0;
  if (asian_result_code(record, &text) != 0 || text == 0) return -1;
  int left = 0, right = 0, top = 0, bottom = 0;
  asian_result_box(record, &left, &right, &top, &bottom);
  out->left = static_cast<int16_t>(left + dx);
  out->right = static_cast<int16_t>(right + dx);
  out->top = static_cast<int16_t>(top + dy);
  out->bottom = static_cast<int16_t>(bottom + dy);
  out->gap = 0;
  out->flags = asian_result_marked(record) ? CHAR_FLAG_UNDERLINED : 0;
  std::memset(out->text, 0, sizeof out->text);
  out->text[0] = text;
  int n = 0;
  asian_result_count(record, &n);
  out->asian_count = static_cast<uint8_t>(n);
  for (int k = 0; k < ASIAN_ALTERNATIVES; ++k) {
    uint16_t code = 0;
    uint8_t confidence = 255;
    if (k < n && asian_read_alternative(record, k, &code, &confidence) != 0) code = 0;
    out->asian_codes[k] = k < n ? code : 0;
    out->asian_confidence[k] = k < n ? confidence : 0;
  }
  return 0;
}

int char_result_asian_count(RecordPool *characters, int n) {
  if (!char_result_live(characters, n)) return -1;
  return static_cast<const CharResult *>(pool_record(characters, n))->asian_count;
}

int char_result_asian_alternative(RecordPool *characters, int n, int k, uint16_t *code, uint8_t *confidence) {
  if (!char_result_live(characters, n) || code == nullptr || confidence == nullptr) return -1;
  const auto *c = static_cast<const CharResult *>(pool_record(characters, n));
  if (k < 0 || k >= c->asian_count || k >= ASIAN_ALTERNATIVES) return -1;
  *code = c->asian_codes[k];
  *confidence = c->asian_confidence[k];
  return 0;
}

}  // extern "C"
