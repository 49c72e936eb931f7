/*
 * help.cpp: help pages opened with the desktop's viewer.
 *
 *   show_help, open_with_viewer, set_help_base_name, help_base_name, help_page_path
 *
 * Notes
 *  1. The viewer is started by a double fork: the intermediate child exits at once and is
 *     reaped here, the viewer is adopted by init, so no zombie is left and nothing waits for the
 *     viewer. Everything the children need is prepared before the first fork; between fork and
 *     exec only async-signal-safe calls are made.
 */
#include "app/foundation/help.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/foundation/program.h"
#include "app/foundation/texts.h"

namespace {

std::string g_base_name;

bool is_regular(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_executable(const std::string &path) { return is_regular(path) && access(path.c_str(), X_OK) == 0; }

/* The viewer program, or an empty string. */
std::string find_viewer() {
  const char *env = std::getenv("QUILLORA_OPENER");
  if (env != nullptr && env[0] != '\0') {
    if (std::strcmp(env, "none") == 0 || env[0] != '/') return "";
    return is_executable(env) ? env : "";
  }
  const char *path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "";
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t colon = list.find(':', pos);
    if (colon == std::string::npos) colon = list.size();
    std::string dir = list.substr(pos, colon - pos);
    pos = colon + 1;
    if (dir.empty() || dir[0] != '/') continue;  // never the working folder
    std::string candidate = dir + "/xdg-open";
    if (is_executable(candidate)) return candidate;
  }
  return "";
}

const char *topic_page(int topic) {
  switch (topic & 0xFFFF) {
    case 100: return "html/Upgrade.htm";
    case 102: return "html/Support.htm";
    case 103: return "html/VELA.htm";
    case 104: return "html/AdjustIm.htm";
    case 106: return "html/lowres.htm";
    default: return "index.htm";
  }
}

}  // namespace

extern "C" void set_help_base_name(const char *name) {
  if (name != nullptr) g_base_name = name;
}

extern "C" const char *help_base_name(void) {
  if (g_base_name.empty()) {
    char text[64];
    if (load_text(0x1700, 0x45, text, sizeof text) != nullptr) {
      g_base_name.assign(text, strnlen(text, 8));
    } else {
      g_base_name.assign(program_caption(), strnlen(program_caption(), 9));
    }
  }
  return g_base_name.c_str();
}

extern "C" int help_page_path(int topic, char *out, size_t capacity) {
  std::string page = std::string(program_folder()) + help_base_name() + ".help/" + topic_page(topic);
  if (out == nullptr || page.size() + 1 > capacity || page.size() > INT_MAX) return -1;
  std::memcpy(out, page.c_str(), page.size() + 1);
  return static_cast<int>(page.size());
}

extern "C" int open_with_viewer(const char *target) {
  if (target == nullptr || target[0] == '\0') return HELP_NO_VIEWER;
  std::string viewer = find_viewer();
  if (viewer.empty()) return HELP_NO_VIEWER;
  std::string folder = program_folder();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string argument = target;
  char *argv[] = {viewer.data(), argument.data(), nullptr};
  pid_t child = fork();
  if (child < 0) return HELP_NO_VIEWER;
  if (child == 0) {
    pid_t viewer_pid = fork();
    if (viewer_pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      execv(argv[0], argv);
      _exit(127);
    }
    _exit(viewer_pid < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return HELP_NO_VIEWER;
  }
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? HELP_STARTED : HELP_NO_VIEWER;
}

extern "C" int show_help(PlatformWindow *, int topic) {
  char page[4096];
  if (help_page_path(topic, page, sizeof page) < 0 || !is_regular(page)) return HELP_NO_PAGE;
  return open_with_viewer(page);
}
