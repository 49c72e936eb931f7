/*
 * char_codes.h: the Unicode codes beyond ASCII that the post-processor's rules name, so that a
 * rule reads "kCyrSmallYeru" where it would read 1099 (ASCII codes are written as character
 * literals). Private to engine/postproc.
 *
 *   Code page signs:            kBullet
 *   Latin-1 and Latin Extended: kLeftGuillemet, kRightGuillemet, kDegreeSign, kCapitalIAcute, kSmallACircumflex, kSmallIAcute,
 *                               kSmallIDiaeresis, kSmallOAcute, kSmallDotlessI, kSmallTCaron
 *   Greek:                      kGreekCapitalIota, kGreekCapitalOmicron, kGreekSmallIotaTonos,
 *                               kGreekSmallPi
 *   Cyrillic:                   kCyrSmallA, kCyrSmallBe, kCyrSmallVe, kCyrSmallIe,
 *                               kCyrCapitalSoftSign, kCyrSmallYeru, kCyrSmallSoftSign
 *
 * kSmallDotlessI is the Unicode letter (U+0131); CODE_DOTLESS_I of ustr.h is the engine's own code
 * for a stroke read without its dot, a different code.
 *
 * kBullet is the code of the bullet sign. Unicode has none for it below 1,280, so the engine uses
 * the code of the byte 0x95, which is the bullet in every code page the code tables serve (the
 * tables map the bytes 0x80 to 0x9F to the codes of the same values).
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CHAR_CODES_H
#define QUILLORA_ENGINE_POSTPROC_CHAR_CODES_H

#include <stdint.h>

namespace charcodes {

constexpr uint16_t kBullet = 0x0095;
constexpr uint16_t kLeftGuillemet = 0x00AB;
constexpr uint16_t kDegreeSign = 0x00B0;
constexpr uint16_t kRightGuillemet = 0x00BB;
constexpr uint16_t kCapitalIAcute = 0x00CD;
constexpr uint16_t kSmallACircumflex = 0x00E2;
constexpr uint16_t kSmallIAcute = 0x00ED;
constexpr uint16_t kSmallIDiaeresis = 0x00EF;
constexpr uint16_t kSmallOAcute = 0x00F3;
constexpr uint16_t kSmallDotlessI = 0x0131;
constexpr uint16_t kSmallTCaron = 0x0165;

constexpr uint16_t kGreekCapitalIota = 0x0399;
constexpr uint16_t kGreekCapitalOmicron = 0x039F;
constexpr uint16_t kGreekSmallIotaTonos = 0x03AF;
constexpr uint16_t kGreekSmallPi = 0x03C0;

constexpr uint16_t kCyrSmallA = 0x0430;
constexpr uint16_t kCyrSmallBe = 0x0431;
constexpr uint16_t kCyrSmallVe = 0x0432;
constexpr uint16_t kCyrSmallIe = 0x0435;
constexpr uint16_t kCyrCapitalSoftSign = 0x042C;
constexpr uint16_t kCyrSmallYeru = 0x044B;
constexpr uint16_t kCyrSmallSoftSign = 0x044C;

}  // namespace charcodes

#endif
