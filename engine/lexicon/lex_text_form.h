/*
 * lex_text_form.h: the dictionary text form, a list of word patterns compiled into sections.
 *
 *   lex_compile_text     compiles the named file into the next dictionary slot
 *   textdict_parse_line  one pattern line into its position sets (exposed for tests)
 *
 * Text form: "%%", an option byte (bit 0: option 0x08), an option digit '0'-'7' (bits 0-2:
 * options 0x01, 0x02, 0x04), one unused byte, then one pattern per line (CR or LF ends a line;
 * empty lines are skipped). A position is a character (byte = code 0..255), an escaped character,
 * or a class "[...]" with members, escaped members and at most one range "x-y" (which ends the
 * class); a leading "^" in a class is skipped. The last position also accepts the end of a word.
 *
 * Contracts:
 *   - lex_compile_text answers -1 only when the file cannot be opened (error 0xA900); every other
 *     failure is reported (module 0x1000) and answers 0, keeping the sections stored before it.
 *   - The automaton of one first code is deterministic: a node has at most one child per code.
 *     A section never exceeds 32,765 words; lines that would make it larger are left out with
 *     the warning 0xA90B.
 *   - A line longer than 119 characters ends the compilation with the error 0xA907.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_TEXT_FORM_H
#define QUILLORA_ENGINE_LEXICON_LEX_TEXT_FORM_H

#include <stdint.h>

#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TEXTDICT_LINE_MAX = 119, TEXTDICT_BLOCK = 1024 };

/* A code set of one position: bit (x & 7) of byte x / 8 for code x < 256. */
typedef struct TextDictSet {
  uint8_t bits[32];
} TextDictSet;

/* Parses one line of n bytes into at most `room` position sets (the end mark, code 0, is added
 * to the last). Answers the number of positions (at least 1), or -1 for an invalid first
 * position, -2 for an unterminated or empty class at a later position, -3 for too many
 * positions. */
int textdict_parse_line(const uint8_t *line, int n, TextDictSet *sets, int room);

int lex_compile_text(PpSession *session, const char *name);

#ifdef __cplusplus
}
#endif

#endif
