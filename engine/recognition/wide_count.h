/*
 * wide_count.h: bit counts by lane of 512-bit vectors.
 *
 *   QUILLORA_WIDE_TARGET, wide_vectors, wide_count_instruction
 *   wide_byte_counts, wide_bytes_by_epi32, wide_count_epi32, wide_count_epi64
 *
 * The classifier's mask walk and shape distances run on 512-bit vectors. Some processors that
 * have them (the foundation and byte-word sets) count a vector's bits themselves, others do not;
 * both run the same code, compiled for the foundation and byte-word sets, with the count chosen
 * by a template argument: true takes the processor's own count (vpopcntd / vpopcntq, written as
 * instructions, since the code around it is not compiled for that set and must not use it
 * elsewhere), false counts each byte by looking up its two halves in a 16-entry table and adds
 * the bytes of a lane. Both give the same counts; callers pick by wide_count_instruction().
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_WIDE_COUNT_H
#define QUILLORA_ENGINE_RECOGNITION_WIDE_COUNT_H

#include <immintrin.h>

#define QUILLORA_WIDE_TARGET __attribute__((target("avx512f,avx512bw")))

// Whether the processor has the 512-bit vectors these counts run on.
inline bool wide_vectors() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"); }

// Whether it also counts their bits itself.
inline bool wide_count_instruction() { return wide_vectors() && __builtin_cpu_supports("avx512vpopcntdq"); }

// The bit count of every byte of x (0 to 8 each).
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i wide_byte_counts(__m512i x) {
  const __m512i table = _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
  const __m512i low = _mm512_set1_epi8(0x0F);
  const __m512i lo = _mm512_and_si512(x, low);
  const __m512i hi = _mm512_and_si512(_mm512_srli_epi16(x, 4), low);
  return _mm512_add_epi8(_mm512_shuffle_epi8(table, lo), _mm512_shuffle_epi8(table, hi));
}

// The sum of the four bytes of every 32-bit lane of b (bytes of at most 127).
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i wide_bytes_by_epi32(__m512i b) {
  return _mm512_madd_epi16(_mm512_maddubs_epi16(b, _mm512_set1_epi8(1)), _mm512_set1_epi16(1));
}

template <bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i wide_count_epi32(__m512i x) {
  if constexpr (kInstruction) {
    __m512i r;
    asm("vpopcntd %1, %0" : "=v"(r) : "v"(x));
    return r;
  } else {
    return wide_bytes_by_epi32(wide_byte_counts(x));
  }
}

template <bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i wide_count_epi64(__m512i x) {
  if constexpr (kInstruction) {
    __m512i r;
    asm("vpopcntq %1, %0" : "=v"(r) : "v"(x));
    return r;
  } else {
    return _mm512_sad_epu8(wide_byte_counts(x), _mm512_setzero_si512());
  }
}

#endif
