/*
 * word_rows.cpp: painting runs into rows of 32-bit words.
 *
 *   runs_to_row
 *
 * Each run is painted as one span (word_span.h).
 */
#include "imaging/word_rows.h"

#include <cstddef>
#include <cstdint>

#include "imaging/word_span.h"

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
    paint_word_span(row, pos, pos + runs[i], (i & 1) != 0);
    pos += runs[i];
  }
  return static_cast<int>(pos);
}

}  // extern "C"
