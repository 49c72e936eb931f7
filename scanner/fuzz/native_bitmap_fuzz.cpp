/*
 * native_bitmap_fuzz.cpp: the check of a whole-page bitmap handed over by the source manager.
 * Every accepted header must describe rows that lie inside the block.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scanner/twainsrc_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  twainsrc::NativeBitmapInfo info{};
  if (twainsrc::native_bitmap_check(data, size, &info)) {
    size_t end = info.header_bytes + info.stride * static_cast<size_t>(info.height);
    if (end > size) std::abort();
    uint8_t sum = 0;
    for (size_t i = info.header_bytes; i < end; i += 97) sum = static_cast<uint8_t>(sum ^ data[i]);
    volatile uint8_t keep = sum;
    (void)keep;
  }
  return 0;
}
