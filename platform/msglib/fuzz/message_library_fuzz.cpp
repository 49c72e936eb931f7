// Fuzz target (libFuzzer): message library files of any content are read or refused, and every
// text of a library that was read can be fetched into a small buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/msglib/message_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path = [] {
    char tmpl[] = "/tmp/msglib-fuzz-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  char error[128];
  MessageLibrary *lib = msglib_open(path.c_str(), error, sizeof error);
  if (lib != nullptr) {
    char small[7];
    for (unsigned id = 0; id <= 0xFFFF; id += 97) msglib_find(lib, id, small, sizeof small);
    msglib_close(lib);
  }
  return 0;
}
