/*
 * ccitt_tables.cpp: the code tables of ITU-T T.4 (terminating, make-up and extended make-up
 * codes of both colours) and the mode codes of T.4/T.6, with the lookup tables built from them.
 *
 *   white_code, black_code, run_lookup, mode_lookup
 *
 * Notes
 *  1. The codes are kept as text, as the recommendation prints them, and turned into numbers
 *     once, when the tables are first used (function-local statics).
 *  2. A 13-bit lookup table holds, for every 13-bit pattern, the code that the pattern begins
 *     with: every index whose top `length` bits equal the code gets the entry. The longest run
 *     code (black make-up 512..1728) has 13 bits, so one lookup decides every code.
 */
#include "app/foundation/imagefiles/ccitt_tables.h"

namespace imagefiles {
namespace {

// Leading zeros belong to a code, so the string carries both its digits and its length: "0111"
// (white 2) and "00111" (white 10) are both 7 as numbers.
struct TextCode {
  int value;
  const char *bits;
};

// The order of the rows is free, because each one is filed by its value. The values must be 0 to
// 63 or multiples of 64, which is what code_index can map.
const TextCode kWhite[] = {
    {0, "00110101"},   {1, "000111"},     {2, "0111"},       {3, "1000"},       {4, "1011"},
    {5, "1100"},       {6, "1110"},       {7, "1111"},       {8, "10011"},      {9, "10100"},
    {10, "00111"},     {11, "01000"},     {12, "001000"},    {13, "000011"},    {14, "110100"},
    {15, "110101"},    {16, "101010"},    {17, "101011"},    {18, "0100111"},   {19, "0001100"},
    {20, "0001000"},   {21, "0010111"},   {22, "0000011"},   {23, "0000100"},   {24, "0101000"},
    {25, "0101011"},   {26, "0010011"},   {27, "0100100"},   {28, "0011000"},   {29, "00000010"},
    {30, "00000011"},  {31, "00011010"},  {32, "00011011"},  {33, "00010010"},  {34, "00010011"},
    {35, "00010100"},  {36, "00010101"},  {37, "00010110"},  {38, "00010111"},  {39, "00101000"},
    {40, "00101001"},  {41, "00101010"},  {42, "00101011"},  {43, "00101100"},  {44, "00101101"},
    {45, "00000100"},  {46, "00000101"},  {47, "00001010"},  {48, "00001011"},  {49, "01010010"},
    {50, "01010011"},  {51, "01010100"},  {52, "01010101"},  {53, "00100100"},  {54, "00100101"},
    {55, "01011000"},  {56, "01011001"},  {57, "01011010"},  {58, "01011011"},  {59, "01001010"},
    {60, "01001011"},  {61, "00110010"},  {62, "00110011"},  {63, "00110100"},
    {64, "11011"},     {128, "10010"},    {192, "010111"},   {256, "0110111"},  {320, "00110110"},
    {384, "00110111"}, {448, "01100100"}, {512, "01100101"}, {576, "01101000"}, {640, "01100111"},
    {704, "011001100"},  {768, "011001101"},  {832, "011010010"},  {896, "011010011"},
    {960, "011010100"},  {1024, "011010101"}, {1088, "011010110"}, {1152, "011010111"},
    {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"}, {1408, "011011011"},
    {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};

// Lengths run from 2 to 13 bits. Thirteen is also the index width of the run lookup, so a longer
// code would give a negative shift in enter.
const TextCode kBlack[] = {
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
    {64, "0000001111"},     {128, "000011001000"},  {192, "000011001001"},
    {256, "000001011011"},  {320, "000000110011"},  {384, "000000110100"},
    {448, "000000110101"},  {512, "0000001101100"}, {576, "0000001101101"},
    {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"},
    {1024, "0000001110100"}, {1088, "0000001110101"}, {1152, "0000001110110"},
    {1216, "0000001110111"}, {1280, "0000001010010"}, {1344, "0000001010011"},
    {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};

// Make-up codes 1792..2560, the same for both colours.
const TextCode kExtended[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},
    {1984, "000000010010"}, {2048, "000000010011"}, {2112, "000000010100"},
    {2176, "000000010101"}, {2240, "000000010110"}, {2304, "000000010111"},
    {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// Shifts in one digit at a time and counts the digits: "0111" passes through 0, 1, 3 and 7 and
// ends as bits 7, length 4. The code is right-aligned, and at most 16 digits fit.
CcittCode parse(const char *text) {
  CcittCode c{0, 0};
  for (const char *p = text; *p != '\0'; ++p) {
    c.bits = static_cast<uint16_t>(c.bits << 1 | (*p == '1' ? 1 : 0));
    ++c.length;
  }
  return c;
}

// Index into the encode table: 0..63 terminating, 64 + value / 64 - 1 make-up.
int code_index(int value) { return value < 64 ? value : 63 + value / 64; }
// The largest value, 2560, is make-up number 2560 / 64 = 40 and lands in slot 63 + 40 = 103, the
// last one.
constexpr int kCodeSlots = 64 + 40;

// Holds both directions, value to code for encoding and bit pattern to value for decoding. Both
// are built from the same text rows, so they cannot disagree. Index 0 is white and 1 is black
// throughout.
struct Tables {
  CcittCode encode[2][kCodeSlots];
  uint16_t lookup[2][8192];
  ModeEntry modes[128];

  // Packs the length into the top 4 bits and the value into the low 12, so a value must stay below
  // 4096; 2560 does. White 2, "0111", has shift 9 and fills indexes 3584 to 4095 with 4 << 12 | 2
  // = 0x4002.
  static void enter(uint16_t *table, CcittCode code, uint16_t value) {
    const int shift = 13 - code.length;
    const int first = code.bits << shift;
    for (int i = 0; i < (1 << shift); ++i)
      table[first + i] = static_cast<uint16_t>(code.length << 12 | value);
  }

  Tables() : encode(), lookup(), modes() {
    for (int colour = 0; colour < 2; ++colour) {
      uint16_t *t = lookup[colour];
      // Must come before any code is entered: patterns that no code covers keep this mark.
      for (int i = 0; i < 8192; ++i) t[i] = RUN_INVALID;
      // No run code is the beginning of another of the same colour, so the index ranges never
      // overlap and the order of the calls does not matter.
      auto add = [&](const TextCode &tc) {
        const CcittCode c = parse(tc.bits);
        encode[colour][code_index(tc.value)] = c;
        enter(t, c, static_cast<uint16_t>(tc.value));
      };
      if (colour == 0)
        for (const TextCode &tc : kWhite) add(tc);
      else
        for (const TextCode &tc : kBlack) add(tc);
      // Entered for both colours, so a decoder finds every run code of a colour in that colour's
      // one table.
      for (const TextCode &tc : kExtended) add(tc);
      enter(t, kEolCode, RUN_EOL);
      // Twelve zeros take indexes 0 and 1. No run code in the tables starts with more than seven
      // zeros, so no run entry is overwritten.
      enter(t, CcittCode{0, 12}, RUN_FILL);
    }
    for (ModeEntry &m : modes) m = ModeEntry{MODE_INVALID, 0};
    // Fills by prefix as enter does, but over 7 bits, the length of the longest mode codes. "001"
    // has shift 4 and takes indexes 16 to 31, each with length 3.
    auto mode = [&](const char *bits, Mode m) {
      const CcittCode c = parse(bits);
      const int shift = 7 - c.length;
      for (int i = 0; i < (1 << shift); ++i)
        modes[(c.bits << shift) + i] = ModeEntry{m, c.length};
    };
    // Together the nine codes cover 126 of the 128 patterns. Indexes 0 and 1, which begin with six
    // zeros, stay MODE_INVALID with length 0.
    mode("0001", MODE_PASS);
    mode("001", MODE_HORIZONTAL);
    mode("1", MODE_V0);
    mode("011", MODE_VR1);
    mode("000011", MODE_VR2);
    mode("0000011", MODE_VR3);
    mode("010", MODE_VL1);
    mode("000010", MODE_VL2);
    mode("0000010", MODE_VL3);
  }
};

// The language runs the constructor once even when first calls coincide, and the tables are
// constant afterwards. Pointers into them stay valid while the program runs.
const Tables &tables() {
  static const Tables t;
  return t;
}

}  // namespace

// The value must be 0 to 63 or a multiple of 64 up to 2560. Any other run takes several codes: 100
// is make-up 64 followed by terminating 36.
CcittCode white_code(int value) { return tables().encode[0][code_index(value)]; }
// Takes the same values as white_code, since both tables share the slot layout.
CcittCode black_code(int value) { return tables().encode[1][code_index(value)]; }
// The 8192 entries are indexed by the next 13 bits of the data, first bit highest. An entry's top
// 4 bits tell how many of those bits the code used, the low 12 its value or mark.
const uint16_t *run_lookup(int colour) { return tables().lookup[colour != 0 ? 1 : 0]; }
// Indexed by the next 7 bits, first bit highest; the entry's length tells how many of them belong
// to the mode code.
const ModeEntry *mode_lookup() { return tables().modes; }

}  // namespace imagefiles
