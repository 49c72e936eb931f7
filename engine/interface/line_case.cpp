/*
 * line_case.cpp: the case of letters alike in both cases, decided from the line's heights.
 *
 *   line_case_by_height, line_plain_letters, line_marked_letter_case, line_cyrillic_twin_case,
 *   line_greek_theta
 *
 * Notes (numbered across line_case.cpp and the files beside it; line_case_tools.h and
 * line_word_tools.h hold the helpers they share)
 *  1. c o s u v w x z differ from their capitals only in size, and the post-processor's rules,
 *     which compare a cell with its word's references, leave some wrong inside words of small
 *     letters ("WeStem", "fOUr"). This last pass measures each line of the final stream: its
 *     x-height is the median height of the letters a e m n r (and the Cyrillic а е and Greek
 *     α ε ν σ τ υ ω, whose capitals have other shapes), its capital height the median of the
 *     ascender letters and the capitals without a twin (and the Cyrillic and Greek ones). Both need two letters at least, and
 *     the capital height must stand clear of the x-height (a fifth of it, 2 pixels at least). In
 *     heavy and small print letters touch and few stand alone: a line with fewer than two of a
 *     height measures it on the characters that hold such letters, those of x-height letters and
 *     small twins for the x-height ("ve"), those holding an ascender and no descender for the
 *     capital height ("the", "bottom").
 *  2. A twin no taller than the x-height and 3/10 of the distance to the capital height is
 *     small, one at least 7/10 of the way is a capital; between the two nothing is decided. A
 *     capital twin measured small becomes small when its word holds another small letter; a
 *     small twin measured capital becomes a capital when it starts its word or every other
 *     letter of the word is a capital, or when it opens the second of two words set together
 *     (program names, "\NewDocumentCommand" read "\NewDocumentcommand"): the word starts with a
 *     capital, only letters stand before the twin, a small letter just before and just after it.
 *     Inside a sentence (after a word that ends in a small
 *     letter or a comma) a capital twin rarely starts a word of small letters: there it becomes
 *     small when it stands below the middle of the two heights ("the Still water"); at a
 *     sentence's start (the page's first word, or after a word that ends in a full stop, "!" or
 *     "?") a small twin starting a word becomes a capital when it stands above it ("3. check" for
 *     "3. Check"). A p descends below the baseline: a word's first letter read p that stands on
 *     it (within a tenth of the x-height, a pixel at least, of the baseline of note 10) and reaches
 *     above the middle of the two heights is P ("please" for "Please"). The other way, a Y after
 *     a word's first letter, in a word holding a small letter, that reaches a quarter of the
 *     x-height (2 pixels at least) below the baseline is y ("asYżanach").
 *     A character that holds a touching pair ("ti") counts with all its letters.
 *     Words of one letter are left as they are. A word starts at its first letter: an opening quote or bracket before
 *     it ("'we" for '"We') is left out of the word.
 *     A capital twin read together with other letters in one character ("Sc", "Us", "Ots") is
 *     small, in a word holding a small letter, when the character stands no higher than a small
 *     letter would: by its height as above when every letter in it is of x-height shape, else by
 *     its top, which lies no more than 3/10 of the distance to the capital height above the top
 *     of the small letters near it (as note 10 measures them). Such a character is never made a
 *     capital: its height is that of its tallest letter.
 *     In a word of capitals ("COURT" read "cOURT", "MARsH") a small twin is a capital when it is
 *     as tall as the word's capitals without a twin (their median, within 3/20): every other
 *     letter of the word a capital or a twin, two capitals without a twin among them at least.
 *     The word measures itself, so that a line of capitals, which has no x-height, is decided too.
 *     A figure 0 stands as tall as a capital: zeros between two small letters of a word (one
 *     character or several), no taller than the 3/10 above, are o ("sm00th"); between small
     Greek or Cyrillic letters they are that script's o ("μ0ύσμ0υλο", "ск0пец"). A 0 in a word of
 *     capitals (two at least, no other figure, marks only after them) is O ("WIP0").
 *     "Th" set tight touches and reads as m; but an m reaches no higher than the x-height and
 *     an M is about as wide as it is tall. A word's first character read as m, as tall as a
 *     capital (7/10 of the way, as above) and 23/20 of its height wide or more, is read as Th
 *     when another letter of the word is small.
 *  4. Touching letters often read as one rare character with a good score (an accented capital,
 *     a ligature, an inverted mark, the euro sign: "wÜh", "didnÅ"). Inside a word whose other
 *     characters are plain letters (ASCII, one small at least), or rare characters fewer than
 *     the plain ones ("fìÑflng"), a character holding a rare code is refused: its first
 *     alternative that is plain letters, scoring within kNearScore of the first reading,
 *     replaces it. A rare character with no such alternative stays.
 *     A backslash before a word of small letters is a control word of TeX's and of programs'
 *     texts ("\toprule"): its stroke reaches from above the capitals to below the baseline, so
 *     the page's choice by position gives it to a tall accented capital (Ñ, Å), and the plain
 *     letter after it ("Ntoprule") was read where the recogniser's first reading was the
 *     backslash. Where the rare character starts the word and the recogniser read it first as a
 *     backslash, the backslash stands.
 *     A Y whose arms or foot touch a neighbour reads as the yen sign, in a cell of its own or in
 *     one with the capitals it touches ("AN\u00A5" for "ANY", "MERCHANTABILIT\u00A5,"), and a
 *     word of capitals has no small letter for the refusal above. The sign stands before
 *     figures, never inside a word: a yen sign with a capital (A to Z) right before or after it
 *     in the word, and no figure beside it, is read as the Y. A full stop or comma after the
 *     word may still read as a figure here ("1" for the comma of "MERCHANTABILIT\u00A5,"): a
 *     figure of another character counts only when it stands half as tall as the sign or more.
 * 19. Letters with a mark above. The top of a small letter's mark (ü, é, й, ό) stands near the
 *     capitals' height, so a case decided from the top of the ink reads it as a capital ("fÜr",
 *     "большоЙ"). Its body, the ink below the blank rows that part it from the mark, tells the case:
 *     a body no taller than a small letter (three tenths of the way from the x-height to the
 *     capitals' height at most, half the x-height at least) is a small letter's. Where no blank row
 *     parts mark and body (heavy print joins them), the letter keeps its reading. A line with too
 *     few letters of either height takes the page's; a page without two capitals takes the
 *     capitals' height as 3/2 of the x-height.
 *     In English, whose words seldom hold such a letter, a marked capital among plain letters is
 *     more often touching print ("publicatÜm": "io", the i's dot taken for the mark), which the
 *     English confusions mend from the capital's reading; there only a diaeresis whose mark
 *     stands in two pieces side by side ("Küttner") is made small.
 * 20. Cyrillic letters alike in both cases. Most small Cyrillic letters are their capitals at the
 *     x-height (в и к л н о т х ш ы я ...), and a word read with a marked capital (Й for й) takes
 *     capitals for the twins beside it ("ВИВШИйся", "вОлшебней"). With the heights of note 19, a
 *     capital twin no taller than three tenths of the way from the x-height to the capitals'
 *     height is small, in a word holding a small Cyrillic letter: a capital stands clear above
 *     that, and a word of capitals holds no small letter.
 * 21. A θ whose shape the recogniser does not know reads as ΰ, the υ with dialytika and tonos,
 *     a letter few words hold. ΰ's marks stand apart from its body; a character read ΰ whose ink
 *     holds no row without a stroke between its foot and its top is a θ. A word carries one
 *     tonos: a ΰ in a word that holds another letter with a tonos ("Παρΰούνε") is a θ too,
 *     whatever its ink (noise or a thin waist may part θ's top from its body).
 */
#include "engine/interface/line_case.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_case_tools.h"
#include "engine/interface/line_marks.h"
#include "engine/interface/line_word_tools.h"
#include "engine/interface/session.h"

using namespace line_case_tools;

namespace {

// A plain letter that reaches no higher than the x-height and no lower than the baseline when
// small: the letters of note 1's x-height and the twins.
bool x_height_shape(uint16_t c) { return x_height_letter(c) || is_small_twin(c) || is_capital_twin(c); }

bool cyrillic_small(uint16_t c) { return c >= 0x430 && c <= 0x45F; }
bool greek_small(uint16_t c) { return c >= 0x3AC && c <= 0x3CE; }

// The small o of the script of two small letters (Latin, Greek or Cyrillic) that stand either
// side of a zero, 0 when they are not small letters of one script: a figure between the letters
// of a word of one script is that script's o ("μ0ύσμ0υλο", "ск0пец").
uint16_t small_o_between(uint16_t before, uint16_t after) {
  if (is_small_letter(before) && is_small_letter(after)) return 'o';
  if (greek_small(before) && greek_small(after)) return 0x3BF;
  if (cyrillic_small(before) && cyrillic_small(after)) return 0x43E;
  return 0;
}

// Note 2: a figure 0 stands as tall as a capital: a run of zeros between small letters of one
// script, no taller than `low`, is that script's o ("sm00th"). Looks from word[from] on; with
// `latin` false, Latin letters are left to the pass of their case.
int small_zeros(const std::vector<CharResult *> &word, size_t from, int low, bool latin) {
  auto low_zeros = [&](const CharResult *z) {
    return z->bottom - z->top <= low && codes_all(z, [](uint16_t k) { return k == '0'; });
  };
  int changed = 0;
  for (size_t i = std::max<size_t>(from, 1); i < word.size(); ++i) {
    size_t run = i;
    while (run < word.size() && low_zeros(word[run])) ++run;
    const uint16_t o = run == i || run == word.size() ? 0 : small_o_between(last_code(word[i - 1]), word[run]->text[0]);
    if (o == 0 || (o == 'o' && !latin)) continue;
    for (; i < run; ++i)
      for (int k = 0; k < CHAR_TEXT_SLOTS && word[i]->text[k] != 0; ++k) word[i]->text[k] = o, ++changed;
  }
  return changed;
}

// Note 2: whether word[i] stands where the capital of a second word set together with the first
// would ("DocumentCommand"): the word starts with a capital at word[lead], every character up to
// word[i] is letters, a small letter stands just before it and one just after it.
bool joined_words_capital(const std::vector<CharResult *> &word, size_t lead, size_t i) {
  auto letters = [](const CharResult *c) {
    return codes_all(c, [](uint16_t k) { return is_small_letter(k) || is_capital_letter(k); });
  };
  if (i < lead + 2 || i + 1 >= word.size() || !is_capital_letter(word[lead]->text[0])) return false;
  for (size_t j = lead; j < i; ++j)
    if (!letters(word[j])) return false;
  return is_small_letter(last_code(word[i - 1])) && is_small_letter(word[i + 1]->text[0]);
}

// Note 2 over one line's items (character numbers, kSpace between words).
// *before is the last code of the word before the line (0 for none); it receives that of the
// line's last word.
int decide_line(RecordPool *chars, const std::vector<int> &items, uint16_t *before) {
  const uint16_t line_before = *before;
  for (int n : items)
    if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n))
      if (const uint16_t last = last_code(c)) *before = last;
  int xh = 0, cap = 0;
  if (!line_heights(chars, items, &xh, &cap)) return 0;
  const int low = low_height(xh, cap), high = high_height(xh, cap);
  const int middle = xh + (cap - xh) / 2;
  int changed = 0;
  size_t start = 0;
  uint16_t word_before = line_before;  // the last code of the word before
  while (start < items.size()) {
    size_t end = start;
    while (end < items.size() && items[end] != kSpace) ++end;
    std::vector<CharResult *> word;
    std::vector<int> numbers;  // their character numbers
    for (size_t i = start; i < end; ++i)
      if (CharResult *c = char_at(chars, items[i])) word.push_back(c), numbers.push_back(items[i]);
    start = end + 1;
    const bool in_sentence = is_small_letter(word_before) || word_before == ',';
    const bool sentence_start = starts_sentence_after(word_before);
    for (const CharResult *c : word)
      if (const uint16_t last = last_code(c)) word_before = last;
    // The word starts at its first letter: an opening quote or bracket may stand before it.
    size_t lead = 0;
    while (lead < word.size() && !is_small_letter(word[lead]->text[0]) && !is_capital_letter(word[lead]->text[0]))
      ++lead;
    changed += small_zeros(word, lead + 1, low, true);
    auto small_letters = [](const CharResult *c) {
      int n = 0;
      for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) n += is_small_letter(c->text[k]);
      return n;
    };
    // A capital C or O is wider than a small o or e of its own word: one narrower than such a
    // letter beside it is the small twin, however much ink or noise lifts its top.
    auto narrow_round = [&](size_t i) {
      const uint16_t code = single_code(word[i]);
      if (code != 'C' && code != 'O') return false;
      const int width = word[i]->right - word[i]->left;
      for (size_t j = lead; j < word.size(); ++j) {
        const uint16_t round = single_code(word[j]);
        if (j != i && (round == 'o' || round == 'e') && width < word[j]->right - word[j]->left) return true;
      }
      return false;
    };
    for (size_t i = lead; i < word.size(); ++i) {
      CharResult *c = word[i];
      const uint16_t code = single_code(c);
      const int h = c->bottom - c->top;
      // The small letters of the others, every code: a character may hold a touching pair ("ti").
      int smalls = 0;
      for (size_t j = lead; j < word.size(); ++j) smalls += j != i ? small_letters(word[j]) : 0;
      const bool other_small = smalls > 0, others_capital = smalls == 0;
      if (code == 0) {
        // A character of touching letters: a capital twin in it is small when the whole
        // character stands no higher than a small twin would, by its height when every letter in
        // it is of x-height shape ("Sc" for "sc"), by its top when it holds a taller letter
        // ("Ots" for "ots": a capital would reach above the x-height letters around it).
        if (smalls + small_letters(c) == 0 || !std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, is_capital_twin) ||
            !codes_all(c, [](uint16_t k) { return is_small_letter(k) || is_capital_letter(k); }))
          continue;
        const bool small_shape =
            codes_all(c, x_height_shape)
                ? h <= low || (i == lead && is_capital_twin(c->text[0]) && in_sentence && h < middle)
                : top_at_x_height(chars, items, numbers[i], xh, cap);
        for (int k = 0; small_shape && k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
          if (is_capital_twin(c->text[k])) c->text[k] = static_cast<uint16_t>(c->text[k] + 32), ++changed;
        continue;
      }
      if (word.size() < lead + 2) continue;
      int top = 0, base = 0;
      if (code == 'm' && i == lead && h >= high && 20 * (c->right - c->left) >= 23 * h && other_small) {
        // Note 2: a word's first letter read as m but as tall as a capital and wider than an M.
        c->text[0] = 'T';
        c->text[1] = 'h';
        ++changed;
      } else if (is_capital_twin(code) && other_small &&
                 (h <= low || (i == lead && in_sentence && (h < middle || (h < high && narrow_round(i)))))) {
        c->text[0] = static_cast<uint16_t>(code + 32);
        ++changed;
      } else if (code == 'p' && i == lead && h >= middle && band_near(chars, items, numbers[i], &top, &base) &&
                 c->bottom - base <= std::max(1, xh / 10)) {
        // A p descends below the baseline; one as tall as a capital that stands on it is P.
        c->text[0] = 'P';
        ++changed;
      } else if (code == 'Y' && i > lead && other_small && band_near(chars, items, numbers[i], &top, &base) &&
                 c->bottom - base >= std::max(2, xh / 4)) {
        // A Y stands on the baseline; one inside a word of small letters that reaches a quarter of
        // the x-height below it is y ("asYżanach").
        c->text[0] = 'y';
        ++changed;
      } else if (is_small_twin(code) &&
                 ((h >= high && (i == lead || others_capital)) || (i == lead && sentence_start && h >= middle))) {
        c->text[0] = static_cast<uint16_t>(code - 32);
        ++changed;
      } else if (is_small_twin(code) && h >= high && joined_words_capital(word, lead, i)) {
        // A capital that opens the second of two words set together ("\NewDocumentCommand").
        c->text[0] = static_cast<uint16_t>(code - 32);
        ++changed;
      }
    }
    // A figure 0 in a word of capitals (two at least, no other figure, marks only after them) is
    // O ("WIP0"): an O and a 0 read alike, and words of capitals seldom hold a figure.
    {
      size_t capitals = 0;
      bool plain = true, marks = false;
      std::vector<CharResult *> zeros;
      for (size_t i = lead; i < word.size() && plain; ++i) {
        const uint16_t code = single_code(word[i]);
        const bool alnum = is_capital_letter(code) || code == '0';
        plain = alnum ? !marks : code != 0 && !is_small_letter(code) && !(code >= '1' && code <= '9');
        marks = marks || !alnum;
        if (is_capital_letter(code)) ++capitals;
        if (code == '0') zeros.push_back(word[i]);
      }
      if (plain && capitals >= 2 && !zeros.empty())
        for (CharResult *z : zeros) z->text[0] = 'O', ++changed;
    }
  }
  return changed;
}

// The words of a line's items (the characters between spaces), each as its characters.
std::vector<std::vector<CharResult *>> words_of(RecordPool *chars, const std::vector<int> &items) {
  std::vector<std::vector<CharResult *>> words;
  for (size_t start = 0; start < items.size();) {
    size_t end = start;
    while (end < items.size() && items[end] != kSpace) ++end;
    std::vector<CharResult *> &word = words.emplace_back();
    for (size_t i = start; i < end; ++i)
      if (CharResult *c = char_at(chars, items[i])) word.push_back(c);
    start = end + 1;
  }
  return words;
}

// Note 2: the small twins of the words of capitals of one line's items made capitals.
int capital_words(RecordPool *chars, const std::vector<int> &items) {
  int changed = 0;
  for (const std::vector<CharResult *> &word : words_of(chars, items)) {
    std::vector<int> capitals;
    bool plain = true;
    for (const CharResult *c : word)
      for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) {
        const uint16_t x = c->text[k];
        plain = plain && !(is_small_letter(x) && !is_small_twin(x));
        if (is_capital_letter(x) && !is_capital_twin(x) && single_code(c) == x) capitals.push_back(c->bottom - c->top);
      }
    if (!plain || capitals.size() < 2) continue;
    const int tall = median(capitals);
    for (CharResult *c : word) {
      const uint16_t code = single_code(c);
      if (is_small_twin(code) && 20 * (c->bottom - c->top) >= 17 * tall)
        c->text[0] = static_cast<uint16_t>(code - 32), ++changed;
    }
  }
  return changed;
}

// Characters a plain word does not hold: everything outside ASCII.
bool rare_code(uint16_t c) { return c >= 0x80; }

bool rare_text(const uint16_t *t) {
  for (int k = 0; k < CHAR_TEXT_SLOTS && t[k] != 0; ++k)
    if (rare_code(t[k])) return true;
  return false;
}

constexpr int kNearScore = 64;

constexpr uint16_t kYenSign = 0x00A5;

// Note 4: the yen signs of the word items[start, end) with a capital beside them and no figure,
// read as Y. Answers how many.
int yen_beside_capitals(RecordPool *chars, const std::vector<int> &items, size_t start, size_t end) {
  struct Code {
    CharResult *c;
    int k;
  };
  std::vector<Code> codes;  // the word's codes in order, across its characters
  for (size_t i = start; i < end; ++i) {
    CharResult *c = char_at(chars, items[i]);
    if (c == nullptr) continue;
    for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) codes.push_back({c, k});
  }
  const auto code = [&](size_t p) { return p < codes.size() ? codes[p].c->text[codes[p].k] : uint16_t{0}; };
  const auto capital = [](uint16_t x) { return x >= 'A' && x <= 'Z'; };
  // A figure of the sign's own character, or of one at least half as tall: a stop or comma read
  // as a 1 or a 7 at this stage stands lower and smaller.
  const auto figure = [&](size_t p, const CharResult *sign) {
    const uint16_t x = code(p);
    if (x < '0' || x > '9') return false;
    const CharResult *o = codes[p].c;
    return o == sign || 2 * (o->bottom - o->top) >= sign->bottom - sign->top;
  };
  int changed = 0;
  for (size_t p = 0; p < codes.size(); ++p) {
    if (code(p) != kYenSign) continue;
    const CharResult *sign = codes[p].c;
    const bool capital_beside = (p > 0 && capital(code(p - 1))) || capital(code(p + 1));
    if (!capital_beside || (p > 0 && figure(p - 1, sign)) || (p + 1 < codes.size() && figure(p + 1, sign))) continue;
    codes[p].c->text[codes[p].k] = 'Y';
    ++changed;
  }
  return changed;
}

constexpr int kCapitalShare = 150;  // a capital's height in hundredths of the x-height, unmeasured

// The small letter of a capital whose mark stands above it, or 0.
uint16_t marked_small_of(uint16_t c) {
  if ((c >= 0xC0 && c <= 0xC5) || (c >= 0xC8 && c <= 0xCF) || (c >= 0xD1 && c <= 0xD6) || (c >= 0xD9 && c <= 0xDD))
    return static_cast<uint16_t>(c + 0x20);
  static const uint16_t kNextIsSmall[] = {0x100, 0x102, 0x106, 0x108, 0x10A, 0x10C, 0x112, 0x114, 0x116, 0x11A,
                                          0x11C, 0x11E, 0x120, 0x128, 0x12A, 0x12C, 0x134, 0x143, 0x147, 0x14C,
                                          0x14E, 0x150, 0x154, 0x158, 0x15A, 0x15C, 0x160, 0x168, 0x16A, 0x16C,
                                          0x16E, 0x170, 0x174, 0x176, 0x179, 0x17B, 0x17D};
  for (uint16_t k : kNextIsSmall)
    if (c == k) return static_cast<uint16_t>(c + 1);
  static const uint16_t kPairs[][2] = {{0x178, 0xFF},   {1049, 1081}, {1025, 1105}, {1031, 1111}, {1038, 1118},
                                       {1027, 1107},   {1036, 1116}, {902, 940},   {904, 941},   {905, 942},
                                       {906, 943},     {908, 972},   {910, 973},   {911, 974},   {938, 970},
                                       {939, 971}};
  for (const auto &p : kPairs)
    if (c == p[0]) return p[1];
  return 0;
}

// Small letters of the Latin, Cyrillic and Greek scripts that stand between the baseline and the
// x-height, and capitals that stand between the baseline and the capital height.
bool x_height_small(uint16_t c) {
  if (c < 128) return x_height_letter(c) || is_small_twin(c);
  if (c >= 1072 && c <= 1103)
    return c != 1073 && c != 1076 && c != 1081 && c != 1088 && c != 1091 && c != 1092 && c != 1094 && c != 1097;
  return c == 945 || c == 949 || c == 953 || c == 954 || c == 957 || c == 959 || c == 960 || c == 963 ||
         c == 964 || c == 965 || c == 969;
}

// Cyrillic capitals whose small letter has their shape at the x-height (В Г Ж З И К Л М Н О П С
// Т Х Ч Ш Ъ Ы Ь Э Ю Я): not А Б Е Р У Ф, whose small letters differ or reach beyond the band, nor
// Д Ц Щ with their tails, nor Й (note 19).
bool cyrillic_capital_twin(uint16_t c) {
  if (c < 0x412 || c > 0x42F) return false;
  return c != 0x414 && c != 0x415 && c != 0x419 && (c < 0x420 || c > 0x424 || c == 0x421 || c == 0x422) &&
         c != 0x426 && c != 0x429;
}

// Capitals of the Latin, Cyrillic and Greek scripts that stand between the baseline and the
// capital height and have no small letter of their shape: a twin read in the wrong case would
// bring its small letter's height into the capitals' measure.
bool plain_capital(uint16_t c) {
  if (c < 128) return is_capital_letter(c) && c != 'J' && c != 'Q' && !is_capital_twin(c);
  if (c >= 1040 && c <= 1071) return c != 1044 && c != 1049 && c != 1062 && c != 1065 && !cyrillic_capital_twin(c);
  return c >= 913 && c <= 937 && c != 930;
}

// The heights of the single letters of the two kinds in `cells`.
void letter_heights(RecordPool *chars, const std::vector<int> &items, std::vector<int> *small,
                    std::vector<int> *tall) {
  for (int n : items)
    if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n)) {
      const uint16_t code = single_code(c);
      if (x_height_small(code)) small->push_back(c->bottom - c->top);
      else if (plain_capital(code)) tall->push_back(c->bottom - c->top);
    }
}

bool ink_in(const PageInk &page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  return (page.bits[static_cast<size_t>(y) * static_cast<size_t>(page.bytes_per_row) + static_cast<size_t>(x / 8)] &
          (0x80u >> (x % 8))) != 0;
}

bool row_blank(const PageInk &page, const CharResult *c, int y) {
  for (int x = c->left; x < c->right; ++x)
    if (ink_in(page, x, y)) return false;
  return true;
}

// Whether row y of a character's box holds no stroke: its ink, if any, is specks of noise, pixels
// with no ink beside, above or below them.
bool row_without_stroke(const PageInk &page, const CharResult *c, int y) {
  for (int x = c->left; x < c->right; ++x)
    if (ink_in(page, x, y) && (ink_in(page, x - 1, y) || ink_in(page, x + 1, y) || ink_in(page, x, y - 1) ||
                               ink_in(page, x, y + 1)))
      return false;
  return true;
}

// The height of a character's body: from its lowest row of ink up to the first row of its box
// without a stroke, with ink above it again (the mark); -1 when no such row parts them. A box may
// stand a row or two beyond its ink (a character re-read in a wider cell), and a speck of noise
// may lie between the mark and the body: neither makes a row of the body.
int body_height(const PageInk &page, const CharResult *c, int *gap = nullptr) {
  if (c->left < 0 || c->top < 0 || c->right > page.width || c->bottom > page.height || c->bottom - c->top < 4)
    return -1;
  int lowest = c->bottom - 1;
  while (lowest > c->top && row_without_stroke(page, c, lowest)) --lowest;
  for (int y = lowest - 1; y > c->top; --y) {
    if (!row_without_stroke(page, c, y)) continue;
    for (int above = y - 1; above >= c->top; --above)
      if (!row_blank(page, c, above)) {
        if (gap != nullptr) *gap = y;
        return lowest - y;
      }
    return -1;
  }
  return -1;
}

// The pieces of a character's mark, the ink of its box above row `gap`, side by side: the runs of
// columns that hold some of it.
int mark_pieces(const PageInk &page, const CharResult *c, int gap) {
  int pieces = 0;
  bool in_piece = false;
  for (int x = c->left; x < c->right; ++x) {
    bool ink = false;
    for (int y = c->top; !ink && y < gap; ++y) ink = ink_in(page, x, y);
    pieces += ink && !in_piece;
    in_piece = ink;
  }
  return pieces;
}

// Capitals whose mark is a diaeresis, two dots side by side: Ä Ë Ï Ö Ü Ÿ, Ё Ї, Ϊ Ϋ.
bool diaeresis_capital(uint16_t c) {
  return c == 0xC4 || c == 0xCB || c == 0xCF || c == 0xD6 || c == 0xDC || c == 0x178 || c == 1025 || c == 1031 ||
         c == 938 || c == 939;
}

// The height of a character's ink: from the lowest to the highest row of its box that holds a
// stroke (a box re-read in a wider cell stands a row or two beyond its ink, and may hold specks of
// noise); its box's height without the page's bits or when the box holds no stroke.
int ink_height(const PageInk *page, const CharResult *c) {
  const int box = c->bottom - c->top;
  if (page == nullptr || page->bits == nullptr || c->left < 0 || c->top < 0 || c->right > page->width ||
      c->bottom > page->height)
    return box;
  int top = c->top, bottom = c->bottom - 1;
  while (top <= bottom && row_without_stroke(*page, c, top)) ++top;
  while (bottom > top && row_without_stroke(*page, c, bottom)) --bottom;
  return top > bottom ? box : bottom - top + 1;
}

// The top row of a character's ink: its box's first row that holds a stroke (specks of noise
// above the letter left out); its box's top without the page's bits or when it holds no stroke.
int ink_top(const PageInk *page, const CharResult *c) {
  if (page == nullptr || page->bits == nullptr || c->left < 0 || c->top < 0 || c->right > page->width ||
      c->bottom > page->height)
    return c->top;
  for (int y = c->top; y < c->bottom; ++y)
    if (!row_without_stroke(*page, c, y)) return y;
  return c->top;
}

// Whether the other characters of the word of item i are plain letters (ASCII), one at least, and
// marks (ASCII signs: quotes, brackets, stops).
bool in_plain_word(RecordPool *chars, const std::vector<int> &items, size_t i) {
  size_t start = i, end = i + 1;
  while (start > 0 && items[start - 1] != kSpace) --start;
  while (end < items.size() && items[end] != kSpace) ++end;
  const auto ascii_mark = [](uint16_t k) {
    return k < 0x80 && !is_small_letter(k) && !is_capital_letter(k) && !(k >= '0' && k <= '9');
  };
  bool letters = false;
  for (size_t j = start; j < end; ++j) {
    if (j == i) continue;
    const CharResult *o = char_at(chars, items[j]);
    if (o == nullptr) return false;
    if (plain_letters(o->text)) letters = true;
    else if (!codes_all(o, ascii_mark)) return false;
  }
  return letters;
}

// The x-height and capitals' height of each line of the stream, as note 19 measures them: the
// line's own letters, else the page's. Calls fn(items, xh, cap) for each line that has a measure.
template <typename Fn>
void for_each_measured_line(RecordPool *chars, const uint16_t *stream, size_t count, Fn fn) {
  // The page's heights stand in for a line too short to have its own.
  std::vector<int> page_small, page_tall;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    letter_heights(chars, items, &page_small, &page_tall);
  });
  // Without two capitals the capitals' height is taken as the x-height's 3/2 (kCapitalShare).
  const auto measures = [](std::vector<int> &small, std::vector<int> &tall, int *xh, int *cap) {
    if (small.size() < 2) return false;
    *xh = median(small);
    *cap = tall.size() >= 2 ? median(tall) : *xh * kCapitalShare / 100;
    return *cap - *xh >= std::max(2, *xh / 5);
  };
  int page_xh = 0, page_cap = 0;
  const bool page_measured = measures(page_small, page_tall, &page_xh, &page_cap);
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    std::vector<int> small, tall;
    letter_heights(chars, items, &small, &tall);
    int xh = 0, cap = 0;
    if (small.size() + tall.size() < 4 || !measures(small, tall, &xh, &cap)) {
      if (!page_measured) return;
      xh = page_xh, cap = page_cap;
    }
    fn(items, xh, cap);
  });
}

}  // namespace

extern "C" int line_plain_letters(RecordPool *chars, const uint16_t *stream, size_t count,
                                  CharAlternative alternative, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    size_t start = 0;
    while (start < items.size()) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      changed += yen_beside_capitals(chars, items, start, end);
      for (size_t i = start; i < end; ++i) {
        CharResult *c = char_at(chars, items[i]);
        if (c == nullptr || !rare_text(c->text)) continue;
        // The rest of the word: plain letters, a small one among them, and rare characters
        // fewer than the plain ones.
        bool plain = true, small = false;
        size_t rare = 0;
        for (size_t j = start; j < end && plain; ++j) {
          if (j == i) continue;
          const CharResult *o = char_at(chars, items[j]);
          const bool other_rare = o != nullptr && rare_text(o->text);
          rare += other_rare;
          plain = o != nullptr && (plain_letters(o->text) || other_rare);
          small = small || (o != nullptr && is_small_letter(o->text[0]));
        }
        if (!plain || !small || end - start < 2 || 2 * rare >= end - start - 1) continue;
        uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
        int first = 0, score = 0;
        if (alternative(context, items[i], 0, codes, &first) != 0) continue;
        if (i == start && codes[0] == '\\' && codes[1] == 0) {  // a control word (note 4)
          c->text[0] = '\\';
          for (int m = 1; m < CHAR_TEXT_SLOTS; ++m) c->text[m] = 0;
          ++changed;
          continue;
        }
        for (int k = 0; k < 8; ++k) {
          if (alternative(context, items[i], k, codes, &score) != 0) break;
          codes[CHAR_TEXT_SLOTS - 1] = 0;
          if (!plain_letters(codes) || score > first + kNearScore) continue;
          for (int m = 0; m < CHAR_TEXT_SLOTS; ++m) c->text[m] = codes[m];
          ++changed;
          break;
        }
      }
      start = end + 1;
    }
  });
  return changed;
}

extern "C" int line_case_by_height(RecordPool *chars, const uint16_t *stream, size_t count) {
  if (chars == nullptr || stream == nullptr) return -1;
  int changed = 0;
  uint16_t before = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    changed += capital_words(chars, items);
    changed += decide_line(chars, items, &before);
  });
  return changed;
}

extern "C" int line_script_zeros(RecordPool *chars, const uint16_t *stream, size_t count) {
  if (chars == nullptr || stream == nullptr) return -1;
  int changed = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    int xh = 0, cap = 0;
    if (!line_heights(chars, items, &xh, &cap)) return;
    for (const std::vector<CharResult *> &word : words_of(chars, items))
      changed += small_zeros(word, 1, low_height(xh, cap), false);
  });
  return changed;
}

extern "C" int line_marked_letter_case(RecordPool *chars, const uint16_t *stream, size_t count, const struct PageInk *page,
                                       const uint8_t *allowed, int plain_words_kept) {
  if (chars == nullptr || stream == nullptr || page == nullptr || page->bits == nullptr) return -1;
  int changed = 0;
  for_each_measured_line(chars, stream, count, [&](const std::vector<int> &items, int xh, int cap) {
    for (size_t i = 0; i < items.size(); ++i) {
      const int n = items[i];
      CharResult *c = n == kSpace ? nullptr : char_at(chars, n);
      const bool plain_word = c != nullptr && plain_words_kept != 0 && in_plain_word(chars, items, i);
      const uint16_t code = c != nullptr ? single_code(c) : 0;
      const uint16_t small_code = code != 0 ? marked_small_of(code) : 0;
      if (small_code == 0 || (allowed != nullptr && (small_code >= ALLOWED_TABLE_SIZE || allowed[small_code] == 0)))
        continue;
      int gap = 0;
      const int body = body_height(*page, c, &gap);
      // A body no taller than three tenths of the way from the x-height to the capitals' height.
      if (body < 0 || body > low_height(xh, cap) || body < xh / 2) continue;
      // Among plain English letters only a diaeresis of two dots (note 19).
      if (plain_word && !(diaeresis_capital(code) && mark_pieces(*page, c, gap) >= 2)) continue;
      c->text[0] = small_code;
      ++changed;
    }
  });
  return changed;
}

extern "C" int line_cyrillic_twin_case(RecordPool *chars, const uint16_t *stream, size_t count,
                                       const struct PageInk *page) {
  if (chars == nullptr || stream == nullptr) return -1;
  int changed = 0;
  for_each_measured_line(chars, stream, count, [&](const std::vector<int> &items, int xh, int cap) {
    const int low = low_height(xh, cap);
    for (const std::vector<CharResult *> &word : words_of(chars, items)) {
      // Note 20: the word's small letters, every code of every character.
      int smalls = 0;
      for (const CharResult *c : word)
        for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) smalls += cyrillic_small(c->text[k]);
      if (smalls == 0) continue;
      for (CharResult *c : word) {
        const uint16_t code = single_code(c);
        if (!cyrillic_capital_twin(code) || ink_height(page, c) > low) continue;
        c->text[0] = static_cast<uint16_t>(code + 0x20);
        ++changed;
      }
    }
    // A capital with a tail or a descender (Д Ц Щ У) after a small Cyrillic letter of its word,
    // or starting a word whose next letter is a small Cyrillic one, alone or read with other such
    // capitals and small letters in one character ("ЦУ"), whose ink's top stands with the small
    // letters' tops near it, is small: its small letter reaches as far below the baseline, so
    // only its top tells the case ("чернильниЦУ", "Дохлый"). The other way, such a small letter
    // starting a word whose ink's top stands 7/10 of the way up to the capitals' height is a
    // capital ("ублаженною" at a sentence's start).
    const auto tailed = [](uint16_t k) { return k == 0x414 || k == 0x426 || k == 0x429 || k == 0x423; };
    const auto small_tailed = [&](uint16_t k) { return k >= 0x20 && tailed(static_cast<uint16_t>(k - 0x20)); };
    const int high = high_height(xh, cap);
    for (size_t i = 0; i < items.size(); ++i) {
      CharResult *c = items[i] == kSpace ? nullptr : char_at(chars, items[i]);
      const CharResult *before = i == 0 || items[i - 1] == kSpace ? nullptr : char_at(chars, items[i - 1]);
      const CharResult *after =
          i + 1 == items.size() || items[i + 1] == kSpace ? nullptr : char_at(chars, items[i + 1]);
      // Starting a word: the letter after it a small Cyrillic one.
      const bool first = (i == 0 || items[i - 1] == kSpace) && after != nullptr && cyrillic_small(after->text[0]);
      int top = 0, base = 0;
      if (c == nullptr || (!first && (before == nullptr || !cyrillic_small(last_code(before)))) ||
          !band_near(chars, items, items[i], &top, &base))
        continue;
      const int ink = ink_top(page, c);
      if (first && small_tailed(single_code(c)) && ink <= top - (high - xh)) {
        // A small letter with a tail whose top stands with the capitals starts its word as a capital.
        c->text[0] = static_cast<uint16_t>(c->text[0] - 0x20);
        ++changed;
        continue;
      }
      if (!std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, tailed) ||
          !codes_all(c, [&](uint16_t k) { return tailed(k) || cyrillic_small(k); }) || ink < top - (low - xh))
        continue;
      for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
        if (tailed(c->text[k])) c->text[k] = static_cast<uint16_t>(c->text[k] + 0x20), ++changed;
    }
  });
  return changed;
}

extern "C" int line_greek_theta(RecordPool *chars, const uint16_t *stream, size_t count, const struct PageInk *page,
                                const uint8_t *allowed) {
  if (chars == nullptr || stream == nullptr || page == nullptr || page->bits == nullptr) return -1;
  constexpr uint16_t kUpsilonMarked = 0x3B0, kTheta = 0x3B8;  // ΰ, θ
  if (allowed != nullptr && (kTheta >= ALLOWED_TABLE_SIZE || allowed[kTheta] == 0)) return 0;
  int changed = 0;
  // Greek letters with a tonos, small and capital, ΰ and ΐ aside.
  const auto tonos = [](uint16_t k) {
    return (k >= 0x3AC && k <= 0x3AF) || k == 0x3CC || k == 0x3CD || k == 0x3CE || k == 0x386 ||
           (k >= 0x388 && k <= 0x38A) || k == 0x38C || k == 0x38E || k == 0x38F;
  };
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    for (const std::vector<CharResult *> &word : words_of(chars, items)) {
      // Note 21: a word with another stressed letter.
      const bool stressed = std::any_of(word.begin(), word.end(), [&](const CharResult *o) {
        return std::any_of(o->text, o->text + CHAR_TEXT_SLOTS, tonos);
      });
      for (CharResult *c : word) {
        if (stressed) {  // alone or read with the letters beside it ("σΰ")
          for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
            if (c->text[k] == kUpsilonMarked) c->text[k] = kTheta, ++changed;
          continue;
        }
        // Note 21: ink from the foot to the top without a row that parts a mark from the body.
        if (single_code(c) != kUpsilonMarked || c->left < 0 || c->top < 0 || c->right > page->width ||
            c->bottom > page->height || body_height(*page, c) >= 0 || ink_height(page, c) < 4)
          continue;
        c->text[0] = kTheta;
        ++changed;
      }
    }
  });
  return changed;
}
