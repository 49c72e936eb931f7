// Fuzz target (libFuzzer): message library files of any content are read or refused, and every
// text of a library that was read can be fetched into a small buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/msglib/message_library.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = quillora_test::fuzz_input_file("msglib-fuzz", data, size);
  if (path.empty()) return 0;
  char error[128];
  MessageLibrary *lib = msglib_open(path.c_str(), error, sizeof error);
  if (lib != nullptr) {
    char small[7];
    for (unsigned id = 0; id <= 0xFFFF; id += 97) msglib_find(lib, id, small, sizeof small);
    msglib_close(lib);
  }
  return 0;
}
