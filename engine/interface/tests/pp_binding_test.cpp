// The post-processor binding: the host table built from the session's services, the page-level
// command sequences on a language session, and their failures without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/pp_binding.h"
#include "engine/interface/tests/engine_test_support.h"

namespace {

// Checks the post-processor binding against the live session that the base fixture provides. Page
// commands take only the session and find the language session through its language_session field,
// so a test has to call language() before it opens, runs or ends a page. The fixture keeps that
// language session and frees it at teardown; tests that create their own must free them.
class PpBindingTest : public EngineTest {
 protected:
  // The language session is freed first, while the session passed to the call still exists.
  void TearDown() override {
    if (language_ != nullptr) pp_language_free(session_, language_);
    EngineTest::TearDown();
  }
  // Only the latest language session is remembered for teardown, so call this once per test.
  PpSession *language() {
    language_ = pp_language_create(session_, 1);
    session_->language_session = language_;
    return language_;
  }
  PpSession *language_ = nullptr;
};

TEST_F(PpBindingTest, HostTableTakesTheSessionsServices) {
  PpHostTable t;
  pp_host_table(session_, &t);
  EXPECT_EQ(t.file_open, host_open);
  EXPECT_EQ(t.file_close, host_close);
  EXPECT_EQ(t.alloc, session_->mem.alloc);
  EXPECT_EQ(t.lock, session_->mem.lock);
  EXPECT_EQ(t.unlock, session_->mem.unlock);
  EXPECT_EQ(t.free, session_->mem.free);
  EXPECT_EQ(t.realloc, session_->mem.realloc);
  // Several slots of the table repeat one service, and each copy is checked on its own.
  EXPECT_EQ(t.realloc_2, session_->mem.realloc);
  EXPECT_EQ(t.lock_2, session_->mem.lock);
  EXPECT_EQ(t.unlock_2, session_->mem.unlock);
  EXPECT_EQ(t.free_2, session_->mem.free);
  EXPECT_EQ(t.realloc_3, session_->mem.realloc);
  EXPECT_EQ(t.decision_read, decision_ctl_read);
  EXPECT_EQ(t.file_read, host_file_read);
  EXPECT_EQ(t.file_seek_to, host_file_seek_to);
  EXPECT_EQ(t.module, session_->pp_module);
  // The comparison above would also pass if both sides were null, so the module is checked
  // separately.
  EXPECT_NE(t.module, nullptr);
}

TEST_F(PpBindingTest, PageCommandsOnALanguageSession) {
  // Stops the test here on failure, as the page commands below would all fail without a language
  // session.
  ASSERT_NE(language(), nullptr);
  EXPECT_EQ(pp_start_page(session_), 0);
  EXPECT_EQ(pp_end_page(session_), 0);
  EXPECT_EQ(pp_end_page(session_), -1);  // no page is open any more
  // The run opens, runs and closes a page: the final stream lands in the output block.
  const MemCallbacks &mem = session_->mem;
  MemBlock layout = nullptr, output = nullptr;
  // Sizes are in bytes: five 16-bit words make 10, and the allocator returns the size it granted.
  ASSERT_EQ(mem.alloc(&layout, 2 * 5), 10u);
  const uint16_t words[] = {3, 3, 0x9600, 0x9B01, 0x8200};
  std::copy(words, words + 5, static_cast<uint16_t *>(mem.lock(&layout)));
  ASSERT_EQ(mem.alloc(&output, 6), 6u);
  auto *o = static_cast<uint16_t *>(mem.lock(&output));
  // The output block starts with room for three words only, yet five are read back below, so the
  // run has to enlarge it.
  o[0] = 0, o[1] = 1, o[2] = 0;
  EXPECT_EQ(pp_run_page(session_, &layout, &output), 0);
  // Locked again after the run, because the earlier pointer may no longer match the enlarged
  // block.
  const auto *out = static_cast<const uint16_t *>(mem.lock(&output));
  EXPECT_EQ(out[0], 3);
  // The three words after the two leading ones must come through unchanged, matching the 3 in
  // out[0].
  EXPECT_EQ(std::vector<uint16_t>(out + 2, out + 5), std::vector<uint16_t>(words + 2, words + 5));
  mem.free(&layout);
  mem.free(&output);
}

TEST_F(PpBindingTest, WithoutALanguageSessionEveryPageCommandFails) {
  session_->language_session = nullptr;
  MemBlock layout = nullptr, output = nullptr;
  EXPECT_EQ(pp_start_page(session_), -1);
  EXPECT_EQ(pp_end_page(session_), -1);
  EXPECT_EQ(pp_run_page(session_, &layout, &output), -1);
}

TEST_F(PpBindingTest, LanguageSessionsRunOutAfterEight) {
  std::vector<PpSession *> made;
  // Nine are requested: index 7 is the eighth and must succeed, index 8 is the ninth and must be
  // null.
  for (int i = 0; i < 9; ++i) made.push_back(pp_language_create(session_, 1));
  EXPECT_NE(made[7], nullptr);
  EXPECT_EQ(made[8], nullptr);
  EXPECT_TRUE(ErrorLog::contains(MOD_SESSION, SEV_ERROR, 1793));
  // The list includes the null ninth entry, so this also expects freeing null to return 0.
  for (PpSession *s : made) EXPECT_EQ(pp_language_free(session_, s), 0);
}

}  // namespace
