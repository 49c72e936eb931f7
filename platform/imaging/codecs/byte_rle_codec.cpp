/*
 * byte_rle_codec.cpp: PackBits, PCX and Microsoft Paint 2 row codecs.
 *
 *   packbits_decode_row, pcx_decode_row
 *   packbits_encode_row, pcx_encode_row, msp_encode_row
 *
 * Notes
 *  1. The three encoders share one scan: the first byte is the current value; the bytes equal to
 *     it that follow are counted (the count includes it), the run is emitted by the scheme's rule,
 *     and the first different byte becomes the current value. When no byte remains, a pending
 *     literal is flushed.
 *  2. PackBits keeps a mode that starts as "repeat": a single byte switches to literal mode and a
 *     following pair joins the literal, while a pair met in repeat mode is written as a repeat of
 *     two. Runs of three or more always end a literal.
 *  3. Every output byte is checked against the capacity before it is written; the first that does
 *     not fit ends the call with -1.
 */
#include "platform/imaging/codecs/byte_rle_codec.h"

#include <cstring>

namespace {

// Bounded byte output of the encoders (note 3).
class ByteOut {
 public:
  // The capacity is in bytes, although the encoders receive theirs in bits and convert it before
  // they get here.
  ByteOut(uint8_t *base, int64_t capacity) : base_(base), capacity_(capacity) {}
  bool put(uint8_t b) {
    if (used_ >= capacity_) return false;
    base_[used_++] = b;
    return true;
  }
  // Writes all n bytes or none. A literal header put just before a refused block stays in the
  // buffer, and the encoder then answers -1.
  bool put(const uint8_t *bytes, int64_t n) {
    if (used_ + n > capacity_) return false;
    std::memcpy(base_ + used_, bytes, static_cast<size_t>(n));
    used_ += n;
    return true;
  }
  int32_t bits() const { return static_cast<int32_t>(used_ * 8); }

 private:
  uint8_t *base_;
  int64_t capacity_;
  // Bytes written so far. Both put() forms test the capacity before they advance it, so it stays
  // within 0..capacity_ and is always the next free position.
  int64_t used_ = 0;
};

// A null source passes only when nothing will be read from it: either the row is empty, or the
// budget is 0 bytes and the decode loop answers -1 before its first read. The null test on
// row_bits has to come first because the later terms dereference it.
bool decoder_arguments_ok(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                          int32_t destination_bit_offset, const int32_t *row_bits) {
  return row_bits != nullptr && *row_bits >= 0 && source_bit_offset >= 0 &&
         destination_bit_offset >= 0 && (source != nullptr || source_bits <= 0 || *row_bits == 0);
}

// Stricter than the decoder check: both pointers are required even for an empty row, so a null
// destination cannot be used to measure the coded size.
bool encoder_arguments_ok(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                          const uint8_t *destination, int32_t destination_bit_offset,
                          int32_t capacity_bits) {
  return source != nullptr && destination != nullptr && source_bit_offset >= 0 && row_bits >= 0 &&
         destination_bit_offset >= 0 && capacity_bits >= 0;
}

// Runs of equal bytes of a row, in order (note 1): calls emit(value, count) for each.
template <typename Emit>
bool scan_runs(const uint8_t *row, int64_t length, Emit emit) {
  int64_t i = 0;
  while (i < length) {
    const uint8_t value = row[i];
    // Starting at i + 1 makes every count at least 1, so the outer loop always advances. A false
    // from emit stops the scan at once, and an empty row answers true without calling emit.
    int64_t j = i + 1;
    while (j < length && row[j] == value) ++j;
    if (!emit(value, j - i)) return false;
    i = j;
  }
  return true;
}

}  // namespace

extern "C" {

// Expands codes until the row is exactly full, and leaves any codes after that point unread. With
// a null destination the same checks and counting run without storing, which gives the coded
// length of the row. On -1, the codes already expanded stay in the destination.
int32_t packbits_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                            uint8_t *destination, int32_t destination_bit_offset,
                            const int32_t *row_bits, const void *continuation) {
  (void)continuation;
  if (!decoder_arguments_ok(source, source_bit_offset, source_bits, destination_bit_offset,
                            row_bits))
    return -1;
  const int64_t row_bytes = (static_cast<int64_t>(*row_bits) + 7) / 8;
  if (row_bytes == 0) return 0;
  const uint8_t *in = source + source_bit_offset / 8;
  uint8_t *out = destination != nullptr ? destination + destination_bit_offset / 8 : nullptr;
  // What is left of the source in bytes; it falls by exactly what `used` gains, so in[used] is
  // readable while budget is at least 1.
  int64_t budget = source_bits > 0 ? source_bits / 8 : 0;
  int64_t used = 0;
  int64_t made = 0;
  while (made < row_bytes) {
    if (budget < 1) return -1;
    const uint8_t h = in[used];
    if (h < 128) {
      const int64_t n = h + 1;
      // A literal needs h + 2 bytes, its header included. With h = 2 that is 4: a budget of 3
      // fails since 2 >= 2, while a budget of 4 passes.
      if (h >= budget - 1 || made + n > row_bytes) return -1;
      if (out != nullptr) std::memcpy(out + made, in + used + 1, static_cast<size_t>(n));
      made += n;
      used += n + 1;
      budget -= n + 1;
    } else if (h == 128) {
      used += 1;
      budget -= 1;
    } else {
      if (budget < 2) return -1;
      // Header 255 gives 2 copies and 129 gives 128, the shortest and longest repeats.
      const int64_t n = 257 - h;
      if (made + n > row_bytes) return -1;
      if (out != nullptr) std::memset(out + made, in[used + 1], static_cast<size_t>(n));
      made += n;
      used += 2;
      budget -= 2;
    }
  }
  return static_cast<int32_t>(used * 8);
}

// Follows the same course as packbits_decode_row, including the null destination, but here the
// budget stays fixed and `used` is compared with it.
int32_t pcx_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                       uint8_t *destination, int32_t destination_bit_offset,
                       const int32_t *row_bits, const void *continuation) {
  (void)continuation;
  if (!decoder_arguments_ok(source, source_bit_offset, source_bits, destination_bit_offset,
                            row_bits))
    return -1;
  const int64_t row_bytes = (static_cast<int64_t>(*row_bits) + 7) / 8;
  if (row_bytes == 0) return 0;
  const uint8_t *in = source + source_bit_offset / 8;
  uint8_t *out = destination != nullptr ? destination + destination_bit_offset / 8 : nullptr;
  const int64_t budget = source_bits > 0 ? source_bits / 8 : 0;
  int64_t used = 0;
  int64_t made = 0;
  while (made < row_bytes) {
    if (used >= budget) return -1;
    const uint8_t b = in[used];
    if (b >= 0xC0) {
      if (used + 2 > budget) return -1;
      // The count is 0..63. A count of 0 (byte 0xC0) still consumes its two bytes and adds nothing
      // to the row, so the loop moves on through the source either way.
      const int64_t n = b - 0xC0;
      if (made + n > row_bytes) return -1;
      if (out != nullptr) std::memset(out + made, in[used + 1], static_cast<size_t>(n));
      made += n;
      used += 2;
    } else {
      if (out != nullptr) out[made] = b;
      made += 1;
      used += 1;
    }
  }
  return static_cast<int32_t>(used * 8);
}

// Example: A A B C C D D D becomes FF A, 02 B C C, FE D. The first pair is met in repeat mode, the
// second joins the literal that B opened, and the run of three flushes that literal before it is
// written.
int32_t packbits_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                            uint8_t *destination, int32_t destination_bit_offset,
                            int32_t capacity_bits, int32_t continuation) {
  (void)continuation;
  if (!encoder_arguments_ok(source, source_bit_offset, row_bits, destination,
                            destination_bit_offset, capacity_bits))
    return -1;
  const int64_t row_bytes = (static_cast<int64_t>(row_bits) + 7) / 8;
  ByteOut out(destination + destination_bit_offset / 8, (static_cast<int64_t>(capacity_bits) + 7) / 8);
  uint8_t literal[128];
  int literal_length = 0;
  // While this is true the literal is empty: it turns true only after a flush, and a single byte
  // turns it false before being added. That is why a pair can be written directly without
  // overtaking pending bytes.
  bool repeat_mode = true;
  auto flush_literal = [&]() {
    if (literal_length == 0) return true;
    if (!out.put(static_cast<uint8_t>(literal_length - 1)) || !out.put(literal, literal_length))
      return false;
    literal_length = 0;
    return true;
  };
  auto add_literal = [&](uint8_t value) {
    literal[literal_length++] = value;
    // Flushing as soon as the 128th byte is stored keeps the next index inside the array and the
    // header at most 127. The mode stays literal after such a flush, so a pair that follows opens
    // a new literal.
    return literal_length < 128 || flush_literal();
  };
  const bool ok = scan_runs(source + source_bit_offset / 8, row_bytes, [&](uint8_t v, int64_t n) {
    if (n >= 3) {
      if (!flush_literal()) return false;
      repeat_mode = true;
      // 0x81 is the header for 128 copies. The remainder of 1 to 127 takes header 1 - n modulo
      // 256: 3 gives 0xFE, and 1 gives 0x00, which is a valid literal of one byte. A run of 129 is
      // thus 81 v, 00 v.
      for (; n >= 128; n -= 128)
        if (!out.put(0x81) || !out.put(v)) return false;
      if (n > 0 && (!out.put(static_cast<uint8_t>(1 - n)) || !out.put(v))) return false;
      return true;
    }
    if (n == 2 && repeat_mode) return out.put(0xFF) && out.put(v);
    if (n == 1) repeat_mode = false;
    for (int64_t k = 0; k < n; ++k)
      if (!add_literal(v)) return false;
    return true;
  });
  if (!ok || !flush_literal()) return -1;
  return out.bits();
}

// Each run is written as soon as it is found, so nothing is pending after the scan and no final
// flush is needed.
int32_t pcx_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                       uint8_t *destination, int32_t destination_bit_offset, int32_t capacity_bits,
                       int32_t continuation) {
  (void)continuation;
  if (!encoder_arguments_ok(source, source_bit_offset, row_bits, destination,
                            destination_bit_offset, capacity_bits))
    return -1;
  const int64_t row_bytes = (static_cast<int64_t>(row_bits) + 7) / 8;
  ByteOut out(destination + destination_bit_offset / 8, (static_cast<int64_t>(capacity_bits) + 7) / 8);
  const bool ok = scan_runs(source + source_bit_offset / 8, row_bytes, [&](uint8_t v, int64_t n) {
    if (n >= 2) {
      // 63 is the largest count that fits above 0xC0, giving 0xFF. A run of 64 becomes FF v, C1 v,
      // and a run of exactly 63 leaves no remainder to write.
      for (; n >= 63; n -= 63)
        if (!out.put(0xFF) || !out.put(v)) return false;
      return n == 0 || (out.put(static_cast<uint8_t>(0xC0 + n)) && out.put(v));
    }
    if (v < 0xC0) return out.put(v);
    // A single byte of 0xC0 or more needs a count of 1 in front, since a decoder would otherwise
    // take the byte itself for a count.
    return out.put(0xC1) && out.put(v);
  });
  return ok ? out.bits() : -1;
}

// Runs of five or more become repeats, and shorter ones gather in the literal. Six A, then B and
// C, gives 00 06 A, 02 B C: six bytes, so the answer is 48.
int32_t msp_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                       uint8_t *destination, int32_t destination_bit_offset, int32_t capacity_bits,
                       int32_t continuation) {
  (void)continuation;
  if (!encoder_arguments_ok(source, source_bit_offset, row_bits, destination,
                            destination_bit_offset, capacity_bits))
    return -1;
  const int64_t row_bytes = (static_cast<int64_t>(row_bits) + 7) / 8;
  ByteOut out(destination + destination_bit_offset / 8, (static_cast<int64_t>(capacity_bits) + 7) / 8);
  uint8_t literal[255];
  int literal_length = 0;
  auto flush_literal = [&]() {
    // This guard also protects the format: a header of 0 would announce a repeat instead of an
    // empty literal.
    if (literal_length == 0) return true;
    if (!out.put(static_cast<uint8_t>(literal_length)) || !out.put(literal, literal_length))
      return false;
    literal_length = 0;
    return true;
  };
  const bool ok = scan_runs(source + source_bit_offset / 8, row_bytes, [&](uint8_t v, int64_t n) {
    if (n >= 5) {
      if (!flush_literal()) return false;
      // The count is a single byte, so long runs are split: 300 becomes 00 FF v, 00 2D v.
      for (; n >= 255; n -= 255)
        if (!out.put(0x00) || !out.put(0xFF) || !out.put(v)) return false;
      return n == 0 || (out.put(0x00) && out.put(static_cast<uint8_t>(n)) && out.put(v));
    }
    for (int64_t k = 0; k < n; ++k) {
      literal[literal_length++] = v;
      // Emptying the literal at 255 keeps its length within the one-byte header and the next store
      // inside the array, even in the middle of a short run.
      if (literal_length == 255 && !flush_literal()) return false;
    }
    return true;
  });
  // The last literal has no following run to push it out, so it is written here; failing to fit it
  // fails the row.
  if (!ok || !flush_literal()) return -1;
  return out.bits();
}

}  // extern "C"
