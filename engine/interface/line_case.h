/*
 * line_case.h: the case of letters alike in both cases, decided from the line's heights.
 *
 *   line_case_by_height   rewrites c o s u v w x z and their capitals in a final code stream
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

#ifdef __cplusplus
}
#endif

#endif
