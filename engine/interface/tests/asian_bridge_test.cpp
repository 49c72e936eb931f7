// The bridge to the outside Asian recognition library, against a scripted stand-in library: the
// answers of language selection for a missing library, a library without one of its entry points
// and the library's own failures; the confidences of its scores; the code tables of its four code
// pages against the published mappings; and a page read through do_ocr, whose results become
// lines, words and characters (results off the image or without a Unicode value dropped with a
// report).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/asian_bridge.h"
#include "engine/interface/drivers.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/language_select.h"
#include "engine/interface/set_param.h"
#include "engine/interface/tests/engine_test_support.h"
#include "platform/win32/global_mem.h"

namespace {

using ScriptFn = void (*)(int, int, int, int, int, const AsianResult *, int, int);

AsianResult result(int left, int top, int right, int bottom, uint16_t code, int flags, int32_t score = 0) {
  AsianResult r{};
  r.left = left;
  r.top = top;
  r.right = right;
  r.bottom = bottom;
  r.flags = static_cast<uint8_t>(flags);
  r.count = 1;
  r.codes[0] = code;
  r.scores[0] = score;
  return r;
}

class AsianBridgeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    asian_library_folder_set(FAKE_VX_FE_DIR);
    // The test's own handle keeps the stand-in loaded, with its script, while the engine loads
    // and unloads it.
    fake_ = dlopen(FAKE_VX_FE_DIR "/libvx_fe.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(fake_, nullptr) << dlerror();
    script_ = reinterpret_cast<ScriptFn>(dlsym(fake_, "fake_vx_fe_script"));
    ASSERT_NE(script_, nullptr);
    script(0, {});
  }
  void TearDown() override {
    EngineTest::TearDown();
    asian_library_folder_set(nullptr);
    if (fake_ != nullptr) dlclose(fake_);
  }
  void script(int init_answer, const std::vector<AsianResult> &results, int lang_type = VX_FE_JAPANESE,
              int segment_answer = 0, int claimed = -1) {
    script_(init_answer, segment_answer, VX_FE_HORIZONTAL, 1, lang_type, results.data(),
            static_cast<int>(results.size()), claimed);
  }
  template <typename F>
  F fake(const char *name) {
    return reinterpret_cast<F>(dlsym(fake_, name));
  }

  void *fake_ = nullptr;
  ScriptFn script_ = nullptr;
};

TEST_F(AsianBridgeTest, LanguageSelectionAnswersTheLibrarysFailures) {
  char empty[] = "/tmp/asian-none-XXXXXX";
  ASSERT_NE(mkdtemp(empty), nullptr);
  struct Case {
    const char *folder;
    int init_answer;
    int answer, code;
  } cases[] = {
      {empty, 0, -4, 51},                  // no library in the engine's folder
      {FAKE_VX_FE_PARTIAL_DIR, 0, -5, 52}, // vx_fe_get_lang_type missing
      {FAKE_VX_FE_DIR, 2, -2, 49},
      {FAKE_VX_FE_DIR, 3, -3, 50},
      {FAKE_VX_FE_DIR, 7, -1, 53},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    asian_library_folder_set(c.folder);
    script(c.init_answer, {});
    ErrorLog::clear();
    EXPECT_EQ(set_lyn_language(session_, 37), c.answer);
    EXPECT_TRUE(ErrorLog::contains(MOD_HOST, SEV_ERROR, c.code));
    EXPECT_EQ(engine_globals()->current_language, -2);
    EXPECT_EQ(engine_globals()->asian_active, 0);
    // Nothing was selected: the same code is tried again in full.
    ErrorLog::clear();
    EXPECT_EQ(set_lyn_language(session_, 37), c.answer);
    EXPECT_TRUE(ErrorLog::contains(MOD_HOST, SEV_ERROR, c.code));
    asian_close();
  }
  rmdir(empty);
}

TEST_F(AsianBridgeTest, EachAsianLanguageOpensItsDictionariesAndAnotherLanguageClosesThem) {
  const auto lang_dic = fake<const char *(*)()>("fake_vx_fe_lang_dic");
  const auto exits = fake<int (*)()>("fake_vx_fe_exit_calls");
  const struct {
    int code;
    const char *file;
  } cases[] = {{37, "japlang.dic"}, {55, "korlang.dic"}, {56, "schlang.dic"}, {57, "tchlang.dic"}};
  for (const auto &c : cases) {
    ASSERT_EQ(set_lyn_language(session_, c.code), 0);
    const std::string dic = lang_dic();
    EXPECT_EQ(dic.substr(dic.size() - std::strlen(c.file)), c.file);
    EXPECT_EQ(session_->result_path, 1);
    EXPECT_EQ(engine_globals()->asian_active, 1);
  }
  script(0, {});  // counts from here
  EXPECT_EQ(set_lyn_language(session_, 9), set_lyn_language(session_, 9));  // a Latin language
  EXPECT_EQ(exits(), 1);
  EXPECT_EQ(engine_globals()->asian_active, 0);
}

TEST_F(AsianBridgeTest, ScoresBecomeConfidencesAndBadRequestsFail) {
  ASSERT_EQ(asian_open("japlang.dic", "", "", ""), 0);
  const struct {
    int32_t score;
    int confidence;
  } cases[] = {{1200000, 255}, {409600, 100}, {0, 0}, {4095, 0}, {4096, 1}, {1044480, 255}, {-7, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.score);
    const AsianResult r = result(0, 0, 10, 10, 0x82A0, 0, c.score);
    uint16_t code = 0;
    uint8_t confidence = 0;
    ASSERT_EQ(asian_read_alternative(&r, 0, &code, &confidence), 0);
    EXPECT_EQ(confidence, c.confidence);
    EXPECT_EQ(code, 0x3042);  // HIRAGANA LETTER A
  }
  AsianResult r = result(0, 0, 10, 10, 0x82A0, 0);
  uint16_t code = 0;
  uint8_t confidence = 0;
  EXPECT_EQ(asian_read_alternative(&r, 1, &code, &confidence), -1);  // k not below the count
  EXPECT_EQ(asian_read_alternative(&r, -1, &code, &confidence), -1);
  script(0, {}, 9);  // an unknown language type
  EXPECT_EQ(asian_read_alternative(&r, 0, &code, &confidence), -1);
  EXPECT_EQ(asian_close(), 0);
  EXPECT_EQ(asian_close(), -1);  // no library any more
}

// The published mappings of the four code pages (a two-byte code is lead x 256 + trail).
TEST(AsianCodeTables, CodesConvertAsThePublishedMappingsHaveThem) {
  const struct {
    int page;
    uint16_t code, unicode;
  } cases[] = {
      {932, 0x82A0, 0x3042}, {932, 0x93FA, 0x65E5}, {932, 0x8142, 0x3002}, {932, 0xB1, 0xFF71}, {932, 0x41, 0x41},
      {932, 0x8740, 0x2460}, {932, 0x80, 0},        {932, 0x82FF, 0},      {936, 0xB0A1, 0x554A}, {936, 0xD6D0, 0x4E2D},
      {936, 0x80, 0x20AC},   {949, 0xB0A1, 0xAC00}, {949, 0xC7D1, 0xD55C}, {950, 0xA440, 0x4E00}, {950, 0xA4A4, 0x4E2D},
      {950, 0xA1, 0},        {1252, 0x41, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(mbcs_to_unicode(c.page, c.code), c.unicode);
  }
}

// A page read through do_ocr: the results become the zone's lines, words and characters.
class AsianPageTest : public AsianBridgeTest {
 protected:
  void SetUp() override {
    AsianBridgeTest::SetUp();
    page_.assign(static_cast<size_t>(kStride) * kHeight, 0);
    for (int y = 20; y < 40; ++y) page_[static_cast<size_t>(y) * kStride + 3] = 0xFF;  // some ink
    ASSERT_EQ(set_lyn_language(session_, 37), 0);
    ASSERT_EQ(set_param(session_, PARAM_IMAGE_BITS, page_.data(), kWidth, kHeight, kStride, PARAM_END), 0);
    int16_t n = -1;
    ASSERT_EQ(set_param(session_, PARAM_ZONE_CREATE, 0, 0, &n, PARAM_END), 0);
    ASSERT_EQ(set_param(session_, PARAM_ZONE_ADD_EDGE, n, 10, 12, 190, PARAM_ZONE_ADD_EDGE, n, 90, 190, 12, PARAM_END),
              0);
    block_ = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 4);
    ASSERT_NE(block_, nullptr);
  }
  void TearDown() override {
    global_free(block_);
    AsianBridgeTest::TearDown();
  }
  // do_ocr, then the stream as characters (their indexes), ' ' for a space and '|' for a line end.
  std::string read() {
    ErrorLog::clear();
    EXPECT_EQ(do_ocr(session_, block_), 0);
    const auto *w = static_cast<const uint16_t *>(global_lock(block_));
    std::string s;
    for (int i = 0; i < w[0]; ++i) {
      const uint16_t v = w[2 + i];
      if (v < 0x8000) s += std::to_string(v);
      else if (v == 0x9501) s += ' ';
      else if (v == 0x8100) s += '|';
    }
    global_unlock(block_);
    return s;
  }
  static constexpr int kWidth = 200, kHeight = 100, kStride = 28;
  std::vector<unsigned char> page_;
  GlobalMem block_ = nullptr;
};

TEST_F(AsianPageTest, FlagsEndWordsAndLinesAndBoxesMoveOntoThePage) {
  // The zone's left (12) aligned down to a multiple of 8 is 8; its top is 10.
  script(0, {result(0, 0, 10, 20, 0x82A0, 0), result(12, 0, 22, 20, 0x82A2, 4), result(24, 0, 34, 20, 0x82A4, 6),
             result(0, 30, 10, 50, 0x82A6, 1), result(12, 30, 22, 50, 0x82A8, 0)});
  EXPECT_EQ(read(), "01 2|34|");
  EXPECT_TRUE(ErrorLog::reports().empty());
  ASSERT_EQ(lyn7_prep_coords(), 0);
  unsigned short codes[16] = {};
  short box[4] = {};
  EXPECT_EQ(lyn7_read_one(2, codes), 2);  // the shape field holds the character's own index
  EXPECT_EQ(codes[0], 0x3046);
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(lyn7_read_coordinates(3, box), 3);
  EXPECT_EQ(std::vector<short>(box, box + 4), (std::vector<short>{8, 40, 18, 60}));
  EXPECT_EQ(lyn7_read_nbr_alternatives(0), 1);
  short alt[16] = {};
  char confidence = 0;
  EXPECT_EQ(lyn7_read_alternative(0, 0, alt, &confidence), 0);
  EXPECT_EQ(alt[0], 0x3042);
  EXPECT_EQ(lyn7_read_alternative(0, 1, alt, &confidence), -1);
  EXPECT_EQ(lyn7_free_coords(), 0);
}

TEST_F(AsianPageTest, ResultsOffTheImageOrWithoutAMappingAreDroppedWithAReport) {
  script(0, {result(0, 0, 10, 20, 0x82A0, 0), result(-4, 0, 8, 20, 0x82A2, 0), result(12, 0, 5000, 20, 0x82A4, 0),
             result(12, 0, 22, 20, 0x82FF, 6), result(24, 0, 34, 20, 0x82A6, 0), result(40, 30, 30, 50, 0x82A8, 0)});
  EXPECT_EQ(read(), "0|1|");  // the dropped last-but-one still ended the line
  EXPECT_TRUE(ErrorLog::contains(MOD_ZONES, SEV_ERROR, ASIAN_ERR_RESULT_DROPPED));
}

TEST_F(AsianPageTest, ALibraryThatClaimsMoreResultsThanItWasGivenRoomForIsHeldToTheRoom) {
  script(0, {result(0, 0, 10, 20, 0x82A0, 0)}, VX_FE_JAPANESE, 0, 100000);
  const std::string s = read();
  EXPECT_EQ(s.substr(0, 1), "0");
}

TEST_F(AsianPageTest, ALibraryFailureEndsThePageWithoutAResult) {
  script(0, {}, VX_FE_JAPANESE, 1);
  ErrorLog::clear();
  EXPECT_EQ(do_ocr(session_, block_), -2);
  EXPECT_TRUE(ErrorLog::contains(MOD_ZONES, SEV_ERROR, 1025));
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 8));
  // A page without print: nothing to recognise, an empty zone.
  script(0, {}, VX_FE_JAPANESE, VX_FE_NOTHING);
  EXPECT_EQ(read(), "");
}

// The library's lines report progress; a host that stops the run there gets no result and no
// report, and the session reads the next page.
TEST_F(AsianPageTest, ProgressDuringTheLibrarysLinesCanStopTheRun) {
  static int calls = 0;
  calls = 0;
  ProgressCallback stop_in_lines = [](int phase, int done, int) { return phase == 1 && done > 0 && ++calls == 1 ? -1 : 0; };
  ASSERT_EQ(set_param(session_, PARAM_PROGRESS, stop_in_lines, PARAM_END), 0);
  script(0, {result(0, 0, 10, 20, 0x82A0, 0)});
  ErrorLog::clear();
  EXPECT_EQ(do_ocr(session_, block_), -2);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(ErrorLog::reports().empty());
  EXPECT_EQ(read(), "0|");
}

}  // namespace
