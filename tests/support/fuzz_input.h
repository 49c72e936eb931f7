// fuzz_input.h: the input of a fuzz target that reads files, written where the reader looks.
//
//   fuzz_input_file   writes the bytes to this process's scratch file and answers its path
//                     ("" when it cannot be written); the file is made once per process under
//                     TMPDIR (or /tmp), named after `prefix`
//
// Header only, for the fuzz targets of every folder.
#ifndef QUILLORA_TESTS_SUPPORT_FUZZ_INPUT_H
#define QUILLORA_TESTS_SUPPORT_FUZZ_INPUT_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace quillora_test {

inline std::string fuzz_input_file(const char *prefix, const uint8_t *data, size_t size) {
  static const std::string path = [prefix] {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")) + "/" + prefix + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return std::string();
    close(fd);
    return pattern;
  }();
  if (path.empty()) return path;
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return std::string();
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written ? path : std::string();
}

}  // namespace quillora_test

#endif
