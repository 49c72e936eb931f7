/*
 * Sets up a page in memory for the page-run tests and drives it through pp_command. The order is
 * open_session, whose s_ the commands use, then page, then run or open_page, which build fresh
 * stream and output blocks from the given words. The character accessors and the progress callback
 * are plain functions, so they reach the test's data through static members that SetUp points at
 * the fixture or resets. A page left open is closed in TearDown before its blocks are freed.
 */
#include "engine/postproc/tests/run_test_support.h"

#include <cstring>

#include "engine/interface/host_services.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_run.h"

CharTable *CharTable::current = nullptr;
std::vector<std::array<int, 3>> ProgressLog::calls;
int ProgressLog::cancel_at = 0;

namespace {

bool exists(int n) { return n >= 0 && static_cast<size_t>(n) < CharTable::current->texts.size(); }
// An index past the shape list gives -1, so the character table may be longer than the list of
// shapes.
int shape_of(int n) {
  const auto &s = FakeEngine::current->shape_of;
  return static_cast<size_t>(n) < s.size() ? s[static_cast<size_t>(n)] : -1;
}

// The engine's accessors answer the shape: -1 also for a character without one.
int c_text_attr(void *, int n, uint16_t *text, uint16_t *attr) {
  // The same -1 also comes back for a character without a shape, but in that case text and
  // attribute have been written; here both stay untouched.
  if (!exists(n)) return -1;
  const auto &t = CharTable::current->texts[static_cast<size_t>(n)];
  // All 16 codes are copied, not just those up to the zero, so the caller's buffer needs room for
  // 16.
  std::copy(t.begin(), t.end(), text);
  *attr = CharTable::current->attrs[static_cast<size_t>(n)];
  return shape_of(n);
}
int c_set_text_attr(void *, int n, const uint16_t *text, uint16_t attr) {
  // An empty text is refused before anything changes, so this path cannot blank a character.
  if (!exists(n) || text == nullptr || text[0] == 0) return -1;
  auto &t = CharTable::current->texts[static_cast<size_t>(n)];
  // Clearing first keeps no tail of a longer old text: "abc" overwritten with "x" reads back as
  // "x". The loop stops at 15 codes, which leaves the last slot as terminator.
  t.fill(0);
  for (int i = 0; i < 15 && text[i] != 0; ++i) t[static_cast<size_t>(i)] = text[i];
  CharTable::current->attrs[static_cast<size_t>(n)] = attr;
  ++CharTable::current->writes;
  return shape_of(n);
}

}  // namespace

void CharTable::resize(size_t n) {
  texts.resize(n, std::array<uint16_t, 16>{});
  attrs.resize(n, 0);
}

void CharTable::set(size_t n, const std::u16string &text, uint16_t attr) {
  // Setting past the end grows both vectors together; the characters in between get empty texts
  // and attribute 0.
  if (n >= texts.size()) resize(n + 1);
  texts[n].fill(0);
  for (size_t i = 0; i < text.size() && i < 15; ++i) texts[n][i] = text[i];
  attrs[n] = attr;
}

std::u16string CharTable::text(size_t n) const {
  std::u16string s;
  // An index outside the table throws std::out_of_range through at() and so fails the test.
  for (uint16_t c : texts.at(n)) {
    if (c == 0) break;
    s.push_back(static_cast<char16_t>(c));
  }
  return s;
}

int ProgressLog::callback(int phase, int done, int total) {
  calls.push_back({phase, done, total});
  // The call is logged before the test, so cancel_at 1 stops the first call. Later calls answer 0
  // again.
  return cancel_at != 0 && static_cast<int>(calls.size()) == cancel_at ? -1 : 0;
}

bool reported(int code) { return ErrorLog::contains(MOD_POSTPROC, SEV_ERROR, code); }
bool warned(int code) { return ErrorLog::contains(MOD_POSTPROC, 0, code); }

MemBlock make_stream(const std::vector<uint16_t> &words, int capacity) {
  const size_t cap = capacity < 0 ? words.size() : static_cast<size_t>(capacity);
  MemBlock b = nullptr;
  // Two bytes per word and two header words: 3 words with the default capacity give 10 bytes. With
  // 5 words and capacity 2 the block still holds all 5, in 14 bytes, while its header says 2.
  const size_t size = 2 * (std::max(cap, words.size()) + 2);
  EXPECT_EQ(mem_block_alloc(&b, size), size);
  auto *p = static_cast<uint16_t *>(mem_block_lock(&b));
  std::memset(p, 0, size);
  p[0] = static_cast<uint16_t>(words.size());
  p[1] = static_cast<uint16_t>(cap);
  std::copy(words.begin(), words.end(), p + 2);
  return b;
}

MemBlock make_output() {
  MemBlock b = nullptr;
  EXPECT_EQ(mem_block_alloc(&b, 6), 6u);
  auto *o = static_cast<uint16_t *>(mem_block_lock(&b));
  o[0] = 0;
  o[1] = 1;
  o[2] = 0;
  return b;
}

std::vector<uint16_t> stream_words(MemBlock block) {
  const auto *p = static_cast<const uint16_t *>(mem_block_lock(&block));
  // The count in word 0 decides the length, so spare capacity behind the words is left out.
  return std::vector<uint16_t>(p + 2, p + 2 + p[0]);
}

void RunTest::SetUp() {
  PpTest::SetUp();
  CharTable::current = &chars_;
  // The log is static and outlives a test, so each test starts by emptying it.
  ProgressLog::calls.clear();
  ProgressLog::cancel_at = 0;
}

void RunTest::TearDown() {
  if (page_open_) {
    // The stream is unlocked and the page closed while stream_ and output_ still exist, since the
    // session was given their addresses.
    pp_stream_unlock(s_);
    pp_command(s_, 2, 0, 0);
  }
  if (stream_ != nullptr) mem_block_free(&stream_);
  if (output_ != nullptr) mem_block_free(&output_);
  CharTable::current = nullptr;
  PpTest::TearDown();
}

PpSession *RunTest::open_session(int language) {
  svc_ = fake_.services();
  // These two replace the fake engine's accessors, and the table is installed before the session
  // is created.
  svc_.char_text_attr = c_text_attr;
  svc_.char_set_text_attr = c_set_text_attr;
  pp_services_install(&svc_);
  s_ = create(language);
  EXPECT_NE(s_, nullptr);
  return s_;
}

void RunTest::page(const std::vector<int> &shapes) {
  fake_.shape_of = shapes;
  chars_.resize(shapes.size());
  // Boxes are only added, so those a test has set beforehand keep their values.
  if (fake_.boxes.size() < shapes.size()) fake_.boxes.resize(shapes.size(), {{0, 0, 10, 20}});
  for (size_t i = 0; i < shapes.size(); ++i) {
    const int shape = shapes[i];
    // A character without a usable list keeps its present text, which is empty if it is new.
    if (shape < 0 || static_cast<size_t>(shape) >= fake_.lists.size()) continue;
    std::u16string first;
    for (const uint16_t *c = fake_.lists[static_cast<size_t>(shape)].codes; *c != 0; ++c)
      first.push_back(static_cast<char16_t>(*c));
    chars_.set(i, first, 0);
  }
}

int RunTest::run(const std::vector<uint16_t> &words, bool close) {
  if (stream_ != nullptr) mem_block_free(&stream_);
  if (output_ != nullptr) mem_block_free(&output_);
  stream_ = make_stream(words);
  output_ = make_output();
  // Static, so the address handed over with command 7 stays valid after this function returns.
  static uint8_t allowed[1280];
  std::memset(allowed, 1, sizeof allowed);
  const std::vector<std::pair<int, intptr_t>> sequence = {
      {1, 0},
      {7, reinterpret_cast<intptr_t>(allowed)},
      {14, reinterpret_cast<intptr_t>(&ProgressLog::callback)},
      {4, reinterpret_cast<intptr_t>(&stream_)},
      {5, reinterpret_cast<intptr_t>(&output_)},
      {8, reinterpret_cast<intptr_t>(this)},
  };
  for (const auto &[command, value] : sequence) EXPECT_EQ(pp_command(s_, command, value, 0), 0) << command;
  const int result = pp_command(s_, 3, 0, 0);
  // The result of command 3 is taken first, so closing cannot change it; an unclosed page is left
  // to TearDown.
  if (close) EXPECT_EQ(pp_command(s_, 2, 0, 0), 0);
  else page_open_ = true;
  return result;
}

void RunTest::open_page(const std::vector<uint16_t> &words) {
  if (stream_ != nullptr) mem_block_free(&stream_);
  if (output_ != nullptr) mem_block_free(&output_);
  stream_ = make_stream(words);
  output_ = make_output();
  static uint8_t allowed[1280];
  std::memset(allowed, 1, sizeof allowed);
  ASSERT_EQ(pp_command(s_, 7, reinterpret_cast<intptr_t>(allowed), 0), 0);
  ASSERT_EQ(pp_command(s_, 4, reinterpret_cast<intptr_t>(&stream_), 0), 0);
  ASSERT_EQ(pp_command(s_, 5, reinterpret_cast<intptr_t>(&output_), 0), 0);
  ASSERT_EQ(pp_command(s_, 8, reinterpret_cast<intptr_t>(this), 0), 0);
  // Here the page is opened after the blocks are given, whereas run opens it first.
  ASSERT_EQ(pp_command(s_, 1, 0, 0), 0);
  // Set before the lock, so TearDown closes the page even if locking fails.
  page_open_ = true;
  ASSERT_EQ(pp_stream_lock(s_), 0);
}

void RunTest::set_flags(uint16_t set, uint16_t clear) {
  PpSessionRecord *r = pp_record_lock(s_);
  ASSERT_NE(r, nullptr);
  // Clearing comes last, so a bit in both masks ends up clear: flags 0, set 3, clear 1 gives 2.
  r->flags = static_cast<uint16_t>((r->flags | set) & ~clear);
  pp_record_unlock(s_);
}
