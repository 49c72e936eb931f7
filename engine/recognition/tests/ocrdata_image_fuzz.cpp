// Fuzz target of the reader of decoded images: any bytes read as an image (its source size and
// hash taken from the image itself, so that the reader goes past that check) must give a set or
// be refused, never crash or read outside what was given; a set that loads must survive
// preparation, every tree walk, its shape table and freeing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/ocr_data.h"

namespace {
int quiet(int, int, int) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  engine_set_error_handler(quiet);
  uint64_t source[2] = {0, 0};
  if (size >= 32) std::memcpy(source, data + 16, sizeof source);
  // The reader must not read past `size`: the image is handed over in a block of its own size.
  std::vector<uint8_t> image(data, data + size);
  OcrData *set = ocrdata_image_load(image.data(), image.size(), source[0], source[1], 0);
  if (set == nullptr) return 0;
  uint8_t allowed[CODE_TABLE_SIZE];
  for (int c = 0; c < CODE_TABLE_SIZE; ++c) allowed[c] = static_cast<uint8_t>(c % 3 != 0);
  ocrdata_prepare(set, allowed);
  ocrdata_lock(set);
  for (int g = 0; g < ocrdata_group_count(set); ++g) {
    GroupData *d = ocrdata_group(set, g)->data;
    uint32_t sum = 0;
    for (ShapeEntry *e = group_shape(d, d->first_shape); e != nullptr; e = group_shape(d, e->next))
      sum += shape_plane(e, d->height)[d->height - 1] + group_string(d, e->string_index)[0];
    GroupTree *t = group_tree(d);
    if (t == nullptr) continue;
    std::vector<int32_t> costs(2 * static_cast<size_t>(t->positions), 1 + static_cast<int32_t>(sum & 1));
    std::vector<int32_t> results(1 + 2 * static_cast<size_t>(t->leaf_count));
    for (int budget : {0, 3, 255}) group_tree_walk(t, costs.data(), budget, results.data());
  }
  ocrdata_free(set);
  return 0;
}
