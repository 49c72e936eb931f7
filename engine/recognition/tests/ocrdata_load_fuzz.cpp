// Fuzz target of the recognition-data loader: any bytes handed to the engine as an OCR resource
// must load or fail with a report, never crash or read outside what was given; a set that loads
// must survive preparation, every tree walk and freeing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/ocr_data.h"

namespace {
int quiet(int, int, int) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  engine_set_error_handler(quiet);
  if (size == 0) return 0;  // the engine's own resources are never empty
  resource_register("OCR", "FUZZ", data, size);
  OcrData *set = ocrdata_load("FUZZ", host_open, host_close, host_read);
  resource_unregister("OCR", "FUZZ");
  if (set == nullptr) return 0;
  uint8_t allowed[CODE_TABLE_SIZE];
  for (int c = 0; c < CODE_TABLE_SIZE; ++c) allowed[c] = static_cast<uint8_t>(c % 3 != 0);
  ocrdata_prepare(set, allowed);
  ocrdata_lock(set);
  for (int g = 0; g < ocrdata_group_count(set); ++g) {
    GroupTree *t = group_tree(ocrdata_group(set, g)->data);
    if (t == nullptr) continue;
    std::vector<int32_t> costs(2 * static_cast<size_t>(t->positions), 1);
    std::vector<int32_t> results(1 + 2 * static_cast<size_t>(t->leaf_count));
    for (int budget : {0, 3, 255}) group_tree_walk(t, costs.data(), budget, results.data());
  }
  ocrdata_free(set);
  return 0;
}
