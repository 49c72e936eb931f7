/*
 * line_figure_words.cpp: letters read inside a number, a capital read as a figure at a word's
 * start, and figures read as letters beside a hyphen.
 *
 *   word_figure_letters, word_figure_capitals, word_hyphen_figures
 *
 * Notes (numbered across line_marks.cpp and the files beside it; line_marks_tools.h holds the
 * helpers they share)
 * 17. Letters inside a number. In worn or heavy print a figure loses part of its ink and reads as
 *     the letter it then looks like: a 1 as t or l, a 0 broken at the top as an accented u or o
 *     ("196t.", "188ûs"), and figures touching each other as letters together ("1ssOs" for
 *     1880s). A number is a digit, then digits and the marks numbers carry (. , % / - : +), then
 *     perhaps an ending after a digit ('s th st nd rd s S) and closing marks. A word that starts
 *     with a digit, holds two digits at least before its ending and is no number is read as one
 *     when every character holding letters before the ending can be read as figures, fewer of
 *     them than its digits: a character takes its first reading within kNearScore of its best
 *     that makes the word a number (the other characters taken as the recogniser first read them
 *     where that is a figure alone, so that "0.Bl" whose B and l it read 8 and 1 is 0.81), else
 *     each of its letters the figure it looks like (O, o, Q and the accented o, u and ø 0; l, I,
 *     i, t and the accented i 1; inside the figures only, B 8, Z or z 2, and S, s, $ or §
 *     whichever of 5 and 8 a one-character text offers first).
 *     A letter that is no look-alike, or one left over, leaves the word as it is ("4HG", "10am",
 *     "12B"); so does a sign that is neither figure nor letter (the bars and brackets of cheque
 *     lines, "24244777594|"); words starting with a letter ("B52", "A4") are codes and are never
 *     read so. A 9 and a 6 touching read as "%": a "%" followed in its word by a figure, or by a
 *     stop or comma and a figure, where no percent sign stands, is "96" ("1%1." for 1961.,
 *     "%.00" for 96.00), unless that figure starts inside the "%"'s box (its ring, note 19).
 * 18. A capital read as a figure at a word's start. A T whose bar is faint keeps only its stem and
 *     the serif where the bar met it, a 1 ("1ickets"); an O reads 0 beside small letters. A word
 *     of a first "1" or "0" and two small letters or more (closing marks aside) becomes the word
 *     with "T" or "O" when the dictionary holds that and holds neither "l", "I" nor "o" there,
 *     which other passes settle. Without a dictionary nothing changes.
 * 32. Figures beside a hyphen. A figure that stands alone before a hyphen ("8-bit", "3-way") or
 *     after a minus that starts its word ("-8", "-12") has no other figure beside it, and the
 *     post-processor reads it by the letters of the word or the line: "S-bit", "B-bit", "-s",
 *     "-g". The recogniser's own first reading is still the figure. The part of a word before
 *     its hyphen (one to three characters, a small letter after the hyphen), or the part after
 *     a minus at the word's start (one to four characters, closing marks aside), becomes
 *     figures when each of its characters is a figure or a letter whose first reading is a
 *     figure that scores better than every reading of that letter (either case), one letter at
 *     least. A stroke or a ring whose figure ties with its letter ("I-beam", "O-ring") is a
 *     letter still, and so is a word whose part after the hyphen starts with a capital or a
 *     figure (item codes, note 4). A minus before figures that the post-processor read as an
 *     underscore ("_9") becomes the minus when the bar lies in the middle band of the figures,
 *     a quarter of their height clear of their top and their bottom.
 */
#include "engine/interface/line_marks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_marks_tools.h"

using namespace line_marks_tools;

namespace {

// Note 17: the endings a number may carry ("1880s", "20th", "1st"), longest first.
constexpr const char16_t *kNumberEndings[] = {u"'s", u"th", u"st", u"nd", u"rd", u"s", u"S"};

// Note 17: a code a number holds between or beside its figures.
bool number_mark(uint16_t c) {
  return c == '.' || c == ',' || c == '%' || c == '/' || c == '-' || c == ':' || c == '+';
}

// Note 17: marks that close a word after a number.
bool number_closing(uint16_t c) {
  return c == '.' || c == ',' || c == ';' || c == ':' || c == ')' || c == ']' || c == '!' || c == '?' || c == '\'' ||
         c == '"';
}

// Note 17: the figure whose shape a letter has (the letter at the end of a number only when it is
// round or a stroke); 5 for an S, $ or § that may be 5 or 8, which the character's readings
// decide; 0 none.
uint16_t look_alike_figure(uint16_t c, bool last) {
  switch (c) {
    case 'O': case 'o': case 'Q': case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD8:
    case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xF8: case 0xF9: case 0xFA: case 0xFB:
    case 0xFC:
      return '0';
    case 'l': case 'I': case 'i': case 't': case 0xEC: case 0xED: case 0xEE: case 0xEF:
    case 0xCC: case 0xCD: case 0xCE: case 0xCF:
      return '1';
    case 'B': return last ? 0 : '8';
    case 'S': case 's': case '$': case 0xA7: return last ? 0 : '5';
    case 'Z': case 'z': return last ? 0 : '2';
    default: return 0;
  }
}

// Note 17: where the figures of a word's text end: before the number's ending (after a digit;
// with `loose` also after a letter shaped like one, "188ûs") and its closing marks.
size_t figures_end(const std::u16string &w, bool loose = false) {
  size_t close = w.size();
  while (close > 0 && number_closing(w[close - 1])) --close;
  for (const char16_t *e : kNumberEndings) {
    const std::u16string_view v(e);
    if (close <= v.size() || w.compare(close - v.size(), v.size(), v) != 0) continue;
    const char16_t before = w[close - v.size() - 1];
    if (digit(before) || (loose && look_alike_figure(before, true) != 0)) return close - v.size();
  }
  return close;
}

// Note 17: a number as it stands: figures and their marks, an ending and closing marks.
bool plain_number(const std::u16string &w) {
  const size_t end = figures_end(w);
  if (end == 0 || !digit(w[0])) return false;
  return std::all_of(w.begin(), w.begin() + static_cast<long>(end),
                     [](char16_t c) { return digit(c) || number_mark(c); });
}

// Note 17: the word's text with character i's text replaced.
std::u16string word_with(const std::vector<std::u16string> &texts, size_t i, const std::u16string &t) {
  std::u16string w;
  for (size_t k = 0; k < texts.size(); ++k) w += k == i ? t : texts[k];
  return w;
}

// Note 17: the 5 or 8 a character read S offers first among its readings; 0 when it offers neither.
uint16_t five_or_eight(CharAlternative alternative, void *context, int n) {
  for (int k = 0; k < kAlternatives; ++k) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(alternative, context, n, k, &reading, &score)) return 0;
    if (reading == u"5" || reading == u"8") return reading[0];
  }
  return 0;
}

// Note 17: character i's text read as figures: a reading within kNearScore of its first that makes
// the word a number (*near set), else its letters (from `at` in the word) taken for the figures
// they look like; empty when neither.
std::u16string figure_text(const std::vector<std::u16string> &texts, const std::vector<std::u16string> &firsts,
                           size_t i, size_t at, const std::vector<int> &members, CharAlternative alternative,
                           void *context, bool *near) {
  int first = 0;
  *near = false;
  for (int k = 0; k < kAlternatives; ++k) {
    std::u16string reading;
    int score = 0;
    if (!alternative_text(alternative, context, members[i], k, &reading, &score)) break;
    if (k == 0) first = score;
    if (score > first + kNearScore) break;
    if (!reading.empty() && plain_number(word_with(firsts, i, reading))) {
      *near = true;
      return reading;
    }
  }
  const size_t end = figures_end(word_with(texts, i, texts[i]), true);
  std::u16string t = texts[i];
  for (size_t k = 0; k < t.size(); ++k) {
    if (digit(t[k]) || number_mark(t[k]) || at + k >= end) continue;
    uint16_t f = look_alike_figure(t[k], at + k + 1 == end);
    if (f == '5') f = t.size() == 1 ? five_or_eight(alternative, context, members[i]) : 0;  // S, $ or §
    if (f == 0) return {};
    t[k] = char16_t(f);
  }
  return t;
}

// Note 17: a "%" with figures after it in its word, straight after it or after a stop or comma,
// is no percent sign but a 9 and a 6 touching; a character starting inside its box is its own
// lower ring read apart (note 19), not a figure after it.
bool touching_96(RecordPool *chars, const std::vector<int> &members, const std::vector<std::u16string> &texts,
                 size_t i) {
  if (texts[i] != u"%") return false;
  if (i + 1 < members.size()) {
    const CharResult *p = static_cast<const CharResult *>(pool_record(chars, members[i]));
    const CharResult *next = static_cast<const CharResult *>(pool_record(chars, members[i + 1]));
    if (next->left < p->right) return false;
  }
  std::u16string after;
  for (size_t k = i + 1; k < texts.size() && after.size() < 2; ++k) after += texts[k];
  if (after.empty()) return false;
  return digit(after[0]) || (after.size() > 1 && (after[0] == '.' || after[0] == ',') && digit(after[1]));
}

}  // namespace

// Note 17.
extern "C" int word_figure_letters(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  std::vector<std::u16string> read, texts, mended, firsts;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    read.clear();
    for (int m : members) read.push_back(text_of(static_cast<const CharResult *>(pool_record(chars, m))));
    texts = read;
    for (size_t i = 0; i < texts.size(); ++i)
      if (touching_96(chars, members, read, i)) texts[i] = u"96";
    std::u16string word;
    for (const std::u16string &t : texts) word += t;
    if (word.empty() || !digit(word[0])) continue;
    mended = texts;
    if (!plain_number(word)) {
      const size_t end = figures_end(word, true);
      const size_t digits =
          static_cast<size_t>(std::count_if(word.begin(), word.begin() + static_cast<long>(end), digit));
      // Signs that are neither figures nor letters (the bars and brackets of cheque lines) leave it.
      const auto letter_or_figure = [](char16_t c) {
        return digit(c) || number_mark(c) || look_alike_figure(c, false) != 0 || ascii_letter(c) ||
               (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
      };
      if (!std::all_of(word.begin(), word.begin() + static_cast<long>(end), letter_or_figure)) continue;
      // Every character holding a letter among the figures is read as figures, or none is.
      // The word as the recogniser read it first: a near reading is judged with the characters
      // after it read so too ("0.Bl" for 0.81, the B and l read first 8 and 1).
      firsts = texts;
      for (size_t i = 0; i < texts.size(); ++i) {
        uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
        int score = 0;
        if (alternative(context, members[i], 0, codes, &score) == 0 && digit(codes[0]) && codes[1] == 0)
          firsts[i] = std::u16string(1, char16_t(codes[0]));
      }
      bool whole = true;
      size_t looks = 0, at = 0;
      for (size_t i = 0; i < texts.size() && whole; at += texts[i].size(), ++i) {
        bool letter = false;
        for (size_t k = 0; k < texts[i].size(); ++k)
          letter = letter || (at + k < end && !digit(texts[i][k]) && !number_mark(texts[i][k]));
        if (!letter) continue;
        bool near = false;
        mended[i] = figure_text(mended, firsts, i, at, members, alternative, context, &near);
        firsts[i] = mended[i];
        whole = !mended[i].empty();
        looks += near ? 0 : 1;
      }
      // Look-alikes need two digits and more digits than they are; near readings a number of four.
      if (!whole || (looks > 0 && (digits < 2 || looks >= digits)) || (digits < 2 && end < 4)) continue;
      std::u16string out;
      for (const std::u16string &t : mended) out += t;
      if (!plain_number(out)) continue;
    }
    for (size_t i = 0; i < read.size(); ++i) {
      if (mended[i] == read[i] || mended[i].size() >= CHAR_TEXT_SLOTS) continue;
      set_text(static_cast<CharResult *>(pool_record(chars, members[i])), mended[i]);
      ++changed;
    }
  }
  return changed;
}

// Note 18.
extern "C" int word_figure_capitals(RecordPool *words, RecordPool *chars, WordCheck check, void *context) {
  if (words == nullptr || chars == nullptr || check == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    if (members.empty()) continue;
    std::u16string word;
    for (int m : members) word += text_of(static_cast<const CharResult *>(pool_record(chars, m)));
    size_t end = word.size();
    while (end > 0 && number_closing(word[end - 1])) --end;
    if (end < 3 || end >= CHAR_TEXT_SLOTS || (word[0] != '1' && word[0] != '0')) continue;
    if (!std::all_of(word.begin() + 1, word.begin() + static_cast<long>(end), small_ascii)) continue;
    auto holds = [&](char16_t first) {
      uint16_t codes[CHAR_TEXT_SLOTS] = {};
      codes[0] = first;
      std::copy(word.begin() + 1, word.begin() + static_cast<long>(end), codes + 1);
      return check(context, codes) == 1;
    };
    // A stroke that is a small l or a capital I, or a ring that is a small o, is another pass's to settle.
    const char16_t capital = word[0] == '1' ? u'T' : u'O';
    if (!holds(capital) || holds(word[0] == '1' ? u'l' : u'o') || (word[0] == '1' && holds(u'I'))) continue;
    static_cast<CharResult *>(pool_record(chars, members[0]))->text[0] = capital;
    ++changed;
  }
  return changed;
}

namespace {

// Note 32: the figure that character n's first reading is, when it scores better than every
// reading of the letter `letter` in either case; 0 otherwise.
uint16_t preferred_figure(CharAlternative alternative, void *context, int n, uint16_t letter) {
  uint16_t first = 0;
  int first_score = 0;
  const uint16_t other = letter >= 'a' && letter <= 'z' ? uint16_t(letter - 32)
                         : letter >= 'A' && letter <= 'Z' ? uint16_t(letter + 32)
                                                            : letter;
  for (int k = 0; k < kAlternatives; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) break;
    if (k == 0) {
      if (!digit(codes[0]) || codes[1] != 0) return 0;
      first = codes[0], first_score = score;
      continue;
    }
    if (codes[1] == 0 && (codes[0] == letter || codes[0] == other) && score <= first_score) return 0;
  }
  return first;
}

// Note 32: the part [begin, end) of a word read as figures; false when a character of it is
// neither a figure nor a letter whose first reading is one, or when none of it is a letter.
bool part_as_figures(RecordPool *chars, const std::vector<int> &members, size_t begin, size_t end,
                     CharAlternative alternative, void *context, std::vector<uint16_t> *figures) {
  figures->clear();
  bool letter = false;
  for (size_t i = begin; i < end; ++i) {
    const uint16_t c = single_code(static_cast<const CharResult *>(pool_record(chars, members[i])));
    if (digit(c)) {
      figures->push_back(c);
      continue;
    }
    if (!ascii_letter(c)) return false;
    const uint16_t f = preferred_figure(alternative, context, members[i], c);
    if (f == 0) return false;
    figures->push_back(f);
    letter = true;
  }
  return letter;
}

// Note 32: an underscore in the middle band of the characters [begin, end) of the word, clear of
// their top and bottom by a quarter of their height.
bool bar_of_minus(RecordPool *chars, const std::vector<int> &members, int bar, size_t begin, size_t end) {
  const CharResult *b = static_cast<const CharResult *>(pool_record(chars, bar));
  int top = INT16_MAX, bottom = INT16_MIN;
  for (size_t i = begin; i < end; ++i) {
    const CharResult *c = static_cast<const CharResult *>(pool_record(chars, members[i]));
    top = std::min<int>(top, c->top), bottom = std::max<int>(bottom, c->bottom);
  }
  const int quarter = (bottom - top) / 4;
  return quarter > 0 && b->top >= top + quarter && b->bottom <= bottom - quarter;
}

}  // namespace

// Note 32.
extern "C" int word_hyphen_figures(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  std::vector<int> members;
  std::vector<uint16_t> figures;
  const auto code_at = [&](size_t i) {
    return single_code(static_cast<const CharResult *>(pool_record(chars, members[i])));
  };
  const auto write = [&](size_t begin) {
    for (size_t k = 0; k < figures.size(); ++k) {
      CharResult *c = static_cast<CharResult *>(pool_record(chars, members[begin + k]));
      if (single_code(c) == figures[k]) continue;
      c->text[0] = figures[k], c->text[1] = 0;
      ++changed;
    }
  };
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    word_members(words, chars, w, members);
    size_t end = members.size();
    while (end > 0 && number_closing(code_at(end - 1))) --end;
    if (end < 2) continue;
    const uint16_t first = code_at(0);
    if (first == '-' || first == '_') {
      if (end > 5) continue;
      if (!part_as_figures(chars, members, 1, end, alternative, context, &figures)) {
        // A minus read as an underscore before figures read right.
        bool all = true;
        for (size_t i = 1; i < end && all; ++i) all = digit(code_at(i));
        if (!all || first != '_') continue;
        figures.clear();
      }
      if (first == '_') {
        if (!bar_of_minus(chars, members, members[0], 1, end)) continue;
        static_cast<CharResult *>(pool_record(chars, members[0]))->text[0] = '-';
        ++changed;
      }
      write(1);
      continue;
    }
    size_t hyphen = 1;
    while (hyphen < end && hyphen <= 3 && code_at(hyphen) != '-') ++hyphen;
    if (hyphen > 3 || hyphen + 1 >= end || !small_ascii(code_at(hyphen + 1))) continue;
    if (!part_as_figures(chars, members, 0, hyphen, alternative, context, &figures)) continue;
    write(0);
  }
  return changed;
}
