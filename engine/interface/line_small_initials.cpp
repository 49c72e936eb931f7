/*
 * line_small_initials.cpp: capitals starting words inside a sentence, and small letters starting
 * one.
 *
 *   line_small_initials, in named steps: initial_word, capital_read_alone, capital_read_joined,
 *   capitals_at_x_height, sentence_t, sentence_i
 *
 * Notes (numbered across line_case.cpp and the files beside it; line_case_tools.h and
 * line_word_tools.h hold the helpers they share)
 *  8. Capitals inside a sentence. A plain stroke scores the same as l, I, L and 1, and the
 *     post-processor sometimes settles such a shape on the capital at a word's start inside a
 *     sentence ("didn't Lose", "a Local theatre"), or on a capital the recogniser put well
 *     behind a small letter ("Io" for "to", t scoring 0 and I 42). A word whose first character
 *     reads a capital (not one of the twins of note 2, which their height decides), followed by
 *     small letters only (and trailing marks), after a word that ends in a small letter or a
 *     comma, takes the best-scoring small letter among the character's alternatives that makes
 *     a dictionary word (a list item's label, "c)" or "(d)", leaves no sentence open: the item
 *     starts one): for words of three letters or more one scoring no worse than the
 *     capital (the capital's own small letter, or l for I and L, first among equals), for words
 *     of two letters one scoring kSmallAhead better ("Io" is a word too). Only a character less
 *     than half as wide as tall is taken for a stroke: a printed L scores as well as l in some
 *     faces ("Estates Ltd"), but is wider. A name keeps its capital: its letter's small
 *     alternatives score worse, or it is wider. A stroke read I or L that starts a word of three
 *     letters or more is l when that makes a word, however its l scores or when none is among its
 *     readings ("and Leave", L 0 and l 72; "at Least", no l): a printed L is wider, and words of
 *     a capital I make no word with l ("Italy", "Ian"). Inside a line, a stroke that starts a word
 *     of two letters is i when that makes a word ("Ls", "It" for "is", "it"), else l when that
 *     does ("Io" for "lo", which note 12 makes "to" on a page of "to"), unless the words on either
 *     side start with a capital too (a title, "Notes In Brief"; but "in October"). A stroke read I
 *     or L together with the letters after it in one character ("Le" of "Left", "In") cannot be
 *     measured; inside a line it becomes the small letter above when the character's readings
 *     hold it as l or i (the letters after it as read) within kAlternativeMargin of its own.
 *     Every capital reaches above the x-height: one that is no stroke and whose top lies no more
 *     than 3/10 of the distance to the capital height above the top of the small letters near it
 *     (note 10) takes the best small letter among its readings within kAlternativeMargin of its
 *     own that makes a word ("to Test" for "to rest", r and T scoring alike). A word of capitals
 *     inside a sentence every one of which stands so is no word of capitals either ("and POUT"):
 *     its twins become small and every other capital its best small letter among those readings,
 *     when that makes a word.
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

constexpr int kSmallAhead = 16;

// Note 8: the small letter a stroke read I or L starts a word with inside a sentence, or 0: l when
// that makes a word; for a word of two letters i first ("Ls" is "is", though "ls" is listed).
uint16_t stroke_small(const std::u16string &core, WordCheck check, void *context) {
  std::u16string w = core;
  for (const char16_t small : core.size() == 2 ? std::u16string(u"il") : std::u16string(u"l")) {
    w[0] = small;
    if (dictionary_holds(w, check, context) == 1) return small;
  }
  return 0;
}

// Note 8: the small letters among character n's readings within kAlternativeMargin of its own,
// best first.
std::u16string near_small_letters(int n, const CharResult *c, CharAlternative alternative, void *context) {
  int own = 0;
  auto alts = char_alternatives(n, text_of(c), alternative, context, &own);
  std::stable_sort(alts.begin(), alts.end(), [](const auto &x, const auto &y) { return x.second < y.second; });
  std::u16string smalls;
  for (const auto &[t, score] : alts)
    if (t.size() == 1 && is_small_letter(t[0]) && score <= own + kAlternativeMargin) smalls += t[0];
  return smalls;
}

// Whether a word is a list item's label: one letter or figure, or up to four figures or small
// roman numerals, closed by a bracket and opened by one at most ("c)", "(d)", "(iv)", "12)"). The
// item after it starts as a sentence does ("(d) If the Work").
bool item_label(const std::u16string &word) {
  if (word.size() < 2 || word.back() != u')') return false;
  const size_t from = word[0] == u'(' ? 1 : 0;
  const std::u16string inner = word.substr(from, word.size() - 1 - from);
  if (inner.empty() || inner.size() > 4) return false;
  const bool figures = std::all_of(inner.begin(), inner.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  const bool roman = std::all_of(inner.begin(), inner.end(), [](char16_t c) { return c == u'i' || c == u'v' || c == u'x'; });
  return figures || roman || (inner.size() == 1 && (is_small_letter(inner[0]) || is_capital_letter(inner[0])));
}

// Whether the word before leaves its sentence open: it ends in a small letter or a comma, or in
// closing quotes or brackets after a letter or figure ("fl11'" for a worn "The"). A sentence
// ending at such a mark has its stop before it.
bool sentence_goes_on(const std::u16string &word) {
  if (word.empty() || item_label(word)) return false;
  if (is_small_letter(word.back()) || word.back() == u',') return true;
  auto closing = [](char16_t c) { return c == u'\'' || c == u'"' || c == u')' || c == 0x2019 || c == 0x201D; };
  size_t end = word.size();
  while (end > 0 && closing(word[end - 1])) --end;
  return end > 0 && end < word.size() &&
         (is_small_letter(word[end - 1]) || is_capital_letter(word[end - 1]) ||
          (word[end - 1] >= u'0' && word[end - 1] <= u'9'));
}

// A line of items as line_small_initials reads it, with its heights (note 1) when measured.
struct InitialsLine {
  RecordPool *chars;
  const std::vector<int> &items;
  CharAlternative alternative;
  WordCheck check;
  void *context;
  bool measured;
  int xh, cap;
  // Whether the top of the character at items[i] lies with the small letters' tops near it.
  bool at_x_height(size_t i) const { return measured && top_at_x_height(chars, items, items[i], xh, cap); }
};

// A word of the line: items [start, end), its text, its core of letters and where the core
// starts in the text, and what the words around it say of its first letter.
struct InitialWord {
  size_t start = 0, end = 0;
  std::u16string text;
  bool whole = false;           // every item of the word names a character
  CharResult *first = nullptr;  // the first character; null when the word is not whole
  size_t from = 0;
  std::u16string core;
  uint16_t capital = 0;     // the core's first code when the core starts the word, else 0
  bool small_rest = false;  // a capital without a small twin, then small letters only
  bool in_sentence = false;  // the word before leaves its sentence open
  bool inside_line = false;  // not the line's first word: a heading may end without a stop
  bool title = false;        // the words on either side on the line start with a capital too
};

// The word of the line's items starting at `start`; `before` the word before (across lines),
// `previous_first` the first code of the word before on the line.
InitialWord initial_word(const InitialsLine &ln, size_t start, const std::u16string &before, uint16_t previous_first) {
  InitialWord w;
  w.start = start;
  w.end = start;
  while (w.end < ln.items.size() && ln.items[w.end] != kSpace) ++w.end;
  w.whole = w.end > start;
  for (size_t i = start; i < w.end && w.whole; ++i) {
    const CharResult *c = char_at(ln.chars, ln.items[i]);
    w.whole = c != nullptr;
    if (w.whole) w.text += text_of(c);
  }
  w.first = w.whole ? char_at(ln.chars, ln.items[start]) : nullptr;
  w.core = w.first != nullptr ? word_core(w.text, &w.from) : std::u16string();
  w.capital = w.core.empty() || w.from != 0 ? 0 : w.core[0];
  w.small_rest = w.core.size() >= 2 && is_capital_letter(w.capital) && !is_capital_twin(w.capital);
  for (size_t k = 1; w.small_rest && k < w.core.size(); ++k) w.small_rest = is_small_letter(w.core[k]);
  w.in_sentence = sentence_goes_on(before);
  w.inside_line = start > 0;
  // Title case: "Notes In Brief"; but "in October".
  const CharResult *next = w.end + 1 < ln.items.size() ? char_at(ln.chars, ln.items[w.end + 1]) : nullptr;
  w.title = next != nullptr && is_capital_letter(next->text[0]) && is_capital_letter(previous_first);
  return w;
}

// Note 8: a capital read alone starting a word of small letters inside a sentence. It takes the
// best small letter among its readings that makes a word, when it scores as well as the capital
// (clearly better in a word of two letters); a stroke read I or L takes l or i, whichever makes a
// word; a capital whose top lies with the small letters' tops takes its best near small letter
// that makes a word ("Test" for "rest"). Answers 1 when it changes the letter.
int capital_read_alone(const InitialsLine &ln, const InitialWord &w) {
  CharResult *first = w.first;
  const uint16_t capital = w.capital;
  // A stroke's box is less than half as wide as tall; a printed L or T is wider.
  const bool stroke = 2 * (first->right - first->left) < first->bottom - first->top;
  // The capital's score and the small letters among the alternatives, best first (the capital's
  // own small letter, or l for I and L, first among equals).
  const uint16_t twin = static_cast<uint16_t>(capital + 32);
  int own = -1;
  std::vector<std::pair<int, uint16_t>> smalls;  // (score, code)
  for (int k = 0; stroke && k < 8; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (ln.alternative(ln.context, ln.items[w.start], k, codes, &score) != 0) break;
    if (codes[1] != 0) continue;
    if (codes[0] == capital && own < 0) own = score;
    if (is_small_letter(codes[0])) smalls.emplace_back(score, codes[0]);
  }
  auto first_among_equals = [&](uint16_t c) {
    return c == twin || (c == 'l' && (capital == 'I' || capital == 'L')) ? 0 : 1;
  };
  std::stable_sort(smalls.begin(), smalls.end(), [&](const auto &x, const auto &y) {
    return x.first != y.first ? x.first < y.first : first_among_equals(x.second) < first_among_equals(y.second);
  });
  // Words of two letters want the small letter clearly ahead ("Io" read for "to").
  const int ahead = w.core.size() >= 3 ? 0 : kSmallAhead;
  for (const auto &[score, code] : smalls) {
    std::u16string word = w.core;
    word[0] = static_cast<char16_t>(code);
    if (own < 0 || score + ahead > own || dictionary_holds(word, ln.check, ln.context) != 1) continue;
    first->text[0] = code;
    return 1;
  }
  // Note 8: a stroke read I or L that starts a word of three letters or more is l; one that
  // starts a word of two inside a line i or l, whichever makes a word.
  if (stroke && (capital == 'I' || capital == 'L') && (w.core.size() >= 3 || (w.inside_line && !w.title)))
    if (const uint16_t small = stroke_small(w.core, ln.check, ln.context)) {
      first->text[0] = small;
      return 1;
    }
  // A capital whose top lies with the small letters' tops is none ("Test" for "rest"): every
  // capital reaches above the x-height. It takes the best small letter among its readings
  // within kAlternativeMargin of its own that makes a word.
  if (!stroke && ln.at_x_height(w.start)) {
    for (const char16_t small : near_small_letters(ln.items[w.start], first, ln.alternative, ln.context)) {
      std::u16string word = w.core;
      word[0] = small;
      if (dictionary_holds(word, ln.check, ln.context) != 1) continue;
      first->text[0] = small;
      return 1;
    }
  }
  return 0;
}

// Note 8: a capital read together with the letters after it as one character ("Le" of "Left",
// "In", "Lo" for "to"), starting a word of small letters inside a sentence and a line. A stroke
// read I or L takes l or i when the character's readings hold it so near its own; a character
// standing well short of the capitals' height holds no capital and takes the best near reading
// that puts a small letter first and makes a word. Answers 1 when it changes the letter.
int capital_read_joined(const InitialsLine &ln, const InitialWord &w) {
  CharResult *first = w.first;
  const std::u16string own_text = text_of(first);
  int own = 0;
  auto alts = char_alternatives(ln.items[w.start], own_text, ln.alternative, ln.context, &own);
  // Near readings that change only the first letter, to a small one.
  auto near_small_first = [&](const std::pair<std::u16string, int> &a) {
    return a.first.size() == own_text.size() && is_small_letter(a.first[0]) &&
           a.first.substr(1) == own_text.substr(1) && a.second <= own + kAlternativeMargin;
  };
  const uint16_t small = w.capital == 'I' || w.capital == 'L' ? stroke_small(w.core, ln.check, ln.context) : 0;
  if (small != 0 && std::any_of(alts.begin(), alts.end(), [&](const auto &a) {
        return near_small_first(a) && (a.first[0] == u'l' || a.first[0] == u'i');
      })) {
    first->text[0] = small;
    return 1;
  }
  if (!ln.measured || first->bottom - first->top >= high_height(ln.xh, ln.cap)) return 0;
  std::stable_sort(alts.begin(), alts.end(), [](const auto &x, const auto &y) { return x.second < y.second; });
  for (const auto &a : alts) {
    std::u16string word = w.core;
    word[0] = a.first[0];
    if (!near_small_first(a) || dictionary_holds(word, ln.check, ln.context) != 1) continue;
    first->text[0] = a.first[0];
    return 1;
  }
  return 0;
}

// A word of capitals (and trailing marks) inside a sentence standing wholly at the x-height is
// none ("and POUT" for "and pour"): its twins are small, every other capital its best small letter
// among its near readings; taken when that makes a word. Answers 1 when it does.
int capitals_at_x_height(const InitialsLine &ln, const InitialWord &w) {
  size_t capitals = 0;
  while (w.whole && w.start + capitals < w.end &&
         is_capital_letter(single_code(char_at(ln.chars, ln.items[w.start + capitals]))))
    ++capitals;
  const bool marks_after =
      std::none_of(w.text.begin() + static_cast<long>(std::min(capitals, w.text.size())), w.text.end(), word_code);
  if (!w.in_sentence || capitals < 2 || !marks_after) return 0;
  std::u16string smalls;
  for (size_t i = w.start; i < w.start + capitals; ++i) {
    const CharResult *c = char_at(ln.chars, ln.items[i]);
    const uint16_t code = single_code(c);
    const std::u16string near = is_capital_twin(code) ? std::u16string(1, static_cast<char16_t>(code + 32))
                                                      : near_small_letters(ln.items[i], c, ln.alternative, ln.context);
    if (near.empty() || !ln.at_x_height(i)) break;
    smalls += near[0];
  }
  if (smalls.size() != capitals || dictionary_holds(smalls, ln.check, ln.context) != 1) return 0;
  for (size_t i = 0; i < capitals; ++i) char_at(ln.chars, ln.items[w.start + i])->text[0] = smalls[i];
  return 1;
}

// A small t is narrower than the x-height letters, a capital T wider: a word's first t starting a
// sentence and a quarter wider than the line's letters (letter_width, 0 unknown) is T ("the" for
// "The"). Answers 1 when it reads it so.
int sentence_t(const InitialWord &w, int letter_width) {
  if (letter_width <= 0 || w.core.size() < 2 || w.capital != 't' || single_code(w.first) != 't' ||
      4 * (w.first->right - w.first->left) <= 5 * letter_width)
    return 0;
  w.first->text[0] = 'T';
  return 1;
}

// A sentence's first word read with a small i or l ("it's" after an opening quote, "lt's") whose
// character also reads I near its first reading is capitalised, when the dictionary holds the
// word so: a sentence starts with a capital, the reading I holds no dot, and a plain stroke reads
// l and I alike (the dictionary holds "lt's" too). Answers 1 when it does.
int sentence_i(const InitialsLine &ln, const InitialWord &w) {
  if (w.core.size() < 2 || (w.core[0] != 'i' && w.core[0] != 'l')) return 0;
  size_t pos = 0, i = w.start;
  for (; i < w.end && pos < w.from; ++i) pos += text_of(char_at(ln.chars, ln.items[i])).size();
  // The dictionary is asked for the word before an apostrophe ("It" of "It's").
  std::u16string capitalised = w.core.substr(0, w.core.find(u'\''));
  capitalised[0] = u'I';
  if (i >= w.end || pos != w.from || dictionary_holds(capitalised, ln.check, ln.context) != 1) return 0;
  CharResult *head = char_at(ln.chars, ln.items[i]);
  std::u16string wanted = text_of(head);
  if (!wanted.empty()) wanted[0] = u'I';
  int best = -1, score = 0;
  std::u16string reading;
  for (int k = 0;
       !wanted.empty() && k < 8 && alternative_text(ln.alternative, ln.context, ln.items[i], k, &reading, &score);
       ++k) {
    if (k == 0) best = score;
    if (reading == wanted && score <= best + kAlternativeMargin) {
      head->text[0] = 'I';
      return 1;
    }
  }
  return 0;
}

// The median width of the line's single x-height letters but m, 0 with fewer than two.
int line_letter_width(RecordPool *chars, const std::vector<int> &items) {
  std::vector<int> widths;
  for (int n : items)
    if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n))
      if (x_height_letter(single_code(c)) && single_code(c) != 'm') widths.push_back(c->right - c->left);
  return widths.size() < 2 ? 0 : median(widths);
}

}  // namespace

extern "C" int line_small_initials(RecordPool *chars, const uint16_t *stream, size_t count,
                                   CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  int changed = 0;
  std::u16string before;  // the word before, across lines
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    InitialsLine ln{chars, items, alternative, check, context, false, 0, 0};
    ln.measured = line_heights(chars, items, &ln.xh, &ln.cap);
    uint16_t previous_first = 0;  // the first code of the word before on the line
    const int letter_width = line_letter_width(chars, items);
    for (size_t start = 0; start < items.size();) {
      const InitialWord w = initial_word(ln, start, before, previous_first);
      if (w.small_rest && w.in_sentence && single_code(w.first) != 0)
        changed += capital_read_alone(ln, w);
      else if (w.small_rest && w.in_sentence && w.inside_line && !w.title && w.first->text[1] != 0)
        changed += capital_read_joined(ln, w);
      changed += capitals_at_x_height(ln, w);
      const bool sentence_start = starts_sentence_after(before.empty() ? 0 : before.back());
      if (sentence_start) {
        changed += sentence_t(w, letter_width);
        changed += sentence_i(ln, w);
      }
      previous_first = w.text.empty() ? 0 : w.text[0];
      if (!w.text.empty()) before = w.text;
      start = w.end + 1;
    }
  });
  return changed;
}
