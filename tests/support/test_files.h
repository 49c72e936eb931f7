// test_files.h: files and commands in tests, one copy for every test program.
//
//   slurp         a file's bytes; "" when it cannot be read
//   file_text     a file's bytes, or "<missing>" when it cannot be opened (a test can tell an
//                 empty file from none)
//   write_file    a file made or cut to these bytes; false when it could not be written whole
//   run_command   runs a command through /bin/sh; its exit status (-1 when it could not run or
//                 did not exit); its standard output into *output, or thrown away with its
//                 standard error when output is null
//   command_output  runs a command through /bin/sh; its standard output, and its exit status in
//                 *status when status is not null
//
// Header only, so that every test program, whatever it links, can use it.
#ifndef QUILLORA_TESTS_SUPPORT_TEST_FILES_H
#define QUILLORA_TESTS_SUPPORT_TEST_FILES_H

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace quillora_test {

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool write_file(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

inline bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  return write_file(path, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

inline int run_command(const std::string &command, std::string *output = nullptr) {
  if (output == nullptr) {
    const int status = std::system(("( " + command + " ) >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  output->clear();
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) output->append(buffer.data(), n);
  const int status = pclose(p);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string command_output(const std::string &command, int *status = nullptr) {
  std::string out;
  const int result = run_command(command, &out);
  if (status != nullptr) *status = result;
  return out;
}

}  // namespace quillora_test

#endif
