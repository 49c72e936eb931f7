// Support for the engine's tests: an error log that stands in for the host's error callback, and
// a fixture that opens an engine session for each test and closes it afterwards.
#ifndef QUILLORA_ENGINE_INTERFACE_TESTS_ENGINE_TEST_SUPPORT_H
#define QUILLORA_ENGINE_INTERFACE_TESTS_ENGINE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/interface/session.h"

using ErrorReport = std::tuple<int, int, int>;  // module, severity, code

struct ErrorLog {
  static std::vector<ErrorReport> &reports();
  static int record(int module, int severity, int code);
  static bool contains(int module, int severity, int code);
  static void clear() { reports().clear(); }
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  EngineSession *session_ = nullptr;
  // The data folder the session is opened with (set before SetUp runs; "" for none).
  const char *data_folder_ = "";
};

#endif
