// Fuzz target: device-independent bitmaps handed to the Hebrew add-on (K_GiveBitnmap), which
// must refuse every bitmap whose header, palette or rows do not lie inside the given size.
#include <cstddef>
#include <cstdint>

#include "platform/addons/addon_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  K_GiveBitnmap(data, size, 300, 300);
  K_FreeOCR(1);
  return 0;
}
