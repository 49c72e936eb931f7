// A stand-in Asian recognition library for the bridge's tests: the eight entry points answer what
// the test scripted through fake_vx_fe_script, and count the calls made to them. Built twice: as
// a whole library, and without vx_fe_get_lang_type (FAKE_VX_FE_PARTIAL) to show a library that
// lacks an entry point.
#include <cstring>
#include <string>
#include <vector>

#include "platform/vx_fe/vx_fe.h"

namespace {

struct Script {
  int init_answer = 0;
  int segment_answer = 0;
  int kind = VX_FE_HORIZONTAL;
  int lines = 1;
  int lang_type = VX_FE_JAPANESE;
  int claimed = -1;  // the count get_result reports; -1: the results given
  std::vector<AsianResult> results;
  std::string lang_dic;
  int line_calls = 0, exit_calls = 0;
};

Script g;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void fake_vx_fe_script(int init_answer, int segment_answer, int kind,
                                                              int lines, int lang_type, const AsianResult *results,
                                                              int count, int claimed) {
  g.init_answer = init_answer;
  g.segment_answer = segment_answer;
  g.kind = kind;
  g.lines = lines;
  g.lang_type = lang_type;
  g.results.assign(results, results + count);
  g.claimed = claimed;
  g.line_calls = g.exit_calls = 0;
}

__attribute__((visibility("default"))) const char *fake_vx_fe_lang_dic() { return g.lang_dic.c_str(); }
__attribute__((visibility("default"))) int fake_vx_fe_line_calls() { return g.line_calls; }
__attribute__((visibility("default"))) int fake_vx_fe_exit_calls() { return g.exit_calls; }

__attribute__((visibility("default"))) int vx_fe_ocr_initialize(const char *lang_dic, const char *, const char *,
                                                                const char *) {
  g.lang_dic = lang_dic != nullptr ? lang_dic : "";
  return g.init_answer;
}

__attribute__((visibility("default"))) int vx_fe_ocr_linesegment(int *kind, const unsigned char *, int, int, int, int,
                                                                 int, int, int, int *line_count) {
  *kind = g.kind;
  *line_count = g.lines;
  return g.segment_answer;
}

__attribute__((visibility("default"))) int vx_fe_ocr_1line(int) {
  ++g.line_calls;
  return 0;
}
__attribute__((visibility("default"))) int vx_fe_ocr_post(int) { return 0; }
__attribute__((visibility("default"))) int vx_fe_ocr_post_last(int) { return 0; }

__attribute__((visibility("default"))) int vx_fe_ocr_get_result(int max, int *count, void *buffer) {
  const int n = std::min<int>(max, static_cast<int>(g.results.size()));
  if (n > 0) std::memcpy(buffer, g.results.data(), sizeof(AsianResult) * static_cast<size_t>(n));
  *count = g.claimed >= 0 ? g.claimed : n;
  return 0;
}

__attribute__((visibility("default"))) int vx_fe_ocr_exit(void) {
  ++g.exit_calls;
  return 0;
}

#ifndef FAKE_VX_FE_PARTIAL
__attribute__((visibility("default"))) int vx_fe_get_lang_type(void) { return g.lang_type; }
#endif

}  // extern "C"
