/*
 * decision_tables.cpp: the contents of the engine's decision tables.
 *
 *   decision_tables_make   fixed lists and per-code tables
 *   decision_blob          the resource's bytes
 *
 * Notes
 *  1. Fixed lists: the parameter rows, the language groups and codes, the seven confusion rules,
 *     the 48 confusion groups and the 15 variant groups are the engine's own data and are written
 *     as they stand here.
 *  2. Per-code tables come from Unicode properties (ICU) by these rules:
 *     - attribute: lower-case (Ll) 0x04, upper-case (Lu, Lt) 0x08, digit (Nd) 0x20, the listed
 *       punctuation 0x02, every other printable non-letter (and Lo, Lm) 0x01; cased letters are
 *       vowels (0x80) when their base letter folds to a vowel of the list below, consonants (0x40)
 *       otherwise, except the Cyrillic hard and soft signs; controls, marks and unassigned codes 0.
 *     - case maps: ICU's simple mappings when the result is below 1,280 and in the same script
 *       block (Latin 0-879, Greek 880-1023, Cyrillic 1024-1279), else the code itself; the
 *       upper-case map also takes the dotless i (305) to the dotted capital (304).
 *     - base letter: the first code of the canonical decomposition when it is a letter below 1,280
 *       followed only by combining marks.
 *     - form class: the listed members first; an accented letter by its base letter's class and
 *       where its mark sits; the listed Latin, Greek and Cyrillic letters without a base; any other
 *       capital 0x08 and any other small letter 0x10; 0x1000 on every code with a base letter.
 *     - top and bottom class on a 16-unit frame (baseline 4, x-height 11, cap height 13): letters
 *       by their band (cap, ascender, x-height, accented, descender, tail below the baseline),
 *       signs from a table of values measured on common faces, spacing marks by where they sit.
 *  3. The engine's internal codes stand for letters: 1 the dotless stroke (I, l, 1), 2 the g
 *     reading, 3 to 10 the Cyrillic variant forms of в г д и й п т ѓ, 11 the dotless j, 12 the
 *     euro; the Greek codes 976, 981, 1016, 1017 and 1018 are the engine's variant forms of
 *     β φ η ή χ and take every table of the letter they stand for except the case maps (they map
 *     to themselves) and the size twin (none).
 *  4. The bullet sign has no Unicode code below 1,280; the engine writes it with the code of the
 *     byte 0x95 (149), the bullet in every code page of the code tables. It takes the tables of a
 *     sign (attribute 0x01) of the middle signs' form standing in the small letters' band, where
 *     "=" stands (top 6, bottom 6).
 *  5. Block 3 starts with a reserved zero word, so that an index entry of 0 always means "no
 *     group"; the confusion groups follow in rising source code, then the variant groups.
 */
#include "tools/decision/decision_tables.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace decision {
namespace {

using Set = std::u16string_view;

bool in(Set set, int c) { return c > 0 && c < 0x10000 && set.find(static_cast<char16_t>(c)) != Set::npos; }

// Form class members that stand as given.
const Set kFullSign = u"!$%&()/?[\\]^`{|}¡";
const Set kMiddleSign = u"*+:<=>«»";
const Set kCapHeight = u"0123456789AEMNRTÆŒİ";
const Set kXHeight = u"aemnræœı";
const Set kSizeOnly = u"COSUVWXZcosuvwxz°";
const Set kAscenderForm = u"BDFHIKLbdfhikl";
const Set kCapBelow = u"GJQYÝÞŸ";
const Set kDescenderForm = u"gjqyýþÿ";
const Set kHeights = u"',-P_pÇØçøŞşŲų";
// Latin letters without a base letter.
const Set kLatinAscender = u"ÐĐĦŁĿðđħłŀßſŉ";
const Set kLatinCapBelow = u"ŊĲ";
const Set kLatinDescender = u"ŋĳµƒ";
const Set kLatinXHeight = u"ĸ";
// Greek letters by their small form.
const Set kGreekXHeight = u"αεινστυω";
const Set kGreekAscender = u"δθλ";
const Set kGreekDescender = u"βγζημξρς";
const Set kGreekSameShape = u"ΚκΟοΠπΦφΧχΨψ";
// Cyrillic letters without a base letter.
const Set kCyrillicTwins =
    u"ВГДЖЗИКЛМНОПСТФХЦЧШЩЪЫЬЭЮЯЄЅЉЊЏвгджзиклмнопстфхцчшщъыьэюяєѕљњџ";

// Vowels, by the small form of the base letter.
const Set kVowels = u"aeiouyæœøıαεηιουωаеєиіїоуўыэюяё";
const Set kNeitherVowelNorConsonant = u"ъьЪЬ";
const Set kPunctuation = u"!\"',-.:;?_¡¿«»·\u00AD\u037E\u0387";

// Letter bands of the top and bottom classes.
const Set kLatinTallSmall = u"bdfhklßþðđħłŀſŉijĳ";
const Set kGreekTallSmall = u"βδζθλξ";
const Set kCyrillicTallSmall = u"бђћфіј";
const Set kTSmall = u"tŧ";
const Set kDescenderSmall = u"gjpqyŋĳµƒþβγζημξρςφχψруфђј";
const Set kTailCapital = u"QДЦЩЏ";
const Set kTailSmall = u"дцщџ";
const Set kTallBaseForAccent = u"bdhklt";
const Set kCaronAsApostrophe = u"ďľťĽ";

// Top and bottom classes of signs, measured on six common faces (DejaVu Sans and Serif,
// Liberation Sans and Serif, FreeSans, FreeSerif): top = 12 - median top, bottom = 4 + median
// bottom in cap/9 units, clamped to 0..15. Space, ª º ¹ ² ³ and the fractions have no
// measurement of their own and take the frame of their neighbours (° for the raised ones).
struct SignClasses {
  int code;
  uint8_t top, bottom;
};
const SignClasses kSigns[] = {
    {32, 3, 4},   {33, 3, 4},   {34, 2, 10},  {35, 3, 4},   {36, 2, 3},   {37, 3, 4},
    {38, 3, 4},   {39, 2, 10},  {40, 3, 1},   {41, 3, 1},   {42, 3, 8},   {43, 4, 4},
    {44, 0x19, 3}, {45, 8, 7},  {46, 10, 4},  {47, 3, 4},   {58, 6, 4},   {59, 6, 2},
    {60, 5, 5},   {61, 6, 6},   {62, 5, 5},   {63, 3, 4},   {64, 3, 2},   {91, 3, 2},
    {92, 3, 4},   {93, 3, 2},   {94, 3, 8},   {95, 14, 2},  {96, 2, 12},  {123, 3, 2},
    {124, 3, 1},  {125, 3, 2},  {126, 7, 7},  {160, 3, 4},  {161, 5, 2},  {162, 4, 2},
    {163, 3, 4},  {164, 5, 5},  {165, 3, 4},  {166, 3, 2},  {167, 3, 3},  {168, 3, 12},
    {169, 3, 4},  {170, 3, 9},  {171, 6, 5},  {172, 7, 5},  {173, 8, 7},  {174, 3, 4},
    {175, 3, 12}, {176, 3, 9},  {177, 4, 4},  {178, 3, 9},  {179, 3, 9},  {180, 2, 12},
    {182, 3, 2},  {183, 7, 7},  {184, 12, 1}, {185, 3, 9},  {186, 3, 9},  {187, 6, 5},
    {188, 3, 4},  {189, 3, 4},  {190, 3, 4},  {191, 5, 1},  {215, 5, 4},  {247, 5, 5},
    // Greek signs: the question mark and the ano teleia are ';' and '·'; the numeral signs and
    // the spacing accents sit high, the lower numeral sign and the ypogegrammeni low.
    {884, 2, 10}, {885, 12, 1}, {890, 12, 1}, {894, 6, 2},  {900, 2, 12}, {901, 2, 12},
    {903, 7, 7},  {1014, 5, 4}, {1154, 3, 4},
};

// The internal codes (note 3).
struct InternalCode {
  int code;
  uint16_t attr, form;
  uint8_t top, bottom, mark;
};
const InternalCode kInternal[] = {
    {1, 0x10, 0x0040, 3, 4, 0},  {2, 0x10, 0x0100, 5, 2, 0},  {3, 0x44, 0x0020, 5, 4, 4},
    {4, 0x44, 0x0020, 5, 4, 4},  {5, 0x44, 0x0020, 5, 3, 4},  {6, 0x84, 0x0020, 5, 4, 4},
    {7, 0x84, 0x0020, 3, 4, 5},  {8, 0x44, 0x0020, 5, 4, 4},  {9, 0x44, 0x0020, 5, 4, 4},
    {10, 0x44, 0x0020, 5, 4, 4}, {11, 0x44, 0x0100, 5, 2, 0}, {12, 0x01, 0x0002, 3, 4, 0},
};

// The bullet sign's code (note 4).
constexpr uint16_t kBulletCode = 0x95;

// Greek variant codes and the letters they stand for.
const int kGreekVariants[][2] = {{976, 946}, {981, 966}, {1016, 951}, {1017, 942}, {1018, 967}};

// Case twins: capital and small forms of the same shape.
const Set kTwinCapitals =
    u"COPSUVWXYZÇÌÍÎÏÒÓÔÕÖØÙÚÛÜÝÞĆĈĊČĨĪĬĴŌŎŐŚŜŞŠŨŪŬŮŰŲŴŶŸŹŻŽΚΟΠΦΧΨЃЄЅЇЉЊЌЎЏ"
    u"ВГДЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
const Set kTwinSmalls =
    u"copsuvwxyzçìíîïòóôõöøùúûüýþćĉċčĩīĭĵōŏőśŝşšũūŭůűųŵŷÿźżžκοπφχψѓєѕїљњќўџ"
    u"вгджзийклмнопрстуфхцчшщъыьэюя";

// Cyrillic letters whose dot or mark stands above them (detached-mark class 5).
const Set kCyrillicMarked = u"ЀЁЃЇЌЍЎЙѐёѓіїјќѝўй";

// Windows code page 1252 above 0x7F (0 = no character).
const uint16_t kCp1252High[32] = {8364, 0,    8218, 402,  8222, 8230, 8224, 8225,
                                  710,  8240, 352,  8249, 338,  0,    381,  0,
                                  0,    8216, 8217, 8220, 8221, 8226, 8211, 8212,
                                  732,  8482, 353,  8250, 339,  0,    382,  376};

struct Props {
  int type = U_UNASSIGNED;
  int base = 0;         // base letter, 0 none
  bool above = false;   // a mark above among the decomposition's marks
  bool below = false;   // a mark below
  bool tonos = false;   // the acute of the Greek tonos
  bool dialytika = false;
};

bool is_upper_type(int t) { return t == U_UPPERCASE_LETTER || t == U_TITLECASE_LETTER; }
bool is_cased_letter(int t) { return is_upper_type(t) || t == U_LOWERCASE_LETTER; }
bool is_mark_type(int t) {
  return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
}
bool is_letter_type(int t) { return t >= U_UPPERCASE_LETTER && t <= U_OTHER_LETTER; }

int block_of(int c) { return c < 880 ? 0 : c < 1024 ? 1 : 2; }

class Builder {
 public:
  explicit Builder(DecisionTables &t) : t_(t) {}

  bool run(std::string &error) {
    UErrorCode status = U_ZERO_ERROR;
    nfd_ = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status) || nfd_ == nullptr) {
      error = "the canonical decomposition data of ICU cannot be had";
      return false;
    }
    for (int c = 0; c < kCodes; ++c) props_[c] = properties(c);
    fixed_lists();
    for (int c = 0; c < kCodes; ++c) case_maps(c);
    for (int c = 0; c < kCodes; ++c) t_.codes[c].base = static_cast<uint16_t>(props_[c].base);
    for (int c = 0; c < kCodes; ++c) {
      CodeEntry &e = t_.codes[c];
      e.attr = attribute(c);
      e.form = form_class(c);
      e.mark = mark_class(c);
      classes(c, e.top, e.bottom);
    }
    internal_codes();
    twins();
    code_page();
    return true;
  }

 private:
  Props properties(int c) {
    Props p;
    p.type = u_charType(c);
    UChar in[1] = {static_cast<UChar>(c)};
    UChar out[16];
    UErrorCode status = U_ZERO_ERROR;
    const int n = unorm2_normalize(nfd_, in, 1, out, 16, &status);
    if (U_FAILURE(status) || n < 2) return p;
    const int first = out[0];
    if (first >= kCodes || !is_letter_type(u_charType(first))) return p;
    for (int i = 1; i < n; ++i) {
      const int ccc = u_getCombiningClass(out[i]);
      if (ccc == 0) return p;  // something other than a combining mark follows
      if (ccc == 230 || ccc == 232 || ccc == 234 || ccc == 214 || ccc == 216) p.above = true;
      if (ccc == 202 || ccc == 220 || ccc == 218 || ccc == 222 || ccc == 233) p.below = true;
      if (out[i] == 0x301) p.tonos = true;
      if (out[i] == 0x308) p.dialytika = true;
    }
    p.base = first;
    // The cedilla of ģ is drawn above the letter.
    if (c == 0x123) {
      p.above = true;
      p.below = false;
    }
    return p;
  }

  void fixed_lists() {
    const uint16_t a[32] = {1, 15, 255, 102, 70, 128, 26, 51, 8, 1, 60, 5, 64, 5, 1, 0,
                            5, 5,  4,   0,   1,  2,   2,  64, 128, 0, 5, 1, 6, 2047, 0, 0};
    const uint16_t b[32] = {2,  1,  0, 0, 4,  7,  15, 0, 0,   0,  96, 0,   0,  4,  6, 1,
                            10, 8,  6, 4, 20, 64, 2,  8, 128, 32, 1,  100, 40, 32, 0, 0};
    std::memcpy(t_.param_a, a, sizeof a);
    std::memcpy(t_.param_b, b, sizeof b);

    static const char *const kLanguageCodes[139] = {
        "nop", "eng", "grm", "frn", "spn", "itl", "brt", "swd", "dan", "nrw", "dut", "prt",
        "brz", "gal", "nop", "ice", "nop", "grk", "cze", "hun", "pol", "rom", "slk", "cro",
        "ser", "sln", "nop", "nop", "lux", "fin", "trk", "ltn", "rus", "bye", "ukr", "mac",
        "bul", "nop", "est", "lit", "lav", "afr", "alb", "cat", "iri", "sco", "bas", "bre",
        "cor", "fri", "nyn", "ind", "mal", "swa", "tag", "nop", "nop", "nop", "nop", "que",
        "aym", "far", "fru", "grn", "nop", "hai", "rhe", "sar", "kur", "ceb", "nop", "nop",
        "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop",
        "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop",
        "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "nop", "bem", "cha", "esp",
        "fij", "gan", "han", "ido", "int", "kic", "kan", "mlg", "mat", "mao", "may", "min",
        "nah", "nya", "roi", "run", "sam", "sho", "som", "sot", "sun", "tah", "ton", "tsw",
        "wel", "wol", "xho", "zap", "zul", "ccc", "occ"};
    for (int i = 0; i < 139; ++i) std::memcpy(t_.lang_codes[i], kLanguageCodes[i], 3);

    static const struct {
      const char *code;
      uint16_t group;
    } kGroups[] = {{"eng", 1},  {"grm", 2},  {"frn", 3},  {"spn", 4},  {"itl", 5},  {"brt", 6},
                   {"swd", 7},  {"dan", 8},  {"nrw", 9},  {"dut", 10}, {"prt", 11}, {"brz", 12},
                   {"nyn", 15}, {"fin", 16}, {"cat", 17}, {"rus", 18}, {"ukr", 19}, {"bul", 20},
                   {"ser", 21}, {"cze", 22}, {"pol", 23}, {"rom", 24}, {"grk", 25}};
    for (const auto &g : kGroups)
      for (int i = 0; i < 139; ++i)
        if (std::memcmp(t_.lang_codes[i], g.code, 3) == 0) t_.groups[i] = g.group;

    const auto str = [](std::u16string_view s) { return std::vector<uint16_t>(s.begin(), s.end()); };
    const std::pair<Set, Set> kRules[] = {{u"m", u"rn"}, {u"s", u"5"}, {u"e", u"c"}, {u"c", u"e"},
                                          {u"a", u"o"},  {u"D", u"o"}, {u"rn", u"m"}};
    for (const auto &r : kRules) t_.rules.push_back(Rule{2, str(r.first), str(r.second), {}});

    const struct {
      char16_t source;
      uint8_t priority;
      Set members;
    } kConfusions[] = {
        {u'!', 3, u"\u0001Il"}, {u'\'', 2, u"."}, {u',', 2, u"."},   {u'-', 2, u"."},
        {u'.', 2, u"-,'"},      {u'6', 1, u"ó"},  {u'8', 1, u"B"},   {u'B', 1, u"E"},
        {u'E', 1, u"B"},        {u'F', 1, u"Pp"}, {u'J', 1, u"1"},   {u'P', 1, u"F"},
        {u'S', 1, u"ß"},        {u'Y', 1, u"¥"},  {u'b', 1, u"h"},   {u'f', 2, u"r"},
        {u'h', 1, u"b"},        {u'j', 1, u"1"},  {u'l', 1, u"/"},   {u'r', 2, u"f"},
        {u's', 1, u"ß"},        {u'v', 3, u"yY"}, {u'y', 3, u"vV¥"}, {u'|', 1, u"yY"},
        {u'¥', 1, u"Yy"},       {u'à', 0, u"åáâã"}, {u'á', 0, u"àåâã"}, {u'â', 0, u"àáåã"},
        {u'ã', 0, u"àáâå"},     {u'ä', 0, u"àáâã"}, {u'å', 0, u"àáâã"}, {u'æ', 0, u""},
        {u'ç', 0, u""},         {u'è', 0, u"éê"},   {u'é', 0, u"ëê"},   {u'ê', 0, u"éë"},
        {u'ë', 0, u"éê"},       {u'ò', 0, u"øóôõ"}, {u'ó', 0, u"òøôõ6"}, {u'ô', 0, u"òóøõ"},
        {u'õ', 0, u"òóôø"},     {u'ö', 0, u"òóôõ"}, {u'ø', 0, u"òóôõ"}, {u'ù', 0, u"úû"},
        {u'ú', 0, u"üû"},       {u'û', 0, u"úü"},   {u'ü', 0, u"úû"},   {u'ų', 0, u""},
    };
    for (const auto &g : kConfusions) t_.confusions.push_back({g.source, g.priority, str(g.members)});
    std::sort(t_.confusions.begin(), t_.confusions.end(),
              [](const ConfusionGroup &x, const ConfusionGroup &y) { return x.source < y.source; });

    const struct {
      char16_t code;
      uint8_t kind;
      Set members;
    } kVariantGroups[] = {
        {1, 1, u"IΙІlı1"}, {2, 2, u"g9"},      {u'O', 2, u"O0"},   {u'n', 2, u"nп"},
        {u'o', 2, u"o0"},  {u'°', 2, u"o0°"},  {u'Ζ', 0, u"2"},    {u'Ο', 2, u"Ο0"},
        {u'ο', 2, u"ο0"},  {u'О', 2, u"О0"},   {u'о', 2, u"о0"},   {u'П', 2, u"Пn"},
        {u'п', 2, u"пn"},  {u'ъ', 0, u"ь"},    {u'ї', 2, u"їЇ"},
    };
    for (const auto &g : kVariantGroups) t_.variants.push_back({g.code, g.kind, str(g.members)});
    std::sort(t_.variants.begin(), t_.variants.end(),
              [](const VariantGroup &x, const VariantGroup &y) { return x.code < y.code; });
  }

  void case_maps(int c) {
    CodeEntry &e = t_.codes[c];
    e.lower = e.upper = static_cast<uint16_t>(c);
    if (c < 32 || is_greek_variant(c)) return;
    const int lo = u_tolower(c), up = u_toupper(c);
    if (lo < kCodes && block_of(lo) == block_of(c)) e.lower = static_cast<uint16_t>(lo);
    if (up < kCodes && block_of(up) == block_of(c)) e.upper = static_cast<uint16_t>(up);
    if (c == 305) e.upper = 304;
  }

  static bool is_greek_variant(int c) {
    for (const auto &v : kGreekVariants)
      if (v[0] == c) return true;
    return false;
  }

  bool printable(int c) const {
    const int t = props_[c].type;
    if (c == 173) return true;
    return !(t == U_UNASSIGNED || t == U_CONTROL_CHAR || t == U_FORMAT_CHAR || is_mark_type(t) ||
             t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR || t == U_PRIVATE_USE_CHAR ||
             t == U_SURROGATE);
  }

  uint16_t attribute(int c) const {
    const int t = props_[c].type;
    if (!printable(c)) return 0;
    if (t == U_DECIMAL_DIGIT_NUMBER) return 0x20;
    if (in(kPunctuation, c)) return 0x02;
    if (!is_cased_letter(t)) return 0x01;
    uint16_t a = t == U_LOWERCASE_LETTER ? 0x04 : 0x08;
    if (in(kNeitherVowelNorConsonant, c)) return a;
    const int base = props_[c].base != 0 ? props_[c].base : c;
    int folded = u_tolower(base);
    if (base == 304) folded = 105;
    return static_cast<uint16_t>(a | (in(kVowels, folded) ? 0x80 : 0x40));
  }

  // Class of a code by the member lists and the letters without a base (rules of note 2).
  uint16_t plain_class(int c) const {
    if (c == 12) return 0x0002;
    if (in(kFullSign, c)) return 0x0002;
    if (in(kMiddleSign, c)) return 0x0004;
    if (in(kCapHeight, c)) return 0x0008;
    if (in(kXHeight, c)) return 0x0010;
    if (in(kSizeOnly, c)) return 0x0020;
    if (in(kAscenderForm, c)) return 0x0040;
    if (in(kCapBelow, c)) return 0x0080;
    if (in(kDescenderForm, c)) return 0x0100;
    if (in(kHeights, c)) return 0x0200;
    if (c == '"') return 0x0400;
    if (c == '.') return 0x0800;
    const int t = props_[c].type;
    if (!is_cased_letter(t)) return 0;
    if (c == 't' || c == 0x167) return 0;  // t (and t with stroke): its own height, no class
    if (c < 880) {
      if (in(kLatinAscender, c)) return 0x0040;
      if (in(kLatinCapBelow, c)) return 0x0080;
      if (in(kLatinDescender, c)) return 0x0100;
      if (in(kLatinXHeight, c)) return 0x0010;
    } else if (c < 1024) {
      const bool upper = is_upper_type(t);
      const int small = upper ? u_tolower(c) : c;
      if (in(kGreekSameShape, c)) return 0x0020;
      if (in(kGreekXHeight, small)) return upper ? 0x0008 : 0x0010;
      if (in(kGreekAscender, small)) return 0x0040;
      if (in(kGreekDescender, small)) return upper ? 0x0080 : 0x0100;
    } else if (c < 1120) {
      if (in(kCyrillicTwins, c)) return 0x0020;
      if (in(u"Рр", c)) return 0x0200;
      if (in(u"УЂЈ", c)) return 0x0080;
      if (in(u"уђј", c)) return 0x0100;
      if (in(u"АЕ", c)) return 0x0008;
      if (in(u"ае", c)) return 0x0010;
      if (in(u"БбІіЋћ", c)) return 0x0040;
    }
    return is_upper_type(t) ? 0x0008 : 0x0010;
  }

  uint16_t form_class(int c) const {
    const Props &p = props_[c];
    const bool listed = in(kFullSign, c) || in(kMiddleSign, c) || in(kCapHeight, c) ||
                        in(kXHeight, c) || in(kSizeOnly, c) || in(kAscenderForm, c) ||
                        in(kCapBelow, c) || in(kDescenderForm, c) || in(kHeights, c) || c == '"' ||
                        c == '.';
    if (listed) return static_cast<uint16_t>(plain_class(c) | (p.base != 0 ? 0x1000 : 0));
    if (p.base == 0) return plain_class(c);
    // An accented letter: by its base letter's class and where the mark sits.
    const uint16_t bc = plain_class(p.base);
    uint16_t v;
    if (bc == 0x0020 || bc == 0x0080 || bc == 0x0100) {
      v = bc;
    } else if (p.above) {
      const bool tall = is_upper_type(props_[p.base].type) || in(kTallBaseForAccent, p.base);
      v = tall ? 0x0001 : 0x0040;
    } else {
      v = bc;
    }
    return static_cast<uint16_t>(v | 0x1000);
  }

  uint8_t mark_class(int c) const {
    if (c == ',' || c == '\'' || c == '.') return 2;
    if (in(kCyrillicMarked, c)) return 5;
    const Props &p = props_[c];
    if (c >= 1024 && c < 1120 && is_letter_type(p.type)) return 4;
    if (c == 'i' || c == 'j' || c == 304 || c == 0x123) return 1;
    if (c < 1024 && is_letter_type(p.type) && p.base != 0) {
      // a mark of combining class 230 in the decomposition
      UChar in16[1] = {static_cast<UChar>(c)};
      UChar out[16];
      UErrorCode status = U_ZERO_ERROR;
      const int n = unorm2_normalize(nfd_, in16, 1, out, 16, &status);
      for (int i = 1; U_SUCCESS(status) && i < n; ++i)
        if (u_getCombiningClass(out[i]) == 230) return 1;
    }
    return 0;
  }

  // Top and bottom classes of a cased letter without a base letter.
  void plain_letter_classes(int c, uint8_t &top, uint8_t &bottom) const {
    const int t = props_[c].type;
    bottom = 4;
    if (is_upper_type(t)) {
      top = 3;
      if (in(kTailCapital, c)) bottom = 3;
      return;
    }
    top = 5;
    if (in(kLatinTallSmall, c) || in(kGreekTallSmall, c) || in(kCyrillicTallSmall, c)) top = 3;
    if (in(kTSmall, c)) top = 4;
    if (in(kDescenderSmall, c)) bottom = 2;
    if (in(kTailSmall, c)) bottom = 3;
  }

  void classes(int c, uint8_t &top, uint8_t &bottom) const {
    top = bottom = 255;
    const Props &p = props_[c];
    if (!printable(c)) return;
    for (const SignClasses &s : kSigns)
      if (s.code == c) {
        top = s.top;
        bottom = s.bottom;
        return;
      }
    if (p.type == U_DECIMAL_DIGIT_NUMBER) {
      top = 3;
      bottom = 4;
      return;
    }
    if (c >= 688 && c < 768) {
      spacing_mark_classes(c, top, bottom);
      return;
    }
    if (!is_cased_letter(p.type)) {
      // other letters (Lo, Lm) and signs without a measurement: the frame of a capital
      top = 3;
      bottom = 4;
      return;
    }
    if (p.base == 0) {
      plain_letter_classes(c, top, bottom);
      return;
    }
    uint8_t base_top, base_bottom;
    plain_letter_classes(p.base, base_top, base_bottom);
    if (is_upper_type(p.type)) {
      top = 3;
      if (p.above && !in(kCaronAsApostrophe, c) && !(c >= 880 && c < 1024 && p.tonos && !p.dialytika))
        top = 0;
      bottom = p.below ? 3 : base_bottom;
      return;
    }
    if (p.above) {
      top = in(kTallBaseForAccent, p.base) && !in(kCaronAsApostrophe, c) ? 0 : 3;
    } else {
      top = base_top;
    }
    bottom = base_bottom;
    if (p.below && base_bottom == 4) bottom = 3;
  }

  // Spacing modifier letters and marks (688-767): raised, lowered, apostrophe-like or colon-like
  // by their Unicode names.
  void spacing_mark_classes(int c, uint8_t &top, uint8_t &bottom) const {
    char name[128] = {};
    UErrorCode status = U_ZERO_ERROR;
    u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    const std::string_view n(name);
    top = 2;
    bottom = 12;
    if (n.find("LOW") != std::string_view::npos || n.find("OGONEK") != std::string_view::npos) {
      top = 12;
      bottom = 1;
    } else if (n.find("COLON") != std::string_view::npos) {
      top = 6;
      bottom = 4;
    } else if (n.find("PRIME") != std::string_view::npos ||
               n.find("APOSTROPHE") != std::string_view::npos ||
               n.find("COMMA") != std::string_view::npos) {
      top = 2;
      bottom = 10;
    }
  }

  void internal_codes() {
    for (const InternalCode &ic : kInternal) {
      CodeEntry &e = t_.codes[ic.code];
      e = CodeEntry{};
      e.lower = e.upper = static_cast<uint16_t>(ic.code);
      e.attr = ic.attr;
      e.form = ic.form;
      e.top = ic.top;
      e.bottom = ic.bottom;
      e.mark = ic.mark;
    }
    for (const auto &v : kGreekVariants) {
      CodeEntry e = t_.codes[v[1]];
      e.lower = e.upper = static_cast<uint16_t>(v[0]);
      e.twin = 0;
      t_.codes[v[0]] = e;
    }
    // The bullet sign (note 4).
    CodeEntry &bullet = t_.codes[kBulletCode];
    bullet = CodeEntry{};
    bullet.lower = bullet.upper = kBulletCode;
    bullet.attr = 0x01;
    bullet.form = 0x0004;
    bullet.top = 6;
    bullet.bottom = 6;
    bullet.byte = 0x95;
    // 27 joins a hyphenated word with the next line and 31 is the reject: no tables.
    t_.codes[27] = CodeEntry{};
    t_.codes[27].lower = t_.codes[27].upper = 27;
    t_.codes[31] = CodeEntry{};
    t_.codes[31].lower = t_.codes[31].upper = 31;
  }

  void twins() {
    for (size_t i = 0; i < kTwinCapitals.size(); ++i) {
      t_.codes[kTwinCapitals[i]].twin = kTwinSmalls[i];
      t_.codes[kTwinSmalls[i]].twin = kTwinCapitals[i];
    }
    t_.codes[static_cast<unsigned char>(',')].twin = '\'';
    t_.codes[static_cast<unsigned char>('\'')].twin = ',';
    t_.codes[static_cast<unsigned char>('l')].twin = 305;
    t_.codes[static_cast<unsigned char>('I')].twin = 305;
    t_.codes[static_cast<unsigned char>('.')].twin = '\'';
    t_.codes[176].twin = 'o';
    t_.codes[static_cast<unsigned char>('3')].twin = 1079;
    t_.codes[305].twin = 'I';
  }

  void code_page() {
    for (int b = 0; b < 256; ++b) {
      const int code = b < 0x80 || b >= 0xA0 ? b : kCp1252High[b - 0x80];
      t_.code_of_byte[b] = static_cast<uint16_t>(code);
      if (code != 0 && code < kCodes) t_.codes[code].byte = static_cast<uint8_t>(b);
    }
    t_.codes[12].byte = 0x80;  // the internal euro
  }

  DecisionTables &t_;
  const UNormalizer2 *nfd_ = nullptr;
  Props props_[kCodes];
};

void put16(std::vector<uint8_t> &out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v >> 8);
  out[at + 1] = static_cast<uint8_t>(v);
}

void put_magic(std::vector<uint8_t> &out, size_t at, uint8_t last) {
  const uint8_t m[4] = {0x5A, 0x7D, 0xE0, last};
  std::memcpy(&out[at], m, 4);
}

}  // namespace

bool decision_tables_make(DecisionTables &t, std::string &error) {
  t = DecisionTables{};
  return Builder(t).run(error);
}

std::vector<uint8_t> decision_blob(const DecisionTables &t) {
  // Block 3 first, so that the indexes of block 2 are known.
  std::vector<uint16_t> block3{0};
  uint16_t confusion_index[kCodes] = {};
  uint16_t variant_index[kCodes] = {};
  for (const ConfusionGroup &g : t.confusions) {
    const size_t m = g.members.size();
    confusion_index[g.source] = static_cast<uint16_t>(block3.size());
    block3.push_back(static_cast<uint16_t>(g.priority << 8 | m));
    for (size_t j = 0; j < m; ++j) block3.push_back(static_cast<uint16_t>(m + 2 + j));
    block3.push_back(0);
    block3.insert(block3.end(), g.members.begin(), g.members.end());
  }
  for (const VariantGroup &g : t.variants) {
    variant_index[g.code] = static_cast<uint16_t>(block3.size());
    block3.push_back(g.kind);
    block3.push_back(static_cast<uint16_t>(g.members.size()));
    for (int j = 0; j < 6; ++j) block3.push_back(0);
    block3.insert(block3.end(), g.members.begin(), g.members.end());
  }

  const size_t n = block3.size();
  std::vector<uint8_t> out(OFF_BLOCK3 + 2 * n + 4, 0);
  put_magic(out, OFF_MAGIC1, 0x3F);
  for (int i = 0; i < 32; ++i) {
    put16(out, OFF_PARAM_A + 2 * i, t.param_a[i]);
    put16(out, OFF_PARAM_B + 2 * i, t.param_b[i]);
  }
  for (int i = 0; i < kLanguages; ++i) {
    put16(out, OFF_GROUPS + 2 * i, t.groups[i]);
    std::memcpy(&out[OFF_LANG_CODES + 4 * i], t.lang_codes[i], 3);
  }
  for (int c = 0; c < kCodes; ++c) {
    const CodeEntry &e = t.codes[c];
    put16(out, OFF_FORM + 2 * c, e.form);
    put16(out, OFF_LOWER + 2 * c, e.lower);
    put16(out, OFF_UPPER + 2 * c, e.upper);
    put16(out, OFF_ATTR + 2 * c, e.attr);
    out[OFF_BYTE_OF_CODE + c] = e.byte;
    out[OFF_TOP + c] = e.top;
    out[OFF_BOTTOM + c] = e.bottom;
    put16(out, OFF_TWIN + 2 * c, e.twin);
    put16(out, OFF_BASE + 2 * c, e.base);
    out[OFF_MARK + c] = e.mark;
    put16(out, OFF_CONFUSION_INDEX + 2 * c, confusion_index[c]);
    put16(out, OFF_VARIANT_INDEX + 2 * c, variant_index[c]);
  }
  put_magic(out, OFF_MAGIC2, 0x3F);
  for (int b = 0; b < 256; ++b) put16(out, OFF_CODE_OF_BYTE + 2 * b, t.code_of_byte[b]);
  put_magic(out, OFF_MAGIC3, 0x3F);
  put_magic(out, OFF_MAGIC4, 0x4F);

  // Rule record: count twice, one kind word per rule, three string tables of 10 rows x 6 words.
  const size_t r = std::min<size_t>(t.rules.size(), 10);
  put16(out, OFF_RULES, static_cast<uint16_t>(r));
  put16(out, OFF_RULES + 2, static_cast<uint16_t>(r));
  for (size_t i = 0; i < r; ++i) {
    const Rule &rule = t.rules[i];
    put16(out, OFF_RULES + 4 + 2 * i, rule.kind);
    const std::vector<uint16_t> *strings[3] = {&rule.source, &rule.first, &rule.second};
    for (int s = 0; s < 3; ++s)
      for (size_t k = 0; k < strings[s]->size() && k < 6; ++k)
        put16(out, OFF_RULES + 24 + 120 * s + 12 * i + 2 * k, (*strings[s])[k]);
  }

  put16(out, OFF_BLOCK3_COUNT, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) put16(out, OFF_BLOCK3 + 2 * i, block3[i]);
  put_magic(out, OFF_BLOCK3 + 2 * n, 0x4F);
  return out;
}

}  // namespace decision
