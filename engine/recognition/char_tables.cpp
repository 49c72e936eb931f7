/*
 * char_tables.cpp: the fixed look-alike, accent and script tables and the allowed-code tables.
 *
 *   char_table, pair_lookup, allowed_prepare, allowed_release, allowed_current,
 *   ustr_allowed_work, ustr_allowed, ustr_make_allowed, accent_base, lookalike_cyrillic_small,
 *   lookalike_greek_small, code_in_script, ustr_script, ustr_to_script, ustr_to_latin,
 *   ustr_unify_script
 *
 * Notes
 *  1. The tables searched by halving are checked, when the program is compiled, to be sorted by
 *     their first code. The equivalence table is ordered by its second code (with one pair out of
 *     place, 1055 -> 1087 before 1051 -> 1083) and is searched from its start, so the order of the
 *     look-alikes of one code decides which look-alike replaces it.
 *  2. The current table is the one allowed_prepare was given, until allowed_release; otherwise it
 *     is the engine session's own table. No table is kept past its owner: the page preparation
 *     releases it before the page runs.
 *  3. Scripts: Latin is 33..383 and the stroke code 1; Greek and Cyrillic share the neutral codes
 *     (33..64, 91..96, 123..191, 215, 247), Greek adds 880..1023 and Cyrillic 1024..1151 and the
 *     variant codes 3..10.
 */
#include "engine/recognition/char_tables.h"

#include <cstring>
#include <initializer_list>

#include "engine/interface/engine_error.h"
#include "engine/interface/session.h"

namespace {

// 21 pairs
constexpr CodePair kLatinToGreek[] = {
    {65, 913}, {66, 914}, {69, 917}, {72, 919}, {73, 921}, {75, 922}, {77, 924}, {78, 925},
    {79, 927}, {80, 929}, {84, 932}, {88, 935}, {89, 933}, {90, 918}, {111, 959}, {112, 929},
    {120, 967}, {121, 933}, {122, 918}, {207, 938}, {376, 939},
};
// 18 pairs
constexpr CodePair kGreekToLatin[] = {
    {913, 65}, {914, 66}, {917, 69}, {918, 122}, {919, 72}, {921, 73}, {922, 75}, {924, 77},
    {925, 78}, {927, 111}, {929, 112}, {932, 84}, {933, 121}, {935, 120}, {938, 207}, {939, 376},
    {959, 111}, {967, 120},
};
// 31 pairs
constexpr CodePair kLatinToCyrillic[] = {
    {1, 1030}, {65, 1040}, {66, 1042}, {67, 1057}, {69, 1045}, {72, 1053}, {73, 1030}, {74, 1032},
    {75, 1050}, {77, 1052}, {79, 1054}, {80, 1056}, {83, 1029}, {84, 1058}, {88, 1061}, {89, 1059},
    {97, 1072}, {98, 1068}, {99, 1089}, {101, 1077}, {105, 1110}, {106, 1112}, {111, 1086}, {112, 1088},
    {115, 1109}, {120, 1093}, {121, 1091}, {203, 1025}, {207, 1031}, {235, 1105}, {239, 1111},
};
// 35 pairs
constexpr CodePair kCyrillicToLatin[] = {
    {1025, 203}, {1029, 115}, {1030, 1}, {1031, 207}, {1032, 74}, {1040, 65}, {1042, 66}, {1045, 69},
    {1050, 75}, {1052, 77}, {1053, 72}, {1054, 111}, {1056, 112}, {1057, 99}, {1058, 84}, {1059, 121},
    {1061, 120}, {1068, 98}, {1072, 97}, {1074, 66}, {1077, 101}, {1082, 75}, {1084, 77}, {1085, 72},
    {1086, 111}, {1088, 112}, {1089, 99}, {1090, 84}, {1091, 121}, {1093, 120}, {1105, 235}, {1109, 115},
    {1110, 105}, {1111, 239}, {1112, 106},
};
// 1 pairs
constexpr CodePair kGreekSmall[] = {
    {954, 75},
};
// 5 pairs
constexpr CodePair kCyrillicSmall[] = {
    {1074, 66}, {1082, 75}, {1084, 77}, {1085, 72}, {1090, 84},
};
// 16 pairs
constexpr CodePair kVariantPropagation[] = {
    {73, 1}, {108, 1}, {921, 1}, {1030, 1}, {966, 981}, {946, 976}, {951, 1016}, {942, 1017},
    {967, 1018}, {1074, 3}, {1075, 4}, {1076, 5}, {1080, 6}, {1081, 7}, {1087, 8}, {1090, 9},
};
// 173 pairs
constexpr CodePair kAccentToBase[] = {
    {7, 6}, {105, 305}, {106, 11}, {192, 65}, {193, 65}, {194, 65}, {195, 65}, {196, 65},
    {197, 65}, {200, 69}, {201, 69}, {202, 69}, {203, 69}, {204, 73}, {205, 73}, {206, 73},
    {207, 73}, {209, 78}, {210, 79}, {211, 79}, {212, 79}, {213, 79}, {214, 79}, {217, 85},
    {218, 85}, {219, 85}, {220, 85}, {221, 89}, {224, 97}, {225, 97}, {226, 97}, {227, 97},
    {228, 97}, {229, 97}, {232, 101}, {233, 101}, {234, 101}, {235, 101}, {236, 305}, {237, 305},
    {238, 305}, {239, 305}, {241, 110}, {242, 111}, {243, 111}, {244, 111}, {245, 111}, {246, 111},
    {249, 117}, {250, 117}, {251, 117}, {252, 117}, {253, 121}, {255, 121}, {256, 65}, {257, 97},
    {258, 65}, {259, 97}, {262, 67}, {263, 99}, {264, 67}, {265, 99}, {266, 67}, {267, 99},
    {268, 67}, {269, 99}, {270, 68}, {271, 100}, {274, 69}, {275, 101}, {276, 69}, {277, 101},
    {278, 69}, {279, 101}, {282, 69}, {283, 101}, {284, 71}, {285, 103}, {286, 71}, {287, 103},
    {288, 71}, {289, 103}, {292, 72}, {293, 104}, {296, 73}, {297, 305}, {298, 73}, {299, 305},
    {300, 73}, {301, 305}, {304, 73}, {308, 74}, {309, 11}, {313, 76}, {314, 108}, {317, 76},
    {318, 108}, {323, 78}, {324, 110}, {327, 78}, {328, 110}, {329, 110}, {332, 79}, {333, 111},
    {334, 79}, {335, 111}, {336, 79}, {337, 111}, {340, 82}, {341, 114}, {344, 82}, {345, 114},
    {346, 83}, {347, 115}, {348, 83}, {349, 115}, {352, 83}, {353, 115}, {356, 84}, {357, 116},
    {360, 85}, {361, 117}, {362, 85}, {363, 117}, {364, 85}, {365, 117}, {366, 85}, {367, 117},
    {368, 85}, {369, 117}, {372, 87}, {373, 119}, {374, 89}, {375, 121}, {376, 89}, {377, 90},
    {378, 122}, {379, 90}, {380, 122}, {381, 90}, {382, 122}, {902, 65}, {904, 69}, {905, 72},
    {906, 73}, {908, 111}, {910, 933}, {911, 937}, {912, 953}, {938, 921}, {939, 933}, {940, 945},
    {941, 949}, {942, 951}, {943, 953}, {944, 965}, {970, 953}, {971, 965}, {972, 111}, {973, 965},
    {974, 969}, {1025, 69}, {1031, 73}, {1036, 75}, {1038, 121}, {1049, 1080}, {1081, 1080}, {1105, 69},
    {1110, 305}, {1111, 305}, {1112, 11}, {1116, 75}, {1118, 121},
};
// 139 pairs
constexpr CodePair kEquivalences[] = {
    {913, 65}, {1040, 65}, {914, 66}, {1074, 66}, {1042, 66}, {917, 69}, {1045, 69}, {919, 72},
    {1085, 72}, {1053, 72}, {921, 73}, {1030, 73}, {1032, 74}, {954, 75}, {922, 75}, {1082, 75},
    {1050, 75}, {924, 77}, {1084, 77}, {1052, 77}, {925, 78}, {932, 84}, {1090, 84}, {1058, 84},
    {1072, 97}, {1068, 98}, {1100, 98}, {67, 99}, {1089, 99}, {1057, 99}, {1077, 101}, {1110, 105},
    {1112, 106}, {79, 111}, {959, 111}, {927, 111}, {1086, 111}, {1054, 111}, {48, 111}, {176, 111},
    {80, 112}, {929, 112}, {1088, 112}, {1056, 112}, {83, 115}, {1109, 115}, {1029, 115}, {85, 117},
    {86, 118}, {87, 119}, {88, 120}, {967, 120}, {935, 120}, {1093, 120}, {89, 121}, {1091, 121},
    {1059, 121}, {933, 121}, {90, 122}, {918, 122}, {1025, 203}, {938, 207}, {1031, 207}, {272, 208},
    {199, 231}, {1105, 235}, {204, 236}, {205, 237}, {206, 238}, {207, 239}, {970, 239}, {1111, 239},
    {210, 242}, {211, 243}, {212, 244}, {213, 245}, {214, 246}, {216, 248}, {217, 249}, {218, 250},
    {219, 251}, {220, 252}, {221, 253}, {222, 254}, {376, 255}, {262, 263}, {264, 265}, {266, 267},
    {268, 269}, {296, 297}, {298, 299}, {300, 301}, {308, 309}, {332, 333}, {334, 335}, {336, 337},
    {346, 347}, {348, 349}, {350, 351}, {352, 353}, {360, 361}, {362, 363}, {364, 365}, {366, 367},
    {368, 369}, {370, 371}, {372, 373}, {374, 375}, {377, 378}, {379, 380}, {381, 382}, {928, 960},
    {934, 966}, {936, 968}, {1043, 1075}, {1044, 1076}, {1046, 1078}, {1047, 1079}, {1048, 1080}, {1049, 1081},
    {1055, 1087}, {1051, 1083}, {1060, 1092}, {1062, 1094}, {1063, 1095}, {1064, 1096}, {1065, 1097}, {1066, 1098},
    {1067, 1099}, {1069, 1101}, {1070, 1102}, {1071, 1103}, {1027, 1107}, {1028, 1108}, {1033, 1113}, {1034, 1114},
    {1036, 1116}, {1038, 1118}, {1039, 1119},
};

// Strict order is asked for: the >= also refuses two pairs with the same first code, because a
// halving search could then land on either of them.
template <size_t N>
constexpr bool sorted_by_first(const CodePair (&t)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (t[i - 1].first >= t[i].first) return false;
  return true;
}

// The tables handed to pair_lookup in this code are these five, so a pair inserted out of order
// stops the build instead of making some codes unfindable. The small look-alike, variant and
// equivalence tables are scanned from the start and need no such order.
static_assert(sorted_by_first(kLatinToGreek) && sorted_by_first(kGreekToLatin));
static_assert(sorted_by_first(kLatinToCyrillic) && sorted_by_first(kCyrillicToLatin));
static_assert(sorted_by_first(kAccentToBase));

// Pairs a table with its length so that arrays of different sizes can stand in one list. It only
// points at the constant tables and owns nothing.
struct TableView {
  const CodePair *pairs;
  int count;
};

template <size_t N>
constexpr TableView view(const CodePair (&t)[N]) {
  return TableView{t, static_cast<int>(N)};
}

// The position here is the table's number, so the order must match enum CharTableId entry for
// entry. A swapped pair would still compile and quietly hand out the wrong table.
constexpr TableView kTables[TABLE_COUNT] = {
    view(kLatinToGreek),  view(kGreekToLatin),   view(kLatinToCyrillic),
    view(kCyrillicToLatin), view(kGreekSmall),   view(kCyrillicSmall),
    view(kVariantPropagation), view(kAccentToBase), view(kEquivalences),
};

// Borrowed from the caller of allowed_prepare and not freed here, so the caller's table must stay
// alive until allowed_release.
uint8_t *g_current = nullptr;  // set by allowed_prepare until allowed_release (note 2)
// Owned here: allocated by the first allowed_prepare, filled again by later calls and freed by
// allowed_release.
uint8_t *g_work = nullptr;     // the working copy

// May answer null when nothing was prepared and there is no session; allowed_in then takes every
// code as not allowed.
const uint8_t *current_table() {
  if (g_current != nullptr) return g_current;
  const EngineSession *s = engine_globals()->session;
  return s != nullptr ? s->allowed : nullptr;
}

// The range test must precede the index, since a 16-bit code can be as large as 65,535 while the
// table has 1,280 bytes.
bool allowed_in(const uint8_t *table, int code) {
  return table != nullptr && code >= 0 && code < CODE_TABLE_SIZE && table[code] != 0;
}

// Digits and punctuation pass, but the letters 65..90 and 97..122 do not, which is what forces a
// Latin letter through the look-alike tables when a string is moved to Greek or Cyrillic.
bool neutral(int c) { return (c >= 33 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 191) || c == 215 || c == 247; }

// Copies source into destination, each code kept when `keep` accepts it, else replaced through
// `table` by a look-alike that is allowed; false at the first code that can be neither.
template <typename Keep>
bool copy_through(const uint16_t *source, uint16_t *destination, const TableView *table, Keep keep) {
  const uint8_t *allowed = current_table();
  int i = 0;
  bool ok = true;
  for (; source[i] != 0; ++i) {
    const int c = source[i];
    if (keep(c)) {
      destination[i] = static_cast<uint16_t>(c);
      continue;
    }
    // Only a replacement is checked against the allowed table; a code that `keep` accepted is
    // copied even when the page does not allow it. With the Greek table, 65 becomes 913 if 913 is
    // allowed, while 49 is simply kept.
    int look = 0;
    if (table != nullptr && pair_lookup(c, table->pairs, table->count, &look) && allowed_in(allowed, look)) {
      destination[i] = static_cast<uint16_t>(look);
      continue;
    }
    ok = false;
    break;
  }
  // Ends the copy on failure too, leaving the part converted so far. The destination therefore
  // needs room for the source's length plus one.
  destination[i] = 0;
  return ok;
}

// The search goes by the second code because these tables hold (small, capital). For 75 in the
// Cyrillic table the candidate is 1082. None of the small codes listed there has look-alikes of
// its own in the equivalence table, so ustr_make_allowed either accepts the candidate as it is or
// refuses it, and then 75 comes back.
int small_lookalike(const TableView &t, int code) {
  for (int i = 0; i < t.count; ++i) {
    if (t.pairs[i].second != code) continue;
    uint16_t s[2] = {t.pairs[i].first, 0};
    if (ustr_make_allowed(s)) return s[0];
  }
  return code;
}

}  // namespace

extern "C" {

// The pairs are constants of the program, so the caller must not free them. A bad number gives
// null and a count of 0, and `count` itself may be null.
const CodePair *char_table(int id, int *count) {
  if (id < 0 || id >= TABLE_COUNT) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (count != nullptr) *count = kTables[id].count;
  return kTables[id].pairs;
}

int pair_lookup(int code, const CodePair *table, int count, int *result) {
  // Cleared before any early return, because accent_base ignores the answer and relies on finding
  // 0 here after a miss.
  if (result != nullptr) *result = 0;
  if (table == nullptr || count <= 0 || code < table[0].first || code > table[count - 1].first) return 0;
  // Example: 79 in the 21 Latin-to-Greek pairs meets index 10 (84, too high), 4 (73), 7 (78) and
  // then 8, which is 79 and gives 927.
  int low = 0, high = count - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    if (table[mid].first == code) {
      if (result != nullptr) *result = table[mid].second;
      return 1;
    }
    if (table[mid].first < code) low = mid + 1;
    else high = mid - 1;
  }
  return 0;
}

// The caller's table must be writable and hold CODE_TABLE_SIZE bytes, since the variants are
// marked in it directly.
int allowed_prepare(uint8_t *allowed) {
  if (allowed == nullptr) return -1;
  if (g_work == nullptr) {
    g_work = static_cast<uint8_t *>(host_alloc(CODE_TABLE_SIZE));
    if (g_work == nullptr) {
      engine_error(MOD_OCRDATA, SEV_ERROR, 147);
      return -1;
    }
  }
  // Set only after the working copy exists, so a failed allocation leaves the table that was
  // current before in force.
  g_current = allowed;
  // One pass is enough: no code that is switched on here is itself the start of another pair.
  for (const CodePair &p : kVariantPropagation)
    if (allowed[p.first] == 1) allowed[p.second] = 1;
  // The copy comes after the propagation so that it includes the variants. With 1081 allowed, 7 is
  // switched on above, and the accent pairs then add both 1080 and 6 to the copy.
  std::memcpy(g_work, allowed, CODE_TABLE_SIZE);
  // Both loops read `allowed` and write g_work, so additions do not chain. If 211 is allowed, the
  // copy gains 79 as its base and 243 as its look-alike's code, but not 111, which would need 79
  // itself to be allowed.
  for (const CodePair &p : kAccentToBase)
    if (allowed[p.first] != 0) g_work[p.second] = 1;
  // Admits codes that ustr_make_allowed can later rewrite: with 913 allowed, 65 passes the working
  // copy and can then be turned into 913.
  for (const CodePair &p : kEquivalences)
    if (allowed[p.first] != 0) g_work[p.second] = 1;
  return 0;
}

// Clearing both pointers makes a second call harmless and sends later lookups back to the
// session's table.
void allowed_release(void) {
  if (g_work != nullptr) host_free(g_work);
  g_work = nullptr;
  g_current = nullptr;
}

const uint8_t *allowed_current(void) { return current_table(); }

int ustr_allowed_work(const uint16_t *codes) {
  if (codes == nullptr) return 0;
  const uint8_t *table = g_work != nullptr ? g_work : current_table();
  int answer = 1;
  for (int i = 0; codes[i] != 0; ++i) {
    if (codes[i] >= CODE_TABLE_SIZE) {
      engine_error(MOD_OCRDATA, SEV_ERROR, 96);
      return -1;
    }
    // The loop goes on after a code that is not allowed, so that a code out of range further along
    // still raises the error and answers -1.
    if (!allowed_in(table, codes[i])) answer = 0;
  }
  return answer;
}

// Unlike ustr_allowed_work, a code out of range is simply not allowed here: the answer is 0 and no
// error is raised.
int ustr_allowed(const uint16_t *codes) {
  if (codes == nullptr) return 0;
  const uint8_t *table = current_table();
  for (int i = 0; codes[i] != 0; ++i)
    if (!allowed_in(table, codes[i])) return 0;
  return 1;
}

// Each code is replaced by exactly one other, so the string keeps its length and needs no extra
// room. A caller that still needs the original, or must not see a half-rewritten string after a 0,
// passes a copy.
int ustr_make_allowed(uint16_t *codes) {
  if (codes == nullptr) return 0;
  const uint8_t *table = current_table();
  for (int i = 0; codes[i] != 0; ++i) {
    if (allowed_in(table, codes[i])) continue;
    bool replaced = false;
    for (const CodePair &p : kEquivalences) {
      // Table order decides between several look-alikes. For 111 the candidates run 79, 959, 927,
      // 1086, 1054, 48, 176; if only 48 and 927 are allowed, 927 is taken.
      if (p.second != codes[i] || !allowed_in(table, p.first)) continue;
      codes[i] = p.first;
      replaced = true;
      // Without the break, the pairs that follow would be compared with the new code instead of
      // the one being replaced.
      break;
    }
    if (!replaced) return 0;
  }
  return 1;
}

// Goes a single step, so 233 gives 101 and 236 gives 305, the dotless i, which has no base itself.
// Plain i and j are in the table too, and the classifier counts them among the letters with a
// separate body.
int accent_base(int code) {
  int base = 0;
  pair_lookup(code, kAccentToBase, static_cast<int>(sizeof kAccentToBase / sizeof kAccentToBase[0]), &base);
  return base;
}

int lookalike_cyrillic_small(int code) { return small_lookalike(kTables[TABLE_CYRILLIC_SMALL], code); }

int lookalike_greek_small(int code) { return small_lookalike(kTables[TABLE_GREEK_SMALL], code); }

// The ranges overlap, so a digit belongs to all three scripts. The internal codes 11 and 12 fall
// in none, and a string holding one of them has no script.
int code_in_script(int c, int script) {
  switch (script) {
    case SCRIPT_LATIN: return (c >= 33 && c <= 383) || c == CODE_STROKE;
    case SCRIPT_GREEK: return neutral(c) || (c >= 880 && c < 1024);
    case SCRIPT_CYRILLIC: return neutral(c) || (c >= 1024 && c < 1152) || (c >= 3 && c <= 10);
    default: return 0;
  }
}

int ustr_script(const uint16_t *codes) {
  if (codes == nullptr || codes[0] == 0) return SCRIPT_NONE;
  // Latin is tried first, so a string of digits or punctuation alone counts as Latin; Greek or
  // Cyrillic is answered only when some code lies outside Latin. The string 65, 913 fits none of
  // them.
  for (int script = SCRIPT_LATIN; script <= SCRIPT_CYRILLIC; ++script) {
    bool all = true;
    for (int i = 0; all && codes[i] != 0; ++i) all = code_in_script(codes[i], script) != 0;
    if (all) return script;
  }
  return SCRIPT_NONE;
}

int ustr_to_script(int script, const uint16_t *source, uint16_t *destination) {
  if (source == nullptr || destination == nullptr) return 0;
  const TableView *table = script == SCRIPT_GREEK      ? &kTables[TABLE_LATIN_TO_GREEK]
                           : script == SCRIPT_CYRILLIC ? &kTables[TABLE_LATIN_TO_CYRILLIC]
                                                       : nullptr;
  // For a script without a table nothing can be replaced, so the copy succeeds only if each code
  // already belongs to that script.
  return copy_through(source, destination, table, [script](int c) { return code_in_script(c, script) != 0; }) ? 1 : 0;
}

// Here `script` names the script being left. Case can change on the way, since the tables join
// capital and small forms: 1054 and 1086 both become 111. A letter without a Latin look-alike,
// such as 1078, ends the copy with 0.
int ustr_to_latin(int script, const uint16_t *source, uint16_t *destination) {
  if (source == nullptr || destination == nullptr) return 0;
  const TableView *table = script == SCRIPT_GREEK      ? &kTables[TABLE_GREEK_TO_LATIN]
                           : script == SCRIPT_CYRILLIC ? &kTables[TABLE_CYRILLIC_TO_LATIN]
                                                       : nullptr;
  return copy_through(source, destination, table, [](int c) { return code_in_script(c, SCRIPT_LATIN) != 0; }) ? 1 : 0;
}

int ustr_unify_script(uint16_t *codes) {
  if (codes == nullptr) return SCRIPT_NONE;
  const int script = ustr_script(codes);
  if (script != SCRIPT_NONE) return script;
  int n = 0;
  while (codes[n] != 0) ++n;
  // The conversion goes into a scratch string because it can fail halfway; `codes` must stay
  // untouched for the second target and when neither succeeds.
  auto *work = static_cast<uint16_t *>(host_alloc((static_cast<size_t>(n) + 1) * sizeof(uint16_t)));
  if (work == nullptr) return -1;
  int answer = SCRIPT_NONE;
  // The order of the targets does not affect the answer. A string that gets here holds a code
  // outside Latin, and such a code can be kept by at most one of the two and is in neither Latin
  // table. For 65, 1041 the Greek attempt stops at 1041 and the Cyrillic one gives 1040, 1041, if
  // 1040 is allowed.
  for (int target : {SCRIPT_GREEK, SCRIPT_CYRILLIC}) {
    if (ustr_to_script(target, codes, work)) {
      // A successful conversion has the source's length, so n + 1 codes include the ending 0 and
      // fit the caller's buffer.
      std::memcpy(codes, work, (static_cast<size_t>(n) + 1) * sizeof(uint16_t));
      answer = target;
      break;
    }
  }
  host_free(work);
  return answer;
}

}  // extern "C"
