/*
 * line_case.cpp: the case of letters alike in both cases, decided from the line's heights.
 *
 *   line_case_by_height, line_plain_letters
 *
 * Notes
 *  1. c o s u v w x z differ from their capitals only in size, and the post-processor's rules,
 *     which compare a cell with its word's references, leave some wrong inside words of small
 *     letters ("WeStem", "fOUr"). This last pass measures each line of the final stream: its
 *     x-height is the median height of the letters a e m n r, its capital height the median of
 *     the ascender letters and the capitals without a twin. Both need two letters at least, and
 *     the capital height must stand clear of the x-height (a fifth of it, 2 pixels at least).
 *  2. A twin no taller than the x-height and 3/10 of the distance to the capital height is
 *     small, one at least 7/10 of the way is a capital; between the two nothing is decided. A
 *     capital twin measured small becomes small when its word holds another small letter; a
 *     small twin measured capital becomes a capital when it starts its word or every other
 *     letter of the word is a capital. Words of one letter are left as they are.
 *  3. The stream is read as the page reader reads it: character numbers below 0x8000; line ends
 *     0x8100 and 0x8101 and zone tags 0x96xx end a line; spaces 0x81FE, 0x81F9, 0x9300 and the
 *     runs 0x95xx end a word; tags 0x9FFF to 0xAFFE carry as many payload words as their low
 *     byte, which are skipped.
 *  4. Touching letters often read as one rare character with a good score (an accented capital,
 *     a ligature, an inverted mark, the euro sign: "wÜh", "didnÅ"). Inside a word whose other
 *     characters are all plain letters (ASCII, one small at least) such a character is refused:
 *     its first alternative that is plain letters, scoring within kNearScore of the first
 *     reading, replaces it. A rare character with no such alternative stays.
 */
#include "engine/interface/line_case.h"

#include <algorithm>
#include <vector>

#include "engine/interface/char_results.h"

namespace {

constexpr int kSpace = -1;

bool is_small_twin(uint16_t c) {
  return c == 'c' || c == 'o' || c == 's' || c == 'u' || c == 'v' || c == 'w' || c == 'x' || c == 'z';
}
bool is_capital_twin(uint16_t c) { return c >= 'A' && c <= 'Z' && is_small_twin(static_cast<uint16_t>(c + 32)); }
bool is_small_letter(uint16_t c) { return c >= 'a' && c <= 'z'; }
bool is_capital_letter(uint16_t c) { return c >= 'A' && c <= 'Z'; }
bool x_height_letter(uint16_t c) { return c == 'a' || c == 'e' || c == 'm' || c == 'n' || c == 'r'; }
bool tall_letter(uint16_t c) {
  return c == 'b' || c == 'd' || c == 'f' || c == 'h' || c == 'k' || c == 'l' || c == 't' ||
         (is_capital_letter(c) && !is_capital_twin(c) && c != 'J' && c != 'Q');
}

CharResult *char_at(RecordPool *chars, int n) {
  return char_result_live(chars, n) ? static_cast<CharResult *>(pool_record(chars, n)) : nullptr;
}

uint16_t single_code(const CharResult *c) { return c->text[0] != 0 && c->text[1] == 0 ? c->text[0] : 0; }

int median(std::vector<int> &v) {
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// Note 2 over one line's items (character numbers, kSpace between words).
int decide_line(RecordPool *chars, const std::vector<int> &items) {
  std::vector<int> small, tall;
  for (int n : items) {
    const CharResult *c = n == kSpace ? nullptr : char_at(chars, n);
    if (c == nullptr) continue;
    const uint16_t code = single_code(c);
    if (x_height_letter(code)) small.push_back(c->bottom - c->top);
    else if (tall_letter(code)) tall.push_back(c->bottom - c->top);
  }
  if (small.size() < 2 || tall.size() < 2) return 0;
  const int xh = median(small), cap = median(tall);
  if (cap - xh < std::max(2, xh / 5)) return 0;
  const int low = xh + 3 * (cap - xh) / 10, high = xh + (7 * (cap - xh) + 9) / 10;
  int changed = 0;
  size_t start = 0;
  while (start < items.size()) {
    size_t end = start;
    while (end < items.size() && items[end] != kSpace) ++end;
    std::vector<CharResult *> word;
    for (size_t i = start; i < end; ++i)
      if (CharResult *c = char_at(chars, items[i])) word.push_back(c);
    start = end + 1;
    if (word.size() < 2) continue;
    for (size_t i = 0; i < word.size(); ++i) {
      CharResult *c = word[i];
      const uint16_t code = single_code(c);
      const int h = c->bottom - c->top;
      bool other_small = false, others_capital = true;
      for (size_t j = 0; j < word.size(); ++j) {
        if (j == i) continue;
        const uint16_t o = single_code(word[j]);
        other_small = other_small || is_small_letter(o);
        if (is_small_letter(o)) others_capital = false;
      }
      if (is_capital_twin(code) && h <= low && other_small) {
        c->text[0] = static_cast<uint16_t>(code + 32);
        ++changed;
      } else if (is_small_twin(code) && h >= high && (i == 0 || others_capital)) {
        c->text[0] = static_cast<uint16_t>(code - 32);
        ++changed;
      }
    }
  }
  return changed;
}

// Characters a plain word does not hold: everything outside ASCII.
bool rare_code(uint16_t c) { return c >= 0x80; }

bool plain_letters(const uint16_t *t) {
  if (t[0] == 0) return false;
  for (int i = 0; i < CHAR_TEXT_SLOTS && t[i] != 0; ++i)
    if (!is_small_letter(t[i]) && !is_capital_letter(t[i])) return false;
  return true;
}

constexpr int kNearScore = 64;

// Walks the stream's lines (note 3): fn(items) for each, with kSpace between words.
template <typename Fn>
void for_each_line(const uint16_t *stream, size_t count, Fn fn) {
  std::vector<int> line;
  auto end_line = [&] {
    fn(line);
    line.clear();
  };
  for (size_t i = 0; i < count; ++i) {
    const uint16_t w = stream[i];
    if (w < 0x8000) line.push_back(w);
    else if (w == 0x8100 || w == 0x8101 || (w & 0xFF00) == 0x9600) end_line();
    else if (w == 0x81FE || w == 0x81F9 || w == 0x9300 || (w & 0xFF00) == 0x9500) line.push_back(kSpace);
    else if (w >= 0x9FFF && w <= 0xAFFE) i += w & 0xFF;
  }
  end_line();
}

}  // namespace

extern "C" int line_plain_letters(RecordPool *chars, const uint16_t *stream, size_t count,
                                  CharAlternative alternative, void *context) {
  if (chars == nullptr || stream == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  for_each_line(stream, count, [&](const std::vector<int> &items) {
    size_t start = 0;
    while (start < items.size()) {
      size_t end = start;
      while (end < items.size() && items[end] != kSpace) ++end;
      for (size_t i = start; i < end; ++i) {
        CharResult *c = char_at(chars, items[i]);
        if (c == nullptr || !rare_code(c->text[0])) continue;
        // The rest of the word: plain letters only, a small one among them.
        bool plain = true, small = false;
        for (size_t j = start; j < end && plain; ++j) {
          if (j == i) continue;
          const CharResult *o = char_at(chars, items[j]);
          plain = o != nullptr && plain_letters(o->text);
          small = small || (o != nullptr && is_small_letter(o->text[0]));
        }
        if (!plain || !small || end - start < 2) continue;
        uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
        int first = 0, score = 0;
        if (alternative(context, items[i], 0, codes, &first) != 0) continue;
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
  for_each_line(stream, count, [&](const std::vector<int> &items) { changed += decide_line(chars, items); });
  return changed;
}
