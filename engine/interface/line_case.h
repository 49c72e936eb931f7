/*
 * line_case.h: the case of letters alike in both cases, decided from the line's heights.
 *
 *   line_case_by_height   rewrites c o s u v w x z and their capitals in a final code stream
 *   line_plain_letters    a rare letter inside a word of plain letters takes a plain alternative
 *
 * Contract: chars is the page's character store; stream holds count words of a final code
 * stream (character numbers below 0x8000, tags above). Answers the number of characters changed,
 * or -1 for a null store or stream.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LINE_CASE_H
#define QUILLORA_ENGINE_INTERFACE_LINE_CASE_H

#include <stddef.h>
#include <stdint.h>

#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

int line_case_by_height(RecordPool *chars, const uint16_t *stream, size_t count);

/* Alternatives of a character by its number, as the result reader lyn7_read_alternative gives
 * them: codes (at least 16) and a score (lower is better); 0 when there is one, else -1. */
typedef int (*CharAlternative)(void *context, int n, int k, uint16_t *codes, int *score);
int line_plain_letters(RecordPool *chars, const uint16_t *stream, size_t count, CharAlternative alternative,
                       void *context);

#ifdef __cplusplus
}
#endif

#endif
