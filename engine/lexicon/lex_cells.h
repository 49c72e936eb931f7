/*
 * lex_cells.h: dictionary cells, the digest of a shape's candidate list that the dictionary
 * search walks, and the line search over a word of a line record.
 *
 *   LexAlternative, LexCell        one alternative (up to 15 codes) and one cell (up to 8)
 *   LEXALT_* flag bits
 *   lexcell_of, lexcell_at         the session's cell of an entry; the line record's copy
 *   lexalt_fill, cand_to_lexcell, shape_to_lexcell, lexcell_trial_length
 *   line_read_lexcells, line_load_lexcells, line_load_lexcells_rejects, line_set_trial_lengths,
 *   lexcell_strip_trailers
 *   lex_search_line, lex_search_dictionary, lex_search_dictionary_call
 *   lex_word_end_check, lex_capital_start_check, lex_node_descend
 *   line_load_best, line_apply_choice_bytes, line_flag_plain, lexcell_alternative_flags
 *   line_clear_joiner_marks, line_reload_last_cells, line_is_initial
 *
 * Contracts:
 *   - A LexCell fits the 1,600 bytes the session's cell table and every LineCell keep for it.
 *   - A candidate text longer than 15 codes is cut to its first 15 codes (the cell keeps the
 *     rest of its list); the search then reads the shape by those codes.
 *   - The search of a word reads cells 0 .. n - 1 of the line record and a sentinel cell n whose
 *     only alternative is empty, n being the record's cell count; n stays below PP_LINE_CELLS.
 *   - lex_search_line answers the hits summed over the loaded dictionaries, 0 for none, or a
 *     negative error of the word store (-1 memory, -2 full is counted as a hit by the walks'
 *     callers); it reports 0xA221 (module 0x1000) for a dictionary index without dictionary.
 *   - The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_CELLS_H
#define QUILLORA_ENGINE_LEXICON_LEX_CELLS_H

#include <stdint.h>

#include "engine/lexicon/lex_dictionary.h"
#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LEX_ALT_CODES = 16, LEX_CELL_ALTERNATIVES = 8 };
/* Position words kept per alternative: geometry indexes 0 .. LEX_POSITION_WORDS - 1. */
enum { LEX_POSITION_WORDS = 8 };

/* Flag word of an alternative. */
enum {
  LEXALT_OPENING = 0x4,
  LEXALT_TRAILING = 0x18,      /* 0x08 closing punctuation; 0x10 used as a word's trailer */
  LEXALT_CLOSING = 0x08,
  LEXALT_TRAILER_USED = 0x10,
  LEXALT_APOSTROPHE = 0x20,
  LEXALT_SLASH = 0x40,
  LEXALT_HYPHEN = 0x80,
  LEXALT_ENDS_HYPHEN = 0x100,  /* two or more codes, the last a hyphen */
  LEXALT_NUMERIC = 0x200,
  LEXALT_SYMBOLS = 0x400,
  LEXALT_ROMAN = 0x800,
  LEXALT_LAST_HYPHEN = 0x1000,
  LEXALT_TRAILING_PUNCT = 0x2000,
  LEXALT_STROKE = 0x4000,
  LEXALT_VERTICAL_FIT = 0x8000,
  LEXALT_CREDITED = 0x10000,
  LEXALT_CREDIT_CLEAR = 0x20000,
  LEXALT_STEM = 0x40000,
  LEXALT_NUMBER_USED = 0x80000,
  LEXALT_NUMBER_USED2 = 0x100000,
  LEXALT_NO_SCRIPT = 0x200000,
  LEXALT_AT = 0x2000000
};

/* Cell flags. */
enum { LEXCELL_HYPHEN_END = 0x1, LEXCELL_SAME_TEXT = 0x2, LEXCELL_SHORT_TRIAL = 0x4 };

typedef struct LexAlternative {
  uint8_t code_count;
  uint16_t spelling_count;
  uint16_t counter;             /* the next spelling to try */
  uint16_t split_mask[2];
  uint16_t codes[LEX_ALT_CODES];   /* recognised */
  uint16_t folded[LEX_ALT_CODES];
  uint16_t script[LEX_ALT_CODES];  /* Greek or Cyrillic form; first word 0 when none */
  uint16_t marked[LEX_ALT_CODES];  /* digits written as 33 */
  uint8_t variant_counts[LEX_ALT_CODES];
  uint8_t first_letter;         /* 255 none */
  uint32_t flags;
  uint8_t case_byte;
} LexAlternative;

typedef struct LexCell {
  uint16_t trial_pos;
  uint16_t count;
  uint8_t trial[8];
  uint8_t trial_len;
  uint8_t trial2[8];
  uint8_t trial2_len;
  LexAlternative alt[LEX_CELL_ALTERNATIVES];
  uint32_t flags;
  uint16_t klass;
  /* Per alternative and geometry index: the alternative's classes and cell marks when it stands
   * alone in a cell (set once per run by cell_flag_alternatives). */
  uint32_t position[LEX_CELL_ALTERNATIVES][LEX_POSITION_WORDS];
} LexCell;

#ifdef __cplusplus
static_assert(sizeof(LexCell) <= PP_LEXCELL_BYTES, "a LexCell fits its 1,600 bytes");
#endif

/* Search flags of lex_search_line. */
enum {
  LEXS_TRIAL_MASK = 0x0007,
  LEXS_COMPOUND = 0x0080,
  LEXS_JOIN_NEXT = 0x0100,
  LEXS_LINK_WALK = 0x0200,
  LEXS_LOADED = 0x0400,
  LEXS_MASK_WALK = 0x0800,
  LEXS_PLAIN_FIRST = 0x1000,
  LEXS_FLUSH = 0x2000,
  LEXS_TRIAL_LIMIT = 0x4000,
  LEXS_NO_LINE_JOIN = 0x8000
};

/* Hit flags of the searched word. */
enum { LEXH_COMPOUND = 0x02, LEXH_JOINED = 0x08, LEXH_NUMBER = 0x10, LEXH_WORD = 0x20 };

/* The session's cell of entry id e (NULL outside the table or before a run built it). */
LexCell *lexcell_of(PpSession *session, int entry);
/* The line record's copy in cell k (the sentinel cell n included). */
LexCell *lexcell_at(LineRecord *record, int k);
/* The alternative at the cell's current trial position (NULL when the trial list is empty). */
LexAlternative *lexcell_current(LexCell *cell);
int lexcell_current_index(const LexCell *cell);

void lexalt_fill(PpSession *session, LexCell *cell, LexAlternative *alternative, const uint16_t *text);
void cand_to_lexcell(PpSession *session, CandidateList *list, LexCell *cell);
void shape_to_lexcell(PpSession *session, CandidateList *list, LexCell *cell);
int lexcell_trial_length(PpSession *session, CandidateList *list);

int line_read_lexcells(PpSession *session, LineRecord *record, int first, int flags);
int line_load_lexcells(PpSession *session, LineRecord *record, int first);
int line_load_lexcells_rejects(PpSession *session, LineRecord *record, int first);
void line_set_trial_lengths(PpSession *session, LineRecord *record, int first, int flags);
void lexcell_strip_trailers(PpSession *session, LexCell *cell);
int line_is_initial(PpSession *session, LineRecord *record);
void line_clear_joiner_marks(PpSession *session, LineRecord *record);
void line_reload_last_cells(PpSession *session, LineRecord *record);

int lex_search_line(PpSession *session, LineEntry *entry, LineRecord *record, int first, int flags, int credit,
                    int limit);
int lex_search_dictionary(PpSession *session, LineEntry *entry, LineRecord *record, int first, int flags, int credit,
                          int limit);
int lex_search_dictionary_call(PpSession *session, LineEntry *entry, LineRecord *record, int first, int flags,
                               int credit, int limit);
int lex_word_end_check(PpSession *session, LineRecord *record, const DictSection *section);
/* Whether a word that the dictionary holds only with a capital may start with code x, y being the
 * code whose section the word is in: 1 for a non-letter, a capital, a letter shaped as its capital
 * (c o s u v w x z) or one whose capital twin is allowed on the page; 0 for another small letter. */
int lex_capital_start_check(PpSession *session, unsigned x, unsigned y);
int lex_node_descend(PpSession *session, const DictSection *section, int node, const uint16_t *codes);

int line_load_best(PpSession *session, LineRecord *record);
void line_apply_choice_bytes(PpSession *session, int value, LineRecord *record, const uint8_t *choice, int count,
                             int *out_flag);
void line_flag_plain(LineEntry *entry, LineRecord *record);
uint32_t lexcell_alternative_flags(const LineCell *cell, int alternative);

#ifdef __cplusplus
}
#endif

#endif
