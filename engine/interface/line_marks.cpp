/*
 * line_marks.cpp: a comma read as a full stop, told apart by its shape and depth in its word.
 *
 *   word_marks_by_depth
 *
 * Notes
 *  1. At 150 and 200 dpi a comma is a blot of 3 or 4 pixels by 6 to 8, and the recogniser often
 *     reads it as a full stop ("14,020" read "14.020"). A full stop sits on the baseline and is
 *     about as tall as it is wide; a comma is half as tall again as it is wide and hangs below
 *     the baseline. The baseline of a word is the median bottom of its characters that stand on
 *     it (digits, capitals and small letters without descenders), two of them at least.
 *  2. A "." becomes "," when the shape offers "," among its first eight alternatives, its height
 *     is at least 3/2 of its width and 5 pixels, and it reaches below the baseline by a quarter
 *     of its height and 2 pixels at least. Nothing else is changed.
 */
#include "engine/interface/line_marks.h"

#include <algorithm>
#include <vector>

#include "engine/interface/char_results.h"

namespace {

constexpr int kAlternatives = 8;

bool on_baseline(uint16_t c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'A' && c <= 'Z') return c != 'J' && c != 'Q';
  return c >= 'a' && c <= 'z' && c != 'g' && c != 'j' && c != 'p' && c != 'q' && c != 'y';
}

uint16_t single_code(const CharResult *c) { return c->text[0] != 0 && c->text[1] == 0 ? c->text[0] : 0; }

bool offers_comma(CharAlternative alternative, void *context, int n) {
  for (int k = 0; k < kAlternatives; ++k) {
    uint16_t codes[CHAR_TEXT_SLOTS + 1] = {};
    int score = 0;
    if (alternative(context, n, k, codes, &score) != 0) return false;
    if (codes[0] == ',' && codes[1] == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int word_marks_by_depth(RecordPool *words, RecordPool *chars, CharAlternative alternative, void *context) {
  if (words == nullptr || chars == nullptr || alternative == nullptr) return -1;
  int changed = 0;
  const int steps = pool_high_water(chars);
  std::vector<int> members, bottoms;
  for (int w = 0; w < pool_high_water(words); ++w) {
    if (!word_live(words, w)) continue;
    members.clear();
    bottoms.clear();
    int n = static_cast<const WordRecord *>(pool_record(words, w))->first_char;
    for (int k = 0; n >= 0 && k < steps && char_result_live(chars, n); ++k) {
      const CharResult *c = static_cast<const CharResult *>(pool_record(chars, n));
      members.push_back(n);
      if (on_baseline(single_code(c))) bottoms.push_back(c->bottom);
      n = c->next_char;
    }
    if (bottoms.size() < 2) continue;
    std::nth_element(bottoms.begin(), bottoms.begin() + bottoms.size() / 2, bottoms.end());
    const int baseline = bottoms[bottoms.size() / 2];
    for (int m : members) {
      CharResult *c = static_cast<CharResult *>(pool_record(chars, m));
      if (single_code(c) != '.') continue;
      const int width = c->right - c->left, height = c->bottom - c->top;
      if (height < 5 || 2 * height < 3 * width || c->bottom - baseline < std::max(2, height / 4)) continue;
      if (!offers_comma(alternative, context, m)) continue;
      c->text[0] = ',';
      ++changed;
    }
  }
  return changed;
}
