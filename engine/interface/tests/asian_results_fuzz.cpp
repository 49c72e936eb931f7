// Fuzz target of the reader of the outside Asian library's result records: any bytes taken as
// 52-byte AsianResult records (after four bytes that choose the image's size and the offset of
// the area) are imported into a character store or dropped with a report, never read outside the
// list; every character kept has a box on the image (moved by the offset) and a code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/interface/asian_bridge.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"

namespace {
int quiet(int, int, int) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  engine_set_error_handler(quiet);
  if (size < 4) return 0;
  const int width = 8 * (1 + data[0]), rows = 1 + data[1] * 4, dx = data[2] * 8, dy = data[3];
  data += 4;
  size -= 4;
  const int count = static_cast<int>(size / sizeof(AsianResult));
  std::vector<AsianResult> list(static_cast<size_t>(count));
  if (count > 0) std::memcpy(list.data(), data, sizeof(AsianResult) * static_cast<size_t>(count));
  const MemCallbacks mem = engine_mem_callbacks();
  RecordPool *chars = pool_create(&mem, 32, sizeof(CharResult));
  if (chars == nullptr) return 0;
  if (asian_results_import(list.data(), count, width, rows, dx, dy, chars) == 0) {
    for (int c = pool_first(chars); c != -1; c = pool_next(chars, c)) {
      const auto *r = static_cast<const CharResult *>(pool_record(chars, c));
      if (r->left < dx || r->right > dx + width || r->top < dy || r->bottom > dy + rows || r->left >= r->right ||
          r->top >= r->bottom || r->text[0] == 0 || r->asian_count > ASIAN_ALTERNATIVES)
        std::abort();
    }
  }
  for (const AsianResult &r : list) {
    uint16_t code = 0;
    uint8_t confidence = 0;
    for (int k = -1; k <= VX_FE_ALTERNATIVES + 1; ++k) asian_read_alternative(&r, k, &code, &confidence);
    for (int page : {932, 936, 949, 950}) mbcs_to_unicode(page, r.codes[0]);
  }
  pool_destroy(chars);
  return 0;
}
