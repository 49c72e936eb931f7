/*
 * office_program.cpp: finding the office program and telling a headless run.
 *
 *   office_program_path, platform_headless
 *
 * Notes
 *  1. The program is never looked for through a relative PATH entry or the working folder, and
 *     the environment's or profile's choice counts only as an absolute path: an office program
 *     is started with the user's files, so it must be the one the user installed.
 *  2. "none" in QUILLORA_SOFFICE says there is no office program even when one is installed
 *     (tests and machines that must not start one). A value that is neither "none" nor absolute
 *     is not a choice and the search goes on.
 */
#include "platform/office/office_program.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/profile.h"

namespace {

bool executable_file(const std::string &path) {
  struct stat st;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

int answer(const std::string &path, char *out, size_t capacity) {
  if (path.size() + 1 > capacity) return -1;
  memcpy(out, path.c_str(), path.size() + 1);
  return static_cast<int>(path.size());
}

std::string env(const char *name) {
  const char *value = getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

extern "C" int office_program_path(const char *profile_section, char *out, size_t capacity) {
  if (out == nullptr || capacity == 0) return -1;
  out[0] = '\0';
  const std::string chosen = env("QUILLORA_SOFFICE");
  if (chosen == "none") return -1;  // note 2
  if (!chosen.empty() && chosen[0] == '/') return executable_file(chosen) ? answer(chosen, out, capacity) : -1;
  if (profile_section != nullptr) {
    char value[4096];
    get_profile_string(profile_section, "soffice", "", value, sizeof value);
    if (value[0] == '/') return executable_file(value) ? answer(value, out, capacity) : -1;
  }
  const std::string path = env("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') {  // note 1
      if (folder.back() != '/') folder += '/';
      if (executable_file(folder + "soffice")) return answer(folder + "soffice", out, capacity);
    }
    start = end + 1;
  }
  return -1;
}

extern "C" int platform_headless(void) {
  std::string platform = env("QT_QPA_PLATFORM");
  platform = platform.substr(0, platform.find(':'));
  if (!platform.empty()) return platform == "offscreen" || platform == "minimal" ? 1 : 0;
  return env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty() ? 1 : 0;
}
