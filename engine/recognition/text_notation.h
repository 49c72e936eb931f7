/*
 * text_notation.h: the text notation of reference shapes.
 *
 *   notation_parse    a record's text (at most 4 bytes) -> a 0-terminated 16-bit code string
 *   notation_format   a code string -> the shortest text that parses back to it
 *
 * A text is read left to right; each element gives one code:
 *   - a plain character 33..126 gives its own code;
 *   - "\" + 1 character, "^" + 2, "`" + 2 and "/" + 2 name a code by its form (accented Latin
 *     letters, the engine's internal codes, Cyrillic and Greek letters);
 *   - "/tn", "/ai", "/ll" and "/nn" give two codes each (964 951, 945 953, 955 955, 957 957);
 *   - the whole texts "<<" and ">>" give 171 and 187.
 * A lead character followed by fewer characters than its form needs stands for itself ("/o" is
 * 47 111, a lone "\" is 92); a full form that names no code makes the text invalid, as does any
 * byte outside 33..126. The text ends at its fourth byte, at a 0 byte or at a space.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_TEXT_NOTATION_H
#define QUILLORA_ENGINE_RECOGNITION_TEXT_NOTATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  NOTATION_TEXT_BYTES = 4,   /* the text field of a record */
  NOTATION_MAX_CODES = 3     /* codes a reference shape's string holds (before its terminator) */
};

/* Parses up to `size` bytes of `text` (at most NOTATION_TEXT_BYTES are looked at) into `codes`,
 * which has room for `room` codes including the terminator. Answers the number of codes, or -1
 * when the text is invalid or its codes do not fit. An empty text gives the empty string. */
int notation_parse(const char *text, int size, uint16_t *codes, int room);

/* Writes the text of a 0-terminated code string into `text` (room for `room` bytes including a
 * terminating 0). Answers the text's length, or -1 when the string cannot be written within
 * NOTATION_TEXT_BYTES bytes and NOTATION_MAX_CODES codes or does not parse back to itself. */
int notation_format(const uint16_t *codes, char *text, int room);

#ifdef __cplusplus
}
#endif

#endif
