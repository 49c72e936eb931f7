/*
 * lex_lookup.h: the word lookup that word segmentation asks of a language session.
 *
 *   lex_ready          whether the session's dictionary may be used
 *   lex_lookup_word    how many leading codes of a word the dictionary confirms, with a score
 *   lex_lookup_small_refused  whether a word read small is one the dictionary holds only capitalised
 *   lex_lookup_match, lex_lookup_match_possessive, lex_lookup_match_elision,
 *   lex_lookup_match_marking, lex_lookup_compound     the matchers by dictionary type
 *   lex_lookup_variant, lex_leading_nonalnum, lex_end_alnum, lex_tail_nonalnum,
 *   lex_possessive_tail_length, lex_is_roman_ones, lex_match_score
 *
 * Contracts:
 *   - lex_ready: 0 without host services; 1 when the dictionary may be used; another positive
 *     value (the address of the session handle) when the dictionary is not to be trusted
 *     (PPF_FALLBACK_LEXICON).
 *   - lex_lookup_word sets *score to 255 first; answers -1 without host services, else the count
 *     of leading codes confirmed (0 when nothing is, or the dictionary is not trusted); the score
 *     (0 best .. 255) belongs to a full match. A string of punctuation only answers its length.
 *   - Each call locks and unlocks the session's record and tables and changes nothing.
 *   - Strings longer than 1,023 codes are looked up without the compound rule.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_LOOKUP_H
#define QUILLORA_ENGINE_LEXICON_LEX_LOOKUP_H

#include <stdint.h>

#include "engine/lexicon/lex_dictionary.h"
#include "engine/lexicon/ytr_format.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LEX_LOOKUP_ROOM = 1024 };

int lex_ready(PpSession *session);
int lex_lookup_word(PpSession *session, const uint16_t *word, uint8_t *score);
/* 1 when the dictionary holds the word (its letters as read, after leading marks and before
 * trailing ones) only with a capital, and the word starts with a small letter whose capital
 * differs from it (the dictionary search's word-end check refuses it there): "barbour" for a
 * listed "Barbour". 0 otherwise, also when the letters lead to no word end; -1 without host
 * services. */
int lex_lookup_small_refused(PpSession *session, const uint16_t *word);

/* Word values (how common a word is; higher is commoner). lex_value_record: the value of a key of
 * YTR_VALUE_KEY folded codes, 0-padded, in one dictionary's table (binary search over its records
 * by the key's bytes), 0 when the table lacks it. lex_lookup_value: the largest value of the word
 * in the session's tables, its letters after leading marks and before trailing ones folded to
 * small letters; 0 when no table holds it, for words of more than YTR_VALUE_LOOKED_UP letters or
 * with other codes among them, and without tables; -1 without host services. */
int lex_value_record(const WordDictionary *dictionary, const uint16_t *key);
int lex_lookup_value(PpSession *session, const uint16_t *word);
/* lex_lookup_rare_short: 1 when the session's dictionaries carry word values and the word, its
 * letters after leading marks and before trailing ones, is of at most LEX_RARE_SHORT_LETTERS
 * letters that no table values (the pronoun I aside); 0 otherwise, also without tables; -1 without
 * host services. Such short words are mostly letters, abbreviations and names ("m", "fl", "wt",
 * "sod") that a misread word of small print comes out as. */
enum { LEX_RARE_SHORT_LETTERS = 3 };
int lex_lookup_rare_short(PpSession *session, const uint16_t *word);
/* lex_lookup_unvalued: as lex_lookup_rare_short for words of up to YTR_VALUE_LOOKED_UP letters: 1
 * when the session's dictionaries carry word values and no table values the word (the pronoun I
 * aside); 0 otherwise, also without tables and for longer words; -1 without host services. */
int lex_lookup_unvalued(PpSession *session, const uint16_t *word);

/* The matchers: codes t, section (NULL: t starts a new word), node, in/out count. Answer the
 * largest count reached, or -1 when no variant of the first code led anywhere. marks: one entry
 * per position of `base` + 1 (marking matcher only). */
int lex_lookup_match(PpSession *session, const uint16_t *t, const DictSection *section, int node, int *count);
int lex_lookup_match_possessive(PpSession *session, const uint16_t *t, const DictSection *section, int node,
                                int *count);
int lex_lookup_match_elision(PpSession *session, const uint16_t *t, const DictSection *section, int node,
                             int *count);
int lex_lookup_match_marking(PpSession *session, const uint16_t *base, const uint16_t *t,
                             const DictSection *section, int node, int *count, uint16_t *marks);
int lex_lookup_compound(PpSession *session, const uint16_t *t, int *count);

unsigned lex_lookup_variant(PpSession *session, unsigned code, int j);
int lex_leading_nonalnum(PpSession *session, const uint16_t *t);
int lex_end_alnum(PpSession *session, const uint16_t *t);
int lex_tail_nonalnum(PpSession *session, const uint16_t *t);
int lex_possessive_tail_length(PpSession *session, const uint16_t *t);
int lex_is_roman_ones(const uint16_t *s, int i, int r);
int lex_match_score(PpSession *session, int start, int end);

#ifdef __cplusplus
}
#endif

#endif
