/*
 * word_span.h: painting one span of pixels into a row of 32-bit words (C++ only, inline: the
 * shape decoder paints every run it reads through it).
 *
 *   paint_word_span  pixels [a, b) of a word row set (black) or cleared
 *
 * A span is painted with the mask of its first word (the bits from a mod 32 on), whole words in
 * between, and the mask of its last word (the bits before b mod 32), so a long run costs one
 * store per word. Pixel x is bit 31 - (x mod 32) of word x / 32, as in word_rows.h.
 */
#ifndef QUILLORA_IMAGING_WORD_SPAN_H
#define QUILLORA_IMAGING_WORD_SPAN_H

#include <cstdint>

namespace word_span {

struct MaskTables {
  uint32_t from[32];    // bits of pixels p .. 31 of a word
  uint32_t before[33];  // bits of pixels 0 .. p - 1 of a word
  constexpr MaskTables() : from(), before() {
    for (int p = 0; p < 32; ++p) from[p] = 0xFFFFFFFFu >> p;
    before[0] = 0;
    for (int p = 1; p <= 32; ++p) before[p] = 0xFFFFFFFFu << (32 - p);
  }
};
inline constexpr MaskTables kMasks;

}  // namespace word_span

inline void paint_word_span(uint32_t *row, int64_t a, int64_t b, bool black) {
  using word_span::kMasks;
  if (b <= a) return;
  int64_t wa = a >> 5;
  const int64_t wb = (b - 1) >> 5;
  const uint32_t head = kMasks.from[a & 31];
  const uint32_t tail = kMasks.before[((b - 1) & 31) + 1];
  if (wa == wb) {
    const uint32_t m = head & tail;
    row[wa] = black ? (row[wa] | m) : (row[wa] & ~m);
    return;
  }
  row[wa] = black ? (row[wa] | head) : (row[wa] & ~head);
  for (++wa; wa < wb; ++wa) row[wa] = black ? 0xFFFFFFFFu : 0u;
  row[wb] = black ? (row[wb] | tail) : (row[wb] & ~tail);
}

#endif
