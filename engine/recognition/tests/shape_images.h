// Character images for the shape tests: drawn from text art ('#' ink) or made from thick strokes,
// with their descriptors and interior planes.
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_SHAPE_IMAGES_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_SHAPE_IMAGES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/recognition/candidate_record.h"
#include "engine/recognition/shape_match.h"

struct TestImage {
  int rows = 0, width = 0, words = 0;
  std::vector<uint32_t> bits;  // rows x words, room for the plane behind when made with_plane

  bool pixel(int y, int x) const;
  void set(int y, int x, bool ink = true);
  MatchImage descriptor(int halvings = 0) const;
  // The bit rows followed by the interior plane by the current plane rule.
  std::vector<uint32_t> with_plane() const;
};

// Rows of text art, all of one length; with border, two blank rows are added above and below.
TestImage art(std::initializer_list<const char *> rows, bool border = true);
// A blank image of the given size.
TestImage blank(int rows, int width);
// A copy moved by dx columns (positive: right) and dy rows (positive: down).
TestImage moved(const TestImage &image, int dx, int dy);
// A glyph of `rows` inked rows (plus the blank border rows) and `width` columns made of three
// thick strokes chosen by the seed; different seeds give clearly different glyphs. Ink stays in
// the first ink_width columns (all of them when 0).
TestImage glyph(int seed, int rows = 24, int width = 16, int ink_width = 0);

// Candidates from strings and scores.
CandidateRecord candidates(std::initializer_list<std::pair<const char *, int>> list, int run = 0);
std::string first_string(const CandidateRecord &c);

// The matching settings of a test: plane present, counting family, the given rules.
void set_match(int compare_rule, int plane_rule, int family = MATCH_COUNTING, int strategy = 9, int strict = 0);

#endif

// ---- a shape base for each test ----

#include <gtest/gtest.h>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/shape_base.h"

// The page settings the next pages are made with: (key, value) pairs in place of the engine's
// override list; restored by the fixture.
void use_settings(std::initializer_list<int> pairs);

class ShapeBaseFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ShapeTableSlot *pages() { return shapebase_pages(base_); }
  // Stores an image (with its plane) as a new record of page i; answers the record number.
  int add_record(int page, const TestImage &image, int halvings = 0, int density = 0);
  bool reported(int code) const { return ErrorLog::contains(MOD_SHAPES, SEV_ERROR, code); }

  MemCallbacks mem_{};
  ShapeBase *base_ = nullptr;
};
