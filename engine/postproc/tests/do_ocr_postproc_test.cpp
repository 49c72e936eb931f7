// The post-processor inside do_ocr: a page of text zones without characters through the full page
// run (a shape base with a shape, the engine's own character results) gives the same final stream
// as the copy of a page without shapes, reports phase-4 progress after phase 1, and a cancel from
// a phase-4 progress call leaves the caller's block saying "no result".
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/interface/drivers.h"
#include "engine/interface/pp_binding.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/tests/page_tables.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/tests/pp_test_support.h"
#include "engine/recognition/ocr_data.h"

namespace {

// The engine takes plain function pointers, so the callbacks below share their state with the
// tests through globals. SetUp resets them, since they outlive a fixture.
std::vector<std::tuple<int, int, int>> g_progress;
bool g_cancel_phase4 = false;

// Every call is recorded, including the one that cancels. The return value is -1 only in phase 4
// and only when a test asked for it, so phase 1 always runs through.
int progress(int phase, int done, int total) {
  g_progress.emplace_back(phase, done, total);
  return g_cancel_phase4 && phase == 4 ? -1 : 0;
}

// The only shape of the replaced shape base. one_shape reports a count of 1, index_at maps an
// index to the same id, and get knows id 0 alone.
CandidateList g_list;
int one_shape(int *n) {
  *n = 1;
  return 0;
}
int index_at(int i, int *id) {
  *id = i;
  return 0;
}
CandidateList *get(int id) { return id == 0 ? &g_list : nullptr; }
int locks() { return 0; }

class DoOcrPostprocTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_progress.clear();
    g_cancel_phase4 = false;
    // Four zero bytes are the two header words of a stream, so body() of the untouched block is
    // empty.
    block_ = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 4);
    ASSERT_NE(block_, nullptr);
    ASSERT_EQ(set_param(session_, PARAM_IMAGE_BITS, page_.bytes.data(), page_.width, page_.height, page_.stride,
                        PARAM_END),
              0);
    ASSERT_EQ(set_param(session_, PARAM_OCR_DATA, &data_, PARAM_END), 0);
    language_ = pp_language_create(session_, 1);
    ASSERT_NE(language_, nullptr);
    ASSERT_EQ(set_param(session_, PARAM_LANGUAGE_SESSION, language_, PARAM_PROGRESS, progress, PARAM_END), 0);
    // Each zone is closed by two edges: the top one runs from 10 to 110 and the bottom one back
    // from 110 to 10. The zone's number comes back in n and ties both edges to it.
    for (auto [top, bottom] : {std::pair{20, 60}, std::pair{70, 100}}) {
      int16_t n = -1;
      ASSERT_EQ(set_param(session_, PARAM_ZONE_CREATE, ZONE_TEXT, 0, &n, PARAM_END), 0);
      ASSERT_EQ(set_param(session_, PARAM_ZONE_ADD_EDGE, n, top, 10, 110, PARAM_ZONE_ADD_EDGE, n, bottom, 110, 10,
                          PARAM_END),
                0);
    }
    g_list = make_list({u"a"});
    ErrorLog::clear();
  }
  void TearDown() override {
    // The installed table is the fixture's own svc_, so it must be taken out before the fixture
    // goes away. The language is freed while the session it was made from still exists.
    pp_services_install(nullptr);
    if (language_ != nullptr) pp_language_free(session_, language_);
    global_free(block_);
    EngineTest::TearDown();
  }
  std::vector<uint16_t> body() {
    // The block is movable, so it is locked anew for each reading and the words are copied out
    // before the unlock. Word 0 is the count and the stream starts at word 2.
    const auto *w = static_cast<const uint16_t *>(global_lock(block_));
    std::vector<uint16_t> s(w + 2, w + 2 + w[0]);
    global_unlock(block_);
    return s;
  }
  void with_a_shape() {
    // Starts from the engine's own services and replaces just the shape-base calls, so character
    // results still come from the engine.
    svc_ = pp_engine_services();
    svc_.shapebase_count = one_shape;
    svc_.shape_index_at = index_at;
    svc_.shape_get = get;
    svc_.shapebase_lock_all = locks;
    svc_.shapebase_unlock_all = locks;
    pp_services_install(&svc_);
  }

  Bitmap page_{256, 128};
  OcrData data_{};
  PpSession *language_ = nullptr;
  GlobalMem block_ = nullptr;
  PpServices svc_{};
};

TEST_F(DoOcrPostprocTest, TheFullRunGivesTheStreamOfAPageWithoutCharacters) {
  ASSERT_EQ(do_ocr(session_, block_), 0);
  // This first run has no shapes and gives the copied stream, which is the reference for the full
  // run below.
  const std::vector<uint16_t> copied = body();
  ASSERT_FALSE(copied.empty());
  for (uint16_t w : copied) EXPECT_GE(w, 0x8000) << "tags only";

  with_a_shape();
  g_progress.clear();
  ASSERT_EQ(do_ocr(session_, block_), 0);
  EXPECT_EQ(body(), copied);
  EXPECT_TRUE(ErrorLog::reports().empty());
  ASSERT_FALSE(g_progress.empty());
  EXPECT_EQ(std::get<0>(g_progress.front()), 1);
  EXPECT_EQ(g_progress.back(), std::make_tuple(4, 0, 0)) << "the post-processor's first call, before the words";
  EXPECT_EQ(g_list.occurrences, 0);
}

TEST_F(DoOcrPostprocTest, ACancelInPhase4SaysNoResult) {
  with_a_shape();
  g_cancel_phase4 = true;
  EXPECT_EQ(do_ocr(session_, block_), -2);
  // An empty body means that word 0 was set to 0, so the caller can't take a half-finished stream
  // for a result.
  EXPECT_TRUE(body().empty());
  EXPECT_TRUE(ErrorLog::reports().empty()) << "a cancel is no error";
  g_cancel_phase4 = false;
  EXPECT_EQ(do_ocr(session_, block_), 0) << "the session stays usable";
  EXPECT_FALSE(body().empty());
}

}  // namespace
