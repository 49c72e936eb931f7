/*
 * ytr_format.h: the facts of the language data file that its writer and its readers share.
 *
 *   YTR_* sizes and offsets, ytr_trigram_hash, ytr_key_compare
 *
 * Header only and free of the engine's types, so that the build-time generator (tools/ytr)
 * includes the very definitions the engine reads with: the bucket of a triple and the order of
 * pair and trigram keys exist once.
 */
#ifndef QUILLORA_ENGINE_LEXICON_YTR_FORMAT_H
#define QUILLORA_ENGINE_LEXICON_YTR_FORMAT_H

#include <stdint.h>

enum {
  YTR_HEADER_BYTES = 24,
  YTR_PAIR_BYTES = 6,
  YTR_TABLE_BYTES = 1792,
  YTR_BITMAP_BYTES = 160,
  YTR_CODES = 1280,
  YTR_SECTION_MAX_WORDS = 32765,
  YTR_TRIGRAM_RECORD = 11,
  YTR_TRIGRAM_BUCKETS = 1024,
  YTR_TRIGRAM_MAX = 32767,
  YTR_OFF_OPTIONS = 16,
  YTR_OFF_FLAG = 17,
  YTR_OFF_TYPE = 18,
  YTR_OFF_CYRILLIC = 20,
  YTR_OFF_GREEK = 21,
  YTR_OFF_PAIRS = 22,
  YTR_VALUE_KEY = 9,      /* a word-value record: the word's folded codes, 0-padded, then its value */
  YTR_VALUE_LOOKED_UP = 8 /* the longest word (in codes) a value is kept and asked for */
};

/* The bucket of a triple: h = (c3 + 256 c2 + c1) mod 65,536; h * h taken as a signed 32-bit
 * value (it wraps for h above 46,340), divided by 2,048 toward zero; the low 10 bits. */
static inline int ytr_trigram_hash(unsigned c1, unsigned c2, unsigned c3) {
  const uint32_t h = (c3 + c2 * 256u + c1) & 0xFFFFu;
  const int32_t p = (int32_t)(h * h);
  return (p / 2048) & 1023;
}

/* Order of pair and trigram keys: the codes as bytes in memory order, each low byte first. */
static inline int ytr_key_compare(const uint16_t *a, const uint16_t *b, int n) {
  for (int i = 0; i < n; ++i) {
    if ((a[i] & 0xFF) != (b[i] & 0xFF)) return (a[i] & 0xFF) < (b[i] & 0xFF) ? -1 : 1;
    if ((a[i] >> 8) != (b[i] >> 8)) return (a[i] >> 8) < (b[i] >> 8) ? -1 : 1;
  }
  return 0;
}

#endif
