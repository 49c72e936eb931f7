/*
 * tick_count.cpp: get_tick_count over CLOCK_MONOTONIC.
 */
#include "platform/win32/tick_count.h"

#include <time.h>

// The sum is made in 64 bits and then cut to 32, so the count wraps modulo 2^32.
extern "C" uint32_t get_tick_count(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}
