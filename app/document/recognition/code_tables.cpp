/*
 * code_tables.cpp: code table loading, the allowed characters for the engine, and the two
 * conversions through the table.
 *
 *   program_code_table, load_code_table, set_engine_charset, chset_to_codes, unicode_to_ansi,
 *   code_tables_bind_engine
 *
 * Notes
 *  1. A code whose table byte is 0 has no byte in the code page; unicode_to_ansi drops it like a
 *     code above 1,279 (a 0 byte would end the text early and lose the rest of it).
 *  2. The allowed-character list handed to the engine stays alive until the next call: the
 *     engine may keep its address.
 *  3. The magnetic-ink fonts (E-13B, CMC-7) have no allowed-character resource: their sets are
 *     the program's own (readable_languages.h).
 */
#include "app/document/recognition/code_tables.h"

#include <cstring>
#include <vector>

#include "app/document/recognition/readable_languages.h"
#include "app/foundation/error_report.h"
#include "app/foundation/languages.h"
#include "app/foundation/resources.h"

namespace {

unsigned char g_table[CVT_TABLE_SIZE] = {0};
std::vector<uint16_t> g_allowed;
EngineSetParam g_set_param = nullptr;

uint16_t code_of_byte(unsigned char b) {
  return static_cast<uint16_t>((g_table[CVT_CODES + 2 * b] << 8) | g_table[CVT_CODES + 2 * b + 1]);
}

}  // namespace

extern "C" const unsigned char *program_code_table(void) { return g_table; }

extern "C" int load_code_table(int language) {
  const ProgramResource *r = find_resource("cvt", language_code_table_name(language));
  if (r == nullptr || r->data == nullptr || r->size < CVT_TABLE_SIZE) {
    report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_MISSING, ERROR_CODE_TABLE_MISSING);
    return 0;
  }
  std::memcpy(g_table, r->data, CVT_TABLE_SIZE);
  return language_is_cyrillic(language);
}

extern "C" int set_engine_charset(EngineSession *session, int language) {
  if (!language_needs_chset(language)) return 0;
  if (const uint16_t *micr = micr_allowed_codes(language)) {  // note 3
    load_code_table(language);
    g_allowed.clear();
    for (const uint16_t *c = micr; *c != 0; ++c) g_allowed.push_back(*c);
    g_allowed.push_back(0);
    if (session != nullptr && g_set_param != nullptr)
      g_set_param(session, PARAM_KEY_ALLOWED_CHARS, g_allowed.data(), 0);
    return 0;
  }
  const ProgramResource *r = find_resource_id("chset", language);
  if (r == nullptr) {
    report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_ERROR, ERROR_CHSET_MISSING);
    return -1;
  }
  if (r->data == nullptr || r->size == 0 || std::memchr(r->data, 0, r->size) == nullptr) return -2;
  int cyrillic = load_code_table(language);
  size_t length = std::strlen(reinterpret_cast<const char *>(r->data));
  g_allowed.assign(length + 1, 0);
  chset_to_codes(reinterpret_cast<const char *>(r->data), g_allowed.data(), g_allowed.size(), cyrillic);
  if (session != nullptr && g_set_param != nullptr)
    g_set_param(session, PARAM_KEY_ALLOWED_CHARS, g_allowed.data(), 0);
  return 0;
}

extern "C" int chset_to_codes(const char *chars, uint16_t *codes, size_t capacity, int cyrillic) {
  if (codes == nullptr || capacity == 0) return 0;
  size_t n = 0;
  if (chars != nullptr) {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(chars); *p != 0 && n + 1 < capacity; ++p) {
      uint16_t code = (*p == 128 && !cyrillic) ? static_cast<uint16_t>(CODE_EURO) : code_of_byte(*p);
      if (code == 0) break;  // a byte without a code ends the list
      codes[n++] = code;
    }
  }
  codes[n] = 0;
  return static_cast<int>(n);
}

extern "C" int unicode_to_ansi(const uint16_t *codes, char *out, size_t capacity, int reject_as_tilde,
                               int euro_136) {
  if (out == nullptr || capacity == 0) return 0;
  size_t n = 0;
  if (codes != nullptr) {
    for (const uint16_t *k = codes; *k != 0 && n + 1 < capacity; ++k) {
      unsigned char b;
      if (*k == CODE_REJECT && reject_as_tilde) b = '~';
      else if (*k == 13 || *k == 10) b = static_cast<unsigned char>(*k);
      else if (*k == CODE_EURO) b = euro_136 ? 136 : 128;
      else if (*k >= CVT_CODES) continue;
      else b = g_table[*k];
      if (b == 0) continue;
      out[n++] = static_cast<char>(b);
    }
  }
  out[n] = '\0';
  return static_cast<int>(n);
}

extern "C" void code_tables_bind_engine(EngineSetParam set_param) { g_set_param = set_param; }
