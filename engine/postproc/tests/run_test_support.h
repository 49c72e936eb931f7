// Support for the page-run tests: a character table with texts and attributes beside the fake
// shape base, layout streams and output blocks in the engine's own memory blocks (sized exactly,
// so that a read past a stream's end is caught), a scripted progress callback, and a fixture that
// makes a session and runs pages through the command interface.
#ifndef QUILLORA_ENGINE_POSTPROC_TESTS_RUN_TEST_SUPPORT_H
#define QUILLORA_ENGINE_POSTPROC_TESTS_RUN_TEST_SUPPORT_H

#include <array>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/tests/pp_test_support.h"

// The characters of a page: text (at most 15 codes) and attribute of each, beside the fake
// engine's shapes and boxes. A character whose shape is -1 still exists, as in the engine.
struct CharTable {
  static CharTable *current;
  std::vector<std::array<uint16_t, 16>> texts;
  std::vector<uint16_t> attrs;
  int writes = 0;
  void resize(size_t n);
  void set(size_t n, const std::u16string &text, uint16_t attr = 0);
  std::u16string text(size_t n) const;
};

// Progress calls seen and the call (counted from 1) that answers -1; 0 never.
struct ProgressLog {
  static std::vector<std::array<int, 3>> calls;
  static int cancel_at;
  static int callback(int phase, int done, int total);
};

bool reported(int code);
bool warned(int code);

// A movable block {count, capacity, words...} of exactly capacity + 2 words.
MemBlock make_stream(const std::vector<uint16_t> &words, int capacity = -1);
MemBlock make_output();  // the 6 bytes {0, 1} the engine hands in
std::vector<uint16_t> stream_words(MemBlock block);  // the words counted by word 0

class RunTest : public PpTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A session of the language with every code allowed, the services of the fakes installed.
  PpSession *open_session(int language = 1);
  // The characters 0..n-1: shape[i] (-1 none) with the list's first alternative as text.
  void page(const std::vector<int> &shapes);
  // The engine's command sequence of a run; answers command 3's result.
  int run(const std::vector<uint16_t> &words, bool close = true);
  // Opens the page (command 1) with the stream given (command 4) locked as a run locks it.
  void open_page(const std::vector<uint16_t> &words);
  void set_flags(uint16_t set, uint16_t clear);

  PpServices svc_{};
  CharTable chars_;
  PpSession *s_ = nullptr;
  MemBlock stream_ = nullptr;
  MemBlock output_ = nullptr;
  bool page_open_ = false;
};

#endif
