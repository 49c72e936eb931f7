/*
 * lex_codes.h: the code tests the lexicon reads from the session's decision tables.
 *
 *   lexc_attr, lexc_is_letter, lexc_is_digit, lexc_is_alnum, lexc_lower, lexc_upper,
 *   lexc_class                       class bits, case maps and code class of a code
 *   lexc_is_closing_punct, lexc_is_opening_punct, lexc_is_opening_mark, lexc_is_closing_mark
 *   lexc_variant_group               the variant group of a code (NULL: none or inactive)
 *   lexc_group_member                member k of a group, with the last member seen
 *   lexc_str_*                       string tests used by the dictionary cells
 *   lexc_number_like, lexc_str_number_like
 *
 * These are the lexicon's own readings of the code tables: the marks and classes its searches
 * use, with the session's language, the dictionary being searched and the allowed codes taken
 * into account as the searches need them. The session's record and decision tables are locked.
 * Codes at or above 1,280 have no class (0) and map to themselves.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_CODES_H
#define QUILLORA_ENGINE_LEXICON_LEX_CODES_H

#include <stdint.h>

#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LEXC_SYMBOL = 0x01,
  LEXC_PUNCT = 0x02,
  LEXC_LOWER = 0x04,
  LEXC_UPPER = 0x08,
  LEXC_CASELESS = 0x10,
  LEXC_DIGIT = 0x20,
  LEXC_CONSONANT = 0x40,
  LEXC_VOWEL = 0x80,
  LEXC_LETTER = 0x1C,
  LEXC_ALNUM = 0x3C
};

int lexc_attr(PpSession *session, unsigned code);
int lexc_is_letter(PpSession *session, unsigned code);
int lexc_is_digit(PpSession *session, unsigned code);
int lexc_is_alnum(PpSession *session, unsigned code);
unsigned lexc_lower(PpSession *session, unsigned code);
unsigned lexc_upper(PpSession *session, unsigned code);
/* The code class: form class word without 0x1000, and without 0x20 outside Latin and Cyrillic. */
int lexc_class(PpSession *session, unsigned code);
int lexc_allowed(PpSession *session, unsigned code);

int lexc_is_closing_punct(PpSession *session, unsigned code);
int lexc_is_opening_punct(PpSession *session, unsigned code);
int lexc_is_opening_mark(unsigned code);
int lexc_is_closing_mark(unsigned code);
int lexc_is_currency(unsigned code);

/* The variant group of code c: the group's words (header, member count, six slots, members),
 * when the code has an active group of non-zero kind; NULL otherwise. */
const uint16_t *lexc_variant_group(PpSession *session, unsigned code);
/* Number of members (non-zero slots naming non-zero members) of a group. */
int lexc_group_count(const uint16_t *group);
/* Member k (counting from 0) of a group; when the group has no member k, *last receives the
 * last member seen (0 when none) and 0 is answered. */
unsigned lexc_group_member(const uint16_t *group, int k, unsigned *last);

int lexc_str_has(const uint16_t *text, unsigned code);
int lexc_str_count(const uint16_t *text, unsigned code);
int lexc_str_all_upper(PpSession *session, const uint16_t *text);
int lexc_str_all_lower(PpSession *session, const uint16_t *text);
int lexc_str_symbols_no_letter(PpSession *session, const uint16_t *text);
int lexc_str_roman(const uint16_t *text);
int lexc_text_vertical_fit(PpSession *session, const uint16_t *text);
int lexc_number_like(PpSession *session, unsigned code);
int lexc_str_number_like(PpSession *session, const uint16_t *text);
/* A symbol: not the reject code, and after stroke resolution neither euro, dollar, letter nor
 * digit. */
int lexc_is_symbol(PpSession *session, unsigned code);

#ifdef __cplusplus
}
#endif

#endif
