/*
 * ytrgen.cpp: makes the language data files "<code>.ytr" from Debian's word lists.
 *
 *   ytrgen --decision BLOB --lang CODE --source FILE [--source FILE]... --out FILE [--kept FILE]
 *          [--text FILE] [--level SIZE FILE]...
 *   ytrgen --decision BLOB --nop --out FILE
 *
 * Steps for one language (numbers of the notes below):
 *   1. words: decode (UTF-8, or the list's own character set), cut at "/", trim, NFC;
 *      typographic apostrophes and hyphens to 39 and 45; the language's own letter mappings;
 *      drop words with a code of 1,280 or more, a digit, a space, a full stop or another
 *      non-letter than 39 and 45, words that begin or end with a hyphen, words over 48 codes,
 *      and for English the possessive "'s" forms (the searches add the ending themselves)
 *   2. fold every code with the lower-case map of the decision tables (so the file agrees with
 *      the engine's folding); end mark 2 when some listed form begins with a small letter, 3
 *      when the word occurs only capitalised (the word-end check then applies); Greek words
 *      ending in the final sigma are also stored with the plain sigma
 *   3. elided forms for French, Catalan and Italian: every elided article or pronoun becomes a
 *      word ending in the apostrophe, and an entry "l'homme" whose parts are both words is
 *      stored as its two parts (the searches never cross a word end at an apostrophe)
 *   4. sections: one automaton per first code; a section over 32,765 words keeps the longest
 *      prefix of its words, in the order: words that do not split into two kept words of three
 *      codes or more (compounding languages), then shorter words, then code order
 *   5. pairs: folded letter pairs inside the kept words, counted over words, kept when two
 *      words or more hold them; value 1 + 254 ln(1 + c) / ln(1 + c max), the second value the
 *      same over words ending in the pair
 *   6. trigrams: folded letter triples inside kept words and (x, y, 0) for each word's last two
 *      letters, scored like pairs; the 32,767 commonest
 *   7. word values (--level): lists of words by how common they are, each with its size (a
 *      smaller size holds commoner words: 10 the commonest). A kept word of 8 codes or fewer,
 *      letters only, takes the value 100 - size of the smallest size listing it; the table
 *      holds kValueRecords words at most (its length is one 16-bit count of words), the
 *      commonest first, then the shorter, then code order. A word it leaves out counts as rarer
 *      than every word it holds.
 *   8. the file, then its check: every section decodes to exactly its kept words with their
 *      marks, deciphering the written bytes again; a file that fails is deleted (exit 1)
 * Several --source lists are read one after the other as one list (English reads the American and
 * the British spellings: a page may be printed in either).
 * --kept writes the kept words (UTF-8, one per line: mark, tab, word) for the engine's check;
 * --text writes the same words as a dictionary text form.
 *
 * Output is deterministic: fixed inputs and order, no clock, no random seed.
 */
#include <unicode/normalizer2.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/lexicon/section_cipher.h"
#include "engine/lexicon/section_key.h"
#include "engine/lexicon/ytr_format.h"
#include "tools/ytr/ytr_writer.h"

namespace {

using ytr::Codes;

constexpr int kCodes = 1280;
constexpr size_t kMaxWordCodes = 48;
constexpr int kOffLanguageCodes = 1156;
constexpr int kOffLower = 5764;
constexpr int kOffAttr = 10884;
constexpr int kDecisionMinSize = 30932;
// Note 7: the section's length is one 16-bit count of words, and a record takes
// YTR_VALUE_KEY + 1 words.
constexpr size_t kValueKey = YTR_VALUE_KEY;
constexpr size_t kValueRecords = 65535 / (kValueKey + 1);

struct Decision {
  uint16_t lower[kCodes];
  uint8_t attr[kCodes];
  char codes[512][4];
  bool load(const char *path, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < static_cast<size_t>(kDecisionMinSize) || b[0] != 0x5A || b[1] != 0x7D || b[2] != 0xE0 || b[3] != 0x3F) {
      error = std::string("not a decision table file: ") + path;
      return false;
    }
    for (int c = 0; c < kCodes; ++c) {
      lower[c] = static_cast<uint16_t>(b[kOffLower + 2 * c] << 8 | b[kOffLower + 2 * c + 1]);
      attr[c] = b[kOffAttr + 2 * c + 1];
      if (lower[c] == 0 || lower[c] >= kCodes) lower[c] = static_cast<uint16_t>(c);
    }
    for (int l = 0; l < 512; ++l) {
      std::memcpy(codes[l], &b[kOffLanguageCodes + 4 * l], 4);
      codes[l][3] = 0;
    }
    return true;
  }
  int number_of(const std::string &code) const {
    for (int l = 0; l < 512; ++l)
      if (code == codes[l]) return l;
    return -1;
  }
  bool letter(uint16_t c) const { return c < kCodes && (attr[c] & 0x1C) != 0; }
  bool small(uint16_t c) const { return c < kCodes && (attr[c] & 0x04) != 0; }
};

// What differs between languages.
struct Language {
  const char *code;
  const char *charset;  // the list's character set; NULL for UTF-8
  uint8_t compound;   // byte 17: compound search allowed
  uint8_t cyrillic;   // byte 20
  uint8_t greek;      // byte 21
  const char *elision;  // "frn", "itl", "cat" or nullptr
  bool english;         // drop the possessive forms; the apostrophe section
  int link_type;        // linking letters for the split test of the trimming order (0 none)
};

const Language kLanguages[] = {
    {"eng", nullptr, 0, 0, 0, nullptr, true, 0},        {"brt", nullptr, 0, 0, 0, nullptr, true, 0},
    {"grm", nullptr, 1, 0, 0, nullptr, false, 2},       {"frn", nullptr, 0, 0, 0, "frn", false, 0},
    {"spn", nullptr, 0, 0, 0, nullptr, false, 0},       {"itl", nullptr, 0, 0, 0, "itl", false, 0},
    {"swd", "ISO-8859-1", 1, 0, 0, nullptr, false, 7},  {"dan", nullptr, 1, 0, 0, nullptr, false, 8},
    {"nrw", "ISO-8859-1", 1, 0, 0, nullptr, false, 9},  {"nyn", "ISO-8859-1", 1, 0, 0, nullptr, false, 50},
    {"dut", nullptr, 1, 0, 0, nullptr, false, 10},      {"prt", nullptr, 0, 0, 0, nullptr, false, 0},
    {"brz", nullptr, 0, 0, 0, nullptr, false, 0},       {"pol", nullptr, 0, 0, 0, nullptr, false, 0},
    {"cat", nullptr, 0, 0, 0, "cat", false, 0},         {"bul", nullptr, 0, 1, 0, nullptr, false, 0},
    {"ukr", nullptr, 0, 1, 0, nullptr, false, 0},       {"rus", nullptr, 0, 1, 0, nullptr, false, 0},
    {"rom", nullptr, 0, 0, 0, nullptr, false, 0},       {"grk", "ISO-8859-7", 0, 0, 1, nullptr, false, 0},
    {"cze", nullptr, 0, 0, 0, nullptr, false, 0},
};

const Language *find_language(const std::string &code) {
  for (const Language &l : kLanguages)
    if (code == l.code) return &l;
  return nullptr;
}

// Elided forms stored as words ending in the apostrophe (note 3).
const std::vector<std::u16string> &elided_forms(const std::string &which) {
  static const std::vector<std::u16string> frn = {u"c'", u"d'", u"j'", u"l'", u"m'", u"n'", u"s'", u"t'",
                                                  u"qu'", u"jusqu'", u"lorsqu'", u"puisqu'", u"quoiqu'",
                                                  u"quelqu'", u"presqu'", u"entr'"};
  static const std::vector<std::u16string> itl = {
      u"l'",     u"un'",    u"d'",     u"c'",       u"s'",       u"m'",     u"t'",     u"v'",     u"n'",
      u"all'",   u"dall'",  u"dell'",  u"nell'",    u"sull'",    u"coll'",  u"quell'", u"quest'", u"bell'",
      u"buon'",  u"sant'",  u"nessun'", u"ciascun'", u"tutt'",   u"com'",   u"dov'",   u"cos'",   u"anch'",
      u"quand'", u"senz'",  u"mezz'"};
  static const std::vector<std::u16string> cat = {u"l'", u"d'", u"s'", u"m'", u"t'", u"n'"};
  static const std::vector<std::u16string> none;
  if (which == "frn") return frn;
  if (which == "itl") return itl;
  if (which == "cat") return cat;
  return none;
}

std::vector<std::string> read_lines(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Note 1: one listed entry into codes (empty when the entry is dropped).
Codes normalise(const std::string &raw, const Language &lang, const Decision &dec) {
  std::string entry = raw.substr(0, raw.find('/'));
  while (!entry.empty() && (entry.back() == '\r' || entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
  size_t start = 0;
  while (start < entry.size() && (entry[start] == ' ' || entry[start] == '\t')) ++start;
  entry = entry.substr(start);
  if (entry.empty()) return {};
  icu::UnicodeString u;
  if (lang.charset != nullptr) {
    u = icu::UnicodeString(entry.data(), static_cast<int32_t>(entry.size()), lang.charset);
  } else {
    u = icu::UnicodeString::fromUTF8(entry);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString n = nfc->normalize(u, status);
  if (U_FAILURE(status)) return {};
  Codes out;
  for (int i = 0; i < n.length(); ++i) {
    UChar32 c = n.char32At(i);
    if (c > 0xFFFF) return {};
    if (c == 0x2019 || c == 0x02BC || c == 0x2018) c = 39;
    if (c == 0x2010 || c == 0x2011) c = 45;
    if (std::strcmp(lang.code, "rom") == 0) {
      if (c == 0x0219) c = 0x015F;
      if (c == 0x021B) c = 0x0163;
      if (c == 0x0218) c = 0x015E;
      if (c == 0x021A) c = 0x0162;
    }
    if (std::strcmp(lang.code, "ukr") == 0) {
      if (c == 0x0491) c = 0x0433;
      if (c == 0x0490) c = 0x0413;
    }
    if (c >= kCodes) return {};
    const auto code = static_cast<uint16_t>(c);
    if (code != 39 && code != 45 && !dec.letter(code)) return {};
    out.push_back(code);
  }
  if (out.empty() || out.size() > kMaxWordCodes || out.front() == 45 || out.back() == 45) return {};
  if (lang.english && out.size() >= 2 && out[out.size() - 2] == 39 && (out.back() == 's' || out.back() == 'S'))
    return {};
  return out;
}

Codes fold(const Codes &w, const Decision &dec) {
  Codes f(w.size());
  for (size_t i = 0; i < w.size(); ++i) f[i] = dec.lower[w[i]];
  return f;
}

struct CodesHash {
  size_t operator()(const Codes &c) const {
    size_t h = 1469598103934665603ull;
    for (uint16_t x : c) h = (h ^ x) * 1099511628211ull;
    return h;
  }
};

bool link_ok(int type, uint16_t w, uint16_t x, uint8_t vowel_attr) {
  switch (type) {
    case 2: return x == 's' && w != 's';
    case 7: return (x == 's' || (vowel_attr & 0x80) != 0) && w != 's' && w != 'x';
    case 8: case 9: case 50: return (x == 's' || x == 'e') && w != 's' && w != 'x';
    case 10: case 41: return x == 's';
    default: return false;
  }
}

// Whether a word splits into two kept words of at least three codes (a linking letter allowed).
bool splits(const Codes &w, const std::unordered_set<Codes, CodesHash> &all, int type, const Decision &dec) {
  if (type == 0 || w.size() < 6) return false;
  for (size_t p = 3; p + 3 <= w.size(); ++p) {
    const Codes head(w.begin(), w.begin() + static_cast<long>(p));
    if (all.count(head) == 0) continue;
    if (all.count(Codes(w.begin() + static_cast<long>(p), w.end())) != 0) return true;
    if (p + 4 <= w.size() && link_ok(type, head.back(), w[p], dec.attr[w[p] < kCodes ? w[p] : 0]) &&
        all.count(Codes(w.begin() + static_cast<long>(p) + 1, w.end())) != 0)
      return true;
  }
  return false;
}

uint8_t scaled(long c, long c_max) {
  if (c <= 0 || c_max <= 0) return 0;
  const double v = 1.0 + std::floor(254.0 * std::log(1.0 + static_cast<double>(c)) / std::log(1.0 + static_cast<double>(c_max)));
  return static_cast<uint8_t>(std::min(255.0, v));
}

std::string utf8(const Codes &w) {
  icu::UnicodeString u;
  for (uint16_t c : w) u.append(static_cast<UChar>(c));
  std::string s;
  u.toUTF8String(s);
  return s;
}

bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Note 7: every section of the written bytes deciphers and decodes to exactly its kept words.
bool check_file(const std::vector<uint8_t> &bytes, const std::map<int, std::vector<ytr::SectionWord>> &kept,
                const uint8_t key[8], const uint8_t start[8], std::string &error) {
  if (bytes.size() < YTR_HEADER_BYTES) {
    error = "file too short";
    return false;
  }
  const size_t n = static_cast<size_t>(bytes[22] << 8 | bytes[23]);
  size_t at = YTR_HEADER_BYTES + YTR_PAIR_BYTES * n + YTR_TABLE_BYTES;
  if (at + YTR_BITMAP_BYTES > bytes.size()) {
    error = "no bitmap";
    return false;
  }
  const uint8_t *bitmap = &bytes[at];
  at += YTR_BITMAP_BYTES;
  size_t sections = 0;
  for (int v = 0; v < YTR_CODES; ++v) {
    if ((bitmap[v / 8] >> (v & 7) & 1) == 0) continue;
    ++sections;
    if (at + 4 > bytes.size()) {
      error = "section header cut";
      return false;
    }
    const size_t m = static_cast<size_t>(bytes[at] << 8 | bytes[at + 1]);
    at += 4;
    if (m == 0 || m > YTR_SECTION_MAX_WORDS || at + 2 * m > bytes.size()) {
      error = "section size";
      return false;
    }
    std::vector<uint8_t> run(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 2 * m));
    at += 2 * m;
    // Deciphering is enciphering's inverse: decipher with the section cipher directly.
    SectionCipher c{};
    uint8_t saved_key[8], saved_start[8];
    lex_section_key_get(saved_key, saved_start);
    lex_section_key_set(key, start);
    section_cipher_tables(&c);
    section_cipher_restart(&c);
    section_cipher_schedule(&c);
    section_cipher_decipher(&c, run.data(), run.size());
    lex_section_key_set(saved_key, saved_start);
    std::vector<uint16_t> words(m);
    for (size_t i = 0; i < m; ++i) words[i] = static_cast<uint16_t>(run[2 * i] << 8 | run[2 * i + 1]);
    std::vector<ytr::SectionWord> decoded;
    if (!ytr::decode_section(words, decoded)) {
      error = "section " + std::to_string(v) + " does not decode";
      return false;
    }
    auto expected_it = kept.find(v);
    if (expected_it == kept.end()) {
      error = "unexpected section " + std::to_string(v);
      return false;
    }
    std::vector<std::pair<Codes, int>> got, want;
    for (const auto &w : decoded) got.emplace_back(w.codes, w.mark);
    for (const auto &w : expected_it->second) want.emplace_back(w.codes, w.mark);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got != want) {
      error = "section " + std::to_string(v) + " holds other words than the kept list";
      return false;
    }
  }
  if (sections != kept.size()) {
    error = "section count";
    return false;
  }
  return true;
}

// Note 7: the word-value records of the kept words the level lists hold.
std::vector<uint16_t> word_values(const std::vector<std::pair<int, std::string>> &levels, const Language &lang,
                                  const Decision &dec, const std::unordered_set<Codes, CodesHash> &kept) {
  std::map<Codes, int> size_of;
  for (const auto &[size, path] : levels)
    for (const std::string &line : read_lines(path.c_str())) {
      const Codes w = fold(normalise(line, lang, dec), dec);
      if (w.empty() || w.size() > static_cast<size_t>(YTR_VALUE_LOOKED_UP) || kept.count(w) == 0) continue;
      if (!std::all_of(w.begin(), w.end(), [&](uint16_t c) { return dec.letter(c); })) continue;
      auto [it, fresh] = size_of.emplace(w, size);
      if (!fresh) it->second = std::min(it->second, size);
    }
  std::vector<std::pair<int, Codes>> ranked;
  for (const auto &[w, size] : size_of) ranked.emplace_back(size, w);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.size() < b.second.size();
  });
  if (ranked.size() > kValueRecords) ranked.resize(kValueRecords);
  std::vector<uint16_t> values;
  for (const auto &[size, w] : ranked) {
    for (size_t i = 0; i < kValueKey; ++i) values.push_back(i < w.size() ? w[i] : 0);
    values.push_back(static_cast<uint16_t>(std::max(1, 100 - size)));
  }
  return values;
}

int usage() {
  std::fprintf(stderr,
               "usage: ytrgen --decision BLOB --lang CODE --source FILE [--source FILE]... --out FILE\n"
               "              [--kept FILE] [--text FILE] [--level SIZE FILE]...\n"
               "       ytrgen --decision BLOB --nop --out FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string decision_path, code, out_path, kept_path, text_path;
  std::vector<std::string> sources;  // word lists, read in the order given
  bool nop = false;
  std::vector<std::pair<int, std::string>> levels;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--source") {
      if (i + 1 >= argc) return usage();
      sources.emplace_back(argv[++i]);
      continue;
    }
    if (a == "--level") {
      if (i + 2 >= argc) return usage();
      char *end = nullptr;
      const long size = std::strtol(argv[i + 1], &end, 10);
      if (end == argv[i + 1] || *end != 0 || size < 1 || size > 99) return usage();
      levels.emplace_back(static_cast<int>(size), argv[i + 2]);
      i += 2;
      continue;
    }
    auto value = [&](std::string &into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--decision" ? !value(decision_path)
        : a == "--lang"   ? !value(code)
        : a == "--out"    ? !value(out_path)
        : a == "--kept"   ? !value(kept_path)
        : a == "--text"   ? !value(text_path)
        : a == "--nop"    ? (nop = true, false)
                          : true)
      return usage();
  }
  if (decision_path.empty() || out_path.empty() || (!nop && (code.empty() || sources.empty()))) return usage();
  static Decision dec;
  std::string error;
  if (!dec.load(decision_path.c_str(), error)) {
    std::fprintf(stderr, "ytrgen: %s\n", error.c_str());
    return 1;
  }
  const uint8_t key[8] = LEX_SECTION_KEY_DEFAULT;
  const uint8_t start[8] = LEX_SECTION_START_DEFAULT;
  if (nop) {
    // Language 0: no pairs, the table, an empty bitmap, no trailer.
    ytr::FileSpec spec;
    spec.trailer = false;
    if (!write_bytes(out_path, ytr::write_file(spec, key, start))) {
      std::fprintf(stderr, "ytrgen: cannot write %s\n", out_path.c_str());
      return 1;
    }
    return 0;
  }
  const Language *lang = find_language(code);
  const int number = dec.number_of(code);
  if (lang == nullptr || number <= 0) {
    std::fprintf(stderr, "ytrgen: unknown language %s\n", code.c_str());
    return 1;
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> lines;
  for (const std::string &source : sources) {
    std::vector<std::string> more = read_lines(source.c_str());
    if (more.empty()) {
      std::fprintf(stderr, "ytrgen: no words in %s\n", source.c_str());
      return 1;
    }
    lines.insert(lines.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  // Notes 1 and 2: folded words with their marks, in first-seen order.
  std::unordered_map<Codes, size_t, CodesHash> index;
  std::vector<Codes> words;
  std::vector<uint8_t> marks;
  auto add = [&](const Codes &folded, bool small) {
    auto [it, fresh] = index.emplace(folded, words.size());
    if (fresh) {
      words.push_back(folded);
      marks.push_back(small ? 2 : 3);
    } else if (small) {
      marks[it->second] = 2;
    }
  };
  std::vector<Codes> listed;
  for (const std::string &line : lines) {
    const Codes w = normalise(line, *lang, dec);
    if (w.empty()) continue;
    size_t first = 0;
    while (first < w.size() && !dec.letter(w[first])) ++first;
    listed.push_back(w);
    add(fold(w, dec), first < w.size() && dec.small(w[first]));
  }
  const size_t entries = listed.size();
  // Greek: a word ending in the final sigma is also stored with the plain sigma, which is what
  // a capital sigma folds to.
  if (std::strcmp(lang->code, "grk") == 0) {
    const size_t n = words.size();
    for (size_t i = 0; i < n; ++i) {
      if (words[i].back() != 962) continue;
      Codes w = words[i];
      w.back() = 963;
      add(w, marks[i] == 2);
    }
  }
  // Note 3: elisions.
  if (lang->elision != nullptr) {
    std::set<Codes> forms;
    for (const auto &f : elided_forms(lang->elision)) forms.insert(Codes(f.begin(), f.end()));
    for (const Codes &w : words)
      if (w.back() == 39) forms.insert(w);
    if (std::strcmp(lang->elision, "itl") == 0) {
      for (const Codes &w : words) {
        const auto q = std::find(w.begin(), w.end(), 39);
        if (q == w.end() || q + 1 == w.end()) continue;
        if (index.count(Codes(q + 1, w.end())) != 0) forms.insert(Codes(w.begin(), q + 1));
      }
    }
    for (const Codes &f : forms) add(f, true);
    std::vector<Codes> kept_words;
    std::vector<uint8_t> kept_marks;
    for (size_t i = 0; i < words.size(); ++i) {
      const Codes &w = words[i];
      const auto q = std::find(w.begin(), w.end(), 39);
      bool split = false;
      if (q != w.end() && q + 1 != w.end() && forms.count(Codes(w.begin(), q + 1)) != 0) {
        bool letters = true;
        for (auto p = w.begin(); p != q; ++p) letters = letters && dec.letter(*p);
        split = letters && index.count(Codes(q + 1, w.end())) != 0;
      }
      if (!split) {
        kept_words.push_back(w);
        kept_marks.push_back(marks[i]);
      }
    }
    words.swap(kept_words);
    marks.swap(kept_marks);
  }
  if (lang->english) {
    for (const char16_t *e : {u"'s", u"'d", u"'ll", u"'m", u"'re", u"'ve"}) {
      const std::u16string s(e);
      words.emplace_back(s.begin(), s.end());
      marks.push_back(2);
    }
  }
  // Note 4: sections, trimmed to the section size.
  std::unordered_set<Codes, CodesHash> all(words.begin(), words.end());
  std::map<int, std::vector<size_t>> by_first;
  for (size_t i = 0; i < words.size(); ++i) by_first[words[i].front()].push_back(i);
  ytr::FileSpec spec;
  spec.language = static_cast<uint16_t>(number);
  spec.flag = lang->compound;
  spec.type = static_cast<uint16_t>(number);
  spec.cyrillic = lang->cyrillic;
  spec.greek = lang->greek;
  std::map<int, std::vector<ytr::SectionWord>> kept;
  size_t kept_count = 0;
  for (auto &[first, members] : by_first) {
    std::vector<ytr::SectionWord> list;
    for (size_t i : members) list.push_back({words[i], marks[i]});
    std::vector<uint16_t> built = ytr::build_section(list);
    if (built.size() > YTR_SECTION_MAX_WORDS) {
      std::vector<std::pair<int, size_t>> rank;
      for (size_t j = 0; j < list.size(); ++j)
        rank.emplace_back(splits(list[j].codes, all, lang->link_type, dec) ? 1 : 0, j);
      std::stable_sort(rank.begin(), rank.end(), [&](const auto &a, const auto &b) {
        if (a.first != b.first) return a.first < b.first;
        const Codes &x = list[a.second].codes, &y = list[b.second].codes;
        if (x.size() != y.size()) return x.size() < y.size();
        return x < y;
      });
      auto prefix = [&](size_t n) {
        std::vector<ytr::SectionWord> p;
        for (size_t j = 0; j < n; ++j) p.push_back(list[rank[j].second]);
        return p;
      };
      size_t lo = 0, hi = 16384;
      while (hi < list.size() && ytr::build_section(prefix(hi)).size() <= YTR_SECTION_MAX_WORDS) {
        lo = hi;
        hi *= 2;
      }
      hi = std::min(hi, list.size());
      while (lo + 1 < hi) {
        const size_t mid = (lo + hi) / 2;
        if (ytr::build_section(prefix(mid)).size() <= YTR_SECTION_MAX_WORDS) lo = mid;
        else hi = mid;
      }
      std::fprintf(stderr, "ytrgen: %s: section %d keeps %zu of %zu words\n", code.c_str(), first, lo, list.size());
      list = prefix(lo);
      built = ytr::build_section(list);
    }
    kept_count += list.size();
    spec.sections[first] = built;
    kept[first] = list;
  }
  // Note 7.
  if (!levels.empty()) {
    std::unordered_set<Codes, CodesHash> kept_words;
    for (const auto &[first, list] : kept)
      for (const ytr::SectionWord &w : list) kept_words.insert(w.codes);
    spec.values = word_values(levels, *lang, dec, kept_words);
    spec.word_values = !spec.values.empty();
  }
  // Notes 5 and 6: pairs and trigrams of the kept words.
  std::map<std::pair<uint16_t, uint16_t>, std::pair<long, long>> pair_counts;
  std::map<std::array<uint16_t, 3>, long> triple_counts;
  for (const auto &[first, list] : kept) {
    for (const ytr::SectionWord &w : list) {
      const Codes &c = w.codes;
      std::set<std::pair<uint16_t, uint16_t>> seen_pairs;
      std::set<std::array<uint16_t, 3>> seen_triples;
      for (size_t i = 0; i + 1 < c.size(); ++i)
        if (dec.letter(c[i]) && dec.letter(c[i + 1])) seen_pairs.insert({c[i], c[i + 1]});
      for (const auto &p : seen_pairs) ++pair_counts[p].first;
      if (c.size() >= 2 && dec.letter(c[c.size() - 2]) && dec.letter(c.back()))
        ++pair_counts[{c[c.size() - 2], c.back()}].second;
      for (size_t i = 0; i + 2 < c.size(); ++i)
        if (dec.letter(c[i]) && dec.letter(c[i + 1]) && dec.letter(c[i + 2])) seen_triples.insert({c[i], c[i + 1], c[i + 2]});
      if (c.size() >= 2 && dec.letter(c[c.size() - 2]) && dec.letter(c.back()))
        seen_triples.insert({c[c.size() - 2], c.back(), 0});
      for (const auto &t : seen_triples) ++triple_counts[t];
    }
  }
  long pair_max = 0, end_max = 0;
  for (const auto &[p, c] : pair_counts) {
    if (c.first < 2) continue;
    pair_max = std::max(pair_max, c.first);
    end_max = std::max(end_max, c.second);
  }
  for (const auto &[p, c] : pair_counts) {
    if (c.first < 2) continue;
    spec.pairs.push_back({p.first, p.second, scaled(c.first, pair_max), scaled(c.second, end_max)});
  }
  if (spec.pairs.size() > 32767) spec.pairs.resize(32767);
  std::vector<std::pair<long, std::array<uint16_t, 3>>> triples;
  for (const auto &[t, c] : triple_counts) triples.emplace_back(c, t);
  std::stable_sort(triples.begin(), triples.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
  if (triples.size() > YTR_TRIGRAM_MAX) triples.resize(YTR_TRIGRAM_MAX);
  const long triple_max = triples.empty() ? 0 : triples.front().first;
  for (const auto &[c, t] : triples) spec.trigrams.push_back({{t[0], t[1], t[2]}, scaled(c, triple_max), 0});
  spec.word_list = !spec.trigrams.empty();
  if (spec.pairs.empty()) spec.pairs.push_back({'a', 'a', 1, 0});  // a file needs one pair at least
  // Note 8.
  const std::vector<uint8_t> bytes = ytr::write_file(spec, key, start);
  if (!check_file(bytes, kept, key, start, error)) {
    std::fprintf(stderr, "ytrgen: %s: check failed: %s\n", code.c_str(), error.c_str());
    std::remove(out_path.c_str());
    return 1;
  }
  if (!write_bytes(out_path, bytes)) {
    std::fprintf(stderr, "ytrgen: cannot write %s\n", out_path.c_str());
    std::remove(out_path.c_str());
    return 1;
  }
  if (!kept_path.empty()) {
    std::ofstream k(kept_path, std::ios::trunc);
    for (const auto &[first, list] : kept)
      for (const ytr::SectionWord &w : list) k << int(w.mark) << '\t' << utf8(w.codes) << '\n';
  }
  if (!text_path.empty()) {
    std::vector<Codes> all_kept;
    for (const auto &[first, list] : kept)
      for (const ytr::SectionWord &w : list) all_kept.push_back(w.codes);
    const std::string t = ytr::text_form(all_kept, 0);
    std::ofstream tf(text_path, std::ios::binary | std::ios::trunc);
    tf << t;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(stderr,
               "ytrgen: %s: %zu entries, %zu words kept in %zu sections, %zu pairs, %zu trigrams, %zu word values, "
               "%zu bytes, %.1f s\n",
               code.c_str(), entries, kept_count, spec.sections.size(), spec.pairs.size(), spec.trigrams.size(),
               spec.values.size() / (kValueKey + 1), bytes.size(), seconds);
  u_cleanup();
  return 0;
}
