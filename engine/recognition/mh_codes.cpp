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
 *  2. The decoder keeps a 64-bit window of the code: it is filled from the first eight bytes and
 *     refilled four bytes at a time once more than 32 of its bits have been used (one load while
 *     four permitted bytes remain, else byte by byte). Bytes past the permitted bit count are read
 *     as zero and never fetched, so a line that needs them fails on the bit count instead of
 *     reading outside the code.
 *  3. Each run is painted as soon as its terminating code is read: its first and last words
 *     through a mask, whole words between. A shape's line is some hundreds of short runs, and
 *     collecting them to hand to a general painter, which checked them all again, took as long
 *     as decoding them (a language's tens of thousands of shapes are decoded at every start).
 *     A line may hold any number of empty runs; only the pixel count and the bit count bound
 *     the work.
 *  4. A destination known to be white where the line goes (the recognition data's shapes are
 *     decoded into cleared rows) needs only its black runs painted: decode_run_bitmap_on_white
 *     skips the white ones, about half of a shape's runs.
 *  5. Most runs of a shape's line are short, so a white run and the black run after it usually
 *     take 12 bits or fewer together: one look-up in a pair table decodes both, and the loop goes
 *     round half as often. The pair is taken only when both runs lie within the line (its black
 *     run is never empty, so the line goes on past its white run) and both codes within the bit
 *     count; at the line's end, at make-up and end-of-line codes and where the bits run out, codes
 *     are read one at a time, so the answers are those of the one-at-a-time decoder.
 */
#include "engine/recognition/mh_codes.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstring>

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

// The pair table (note 5): the next kPairBits bits as a white terminating code followed by a
// black terminating code, when both fit; length 0 where they do not.
constexpr int kPairBits = 12;

struct PairEntry {
  uint8_t white = 0, pixels = 0;  // the white run, both runs
  uint8_t length = 0;             // bits of both codes; 0: decode one code at a time
};

struct PairTable {
  std::array<PairEntry, 1 << kPairBits> entries{};
  bool empty_black = false;  // a pair ends with an empty black run
  constexpr PairTable() {
    for (int i = 0; i < (1 << kPairBits); ++i) {
      const MhDecodeEntry w = kWhite.first[i >> (kPairBits - MH_FIRST_BITS)];
      if (w.value < 0 || w.value >= 64) continue;
      const int rest = (i << w.length) & ((1 << kPairBits) - 1);  // the bits after the white code
      const MhDecodeEntry b = kBlack.first[rest >> (kPairBits - MH_FIRST_BITS)];
      if (b.value < 0 || b.value >= 64 || w.length + b.length > kPairBits) continue;
      if (b.value == 0) empty_black = true;
      entries[i] = PairEntry{static_cast<uint8_t>(w.value), static_cast<uint8_t>(w.value + b.value),
                             static_cast<uint8_t>(w.length + b.length)};
    }
  }
};

constexpr PairTable kPairs;
// The black run of a pair is never empty (its code is too long to share the look-up), so a pair
// that fits the pixels left always leaves the line going on past its white run.
static_assert(!kPairs.empty_black, "a pair of the pair table ends with an empty black run");

// The 64-bit window over the code (note 2).
struct BitWindow {
  const uint8_t *code;
  long next_byte;    // next byte to fetch
  long end_byte;     // bytes from here on are never fetched (read as zero)
  uint64_t window = 0;
  int used = 0;      // bits of the window consumed

  uint8_t fetch() {
    const uint8_t b = next_byte < end_byte ? code[next_byte] : 0;
    ++next_byte;
    return b;
  }
  void fill() {
    for (int i = 0; i < 8; ++i) window = (window << 8) | fetch();
  }
  uint32_t peek(int n) const { return static_cast<uint32_t>((window << used) >> (64 - n)); }
  void consume(int n) {
    used += n;
    if (used > 32) {
      if (end_byte - next_byte >= 4) {
        uint32_t next;
        std::memcpy(&next, code + next_byte, 4);
        window = (window << 32) | __builtin_bswap32(next);
        next_byte += 4;
      } else {
        for (int i = 0; i < 4; ++i) window = (window << 8) | fetch();
      }
      used -= 32;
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
  long bits_left = bit_count;  // bits the line may still use
  long left = total;           // pixels still to decode
  long paint_at = destination_bit_offset;

  while (left > 0) {
    // At the start of a white run: pairs of a white and a black run while they fit (note 5).
    for (;;) {
      const PairEntry p = kPairs.entries[in.peek(kPairBits)];
      if (p.length == 0 || p.pixels > left || p.length > bits_left) break;
      bits_left -= p.length;
      in.consume(p.length);
      if (kPaintWhite) paint_word_span(destination, paint_at, paint_at + p.white, false);
      paint_word_span(destination, paint_at + p.white, paint_at + p.pixels, true);
      paint_at += p.pixels;
      left -= p.pixels;
    }
    if (left == 0) break;
    // A white run and the black run after it a code at a time; the line may end after the white.
    for (int colour = MH_WHITE; colour <= MH_BLACK && left > 0; ++colour) {
      const ColourTables &table = colour == MH_BLACK ? kBlack : kWhite;
      long run = 0;
      for (;;) {
        MhDecodeEntry e = table.first[in.peek(MH_FIRST_BITS)];
        if (e.value <= MH_SECOND_LEVEL) {  // a second-level table the tables were built with
          e = table.second[MH_SECOND_LEVEL - e.value][in.peek(MH_FIRST_BITS + MH_SECOND_BITS) & ((1 << MH_SECOND_BITS) - 1)];
        }
        if (e.value == MH_INVALID || e.length > bits_left) return -1;
        bits_left -= e.length;
        in.consume(e.length);
        if (e.value == MH_EOL) continue;
        run += e.value;
        if (run > left) return -1;  // more pixels than the line holds
        if (e.value < 64) break;    // a terminating code ends the run; make-up codes go on
      }
      if (kPaintWhite || colour == MH_BLACK) paint_word_span(destination, paint_at, paint_at + run, colour == MH_BLACK);
      paint_at += run;
      left -= run;
    }
  }
  return static_cast<int>(bit_count - bits_left);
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
