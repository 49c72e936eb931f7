/*
 * mh_codes.cpp: the Modified Huffman code list and its decoding tables, and the line decoder.
 *
 *   mh_code_for, mh_decode_first, mh_decode_second, mh_decode_second_count, decode_run_bitmap
 *
 * Notes
 *  1. The code list is written once, as bit strings; the decoding tables are built from it when
 *     the program is compiled, and the build fails when two codes collide (the list must be a
 *     prefix code) or a code does not fit the two table levels.
 *  2. The decoder keeps a 32-bit window of the code: it is filled from the first four bytes and
 *     refilled two bytes at a time once more than 16 of its bits have been used. Bytes past the
 *     permitted bit count are read as zero and never fetched, so a line that needs them fails on
 *     the bit count instead of reading outside the code.
 *  3. Runs are collected in a small array and painted whenever it fills (always after a black
 *     run, so that the next batch starts white again as the painter expects). A line may hold any
 *     number of empty runs; only the pixel count and the bit count bound the work.
 */
#include "engine/recognition/mh_codes.h"

#include <array>
#include <cstddef>

#include "imaging/word_rows.h"

namespace {

struct CodeText {
  int run;
  const char *bits;
};

// Terminating codes 0..63, white.
constexpr CodeText kWhiteTerminating[] = {
    {0, "00110101"},  {1, "000111"},    {2, "0111"},      {3, "1000"},      {4, "1011"},
    {5, "1100"},      {6, "1110"},      {7, "1111"},      {8, "10011"},     {9, "10100"},
    {10, "00111"},    {11, "01000"},    {12, "001000"},   {13, "000011"},   {14, "110100"},
    {15, "110101"},   {16, "101010"},   {17, "101011"},   {18, "0100111"},  {19, "0001100"},
    {20, "0001000"},  {21, "0010111"},  {22, "0000011"},  {23, "0000100"},  {24, "0101000"},
    {25, "0101011"},  {26, "0010011"},  {27, "0100100"},  {28, "0011000"},  {29, "00000010"},
    {30, "00000011"}, {31, "00011010"}, {32, "00011011"}, {33, "00010010"}, {34, "00010011"},
    {35, "00010100"}, {36, "00010101"}, {37, "00010110"}, {38, "00010111"}, {39, "00101000"},
    {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"}, {44, "00101101"},
    {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"},
    {55, "01011000"}, {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"},
    {60, "01001011"}, {61, "00110010"}, {62, "00110011"}, {63, "00110100"},
};

// Terminating codes 0..63, black.
constexpr CodeText kBlackTerminating[] = {
    {0, "0000110111"},    {1, "010"},           {2, "11"},            {3, "10"},
    {4, "011"},           {5, "0011"},          {6, "0010"},          {7, "00011"},
    {8, "000101"},        {9, "000100"},        {10, "0000100"},      {11, "0000101"},
    {12, "0000111"},      {13, "00000100"},     {14, "00000111"},     {15, "000011000"},
    {16, "0000010111"},   {17, "0000011000"},   {18, "0000001000"},   {19, "00001100111"},
    {20, "00001101000"},  {21, "00001101100"},  {22, "00000110111"},  {23, "00000101000"},
    {24, "00000010111"},  {25, "00000011000"},  {26, "000011001010"}, {27, "000011001011"},
    {28, "000011001100"}, {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"},
    {32, "000001101010"}, {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"},
    {36, "000011010100"}, {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"},
    {40, "000001101100"}, {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"},
    {44, "000001010100"}, {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"},
    {48, "000001100100"}, {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"},
    {52, "000000100100"}, {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"},
    {56, "000000101000"}, {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"},
    {60, "000000101100"}, {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
};

// Make-up codes 64..1728, white.
constexpr CodeText kWhiteMakeup[] = {
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"},
};

// Make-up codes 64..1728, black.
constexpr CodeText kBlackMakeup[] = {
    {64, "0000001111"},      {128, "000011001000"},   {192, "000011001001"},
    {256, "000001011011"},   {320, "000000110011"},   {384, "000000110100"},
    {448, "000000110101"},   {512, "0000001101100"},  {576, "0000001101101"},
    {640, "0000001001010"},  {704, "0000001001011"},  {768, "0000001001100"},
    {832, "0000001001101"},  {896, "0000001110010"},  {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Extended make-up codes 1792..2560, the same for both colours.
constexpr CodeText kExtendedMakeup[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

constexpr const char *kEol = "000000000001";

constexpr int kMaxSecondTables = 32;

constexpr MhCode code_of(const char *bits) {
  int value = 0, length = 0;
  for (const char *p = bits; *p != '\0'; ++p, ++length) value = (value << 1) | (*p == '1' ? 1 : 0);
  return MhCode{static_cast<uint16_t>(value), static_cast<uint8_t>(length)};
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

  constexpr ColourTables(const CodeText *terminating, const CodeText *makeup) {
    for (auto &e : first) e = MhDecodeEntry{MH_INVALID, 0};
    for (auto &t : second)
      for (auto &e : t) e = MhDecodeEntry{MH_INVALID, 0};
    for (int i = 0; i < 64; ++i) add(terminating[i].run, terminating[i].bits);
    for (int i = 0; i < 27; ++i) add(makeup[i].run, makeup[i].bits);
    for (const CodeText &x : kExtendedMakeup) add(x.run, x.bits);
    add(MH_EOL, kEol);
  }
};

constexpr bool runs_in_order(const CodeText *list, int count, int first, int step) {
  for (int i = 0; i < count; ++i)
    if (list[i].run != first + i * step) return false;
  return true;
}

static_assert(runs_in_order(kWhiteTerminating, 64, 0, 1) && runs_in_order(kBlackTerminating, 64, 0, 1));
static_assert(runs_in_order(kWhiteMakeup, 27, 64, 64) && runs_in_order(kBlackMakeup, 27, 64, 64));
static_assert(runs_in_order(kExtendedMakeup, 13, 1792, 64));

constexpr ColourTables kWhite(kWhiteTerminating, kWhiteMakeup);
constexpr ColourTables kBlack(kBlackTerminating, kBlackMakeup);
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

}  // namespace

extern "C" {

MhCode mh_code_for(int colour, int length) {
  if (colour != MH_WHITE && colour != MH_BLACK) return MhCode{0, 0};
  const CodeText *terminating = colour == MH_BLACK ? kBlackTerminating : kWhiteTerminating;
  const CodeText *makeup = colour == MH_BLACK ? kBlackMakeup : kWhiteMakeup;
  const char *bits = nullptr;
  if (length >= 0 && length < 64) bits = terminating[length].bits;
  else if (length < 64 || length % 64 != 0 || length > MH_MAX_MAKEUP) bits = "";
  else if (length <= 1728) bits = makeup[length / 64 - 1].bits;
  else bits = kExtendedMakeup[(length - 1792) / 64].bits;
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
  if (code == nullptr || destination == nullptr || pixels == nullptr || bit_position < 0 || bit_count < 0 ||
      destination_bit_offset < 0 || *pixels < 0)
    return -1;
  const long total = *pixels;
  BitWindow in{code, bit_position / 8, (bit_position + bit_count + 7) / 8};
  in.fill();
  in.consume(static_cast<int>(bit_position % 8));
  long bits = 0;           // bits used so far
  long done = 0;           // pixels decoded so far
  int colour = MH_WHITE;
  int32_t batch[64];
  int batch_count = 0;
  long paint_at = destination_bit_offset;
  long run = 0;

  while (done < total) {
    MhDecodeEntry e = tables(colour).first[in.peek(MH_FIRST_BITS)];
    if (e.value <= MH_SECOND_LEVEL) {
      const MhDecodeEntry *second = mh_decode_second(colour, MH_SECOND_LEVEL - e.value);
      e = second[(in.peek(MH_FIRST_BITS + MH_SECOND_BITS)) & ((1 << MH_SECOND_BITS) - 1)];
    }
    if (e.value == MH_INVALID) return -1;
    bits += e.length;
    if (bits > bit_count) return -1;
    in.consume(e.length);
    if (e.value == MH_EOL) continue;
    run += e.value;
    if (done + run > total) return -1;  // more pixels than the line holds
    if (e.value >= 64) continue;        // make-up code: the run goes on
    batch[batch_count++] = static_cast<int32_t>(run);
    done += run;
    run = 0;
    colour ^= 1;
    if (batch_count == 64) {  // a full batch always ends with a black run (note 3)
      const int end = runs_to_row(destination, static_cast<int>(paint_at), batch, batch_count);
      if (end < 0) return -1;
      paint_at = end;
      batch_count = 0;
    }
  }
  if (batch_count > 0 && runs_to_row(destination, static_cast<int>(paint_at), batch, batch_count) < 0) return -1;
  return static_cast<int>(bits);
}

}  // extern "C"
