/*
 * pp_run.h: the run of a session over one page (command 3) and the walk of a code stream.
 *
 *   pp_run           body of command 3 -> 0 success, -1 failure, -2 cancelled
 *   pp_emit_copy     the layout stream copied unchanged into the output block -> 0 or -1
 *   pp_stream_step   one item of a code stream
 *   pp_run_release   frees every run block a session still holds (used when it is destroyed)
 *
 * Code stream: word 0 = the number of words after the two header words, word 1 a second header
 * word, then the items. A word below 0x8000 is a character (an index into the page's result
 * tables); a word with bit 15 set is a tag; tags 0x9FFF to 0xAFFE carry (tag & 0xFF) payload words.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_RUN_H
#define QUILLORA_ENGINE_POSTPROC_PP_RUN_H

#include <stdint.h>

#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int pp_run(PpSession *session);
int pp_emit_copy(PpSession *session);
void pp_run_release(PpSession *session);

/* The code at *position; moves *position by the item's length (words) in the direction given
 * (1 forward, -1 backward, 0 not at all) unless peek is set; stores the length in *length when
 * length is not NULL. Every item has length 1 except tags 0x9FFF to 0xAFFE: (tag & 0xFF) + 1. */
uint16_t pp_stream_step(const uint16_t **position, int direction, int peek, int *length);

#ifdef __cplusplus
}
#endif

#endif
