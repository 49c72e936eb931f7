/*
 * char_results.h: the page's recognised characters and words.
 *
 *   CharResult, WordRecord       records of the session's character and word stores
 *   CharCallback                 the line recogniser's per-character callback
 *   char_result_add              the callback that appends a character to a character store
 *   char_result_live, word_live  a store index that names a record in use
 *   Accessors by character number (the post-processor and the result readers):
 *     char_result_shape, char_result_text, char_result_box, char_result_text_attr,
 *     char_result_set_text_attr, char_result_value, char_result_line_value,
 *     char_result_nbr_alternatives, char_result_alternative
 *
 * Contracts of the accessors: each takes the engine session and a character number (the index
 * that the layout code stream carries) and answers the character's shape (-1 for a character
 * without a shape), or -1 when the session has no locked character store, the number names no
 * record or an argument is NULL; they report nothing. Text buffers hold CHAR_TEXT_SLOTS codes;
 * a text has at most CHAR_TEXT_SLOTS - 1 codes and is 0-terminated. Boxes come out divided by the
 * session's scale factor, in the order left, top, right, bottom.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_CHAR_RESULTS_H
#define QUILLORA_ENGINE_INTERFACE_CHAR_RESULTS_H

#include <stdint.h>

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CHAR_TEXT_SLOTS = 16,
  CHAR_STORE_GROWTH = 1024,
  WORD_STORE_GROWTH = 1024,
  CHAR_ATTRIBUTE_NEW = 0xAAAA,
  /* flags */
  CHAR_FLAG_TWO_LINE = 0x01,   /* from a piece opened by a member that may belong to two lines */
  CHAR_FLAG_UNDERLINED = 0x02, /* underlined, or marked by the recogniser */
  CHAR_FLAG_INVERSE = 0x04,    /* printed white on black */
  CHAR_FLAG_LIGHT = 0x08,      /* from a zone of print whose hairlines are lost
                                  (zone_hairlines_lost) */
  CHAR_FLAG_LEANS = 0x10,      /* a small blob whose lowest row lies right of its top row, as a
                                  comma's head does (image_ink_leans) */
  ASIAN_ALTERNATIVES = 5
};

/* One recognised character (74 bytes). */
typedef struct CharResult {
  int16_t prev, next;               /* the store's links */
  int16_t left, right, top, bottom; /* page pixels at recognition resolution */
  int16_t gap;                      /* the gap measure before the character */
  int16_t shape;                    /* its shape in the shape base, -1 none */
  uint16_t attribute;               /* CHAR_ATTRIBUTE_NEW, then the post-processor's value */
  uint8_t flags;
  uint8_t spare;
  int16_t word;                     /* its WordRecord (during recognition: its line) */
  int16_t replacement;              /* -1 */
  int16_t next_char;                /* next character of the same word, -1 last */
  uint16_t text[CHAR_TEXT_SLOTS];   /* chosen code string, 0-terminated */
  /* kept by the import of the outside Asian library; 0 otherwise */
  uint8_t asian_count;
  uint8_t asian_confidence[ASIAN_ALTERNATIVES];
  uint16_t asian_codes[ASIAN_ALTERNATIVES];
} CharResult;

/* One word of a recognised line. */
typedef struct WordRecord {
  int16_t prev, next;
  int16_t left, right, top, bottom;
  int16_t line;        /* its TextLine */
  int16_t first_char;
  int16_t next_word;   /* next word of the line, -1 last */
  int16_t char_count;
} WordRecord;

#ifdef __cplusplus
static_assert(sizeof(CharResult) == 74, "a character result is 74 bytes");
static_assert(sizeof(WordRecord) == 20, "a word record is ten 16-bit fields");
#endif

/* The per-character callback of the line recogniser: the cell's box in line-image coordinates
 * (right and bottom exclusive), its shape (-1 none), the gap before it and a flag. A negative
 * answer stops the line. */
typedef int (*CharCallback)(void *context, int left, int top, int right, int bottom, int shape, int gap,
                            int flag);

/* Appends a character to the store `characters` (a RecordPool of CharResult): box, shape and gap
 * as given, attribute CHAR_ATTRIBUTE_NEW, flags CHAR_FLAG_UNDERLINED when flag is not 0, no word,
 * no replacement, no next character, empty text. Answers 0, or -1 when no record can be taken or
 * the store is NULL. */
int char_result_add(void *characters, int left, int top, int right, int bottom, int shape, int gap, int flag);

/* 1 when n names a record in use of the store, else 0 (also for a NULL store). */
int char_result_live(const RecordPool *characters, int n);
int word_live(const RecordPool *words, int n);

int char_result_shape(EngineSession *session, int n);
/* The text with its terminator; -1 also when the text is empty. */
int char_result_text(EngineSession *session, int n, uint16_t *codes);
int char_result_box(EngineSession *session, int n, int16_t *box);
int char_result_text_attr(EngineSession *session, int n, uint16_t *codes, uint16_t *attribute);
/* Stores at most CHAR_TEXT_SLOTS - 1 codes and the attribute; -1 when codes is empty. */
int char_result_set_text_attr(EngineSession *session, int n, const uint16_t *codes, uint16_t attribute);
/* The gap before the character. */
int char_result_value(EngineSession *session, int n, int16_t *value);
/* The word-gap threshold of the character's line; -1 also without a word or line store. */
int char_result_line_value(EngineSession *session, int n, int16_t *value);
/* The number of alternatives: on the outside Asian library's path those it delivered, otherwise
 * those of the character's shape (0 for a character without a shape). */
int char_result_nbr_alternatives(EngineSession *session, int n);
/* Alternative k: its code string (at most CHAR_TEXT_SLOTS - 1 codes, 0-terminated) and its
 * confidence (0 best, 255 none); answers the shape, -1 when there is no such alternative. */
int char_result_alternative(EngineSession *session, int n, int k, uint16_t *codes, uint8_t *confidence);

#ifdef __cplusplus
}
#endif

#endif
