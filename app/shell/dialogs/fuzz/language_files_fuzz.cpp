// Fuzz target: the language dialogs' readers of the program folder: a language data file's
// number (its first bytes, as a file) and a message library's file name (up to 300 bytes).
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/shell/dialogs/language_files.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string path = quillora_test::fuzz_input_file("language-file", data, size);
  if (!path.empty()) {
    const int language = language_file_language(path.c_str());
    if (language < -1 || language > 255) abort();
    if ((size < 2) != (language == -1)) abort();
  }
  if (size > 300) return 0;
  std::string name(reinterpret_cast<const char *>(data), size);
  name = name.c_str();  // a file name ends at its first zero byte
  const int interface = message_library_language(name.c_str());
  if (interface < -1 || interface > 58) abort();
  if (name.size() < 10 && interface != -1) abort();
  return 0;
}
