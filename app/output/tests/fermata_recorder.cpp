// fermata_recorder.cpp: a recording double of libfermata.so for the tests of the program's page
// path. Every call into it goes to the test's exported fermata_recorder_sink (entry, job, number,
// value); its answer is what Format_API_Write answers. When the job closes, the double reads the
// stream's first word and calls the character reader once more, to show that what was handed
// over is still valid then; unloading is reported too. Built without Format_API_Write when
// RECORDER_INCOMPLETE is defined.
#include <dlfcn.h>

#include <cstdint>

namespace {

using Sink = intptr_t (*)(const char *entry, int job, int number, intptr_t value);

Sink sink() { return reinterpret_cast<Sink>(dlsym(RTLD_DEFAULT, "fermata_recorder_sink")); }

intptr_t tell(const char *entry, int job, int number, intptr_t value) {
  Sink s = sink();
  return s != nullptr ? s(entry, job, number, value) : 0;
}

const uint16_t *g_stream = nullptr;
int (*g_read_one)(int, uint16_t *) = nullptr;

struct Unload {
  ~Unload() { tell("unload", 0, 0, 0); }
} g_unload;

}  // namespace

#define RECORDER_API extern "C" __attribute__((visibility("default")))

RECORDER_API int Format_InitAPI(void) {
  tell("Format_InitAPI", 7, 0, 0);
  return 7;
}

RECORDER_API intptr_t Format_API_SetParam(int job, int number, intptr_t value) {
  if (number == 1) g_stream = reinterpret_cast<const uint16_t *>(value);
  if (number == 20) g_read_one = reinterpret_cast<int (*)(int, uint16_t *)>(value);
  tell("Format_API_SetParam", job, number, value);
  return 0;
}

RECORDER_API int Format_API_Process(int job) {
  tell("Format_API_Process", job, 0, 0);
  return 0;
}

#ifndef RECORDER_INCOMPLETE
RECORDER_API int Format_API_Write(int job) { return static_cast<int>(tell("Format_API_Write", job, 0, 0)); }
#endif

RECORDER_API int Format_CloseAPI(int job) {
  tell("stream word 0", job, 0, g_stream != nullptr ? g_stream[0] : -1);
  uint16_t codes[16] = {};
  tell("first character", job, 0, g_read_one != nullptr && g_read_one(0, codes) >= 0 ? codes[0] : -1);
  tell("Format_CloseAPI", job, 0, 0);
  return 0;
}

RECORDER_API int Format_FmtmsmCheck(void) { return 0; }
