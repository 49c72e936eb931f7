// Fuzz target (libFuzzer): a profile file of any content is read, and a write to it keeps a file
// that reads back the written value.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/win32/profile.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = quillora_test::fuzz_input_file("profile-fuzz", data, size);
  if (path.empty()) return 0;
  char buf[64];
  get_private_profile_string("Quillora", "menu", "", buf, sizeof buf, path.c_str());
  get_private_profile_int("twain", "synchro", 1, path.c_str());
  if (write_private_profile_string("Quillora", "menu", "7", path.c_str()) == 1) {
    if (get_private_profile_int("quillora", "MENU", 0, path.c_str()) != 7) std::abort();
  }
  write_private_profile_string("intl", nullptr, nullptr, path.c_str());
  return 0;
}
