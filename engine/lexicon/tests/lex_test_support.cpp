/*
 * Builds dictionary files in memory and runs each test against a newly opened post-processor
 * module on a test host. Word lists become sections grouped by first code, and the serialised
 * bytes use the same key and start block that the two accessors hand out. The fixture installs its
 * error handler and host before opening the module and removes them only after closing it.
 */
#include "engine/lexicon/tests/lex_test_support.h"

#include <algorithm>
#include <cstring>

#include "engine/data/resources.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"
#include "engine/lexicon/section_key.h"

namespace {

const uint8_t kKey[8] = LEX_SECTION_KEY_DEFAULT;
const uint8_t kStart[8] = LEX_SECTION_START_DEFAULT;

}  // namespace

std::vector<uint16_t> u16(const std::u16string &s) { return std::vector<uint16_t>(s.begin(), s.end()); }
std::vector<uint16_t> u16z(const std::u16string &s) {
  auto v = u16(s);
  v.push_back(0);
  return v;
}

ytr::SectionWord section_word(const std::u16string &s, uint8_t mark) { return {u16(s), mark}; }

ytr::FileSpec spec_with_words(uint16_t type, const std::vector<std::u16string> &words) {
  ytr::FileSpec spec;
  spec.language = type;
  spec.type = type;
  spec.pairs.push_back({'a', 'b', 10, 0});
  std::map<int, std::vector<ytr::SectionWord>> by_code;
  // The words cat, cut and dog give a two-word list under 'c' and a one-word list under 'd'. An
  // empty word would land under code 0, because w[0] then reads the string's terminator.
  for (const auto &w : words) by_code[w[0]].push_back(section_word(w));
  for (auto &[code, list] : by_code) spec.sections[code] = ytr::build_section(list);
  return spec;
}

const uint8_t *test_key() { return kKey; }
const uint8_t *test_start() { return kStart; }

std::vector<uint8_t> file_bytes(const ytr::FileSpec &spec) { return ytr::write_file(spec, kKey, kStart); }

void LexTest::SetUp() {
  ErrorLog::clear();
  engine_set_error_handler(ErrorLog::record);
  TestHost::current = &host_;
  host_.decision = decision_resource();
  ASSERT_FALSE(host_.decision.empty());
  table_ = host_.table();
  ASSERT_NE(pp_open(&table_), nullptr);
}

void LexTest::TearDown() {
  // The module must be closed before the count is read, since blocks it still holds would show up
  // as leaks.
  pp_close(&table_);
  EXPECT_EQ(host_.live, 0) << "blocks left allocated";
  engine_set_error_handler(nullptr);
  TestHost::current = nullptr;
}

PpSession *LexTest::create(int language) { return pp_session_create(&table_, language); }

PpSessionRecord *LexTest::lock(PpSession *s) {
  PpSessionRecord *r = pp_record_lock(s);
  if (r != nullptr) pp_tables_lock(s);
  return r;
}

// Releases in the reverse order of lock: tables first, then the record.
void LexTest::unlock(PpSession *s) {
  pp_tables_unlock(s);
  pp_record_unlock(s);
}
