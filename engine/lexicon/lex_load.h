/*
 * lex_load.h: reading a language data file "<code>.ytr" into a session.
 *
 *   pp_ytr_load           the pair table of the session's own language (session creation)
 *   ytr_pairs_convert     6-byte file entries into host-order entries
 *   lex_load              one dictionary into the next slot (binary or text form)
 *   lex_open_file, lex_is_text_form, lex_load_sections, lex_load_section,
 *   lex_load_word_values, lex_load_word_list      the steps of lex_load
 *   lex_free_all          every section and word-value table; the dictionary count becomes 0
 *   lex_lock_all, lex_unlock_all   bracket a page's line work
 *   lex_option_bits       the session's dictionary option word
 *   lex_no_language_data  1 when the last dictionary loaded came from a "nop" file
 *   lex_current_dictionary_type, lex_has_dictionary_type, lex_first_slot_loaded
 *   cipher_make_tables, cipher_reset, cipher_key_schedule, cipher_encrypt_block,
 *   cipher_decrypt_block, cipher_feedback_decipher   the session's section cipher
 *
 * Contracts:
 *   - File layout (big-endian): 24-byte header (language 0-1, option byte 16, dictionary flag 17,
 *     type 18-19, Cyrillic option 20, Greek option 21, pair count n 22-23), 6n bytes of pairs,
 *     the 1,792-byte table, the 160-byte section bitmap, one section per set bit (m, second
 *     header word, 2m enciphered bytes), then an optional trailer byte (0x20 word values, 0x02
 *     word list; word values first).
 *   - Every count read from the file is checked before it is used: a section of more than
 *     32,765 words, or whose automaton names a child outside the section or never reaches a
 *     node (a cycle), is refused, and the file fails to load like a truncated one. No reader
 *     ever reads outside what it allocated.
 *   - pp_ytr_load reports nothing and answers 0 or -1; lex_load reports warnings of module
 *     0x1000 (0x1000 no file, 0x0100 text form failed, 0x1002-0x100A header and tables
 *     incomplete, 0x100B word list) and answers 0 or -1; a damaged section is reported as the
 *     warning 0x100C (ours) before the load fails.
 *   - The session's record is locked by the caller (session creation or pp_session_add_language).
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_LOAD_H
#define QUILLORA_ENGINE_LEXICON_LEX_LOAD_H

#include <stdint.h>

#include "engine/lexicon/lex_dictionary.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A pair entry in memory. */
typedef struct PairEntry {
  uint16_t first;
  uint16_t second;
  uint8_t value1;
  uint8_t value2;
} PairEntry;

enum { LEX_WARN_DAMAGED_SECTION = 0x100C };

int pp_ytr_load(PpSession *session);
void ytr_pairs_convert(PpSession *session, PairEntry *table, const uint8_t *entries, int n);
int lex_load(PpSession *session, int language, const char *name);
int lex_open_file(PpSession *session, int language, const char *name, char *opened_name, int room);
int lex_is_text_form(PpSession *session, int file);
int lex_load_sections(PpSession *session, int file, const uint8_t *bitmap);
int lex_load_section(PpSession *session, int file, DictSection *section, int type);
int lex_load_word_values(PpSession *session, int file);
int lex_load_word_list(PpSession *session, int file);
void lex_free_all(PpSession *session);
void lex_lock_all(PpSession *session);
void lex_unlock_all(PpSession *session);
uint16_t lex_option_bits(PpSession *session);
int lex_no_language_data(PpSession *session);
/* The type of the dictionary being searched (0 when none is loaded); 1 when some loaded
 * dictionary has the type; 1 when the first slot holds a dictionary. */
int lex_current_dictionary_type(PpSession *session);
int lex_has_dictionary_type(PpSession *session, int type);
int lex_first_slot_loaded(PpSession *session);

/* The three-letter code of a language from the session's language code table into name (room
 * at least 8), followed by ".ytr"; 0, or -1 for a language outside the table. */
int lex_file_name(PpSession *session, int language, char *name, int room);

void cipher_make_tables(PpSession *session);
void cipher_reset(PpSession *session);
void cipher_key_schedule(PpSession *session);
void cipher_encrypt_block(PpSession *session, const uint8_t in[8], uint8_t out[8]);
void cipher_decrypt_block(PpSession *session, const uint8_t in[8], uint8_t out[8]);
void cipher_feedback_decipher(PpSession *session, uint8_t *buffer, int words);

/* Checks a section's words (m words followed by two zero words): every child index lies inside
 * the section and every node is reached from the root without a cycle. 1 sound, 0 damaged. */
int lex_section_sound(const uint16_t *words, int m);
/* The same with its work arrays taken from the module's memory (0 also when memory fails). */
int lex_section_sound_in(PpModule *module, const uint16_t *words, int m);

#ifdef __cplusplus
}
#endif

#endif
