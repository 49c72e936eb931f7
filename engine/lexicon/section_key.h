/*
 * section_key.h: the default key and start block of the section cipher.
 *
 *   LEX_SECTION_KEY_DEFAULT, LEX_SECTION_START_DEFAULT   8 bytes each
 *
 * The dictionary sections of a language data file are enciphered with these eight-byte values;
 * the generator of the files (tools/ytr) and the engine's reader include this one header, so
 * the two always agree. The values are settings with these defaults rather than secrets: the
 * engine's reader takes them from the lexicon settings (lex_settings.h), which a host may change
 * for files made with other values. Changing the defaults here regenerates every file.
 */
#ifndef QUILLORA_ENGINE_LEXICON_SECTION_KEY_H
#define QUILLORA_ENGINE_LEXICON_SECTION_KEY_H

#define LEX_SECTION_KEY_DEFAULT {'q', 'u', 'i', 'l', 'l', 'o', 'r', 'a'}
#define LEX_SECTION_START_DEFAULT {'l', 'e', 'x', 'i', 'c', 'o', 'n', '0'}

#endif
