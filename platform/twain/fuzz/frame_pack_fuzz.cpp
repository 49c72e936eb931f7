/*
 * frame_pack_fuzz.cpp: what the source manager makes of a device's frame: any parameters and
 * any bytes become packed rows and a whole-page bitmap whose header describes exactly its block.
 * The first 16 bytes give format, depth, pixels per line, bytes per line and lines.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/twain/dsm_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 16) return 0;
  twain::ScanFrame frame;
  frame.format = static_cast<twain::ScanFormat>(data[0] % 2);
  static const int32_t kDepths[3] = {1, 8, 16};
  frame.depth = kDepths[data[1] % 3];
  int32_t ppl, bpl, lines;
  std::memcpy(&ppl, data + 4, 4);
  std::memcpy(&bpl, data + 8, 4);
  std::memcpy(&lines, data + 12, 4);
  frame.pixels_per_line = ppl % 4096;
  frame.bytes_per_line = bpl % 16384;
  frame.lines = lines % 4096;
  std::vector<uint8_t> bytes(data + 16, data + size);
  twain::PackedFrame packed;
  twain::pack_frame_rows(bytes, frame, packed);
  if (packed.rows.size() != static_cast<size_t>(packed.row_bytes) * static_cast<size_t>(packed.height)) std::abort();
  if (packed.width > 0) {
    GlobalMem h = twain::make_native_bitmap(packed, 300);
    if (h != nullptr) {
      const uint8_t *p = static_cast<const uint8_t *>(global_lock(h));
      uint32_t height;
      std::memcpy(&height, p + 8, 4);
      if (static_cast<int32_t>(height) != packed.height) std::abort();
      global_unlock(h);
      global_free(h);
    }
  }
  return 0;
}
