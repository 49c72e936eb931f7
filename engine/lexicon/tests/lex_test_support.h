// Support for the lexicon's tests: a fixture over the shared test host (test_host.h) that opens a
// post-processor module per test, and small file builders on the generator's writer.
#ifndef QUILLORA_ENGINE_LEXICON_TESTS_LEX_TEST_SUPPORT_H
#define QUILLORA_ENGINE_LEXICON_TESTS_LEX_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/interface/tests/engine_test_support.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_session.h"
#include "engine/postproc/tests/test_host.h"
#include "tools/ytr/ytr_writer.h"

std::vector<uint16_t> u16(const std::u16string &s);  // not terminated
std::vector<uint16_t> u16z(const std::u16string &s); // 0-terminated

// A section word from a string (mark 2 unless given).
ytr::SectionWord section_word(const std::u16string &s, uint8_t mark = 2);
// A file spec holding the given words, one section per first code.
ytr::FileSpec spec_with_words(uint16_t type, const std::vector<std::u16string> &words);
// The default key and start block.
const uint8_t *test_key();
const uint8_t *test_start();
std::vector<uint8_t> file_bytes(const ytr::FileSpec &spec);

class LexTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A session of the language; the host's files must be in place.
  PpSession *create(int language);
  // The record of a session, locked with its tables for the duration of a test step.
  PpSessionRecord *lock(PpSession *s);
  void unlock(PpSession *s);
  PpHostTable table_{};
  TestHost host_;
};

#endif
