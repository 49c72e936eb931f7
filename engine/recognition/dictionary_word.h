/*
 * dictionary_word.h: whether the dictionary holds a reading, for the passes after recognition.
 *
 *   LexiconCalls, word_path_lexicon_install, word_path_lexicon, dictionary_holds_reading
 *
 * The text is asked as the word search asks it (word_path.h: dictionary_core of text_core): its
 * leading and trailing ASCII marks left out, and only when what is left is a word of letters
 * printed as words are. A short word the word values call rare counts as not held.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_DICTIONARY_WORD_H
#define QUILLORA_ENGINE_RECOGNITION_DICTIONARY_WORD_H

#include <stdint.h>

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The dictionary calls of the path search (lex_ready, lex_lookup_word and lex_lookup_small_refused
 * of the language session, segmentation_steps.h). */
typedef struct LexiconCalls {
  int (*ready)(PpSession *session);
  int (*lookup)(PpSession *session, const uint16_t *word, uint8_t *score);
  /* lex_lookup_small_refused; NULL refuses nothing */
  int (*small_refused)(PpSession *session, const uint16_t *word);
  /* lex_lookup_rare_short; NULL calls no word rare */
  int (*rare_short)(PpSession *session, const uint16_t *word);
  /* lex_lookup_unvalued; NULL calls no word unvalued */
  int (*unvalued)(PpSession *session, const uint16_t *word);
  /* lex_lookup_value (how common a word is, higher commoner, 0 unvalued); NULL values no word */
  int (*value)(PpSession *session, const uint16_t *word);
} LexiconCalls;

/* Installs other dictionary calls (a test's); NULL restores the language session's. */
void word_path_lexicon_install(const LexiconCalls *calls);
/* The dictionary calls in use (those installed, else the language session's). */
const LexiconCalls *word_path_lexicon(void);

/* 1 when the dictionary of `lexicon` holds the `length` codes of `text` as a word, 0 when it does
 * not or the text spells no word (no letters, figures or marks among them, too long), -1 without a
 * dictionary ready or after a failed look-up. */
int dictionary_holds_reading(PpSession *lexicon, const uint16_t *text, int length);

#ifdef __cplusplus
}
#endif

#endif
