// Support for the post-processor's tests: a fake shape base and character table, and a fixture
// over the shared test host (test_host.h) that opens a module per test.
#ifndef QUILLORA_ENGINE_POSTPROC_TESTS_PP_TEST_SUPPORT_H
#define QUILLORA_ENGINE_POSTPROC_TESTS_PP_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/interface/tests/engine_test_support.h"
#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/pp_session.h"
#include "engine/postproc/tests/test_host.h"

// A shape base of candidate lists and a character table: character n uses shape shapes_of[n]
// (-1 a separator) and has box boxes[n].
struct FakeEngine {
  static FakeEngine *current;
  std::vector<CandidateList> lists;
  std::vector<int> shape_of;
  std::vector<std::array<int16_t, 4>> boxes;
  std::vector<std::vector<int8_t>> geometry;  // records of 3 x 1,280 signed bytes
  int to_latin_calls = 0;
  PpServices services();
};

// The reports besides those of a language data file that could not be opened: the lexicon's
// warning (0x1000, 0, 0x1000) and the engine's file layer's (0x1500, 0x10, 0x89). Sessions of
// these tests run without language data files.
std::vector<ErrorReport> reports_besides_missing_language_data();

// A candidate list with the given alternatives (scores 0, 1, 2, ...).
CandidateList make_list(std::initializer_list<std::u16string> alternatives, int klass = 5);
std::vector<uint16_t> codes(const std::u16string &s);  // 0-terminated

class PpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  PpSession *create(int language);
  PpHostTable table_{};
  TestHost host_;
  FakeEngine fake_;
};

#endif
