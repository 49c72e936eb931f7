// Writes the seeds of shapefile_load_fuzz into the folder named by its one argument: an empty
// learned-shapes file and files of 3 and 12 learned characters, saved by the shape base itself.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_tree.h"

namespace {

// Builds shape bases from computed bar patterns and saves them as seed files. main calls
// write_base once for each size, and write_base creates, fills, saves and destroys a base of its
// own, so the files share no shapes. This handler drops error reports; failures reach the exit
// status through write_base's result.
int quiet(int, int, int) { return 0; }

bool write_base(const std::string &path, int characters) {
  const MemCallbacks mem = engine_mem_callbacks();
  ShapeBase *base = shapebase_create(&mem);
  if (base == nullptr) return false;
  shapebase_page_open(base, nullptr);
  for (int seed = 0; seed < characters; ++seed) {
    std::vector<uint32_t> rows(28, 0);
    for (int y = 2; y < 26; ++y) {
      // Three rows in seven get a 16-pixel bar, its place moving with the seed: seed 3 inks row 4,
      // as 7 % 7 is 0.
      if ((y + seed) % 7 < 3) rows[y] |= 0xFFFF0000u >> (seed % 5);
      // The largest shift, 8, gives 0x07000000, so the stem stays whole.
      rows[y] |= 0x00070000u << (seed % 9);
    }
    CandidateRecord c{};
    c.count = 1;
    c.codes[0] = static_cast<uint16_t>('a' + seed);
    c.score[0] = 10;
    int shape = -1;
    shape_add(base, rows.data(), 28, 32, 0, &c, &shape);
  }
  shapebase_set_current(base);
  shapebase_page_close(base, nullptr);
  const bool ok = shapebase_save(base, path.c_str()) == 0;
  shapebase_clear(base);
  shapebase_destroy(&mem, base);
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shapefile_fuzz_seeds FOLDER\n");
    return 2;
  }
  engine_set_error_handler(quiet);
  const std::string folder = argv[1];
  bool ok = true;
  // write_base stands before && so that a failed file does not stop the later ones.
  for (int n : {0, 3, 12}) ok = write_base(folder + "/learned-" + std::to_string(n) + ".shp", n) && ok;
  if (!ok) std::fprintf(stderr, "shapefile_fuzz_seeds: a shape file could not be saved\n");
  return ok ? 0 : 1;
}
