// Fuzz target of the learned-shapes file reader: any bytes given as a shape file must load or
// fail with a report, never crash or read or write outside a block; a page that loaded must
// survive look-ups and new shapes, saving, clearing and the end of the base.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_tree.h"

namespace {

int quiet(int, int, int) { return 0; }

// A character of three bars chosen by the seed, with the two blank rows above and below.
std::vector<uint32_t> character(int seed) {
  std::vector<uint32_t> rows(28, 0);
  for (int y = 2; y < 26; ++y) {
    if ((y + seed) % 7 < 3) rows[y] |= 0xFFFF0000u >> (seed % 5);
    rows[y] |= 0x00070000u << (seed % 9);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  engine_set_error_handler(quiet);
  static const std::string path = "/tmp/quillora_shapefile_fuzz_" + std::to_string(::getpid());
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  const MemCallbacks mem = engine_mem_callbacks();
  ShapeBase *base = shapebase_create(&mem);
  if (base == nullptr) return 0;
  if (shapebase_load(base, path.c_str()) == 0) {
    shapebase_page_open(base, nullptr);
    for (int seed = 0; seed < 6; ++seed) {
      std::vector<uint32_t> image = character(seed);
      CandidateRecord c{};
      c.score[0] = 255;
      int shape = -1;
      shape_find(base, image.data(), 28, 32, 0, &c, &shape);
      c.count = 1;
      c.codes[0] = 'a';
      c.score[0] = 10;
      shape_add(base, image.data(), 28, 32, 0, &c, &shape);
    }
    shapebase_set_current(base);
    shapebase_lock_all();
    shapebase_unlock_all();
    shapebase_page_close(base, nullptr);
    shapebase_save(base, (path + ".out").c_str());
    std::remove((path + ".out").c_str());
  }
  shapebase_clear(base);
  shapebase_destroy(&mem, base);
  return 0;
}
