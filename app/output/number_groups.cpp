/*
 * number_groups.cpp: the word space inside a grouped number removed (see number_groups.h).
 *
 *   Reader (a character's last code and ink box), is_digit_at, join_number_groups
 *
 * Notes
 *  1. The pattern, word by word: a digit, then "," or "." (one character each), then one plain
 *     space, then exactly three digits and a word that is no digit. Group separators of
 *     printed figures stand close to the digits; a space between words in the same print is
 *     wider. The space goes when the gap between the separator's ink and the next digit's ink
 *     is less than 0.6 of that digit's height.
 */
#include "app/output/number_groups.h"

#include <cstring>

namespace {

constexpr uint16_t kSpace = 0x81FE, kOneSpace = 0x9501;

struct Reader {
  NumberReadOneFn read_one;
  NumberReadBoxFn read_box;
  // The character's last code, or 0.
  uint16_t code(uint16_t word) const {
    if (word >= 0x8000 || read_one == nullptr) return 0;
    uint16_t codes[32] = {};
    if (read_one(1, word, codes) < 0) return 0;
    uint16_t last = 0;
    for (int k = 0; k < 16 && codes[k] != 0; ++k) last = codes[k];
    return last;
  }
  bool box(uint16_t word, int16_t out[4]) const {
    return word < 0x8000 && read_box != nullptr && read_box(1, word, out) >= 0 && out[2] > out[0] && out[3] > out[1];
  }
};

bool is_digit(uint16_t c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int join_number_groups(uint16_t *stream, NumberReadOneFn read_one, NumberReadBoxFn read_box) {
  if (stream == nullptr || read_one == nullptr || read_box == nullptr) return 0;
  const Reader r{read_one, read_box};
  uint16_t *w = stream + 2;
  int32_t n = stream[0];
  int removed = 0;
  // Note 1.
  for (int32_t i = 2; i + 3 < n; ++i) {
    if (w[i] != kSpace && w[i] != kOneSpace) continue;
    const uint16_t separator = r.code(w[i - 1]);
    if ((separator != ',' && separator != '.') || !is_digit(r.code(w[i - 2]))) continue;
    if (!is_digit(r.code(w[i + 1])) || !is_digit(r.code(w[i + 2])) || !is_digit(r.code(w[i + 3]))) continue;
    if (i + 4 < n && is_digit(r.code(w[i + 4]))) continue;
    int16_t before[4], after[4];
    if (!r.box(w[i - 1], before) || !r.box(w[i + 1], after)) continue;
    const int gap = after[0] - before[2], height = after[3] - after[1];
    if (10 * gap >= 6 * height) continue;
    std::memmove(w + i, w + i + 1, static_cast<size_t>(n - i - 1) * sizeof *w);
    --n;
    ++removed;
  }
  stream[0] = static_cast<uint16_t>(n);
  return removed;
}
