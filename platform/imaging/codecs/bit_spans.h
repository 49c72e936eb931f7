/*
 * bit_spans.h: private helpers of the row codecs for packed bilevel rows (most significant bit
 * first) and for reading and writing coded bit streams.
 *
 *   span_fill        set or clear the bits [from, to) of a row
 *   BitSource        a bounded reader of a coded bit stream (never reads past its last byte)
 *   BitSink          a bounded writer of codes into a byte buffer
 *   reverse_bits     a byte with its bit order reversed
 */
#ifndef QUILLORA_PLATFORM_IMAGING_CODECS_BIT_SPANS_H
#define QUILLORA_PLATFORM_IMAGING_CODECS_BIT_SPANS_H

#include <cstdint>
#include <cstring>

namespace imagefiles {

// Sets (black) or clears the bits [from, to) of a packed row; nothing for an empty span.
inline void span_fill(uint8_t *row, int64_t from, int64_t to, bool black) {
  if (to <= from) return;
  int64_t first = from >> 3;
  const int64_t last = (to - 1) >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFFu >> (from & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
  if (first == last) {
    const uint8_t m = head & tail;
    row[first] = black ? (row[first] | m) : (row[first] & ~m);
    return;
  }
  row[first] = black ? (row[first] | head) : (row[first] & ~head);
  ++first;
  if (last > first) std::memset(row + first, black ? 0xFF : 0x00, static_cast<size_t>(last - first));
  row[last] = black ? (row[last] | tail) : (row[last] & ~tail);
}

inline uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

/*
 * Reads a coded stream of `bits` bits that starts at bit `offset` of `base`. Peeks past the end
 * see zero bits and never touch memory beyond the last byte that holds a bit of the stream;
 * `consumed` counts the bits taken, which may exceed `bits` (the caller checks the budget).
 */
class BitSource {
 public:
  BitSource(const uint8_t *base, int32_t offset, int32_t bits)
      : base_(base), start_(offset), pos_(offset), end_(static_cast<int64_t>(offset) + bits),
        end_byte_((static_cast<int64_t>(offset) + bits + 7) >> 3) {}

  // The next n bits (1..32) at the low end of the answer.
  uint32_t peek(int n) const { return static_cast<uint32_t>(window() >> (64 - n)); }
  void skip(int n) { pos_ += n; }
  int64_t consumed() const { return pos_ - start_; }
  bool over_budget() const { return pos_ > end_; }
  int64_t remaining() const { return end_ - pos_; }

 private:
  // 57 or more bits from pos_, most significant first.
  uint64_t window() const {
    const int64_t byte = pos_ >> 3;
    uint64_t w = 0;
    if (byte + 8 <= end_byte_) {
      const uint8_t *p = base_ + byte;
      w = static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 |
          static_cast<uint64_t>(p[2]) << 40 | static_cast<uint64_t>(p[3]) << 32 |
          static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
          static_cast<uint64_t>(p[6]) << 8 | static_cast<uint64_t>(p[7]);
    } else {
      for (int i = 0; i < 8; ++i)
        if (byte + i < end_byte_) w |= static_cast<uint64_t>(base_[byte + i]) << (56 - 8 * i);
    }
    return w << (pos_ & 7);
  }

  const uint8_t *base_;
  int64_t start_, pos_, end_, end_byte_;
};

/*
 * Writes codes most significant bit first from bit `offset` of `base` into at most `capacity`
 * bits. The bits of the first byte before the offset are kept; every byte begun is written with
 * its unused low bits 0. put() refuses (false, nothing written) a code that does not fit.
 */
class BitSink {
 public:
  BitSink(uint8_t *base, int32_t offset, int32_t capacity)
      : base_(base), start_(offset), pos_(offset), end_(static_cast<int64_t>(offset) + capacity) {}

  bool put(uint32_t code, int len) {
    if (pos_ + len > end_) return false;
    while (len > 0) {
      const int64_t byte = pos_ >> 3;
      const int used = static_cast<int>(pos_ & 7);
      const int take = len < 8 - used ? len : 8 - used;
      const uint32_t bits = (code >> (len - take)) & ((1u << take) - 1u);
      const uint8_t keep = static_cast<uint8_t>(used == 0 ? 0 : (0xFF00u >> used) & 0xFFu);
      base_[byte] = static_cast<uint8_t>((base_[byte] & keep) | (bits << (8 - used - take)));
      pos_ += take;
      len -= take;
    }
    return true;
  }
  int64_t written() const { return pos_ - start_; }

 private:
  uint8_t *base_;
  int64_t start_, pos_, end_;
};

}  // namespace imagefiles

#endif
