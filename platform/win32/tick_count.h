/*
 * tick_count.h: milliseconds since an unspecified start, from the monotonic clock.
 *
 *   get_tick_count   the count as an unsigned 32-bit number; it wraps after about 49.7 days,
 *                    so callers compare two counts by their difference
 */
#ifndef QUILLORA_PLATFORM_WIN32_TICK_COUNT_H
#define QUILLORA_PLATFORM_WIN32_TICK_COUNT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t get_tick_count(void);

#ifdef __cplusplus
}
#endif

#endif
