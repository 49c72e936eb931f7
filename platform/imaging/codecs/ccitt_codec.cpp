/*
 * ccitt_codec.cpp: modified Huffman (T.4 one-dimensional) and Group 4 (T.6) row codecs.
 *
 *   mh_decode_row
 *   g4_decode_begin, g4_decode_row, g4_decode_end
 *   g4_encode_begin, g4_encode_row, g4_encode_end
 *   row_to_runs, changes_to_row
 *
 * Notes
 *  1. Coded bits are read through BitSource, which answers zero bits past the end of the source
 *     and never touches a byte beyond it; every code's length is charged to the budget at once,
 *     so a row that runs past its source fails there and then, also inside runs of fill bits.
 *  2. A run is the sum of its codes: make-up values (64 and above) add up until a terminating
 *     value (below 64) ends it. Twelve 0 bits (fill) and the end-of-line code are taken and
 *     ignored wherever they stand; a pattern that is no code fails the row.
 *  3. Group 4 decoding keeps, for the current row and the reference row, the list of changing
 *     elements followed by four sentinels: width, width, width + 1, width + 1. b indexes b1 in the
 *     reference list; its parity is the colour of the changes it may point at, so after each
 *     code it moves by one (colour changed) or two (colour kept), then on by two while the
 *     element is at or left of a0. Every step checks the list bounds, and an element may never
 *     lie left of a0: damaged data fails with -1 instead of writing outside the line buffers.
 *  4. Group 4 encoding works on the changing elements of the row (from row_to_runs) and those of
 *     the reference row, each list followed by copies of the width: a1 is the first element right
 *     of a0, b1 the first reference element right of a0 whose parity matches a0's colour, b2 the
 *     one after it. Pass when b2 < a1, vertical when |a1 - b1| <= 3, else horizontal. At the start
 *     of a row a0 stands before pixel 0, so a1 and b1 may be 0.
 *  5. An encoder call that runs out of room changes nothing but the output bytes: the reference
 *     row is kept, so the caller can repeat the row with more room.
 */
#include "platform/imaging/codecs/ccitt_codec.h"

#include <cstring>

#include "platform/imaging/codecs/bit_spans.h"
#include "platform/imaging/codecs/ccitt_tables.h"

using imagefiles::BitSink;
using imagefiles::BitSource;
using imagefiles::CcittCode;

namespace {

// Decodes one run of `colour` (note 2). Answers the run, -1 for an invalid code, -2 when the
// budget is exceeded, -3 when the run grows past `limit`.
int32_t decode_run(BitSource &bs, int colour, int32_t limit) {
  const uint16_t *table = imagefiles::run_lookup(colour);
  int32_t run = 0;
  for (;;) {
    const uint16_t entry = table[bs.peek(13)];
    const int value = imagefiles::run_entry_value(entry);
    if (value == imagefiles::RUN_INVALID) return -1;
    bs.skip(imagefiles::run_entry_length(entry));
    if (bs.over_budget()) return -2;
    if (value == imagefiles::RUN_FILL || value == imagefiles::RUN_EOL) continue;
    run += value;
    if (run > limit) return -3;
    if (value < 64) return run;
  }
}

bool put_run(BitSink &sink, int colour, int32_t run) {
  while (run >= 64) {
    const int32_t makeup = (run < 2560 ? run : 2560) & ~63;
    const CcittCode c = colour == 0 ? imagefiles::white_code(makeup) : imagefiles::black_code(makeup);
    if (!sink.put(c.bits, c.length)) return false;
    run -= makeup;
  }
  const CcittCode c = colour == 0 ? imagefiles::white_code(run) : imagefiles::black_code(run);
  return sink.put(c.bits, c.length);
}

// Length of the run of `colour` from bit `pos` of `row`, not beyond `end`.
int32_t measure_run(const uint8_t *row, int64_t pos, int64_t end, int colour) {
  const uint8_t flip = colour != 0 ? 0xFF : 0x00;
  int64_t p = pos;
  // Bits of the first byte before pos count as the run's colour; pos is subtracted below.
  uint8_t v = static_cast<uint8_t>((row[p >> 3] ^ flip) & (0xFFu >> (p & 7)));
  int64_t q = (p & ~int64_t{7});
  const uint64_t flip_word = colour != 0 ? ~uint64_t{0} : 0;
  while (v == 0) {
    q += 8;
    // Eight bytes of the run's colour at a time while they lie wholly before `end`.
    for (uint64_t w; q + 64 <= end; q += 64) {
      std::memcpy(&w, row + (q >> 3), sizeof w);
      if ((w ^ flip_word) != 0) break;
    }
    if (q >= end) return static_cast<int32_t>(end - pos);
    v = static_cast<uint8_t>(row[q >> 3] ^ flip);
  }
  const int64_t stop = q + (__builtin_clz(static_cast<unsigned>(v)) - 24);
  return static_cast<int32_t>((stop < end ? stop : end) - pos);
}

struct G4Lines {
  uint16_t *buffer[2] = {nullptr, nullptr};
  int32_t width = 0;       // the width the buffers were made for
  int current = 0;         // index of the buffer of the row being coded
  int32_t reference_length = 0;
};

G4Lines g_decoder;
G4Lines g_encoder;

// Entries per buffer: decoder elements + sentinels; encoder elements + copies of the width,
// then the run scratch.
size_t decoder_entries(int32_t width) { return static_cast<size_t>(width) + 8; }
size_t encoder_entries(int32_t width) { return 2 * (static_cast<size_t>(width) + 8); }

int lines_begin(G4Lines &lines, CodecAllocFn alloc, CodecFreeFn release, int32_t width,
                size_t entries) {
  if (lines.buffer[0] != nullptr && lines.buffer[1] != nullptr) return 0;  // kept as it is
  if (alloc == nullptr || release == nullptr || width < 1 || width > G4_MAX_WIDTH) return -1;
  for (int i = 0; i < 2; ++i) {
    if (lines.buffer[i] != nullptr) continue;
    lines.buffer[i] = static_cast<uint16_t *>(alloc(entries * sizeof(uint16_t)));
    if (lines.buffer[i] == nullptr) {
      for (int j = 0; j < 2; ++j) {
        if (lines.buffer[j] != nullptr) release(lines.buffer[j]);
        lines.buffer[j] = nullptr;
      }
      return -1;
    }
  }
  lines.width = width;
  lines.current = 0;
  return 0;
}

int lines_end(G4Lines &lines, CodecFreeFn release) {
  int result = 0;
  for (int i = 0; i < 2; ++i) {
    if (lines.buffer[i] != nullptr && release != nullptr) result = release(lines.buffer[i]);
    lines.buffer[i] = nullptr;
  }
  lines.width = 0;
  lines.reference_length = 0;
  return result;
}

void white_reference(G4Lines &lines, int32_t width, bool encoder) {
  uint16_t *ref = lines.buffer[1 - lines.current];
  const auto w = static_cast<uint16_t>(width);
  ref[0] = w;
  ref[1] = w;
  ref[2] = static_cast<uint16_t>(encoder ? width : width + 1);
  ref[3] = static_cast<uint16_t>(encoder ? width : width + 1);
  lines.reference_length = 4;
}

}  // namespace

extern "C" {

int32_t row_to_runs(const uint8_t *row, int32_t bit_offset, int32_t length, uint16_t *runs) {
  if (row == nullptr || runs == nullptr || bit_offset < 0 || length > 65535) return -1;
  if (length <= 0) return 0;
  const int64_t end = static_cast<int64_t>(bit_offset) + length;
  int64_t pos = bit_offset;
  int colour = 0;
  int32_t count = 0;
  while (pos < end) {
    const int32_t run = measure_run(row, pos, end, colour);
    runs[count++] = static_cast<uint16_t>(run);
    pos += run;
    colour ^= 1;
  }
  return count;
}

int changes_to_row(uint8_t *destination, int32_t destination_bit_offset, const uint16_t *elements,
                   int32_t count, int32_t width) {
  if (destination == nullptr || destination_bit_offset < 0 || width < 0 || count < 0 ||
      (elements == nullptr && count > 0))
    return -1;
  const int64_t base = destination_bit_offset;
  imagefiles::span_fill(destination, base, base + width, false);
  for (int32_t i = 0; i < count; i += 2) {
    int32_t from = elements[i];
    int32_t to = i + 1 < count ? elements[i + 1] : width;
    if (from > width) from = width;
    if (to > width) to = width;
    imagefiles::span_fill(destination, base + from, base + to, true);
  }
  return 0;
}

int32_t mh_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                      uint8_t *destination, int32_t destination_bit_offset,
                      const int32_t *row_bits, const void *continuation) {
  (void)continuation;
  if (row_bits == nullptr || *row_bits < 0 || source_bit_offset < 0 || destination_bit_offset < 0)
    return -1;
  const int32_t width = *row_bits;
  if (width == 0) return 0;
  if (source == nullptr || source_bits <= 0) return -1;
  BitSource bs(source, source_bit_offset, source_bits);
  const int64_t base = destination_bit_offset;
  if (destination != nullptr) imagefiles::span_fill(destination, base, base + width, false);
  int32_t pos = 0;
  int colour = 0;
  for (;;) {
    const int32_t run = decode_run(bs, colour, width - pos);
    if (run < 0) return -1;
    if (colour == 1 && destination != nullptr)
      imagefiles::span_fill(destination, base + pos, base + pos + run, true);
    pos += run;
    if (pos == width) break;
    colour ^= 1;
  }
  return static_cast<int32_t>(bs.consumed());
}

int g4_decode_begin(CodecAllocFn alloc, CodecFreeFn release, int32_t width) {
  const bool fresh = g_decoder.buffer[0] == nullptr;
  const int result = lines_begin(g_decoder, alloc, release, width, decoder_entries(width));
  if (result == 0 && fresh) white_reference(g_decoder, g_decoder.width, false);
  return result;
}

int g4_decode_end(CodecFreeFn release) { return lines_end(g_decoder, release); }

int32_t g4_decode_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                      uint8_t *destination, int32_t destination_bit_offset,
                      const int32_t *row_bits, const void *continuation) {
  if (row_bits == nullptr || *row_bits < 0 || source_bit_offset < 0 || destination_bit_offset < 0)
    return -1;
  const int32_t width = *row_bits;
  if (width == 0) return 0;
  if (g_decoder.buffer[0] == nullptr || width > g_decoder.width) return -1;
  if (source == nullptr || source_bits < 0) return G4_ERROR_CODE;
  if (continuation == nullptr) white_reference(g_decoder, width, false);

  const uint16_t *ref = g_decoder.buffer[1 - g_decoder.current];
  const int32_t ref_length = g_decoder.reference_length;
  uint16_t *cur = g_decoder.buffer[g_decoder.current];
  const int32_t capacity = width + 4;  // elements; the four sentinels follow
  int32_t count = 0;
  int32_t a0 = 0;
  int32_t b = 0;
  const imagefiles::ModeEntry *modes = imagefiles::mode_lookup();
  BitSource bs(source, source_bit_offset, source_bits);

  auto append = [&](int32_t value) {
    if (count >= capacity || value < a0 || value > width + 1) return false;
    cur[count++] = static_cast<uint16_t>(value);
    return true;
  };
  auto skip_left = [&]() {
    while (b < ref_length && ref[b] <= a0) b += 2;
  };

  while (a0 < width) {
    const imagefiles::ModeEntry m = modes[bs.peek(7)];
    if (m.mode == imagefiles::MODE_INVALID) return G4_ERROR_CODE;
    bs.skip(m.length);
    if (bs.over_budget()) return G4_ERROR_CODE;
    switch (m.mode) {
      case imagefiles::MODE_PASS:
        if (b + 1 >= ref_length) return -1;
        a0 = ref[b + 1];
        b += 2;
        break;
      case imagefiles::MODE_HORIZONTAL: {
        const int colour = count & 1;
        const int32_t r1 = decode_run(bs, colour, width + 1);
        if (r1 == -2) return G4_ERROR_CODE;
        if (r1 < 0) return -1;
        const int32_t r2 = decode_run(bs, 1 - colour, width + 1);
        if (r2 == -2) return G4_ERROR_CODE;
        if (r2 < 0) return -1;
        const int32_t a1 = a0 + r1;
        const int32_t a2 = a1 + r2;
        if (a2 > width) return -1;
        if (!append(a1) || !append(a2)) return -1;
        a0 = a2;
        skip_left();
        break;
      }
      default: {
        if (b >= ref_length) return -1;
        int offset = 0;
        switch (m.mode) {
          case imagefiles::MODE_VR1: offset = 1; break;
          case imagefiles::MODE_VR2: offset = 2; break;
          case imagefiles::MODE_VR3: offset = 3; break;
          case imagefiles::MODE_VL1: offset = -1; break;
          case imagefiles::MODE_VL2: offset = -2; break;
          case imagefiles::MODE_VL3: offset = -3; break;
          default: break;
        }
        const int32_t a1 = ref[b] + offset;
        if (!append(a1)) return -1;
        a0 = a1;
        if (offset < 0)
          b = b > 0 ? b - 1 : b + 1;
        else
          b += 1;
        skip_left();
        break;
      }
    }
  }
  if (a0 > width) return -1;
  if (destination != nullptr)
    changes_to_row(destination, destination_bit_offset, cur, count, width);
  const auto w = static_cast<uint16_t>(width);
  cur[count] = w;
  cur[count + 1] = w;
  cur[count + 2] = static_cast<uint16_t>(width + 1);
  cur[count + 3] = static_cast<uint16_t>(width + 1);
  g_decoder.reference_length = count + 4;
  g_decoder.current = 1 - g_decoder.current;
  return static_cast<int32_t>(bs.consumed());
}

int g4_encode_begin(CodecAllocFn alloc, CodecFreeFn release, int32_t width) {
  const bool fresh = g_encoder.buffer[0] == nullptr;
  const int result = lines_begin(g_encoder, alloc, release, width, encoder_entries(width));
  if (result == 0 && fresh) white_reference(g_encoder, g_encoder.width, true);
  return result;
}

int g4_encode_end(CodecFreeFn release) { return lines_end(g_encoder, release); }

int32_t g4_encode_row(const uint8_t *source, int32_t source_bit_offset, int32_t row_bits,
                      uint8_t *destination, int32_t destination_bit_offset, int32_t capacity_bits,
                      int32_t continuation) {
  if (source == nullptr || destination == nullptr || source_bit_offset < 0 ||
      destination_bit_offset < 0 || capacity_bits < 0 || row_bits < 0)
    return -1;
  const int32_t width = row_bits;
  if (width == 0) return 0;
  if (g_encoder.buffer[0] == nullptr || width > g_encoder.width) return -1;
  if (continuation == 0) white_reference(g_encoder, width, true);

  const uint16_t *ref = g_encoder.buffer[1 - g_encoder.current];
  uint16_t *cur = g_encoder.buffer[g_encoder.current];
  uint16_t *runs = cur + (static_cast<size_t>(g_encoder.width) + 8);
  const int32_t run_count = row_to_runs(source, source_bit_offset, width, runs);
  if (run_count < 0) return -1;
  int32_t count = 0;
  int32_t pos = 0;
  for (int32_t i = 0; i + 1 < run_count; ++i) {
    pos += runs[i];
    cur[count++] = static_cast<uint16_t>(pos);
  }
  for (int i = 0; i < 4; ++i) cur[count + i] = static_cast<uint16_t>(width);

  BitSink sink(destination, destination_bit_offset, capacity_bits);
  int32_t a0 = 0;
  int colour = 0;
  bool start = true;
  int32_t ia = 0;
  int32_t rk = 0;
  for (;;) {
    while (cur[ia] < a0 || (!start && cur[ia] == a0)) ++ia;
    const int32_t a1 = cur[ia];
    while (ref[rk] < a0 || (!start && ref[rk] == a0)) ++rk;
    const int32_t ib = rk + (((rk & 1) != colour) ? 1 : 0);
    const int32_t b1 = ref[ib];
    const int32_t b2 = ref[ib + 1];
    if (b2 < a1) {
      if (!sink.put(imagefiles::kPassCode.bits, imagefiles::kPassCode.length)) return -1;
      a0 = b2;
    } else {
      const int32_t d = a1 - b1;
      if (d >= -3 && d <= 3) {
        const CcittCode c = imagefiles::kVerticalCodes[d + 3];
        if (!sink.put(c.bits, c.length)) return -1;
        a0 = a1;
        colour ^= 1;
      } else {
        const int32_t a2 = cur[ia + 1];
        if (!sink.put(imagefiles::kHorizontalCode.bits, imagefiles::kHorizontalCode.length) ||
            !put_run(sink, colour, a1 - a0) || !put_run(sink, 1 - colour, a2 - a1))
          return -1;
        a0 = a2;
      }
    }
    start = false;
    if (a0 >= width) break;
  }
  g_encoder.reference_length = count + 4;
  g_encoder.current = 1 - g_encoder.current;
  return static_cast<int32_t>(sink.written());
}

}  // extern "C"
