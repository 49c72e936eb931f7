/*
 * languages.cpp: the language table and the rules derived from a language's number.
 *
 *   language_code, language_code_table_name, language_is_cyrillic, language_has_chset,
 *   language_needs_chset, language_charset, language_code_page, language_engine_path,
 *   language_engine_language, language_to_lcid, language_display_text
 */
#include "app/foundation/languages.h"

#include <cstddef>

namespace {

// Answers questions about a language from its number alone. Codes and locale identifiers are
// looked up in one constant table through a linear search, while the other answers come from
// number ranges written into each function. Nothing here changes state, so calls may come in any
// order. A new language needs its table row and a look at every range rule, because unlisted
// numbers silently get the default answer.
struct LanguageRow {
  int number;
  const char *code;
  int lcid;
};

// Every language with a code, in number order, with its locale identifier (0 = none).
const LanguageRow kLanguages[] = {
    {1, "eng", 1033},   {2, "grm", 1031},   {3, "frn", 1036},   {4, "spn", 1034},
    {5, "itl", 1040},   {6, "brt", 2057},   {7, "swd", 1053},   {8, "dan", 1030},
    {9, "nrw", 1044},   {10, "dut", 1043},  {11, "prt", 2070},  {12, "brz", 1046},
    {13, "gal", 1110},  {15, "ice", 1039},  {17, "grk", 1032},  {18, "cze", 1029},
    {19, "hun", 1038},  {20, "pol", 1045},  {21, "rom", 1048},  {22, "slk", 1051},
    {23, "cro", 1050},  {24, "ser", 3098},  {25, "sln", 1060},  {26, "num", 0},
    {28, "lux", 4103},  {29, "fin", 1035},  {30, "trk", 1055},  {32, "rus", 1049},
    {33, "bye", 1059},  {34, "ukr", 1058},  {35, "mac", 1071},  {36, "bul", 1026},
    {37, "jap", 1041},  {38, "est", 1061},  {39, "lit", 1063},  {40, "lav", 1062},
    {41, "afr", 1078},  {42, "alb", 1052},  {43, "cat", 1027},  {44, "iri", 2108},
    {45, "sco", 1084},  {46, "bas", 0},     {47, "bre", 0},     {48, "cor", 0},
    {49, "fri", 1122},  {50, "nyn", 2068},  {51, "ind", 1057},  {52, "mal", 1086},
    {53, "swa", 1089},  {54, "tag", 0},     {55, "kor", 1042},  {56, "sch", 2052},
    {57, "tch", 1028},  {58, "ara", 1025},  {59, "que", 0},     {60, "aym", 0},
    {61, "far", 1080},  {62, "fru", 0},     {63, "grn", 0},     {65, "hai", 0},
    {66, "rhe", 1047},  {67, "sar", 0},     {68, "kur", 0},     {69, "ceb", 0},
    {70, "ru2", 1049},  {71, "uk2", 1058},  {72, "bu2", 1026},  {73, "by2", 1059},
    {74, "ma2", 1071},  {75, "se2", 3098},  {76, "gr2", 1032},  {79, "heb", 1037},
    {105, "bem", 0},    {106, "cha", 0},    {110, "han", 0},    {111, "ido", 0},
    {112, "int", 0},    {113, "kic", 0},    {114, "kan", 0},    {115, "mlg", 0},
    {117, "mao", 0},    {118, "may", 0},    {119, "min", 0},    {120, "nah", 0},
    {121, "nya", 0},    {123, "run", 0},    {124, "sam", 0},    {125, "sho", 0},
    {126, "som", 0},    {128, "sun", 0},    {129, "tah", 0},    {130, "ton", 0},
    {133, "wol", 0},    {134, "xho", 0},    {135, "zap", 0},
};

// The numbers have gaps (14, 16 and 27 have no row), so a number cannot serve as an index into the
// table. Callers must handle a null result.
const LanguageRow *find(int language) {
  for (const LanguageRow &row : kLanguages)
    if (row.number == language) return &row;
  return nullptr;
}

// Both ends belong to the range.
bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

extern "C" const char *language_code(int language) {
  const LanguageRow *row = find(language);
  return row != nullptr ? row->code : nullptr;
}

// Number 24 is left out of the 18 to 23 test on purpose of the later one: it is Cyrillic and gets
// "ucod2cyr". Numbers without a rule, known or not, end at "ucod2lat".
extern "C" const char *language_code_table_name(int language) {
  if (language == 17 || language == 76) return "ucod2grk";
  if (in(language, 18, 23) || language == 25) return "ucod2eas";
  if (language_is_cyrillic(language)) return "ucod2cyr";
  if (language == 30 || language == 68) return "ucod2trk";
  if (in(language, 38, 40)) return "ucod2bal";
  return "ucod2lat";
}

extern "C" int language_is_cyrillic(int language) {
  // Numbers 70 to 75 are second entries for the Cyrillic languages; language_engine_language maps
  // them back to 24 and 32 to 36.
  return (language == 24 || in(language, 32, 36) || in(language, 70, 75)) ? 1 : 0;
}

// These ranges are independent of kLanguages and must be kept up separately. The answer is not the
// same as language_needs_chset: 58 and 79 get 0 here but 1 there.
extern "C" int language_has_chset(int language) {
  static const int ranges[][2] = {{1, 13},    {15, 15},   {17, 30},   {32, 36},   {38, 54},
                                  {59, 63},   {65, 76},   {105, 106}, {110, 115}, {117, 121},
                                  {123, 126}, {128, 130}, {133, 135}};
  for (const auto &r : ranges)
    if (in(language, r[0], r[1])) return 1;
  return 0;
}

extern "C" int language_needs_chset(int language) {
  return (language == 37 || in(language, 55, 57)) ? 0 : 1;
}

// The character set does not follow from the code table name: 128 answers 238, and 119 and 124
// answer 186, though all three use "ucod2lat".
extern "C" int language_charset(int language) {
  if (language == 17 || language == 76) return 161;
  if (in(language, 18, 23) || language == 25 || language == 128) return 238;
  if (language_is_cyrillic(language)) return 204;
  if (language == 30 || language == 68) return 162;
  if (in(language, 38, 40) || language == 119 || language == 124) return 186;
  if (language == 56) return 134;
  if (language == 57) return 136;
  if (language == LANGUAGE_ARABIC) return 178;
  if (language == LANGUAGE_HEBREW) return 177;
  return 0;
}

// Arabic and Hebrew get the DOS code pages 864 and 862, not the Windows ones 1256 and 1255.
extern "C" int language_code_page(int language) {
  switch (language) {
    case 37: return 932;
    case 55: return 949;
    case 56: return 936;
    case 57: return 950;
    case LANGUAGE_ARABIC: return 864;
    case LANGUAGE_HEBREW: return 862;
    default: return 0;
  }
}

extern "C" int language_engine_path(int language) {
  if (language == 37 || in(language, 55, 57)) return 1;
  if (language == 58 || language == 78 || language == 79) return 2;
  return 0;
}

// Second entries are folded onto their base language, so 72 ("bu2") becomes 36 ("bul"). The pairs
// do not run in parallel order, so a fixed offset would not work.
extern "C" int language_engine_language(int language) {
  switch (language) {
    case 28: return 3;
    case 26: return 0;
    case 70: return 32;
    case 73: return 33;
    case 71: return 34;
    case 72: return 36;
    case 74: return 35;
    case 75: return 24;
    case 76: return 17;
    default: return language;
  }
}

// A 0 can mean an unknown number or a row without an identifier, such as 26. Identifiers also
// repeat (24 and 75 share 3098), so the mapping cannot be reversed.
extern "C" int language_to_lcid(int language) {
  const LanguageRow *row = find(language);
  return row != nullptr ? row->lcid : 0;
}

// The texts lie in two blocks that split at 40: 39 gives 0x1700 + 151 = 0x1797, and 40 gives
// 0x1200. The number is not range-checked.
extern "C" unsigned language_display_text(int language) {
  return language >= 40 ? 0x1200u + static_cast<unsigned>(language - 40)
                        : 0x1700u + static_cast<unsigned>(language + 112);
}
