// Fuzz target (libFuzzer): any bytes given to the binary layout file's checked reader. Nothing
// may read or write outside a buffer. When the bytes decode and load into the zone set, the zone
// set is saved, and the saved file decodes back to exactly that zone set (its Layout, header,
// name area, table counts, this zone set's table bases and records) and to the same windows,
// header and name area as the input. Seeds: the files the tests keep in fuzz_seeds/binary.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/zones/binary_layout_file.h"
#include "app/document/zones/fuzz/fuzz_support.h"

namespace {

std::vector<uint8_t> read_all(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

BinaryLayout first, second;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &folder = zones_fuzz::scratch_folder();
  size_t place = 0;
  if (binary_layout_decode(data, size, &first, &place) != 0) {
    if (place > size) zones_fuzz::finding("failure placed outside the input");
    return 0;
  }
  if (binary_layout_apply(&first) != 0) return 0;
  const std::string out = folder + "/out.lay";
  if (binary_layout_save(out.c_str()) != 0) zones_fuzz::finding("save failed");
  const std::vector<uint8_t> saved = read_all(out);
  if (binary_layout_decode(saved.data(), saved.size(), &second, &place) != 0) {
    zones_fuzz::finding("own file refused");
  }
  const ZoneSetBlock *block = document_state().zone_set.block;
  if (std::memcmp(&second.layout, &block->layout, sizeof(Layout)) != 0 ||
      std::memcmp(second.header, document_state().zone_set.header, LAYOUT_HEADER_SIZE) != 0 ||
      std::memcmp(second.name_area, document_state().zone_set.name_area, LAYOUT_NAME_AREA_SIZE) != 0 ||
      std::memcmp(second.table_counts, document_state().zone_set.table_counts, sizeof second.table_counts) != 0 ||
      std::memcmp(second.tables, reinterpret_cast<const uint8_t *>(block) + sizeof(Layout),
                  sizeof second.tables) != 0) {
    zones_fuzz::finding("decoded file differs from the zone set written");
  }
  for (int32_t t = 0; t < ZONE_TABLE_COUNT; ++t) {
    if (second.table_bases[t] != zone_tables[t].base) zones_fuzz::finding("table base");
  }
  if (std::memcmp(&second.layout, &first.layout, sizeof(Layout)) != 0 ||
      std::memcmp(second.header, first.header, LAYOUT_HEADER_SIZE) != 0 ||
      std::memcmp(second.name_area, first.name_area, LAYOUT_NAME_AREA_SIZE) != 0) {
    zones_fuzz::finding("decoded file differs from the input");
  }
  return 0;
}
