/*
 * line_word_tools.h: private helpers shared by the passes that mend words with the dictionary
 * and the characters' readings (line_dictionary_words.cpp, line_word_readings.cpp,
 * line_small_initials.cpp, line_page_words.cpp and the others beside line_case.cpp); not a
 * public interface.
 *
 *   Confusion, kConfusions     what touching or broken print is read as, and what it may have been
 *   Edit, word_edits, apply_edits
 *                              the edits of those confusions that a word offers, and a word edited
 *   word_code, printed_case, plain_of, core_bounds, word_core, joined
 *                              a word's codes and its core between marks
 *   callback_codes, dictionary_holds
 *                              whether the dictionary holds a word (note 14)
 *   odd_reading, char_alternatives, kAlternativeMargin, kReadingCost, kWeakScore
 *                              a character's readings and how near they are
 *
 * Notes (numbered across line_case.cpp and the files beside it)
 * 14. Names. The dictionary takes a word whatever its case, names too ("Barbour", "Hilda"), and a
 *     name read with a small initial ("barbour" for "harbour", which the American list lacks;
 *     "hilda" for "hitds") would make a small word of it inside a sentence. The dictionary's
 *     answer 2 (line_case.h) marks such a word: a word read so counts as held and is left as
 *     read, but no pass makes one.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LINE_WORD_TOOLS_H
#define QUILLORA_ENGINE_INTERFACE_LINE_WORD_TOOLS_H

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_case.h"
#include "engine/interface/line_case_tools.h"

namespace line_case_tools {

// Note 5: what touching or broken print is read as, and what it may have been.
struct Confusion {
  const char16_t *read, *printed;
};

constexpr Confusion kConfusions[] = {
    {u"vv", u"w"},  {u"VV", u"W"},  {u"vY", u"w"},  {u"m", u"rn"},  {u"rn", u"m"},  {u"B", u"ll"},  {u"H", u"ll"},
    {u"D", u"ll"},  {u"U", u"ll"},  {u"u", u"ll"},  {u"m", u"ll"},  {u"m", u"ill"}, {u"b", u"h"},
    {u"h", u"b"},   {u"ffi", u"th"}, {u"ff", u"ll"}, {u"ff", u"rr"}, {u"ff", u"tt"}, {u"ff", u"in"},
    {u"fl", u"ll"}, {u"fl", u"ti"}, {u"fi", u"ti"}, {u"cl", u"d"},  {u"d", u"cl"},  {u"d", u"il"},
    {u"d", u"tl"},  {u"M", u"nd"},  {u"h", u"ft"},  {u"h", u"li"},  {u"R", u"ft"},
    // Light print: an m whose last arch lost its join read n and l; an r run into the first stem
    // of an m after it read n, the m's other two stems a second n.
    {u"nl", u"m"},  {u"nn", u"rm"},
    {u"c", u"e"},   {u"e", u"c"},   {u"t", u"l"},   {u"l", u"t"},   {u"I", u"l"},   {u"l", u"I"},
    {u"1", u"l"},   {u"I", u"t"},   {u"T", u"f"},   {u"f", u"t"},   {u"t", u"f"},   {u"i", u"l"},   {u"l", u"i"},
    // Heavy print: an i whose dot has run into its stem read f, an r whose arm has closed read t,
    // a u run into the l after it read as a stroke or v before a d; a c touching an i read d
    // (the c first) or k (the i first); a u closed at the top read o; an r whose arm touches the
    // next letter read x; a t whose bar is lost read i.
    {u"f", u"i"},   {u"t", u"r"},   {u"vd", u"ul"}, {u"id", u"ul"}, {u"d", u"ci"},  {u"k", u"ic"},
    {u"o", u"u"},   {u"x", u"r"},   {u"i", u"t"},
    // An r touching the y after it read as a stroke and a y with two dots (its arm); n't run
    // together read n and a stroke, or its apostrophe read l; a broken l read f; a c touching
    // the t after it read d.
    {u"I\u00FF", u"ry"}, {u"nI", u"n't"}, {u"lt", u"'t"}, {u"f", u"l"}, {u"d", u"ct"},
    // Heavy print: an r whose arm has run into a speck over its stem read as an i with an accent.
    {u"\u00EC", u"r"}, {u"\u00ED", u"r"}, {u"\u00EE", u"r"},
    {u"i", u"r"},   {u"O", u"o"},   {u"0", u"o"},   {u"n", u"u"},   {u"u", u"n"},   {u"y", u"v"},   {u"v", u"y"},
    // Thresholded print: an o broken at its top and foot read as a slashed o, small or capital
    // (a capital O read so would tie "of" with "Of").
    {u"\u00F8", u"o"}, {u"\u00D8", u"o"},
    {u"s", u"a"},   {u"a", u"s"},   {u"o", u"a"},   {u"a", u"o"},   {u"\u0153", u"re"}, {u"\u0153", u"ce"},
    {u"\u0153", u"oe"}, {u"\u00E6", u"ae"}, {u"\u00E6", u"se"}, {u"\uFB00", u"ll"}, {u"\uFB01", u"ti"},
    {u"\uFB02", u"ll"}, {u"\uFB03", u"th"}, {u"T", u"'t"}, {u"15", u"th"}, {u"txf", u"nd"},
    {u"1b", u"Th"}, {u"1h", u"Th"}, {u"1\u00F1", u"Th"},
    {u"Ix", u"b"},  {u"d", u"ri"},  {u"ff", u"rt"},
    // Light print: an h whose arch lost its join to the stem, the stem read alone and the arch's
    // other stem read together with an i after it as ff, with an e after it as w.
    {u"lff", u"hi"}, {u"Iff", u"hi"}, {u"1ff", u"hi"}, {u"lw", u"he"}, {u"Iw", u"he"},
    // Light print: an o broken open at its right, the c left and the rest read with the n after
    // it as m.
    {u"cm", u"on"},
    // Light print: the five stems of a u or an a (its bowl a stem) and the m after it grouped as
    // an m and an n ("docmnents", "smne"), of an m and the a after it as an n and an m ("nmjor").
    {u"mn", u"um"}, {u"mn", u"am"}, {u"nm", u"ma"},
    // Light print: an l and an a whose bowl lost its joins read h and v; "nal" and "ial" read m or
    // a U with two dots and ff; "ad" read m and l; an n or r broken to a stem under a speck of
    // its arch or arm read T, an m T and n; an i run into the arm of the y before it read d; "con"
    // read e (its c's ball grown onto its bowl), c and m (its o broken open as above); a t read
    // as its capital, where the capital made small alone is not backed by its readings.
    {u"hv", u"la"}, {u"mff", u"nal"}, {u"\u00DCff", u"ial"}, {u"ml", u"ad"},
    {u"T", u"n"},   {u"T", u"r"},     {u"Tn", u"m"},
    {u"yd", u"yi"}, {u"ecm", u"con"}, {u"T", u"t"},
    // Light print: an M whose thin diagonal broke, its stems and the rest read apart ("NIetric",
    // "INIonth", "IAIetric", "INlalcolm").
    {u"NI", u"M"}, {u"INI", u"M"}, {u"IAI", u"M"}, {u"IAl", u"M"}, {u"INl", u"M"},
    // The rarer ones: a word they make yields to one the others make at the same cost.
    {u"d", u"ti"},  {u"d", u"ol"},  {u"n", u"ll"},  {u"K", u"ll"},  {u"m", u"or"},  {u"H", u"il"},
    {u"B", u"il"},  {u"B", u"li"},  {u"fi", u"h"},  {u"ffi", u"in"}, {u"ff", u"ir"}, {u"ffl", u"in"}, {u"ffl", u"on"},
    {u"ff", u"ti"}, {u"B", u"ti"}, {u"6", u"ti"}, {u"n", u"rt"}, {u"\u00DB", u"il"}, {u"\u00DC", u"il"},
    {u"\u00FB", u"il"}, {u"\u00FC", u"il"}, {u"m", u"ro"}, {u"m", u"ur"},
    {u"a", u"e"},  // an e whose eye has filled in
    {u"\u0153", u"ou"}, {u"\u0153", u"oo"}, {u"\u0153", u"co"}, {u"\u0153", u"ca"}, {u"\u0153", u"cc"},
    {u"\u0153", u"ee"}, {u"\u0153", u"ec"}, {u"\u00E6", u"or"}, {u"\u00E6", u"ha"}, {u"\u00E6", u"am"},
    {u"\u00E6", u"ee"}, {u"\u00E6", u"re"}, {u"\u00E6", u"ar"},
    {u"ur", u"ar"},  // light print: an a whose top hairline was lost, touching the r after it
    {u"l", u"r"},    // light print: an r whose arm was lost, a bare stem
    // Small print at low resolution: an r touching the e after it read m; two l run together at
    // top and foot read as a tall 0; an i whose foot runs into the l after it read u ("whue").
    {u"m", u"re"},  {u"0", u"ll"},  {u"u", u"il"},
};

constexpr size_t kRareConfusions = 42;  // the last entries of kConfusions
constexpr size_t kLastConfusions = 1;   // of those, the last, taken only where nothing else makes a word

constexpr size_t kMendMaxWord = CHAR_TEXT_SLOTS - 1;

inline bool word_code(uint16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c >= 0xC0 && c <= 0x24F) ||
         (c >= 0xFB00 && c <= 0xFB04);
}

// The dictionary takes words whatever their case; a word as printed is small, capitalised or
// all capitals.
inline bool printed_case(const std::u16string &w) {
  size_t capitals = 0, letters = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (is_capital_letter(w[i])) {
      if (i > 0 && capitals < i) return false;
      ++capitals;
    }
    letters += is_capital_letter(w[i]) || is_small_letter(w[i]);
  }
  return capitals <= 1 || capitals == letters;
}

// A plain letter for an accented Latin small or capital one, else 0.
inline uint16_t plain_of(uint16_t c) {
  static const char kSmall[] = "aaaaaaaceeeeiiiidnooooo/ouuuuyty";  // 0xE0 .. 0xFF
  if (c >= 0xE0 && c <= 0xFF && c != 0xE6 && c != 0xF0 && c != 0xF7 && c != 0xF8 && c != 0xFE)
    return static_cast<uint16_t>(kSmall[c - 0xE0]);
  if (c >= 0xC0 && c <= 0xDD && c != 0xC6 && c != 0xD0 && c != 0xD7 && c != 0xD8)
    return static_cast<uint16_t>(kSmall[c - 0xC0] - 32);
  return 0;
}

// The core of a word's text between its leading and trailing marks (*from its start), when the
// dictionary may be asked about it: codes of words only (an apostrophe inside), a small letter
// among them, of one letter only when that is accented. Empty otherwise.
// The bounds [*a, *b) of a word's text between its leading and trailing marks.
inline void core_bounds(const std::u16string &text, size_t *a, size_t *b) {
  *a = 0, *b = text.size();
  while (*a < *b && !word_code(text[*a])) ++*a;
  while (*b > *a && !word_code(text[*b - 1])) --*b;
}

inline std::u16string word_core(const std::u16string &text, size_t *from) {
  size_t a = 0, b = 0;
  core_bounds(text, &a, &b);
  bool plain = b - a >= 1 && b - a <= kMendMaxWord, small = false;
  for (size_t k = a; plain && k < b; ++k) {
    plain = word_code(text[k]) || (text[k] == '\'' && k > a);
    small = small || is_small_letter(text[k]) || is_small_letter(plain_of(text[k]));
  }
  if (b - a == 1 && plain_of(text[a]) == 0) plain = false;
  *from = a;
  return plain && small ? text.substr(a, b - a) : std::u16string();
}

// Whether the dictionary holds a core as printed: 1 it does, 0 it does not, -1 it cannot tell,
// 2 only capitalised while the core starts small (WordCheck): a reading to leave, not to make.
// A word of at most kMendMaxWord codes as the dictionary callbacks take it, 0-terminated.
inline std::array<uint16_t, CHAR_TEXT_SLOTS> callback_codes(const std::u16string &word) {
  std::array<uint16_t, CHAR_TEXT_SLOTS> codes{};
  std::copy(word.begin(), word.begin() + static_cast<long>(std::min(word.size(), kMendMaxWord)), codes.begin());
  return codes;
}

inline int dictionary_holds(const std::u16string &core, WordCheck check, void *context) {
  if (core.empty() || core.size() > kMendMaxWord) return 0;
  const int held = check(context, callback_codes(core).data());
  return held >= 1 && !printed_case(core) ? 0 : held;
}

struct Edit {
  size_t at, length;
  std::u16string to;
  bool rare = false;       // one of the rarer confusions
  bool confusion = false;  // from kConfusions, not an accent or a capital made plain or small
  bool small = false;      // a capital inside the word made small
  bool last = false;       // one of the last confusions (kLastConfusions)
};

inline std::u16string apply_edits(const std::u16string &word, const std::vector<Edit> &edits) {
  std::u16string out;
  size_t i = 0;
  for (const Edit &e : edits) {
    out.append(word, i, e.at - i);
    out += e.to;
    i = e.at + e.length;
  }
  out.append(word, i, std::u16string::npos);
  return out;
}

// The single edits of note 5 that apply to the word.
inline std::vector<Edit> word_edits(const std::u16string &word) {
  std::vector<Edit> edits;
  constexpr size_t kCount = sizeof kConfusions / sizeof kConfusions[0];
  for (size_t at = 0; at < word.size(); ++at) {
    for (size_t k = 0; k < kCount; ++k) {
      const std::u16string_view read(kConfusions[k].read);
      if (word.compare(at, read.size(), read) == 0)
        edits.push_back({at, read.size(), kConfusions[k].printed, k + kRareConfusions >= kCount, true, false,
                         k + kLastConfusions >= kCount});
    }
    if (const uint16_t p = plain_of(word[at])) {
      edits.push_back({at, 1, std::u16string(1, static_cast<char16_t>(p))});
      // An accented letter may be the plain one read for another with a speck over it ("lefÌ":
      // a t whose cell holds the end of the f's hook): its plain letter's confusions apply, as
      // rarer ones, so that the plain letter itself comes first ("Óctober", not "october").
      for (size_t k = 0; k < kCount; ++k) {
        const std::u16string_view read(kConfusions[k].read);
        if (read.size() == 1 && read[0] == p)
          edits.push_back({at, 1, kConfusions[k].printed, true, true, false, k + kLastConfusions >= kCount});
      }
    }
    // A capital inside the word read for its small letter.
    if (at > 0 && is_capital_letter(word[at]))
      edits.push_back({at, 1, std::u16string(1, static_cast<char16_t>(word[at] + 32)), false, false, true});
  }
  return edits;
}

// Notes 5 and 12: a letter the recogniser reads this badly (its own score) may have been another.
constexpr int kWeakScore = 160;

constexpr int kAlternativeMargin = 48;

// Note 7: a code no plain word holds where it stands: a code beyond ASCII, a figure among letters
// or a capital after a small letter.
inline bool odd_reading(const std::u16string &core) {
  bool letters = false, figures = false;
  for (size_t k = 0; k < core.size(); ++k) {
    const char16_t c = core[k];
    if (c >= 0x80 || (k > 0 && is_capital_letter(c) && is_small_letter(core[k - 1]))) return true;
    letters = letters || is_small_letter(c) || is_capital_letter(c);
    figures = figures || (c >= '0' && c <= '9');
  }
  return letters && figures;
}

constexpr int kReadingCost = 8;

// Note 7: the core of a word as read, between its leading and trailing marks (*marks receives
// the word without its core): as word_core, but any code may stand inside ("W¥ather").
// Empty when it has no small letter or is too long.
inline std::u16string joined(const std::vector<std::u16string> &parts) {
  std::u16string text;
  for (const std::u16string &p : parts) text += p;
  return text;
}

// The first eight alternatives of character n with their scores; *own_score receives the score of
// the one whose text is `own` (the first's when none is).
inline std::vector<std::pair<std::u16string, int>> char_alternatives(int n, const std::u16string &own,
                                                              CharAlternative alternative, void *context,
                                                              int *own_score) {
  std::vector<std::pair<std::u16string, int>> alts;
  for (int k = 0; k < 8; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) break;
    codes[CHAR_TEXT_SLOTS - 1] = 0;
    std::u16string t;
    for (int m = 0; codes[m] != 0; ++m) t += static_cast<char16_t>(codes[m]);
    alts.emplace_back(t, score);
  }
  *own_score = alts.empty() ? 0 : alts[0].second;
  for (const auto &[t, score] : alts)
    if (t == own) {
      *own_score = score;
      break;
    }
  return alts;
}

}  // namespace line_case_tools

#endif
