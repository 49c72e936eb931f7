/*
 * ccitt_tables.cpp: the code tables of ITU-T T.4 (terminating, make-up and extended make-up
 * codes of both colours) and the mode codes of T.4/T.6, with the lookup tables built from them.
 *
 *   white_code, black_code, run_lookup, mode_lookup
 *
 * Notes
 *  1. The run codes are kept as text, as the recommendation prints them, in the code list the
 *     engine's shape decoder shares (imaging/mh_code_list.h), and turned into numbers once, when
 *     the tables are first used (function-local statics).
 *  2. A 13-bit lookup table holds, for every 13-bit pattern, the code that the pattern begins
 *     with: every index whose top `length` bits equal the code gets the entry. The longest run
 *     code (black make-up 512..1728) has 13 bits, so one lookup decides every code.
 */
#include "platform/imaging/codecs/ccitt_tables.h"

#include "imaging/mh_code_list.h"

namespace imagefiles {
namespace {

using imaging_mh::MhCodeText;

CcittCode parse(const char *text) {
  const imaging_mh::MhParsedCode c = imaging_mh::mh_parse_code(text);
  return CcittCode{c.bits, c.length};
}

// Index into the encode table: 0..63 terminating, 64 + value / 64 - 1 make-up.
int code_index(int value) { return value < 64 ? value : 63 + value / 64; }
constexpr int kCodeSlots = 64 + 40;

struct Tables {
  CcittCode encode[2][kCodeSlots];
  uint16_t lookup[2][8192];
  ModeEntry modes[128];

  static void enter(uint16_t *table, CcittCode code, uint16_t value) {
    const int shift = 13 - code.length;
    const int first = code.bits << shift;
    for (int i = 0; i < (1 << shift); ++i)
      table[first + i] = static_cast<uint16_t>(code.length << 12 | value);
  }

  Tables() : encode(), lookup(), modes() {
    for (int colour = 0; colour < 2; ++colour) {
      uint16_t *t = lookup[colour];
      for (int i = 0; i < 8192; ++i) t[i] = RUN_INVALID;
      auto add = [&](const MhCodeText &tc) {
        const CcittCode c = parse(tc.bits);
        encode[colour][code_index(tc.run)] = c;
        enter(t, c, static_cast<uint16_t>(tc.run));
      };
      for (const MhCodeText &tc : colour == 0 ? imaging_mh::kMhWhiteTerminating : imaging_mh::kMhBlackTerminating)
        add(tc);
      for (const MhCodeText &tc : colour == 0 ? imaging_mh::kMhWhiteMakeup : imaging_mh::kMhBlackMakeup) add(tc);
      for (const MhCodeText &tc : imaging_mh::kMhExtendedMakeup) add(tc);
      enter(t, kEolCode, RUN_EOL);
      enter(t, CcittCode{0, 12}, RUN_FILL);
    }
    for (ModeEntry &m : modes) m = ModeEntry{MODE_INVALID, 0};
    auto mode = [&](const char *bits, Mode m) {
      const CcittCode c = parse(bits);
      const int shift = 7 - c.length;
      for (int i = 0; i < (1 << shift); ++i)
        modes[(c.bits << shift) + i] = ModeEntry{m, c.length};
    };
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

const Tables &tables() {
  static const Tables t;
  return t;
}

}  // namespace

CcittCode white_code(int value) { return tables().encode[0][code_index(value)]; }
CcittCode black_code(int value) { return tables().encode[1][code_index(value)]; }
const uint16_t *run_lookup(int colour) { return tables().lookup[colour != 0 ? 1 : 0]; }
const ModeEntry *mode_lookup() { return tables().modes; }

}  // namespace imagefiles
