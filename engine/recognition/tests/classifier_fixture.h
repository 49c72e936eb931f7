// A test fixture that builds recognition data from drawn images (with the packer, flat or
// clustered trees) and runs the classifier on it.
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_CLASSIFIER_FIXTURE_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_CLASSIFIER_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/tests/classifier_test_data.h"
#include "engine/recognition/tests/ocr_test_data.h"

namespace ctest {

// One reference shape: its text, the group size and kind, and the rows (the drawn image
// normalised to the group, unless given).
struct GlyphCase {
  std::string text;
  int H = 0, W = 0;
  uint8_t kind = 0;
  std::vector<uint32_t> rows;
  uint8_t class_byte = 3;
};

inline GlyphCase glyph_case(const std::string &text, const Image &image, int H, int W, uint8_t kind = 0, uint8_t class_byte = 3) {
  return GlyphCase{text, H, W, kind, normalised(image, H, W), class_byte};
}

// References of the image in every group of `sizes` that the classifier would give it under the
// grid (a, b): the size test passes and the image is at most four times the group's size.
inline std::vector<GlyphCase> routed(const std::string &text, const Image &image, uint8_t kind, int a, int b,
                                const std::vector<std::pair<int, int>> &sizes) {
  std::vector<GlyphCase> out;
  for (const auto &[H, W] : sizes) {
    ShapeGroup g{};
    g.height = static_cast<int16_t>(H);
    g.width = static_cast<int16_t>(W);
    if (!group_fits(image.h, image.w, a, b, &g) || image.h > 4 * H || image.w > 4 * W) continue;
    out.push_back(glyph_case(text, image, H, W, kind));
  }
  return out;
}

// The kind-0 group sizes of the Latin data.
inline const std::vector<std::pair<int, int>> &whole_sizes() {
  static const std::vector<std::pair<int, int>> sizes = {{30, 24}, {30, 32}, {30, 16}, {30, 12},
                                                         {10, 16}, {10, 8},  {10, 4}};
  return sizes;
}
inline const std::vector<std::pair<int, int>> &accent_sizes() {
  static const std::vector<std::pair<int, int>> sizes = {{9, 16}, {9, 12}, {9, 8}, {9, 4}, {3, 8}, {3, 4}, {3, 2}};
  return sizes;
}

// Trailer of T = 9 tables: every common-table record allows any placement; no geometry.
inline std::vector<uint8_t> open_trailer() {
  std::vector<uint8_t> t(9 * 1280, 0);
  for (int code = 0; code < 1280; ++code)
    for (int i = 0; i < 3; ++i) {
      t[6 * code + 2 * i] = static_cast<uint8_t>(-128);
      t[6 * code + 2 * i + 1] = 127;
    }
  return t;
}

// Sets the placement ranges of a code in the common table.
inline void set_placement(std::vector<uint8_t> &trailer, int code, int l0, int l1, int r0, int r1, int w0, int w1) {
  const int v[6] = {l0, l1, r0, r1, w0, w1};
  for (int i = 0; i < 6; ++i) trailer[6 * code + i] = static_cast<uint8_t>(static_cast<int8_t>(v[i]));
}

// A container of the cases: one section per kind (in order of first appearance), groups in order
// of first appearance of their size, flat or clustered trees.
inline ocrpack::Container container(const std::vector<GlyphCase> &cases, bool clustered, std::vector<uint8_t> trailer) {
  ocrpack::Container c;
  std::vector<uint8_t> kinds;
  for (const GlyphCase &s : cases)
    if (std::find(kinds.begin(), kinds.end(), s.kind) == kinds.end()) kinds.push_back(s.kind);
  for (uint8_t kind : kinds) {
    ocrpack::Section section;
    section.group_flags = kind;
    std::vector<std::pair<int, int>> order;
    std::map<std::pair<int, int>, std::vector<ocrpack::Shape>> groups;
    for (const GlyphCase &s : cases) {
      if (s.kind != kind) continue;
      const auto key = std::make_pair(s.H, s.W);
      if (groups.find(key) == groups.end()) order.push_back(key);
      groups[key].push_back(shape_of_rows(s.text, s.rows, s.H, s.W, s.class_byte));
    }
    for (const auto &key : order)
      for (const auto &shape : groups[key]) section.shapes.push_back(shape);
    if (clustered)
      for (const auto &key : order) section.trees.push_back(clustered_tree(groups[key], key.first, key.second));
    c.sections.push_back(std::move(section));
  }
  c.tables = 9;
  c.trailer = std::move(trailer);
  return c;
}

class ClassifierFixture : public EngineTest {
 protected:
  void TearDown() override {
    drop();
    EngineTest::TearDown();
  }
  void drop() {
    if (set_ != nullptr) ocrdata_free(set_);
    set_ = nullptr;
  }
  // Loads and locks data made of the cases.
  OcrData *build(const std::vector<GlyphCase> &cases, bool clustered = false, std::vector<uint8_t> trailer = open_trailer()) {
    drop();
    set_ = ocrtest::load(container(cases, clustered, std::move(trailer)));
    if (set_ != nullptr && ocrdata_lock(set_) != 0) drop();
    return set_;
  }
  void allow(std::initializer_list<int> codes) {
    for (int c : codes) session_->allowed_table[c] = 1;
  }
  void forbid(std::initializer_list<int> codes) {
    for (int c : codes) session_->allowed_table[c] = 0;
  }
  static ClassifierSettings settings(uint16_t flags = 0x1D) {
    ClassifierSettings s{};
    s.flags = flags;
    s.budget = 2;
    s.resolution = 300;
    return s;
  }
  ClassifierResult classify(const Image &im, ClassifierSettings s = settings(), int expect = 0) {
    ClassifierResult r;
    classifier_result_clear(&r);
    EXPECT_EQ(classify_char(set_, &s, 30, 24, im.data(), im.h, im.w, &r), expect);
    return r;
  }
  static std::vector<uint16_t> text(const ClassifierResult &r, int k) {
    std::vector<uint16_t> v;
    if (k >= r.count) return v;
    for (int i = r.slot[k]; r.codes[i] != 0; ++i) v.push_back(r.codes[i]);
    return v;
  }
  static int find(const ClassifierResult &r, std::vector<uint16_t> codes) {
    for (int k = 0; k < r.count; ++k)
      if (text(r, k) == codes) return k;
    return -1;
  }
  static bool reported(int code) { return ErrorLog::contains(MOD_OCRDATA, SEV_ERROR, code); }
  OcrData *set_ = nullptr;
};

using Codes = std::vector<uint16_t>;

inline Codes codes(const std::string &s) { return Codes(s.begin(), s.end()); }

inline void append(std::vector<GlyphCase> &to, const std::vector<GlyphCase> &more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace ctest

#endif
