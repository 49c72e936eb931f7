// Orientation detection by trial recognition: pages without samples, trials that read nothing,
// the recognition data and trial bases it needs, failures at every allocation, and (once line
// recognition reads print) a page turned by a quarter turn found through do_zones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/char_results.h"
#include "engine/interface/drivers.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/language_select.h"
#include "engine/interface/lyn832.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/interface/pp_binding.h"
#include "engine/interface/recognition_params.h"
#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/tests/layout_test_support.h"
#include "engine/recognition/ocr_data.h"
#include "engine/recognition/shape_base.h"
#include "imaging/rotate.h"

using namespace layout_test;
using quillora_test::BilevelImage;

namespace {

class OrientationTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    settings_ = zoning_settings();
    settings_.detect_orientation = 1;
    params_.ocr_data = &data_;
  }
  // The components of a page as page analysis hands them to the detection.
  RecordPool *components_of(BilevelImage &page) {
    ImageRecord img = page.record();
    return area_rect_components(context(), 0, 0, &img, 0, page.width(), 0, page.height(), nullptr);
  }
  int detect(BilevelImage &page, RecordPool *components) {
    return layout_detect_orientation(context(), page.data(), page.width(), page.stride(), components);
  }

  OcrData data_{};
};

// Lines of text in 12-point type at 300 dpi, or (with `big`) letters taller than 128 pixels.
BilevelImage text_page(int lines, bool big = false) {
  BilevelImage page(1200, 200 + lines * (big ? 260 : 60));
  quillora_test::TextRenderer r(quillora_test::font_file(), big ? 200 : quillora_test::pixel_size_for(12, 300));
  EXPECT_TRUE(r.ok());
  for (int i = 0; i < lines; ++i) r.draw(page, 60, 220 + i * (big ? 260 : 60), big ? "Hb" : "Quick brown foxes jump over lazy dogs");
  return page;
}

TEST_F(OrientationTest, NothingToTryGivesTheUprightOrientation) {
  // No components at all: 0 without touching the data.
  BilevelImage blank(200, 100);
  RecordPool *none = components_of(blank);
  params_.ocr_data = nullptr;
  EXPECT_EQ(detect(blank, none), 0);
  pool_destroy(none);
  // Only specks below 13 pixels: no samples.
  params_.ocr_data = &data_;
  BilevelImage specks(400, 200);
  for (int i = 0; i < 20; ++i) specks.fill(quillora_test::PixelBox{10 + 15 * i, 20 + 15 * i, 50, 60});
  RecordPool *small = components_of(specks);
  ASSERT_GT(pool_count(small), 0);
  EXPECT_EQ(detect(specks, small), 0);
  // The cluster links of the detection are reset.
  for (int c = pool_first(small); c >= 0; c = pool_next(small, c)) {
    EXPECT_EQ(static_cast<AreaComponent *>(pool_record(small, c))->owner, -1);
  }
  pool_destroy(small);
  EXPECT_TRUE(zone_codes().empty());
}

TEST_F(OrientationTest, TrialsThatReadNothingNeverDecide) {
  // Every trial scores 255 in every orientation: equal totals never lead, the answer is 0. Both
  // image sizes (kept and halved) and every turn are made on the way.
  for (bool big : {false, true}) {
    BilevelImage page = text_page(big ? 2 : 12, big);
    RecordPool *components = components_of(page);
    EXPECT_GT(pool_count(components), big ? 3 : 20);
    EXPECT_EQ(detect(page, components), 0) << big;
    pool_destroy(components);
  }
  EXPECT_TRUE(zone_codes().empty()) << ::testing::PrintToString(zone_codes());
  // The Asian path asks the outside library and needs no trial bases: without the library loaded
  // its trial fails (1025, then 312 for the detection).
  settings_.asian_path = 1;
  params_.ocr_data = nullptr;
  BilevelImage page = text_page(3);
  RecordPool *components = components_of(page);
  EXPECT_EQ(detect(page, components), -1);
  EXPECT_EQ(zone_codes(), (std::vector<int>{1025, 312}));
  pool_destroy(components);
}

TEST_F(OrientationTest, SamplesNeedTheRecognitionData) {
  BilevelImage page = text_page(2);
  RecordPool *components = components_of(page);
  params_.ocr_data = nullptr;
  EXPECT_EQ(detect(page, components), -1);
  EXPECT_EQ(zone_codes(), (std::vector<int>{1026}));
  pool_destroy(components);
}

TEST_F(OrientationTest, EveryFailingAllocationFailsCleanly) {
  BilevelImage page = text_page(3);
  RecordPool *components = components_of(page);
  const int live = Heap::live;
  bool failed = false;
  for (int k = 1; k < 400; ++k) {
    ErrorLog::clear();
    Heap::calls = 0;
    Heap::fail_at = k;
    const int r = detect(page, components);
    Heap::fail_at = 0;
    ASSERT_EQ(Heap::live, live) << "failing allocation " << k;
    if (r == 0) break;
    failed = true;
    EXPECT_EQ(r, -1);
    EXPECT_FALSE(zone_codes().empty()) << "failing allocation " << k;
  }
  EXPECT_TRUE(failed);
  pool_destroy(components);
}

// A page turned by a quarter turn (its right edge on top) reads upright after three more.
// The session reads the English language data file the build makes.
class OrientationByRecognition : public EngineTest {
 protected:
  OrientationByRecognition() { data_folder_ = QUILLORA_DATA_DIR; }
};

TEST_F(OrientationByRecognition, AQuarterTurnedPageIsFoundThroughDoZones) {
  ASSERT_EQ(set_lyn_language(session_, 1), 0);
  ASSERT_NE(engine_globals()->ocr_data, nullptr) << "the Latin recognition data is built in";
  // The trials read characters: line recognition reads a printed word.
  BilevelImage word = quillora_test::render_text_line(quillora_test::font_file(), 40, "Hello");
  RecognitionParams params;
  recognition_params_build(session_, &params);
  ShapeBase *trial = shapebase_open_trial(&session_->mem);
  ASSERT_NE(trial, nullptr);
  params.shape_base = trial;
  RecordPool *chars = pool_create(&session_->mem, 32, sizeof(CharResult));
  const int words = (word.width() + 31) / 32;
  std::vector<uint32_t> bits(static_cast<size_t>(words) * word.height());
  for (int y = 0; y < word.height(); ++y) {
    for (int x = 0; x < word.width(); ++x) {
      if (word.pixel(x, y)) bits[static_cast<size_t>(y) * words + (words - 1 - x / 32)] |= 0x80000000u >> (x % 32);
    }
  }
  ocrdata_prepare(params.ocr_data, params.allowed);
  ocrdata_lock(params.ocr_data);
  recognise_line(&session_->mem, char_result_add, chars, &params, nullptr, bits.data(), word.height(), words, 0,
                 words * 32);
  ocrdata_unlock(params.ocr_data);
  const int read = pool_count(chars);
  pool_destroy(chars);
  shapebase_close_trial(&session_->mem, trial);
  ASSERT_GT(read, 0) << "line recognition reads nothing of a printed word";

  BilevelImage upright(1400, 1000);
  quillora_test::TextRenderer r(quillora_test::font_file(), quillora_test::pixel_size_for(12, 300));
  for (int i = 0; i < 12; ++i) r.draw(upright, 80, 120 + 60 * i, "Quick brown foxes jump over the lazy dogs again");
  ImageRecord img = upright.record();
  ImageRecord *turned = image_rotate_90(&session_->mem, &img);
  ASSERT_NE(turned, nullptr);
  std::vector<unsigned char> rows(turned->rows, turned->rows + static_cast<size_t>(turned->height) * turned->stride);
  PpSession *language = pp_language_create(session_, 1);
  ASSERT_NE(language, nullptr);
  ASSERT_EQ(set_param(session_, PARAM_LANGUAGE_SESSION, language, PARAM_AUTO_ORIENT, 1, PARAM_IMAGE_BITS, rows.data(),
                      static_cast<int>(turned->width), static_cast<int>(turned->height), static_cast<int>(turned->stride),
                      PARAM_END),
            0);
  EXPECT_EQ(do_zones(session_), 0);
  int turns = -1;
  EXPECT_EQ(set_param(session_, PARAM_ORIENTATION, &turns, PARAM_END), 0);
  EXPECT_EQ(turns, 3);
  handle_free(&session_->mem, turned);
  pp_language_free(session_, language);
}

}  // namespace
