/*
 * ccitt_tables.h: private code tables of the facsimile row codecs (ITU-T T.4 and T.6).
 *
 *   CcittCode              one code: its bits (right-aligned) and its length
 *   white_code, black_code the code of a terminating (0..63) or make-up (64..2560, multiples of
 *                          64) run value
 *   run_lookup             13-bit lookup tables of the run codes of one colour
 *   mode_lookup            7-bit lookup table of the two-dimensional mode codes
 *
 * Run lookup entries: value in the low 12 bits, code length in the high 4 bits. Values:
 *   0..2560       run value of the code
 *   RUN_EOL       the end-of-line code 000000000001 (length 12)
 *   RUN_FILL      twelve 0 bits (length 12)
 *   RUN_INVALID   no code starts with these bits (length 0)
 */
#ifndef QUILLORA_PLATFORM_IMAGING_CODECS_CCITT_TABLES_H
#define QUILLORA_PLATFORM_IMAGING_CODECS_CCITT_TABLES_H

#include <cstdint>

namespace imagefiles {

struct CcittCode {
  uint16_t bits;
  uint8_t length;
};

enum : uint16_t { RUN_FILL = 4093, RUN_EOL = 4094, RUN_INVALID = 4095 };

enum Mode : uint8_t {
  MODE_INVALID = 0,
  MODE_PASS,
  MODE_HORIZONTAL,
  MODE_V0,
  MODE_VR1,
  MODE_VR2,
  MODE_VR3,
  MODE_VL1,
  MODE_VL2,
  MODE_VL3
};

struct ModeEntry {
  uint8_t mode;
  uint8_t length;
};

// Code of a run value of one colour: 0..63 terminating, 64..2560 (multiple of 64) make-up.
CcittCode white_code(int value);
CcittCode black_code(int value);

// 8192-entry table for the next 13 bits; colour 0 white, 1 black.
const uint16_t *run_lookup(int colour);
// 128-entry table for the next 7 bits.
const ModeEntry *mode_lookup();

inline int run_entry_value(uint16_t entry) { return entry & 0x0FFF; }
inline int run_entry_length(uint16_t entry) { return entry >> 12; }

// Codes of the two-dimensional modes.
constexpr CcittCode kPassCode{0x1, 4};        // 0001
constexpr CcittCode kHorizontalCode{0x1, 3};  // 001
// Vertical codes by offset a1 - b1 + 3 (VL3 .. VR3).
constexpr CcittCode kVerticalCodes[7] = {
    {0x02, 7}, {0x02, 6}, {0x2, 3}, {0x1, 1}, {0x3, 3}, {0x03, 6}, {0x03, 7}};
constexpr CcittCode kEolCode{0x001, 12};

}  // namespace imagefiles

#endif
