// Session life, the thin entries of the interface and the default error report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/interface/engine_error.h"
#include "engine/interface/exports.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/interface/zone_store.h"

namespace {

// Exercises the life of the engine's one session: opening it, asking for it again, ending it, and
// what the entries answer when there is none. The EngineSessionLife cases use no fixture, so a
// case that opens a session also ends it with lyn7_upset, because engine_globals() is shared by
// all the tests of the program. The EngineTest cases work on the session_ of their fixture
// instead. Refusals are checked twice, by the answer and by the report that ErrorLog::record
// receives. The last case checks the report made when no handler is installed.
TEST(EngineSessionLife, InitTwiceGivesTheSameSessionAndUpsetEndsIt) {
  EngineSession *a = lyn7_init(nullptr, nullptr, nullptr, ErrorLog::record, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(lyn6_init(nullptr, nullptr, nullptr, ErrorLog::record, nullptr), a);
  EXPECT_EQ(engine_globals()->session_count, 1);

  int16_t zone = -1, count = -1;
  ASSERT_EQ(set_param(a, PARAM_ZONE_CREATE, 0, 1, &zone, PARAM_END), 0);
  // The session was asked for twice, yet one upset ends it: the calls are not counted.
  EXPECT_EQ(lyn6_upset(), 0);
  EXPECT_EQ(engine_globals()->session_count, 0);
  EXPECT_EQ(engine_globals()->current_language, -2);

  EngineSession *b = lyn7_init(nullptr, nullptr, nullptr, ErrorLog::record, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(set_param(b, PARAM_ZONE_COUNT, &count, PARAM_END), 0);
  EXPECT_EQ(count, 0) << "a new session starts without zones";
  EXPECT_EQ(lyn7_upset(), 0);
}

TEST(EngineSessionLife, UpsetWithoutSessionAnswersZero) {
  EXPECT_EQ(lyn7_upset(), 0);
  EXPECT_EQ(engine_globals()->current_language, -2);
}

TEST(EngineSessionLife, DataFolderGetsOneSeparator) {
  const struct {
    const char *given;
    const char *stored;
  } cases[] = {{"/opt/data", "/opt/data/"}, {"/opt/data/", "/opt/data/"}, {"", ""}, {nullptr, ""}};
  for (const auto &c : cases) {
    // No upset comes between the turns, so from the second turn on init meets a live session and
    // must still replace the stored folder.
    ASSERT_NE(lyn7_init(nullptr, c.given, nullptr, ErrorLog::record, nullptr), nullptr);
    EXPECT_STREQ(builtin_data_folder(), c.stored) << (c.given ? c.given : "(null)");
  }
  lyn7_upset();
}

TEST(EngineSessionLife, OverlongDataFolderIsRefusedNotCut) {
  ErrorLog::clear();
  // One character more than DATA_FOLDER_ROOM. The refusal must leave no session behind, which is
  // why no upset follows.
  const std::string folder(DATA_FOLDER_ROOM + 1, 'd');
  EXPECT_EQ(lyn7_init(nullptr, folder.c_str(), nullptr, ErrorLog::record, nullptr), nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1024));
  EXPECT_EQ(engine_globals()->session, nullptr);
}

TEST(EngineSessionLife, OwnerThatIsNotAWindowTakesTheFocusWindow) {
  PlatformWindow focus{};
  focus.size = sizeof focus;
  platform_set_focus_window(&focus);
  // Left at zero, size is what sets this window apart from owner below, whose size is sizeof
  // owner.
  PlatformWindow not_a_window{};
  ASSERT_NE(lyn7_init(nullptr, nullptr, nullptr, ErrorLog::record, &not_a_window), nullptr);
  EXPECT_EQ(engine_globals()->owner, &focus);
  PlatformWindow owner{};
  owner.size = sizeof owner;
  lyn7_init(nullptr, nullptr, nullptr, ErrorLog::record, &owner);
  EXPECT_EQ(engine_globals()->owner, &owner);
  // The platform holds the address of focus, a local, so it must be taken back before the test
  // returns.
  platform_set_focus_window(nullptr);
  lyn7_upset();
}

TEST(EngineSessionLife, SecondCreateIsRefused) {
  ASSERT_NE(lyn7_init(nullptr, nullptr, nullptr, ErrorLog::record, nullptr), nullptr);
  ErrorLog::clear();
  const HostServices builtin = builtin_host_services();
  // lyn7_init hands back the live session, while session_create refuses to make a second one.
  EXPECT_EQ(session_create(&builtin), nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 768));
  lyn7_upset();
}

TEST(EngineSessionLife, DestroyWithoutSession) {
  // No init runs here to pass the recorder in, so it is installed by hand.
  engine_set_error_handler(ErrorLog::record);
  ErrorLog::clear();
  EXPECT_EQ(session_destroy(nullptr), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 880));
}

TEST(EngineSessionLife, ExternalFuncWithoutSessionAnswersMinusTwo) {
  for (int selector : {4, 5, 6, 7}) EXPECT_EQ(set_external_func(nullptr, selector, 1), -2);
}

TEST(EngineSessionLife, ShapeEntriesWithoutSessionAnswerMinusOne) {
  engine_set_error_handler(ErrorLog::record);
  EXPECT_EQ(lyn_new_shapes(nullptr), -1);
  EXPECT_EQ(lyn_load_shapes(nullptr, "/tmp/x"), -1);
  EXPECT_EQ(lyn_save_shapes(nullptr, "/tmp/x"), -1);
}

TEST_F(EngineTest, ExternalFuncSelectors) {
  // Only the low byte is kept: 0x17E is 0x100 + 0x7E, so 0x7E is stored.
  EXPECT_EQ(set_external_func(session_, 4, 0x17E), 0);
  EXPECT_EQ(engine_globals()->reject_byte, 0x7E);
  EXPECT_EQ(set_external_func(session_, 6, 1), 0);
  EXPECT_EQ(engine_globals()->learn_message_mode, 1);
  EXPECT_EQ(set_external_func(session_, 7, 0), -1);
}

TEST_F(EngineTest, VersionAndDefaults) {
  EXPECT_EQ(get_lyn_version(), 2049);
  EXPECT_EQ(VelaEditDico(), 0);
  EXPECT_EQ(session_->resolution, 300);
  EXPECT_EQ(session_->pitch_mode, 2);
  EXPECT_EQ(session_->threshold, 128);
  EXPECT_EQ(session_->pp_value_a, 255);
  EXPECT_NE(session_->learn_callback, nullptr);
  EXPECT_NE(session_->shape_base, nullptr);
  EXPECT_NE(session_->pp_module, nullptr);
  int list[SHAPE_SETTINGS_LIST_SIZE];
  EXPECT_EQ(shape_settings_defaults(nullptr, list), 0);
  const int expected[] = {4, 600, 7, 6000, 6, 2000, 5, 500, 17, 1, 19, 9, 20, 2, 0, 0};
  // Compares just the sixteen ints of expected, however long the list is.
  EXPECT_EQ(std::memcmp(list, expected, sizeof expected), 0);
}

TEST(EngineErrorReport, DefaultBoxTextAndFallbackToStandardError) {
  char text[64];
  engine_error_text(text, sizeof text, 0x1800, 0xC0, 0x400);
  EXPECT_STREQ(text, "us:1800 sev:c0 code:400");

  engine_set_error_handler(nullptr);
  // The capture has to start before the report is made, as it sees only what is written after it.
  testing::internal::CaptureStderr();
  engine_error(0x1500, 0x10, 0x77);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "us:1500 sev:10 code:77\n");

  // With a window that has the focus, the box goes to it, without a caption.
  static std::string shown, caption;
  PlatformWindow focus{};
  focus.size = sizeof focus;
  // The lambda captures nothing, so it can serve as a plain function pointer; it reaches shown and
  // caption because they are static.
  focus.message_box = [](PlatformWindow *, const char *t, const char *c, uint32_t, const char *, int *) {
    shown = t;
    caption = c;
    return 1;
  };
  platform_set_focus_window(&focus);
  engine_error(0x1A40, 0xC0, 151);
  platform_set_focus_window(nullptr);
  // The code is printed in hexadecimal: 151 is 9 * 16 + 7, hence 97.
  EXPECT_EQ(shown, "us:1a40 sev:c0 code:97");
  EXPECT_EQ(caption, "");
}

}  // namespace
