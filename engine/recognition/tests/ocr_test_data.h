// Recognition data made by the tests: shapes drawn in code, packed with the packer and handed to
// the engine as run-time resources of type "OCR".
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_OCR_TEST_DATA_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_OCR_TEST_DATA_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/data/resources.h"
#include "engine/interface/host_services.h"
#include "engine/recognition/ocr_data.h"
#include "tools/ocrpack/ocrpack.h"

namespace ocrtest {

// A shape of the given size whose rows come from a seed: a filled rectangle with a hole and a
// diagonal, so that shapes differ and have interior, edge and background pixels.
inline ocrpack::Shape drawn_shape(const std::string &text, int width, int height, unsigned seed,
                                  uint8_t class_byte = 1) {
  ocrpack::Shape s;
  s.text = text;
  s.width = width;
  s.height = height;
  s.class_byte = class_byte;
  std::mt19937 rng(seed);
  const int left = static_cast<int>(rng() % (width / 3 + 1)), top = static_cast<int>(rng() % (height / 3 + 1));
  for (int r = 0; r < height; ++r) {
    uint32_t row = 0;
    for (int x = 0; x < width; ++x) {
      const bool box = x >= left && x < width - 1 && r >= top && r < height - 1;
      const bool hole = x > left + 1 && x < width - 3 && r > top + 1 && r < height - 3;
      const bool diagonal = (x * height) / width == r;
      if ((box && !hole) || diagonal) row |= 0x80000000u >> x;
    }
    s.rows.push_back(row);
  }
  return s;
}

// A shape of random pixels (every row word masked to the width).
inline ocrpack::Shape random_shape(const std::string &text, int width, int height, unsigned seed) {
  ocrpack::Shape s;
  s.text = text;
  s.width = width;
  s.height = height;
  std::mt19937 rng(seed);
  const uint32_t keep = width == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> width);
  for (int r = 0; r < height; ++r) s.rows.push_back(static_cast<uint32_t>(rng()) & keep);
  return s;
}

// Trailer tables of T tables with every byte 0 (valid for T = 6 + 3k).
inline std::vector<uint8_t> zero_trailer(int tables) { return std::vector<uint8_t>(static_cast<size_t>(tables) * 1280, 0); }

inline std::vector<uint8_t> packed(const ocrpack::Container &c, ocrpack::Layout *layout = nullptr) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ocrpack::pack(c, bytes, layout, &error)) bytes.clear();
  return bytes;
}

// Registers the bytes as resource ("OCR", name) and loads them through the engine's file layer.
inline OcrData *load_bytes(const std::vector<uint8_t> &bytes, const char *name = "TESTDATA") {
  resource_register("OCR", name, bytes.data(), bytes.size());
  OcrData *set = ocrdata_load(name, host_open, host_close, host_read);
  resource_unregister("OCR", name);
  return set;
}

inline OcrData *load(const ocrpack::Container &c) { return load_bytes(packed(c)); }

// A container of one section with these shapes and T = 9 zero tables.
inline ocrpack::Container one_section(std::vector<ocrpack::Shape> shapes, uint8_t flags = 0) {
  ocrpack::Container c;
  ocrpack::Section s;
  s.group_flags = flags;
  s.shapes = std::move(shapes);
  c.sections.push_back(std::move(s));
  c.tables = 9;
  c.trailer = zero_trailer(9);
  return c;
}

}  // namespace ocrtest

#endif
