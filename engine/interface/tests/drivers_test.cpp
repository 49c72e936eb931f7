// The recognition drivers: do_ocr into the caller's block (results, "no result" in every failure,
// cancellation by progress, repeated runs), the readers after a run, do_zones, and the page
// preparation's limits.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/interface/code_stream.h"
#include "engine/interface/drivers.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/page_pipeline.h"
#include "engine/interface/pp_binding.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/tests/page_tables.h"
#include "engine/recognition/ocr_data.h"

namespace {

std::vector<std::tuple<int, int, int>> g_progress;
int g_cancel_at = -1;  // the progress call (counted from 0) that answers -1

int progress(int phase, int done, int total) {
  g_progress.emplace_back(phase, done, total);
  return static_cast<int>(g_progress.size()) - 1 == g_cancel_at ? -1 : 0;
}

class DriversTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_progress.clear();
    g_cancel_at = -1;
    block_ = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 4);
    ASSERT_NE(block_, nullptr);
    set_first_word(0x5555);
  }
  void TearDown() override {
    if (language_ != nullptr) pp_language_free(session_, language_);
    global_free(block_);
    EngineTest::TearDown();
  }

  // A blank page, recognition data without shapes and a post-processor session.
  void ready() {
    ASSERT_EQ(set_param(session_, PARAM_IMAGE_BITS, page_.bytes.data(), page_.width, page_.height, page_.stride,
                        PARAM_END),
              0);
    ASSERT_EQ(set_param(session_, PARAM_OCR_DATA, &data_, PARAM_END), 0);
    language_ = pp_language_create(session_, 1);
    ASSERT_NE(language_, nullptr);
    ASSERT_EQ(set_param(session_, PARAM_LANGUAGE_SESSION, language_, PARAM_END), 0);
    ErrorLog::clear();
  }
  int zone(int kind, int attribute, int left, int top, int right, int bottom) {
    int16_t n = -1;
    EXPECT_EQ(set_param(session_, PARAM_ZONE_CREATE, kind, attribute, &n, PARAM_END), 0);
    EXPECT_EQ(set_param(session_, PARAM_ZONE_ADD_EDGE, n, top, left, right, PARAM_ZONE_ADD_EDGE, n, bottom, right,
                        left, PARAM_END),
              0);
    return n;
  }
  void set_first_word(uint16_t v) {
    auto *w = static_cast<uint16_t *>(global_lock(block_));
    w[0] = v;
    global_unlock(block_);
  }
  std::vector<uint16_t> stream() {
    const auto *w = static_cast<const uint16_t *>(global_lock(block_));
    std::vector<uint16_t> s(w, w + global_size(block_) / 2);
    global_unlock(block_);
    return s;
  }

  Bitmap page_{256, 128};
  OcrData data_{};
  PpSession *language_ = nullptr;
  GlobalMem block_ = nullptr;
};

TEST(DoOcrWithoutSession, AnswersMinusTwoAndSaysNoResult) {
  ErrorLog::clear();
  lyn7_upset();
  engine_set_error_handler(ErrorLog::record);
  GlobalMem block = global_alloc(GLOBAL_MOVABLE, 2);
  *static_cast<uint16_t *>(global_lock(block)) = 0x1234;
  global_unlock(block);
  EXPECT_EQ(do_ocr(nullptr, block), -2);
  EXPECT_EQ(*static_cast<uint16_t *>(global_lock(block)), 0);
  global_unlock(block);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 880));
  EXPECT_EQ(my_do_ocr(nullptr, nullptr), -2);
  global_free(block);
  engine_set_error_handler(nullptr);
}

TEST_F(DriversTest, GraphicZonesGiveAStreamWithoutCharacters) {
  ready();
  zone(ZONE_GRAPHIC, 0, 10, 20, 110, 60);
  zone(ZONE_GRAPHIC, 1, 120, 20, 200, 100);
  ASSERT_EQ(do_ocr(session_, block_), 0);
  EXPECT_TRUE(ErrorLog::reports().empty());
  const std::vector<uint16_t> s = stream();
  ASSERT_EQ(s.size(), 2u * 17 + 3);
  EXPECT_EQ(s[0], 34);
  EXPECT_EQ(s[2], 0x9600);
  EXPECT_EQ(s[3], 0x9B01);
  EXPECT_EQ(s[2 + 17], 0x9601);
  for (size_t i = 2; i + 1 < s.size(); ++i) EXPECT_GE(s[i], 0x8000) << i;  // tags and payload only
  EXPECT_EQ(s.back(), 0) << "the spare word after the stream is cleared";
  EXPECT_EQ(engine_globals()->last_ocr_result, 0);
  EXPECT_EQ(session_->result_holder, nullptr);
  // The readers find no characters, and nothing after free.
  ASSERT_EQ(lyn7_prep_coords(), 0);
  unsigned short codes[16];
  EXPECT_EQ(lyn7_read_one(0, codes), -1);
  EXPECT_EQ(lyn7_free_coords(), 0);
  EXPECT_EQ(lyn7_read_one(0, codes), -1);
}

TEST_F(DriversTest, TextZonesOfABlankPageAndTheProgressTotal) {
  ready();
  ASSERT_EQ(set_param(session_, PARAM_PROGRESS, progress, PARAM_END), 0);
  zone(ZONE_TEXT, 0, 10, 20, 110, 60);
  zone(ZONE_TEXT, 1, 10, 70, 110, 100);
  ASSERT_EQ(do_ocr(session_, block_), 0);
  ASSERT_GE(g_progress.size(), 2u);
  EXPECT_EQ(g_progress[0], std::make_tuple(1, 0, 0));
  EXPECT_EQ(g_progress[1], std::make_tuple(1, 0, 40 + 30));
  EXPECT_EQ(stream()[0], 2 * 17);
}

TEST_F(DriversTest, ACancelledRunSaysNoResult) {
  ready();
  ASSERT_EQ(set_param(session_, PARAM_PROGRESS, progress, PARAM_END), 0);
  zone(ZONE_TEXT, 0, 10, 20, 110, 60);
  for (int cancel_at : {0, 1}) {
    SCOPED_TRACE(cancel_at);
    g_progress.clear();
    g_cancel_at = cancel_at;
    set_first_word(0x5555);
    EXPECT_EQ(do_ocr(session_, block_), -2);
    EXPECT_EQ(stream()[0], 0);
    EXPECT_TRUE(ErrorLog::reports().empty());
  }
  // The session stays usable.
  g_cancel_at = -1;
  EXPECT_EQ(do_ocr(session_, block_), 0);
  EXPECT_EQ(stream()[0], 17);
}

TEST_F(DriversTest, MissingInputsAreReportedAndSayNoResult) {
  ready();
  EngineSession saved = *session_;
  struct Case {
    const char *what;
    void (*spoil)(EngineSession *);
    int code;
  };
  const Case cases[] = {
      {"no recognition data", [](EngineSession *s) { s->ocr_data = nullptr; }, OCR_RUN_NO_DATA},
      {"no language session", [](EngineSession *s) { s->language_session = nullptr; }, OCR_RUN_NO_LANGUAGE},
      {"no page", [](EngineSession *s) { s->page_bits = nullptr; }, OCR_RUN_NO_PAGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(session_);
    set_first_word(0x5555);
    EXPECT_EQ(do_ocr(session_, block_), -2);
    EXPECT_EQ(stream()[0], 0);
    EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, c.code));
    session_->ocr_data = saved.ocr_data;
    session_->language_session = saved.language_session;
    session_->page_bits = saved.page_bits;
  }
  EXPECT_EQ(do_ocr(session_, block_), 0);
}

// A zone that fails does not lose the page: here a zone that claims a line from zoning while the
// session has no line members to cut it from. The failure is reported, the zone comes back
// without lines and the other zone is read; do_ocr answers 0.
TEST_F(DriversTest, AZoneThatFailsIsReportedAndThePageKeepsTheOthers) {
  ready();
  zone(ZONE_TEXT, 0, 10, 20, 110, 60);
  const int failing = zone(ZONE_TEXT, 1, 10, 70, 110, 100);
  ASSERT_EQ(zone_stores_lock(session_), 0);
  RecordPool *lines = pool_create(&session_->mem, 1024, sizeof(TextLine));
  ASSERT_NE(lines, nullptr);
  session_->stores[STORE_LINES] = EngineStore{nullptr, lines, STORE_LOCKED};
  const int line = pool_take(lines, POOL_APPEND);
  ASSERT_GE(line, 0);
  auto *l = static_cast<TextLine *>(pool_record(lines, line));
  const int16_t prev = l->prev, next = l->next;
  *l = TextLine{};
  l->prev = prev, l->next = next;
  l->first_member = -1, l->next_line = -1;
  auto *z = static_cast<ZoneRecord *>(pool_record(session_store(session_, STORE_ZONES), failing));
  z->first_line = static_cast<int16_t>(line);
  z->line_count = 1;
  ASSERT_EQ(zone_normalize_outline(&session_->mem, z, session_store(session_, STORE_EDGES)), 0);  // as zoning leaves it
  ASSERT_EQ(zone_stores_unlock(session_), 0);

  ASSERT_EQ(do_ocr(session_, block_), 0);
  EXPECT_TRUE(ErrorLog::contains(MOD_ZONES, SEV_ERROR, PIPE_ERR_STORE));
  EXPECT_FALSE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, OCR_RUN_STREAM));
  const std::vector<uint16_t> s = stream();
  EXPECT_EQ(s[0], 2 * 17);  // both zones, the failing one without lines
  EXPECT_EQ(s[2 + 17], 0x9601);
}

TEST_F(DriversTest, ABlockThatIsNoBlockIsRefused) {
  ready();
  EXPECT_EQ(do_ocr(session_, nullptr), -2);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, OCR_RUN_CALLER_BLOCK));
  EXPECT_EQ(session_->result_holder, nullptr);
}

TEST_F(DriversTest, RunsWithoutFreeingTheReadersInBetween) {
  ready();
  zone(ZONE_TEXT, 0, 10, 20, 110, 60);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(do_ocr(session_, block_), 0);
    EXPECT_EQ(stream()[0], 17);
  }
  EXPECT_TRUE(ErrorLog::reports().empty());
}

TEST_F(DriversTest, DoZonesReplacesTheZonesWithThoseItFinds) {
  EXPECT_EQ(do_zones(session_), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, ZONING_NO_PAGE));
  ready();
  zone(ZONE_TEXT, 0, 10, 20, 110, 60);
  ASSERT_EQ(do_zones(session_), 0);
  int16_t count = -1;
  int turns = -1;
  ASSERT_EQ(set_param(session_, PARAM_ZONE_COUNT, &count, PARAM_ORIENTATION, &turns, PARAM_END), 0);
  EXPECT_EQ(count, 0);  // a blank page has no zones
  EXPECT_EQ(turns, 0);
  // Automatic orientation needs recognition data.
  session_->ocr_data = nullptr;
  ASSERT_EQ(set_param(session_, PARAM_AUTO_ORIENT, 1, PARAM_END), 0);
  EXPECT_EQ(do_zones(session_), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, ZONING_NO_DATA));
  EXPECT_EQ(do_zones(nullptr), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, ZONING_NO_SESSION));
}

TEST_F(DriversTest, PagePreparationRefusesPagesBeyondSixteenBitCoordinates) {
  ImageRecord page, cleaned;
  std::vector<unsigned char> bits(52);
  session_->page_bits = bits.data();
  session_->width = 100;
  session_->height = 10000;
  session_->bytes_per_row = 52;
  session_->scale = 4;  // 40,000 rows at recognition resolution
  EXPECT_EQ(page_prepare(session_, &page, &cleaned), -1);
  EXPECT_EQ(session_->working_copy, nullptr);
  session_->page_bits = nullptr;
  session_->scale = 1;
  session_->height = session_->width = session_->bytes_per_row = 0;
}

TEST_F(DriversTest, PagePreparationMakesTheWorkingCopyWithoutIsolatedPixels) {
  page_.set(50, 50);           // isolated: dropped from the working copy
  page_.fill(60, 60, 64, 64);  // kept
  ready();
  ImageRecord page, cleaned;
  ASSERT_EQ(page_prepare(session_, &page, &cleaned), 0);
  EXPECT_EQ(page.rows, page_.bytes.data());
  EXPECT_EQ(page.height, 128);
  EXPECT_EQ(page.resolution, 300);
  ASSERT_NE(cleaned.rows, nullptr);
  EXPECT_EQ(cleaned.rows[50 * page_.stride + 6] & 0x20, 0);
  EXPECT_NE(cleaned.rows[61 * page_.stride + 7], 0);
}

}  // namespace
