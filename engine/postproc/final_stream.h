/*
 * final_stream.h: the page's final code stream, written from the layout stream at the end of a
 * run.
 *
 *   pp_emit_text         the final stream in the session's encoding -> line count, or -1
 *   pp_emit_indexed      characters stay indexes into the result tables, whose texts are rewritten
 *   pp_emit_inline       characters become their codes; every tag gets a count prefix
 *   pp_emit_copy         the layout stream handed on unchanged (a page without shapes)
 *   pp_unify_char_text   one character's text with its variant codes replaced
 *   ustr_unify_variants  the variant codes of a string replaced by the characters they stand for
 *   pp_stream_length     word 0 of the locked layout stream
 *
 * The output goes into the block whose handle command 5 gave, resized through the host table's
 * result-block services; the input is the layout stream of command 4. Output words:
 *   indexed: characters (indexes) not deleted (attribute 0x40), the run toggles 0x8005 (attribute
 *     0x10) and 0x8004 (attribute 0x20) that the characters open and close, 0x81FE after a
 *     character with attribute 0x100 unless a space or line end follows, layout tags as they
 *     stand (0x8010 and tags from 0xAFFF dropped, 0x800C dropped for Cyrillic);
 *     word 1 = W1 + 4 x lines + 4.
 *   inline: the codes of every character's text, 0x81FE after a character with attribute 0x100,
 *     a tag d as 0xF001 d, a payload item as 0xF000|n d and its n words; word 1 = the output's
 *     capacity in words.
 * Contracts: the encoders answer -1 after reporting 0xA704 (the output cannot be sized: also a
 * stream of more than 65,535 words) or 0xA705 (a character cannot be read); the output is then
 * not a final stream. The block grows while the stream is written, so no page overruns it. A
 * payload item cut by the end of the layout stream is left out.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_FINAL_STREAM_H
#define QUILLORA_ENGINE_POSTPROC_FINAL_STREAM_H

#include <stdint.h>

#include "engine/interface/pp_binding.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int pp_emit_text(PpSession *session, int line_count);
int pp_emit_indexed(PpHostTable *table, PpSession *session, int line_count);
int pp_emit_inline(PpHostTable *table, PpSession *session, int line_count);
int pp_emit_copy(PpSession *session);
int pp_unify_char_text(PpSession *session, int character);
/* destination has room for the source with its terminator; changed (optional) receives a copy
 * of the result when a code was replaced, else an empty string. */
void ustr_unify_variants(PpSession *session, const uint16_t *source, uint16_t *destination, uint16_t *changed);
/* The character code that leaves the engine for code c. */
uint16_t pp_unify_code(uint16_t c);
int pp_stream_length(PpSession *session);

#ifdef __cplusplus
}
#endif

#endif
