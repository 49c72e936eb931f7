/*
 * char_text.h: small private helpers shared by the passes over recognised characters that run
 * after the post-processor (line_case.cpp, line_marks.cpp and page_pipeline.cpp, and the files
 * beside each); not a public interface.
 *
 *   single_code   the one code of a character's text (0 for an empty text or several codes)
 *   text_of       a character's text as a string
 *   alternative_text
 *                 a character's alternative k as text, with its score
 *   last_code     the last code of a character's text (0 for an empty text)
 *   on_baseline   a figure or ASCII letter that stands on the baseline (no descender)
 *   script_x_height_letter, script_tall_letter
 *                 Cyrillic and Greek letters that measure a line's small letters' band and its
 *                 capitals' height
 *   set_text      a character's text replaced, cut to CHAR_TEXT_SLOTS - 1 codes
 *   median        the middle value of a list that is not empty (the list is reordered)
 *   hangs_below   whether a mark reaches below the baseline as a comma's tail does
 *   stream_space  a space of the code stream (word space, tab or spacing tag)
 *   walk_stream_lines
 *                 the code stream's lines, each as the stream positions of its characters and
 *                 spaces
 */
#ifndef QUILLORA_ENGINE_INTERFACE_CHAR_TEXT_H
#define QUILLORA_ENGINE_INTERFACE_CHAR_TEXT_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"

inline uint16_t single_code(const CharResult *c) { return c->text[0] != 0 && c->text[1] == 0 ? c->text[0] : 0; }

inline bool on_baseline(uint16_t c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'A' && c <= 'Z') return c != 'J' && c != 'Q';
  return c >= 'a' && c <= 'z' && c != 'g' && c != 'j' && c != 'p' && c != 'q' && c != 'y';
}

// Cyrillic and Greek small letters that stand between the baseline and the x-height and whose
// capitals have another shape, so that a reading of either case tells the height: Cyrillic а е,
// Greek α ε ν σ τ υ ω. The twins (о с и н т ... ο κ π), whose case the recogniser settles less
// surely, are left out: a capital read small would lift the band.
inline bool script_x_height_letter(uint16_t c) {
  return c == 0x430 || c == 0x435 || c == 0x3B1 || c == 0x3B5 || c == 0x3BD || c == 0x3C3 || c == 0x3C4 ||
         c == 0x3C5 || c == 0x3C9;
}

// Cyrillic and Greek letters that stand on the baseline and reach the capitals' height, and whose
// small letter has another shape or reaches below the baseline: Cyrillic б А Б Е Р У Ф, Greek δ θ
// λ and the capitals but Ι Κ Ο Π Χ (the small ι κ ο π χ share their shape).
inline bool script_tall_letter(uint16_t c) {
  if (c == 0x431 || c == 0x410 || c == 0x411 || c == 0x415 || c == 0x420 || c == 0x423 || c == 0x424) return true;
  if (c == 0x3B4 || c == 0x3B8 || c == 0x3BB) return true;
  return c >= 0x391 && c <= 0x3A9 && c != 0x3A2 && c != 0x399 && c != 0x39A && c != 0x39F && c != 0x3A0 &&
         c != 0x3A7;
}

inline std::u16string text_of(const CharResult *c) {
  std::u16string t;
  for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) t += static_cast<char16_t>(c->text[k]);
  return t;
}

// Alternative k of character n as text, with its score, asked of `alternative` (a
// CharAlternative, line_case.h); false when there is none.
template <typename Alternative>
bool alternative_text(Alternative alternative, void *context, int n, int k, std::u16string *text, int *score) {
  uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
  if (alternative(context, n, k, codes, score) != 0) return false;
  codes[CHAR_TEXT_SLOTS - 1] = 0;
  text->assign(codes, std::find(codes, codes + CHAR_TEXT_SLOTS, 0));
  return true;
}

inline uint16_t last_code(const CharResult *c) {
  uint16_t last = 0;
  for (int k = 0; k < CHAR_TEXT_SLOTS && c->text[k] != 0; ++k) last = c->text[k];
  return last;
}

inline void set_text(CharResult *c, const std::u16string &t) {
  std::fill(c->text, c->text + CHAR_TEXT_SLOTS, 0);
  std::copy(t.begin(), t.begin() + static_cast<long>(std::min<size_t>(t.size(), CHAR_TEXT_SLOTS - 1)), c->text);
}

template <typename T>
T median(std::vector<T> &v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Whether a mark whose bottom lies `depth` pixels below the baseline hangs as a comma's tail does,
// in a line whose small letters are x pixels tall: a tenth of x, 2 pixels at least.
inline bool hangs_below(int depth, int x) { return depth >= std::max(2, (x + 5) / 10); }

inline bool stream_space(uint16_t w) { return w == 0x81FE || w == 0x81F9 || w == 0x9300 || (w & 0xFF00) == 0x9500; }

// Walks the stream's lines: fn(line) with the stream positions of each line's characters and
// spaces (line ends 0x8100 and 0x8101 and zone tags end a line; tags with payload are skipped).
template <typename Fn>
void walk_stream_lines(const uint16_t *stream, size_t count, Fn fn) {
  std::vector<size_t> line;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t w = stream[i];
    if (w < 0x8000 || stream_space(w)) {
      line.push_back(i);
    } else if (w == 0x8100 || w == 0x8101 || (w & 0xFF00) == 0x9600) {
      fn(line);
      line.clear();
    } else if (w >= 0x9FFF && w <= 0xAFFE) {
      i += w & 0xFF;
    }
  }
  fn(line);
}

#endif
