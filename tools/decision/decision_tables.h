/*
 * decision_tables.h: the contents of the engine's decision tables, computed for the generator.
 *
 *   DecisionTables        every table of the resource in host order
 *   decision_tables_make  fills it: the fixed lists (parameters, languages, rules, groups) and the
 *                         per-code tables derived from Unicode properties
 *   decision_blob         the resource's bytes (16-bit words big-endian)
 *   DECISION_* offsets    where each table stands in the resource
 */
#ifndef QUILLORA_TOOLS_DECISION_DECISION_TABLES_H
#define QUILLORA_TOOLS_DECISION_DECISION_TABLES_H

#include <cstdint>
#include <string>
#include <vector>

namespace decision {

constexpr int kCodes = 1280;
constexpr int kLanguages = 512;

// Byte offsets of the resource.
enum : int {
  OFF_MAGIC1 = 0,
  OFF_PARAM_A = 4,
  OFF_PARAM_B = 68,
  OFF_GROUPS = 132,
  OFF_LANG_CODES = 1156,
  OFF_FORM = 3204,
  OFF_LOWER = 5764,
  OFF_UPPER = 8324,
  OFF_ATTR = 10884,
  OFF_BYTE_OF_CODE = 13444,
  OFF_MAGIC2 = 14724,
  OFF_TOP = 14728,
  OFF_BOTTOM = 16008,
  OFF_TWIN = 17288,
  OFF_BASE = 19848,
  OFF_CODE_OF_BYTE = 22408,
  OFF_NAME_RECORDS = 22920,
  OFF_TWO_VALUES = 29640,
  OFF_MAGIC3 = 29648,
  OFF_MARK = 29652,
  BLOCK1_SIZE = 30932,
  OFF_MAGIC4 = 30932,
  OFF_CONFUSION_INDEX = 30936,
  OFF_VARIANT_INDEX = 33496,
  OFF_RULES = 36056,
  OFF_BLOCK3_COUNT = 36470,
  OFF_BLOCK3 = 36472,
  BLOCK2_SIZE = 5540,
  RULE_RECORD_SIZE = 414
};

// Per-code values as the readers see them (16-bit words in host order).
struct CodeEntry {
  uint16_t form = 0;   // form class word
  uint16_t lower = 0;  // lower-case map
  uint16_t upper = 0;  // upper-case map
  uint16_t attr = 0;   // attribute word
  uint16_t twin = 0;   // size-twin map, 0 none
  uint16_t base = 0;   // base-letter map, 0 none
  uint8_t top = 255;   // top class byte (low nibble class, high nibble extra)
  uint8_t bottom = 255;
  uint8_t mark = 0;    // detached-mark class
  uint8_t byte = 0;    // 8-bit byte of the code
};

struct ConfusionGroup {
  uint16_t source;
  uint8_t priority;
  std::vector<uint16_t> members;
};

struct VariantGroup {
  uint16_t code;
  uint8_t kind;
  std::vector<uint16_t> members;
};

struct Rule {
  uint8_t kind;
  std::vector<uint16_t> source, first, second;
};

struct DecisionTables {
  uint16_t param_a[32] = {};
  uint16_t param_b[32] = {};
  uint16_t groups[kLanguages] = {};
  char lang_codes[kLanguages][4] = {};
  CodeEntry codes[kCodes];
  uint16_t code_of_byte[256] = {};
  std::vector<Rule> rules;
  std::vector<ConfusionGroup> confusions;  // ascending source code
  std::vector<VariantGroup> variants;      // ascending code
};

// Fills every table. Answers false with a message when the Unicode data cannot be had.
bool decision_tables_make(DecisionTables &t, std::string &error);

// The resource bytes: block 1, block 2 and block 3 with its closing magic.
std::vector<uint8_t> decision_blob(const DecisionTables &t);

}  // namespace decision

#endif
