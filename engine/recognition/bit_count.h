/*
 * bit_count.h: the number of set bits in a word, counted inline.
 *
 *   bit_count32
 *
 * The library is built for the plain x86-64 instruction set, where __builtin_popcount becomes a
 * call into the compiler's support library. The hot per-row and per-word counts use this
 * branch-free count instead: a dozen instructions without a call.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_BIT_COUNT_H
#define QUILLORA_ENGINE_RECOGNITION_BIT_COUNT_H

#include <cstdint>

inline int bit_count32(uint32_t w) {
  w = w - ((w >> 1) & 0x55555555u);
  w = (w & 0x33333333u) + ((w >> 2) & 0x33333333u);
  w = (w + (w >> 4)) & 0x0F0F0F0Fu;
  return static_cast<int>((w * 0x01010101u) >> 24);
}

#endif
