// Fuzz target (libFuzzer): a small page of any content is handed to liblyn832 through its
// exported interface only, as the program hands a scanned page: page bits and resolution by
// set_param, then one text zone over the page or the zones do_zones finds, do_ocr, and every
// result reader. Zoning, line finding, segmentation, recognition and the post-processor run over
// it; nothing may crash or read or write outside a block, and the engine's answer is its status.
//
// Input: byte 0 the switches (bit 0 automatic zoning), byte 1 the resolution (100 to 610 dpi in
// steps of 2), bytes 2 and 3 the width and height (8 to 135 and 8 to 71 pixels), then the page's
// rows, most significant bit first; the page repeats the bytes given, so a short input draws a
// pattern over the whole page.
//
// The page is kept small because recognition costs grow with the ink: every blob of a random page
// is classified against every shape group. A quarter of the former 263 by 135 pixels still holds
// two or three lines at low resolutions and one at 300 dpi, so zoning, line finding, segmentation,
// recognition and the post-processor all run, about four times as often in the same time.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/engine_e2e/page_reader.h"

#ifndef QUILLORA_DATA_DIR
#error "QUILLORA_DATA_DIR names the build's data folder"
#endif

namespace {

quillora_e2e::EngineReader &reader() {
  static quillora_e2e::EngineReader *r = [] {
    auto *opened = new quillora_e2e::EngineReader;
    std::string why;
    if (!opened->open(QUILLORA_DATA_DIR, 1, &why)) {
      std::fprintf(stderr, "page_input_fuzz: the engine does not open: %s\n", why.c_str());
      std::abort();
    }
    return opened;
  }();
  return *r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const bool auto_zones = data[0] & 1;
  const int resolution = 100 + 2 * data[1];
  const int width = 8 + data[2] % 128;
  const int height = 8 + data[3] % 64;
  quillora_test::BilevelImage page(width, height, resolution);
  const uint8_t *bits = data + 4;
  const size_t count = size - 4;
  const int row_bytes = (width + 7) / 8;
  size_t at = 0;
  for (int y = 0; y < height && count > 0; ++y) {
    for (int b = 0; b < row_bytes; ++b, at = (at + 1) % count) {
      for (int i = 0; i < 8 && b * 8 + i < width; ++i) {
        if (bits[at] & (0x80 >> i)) page.set(b * 8 + i, y);
      }
    }
  }
  quillora_e2e::EngineReader &engine = reader();
  engine.clear_reports();
  engine.read(page, auto_zones);
  return 0;
}
