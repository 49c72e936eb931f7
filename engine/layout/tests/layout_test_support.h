// Support for the layout analysis tests: memory services that count blocks and fail on request,
// the analysis settings of the two drivers, a fixture with a context and a zone store, and pages of
// rendered text with the ink box of every line.
#ifndef QUILLORA_ENGINE_LAYOUT_TESTS_LAYOUT_TEST_SUPPORT_H
#define QUILLORA_ENGINE_LAYOUT_TESTS_LAYOUT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/zone_store.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/run_params.h"
#include "imaging/analysis_context.h"
#include "imaging/record_pool.h"
#include "tests/support/render_text.h"

namespace layout_test {

using quillora_test::BilevelImage;
using quillora_test::PixelBox;

// MemCallbacks over malloc counting live blocks; allocation number fail_at (1-based, alloc and
// realloc counted) and every later one fail while fail_at > 0.
struct Heap {
  static int live;
  static int calls;
  static int fail_at;
  static void reset() { live = calls = fail_at = 0; }
  static const MemCallbacks *ops();
};

// The settings of a recognition run (ocr_run) and of automatic zoning (do_zones, no options).
AnalysisSettings ocr_settings();
AnalysisSettings zoning_settings();

// The ErrorLog codes of module MOD_ZONES in the order reported.
std::vector<int> zone_codes();

// A page of text lines: the image and the ink box of each line.
struct TextPage {
  BilevelImage image;
  std::vector<PixelBox> lines;
  std::vector<std::vector<quillora_test::GlyphInk>> glyphs;
};

// Draws `lines` left aligned at `left` with baselines `first_baseline` + i x `spacing` on a white
// page of width x height; with `slope` (1/512) each character's baseline drops by slope x its
// pen position / 512 (a page turned slightly clockwise).
TextPage text_page(const std::string &font, int pixel_size, const std::vector<std::string> &lines, int width,
                   int height, int left, int first_baseline, int spacing, int slope = 0);

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The context over the fixture's settings and parameters and the counting heap.
  const AnalysisContext *context();

  // A rectangular zone of `kind` in the fixture's zone store, its outline of two edges in the
  // fixture's edge store. Answers its index; zone(i) is its record.
  int rect_zone(int left, int right, int top, int bottom, int kind = ZONE_TEXT);
  ZoneRecord *zone(int index) { return static_cast<ZoneRecord *>(pool_record(zones_, index)); }

  AnalysisSettings settings_{};
  RunParamsView params_{};
  AnalysisContext context_{};
  RecordPool *zones_ = nullptr;
  RecordPool *edges_ = nullptr;
  bool check_leaks_ = true;
};

// Walks a pool; answers the record indexes in pool order.
std::vector<int> pool_indexes(const RecordPool *pool);
// The lines of a chain (first line, then next_line).
std::vector<int> line_chain(const RecordPool *lines, int first);
// The members of a line (first member, then next_member).
std::vector<int> member_chain(const RecordPool *components, int first);

// Clears a line or block record but its pool links; every index field becomes -1.
void clear_record(TextLine *line);
void clear_record(LayoutComponent *block);

// Adds a component record with the given box and pixel count at the end of a store.
int add_component(RecordPool *components, int left, int right, int top, int bottom, int pixels = -1,
                  int component_class = COMPONENT_ORDINARY);

}  // namespace layout_test

#endif
