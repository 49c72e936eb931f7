/*
 * line_case_tools.h: small private helpers shared by the passes over letters and words of the
 * final stream (line_case.cpp and the files beside it); not a public interface.
 *
 *   kSpace, for_each_line      the stream's lines as items, kSpace between words (note 3)
 *   is_small_twin, is_capital_twin, is_small_letter, is_capital_letter, x_height_letter,
 *   tall_letter, plain_letters kinds of letters and texts
 *   char_at, codes_all         a live character, and whether all its codes are of a kind
 *   line_heights, low_height, high_height, top_at_x_height, band_near, kBandLetters
 *                              a line's x-height and capital height, and the small letters' band
 *   starts_sentence_after      whether a word ending so ends its sentence
 *
 * Notes (numbered across line_case.cpp and the files beside it)
 *  3. The stream is read as the page reader reads it: character numbers below 0x8000; line ends
 *     0x8100 and 0x8101 and zone tags 0x96xx end a line; spaces 0x81FE, 0x81F9, 0x9300 and the
 *     runs 0x95xx end a word; tags 0x9FFF to 0xAFFE carry as many payload words as their low
 *     byte, which are skipped.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LINE_CASE_TOOLS_H
#define QUILLORA_ENGINE_INTERFACE_LINE_CASE_TOOLS_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"

namespace line_case_tools {

constexpr int kSpace = -1;

inline bool is_small_twin(uint16_t c) {
  return c == 'c' || c == 'o' || c == 's' || c == 'u' || c == 'v' || c == 'w' || c == 'x' || c == 'z';
}

inline bool is_capital_twin(uint16_t c) { return c >= 'A' && c <= 'Z' && is_small_twin(static_cast<uint16_t>(c + 32)); }

inline bool is_small_letter(uint16_t c) { return c >= 'a' && c <= 'z'; }

inline bool is_capital_letter(uint16_t c) { return c >= 'A' && c <= 'Z'; }

inline bool x_height_letter(uint16_t c) { return c == 'a' || c == 'e' || c == 'm' || c == 'n' || c == 'r'; }

// Note 1's letters that measure a line's x-height, of the Latin, Cyrillic and Greek scripts.
inline bool band_height_letter(uint16_t c) { return x_height_letter(c) || script_x_height_letter(c); }

inline bool tall_letter(uint16_t c) {
  return c == 'b' || c == 'd' || c == 'f' || c == 'h' || c == 'k' || c == 'l' || c == 't' ||
         (is_capital_letter(c) && !is_capital_twin(c) && c != 'J' && c != 'Q');
}

inline CharResult *char_at(RecordPool *chars, int n) {
  return char_result_live(chars, n) ? static_cast<CharResult *>(pool_record(chars, n)) : nullptr;
}

// Whether every code of a character is a letter of `kind` (one code at least).
template <typename Kind>
bool codes_all(const CharResult *c, Kind kind) {
  int k = 0;
  for (; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
    if (!kind(c->text[k])) return false;
  return k > 0;
}

// Note 1: a line's x-height and capital height; false when it has no measure. A line of heavy
// or small print whose letters touch may hold fewer than two single letters of a height: then
// the characters that hold such letters count too, those of x-height letters and small twins
// (one x-height letter at least) for the x-height, those holding a tall letter and no letter
// that descends for the capital height.
inline bool line_heights(RecordPool *chars, const std::vector<int> &items, int *xh, int *cap) {
  std::vector<int> small, tall;
  std::vector<const CharResult *> cells;
  for (int n : items)
    if (const CharResult *c = n == kSpace ? nullptr : char_at(chars, n)) cells.push_back(c);
  for (const CharResult *c : cells) {
    const uint16_t code = single_code(c);
    if (band_height_letter(code)) small.push_back(c->bottom - c->top);
    else if (tall_letter(code) || script_tall_letter(code)) tall.push_back(c->bottom - c->top);
  }
  if (small.size() < 2) {
    small.clear();
    for (const CharResult *c : cells)
      if (codes_all(c, [](uint16_t k) { return band_height_letter(k) || is_small_twin(k); }) &&
          std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, band_height_letter))
        small.push_back(c->bottom - c->top);
  }
  if (tall.size() < 2) {
    tall.clear();
    for (const CharResult *c : cells)
      if (codes_all(c, [](uint16_t k) { return (is_small_letter(k) || is_capital_letter(k)) && on_baseline(k); }) &&
          std::any_of(c->text, c->text + CHAR_TEXT_SLOTS, tall_letter))
        tall.push_back(c->bottom - c->top);
  }
  if (small.size() < 2 || tall.size() < 2) return false;
  *xh = median(small), *cap = median(tall);
  return *cap - *xh >= std::max(2, *xh / 5);
}

inline bool band_near(RecordPool *chars, const std::vector<int> &items, int at, int *top, int *base,
                      bool round = false, double slope = 0.0);

// Whether a word ending in code c ends its sentence; with no word before (0), the page starts one.
inline bool starts_sentence_after(uint16_t c) { return c == 0 || c == '.' || c == '!' || c == '?'; }

// Note 2's heights between a line's x-height and capital height: a twin no taller than the low
// one is small, one at least as tall as the high one a capital.
inline int low_height(int xh, int cap) { return xh + 3 * (cap - xh) / 10; }

inline int high_height(int xh, int cap) { return xh + (7 * (cap - xh) + 9) / 10; }

// Whether character n (one of the line's items) stands no higher than a small letter would: its
// top at most 3/10 of the distance to the capital height above the top of the small letters near
// it (note 10).
inline bool top_at_x_height(RecordPool *chars, const std::vector<int> &items, int n, int xh, int cap) {
  int top = 0, base = 0;
  return band_near(chars, items, n, &top, &base) && char_at(chars, n)->top >= top - (low_height(xh, cap) - xh);
}

inline bool plain_letters(const uint16_t *t) {
  if (t[0] == 0) return false;
  for (int i = 0; i < CHAR_TEXT_SLOTS && t[i] != 0; ++i)
    if (!is_small_letter(t[i]) && !is_capital_letter(t[i])) return false;
  return true;
}

// Walks the stream's lines (note 3): fn(items, at) for each, with kSpace between words; at[i] is
// the stream position of items[i].
template <typename Fn>
void for_each_line(const uint16_t *stream, size_t count, Fn fn) {
  std::vector<int> line;
  walk_stream_lines(stream, count, [&](const std::vector<size_t> &at) {
    line.clear();
    for (size_t i : at) line.push_back(stream[i] < 0x8000 ? stream[i] : kSpace);
    fn(line, at);
  });
}

// Notes 9 and 10: the top and bottom of the small letters' band near character `at`, the medians
// of the kBandLetters letters of note 1 nearest to it (itself left out), or, on a line with fewer
// than two, of the characters whose codes are all such letters; false when there are fewer than
// two of those either. With `round`, a line that has still fewer (a paragraph's last line,
// "nights.") takes the characters made of any small letters without ascenders or descenders, the
// round ones too: they overshoot the band by a pixel, which leaves a mark's place plain. The
// letters are measured where the mark stands, along the slant `slope` (page_slope).
constexpr size_t kBandLetters = 8;

inline bool band_near(RecordPool *chars, const std::vector<int> &items, int at, int *top, int *base, bool round,
                      double slope) {
  const CharResult *mark = char_at(chars, at);
  if (mark == nullptr) return false;
  const int x = (mark->left + mark->right) / 2;
  auto small_round = [](uint16_t k) {
    return band_height_letter(k) || k == 'c' || k == 'o' || k == 's' || k == 'u' || k == 'v' || k == 'w' ||
           k == 'x' || k == 'z';
  };
  auto band_letters = [](const CharResult *c, auto letter) {
    int k = 0;
    for (; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k)
      if (!letter(c->text[k])) return false;
    return k > 0;
  };
  std::vector<std::pair<int, const CharResult *>> near;  // (distance, letter)
  for (int pass = 0; pass < (round ? 3 : 2) && near.size() < 2; ++pass) {
    near.clear();
    for (int n : items) {
      const CharResult *c = n == kSpace || n == at ? nullptr : char_at(chars, n);
      if (c != nullptr && (pass == 0   ? band_height_letter(single_code(c))
                           : pass == 1 ? band_letters(c, band_height_letter)
                                       : band_letters(c, small_round)))
        near.emplace_back(std::abs((c->left + c->right) / 2 - x), c);
    }
  }
  if (near.size() < 2) return false;
  const size_t k = std::min(near.size(), kBandLetters);
  std::partial_sort(near.begin(), near.begin() + static_cast<long>(k), near.end(),
                    [](const auto &a, const auto &b) { return a.first < b.first; });
  // Each letter's top and bottom are carried to the mark along the slant `slope` (note 10): at a
  // line's end the nearest letters all stand on one side of the mark.
  std::vector<int> tops, bottoms;
  for (size_t i = 0; i < k; ++i) {
    const CharResult *c = near[i].second;
    const int shift = static_cast<int>(std::lround(slope * (x - (c->left + c->right) / 2)));
    tops.push_back(c->top + shift), bottoms.push_back(c->bottom + shift);
  }
  *top = median(tops);
  *base = median(bottoms);
  return *base > *top;
}

}  // namespace line_case_tools

#endif
