/*
 * gen_chset.cpp: writes the allowed characters of every recognition language (the program's
 * resources of type "chset", numbered by the language).
 *
 *   gen_chset --tables DIR --out DIR
 *     reads the program's code tables ucod2*.cvt from the first folder and writes one file
 *     "<language>.chset" per language into the second, with "chsets.list" naming them
 *     ("<language>|<file>" per line) for the program's resource embedding
 *
 * A set is the bytes of the language's code page that its recognition may answer, ascending and
 * without repeats, then a terminating 0. Codes go to bytes through the code table the program
 * loads for the language, so that chset_to_codes gives them back exactly.
 *
 * Notes
 *  1. Every set has the base: the printable ASCII bytes 0x21 to 0x7E (the pure Greek and
 *     Cyrillic languages 17, 24 and 32 to 36 without the ASCII letters: their Latin-mixed twins
 *     70 to 76 have them), the euro byte (0x80, 0x88 on code page 1251), the bullet byte 0x95
 *     (the bullet on every one of the code pages; the engine writes a period's cell of a bullet's
 *     size with its code) and the non-letters among the bytes 0xA1 to 0xBF (punctuation, symbols
 *     and number signs such as the superscripts).
 *  2. The letters are ICU's standard exemplar set of the language's locale with the simple upper
 *     and lower case of each; Latin script languages add the auxiliary set (letters of loan
 *     words), the Latin-mixed twins English's standard set. A sequence of a set (Czech "ch",
 *     Tagalog "ng") gives its letters; a single sign of a set (Catalan ·) is taken like a letter.
 *     On code page 1250 the comma-below letters of Romanian become the cedilla letters, which are
 *     the only ones that page has.
 *  3. Languages whose locale ICU has no exemplars of its own for, and the two without a locale,
 *     take every letter of the code page as it stands instead. The list is explicit: a language
 *     listed with a locale for which ICU has no data stops the run, so that an ICU without a
 *     locale's data never quietly yields a set of ASCII letters.
 *  4. The numeric sets 26 and 27 hold digits, + - . , / : ( ) % $ # * = and the euro.
 *  5. A code without a byte in the code page (Ukrainian ґ, the modifier apostrophe ʼ, the Latin
 *     Extended letters of an auxiliary set) is dropped; each language's dropped codes are printed
 *     on one line.
 */
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/ulocdata.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kCodes = 1280;
constexpr int kTableBytes = 1792;
constexpr int kBulletByte = 0x95;  // note 1

enum class Kind {
  Latin,      // standard and auxiliary exemplars
  NonLatin,   // Greek or Cyrillic: standard exemplars, no ASCII letters
  Twin,       // a Greek or Cyrillic language mixed with English: standard exemplars of both
  CodePage,   // no locale data: every letter of the code page
  Numeric     // digits and number signs
};

struct Language {
  int number;
  const char *locale;  // nullptr for CodePage and Numeric
  Kind kind;
};

const Language kLanguages[] = {
    {1, "en", Kind::Latin},     {2, "de", Kind::Latin},     {3, "fr", Kind::Latin},
    {4, "es", Kind::Latin},     {5, "it", Kind::Latin},     {6, "en_GB", Kind::Latin},
    {7, "sv", Kind::Latin},     {8, "da", Kind::Latin},     {9, "nb", Kind::Latin},
    {10, "nl", Kind::Latin},    {11, "pt_PT", Kind::Latin}, {12, "pt_BR", Kind::Latin},
    {13, "gl", Kind::Latin},    {15, "is", Kind::Latin},    {17, "el", Kind::NonLatin},
    {18, "cs", Kind::Latin},    {19, "hu", Kind::Latin},    {20, "pl", Kind::Latin},
    {21, "ro", Kind::Latin},    {22, "sk", Kind::Latin},    {23, "hr", Kind::Latin},
    {24, "sr", Kind::NonLatin}, {25, "sl", Kind::Latin},    {26, nullptr, Kind::Numeric},
    {27, nullptr, Kind::Numeric}, {28, "lb", Kind::Latin},  {29, "fi", Kind::Latin},
    {30, "tr", Kind::Latin},    {32, "ru", Kind::NonLatin}, {33, "be", Kind::NonLatin},
    {34, "uk", Kind::NonLatin}, {35, "mk", Kind::NonLatin}, {36, "bg", Kind::NonLatin},
    {38, "et", Kind::Latin},    {39, "lt", Kind::Latin},    {40, "lv", Kind::Latin},
    {41, "af", Kind::Latin},    {42, "sq", Kind::Latin},    {43, "ca", Kind::Latin},
    {44, "ga", Kind::Latin},    {45, "gd", Kind::Latin},    {46, "eu", Kind::Latin},
    {47, "br", Kind::Latin},    {48, nullptr, Kind::CodePage}, {49, "fy", Kind::Latin},
    {50, "nn", Kind::Latin},    {51, "id", Kind::Latin},    {52, "ms", Kind::Latin},
    {53, "sw", Kind::Latin},    {54, "fil", Kind::Latin},   {59, "qu", Kind::Latin},
    {60, nullptr, Kind::CodePage}, {61, "fo", Kind::Latin}, {62, "fur", Kind::Latin},
    {63, "kl", Kind::Latin},    {65, nullptr, Kind::CodePage}, {66, "rm", Kind::Latin},
    {67, "sc", Kind::Latin},    {68, "ku", Kind::Latin},    {69, "ceb", Kind::Latin},
    {70, "ru", Kind::Twin},     {71, "uk", Kind::Twin},     {72, "bg", Kind::Twin},
    {73, "be", Kind::Twin},     {74, "mk", Kind::Twin},     {75, "sr", Kind::Twin},
    {76, "el", Kind::Twin},     {105, "bem", Kind::Latin},  {106, nullptr, Kind::CodePage},
    {110, nullptr, Kind::CodePage}, {111, nullptr, Kind::CodePage}, {112, "ia", Kind::Latin},
    {113, nullptr, Kind::CodePage}, {114, "rw", Kind::Latin}, {115, "mg", Kind::Latin},
    {117, "mi", Kind::Latin},   {118, nullptr, Kind::CodePage}, {119, nullptr, Kind::CodePage},
    {120, nullptr, Kind::CodePage}, {121, nullptr, Kind::CodePage}, {123, "rn", Kind::Latin},
    {124, nullptr, Kind::CodePage}, {125, "sn", Kind::Latin}, {126, "so", Kind::Latin},
    {128, "su", Kind::Latin},   {129, nullptr, Kind::CodePage}, {130, "to", Kind::Latin},
    {133, "wo", Kind::Latin},   {134, "xh", Kind::Latin},   {135, nullptr, Kind::CodePage},
};

// The code page of a language, as the program chooses its code table.
int code_page(int language) {
  if (language == 17 || language == 76) return 1253;
  if ((language >= 18 && language <= 23) || language == 25) return 1250;
  if (language == 24 || (language >= 32 && language <= 36) || (language >= 70 && language <= 75)) return 1251;
  if (language == 30 || language == 68) return 1254;
  if (language >= 38 && language <= 40) return 1257;
  return 1252;
}

const char *table_file(int page) {
  switch (page) {
    case 1250: return "ucod2eas.cvt";
    case 1251: return "ucod2cyr.cvt";
    case 1253: return "ucod2grk.cvt";
    case 1254: return "ucod2trk.cvt";
    case 1257: return "ucod2bal.cvt";
    default: return "ucod2lat.cvt";
  }
}

struct CodeTable {
  unsigned char bytes[kTableBytes];
  int byte_of(UChar32 c) const { return (c > 0 && c < kCodes) ? bytes[c] : 0; }
  int code_of(int b) const { return bytes[kCodes + 2 * b] << 8 | bytes[kCodes + 2 * b + 1]; }
};

bool is_letter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }

std::string utf8(UChar32 c) {
  char out[8];
  int32_t n = 0;
  UErrorCode status = U_ZERO_ERROR;
  UChar units[2];
  int32_t length = 0;
  U16_APPEND_UNSAFE(units, length, c);
  u_strToUTF8(out, sizeof out, &n, units, length, &status);
  return U_SUCCESS(status) ? std::string(out, static_cast<size_t>(n)) : std::string("?");
}

// Adds the letters of an exemplar set (its single code points and the letters of its sequences).
bool add_exemplars(const char *locale, ULocaleDataExemplarSetType type, std::set<UChar32> &letters,
                   std::string &error) {
  UErrorCode status = U_ZERO_ERROR;
  ULocaleData *data = ulocdata_open(locale, &status);
  if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) {
    error = std::string("ICU has no data for the locale ") + locale;
    if (data != nullptr) ulocdata_close(data);
    return false;
  }
  status = U_ZERO_ERROR;
  USet *set = ulocdata_getExemplarSet(data, nullptr, 0, type, &status);
  ulocdata_close(data);
  if (U_FAILURE(status) || set == nullptr) {
    // A locale without an auxiliary set (Kinyarwanda, Rundi) answers root's empty one.
    if (set != nullptr) uset_close(set);
    if (type == ULOCDATA_ES_AUXILIARY) return true;
    error = std::string("no exemplar set for the locale ") + locale + ": " + u_errorName(status);
    return false;
  }
  status = U_ZERO_ERROR;
  const UNormalizer2 *nfc = unorm2_getNFCInstance(&status);
  const int32_t items = uset_getItemCount(set);
  for (int32_t i = 0; i < items && U_SUCCESS(status); ++i) {
    UChar32 start = 0, end = 0;
    UChar sequence[64];
    int32_t length = uset_getItem(set, i, &start, &end, sequence, 64, &status);
    if (length == 0) {
      for (UChar32 c = start; c <= end; ++c) letters.insert(c);
      continue;
    }
    UChar composed[64];
    int32_t n = unorm2_normalize(nfc, sequence, length, composed, 64, &status);
    for (int32_t at = 0; U_SUCCESS(status) && at < n;) {
      UChar32 c;
      U16_NEXT(composed, at, n, c);
      if (is_letter(c)) letters.insert(c);
    }
  }
  uset_close(set);
  if (U_FAILURE(status)) {
    error = std::string("cannot read the exemplar set of ") + locale + ": " + u_errorName(status);
    return false;
  }
  return true;
}

bool read_table(const std::string &path, CodeTable &table, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the code table " + path;
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != static_cast<size_t>(kTableBytes)) {
    error = "the code table " + path + " is not 1,792 bytes long";
    return false;
  }
  std::memcpy(table.bytes, bytes.data(), kTableBytes);
  return true;
}

// The set of one language as bytes, ascending; the dropped codes go to `dropped`.
bool make_set(const Language &language, const CodeTable &table, std::set<int> &bytes,
              std::vector<UChar32> &dropped, std::string &error) {
  const int page = code_page(language.number);
  const int euro = page == 1251 ? 0x88 : 0x80;
  if (language.kind == Kind::Numeric) {
    for (const char *p = "0123456789+-.,/:()%$#*="; *p != '\0'; ++p) bytes.insert(static_cast<unsigned char>(*p));
    bytes.insert(euro);
    return true;
  }
  for (int b = 0x21; b <= 0x7E; ++b) {
    const bool ascii_letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (!(ascii_letter && language.kind == Kind::NonLatin)) bytes.insert(b);
  }
  bytes.insert(euro);
  bytes.insert(kBulletByte);
  for (int b = 0xA1; b <= 0xBF; ++b) {
    const int code = table.code_of(b);
    if (b != 0xAD && code != 0 && !is_letter(code) && (U_GET_GC_MASK(code) & U_GC_M_MASK) == 0) bytes.insert(b);
  }

  std::set<UChar32> letters;
  switch (language.kind) {
    case Kind::Latin:
      if (!add_exemplars(language.locale, ULOCDATA_ES_STANDARD, letters, error) ||
          !add_exemplars(language.locale, ULOCDATA_ES_AUXILIARY, letters, error))
        return false;
      break;
    case Kind::NonLatin:
      if (!add_exemplars(language.locale, ULOCDATA_ES_STANDARD, letters, error)) return false;
      break;
    case Kind::Twin:
      if (!add_exemplars(language.locale, ULOCDATA_ES_STANDARD, letters, error) ||
          !add_exemplars("en", ULOCDATA_ES_STANDARD, letters, error))
        return false;
      break;
    case Kind::CodePage:
      // Every letter of the page, as it stands: its case partners are letters of the page too,
      // or none (µ has Greek Μ).
      for (int b = 0x21; b <= 0xFF; ++b)
        if (b != 0xAD && table.code_of(b) != 0 && is_letter(table.code_of(b))) bytes.insert(b);
      return true;
    case Kind::Numeric:
      break;
  }
  std::set<UChar32> cased;
  for (UChar32 c : letters) {
    if (page == 1250 && c >= 0x218 && c <= 0x21B) c = c == 0x218 ? 0x15E : c == 0x219 ? 0x15F : c == 0x21A ? 0x162 : 0x163;
    cased.insert(c);
    cased.insert(u_tolower(c));
    cased.insert(u_toupper(c));
  }
  for (UChar32 c : cased) {
    const int b = table.byte_of(c);
    if (b != 0 && table.code_of(b) == c) bytes.insert(b);
    else dropped.push_back(c);
  }
  return true;
}

bool write_file(const std::filesystem::path &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  return static_cast<bool>(out);
}

int run(const std::string &tables, const std::string &folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "gen_chset: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  std::string list;
  for (const Language &language : kLanguages) {
    std::string error;
    CodeTable table;
    if (!read_table(tables + "/" + table_file(code_page(language.number)), table, error)) {
      std::fprintf(stderr, "gen_chset: %s\n", error.c_str());
      return 1;
    }
    std::set<int> bytes;
    std::vector<UChar32> dropped;
    if (!make_set(language, table, bytes, dropped, error)) {
      std::fprintf(stderr, "gen_chset: language %d: %s\n", language.number, error.c_str());
      return 1;
    }
    if (!dropped.empty()) {
      std::string line;
      for (UChar32 c : dropped) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " U+%04X ", static_cast<unsigned>(c));
        line += hex + utf8(c);
      }
      std::printf("gen_chset: language %d (%s, code page %d) drops codes without a byte:%s\n", language.number,
                  language.locale != nullptr ? language.locale : "-", code_page(language.number), line.c_str());
    }
    std::string content;
    for (int b : bytes) content += static_cast<char>(b);
    content += '\0';
    const std::filesystem::path path = std::filesystem::path(folder) / (std::to_string(language.number) + ".chset");
    if (!write_file(path, content)) {
      std::fprintf(stderr, "gen_chset: cannot write %s\n", path.c_str());
      return 1;
    }
    list += std::to_string(language.number) + "|" + path.string() + "\n";
  }
  const std::filesystem::path list_path = std::filesystem::path(folder) / "chsets.list";
  if (!write_file(list_path, list)) {
    std::fprintf(stderr, "gen_chset: cannot write %s\n", list_path.c_str());
    std::filesystem::remove(list_path, ec);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5 || std::strcmp(argv[1], "--tables") != 0 || std::strcmp(argv[3], "--out") != 0) {
    std::fprintf(stderr, "usage: gen_chset --tables DIR --out DIR\n");
    return 2;
  }
  const int result = run(argv[2], argv[4]);
  u_cleanup();
  return result;
}
