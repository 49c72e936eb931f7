/*
 * mh_codes.cpp: the Modified Huffman code list and its decoding tables, and the line decoder.
 *
 *   mh_code_for, mh_decode_first, mh_decode_second, mh_decode_second_count, decode_run_bitmap,
 *   decode_run_bitmap_on_white
 *
 * Notes
 *  1. The code list (imaging/mh_code_list.h, shared with the facsimile codecs) is written once, as
 *     bit strings; the decoding tables are built from it when
 *     the program is compiled, and the build fails when two codes collide (the list must be a
 *     prefix code) or a code does not fit the two table levels.
 *  2. The decoder keeps a 32-bit window of the code: it is filled from the first four bytes and
 *     refilled two bytes at a time once more than 16 of its bits have been used. Bytes past the
 *     permitted bit count are read as zero and never fetched, so a line that needs them fails on
 *     the bit count instead of reading outside the code.
 *  3. Each run is painted as soon as its terminating code is read: its first and last words
 *     through a mask, whole words between. A shape's line is some hundreds of short runs, and
 *     collecting them to hand to a general painter, which checked them all again, took as long
 *     as decoding them (a language's tens of thousands of shapes are decoded at every start).
 *     A line may hold any number of empty runs; only the pixel count and the bit count bound
 *     the work.
 *  4. A destination known to be white where the line goes (the recognition data's shapes are
 *     decoded into cleared rows) needs only its black runs painted: decode_run_bitmap_on_white
 *     skips the white ones, about half of a shape's runs.
 */
#include "engine/recognition/mh_codes.h"

#include <array>
#include <climits>
#include <cstddef>

#include "imaging/mh_code_list.h"
#include "imaging/word_span.h"

namespace {

using imaging_mh::kMhBlackMakeup;
using imaging_mh::kMhBlackTerminating;
using imaging_mh::kMhExtendedMakeup;
using imaging_mh::kMhWhiteMakeup;
using imaging_mh::kMhWhiteTerminating;
using imaging_mh::MhCodeText;

constexpr int kMaxSecondTables = 32;

constexpr MhCode code_of(const char *bits) {
  const imaging_mh::MhParsedCode c = imaging_mh::mh_parse_code(bits);
  return MhCode{c.bits, c.length};
}

struct ColourTables {
  std::array<MhDecodeEntry, 1 << MH_FIRST_BITS> first{};
  std::array<std::array<MhDecodeEntry, 1 << MH_SECOND_BITS>, kMaxSecondTables> second{};
  int second_count = 0;
  bool broken = false;  // two codes collide, or a code does not fit the two levels

  constexpr void add(int value, const char *text) {
    const MhCode c = code_of(text);
    if (c.length == 0 || c.length > MH_FIRST_BITS + MH_SECOND_BITS) {
      broken = true;
      return;
    }
    if (c.length <= MH_FIRST_BITS) {
      const int spare = MH_FIRST_BITS - c.length;
      for (int j = 0; j < (1 << spare); ++j) {
        MhDecodeEntry &e = first[(c.bits << spare) | j];
        if (e.value != MH_INVALID) broken = true;
        e = MhDecodeEntry{static_cast<int16_t>(value), c.length};
      }
      return;
    }
    const int rest = c.length - MH_FIRST_BITS;
    MhDecodeEntry &head = first[c.bits >> rest];
    if (head.value == MH_INVALID) {
      if (second_count == kMaxSecondTables) {
        broken = true;
        return;
      }
      head = MhDecodeEntry{static_cast<int16_t>(MH_SECOND_LEVEL - second_count), MH_FIRST_BITS};
      ++second_count;
    } else if (head.value > MH_SECOND_LEVEL) {
      broken = true;  // a shorter code is a prefix of this one
      return;
    }
    auto &table = second[MH_SECOND_LEVEL - head.value];
    const int spare = MH_SECOND_BITS - rest;
    const int low = c.bits & ((1 << rest) - 1);
    for (int j = 0; j < (1 << spare); ++j) {
      MhDecodeEntry &e = table[(low << spare) | j];
      if (e.value != MH_INVALID) broken = true;
      e = MhDecodeEntry{static_cast<int16_t>(value), c.length};
    }
  }

  constexpr ColourTables(const MhCodeText *terminating, const MhCodeText *makeup) {
    for (auto &e : first) e = MhDecodeEntry{MH_INVALID, 0};
    for (auto &t : second)
      for (auto &e : t) e = MhDecodeEntry{MH_INVALID, 0};
    for (int i = 0; i < 64; ++i) add(terminating[i].run, terminating[i].bits);
    for (int i = 0; i < 27; ++i) add(makeup[i].run, makeup[i].bits);
    for (const MhCodeText &x : kMhExtendedMakeup) add(x.run, x.bits);
    add(MH_EOL, imaging_mh::kMhEolBits);
  }
};

constexpr ColourTables kWhite(kMhWhiteTerminating, kMhWhiteMakeup);
constexpr ColourTables kBlack(kMhBlackTerminating, kMhBlackMakeup);
static_assert(!kWhite.broken && !kBlack.broken, "the Modified Huffman code list is not a two-level prefix code");

const ColourTables &tables(int colour) { return colour == MH_BLACK ? kBlack : kWhite; }

// The 32-bit window over the code (note 2).
struct BitWindow {
  const uint8_t *code;
  long next_byte;    // next byte to fetch
  long end_byte;     // bytes from here on are never fetched (read as zero)
  uint32_t window = 0;
  int used = 0;      // bits of the window consumed

  uint8_t fetch() {
    const uint8_t b = next_byte < end_byte ? code[next_byte] : 0;
    ++next_byte;
    return b;
  }
  void fill() {
    for (int i = 0; i < 4; ++i) window = (window << 8) | fetch();
  }
  uint32_t peek(int n) const { return (window << used) >> (32 - n); }
  void consume(int n) {
    used += n;
    if (used > 16) {
      window = (window << 8) | fetch();
      window = (window << 8) | fetch();
      used -= 16;
    }
  }
};


// The line decoder of decode_run_bitmap; without kPaintWhite white runs are only skipped, for a
// destination that is white where the line goes (note 4).
template <bool kPaintWhite>
int decode_line(const uint8_t *code, long bit_position, long bit_count, uint32_t *destination,
                int destination_bit_offset, int32_t *pixels) {
  if (code == nullptr || destination == nullptr || pixels == nullptr || bit_position < 0 || bit_count < 0 ||
      destination_bit_offset < 0 || *pixels < 0)
    return -1;
  const long total = *pixels;
  // Pixel positions are whole numbers: a line that would end past the largest one is refused.
  if (static_cast<long long>(destination_bit_offset) + total > INT32_MAX) return -1;
  BitWindow in{code, bit_position / 8, (bit_position + bit_count + 7) / 8};
  in.fill();
  in.consume(static_cast<int>(bit_position % 8));
  long bits = 0;  // bits used so far
  long done = 0;  // pixels decoded so far
  int colour = MH_WHITE;
  long paint_at = destination_bit_offset;
  long run = 0;

  const ColourTables *table = &kWhite;
  while (done < total) {
    MhDecodeEntry e = table->first[in.peek(MH_FIRST_BITS)];
    if (e.value <= MH_SECOND_LEVEL) {  // a second-level table the tables were built with
      e = table->second[MH_SECOND_LEVEL - e.value][in.peek(MH_FIRST_BITS + MH_SECOND_BITS) & ((1 << MH_SECOND_BITS) - 1)];
    }
    if (e.value == MH_INVALID) return -1;
    bits += e.length;
    if (bits > bit_count) return -1;
    in.consume(e.length);
    if (e.value == MH_EOL) continue;
    run += e.value;
    if (done + run > total) return -1;  // more pixels than the line holds
    if (e.value >= 64) continue;        // make-up code: the run goes on
    if (kPaintWhite || colour == MH_BLACK) paint_word_span(destination, paint_at, paint_at + run, colour == MH_BLACK);
    paint_at += run;
    done += run;
    run = 0;
    colour ^= 1;
    table = colour == MH_BLACK ? &kBlack : &kWhite;
  }
  return static_cast<int>(bits);
}

}  // namespace

extern "C" {

MhCode mh_code_for(int colour, int length) {
  if (colour != MH_WHITE && colour != MH_BLACK) return MhCode{0, 0};
  const MhCodeText *terminating = colour == MH_BLACK ? kMhBlackTerminating : kMhWhiteTerminating;
  const MhCodeText *makeup = colour == MH_BLACK ? kMhBlackMakeup : kMhWhiteMakeup;
  const char *bits = nullptr;
  if (length >= 0 && length < 64) bits = terminating[length].bits;
  else if (length < 64 || length % 64 != 0 || length > MH_MAX_MAKEUP) bits = "";
  else if (length <= 1728) bits = makeup[length / 64 - 1].bits;
  else bits = kMhExtendedMakeup[(length - 1792) / 64].bits;
  return code_of(bits);
}

const MhDecodeEntry *mh_decode_first(int colour) { return tables(colour).first.data(); }

const MhDecodeEntry *mh_decode_second(int colour, int table) {
  const ColourTables &t = tables(colour);
  if (table < 0 || table >= t.second_count) return nullptr;
  return t.second[table].data();
}

int mh_decode_second_count(int colour) { return tables(colour).second_count; }

int decode_run_bitmap(const uint8_t *code, long bit_position, long bit_count, uint32_t *destination,
                      int destination_bit_offset, int32_t *pixels) {
  return decode_line<true>(code, bit_position, bit_count, destination, destination_bit_offset, pixels);
}

int decode_run_bitmap_on_white(const uint8_t *code, long bit_position, long bit_count, uint32_t *destination,
                               int destination_bit_offset, int32_t *pixels) {
  return decode_line<false>(code, bit_position, bit_count, destination, destination_bit_offset, pixels);
}

}  // extern "C"
