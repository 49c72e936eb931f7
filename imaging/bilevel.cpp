/*
 * bilevel.cpp: bilevel image records and row primitives.
 *
 *   image_record_copy, bit_row_runs, fill_bit_span, bitmap_and, bitmap_and_not, bitmap_or,
 *   bitmap_copy_rows
 *
 * Notes
 *  1. bit_row_runs looks for the next pixel whose colour differs from the current run's: the
 *     current byte is turned so that the wanted pixels are 1 bits (inverted while a black run
 *     is measured), the bits before the position are masked off, and the count of leading zero
 *     bits gives the run's end. A byte without a change continues with the next; long uniform
 *     stretches are skipped eight bytes at a time. Only bytes of the span are read.
 *  2. bitmap_copy_rows tests eight bytes at once: the three rows around them are read as 64-bit
 *     words (leftmost pixel in the top bit) with the last pixel of the byte before and the first
 *     of the byte after shifted in, and a pixel keeps its ink when the OR of its eight shifted
 *     neighbours is set; eight white bytes are written white without the test. The bytes left
 *     over at a row's end are tested one at a time in the same way, through 24-bit windows.
 */
#include "imaging/bilevel.h"

#include <bit>
#include <cstring>

#include "imaging/imaging_error.h"
#include "imaging/record_pool.h"

namespace {

inline uint64_t load_be64(const unsigned char *p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

inline void store_be64(unsigned char *p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

/* The 64 pixels of `row` from byte j with each one's left and right neighbour ORed in; the
 * bytes j - 1 and j + 8 give the neighbours of the ends (note 2). */
inline uint64_t spread_row(const unsigned char *row, size_t j) {
  const uint64_t x = load_be64(row + j);
  return x | (x >> 1) | (uint64_t{row[j - 1] & 1u} << 63) | (x << 1) | (row[j + 8] >> 7);
}

/* Position of the first pixel in [pos, end) whose colour is not `colour`, or end (note 1). */
int32_t next_change(const unsigned char *row, int64_t pos, int64_t end, int colour) {
  const unsigned char flip = colour ? 0xFF : 0x00;
  const int64_t last_byte = (end - 1) >> 3;
  int64_t b = pos >> 3;
  unsigned v = static_cast<unsigned char>((row[b] ^ flip) & (0xFFu >> (pos & 7)));
  if (v != 0) {
    const int64_t p = b * 8 + std::countl_zero(static_cast<unsigned char>(v));
    return static_cast<int32_t>(p < end ? p : end);
  }
  ++b;
  const uint64_t flip64 = colour ? ~uint64_t{0} : 0;
  while (b + 8 <= last_byte + 1) {
    const uint64_t w = load_be64(row + b) ^ flip64;
    if (w != 0) {
      const int64_t p = b * 8 + std::countl_zero(w);
      return static_cast<int32_t>(p < end ? p : end);
    }
    b += 8;
  }
  while (b <= last_byte) {
    const unsigned char c = static_cast<unsigned char>(row[b] ^ flip);
    if (c != 0) {
      const int64_t p = b * 8 + std::countl_zero(c);
      return static_cast<int32_t>(p < end ? p : end);
    }
    ++b;
  }
  return static_cast<int32_t>(end);
}

bool bitmap_args_ok(const void *dst, const void *src, int rows, int stride) {
  return dst != nullptr && src != nullptr && rows >= 0 && stride >= 0;
}

}  // namespace

extern "C" {

ImageRecord *image_record_copy(const MemCallbacks *ops, const ImageRecord *record) {
  if (ops == nullptr || record == nullptr || (record->rows == nullptr && record->height != 0)) {
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(record->height) * record->stride;
  auto *copy = static_cast<ImageRecord *>(handle_alloc(ops, sizeof(ImageRecord) + bytes));
  if (copy == nullptr) {
    imaging_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY);
    return nullptr;
  }
  *copy = *record;
  copy->rows = reinterpret_cast<unsigned char *>(copy + 1);
  if (bytes != 0) std::memcpy(copy->rows, record->rows, bytes);
  return copy;
}

int bit_row_runs(int colour, const unsigned char *row, int x0, int length, int32_t *out) {
  if (row == nullptr || out == nullptr || x0 < 0) return -1;
  if (length <= 0) return 0;
  const int64_t end = static_cast<int64_t>(x0) + length;
  int64_t pos = x0;
  int c = colour ? 1 : 0;
  int count = 0;
  while (pos < end) {
    const int32_t p = next_change(row, pos, end, c);
    out[count++] = p;
    pos = p;
    c ^= 1;
  }
  return count;
}

void fill_bit_span(unsigned char *row, int first, int count, int value) {
  if (row == nullptr || first < 0 || count <= 0) return;
  const int64_t last = static_cast<int64_t>(first) + count;  // exclusive
  int64_t b = first >> 3;
  const int64_t eb = (last - 1) >> 3;
  const unsigned head = 0xFFu >> (first & 7);
  const unsigned tail = 0xFFu << (7 - ((last - 1) & 7)) & 0xFFu;
  if (b == eb) {
    const unsigned m = head & tail;
    row[b] = static_cast<unsigned char>(value == 1 ? (row[b] | m) : (row[b] & ~m));
    return;
  }
  row[b] = static_cast<unsigned char>(value == 1 ? (row[b] | head) : (row[b] & ~head));
  if (eb - b > 1) std::memset(row + b + 1, value == 1 ? 0xFF : 0x00, static_cast<size_t>(eb - b - 1));
  row[eb] = static_cast<unsigned char>(value == 1 ? (row[eb] | tail) : (row[eb] & ~tail));
}

int bitmap_and(unsigned char *dst, const unsigned char *src, int rows, int stride) {
  if (!bitmap_args_ok(dst, src, rows, stride)) return -1;
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(stride);
  for (size_t i = 0; i < n; ++i) dst[i] &= src[i];
  return 0;
}

int bitmap_and_not(unsigned char *dst, const unsigned char *src, int rows, int stride) {
  if (!bitmap_args_ok(dst, src, rows, stride)) return -1;
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(stride);
  for (size_t i = 0; i < n; ++i) dst[i] &= static_cast<unsigned char>(~src[i]);
  return 0;
}

int bitmap_or(unsigned char *dst, const unsigned char *src, int rows, int stride) {
  if (!bitmap_args_ok(dst, src, rows, stride)) return -1;
  const size_t n = static_cast<size_t>(rows) * static_cast<size_t>(stride);
  for (size_t i = 0; i < n; ++i) dst[i] |= src[i];
  return 0;
}

int bitmap_copy_rows(const unsigned char *src, int rows, int width, int stride, unsigned char *dst) {
  if (!bitmap_args_ok(dst, src, rows, stride)) return -1;
  const size_t s = static_cast<size_t>(stride);
  if (rows < 3 || stride < 3) {
    // Too small to have an inner byte with neighbours on all sides: copied unchanged.
    if (rows > 0 && stride > 0) std::memcpy(dst, src, static_cast<size_t>(rows) * s);
    return 0;
  }
  std::memcpy(dst, src, s);
  std::memcpy(dst + (rows - 1) * s, src + (rows - 1) * s, s);
  for (int r = 1; r < rows - 1; ++r) {
    const unsigned char *up = src + (r - 1) * s;
    const unsigned char *mid = up + s;
    const unsigned char *dn = mid + s;
    unsigned char *out = dst + r * s;
    out[0] = mid[0];
    out[s - 1] = mid[s - 1];
    size_t j = 1;
    for (; j + 9 <= s; j += 8) {  // bytes j .. j + 7, with byte j + 8 inside the row (note 2)
      const uint64_t m = load_be64(mid + j);
      if (m == 0) {
        std::memset(out + j, 0, 8);
        continue;
      }
      const uint64_t beside = (m >> 1) | (uint64_t{mid[j - 1] & 1u} << 63) | (m << 1) | (mid[j + 8] >> 7);
      store_be64(out + j, m & (spread_row(up, j) | spread_row(dn, j) | beside));
    }
    for (; j + 1 < s; ++j) {
      const unsigned v = mid[j];
      if (v == 0) {
        out[j] = 0;
        continue;
      }
      // 24-bit windows: the byte's pixels are bits 15..8 (note 2).
      const uint32_t u = (uint32_t{up[j - 1]} << 16) | (uint32_t{up[j]} << 8) | up[j + 1];
      const uint32_t m = (uint32_t{mid[j - 1]} << 16) | (v << 8) | mid[j + 1];
      const uint32_t d = (uint32_t{dn[j - 1]} << 16) | (uint32_t{dn[j]} << 8) | dn[j + 1];
      const uint32_t nb = u | (u >> 1) | (u << 1) | d | (d >> 1) | (d << 1) | (m >> 1) | (m << 1);
      out[j] = static_cast<unsigned char>(v & (nb >> 8));
    }
  }
  return 0;
}

}  // extern "C"
