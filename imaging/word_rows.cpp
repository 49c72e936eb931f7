/*
 * word_rows.cpp: painting runs into rows of 32-bit words.
 *
 *   runs_to_row
 *
 * A span [a, b) is painted with the mask of its first word (the bits from a mod 32 on), whole
 * words in between, and the mask of its last word (the bits before b mod 32), so a long run
 * costs one store per word.
 */
#include "imaging/word_rows.h"

#include <cstddef>
#include <cstdint>

namespace {

struct MaskTables {
  uint32_t from[32];   // bits of pixels p .. 31 of a word
  uint32_t before[33]; // bits of pixels 0 .. p - 1 of a word
  constexpr MaskTables() : from(), before() {
    for (int p = 0; p < 32; ++p) from[p] = 0xFFFFFFFFu >> p;
    before[0] = 0;
    for (int p = 1; p <= 32; ++p) before[p] = 0xFFFFFFFFu << (32 - p);
  }
};
constexpr MaskTables kMasks;

void paint(uint32_t *row, int64_t a, int64_t b, bool black) {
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

}  // namespace

extern "C" {

int runs_to_row(uint32_t *row, int bit_offset, const int32_t *runs, int run_count) {
  if (row == nullptr || bit_offset < 0 || run_count < 0 || (runs == nullptr && run_count > 0)) return -1;
  int64_t end = bit_offset;
  for (int i = 0; i < run_count; ++i) {
    if (runs[i] < 0) return -1;
    end += runs[i];
  }
  if (end > INT32_MAX) return -1;
  int64_t pos = bit_offset;
  for (int i = 0; i < run_count; ++i) {
    paint(row, pos, pos + runs[i], (i & 1) != 0);
    pos += runs[i];
  }
  return static_cast<int>(pos);
}

}  // extern "C"
