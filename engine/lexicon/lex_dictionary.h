/*
 * lex_dictionary.h: a session's language dictionaries in memory, and the lexicon's part of the
 * session.
 *
 *   DictSection          the automaton of the words that begin with one code
 *   WordDictionary       one loaded language: table, sections, type, options, fold functions,
 *                        word values and trigram table
 *   TrigramEntry         one trigram record
 *   LexState             the lexicon's block of a session: seven dictionary slots, the cipher,
 *                        the option word, the search state
 *   lex_state            the state of a session (NULL when none was made)
 *   lex_state_make, lex_state_free
 *   lex_current          the dictionary being searched (NULL when none is loaded there)
 *   lex_section_of       the section of a code in the dictionary being searched
 *   lex_node_*           reading node words
 *
 * Node words: code in bits 0-10, child count 1-7 in bits 11-13 (0: a 0-ended child list follows),
 * end mark in bits 14-15 (0 none, 2 a word ends, 1 and 3 a word ends subject to the word-end
 * check). A child word is the index of the child's node word in the same section. Every section's
 * words are followed by two zero words (the scratch node and its empty child list), so a child
 * search that meets a damaged child index stops at the bound: indexes at or beyond the bound
 * count as no child.
 *
 * The state block lives as long as the session (pp_language_data_free releases it); it is
 * allocated through the session's module and stays locked, so addresses taken from it stay valid.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_DICTIONARY_H
#define QUILLORA_ENGINE_LEXICON_LEX_DICTIONARY_H

#include <stdint.h>

#include "engine/lexicon/section_cipher.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LEX_CODES = 1280,
  LEX_TABLE_BYTES = 1792,
  LEX_BITMAP_BYTES = 160,
  LEX_HEADER_BYTES = 24,
  LEX_PAIR_BYTES = 6,
  LEX_SLOTS = 7,
  LEX_SECTION_MAX_WORDS = 32765, /* m, the scratch index m and m + 2 stay within 16 bits */
  LEX_TRIGRAM_FILE_RECORD = 11,
  LEX_TRIGRAM_BUCKETS = 1024
};

/* Trailer flags of a language data file. */
enum { LEX_TRAILER_WORD_LIST = 0x02, LEX_TRAILER_WORD_VALUES = 0x20 };

/* Node words. */
enum { LEX_NODE_CODE = 0x07FF, LEX_NODE_COUNT_SHIFT = 11, LEX_NODE_MARK_SHIFT = 14, LEX_MARK_CHECK = 0x4000 };

typedef struct DictSection {
  uint16_t type;           /* dictionary type */
  MemBlock words_handle;
  uint16_t count;          /* m */
  uint16_t mask[2];        /* position masks of the mask walk */
  int16_t cursor;          /* node last entered by a walk */
  uint16_t bound;          /* = m: the scratch node */
  uint16_t scratch[2];     /* recognised code where the word started; the section's code */
  uint16_t second_header;
  uint16_t *words;         /* m words and two zero words, while locked */
} DictSection;

typedef struct TrigramEntry {
  uint16_t code[3];
  uint8_t score;
  uint32_t mask;
} TrigramEntry;

struct LexAlternative;
typedef void (*LexFoldFn)(PpSession *session, uint16_t *out, const struct LexAlternative *alternative);

typedef struct WordDictionary {
  uint8_t table[LEX_TABLE_BYTES];
  MemBlock section_handles[LEX_CODES];
  DictSection *sections[LEX_CODES];
  uint16_t type;
  int32_t cyrillic_option;
  int32_t greek_option;
  uint16_t flag;
  LexFoldFn fold_primary;
  LexFoldFn fold_alternative;
  LexFoldFn fold_saved;
  /* word values */
  uint32_t value_records;
  MemBlock values_handle;
  uint16_t *values;
  /* trigram table */
  int32_t trigram_count;   /* e; 0: no table */
  uint16_t trigram_buckets;
  MemBlock trigram_entries_handle;
  MemBlock trigram_arrays_handle;
  TrigramEntry *trigram_entries; /* while locked */
  uint16_t *bucket_sizes;
  uint16_t *bucket_starts;
} WordDictionary;

typedef struct LexState {
  WordDictionary slots[LEX_SLOTS];
  SectionCipher cipher;
  uint16_t option_word;      /* dictionary option bits (0x01 .. 0x10) */
  int32_t value_dictionaries; /* dictionaries with a word-value section */
  int32_t no_language_data;   /* the "nop" file was opened */
  int32_t current;            /* the dictionary being searched */
  int32_t locked;             /* lex_lock_all nesting */
  int32_t trigrams_locked;
  /* search state */
  uint16_t break_latch;
  uint16_t restart_depth;
  uint32_t walk_steps;  /* steps taken by the walk under way (lex_walk.h) */
  /* the word of the line record being searched: the cell count when the word was loaded, the
   * hit flags, the caller's credit and statistics switch, the value of the last reading applied,
   * and per cell the choice byte of a reading, the word-end mark (bit 0: a dictionary word may
   * end after the cell), the search mark (cells left out of a word's core) and the variant
   * number of the reading's alternative */
  int16_t end_copy;
  uint16_t hit_flags;
  int32_t credit;
  int32_t stats_switch;
  int32_t choice_value;
  uint8_t choice[PP_LINE_CELLS];
  uint32_t word_end[PP_LINE_CELLS];
  uint32_t search_mark[PP_LINE_CELLS];
  uint16_t variant_number[PP_LINE_CELLS];
  /* line readings: the reading products of the last line counted, the scores of the last line
   * text built, and per cell the alternative a reading took (+ 1, 0 none) */
  int32_t reading_letters;
  int32_t reading_digits;
  int32_t text_trigram;
  int32_t text_pair_votes;
  uint8_t taken[PP_LINE_CELLS];
  /* best and worst of the lookup's score range */
  uint8_t score_best, score_worst;
} LexState;

LexState *lex_state(PpSession *session);
/* Makes the state of a session whose record is locked; answers it or NULL (memory). */
LexState *lex_state_make(PpSession *session);
/* Frees every dictionary, word list and the state itself. */
void lex_state_free(PpSession *session);

/* The dictionary being searched, NULL when its slot holds nothing. */
WordDictionary *lex_current(PpSession *session);
/* The section of code x in the dictionary being searched (NULL: none). */
DictSection *lex_section_of(PpSession *session, unsigned x);

static inline unsigned lex_node_code(uint16_t w) { return w & LEX_NODE_CODE; }
static inline unsigned lex_node_mark(uint16_t w) { return w >> LEX_NODE_MARK_SHIFT; }
static inline int lex_node_is_end(uint16_t w) { return (w >> LEX_NODE_MARK_SHIFT) != 0; }

/* The node word at index n of a section (0 when n is outside the section and its two spare
 * words). */
uint16_t lex_node_word(const DictSection *s, int n);
/* The child of node n for code x (first in stored order), -1 when none; x = 0 answers n. */
int lex_child(const DictSection *s, int n, unsigned x);

#ifdef __cplusplus
}
#endif

#endif
