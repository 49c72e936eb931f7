/*
 * word_lists.h: the pair and trigram tables of the language data file, and the context scores
 * computed from them.
 *
 *   wordlist_load_section      the trigram section of the slot being loaded
 *   wordlists_lock, wordlists_unlock, wordlists_free
 *   trigram_hash, trigram_lookup
 *   pair_rule, pair_table_score, triple_rule, trigram_score, word_ngram_score
 *   cells_pair_plausible, cells_triple_plausible, line_vote_entry_pairs
 *
 * Contracts:
 *   - Scores run 0 .. 510; 0 means not found (a miss is counted) or no table. A found entry
 *     scores at least 1.
 *   - Lookups fold each code to its small letter when that is allowed on the page.
 *   - The trigram section is read from the current position of the file: entry count e
 *     (1 .. 32,767), record size (11), bucket count (1,024), e records of 11 bytes, bucket sizes,
 *     bucket starts. A section with another record size or bucket count, or a bucket that names
 *     entries beyond e, is refused (-1): the lookup never indexes outside the tables.
 *   - Trigram scores run only while session flag PPF_TRIGRAMS_LOCKED is set (wordlists_lock).
 *   - The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_LEXICON_WORD_LISTS_H
#define QUILLORA_ENGINE_LEXICON_WORD_LISTS_H

#include <stdint.h>

#include "engine/lexicon/lex_dictionary.h"
#include "engine/postproc/pp_lines.h"

#ifdef __cplusplus
extern "C" {
#endif

int wordlist_load_section(PpSession *session, int file);
void wordlists_lock(PpSession *session);
void wordlists_unlock(PpSession *session);
void wordlists_free(PpSession *session);

int trigram_hash(unsigned c1, unsigned c2, unsigned c3);
/* The entry of the folded key in the current slot's table; NULL when absent or no table. */
const TrigramEntry *trigram_lookup(PpSession *session, const uint16_t key[3]);

int pair_rule(PpSession *session, unsigned x, unsigned y);
int pair_table_score(PpSession *session, const uint16_t pair[2], int *misses);
int triple_rule(PpSession *session, unsigned x, unsigned y, unsigned z);
/* triple: the codes at p, p + 1, p + 2 of a 0-terminated text (codes past the terminator read
 * as 0); last: 1 for the last triple of a text. */
int trigram_score(PpSession *session, const uint16_t *triple, int *misses, int last);
int word_ngram_score(PpSession *session, LineRecord *record);
int cells_pair_plausible(PpSession *session, LineRecord *record, int a, int b);
int cells_triple_plausible(PpSession *session, LineRecord *record, int a, int b, int c);
void line_vote_entry_pairs(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
