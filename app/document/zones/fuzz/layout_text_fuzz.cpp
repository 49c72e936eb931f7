// Fuzz target (libFuzzer): any bytes read as a layout text file. Nothing may read or write
// outside a buffer or run without end; afterwards the zone set's counts, coordinate slots and
// mark-up offsets agree, and what it holds is written and read back into a zone set that agrees
// as well and has no more windows. Seeds: the files the tests keep in fuzz_seeds/text.
#include <cstdint>
#include <string>

#include "app/document/zones/fuzz/fuzz_support.h"
#include "app/document/zones/layout_text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &folder = zones_fuzz::scratch_folder();
  const std::string in = folder + "/in.wdw", out = folder + "/out.wdw";
  if (!zones_fuzz::write_bytes(in, data, size)) return 0;
  read_layout_file(in.c_str());
  const Layout *layout = current_layout();
  if (layout == nullptr || !zone_set_consistent(layout)) zones_fuzz::finding("read: zone set disagrees");
  const int32_t windows = layout->window_count;
  if (wdw_write(out.c_str()) != 0) zones_fuzz::finding("write failed");
  if (read_layout_file(out.c_str()) != 0) zones_fuzz::finding("own file refused");
  if (!zone_set_consistent(current_layout())) zones_fuzz::finding("read back: zone set disagrees");
  if (current_layout()->window_count > windows) zones_fuzz::finding("read back: more windows");
  return 0;
}
