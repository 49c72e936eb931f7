// temp_folder.h: a test's own folder under TMPDIR.
//
//   make_temp_folder     a new, empty folder with a unique name: $TMPDIR (or /tmp) /<prefix>-XXXXXX
//   remove_temp_folder   the folder and everything in it, without a shell
//
// Header only, so that every test program, whatever it links, can use it.
#ifndef QUILLORA_TESTS_SUPPORT_TEMP_FOLDER_H
#define QUILLORA_TESTS_SUPPORT_TEMP_FOLDER_H

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace quillora_test {

// Answers "" when the folder cannot be made.
inline std::string make_temp_folder(const std::string &prefix) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp != nullptr && *tmp != '\0' ? std::string(tmp) : std::string("/tmp")) + "/" + prefix + "-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

inline void remove_temp_folder(const std::string &folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace quillora_test

#endif
