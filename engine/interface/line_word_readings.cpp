/*
 * line_word_readings.cpp: words that the characters' own readings make: letters made figures, and
 * near alternatives the dictionary confirms.
 *
 *   line_letter_readings, line_alternative_words
 *
 * Notes (numbered across line_case.cpp and the files beside it; line_case_tools.h and
 * line_word_tools.h hold the helpers they share)
 *  6. Letters made figures. In small print the post-processor's letter and digit classes turn a
 *     short word the recogniser read as letters into figures when a line holds figures ("of"
 *     read "o" and a stroke, made "01"). A word of two or three characters, each one digit,
 *     with a word of plain letters beside it on its line (before or after it: "of" stands
 *     between a figure and a word as often as between words, "51 of the"), whose every
 *     character the recogniser read
 *     first as a letter or as the stroke that may be "l", "I" or "1", takes for each character
 *     its first letter among its first three alternatives, when the word they make is in the
 *     dictionary; a real figure ("10 people") is read first as a digit and stays.
 *  7. Readings the dictionary confirms. A character's alternatives sometimes hold the right
 *     reading a little behind a wrong one ("cosl" with "t" near "l", "W¥ather" with "e" near
 *     "¥"). A word whose core (as note 5 takes it, but with any code inside) the dictionary
 *     does not hold is tried with each alternative of its characters that scores within
 *     kAlternativeMargin of the character's own reading and is made of codes of words; one
 *     character changed, else two (among kPairReadings readings at most, which bounds a word's
 *     dictionary look-ups to a few hundred). Each change costs kReadingCost and what its score
 *     falls behind, and must leave the word's leading and trailing marks as they were; the
 *     dictionary word of least cost is taken when every other word costs kReadingCost more at
 *     least. Words of fewer than kAlternativeWord codes are left, since too many of them make
 *     another word by chance, unless they were read with a code no plain word holds where it
 *     stands (a code beyond ASCII, a figure among letters, a capital after a small letter), down
 *     to kAlternativeOddWord (the dictionary takes many pairs of letters). Words read with an
 *     apostrophe are left too, since the dictionary takes any word before "'s" ("It's" would
 *     become "Lt's"). This runs after the passes of notes 5 and 6, so that a pair read as one
 *     letter is mended as a pair first. A capitalised word (a capital, then small letters) is
 *     often a name or a spelling the word list lacks ("Harbour"): its capital, read kSureCapital
 *     or better, takes no other letter kSureCapitalGap or more behind it (B 41 behind H made
 *     "Barbour"); its own small letter it may still take.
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

// Note 7: a reading of one character of a word other than its own, and what taking it costs.
struct Reading {
  size_t at;  // the character's place in the word
  std::u16string text;
  int cost;
};

constexpr size_t kAlternativeWord = 4;  // shorter words too often make another word by chance

constexpr size_t kAlternativeOddWord = 3;  // when read with a code no plain word holds there

constexpr size_t kPairReadings = 24;       // pairs are tried among this many readings at most

std::u16string read_core(const std::vector<std::u16string> &parts, std::u16string *marks) {
  const std::u16string text = joined(parts);
  size_t a = 0, b = 0;
  core_bounds(text, &a, &b);
  const std::u16string core = text.substr(a, b - a);
  *marks = text.substr(0, a) + text.substr(b);
  const bool small = std::any_of(core.begin(), core.end(), [](char16_t c) { return is_small_letter(c); });
  return small && core.size() <= kMendMaxWord ? core : std::u16string();
}

// Note 7: a capitalised word's capital read this surely keeps its letter against readings
// kSureCapitalGap or more behind it.
constexpr int kSureCapital = 20;
constexpr int kSureCapitalGap = 24;

// Note 7: the readings of character n other than its own text, near it in score; `capital` when
// it is the capital of a capitalised word.
void near_readings(int n, size_t at, const std::u16string &own, CharAlternative alternative, void *context,
                   std::vector<Reading> *out, bool capital = false) {
  int own_score = 0;
  const auto alts = char_alternatives(n, own, alternative, context, &own_score);
  for (const auto &[t, score] : alts) {
    if (t.empty() || t == own || score > own_score + kAlternativeMargin) continue;
    if (capital && own_score <= kSureCapital && score - own_score >= kSureCapitalGap &&
        !(t.size() == 1 && t[0] == own[0] + 32))
      continue;
    bool wordlike = true;
    for (char16_t c : t) wordlike = wordlike && (word_code(c) || c == '\'');
    if (!wordlike) continue;
    const std::u16string &text = t;  // clang 14 cannot capture a structured binding in a lambda
    if (std::any_of(out->begin(), out->end(), [&](const Reading &r) { return r.at == at && r.text == text; }))
      continue;
    out->push_back({at, t, std::max(0, score - own_score) + kReadingCost});
  }
}

// Note 7: whether a word's core reads as a name does: a capital, then small letters only.
bool capitalised(const std::u16string &core) {
  return core.size() >= 2 && is_capital_letter(core[0]) &&
         std::all_of(core.begin() + 1, core.end(), [](char16_t c) { return is_small_letter(c); });
}

// The number of codes before a word's core.
size_t marks_before(const std::vector<std::u16string> &texts) {
  size_t a = 0, b = 0;
  core_bounds(joined(texts), &a, &b);
  return a;
}

}  // namespace

extern "C" int line_letter_readings(RecordPool *chars, const uint16_t *stream, size_t count,
                                    CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  constexpr int kLetterAlternatives = 3;
  constexpr uint16_t kStroke = 1;  // the recogniser's stroke, "l", "I" or "1"
  int changed = 0;
  auto is_letter = [](uint16_t c) { return is_small_letter(c) || is_capital_letter(c); };
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    // The line's words as ranges of items.
    std::vector<std::pair<size_t, size_t>> words;
    for (size_t start = 0; start <= items.size();) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      if (end > start) words.emplace_back(start, end);
      start = end + 1;
    }
    auto all_of_word = [&](size_t w, auto test) {
      for (size_t i = words[w].first; i < words[w].second; ++i) {
        const CharResult *c = char_at(chars, items[i]);
        if (c == nullptr || !test(c)) return false;
      }
      return true;
    };
    auto plain_word = [&](const CharResult *c) { return plain_letters(c->text); };
    auto one_digit = [](const CharResult *c) { return c->text[0] >= '0' && c->text[0] <= '9' && c->text[1] == 0; };
    for (size_t w = 0; w < words.size(); ++w) {
      const size_t n = words[w].second - words[w].first;
      const bool before = w > 0, after = w + 1 < words.size();
      const bool plain_before = before && all_of_word(w - 1, plain_word);
      const bool plain_after = after && all_of_word(w + 1, plain_word);
      if (n < 2 || n > 3 || !(plain_before || plain_after) || !all_of_word(w, one_digit)) continue;
      // Note 6: the recogniser's letters.
      uint16_t letters[4] = {};
      bool read_as_letters = true;
      for (size_t i = 0; i < n && read_as_letters; ++i) {
        const int ch = items[words[w].first + i];
        uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
        int score = 0;
        read_as_letters = alternative(context, ch, 0, codes, &score) == 0 && codes[1] == 0 &&
                          (is_letter(codes[0]) || codes[0] == kStroke);
        for (int k = 0; read_as_letters && letters[i] == 0 && k < kLetterAlternatives; ++k) {
          std::fill(codes, codes + CHAR_TEXT_SLOTS + 1, 0);
          if (alternative(context, ch, k, codes, &score) != 0) break;
          if (codes[1] == 0 && is_letter(codes[0])) letters[i] = codes[0];
        }
        read_as_letters = read_as_letters && letters[i] != 0;
      }
      if (!read_as_letters) continue;
      const std::u16string word(letters, letters + n);
      if (!printed_case(word) || check(context, letters) != 1) continue;
      for (size_t i = 0; i < n; ++i) char_at(chars, items[words[w].first + i])->text[0] = letters[i];
      ++changed;
    }
  });
  return changed;
}

extern "C" int line_alternative_words(RecordPool *chars, const uint16_t *stream, size_t count,
                                      CharAlternative alternative, WordCheck check, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr || check == nullptr) return -1;
  int changed = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items, const std::vector<size_t> &) {
    for (size_t start = 0; start < items.size();) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      std::vector<CharResult *> word;
      std::vector<std::u16string> texts;
      for (size_t i = start; i < end; ++i) {
        CharResult *c = char_at(chars, items[i]);
        if (c == nullptr) break;
        word.push_back(c);
        texts.push_back(text_of(c));
      }
      const bool whole = !word.empty() && word.size() == end - start;
      std::u16string marks;
      const std::u16string core = whole ? read_core(texts, &marks) : std::u16string();
      // A reading's core, when its marks are those of the word as read.
      auto core_of = [&marks](const std::vector<std::u16string> &parts) {
        const std::u16string text = joined(parts);
        size_t from = 0;
        std::u16string w = word_core(text, &from);
        return text.substr(0, from) + text.substr(from + w.size()) == marks ? w : std::u16string();
      };
      std::vector<Reading> readings;
      const size_t shortest = odd_reading(core) ? kAlternativeOddWord : kAlternativeWord;
      if (!core.empty() && core.size() >= shortest && core.find(u'\'') == std::u16string::npos &&
          dictionary_holds(core, check, context) == 0)
        for (size_t i = 0, from = 0; i < word.size(); from += texts[i].size(), ++i)
          near_readings(items[start + i], i, texts[i], alternative, context, &readings,
                        from == marks_before(texts) && capitalised(core) && texts[i].size() == 1);
      // The dictionary words the readings make, one reading changed and else two, at least cost.
      // least: the cost of the best word; rival: that of the best other word.
      int least = -1, rival = -1;
      std::u16string best_word;
      std::vector<const Reading *> best;
      auto consider = [&](std::vector<const Reading *> taken) {
        std::vector<std::u16string> parts = texts;
        int cost = 0;
        for (const Reading *r : taken) parts[r->at] = r->text, cost += r->cost;
        if (rival >= 0 && cost >= rival) return;
        const std::u16string w = core_of(parts);
        if (w.size() < shortest || dictionary_holds(w, check, context) != 1) return;
        if (least >= 0 && w == best_word) {
          if (cost < least) least = cost, best = std::move(taken);
        } else if (least < 0 || cost < least) {
          rival = least, least = cost, best_word = w, best = std::move(taken);
        } else {
          rival = cost;
        }
      };
      for (const Reading &r : readings) consider({&r});
      const bool single = least >= 0 || readings.size() > kPairReadings;
      for (size_t p = 0; !single && p < readings.size(); ++p)
        for (size_t q = p + 1; q < readings.size(); ++q)
          if (readings[q].at != readings[p].at) consider({&readings[p], &readings[q]});
      if (least >= 0 && (rival < 0 || rival >= least + kReadingCost)) {
        for (const Reading *r : best) {
          set_text(word[r->at], r->text);
        }
        ++changed;
      }
      start = end + 1;
    }
  });
  return changed;
}
