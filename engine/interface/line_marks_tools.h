/*
 * line_marks_tools.h: small private helpers shared by the passes over marks and figures
 * (line_marks.cpp, line_end_marks.cpp, line_start_marks.cpp, line_joined_marks.cpp,
 * line_figure_words.cpp); not a public interface. The notes named are those of line_marks.cpp
 * and the files beside it, numbered across them.
 *
 *   kAlternatives, kNearScore, kQuoteAlternatives
 *                      how far down a character's readings the passes look, and how near
 *   stream_char        the character a stream entry names
 *   drop_gone          the stream without the entries marked gone
 *   offered_rank, offers_code, offered_near
 *                      whether a character's first readings offer a code
 *   word_members       the characters of a word of the word store
 *   capital, digit, ascii_letter, small_ascii, letter_or_figure, script_letter, closing_mark
 *                      kinds of codes
 *   stands_on_baseline a character standing on the baseline (note 1)
 *   Band, small_band, short_line_band, stands_high
 *                      the small letters' band of a line (notes 9 and 15)
 *   stop_at, StopSize, page_stop_size
 *                      the page's full stops and their size (note 10)
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LINE_MARKS_TOOLS_H
#define QUILLORA_ENGINE_INTERFACE_LINE_MARKS_TOOLS_H

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/char_text.h"
#include "engine/interface/line_marks.h"

namespace line_marks_tools {

constexpr int kAlternatives = 8;
constexpr int kNearScore = 64;
constexpr int kQuoteAlternatives = 4;
constexpr size_t kPageStopSamples = 5;  // note 10: full stops a page needs to tell a speck

inline bool capital(uint16_t c) { return c >= 'A' && c <= 'Z'; }
inline bool digit(uint16_t c) { return c >= '0' && c <= '9'; }
inline bool ascii_letter(uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool small_ascii(uint16_t c) { return c >= 'a' && c <= 'z'; }
inline bool letter_or_figure(uint16_t c) { return ascii_letter(c) || digit(c); }
// A letter of the Latin (ASCII), Cyrillic or Greek script (not the Greek ano teleia, a mark).
inline bool script_letter(uint16_t c) {
  return ascii_letter(c) || (c >= 0x400 && c <= 0x45F) || c == 0x386 ||
         (c >= 0x388 && c <= 0x3CE && c != 0x38B && c != 0x38D && c != 0x3A2);
}

// Note 4: a mark that ends a sentence or clause after a word.
inline bool closing_mark(uint16_t c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == ')'; }

// Note 1: a character of one code or several (touching figures read together, "320") standing on
// the baseline.
inline bool stands_on_baseline(const CharResult *c) {
  int k = 0;
  while (k < CHAR_TEXT_SLOTS && c->text[k] != 0 && on_baseline(c->text[k])) ++k;
  return k > 0 && (k == CHAR_TEXT_SLOTS || c->text[k] == 0);
}

// The character stream entry i names; null for a control word or a character no longer live.
inline CharResult *stream_char(RecordPool *chars, const uint16_t *stream, size_t i) {
  if (stream[i] >= 0x8000 || !char_result_live(chars, stream[i])) return nullptr;
  return static_cast<CharResult *>(pool_record(chars, stream[i]));
}

// The stream without the entries marked gone; answers its new length.
inline size_t drop_gone(uint16_t *stream, size_t count, const std::vector<bool> &gone) {
  size_t out = 0;
  for (size_t i = 0; i < count; ++i)
    if (!gone[i]) stream[out++] = stream[i];
  return out;
}

// The rank of the first of a character's first kAlternatives readings that is `wanted` alone; -1
// when none is.
inline int offered_rank(CharAlternative alternative, void *context, int n, uint16_t wanted) {
  for (int k = 0; k < kAlternatives; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) return -1;
    if (codes[0] == wanted && codes[1] == 0) return k;
  }
  return -1;
}

inline bool offers_code(CharAlternative alternative, void *context, int n, uint16_t wanted, int among = kAlternatives) {
  const int k = offered_rank(alternative, context, n, wanted);
  return k >= 0 && k < among;
}

// Whether the character's first `among` readings offer `wanted` alone, scoring within `margin` of
// its first.
inline bool offered_near(CharAlternative alternative, void *context, int n, uint16_t wanted, int margin,
                         int among = kAlternatives) {
  int first = 0;
  for (int k = 0; k < among; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) return false;
    if (k == 0) first = score;
    if (score > first + margin) return false;
    if (codes[0] == wanted && codes[1] == 0) return true;
  }
  return false;
}

// The characters of word w, by the chain of the word's characters.
inline void word_members(RecordPool *words, RecordPool *chars, int w, std::vector<int> &members) {
  members.clear();
  const int steps = pool_high_water(chars);
  int n = static_cast<const WordRecord *>(pool_record(words, w))->first_char;
  for (int k = 0; n >= 0 && k < steps && char_result_live(chars, n); ++k) {
    members.push_back(n);
    n = static_cast<const CharResult *>(pool_record(chars, n))->next_char;
  }
}

// Note 9: the letters of x-height only that measure a line's band, of the Latin, Cyrillic and Greek
// scripts.
inline bool band_letter(uint16_t c) {
  return c == 'a' || c == 'c' || c == 'e' || c == 'm' || c == 'n' || c == 'o' || c == 'r' || c == 's' || c == 'u' ||
         c == 'v' || c == 'w' || c == 'x' || c == 'z' || script_x_height_letter(c);
}

// Note 9: the small letters' band of a line, its top row, baseline and height; false with fewer
// than two such letters.
struct Band {
  int top = 0, base = 0, x = 0;
};
template <typename CharOf>
bool small_band(const std::vector<size_t> &line, CharOf char_of, Band *band) {
  std::vector<int> tops, bottoms;
  for (size_t i : line) {
    const CharResult *c = char_of(i);
    bool letters = c != nullptr && c->text[0] != 0;
    for (int k = 0; letters && k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) letters = band_letter(c->text[k]);
    if (letters) tops.push_back(c->top), bottoms.push_back(c->bottom);
  }
  if (tops.size() < 2) return false;
  band->top = median(tops), band->base = median(bottoms), band->x = band->base - band->top;
  return band->x > 0;
}

// Note 15: the band of a short line that holds one such letter ("night", "Tel."): its top, and the
// median bottom of the characters standing on the baseline, three of them at least, the letter's
// bottom within a pixel of it. The letter must stand a quarter of its height below their median
// top, as a small letter does beside capitals and ascenders (a capital O read "o" does not).
template <typename CharOf>
bool short_line_band(const std::vector<size_t> &line, CharOf char_of, Band *band) {
  if (small_band(line, char_of, band)) return true;
  std::vector<int> bottoms, tops;
  const CharResult *letter = nullptr;
  for (size_t i : line) {
    const CharResult *c = char_of(i);
    if (c == nullptr || c->text[0] == 0) continue;
    if (c->text[1] == 0 && band_letter(c->text[0])) {
      if (letter != nullptr) return false;
      letter = c;
    }
    if (stands_on_baseline(c)) bottoms.push_back(c->bottom), tops.push_back(c->top);
  }
  if (letter == nullptr || bottoms.size() < 3) return false;
  band->base = median(bottoms), band->top = letter->top, band->x = band->base - band->top;
  return std::abs(letter->bottom - band->base) <= 1 && band->x > 0 && 4 * (letter->top - median(tops)) >= band->x;
}

// Note 9: a character where only a quote or an apostrophe stands: it reaches the top of the band
// and ends in its upper half, no taller than the band.
inline bool stands_high(const CharResult *c, const Band &band) {
  return c != nullptr && c->text[0] != 0 && c->top <= band.top && 2 * (c->bottom - band.top) <= band.x &&
         c->bottom - c->top <= band.x;
}

// Note 10: a full stop ending a word after a letter, on the baseline and in the band's lower half:
// the line's entries `line`, k the mark's.
template <typename CharOf>
bool stop_at(const uint16_t *stream, const std::vector<size_t> &line, size_t k, const Band &band, CharOf char_of) {
  const CharResult *c = char_of(line[k]), *letter = k > 0 ? char_of(line[k - 1]) : nullptr;
  return c != nullptr && single_code(c) == '.' && letter != nullptr && script_letter(last_code(letter)) &&
         (k + 1 == line.size() || stream_space(stream[line[k + 1]])) &&
         std::abs(c->bottom - band.base) <= std::max(1, band.x / 8) && 2 * (c->top - band.top) >= band.x;
}

// The median size of the page's full stops (note 10).
struct StopSize {
  int width = 0, height = 0;
};

// Note 10: the median width and height of the page's full stops (stop_at); none with fewer than
// kPageStopSamples of them.
template <typename CharOf>
std::optional<StopSize> page_stop_size(const uint16_t *stream, size_t count, CharOf char_of) {
  std::vector<int> widths, heights;
  walk_stream_lines(stream, count, [&](const std::vector<size_t> &line) {
    Band band;
    if (!small_band(line, char_of, &band)) return;
    for (size_t k = 1; k < line.size(); ++k)
      if (stop_at(stream, line, k, band, char_of)) {
        const CharResult *c = char_of(line[k]);
        widths.push_back(c->right - c->left), heights.push_back(c->bottom - c->top);
      }
  });
  if (widths.size() < kPageStopSamples) return std::nullopt;
  return StopSize{median(widths), median(heights)};
}

}  // namespace line_marks_tools

#endif
