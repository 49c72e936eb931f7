/*
 * pp_services.cpp: the table of what the post-processor uses of the engine's other parts.
 *
 *   pp_services, pp_services_install, pp_engine_services, pp_char_read, pp_char_write,
 *   pp_taught_shape_note, pp_taught_shape, pp_taught_shapes_forget
 *
 * The engine's own table reaches the shape base and the page's character results through their
 * accessors (the result tables handle is the engine session), the recognition data's character
 * geometry records, and the character tables' rewriting of Greek and Cyrillic into Latin.
 *
 * Notes
 *  1. The accessors answer a character's shape, -1 both for a missing character and for one
 *     without a shape. A read is taken as done when the text buffer was written (its first code
 *     no longer holds the marker no code can have); a write that answers -1 with a non-empty text
 *     is taken as done when reading back gives the text and attribute just stored.
 *  2. A geometry record lies in the recognition data's trailer block, which moves while the data
 *     is parked between pages. It is read under a lock of the data and handed out as a copy,
 *     valid until the next record is asked for on the same thread.
 */
#include "engine/postproc/pp_services.h"

#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "engine/interface/char_results.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/shape_base.h"

static_assert(static_cast<int>(PP_CHAR_TEXT) == static_cast<int>(CHAR_TEXT_SLOTS),
              "a character's text has the same room on both sides");

namespace {

int base_count(int *count) {
  if (count == nullptr) return -1;
  int16_t n = 0;
  const int r = shapebase_count(&n);
  *count = n < 0 ? 0 : n;
  return r;
}

int base_index_at(int i, int *entry) {
  if (entry == nullptr) return -1;
  int16_t id = -1;
  const int r = shape_index_at(i, &id);
  *entry = id;
  return r;
}

CandidateList *base_get(int entry) {
  int status = 0;
  return static_cast<CandidateList *>(shape_get(entry, &status));
}

static_assert(sizeof(CharGeometry) == 3 * 1280 && OCR_TABLE_BYTES == 1280, "a geometry record is three tables of one byte per code");

int data_geometry_count(OcrData *data, int *count) { return ocrdata_geom_count(data, count); }

// Note 2.
const int8_t *data_geometry_record(OcrData *data, int n) {
  thread_local CharGeometry copy;
  if (data == nullptr || ocrdata_lock(data) != 0) return nullptr;
  const CharGeometry *g = ocrdata_geom_record(data, n);
  if (g != nullptr) std::memcpy(&copy, g, sizeof copy);
  ocrdata_unlock(data);
  return g != nullptr ? reinterpret_cast<const int8_t *>(&copy) : nullptr;
}

int latin_rewrite(int script, const uint16_t *source, uint16_t *out) { return ustr_to_latin(script, source, out); }

EngineSession *session_of(void *tables) { return static_cast<EngineSession *>(tables); }
int engine_char_shape(void *t, int n) { return char_result_shape(session_of(t), n); }
int engine_char_box(void *t, int n, int16_t *box) { return char_result_box(session_of(t), n, box); }
int engine_char_text(void *t, int n, uint16_t *text, uint16_t *attr) {
  return char_result_text_attr(session_of(t), n, text, attr);
}
int engine_char_set_text(void *t, int n, const uint16_t *text, uint16_t attr) {
  return char_result_set_text_attr(session_of(t), n, text, attr);
}
int engine_char_value(void *t, int n, int16_t *v) { return char_result_value(session_of(t), n, v); }
int engine_char_line_value(void *t, int n, int16_t *v) { return char_result_line_value(session_of(t), n, v); }

PpServices g_services = pp_engine_services();

// The taught shapes of each shape base (pp_taught_shape_note).
std::mutex g_taught_lock;
std::map<const void *, std::set<int>> &taught_shapes() {
  static auto *shapes = new std::map<const void *, std::set<int>>;
  return *shapes;
}

}  // namespace

extern "C" {

PpServices pp_engine_services(void) {
  PpServices s{};
  s.shapebase_count = base_count;
  s.shape_index_at = base_index_at;
  s.shape_get = base_get;
  s.shapebase_lock_all = shapebase_lock_all;
  s.shapebase_unlock_all = shapebase_unlock_all;
  s.geom_count = data_geometry_count;
  s.geom_record = data_geometry_record;
  s.to_latin = latin_rewrite;
  s.char_shape = engine_char_shape;
  s.char_box = engine_char_box;
  s.char_text_attr = engine_char_text;
  s.char_set_text_attr = engine_char_set_text;
  s.char_value = engine_char_value;
  s.char_line_value = engine_char_line_value;
  return s;
}

const PpServices *pp_services(void) { return &g_services; }

int pp_char_read(void *tables, int n, uint16_t *text, uint16_t *attr) {
  if (text == nullptr || attr == nullptr || n < 0) return -1;
  constexpr uint16_t kUnwritten = 0xFFFF;  // note 1
  text[0] = kUnwritten;
  const int shape = g_services.char_text_attr(tables, n, text, attr);
  if (shape < 0 && text[0] == kUnwritten) {
    text[0] = 0;
    return -1;
  }
  text[PP_CHAR_TEXT - 1] = 0;
  return 0;
}

int pp_char_write(void *tables, int n, const uint16_t *text, uint16_t attr) {
  if (text == nullptr || text[0] == 0 || n < 0) return -1;
  if (g_services.char_set_text_attr(tables, n, text, attr) >= 0) return 0;
  uint16_t back[PP_CHAR_TEXT];
  uint16_t back_attr = 0;
  if (pp_char_read(tables, n, back, &back_attr) != 0 || back_attr != attr) return -1;
  for (int i = 0; i < PP_CHAR_TEXT - 1; ++i) {
    if (back[i] != text[i]) return -1;
    if (text[i] == 0) return 0;
  }
  return 0;  // the stored text keeps its first 15 codes
}

void pp_taught_shape_note(const void *base, int entry) {
  if (base == nullptr || entry < 0) return;
  const std::lock_guard<std::mutex> hold(g_taught_lock);
  taught_shapes()[base].insert(entry);
}

int pp_taught_shape(const void *base, int entry) {
  const std::lock_guard<std::mutex> hold(g_taught_lock);
  const auto it = taught_shapes().find(base);
  return it != taught_shapes().end() && it->second.count(entry) != 0 ? 1 : 0;
}

void pp_taught_shapes_forget(const void *base) {
  const std::lock_guard<std::mutex> hold(g_taught_lock);
  taught_shapes().erase(base);
}

void pp_services_install(const PpServices *services) {
  g_services = services != nullptr ? *services : pp_engine_services();
}

}  // extern "C"
