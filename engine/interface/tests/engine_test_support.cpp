/*
 * Collects the engine's error reports in one list shared by the whole process. Each test empties
 * it before and after opening its session, so what it finds there came from its own calls.
 */
#include "engine/interface/tests/engine_test_support.h"

#include <algorithm>

std::vector<ErrorReport> &ErrorLog::reports() {
  static std::vector<ErrorReport> list;
  return list;
}

// Reports are appended in order and duplicates are kept.
int ErrorLog::record(int module, int severity, int code) {
  reports().emplace_back(module, severity, code);
  return 0;
}

bool ErrorLog::contains(int module, int severity, int code) {
  const auto &r = reports();
  return std::find(r.begin(), r.end(), ErrorReport{module, severity, code}) != r.end();
}

void EngineTest::SetUp() {
  ErrorLog::clear();
  session_ = lyn7_init(nullptr, data_folder_, nullptr, ErrorLog::record, nullptr);
  ASSERT_NE(session_, nullptr);
  ErrorLog::clear();
}

void EngineTest::TearDown() {
  EXPECT_EQ(lyn7_upset(), 0);
  session_ = nullptr;
}
