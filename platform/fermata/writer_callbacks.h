/*
 * writer_callbacks.h: the services a portable output writer receives when it is opened.
 *
 * The layout RTF writer, the Unicode text writer and the RTF writer for CJK and right-to-left text
 * call no operating-system function: the output driver hands them file access, memory and the
 * engine's per-character readers as the callbacks below, in this order: open (called once with
 * 0, 0), close, read (never called), write, seek (origin 2 only), tell, alloc, free, read_one,
 * read_coordinates. Handles are opaque to the writers.
 *
 *   WriterOpenFn         (int, int) -> output handle, null on failure
 *   WriterCloseFn        (handle) -> 0 or -1
 *   WriterReadFn         (handle, buffer, count) -> bytes read
 *   WriterWriteFn        (handle, bytes, count) -> bytes taken
 *   WriterSeekFn         (handle, offset, origin 0 start / 1 current / 2 end) -> 0 or -1
 *   WriterTellFn         (handle) -> position in bytes, -1 on failure
 *   WriterAllocFn        (size) -> zeroed memory or null
 *   WriterFreeFn         (address)
 *   WriterReadOneFn      (user value, character index, codes[16]) -> shape number or -1; fills a
 *                        0-terminated string of at most 15 codes
 *   WriterReadCoordsFn   (user value, character index, box[4]) -> shape number or -1; fills
 *                        left, top, right, bottom in page pixels
 *   writer_unicode_of    the Unicode character a writer of Unicode text gives a code of the
 *                        engine: the bullet sign's code 0x95 (the bullet byte of the Windows code
 *                        pages, which the code tables map to the code of the same value, as
 *                        Unicode has no bullet below 1,280) becomes U+2022; any other code stands
 */
#ifndef QUILLORA_PLATFORM_FERMATA_WRITER_CALLBACKS_H
#define QUILLORA_PLATFORM_FERMATA_WRITER_CALLBACKS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { WRITER_CODE_BULLET = 0x95, WRITER_UNICODE_BULLET = 0x2022 };

static inline uint32_t writer_unicode_of(uint32_t code) {
  return code == WRITER_CODE_BULLET ? (uint32_t)WRITER_UNICODE_BULLET : code;
}

typedef void *(*WriterOpenFn)(int mode, int flags);
typedef int (*WriterCloseFn)(void *handle);
typedef long (*WriterReadFn)(void *handle, void *buffer, long count);
typedef long (*WriterWriteFn)(void *handle, const void *bytes, long count);
typedef int (*WriterSeekFn)(void *handle, long offset, int origin);
typedef long (*WriterTellFn)(void *handle);
typedef void *(*WriterAllocFn)(size_t size);
typedef void (*WriterFreeFn)(void *address);
typedef int (*WriterReadOneFn)(int32_t user_value, int index, uint16_t *codes);
typedef int (*WriterReadCoordsFn)(int32_t user_value, int index, int16_t *box);

#ifdef __cplusplus
}
#endif

#endif
