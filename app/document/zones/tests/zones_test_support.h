// Test support for the zone set: a fresh zone set with the default types per test, a page view
// that records what the zone set asks of it, and recorders for the page and engine services.
#ifndef QUILLORA_APP_DOCUMENT_ZONES_TESTS_ZONES_TEST_SUPPORT_H
#define QUILLORA_APP_DOCUMENT_ZONES_TESTS_ZONES_TEST_SUPPORT_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/document/zones/zone_set.h"
#include "app/foundation/tests/foundation_test_support.h"

// What the recording page view saw.
struct RecordingView {
  int32_t type = 0;
  int32_t rectangle = 1;
  int32_t width = 1000, height = 1000;
  std::vector<std::string> messages;
  std::vector<std::string> tool_captions;
  int32_t captures = 0;
  int32_t outlines_drawn = 0;
};

class ZonesTest : public FoundationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  PageView *view() { return reinterpret_cast<PageView *>(&view_); }
  Layout *layout() { return current_layout(); }
  // Adds a window without checks; answers its index.
  int32_t add(int32_t type, std::vector<int16_t> coords, int32_t order = 0,
              const char *start = "", const char *end = "");
  std::vector<int16_t> coords_of(int32_t window);
  // Draws a rectangle with the recording view's rectangle tool; answers the finish's answer.
  int32_t draw_rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // The whole of a file, or "" when it cannot be read.
  static std::string file_bytes(const std::string &path);
  static void write_file(const std::string &path, const std::string &bytes);
  // Keeps bytes as a seed of the fuzz target of that kind ("text" or "binary") under the build
  // folder's app/document/zones/fuzz_seeds.
  static void keep_seed(const char *kind, const std::string &name, const std::string &bytes);
  // Runs a write while no file may grow beyond limit bytes (a full disk); answers its answer.
  static int32_t with_file_size_limit(size_t limit, const std::function<int32_t()> &write);
  // Names of the files in dir_.
  std::vector<std::string> files_in_dir();

  RecordingView view_;

 public:
  static int32_t zones_edited;
  static std::vector<int32_t> released_zones;
  static int32_t released_all;
};

#endif
