/*
 * char_text.h: small private helpers shared by the passes over recognised characters that run
 * after the post-processor (line_case.cpp, line_marks.cpp, page_pipeline.cpp); not a public
 * interface.
 *
 *   single_code   the one code of a character's text (0 for an empty text or several codes)
 *   last_code     the last code of a character's text (0 for an empty text)
 *   set_text      a character's text replaced, cut to CHAR_TEXT_SLOTS - 1 codes
 *   median        the middle value of a list that is not empty (the list is reordered)
 */
#ifndef QUILLORA_ENGINE_INTERFACE_CHAR_TEXT_H
#define QUILLORA_ENGINE_INTERFACE_CHAR_TEXT_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/interface/char_results.h"

inline uint16_t single_code(const CharResult *c) { return c->text[0] != 0 && c->text[1] == 0 ? c->text[0] : 0; }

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

#endif
