/*
 * language_select.cpp: selection of the recognition language and the code conversion of its script.
 *
 *   set_lyn_language, language_resources_free, language_entry, code_table_load, code_table,
 *   cvt_bytes_to_codes, cvt_codes_to_bytes
 *
 * Notes
 *  1. Selecting a language replaces everything that belongs to the current one: the recognition
 *     data of its script, the post-processor's language session, the code table and the euro
 *     byte. The old resources are freed first and the current language is "none" (-2) until the
 *     new selection has completed, so that a failed selection is repeated in full by the next call
 *     (with any code, the same one included). Resources made before a failing step stay attached
 *     to the engine and are freed by the next selection or when the session ends.
 *  2. Japanese, Korean and Chinese are read by the outside Asian recognition library
 *     (asian_bridge.h), opened with the paths of its three dictionaries in the data folder.
 *  3. A code whose table entry is 0 has no byte: like a code above 1279 it is left out of the
 *     8-bit text rather than written as a 0 byte, which would end the text early. Likewise a byte
 *     without a code is left out of the code string.
 */
#include "engine/interface/language_select.h"

#include <cstring>
#include <strings.h>

#include "engine/data/resources.h"
#include "engine/interface/asian_bridge.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/entry_guard.h"
#include "engine/interface/pp_binding.h"
#include "engine/recognition/ocr_data.h"

namespace {

constexpr int kNoLanguage = -2;
constexpr int kEuroCode = 8364;

uint8_t g_code_table[CVT_TABLE_BYTES];

int asian_open_failed(int answer) {
  switch (answer) {
    case -2: engine_error(MOD_HOST, SEV_ERROR, 49); return -2;
    case -3: engine_error(MOD_HOST, SEV_ERROR, 50); return -3;
    case -4: engine_error(MOD_HOST, SEV_ERROR, 51); return -4;
    case -5: engine_error(MOD_HOST, SEV_ERROR, 52); return -5;
    default: engine_error(MOD_HOST, SEV_ERROR, 53); return -1;
  }
}

// Builds folder + prefix + file into `path`; false when it does not fit.
bool dictionary_path(char *path, size_t room, const char *folder, const char *prefix, const char *file) {
  const size_t a = std::strlen(folder), b = std::strlen(prefix), c = std::strlen(file);
  if (a + b + c + 1 > room) return false;
  std::memcpy(path, folder, a);
  std::memcpy(path + a, prefix, b);
  std::memcpy(path + a + b, file, c + 1);
  return true;
}

int select_asian(EngineGlobals *g, EngineSession *s, int code, const char *prefix) {
  char lang[FILE_PATH_ROOM], clas[FILE_PATH_ROOM], pp[FILE_PATH_ROOM];
  const char *folder = builtin_data_folder();
  if (!dictionary_path(lang, sizeof lang, folder, prefix, "lang.dic") ||
      !dictionary_path(clas, sizeof clas, folder, prefix, "clas.dic") ||
      !dictionary_path(pp, sizeof pp, folder, prefix, "pp.dic"))
    return asian_open_failed(-1);
  const int opened = asian_open(lang, clas, pp, "");
  if (opened != 0) return asian_open_failed(opened);
  set_param(s, PARAM_RESULT_PATH, 1, PARAM_END);
  g->asian_active = 1;
  g->current_language = code;
  return 0;
}

}  // namespace

extern "C" {

LanguageEntry language_entry(int code) {
  LanguageEntry e{"latin", "ucod2lat", 0, code, 128, nullptr};
  switch (code) {
    case 17:
      e.script = "greek";
      e.code_table = "ucod2grk";
      break;
    case 18: case 19: case 20: case 21: case 22: case 23: case 25: case 128:
      e.code_table = "ucod2eas";
      break;
    case 24: case 32: case 33: case 34: case 35: case 36:
      e.script = "cyrillic";
      e.code_table = "ucod2cyr";
      e.euro_byte = 136;
      break;
    case 30: case 68:
      e.code_table = "ucod2trk";
      break;
    case 38: case 39: case 40: case 119: case 124:
      e.code_table = "ucod2bal";
      break;
    case 93:
      e = LanguageEntry{"e13b", "ucod2lat", 12, 0, 128, nullptr};
      break;
    case 104:
      e = LanguageEntry{"cmc7", "ucod2lat", 15, 0, 128, nullptr};
      break;
    case 37: case 55: case 56: case 57: {
      static const char *const prefixes[] = {"jap", "kor", "sch", "tch"};
      e = LanguageEntry{nullptr, nullptr, 0, 0, 0, prefixes[code == 37 ? 0 : code - 54]};
      break;
    }
    default:
      break;
  }
  return e;
}

void language_resources_free(EngineSession *session) {
  EngineGlobals *g = engine_globals();
  if (g->thresholded_data != nullptr) ocrdata_free(g->thresholded_data);
  g->thresholded_data = nullptr;
  g->thresholded_tried = 0;
  if (g->ocr_data != nullptr) {
    ocrdata_free(g->ocr_data);
    if (session != nullptr && session->ocr_data == g->ocr_data) session->ocr_data = nullptr;
    g->ocr_data = nullptr;
  }
  if (g->language_session != nullptr) {
    if (session != nullptr) {
      pp_language_free(session, g->language_session);
      if (session->language_session == g->language_session) session->language_session = nullptr;
    }
    g->language_session = nullptr;
  }
}

int set_lyn_language(EngineSession *, int code) try {
  EngineGlobals *g = engine_globals();
  EngineSession *s = g->session;
  if (s == nullptr) return -1;
  if (code == g->current_language) return 0;

  // Note 1: what belongs to the current language goes first.
  if (g->asian_active) asian_close();
  g->asian_active = 0;
  language_resources_free(s);
  g->current_language = kNoLanguage;

  const LanguageEntry e = language_entry(code);
  if (e.script == nullptr) return select_asian(g, s, code, e.prefix);

  g->euro_byte = static_cast<uint8_t>(e.euro_byte);
  if (set_param(s, PARAM_LEARNING, 1, e.index != 0 ? 5 : 10, PARAM_END) != 0) return -1;
  set_param(s, PARAM_FONT_TYPE, e.font_type, PARAM_END);
  builtin_reset_kind12();

  g->ocr_data = ocrdata_load(e.script, s->file_open, s->file_close, s->file_read);
  if (g->ocr_data == nullptr) return -6;
  g->language_session = pp_language_create(s, e.index);  // reports 1793 when none can be made
  if (g->language_session == nullptr) return -7;
  set_param(s, PARAM_OCR_DATA, g->ocr_data, PARAM_END);
  set_param(s, PARAM_LANGUAGE_SESSION, g->language_session, PARAM_END);

  if (code_table_load(e.code_table) != 0) {
    engine_error(MOD_HOST, 0xC8, 0x73);
    return -8;
  }
  set_param(s, PARAM_RESULT_PATH, 0, PARAM_END);
  if (set_param(s, PARAM_END) != 0) return -1;
  g->current_language = code;
  return 0;
} catch (...) {
  return entry_failed(-1);
}

OcrData *thresholded_ocr_data(void) {
  EngineGlobals *g = engine_globals();
  EngineSession *s = g->session;
  if (g->thresholded_tried != 0 || s == nullptr) return g->thresholded_data;
  g->thresholded_tried = 1;
  const LanguageEntry e = language_entry(g->current_language);
  // Only the Latin script has such shapes; a missing resource is no failure.
  if (e.script == nullptr || strcasecmp(e.script, "latin") != 0 || resource_find("OCR", "LATINTHR") == nullptr)
    return nullptr;
  OcrData *set = ocrdata_load("LATINTHR", s->file_open, s->file_close, s->file_read);
  if (set == nullptr) return nullptr;
  if (ocrdata_prepare(set, s->allowed) != 0) {
    ocrdata_free(set);
    return nullptr;
  }
  g->thresholded_data = set;
  return set;
}

int code_table_load(const char *name) {
  const EngineResource *r = resource_find("cvt", name);
  if (r == nullptr || r->size != CVT_TABLE_BYTES) return -1;
  std::memcpy(g_code_table, r->data, CVT_TABLE_BYTES);
  return 0;
}

const uint8_t *code_table(void) { return g_code_table; }

int cvt_bytes_to_codes(const char *bytes, short *codes, int reject_flag) {
  if (bytes == nullptr || codes == nullptr) return -1;
  const EngineGlobals *g = engine_globals();
  int out = 0;
  for (int i = 0; bytes[i] != '\0'; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    int c = 0;
    if (reject_flag && b == g->reject_byte) c = CODE_REJECTED;
    else if (b == g->euro_byte) c = kEuroCode;
    else c = (g_code_table[CVT_CODE_BYTES + 2 * b] << 8) | g_code_table[CVT_CODE_BYTES + 2 * b + 1];
    if (c != 0) codes[out++] = static_cast<short>(c);  // note 3
  }
  codes[out] = 0;
  return 0;
}

int cvt_codes_to_bytes(const short *codes, char *bytes, int reject_flag) {
  if (codes == nullptr || bytes == nullptr) return -1;
  const EngineGlobals *g = engine_globals();
  int out = 0;
  for (int i = 0; codes[i] != 0; ++i) {
    const auto c = static_cast<uint16_t>(codes[i]);
    uint8_t b = 0;
    if (c == CODE_REJECTED && reject_flag) b = g->reject_byte;
    else if (c == kEuroCode) b = g->euro_byte;
    else if (c < CVT_CODE_BYTES) b = g_code_table[c];
    if (b != 0) bytes[out++] = static_cast<char>(b);  // note 3
  }
  bytes[out] = '\0';
  return 0;
}

}  // extern "C"
