/*
 * output_code_tables.cpp: the output's code tables (see output_code_tables.h).
 *
 *   load_output_code_tables, output_code_table, output_code_table_name, load_writer_char_table,
 *   code_to_pseudo, code_to_output_byte, output_code_page, current_lcid, single_byte_to_unicode,
 *   multibyte_to_unicode, unicode_to_multibyte
 */
#include "app/output/output_code_tables.h"

#include <cstdio>
#include <cstring>

#include "app/document/settings/settings.h"
#include "app/foundation/error_report.h"
#include "app/foundation/languages.h"
#include "app/foundation/resources.h"
#include "tools/text_tables/row_table.h"

namespace {

// 1,280 single-byte entries plus 256 two-byte codes: 1280 + 2 * 256 = 1792.
constexpr int kCvtSize = 1792;
constexpr int kCodes = 1280;
constexpr uint16_t kEuro = 8364;
constexpr uint16_t kRejectCode = 31;

unsigned char g_code_table[kCvtSize];
unsigned char g_pseudo_table[WRITER_TABLE_SIZE];

// A resource shorter than at_least counts as missing, so callers can copy or index that many bytes
// without a check of their own.
const ProgramResource *table_resource(const char *name, size_t at_least) {
  const ProgramResource *r = find_resource("CVT", name);
  if (r == nullptr || r->data == nullptr || r->size < at_least) return nullptr;
  return r;
}

// The two resources of a double-byte code page, or null for another page.
const ProgramResource *multibyte_resource(int code_page, bool to_unicode) {
  char name[16];
  switch (code_page) {
    case 932: case 936: case 949: case 950: break;
    default: return nullptr;
  }
  // Page 932 gives "CP932TOU" towards Unicode and "UTOCP932" back.
  std::snprintf(name, sizeof name, to_unicode ? "CP%dTOU" : "UTOCP%d", code_page);
  return table_resource(name, 512);
}

}  // namespace

// Languages not listed fall to the Latin table, so the answer is never null and can go straight to
// the resource lookup.
extern "C" const char *output_code_table_name(int language) {
  switch (language) {
    case 17: case 76: return "ucod2grk";
    case 18: case 19: case 20: case 21: case 22: case 23: case 25: case 128: return "ucod2eas";
    case 24: case 32: case 33: case 34: case 35: case 36:
    case 70: case 71: case 72: case 73: case 74: case 75: return "ucod2cyr";
    case 30: case 68: return "ucod2trk";
    case 38: case 39: case 40: case 119: case 124: return "ucod2bal";
    default: return "ucod2lat";
  }
}

// When the code table is missing it returns before either buffer is written, so the tables of the
// previous load stay in force.
extern "C" int load_output_code_tables(int language) {
  const ProgramResource *r = table_resource(output_code_table_name(language), kCvtSize);
  if (r == nullptr) {
    report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_MISSING, ERROR_CODE_TABLE_MISSING);
    return -5;
  }
  std::memcpy(g_code_table, r->data, kCvtSize);
  load_writer_char_table(g_pseudo_table, WRITER_TABLE_ANSI, 0);
  return 0;
}

// Points at the shared buffer itself: the next load overwrites the bytes under a pointer kept from
// an earlier call.
extern "C" const unsigned char *output_code_table(void) { return g_code_table; }

// The caller's buffer must hold 512 bytes. On a null answer nothing has been written to it.
extern "C" unsigned char *load_writer_char_table(unsigned char *table, int kind, int) {
  if (table == nullptr) return nullptr;
  const char *name = nullptr;
  if (kind == WRITER_TABLE_ANSI) name = "PSEUDO";
  else if (kind == WRITER_TABLE_EBCDIC) name = "EBCDT500";
  else if (kind == WRITER_TABLE_OEM) name = "PSEUDOEM";
  else return nullptr;
  const ProgramResource *r = table_resource(name, WRITER_TABLE_SIZE);
  if (r == nullptr) return nullptr;
  std::memcpy(table, r->data, WRITER_TABLE_SIZE);
  return table;
}

extern "C" unsigned char code_to_pseudo(uint16_t code) {
  // The two special codes come before the range check; the euro, 8364, lies above 1,280 and would
  // otherwise be rejected.
  if (code == kRejectCode) return PSEUDO_REJECT;
  if (code == kEuro) return 128;
  if (code >= kCodes) return PSEUDO_REJECT;
  // Two steps: the code gives an 8-bit byte, and that byte indexes the second half. A byte of 65
  // reads entry 321; the highest, 255, reads 511, the last one.
  return g_pseudo_table[256 + g_code_table[code]];
}

// Has no special case for the euro, unlike code_to_pseudo: 8364 is past the table and gives 0.
extern "C" unsigned char code_to_output_byte(uint16_t code) {
  return code < kCodes ? g_code_table[code] : 0;
}

// Follows the settings at the time of the call, not the language last passed to
// load_output_code_tables.
extern "C" int output_code_page(void) { return language_code_page(current_settings()->language); }

extern "C" int current_lcid(void) { return language_to_lcid(current_settings()->language); }

extern "C" uint16_t single_byte_to_unicode(int code_page, unsigned char byte) {
  const char *name = code_page == 862 ? "CP1255" : code_page == 864 ? "CP1256" : nullptr;
  if (name == nullptr) return 0;
  const ProgramResource *r = table_resource(name, 512);
  if (r == nullptr) return 0;
  // The low byte comes first here, while the codes in the output code table are big-endian: bytes
  // D0 05 give 0x05D0. The 512-byte minimum covers all 256 values of byte.
  return static_cast<uint16_t>(r->data[2 * byte] | (r->data[2 * byte + 1] << 8));
}

extern "C" uint16_t multibyte_to_unicode(int code_page, unsigned char lead, unsigned char trail) {
  const ProgramResource *r = multibyte_resource(code_page, true);
  if (r == nullptr) return 0;
  // The pair becomes one key, lead byte high: 0x88 and 0x9F look up 0x889F, while lead 0 leaves
  // the single byte.
  return row_table_lookup(r->data, r->size, static_cast<uint16_t>(lead << 8 | trail));
}

// The result is wider than 16 bits so that -1, no table to ask (another page, or its resource
// missing or too short), stays distinct from a lookup that finds 0.
extern "C" int32_t unicode_to_multibyte(int code_page, uint16_t code) {
  const ProgramResource *r = multibyte_resource(code_page, false);
  if (r == nullptr) return -1;
  return row_table_lookup(r->data, r->size, code);
}
