/*
 * char_tables.h: look-alike, accent and script tables of the character codes, and the allowed
 * characters of a page.
 *
 *   Tables:           CodePair, pair_lookup, char_table (the fixed tables by number)
 *   Allowed codes:    allowed_prepare, allowed_release, allowed_current, ustr_allowed_work,
 *                     ustr_allowed, ustr_make_allowed
 *   Look-alikes:      accent_base, lookalike_cyrillic_small, lookalike_greek_small
 *   Scripts:          code_in_script, ustr_script, ustr_to_script, ustr_to_latin,
 *                     ustr_unify_script
 *
 * Codes are 16-bit: Unicode values below 1,280 and the engine's internal codes (1 the dotless
 * stroke, 3 to 10 variant forms of Cyrillic letters, 11 the dotless j, 12 the euro sign, 976, 981,
 * 1016, 1017, 1018 variant forms of Greek letters). Code strings are 0-terminated.
 *
 * The allowed tables have one byte per code 0..1279 (non-zero = allowed). The session's table is
 * the current one once allowed_prepare has been called; before that, the current table is the
 * engine session's. A code of 1,280 or more is never allowed.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_CHAR_TABLES_H
#define QUILLORA_ENGINE_RECOGNITION_CHAR_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { CODE_TABLE_SIZE = 1280, CODE_STROKE = 1, CODE_DOTLESS_J_INTERNAL = 11 };

enum Script { SCRIPT_NONE = 0, SCRIPT_LATIN = 1, SCRIPT_GREEK = 2, SCRIPT_CYRILLIC = 3 };

typedef struct CodePair {
  uint16_t first;
  uint16_t second;
} CodePair;

/* The fixed tables, for the engine's other users and for checking. */
enum CharTableId {
  TABLE_LATIN_TO_GREEK,
  TABLE_GREEK_TO_LATIN,
  TABLE_LATIN_TO_CYRILLIC,
  TABLE_CYRILLIC_TO_LATIN,
  TABLE_GREEK_SMALL,        /* (small look-alike, capital), searched by the second code */
  TABLE_CYRILLIC_SMALL,
  TABLE_VARIANTS,           /* (from, to): an allowed "from" makes "to" allowed */
  TABLE_ACCENT_TO_BASE,     /* sorted by the accented code */
  TABLE_EQUIVALENCES,       /* (look-alike, code), sorted by the code */
  TABLE_COUNT
};
const CodePair *char_table(int id, int *count);

/* Halving search of a table sorted by its first codes: answers 1 and the second code in *result,
 * or 0 (and *result 0) when the code is outside the table's range or not found. */
int pair_lookup(int code, const CodePair *table, int count, int *result);

/* Makes `allowed` the current table, applies the variant propagation to it in place, and builds the
 * working copy (which also allows the base letters of allowed accented letters and the codes that
 * allowed look-alikes stand for). Answers 0, or -1 after (0x1A40, 0xC0, 147). */
int allowed_prepare(uint8_t *allowed);
void allowed_release(void);
const uint8_t *allowed_current(void);

/* 1 when every code is allowed in the working copy (an empty string counts), 0 when one is not,
 * -1 after (0x1A40, 0xC0, 96) when a code is 1,280 or more or has bit 15 set. Without a working
 * copy the current table serves. */
int ustr_allowed_work(const uint16_t *codes);
/* 1 when every code is allowed in the current table (an empty string counts), else 0. */
int ustr_allowed(const uint16_t *codes);
/* Replaces in place every code that is not allowed by its first allowed look-alike of the
 * equivalence table; 0 when a code has none (the codes before it stay replaced), else 1. */
int ustr_make_allowed(uint16_t *codes);

int accent_base(int code);                  /* 0 when the code has no base letter */
int lookalike_cyrillic_small(int code);     /* the allowed small look-alike, else the code */
int lookalike_greek_small(int code);

int code_in_script(int code, int script);
int ustr_script(const uint16_t *codes);     /* 0 for an empty or mixed string */
/* Copies into script 2 (Greek) or 3 (Cyrillic) through the Latin look-alike tables; answers 1, or
 * 0 as soon as a code cannot be replaced by an allowed look-alike (destination still ended). */
int ustr_to_script(int script, const uint16_t *source, uint16_t *destination);
int ustr_to_latin(int script, const uint16_t *source, uint16_t *destination);
/* The string's script when it has one; else rewritten into Greek (2) or Cyrillic (3) when every
 * code has an allowed look-alike there; 0 when neither; -1 when no memory. */
int ustr_unify_script(uint16_t *codes);

#ifdef __cplusplus
}
#endif

#endif
