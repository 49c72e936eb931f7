/*
 * office_run.cpp: starting the office program (see office_run.h).
 *
 *   spawn                  posix_spawn of an argument vector, standard input from /dev/null
 *   file_url               a path as a percent-encoded file URL (the profile folder)
 *   office_start_detached, office_convert, office_open_writer, office_open_calc_text
 *
 * Notes
 *  1. A detached start goes through an intermediate child that starts the program and ends at
 *     once; the caller reaps that child, and the program is adopted by init, so no zombie is
 *     left for the program's life.
 *  2. The converter's result is found by its name (the input's base name with the extension)
 *     in an output folder of the caller's; a missing file after a clean exit is a failure (the
 *     office program answers 0 even when it could not read the input).
 */
#include "platform/office/office_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

pid_t spawn(const char *program, const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  std::vector<std::string> copy = arguments;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

int wait_for(pid_t pid, int timeout_seconds) {
  const time_t end = time(nullptr) + timeout_seconds;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) return -1;
    if (time(nullptr) > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

bool usable(const char *s) { return s != nullptr && *s != '\0'; }

// A path as a file URL: every byte outside the unreserved set and "/" percent-encoded.
std::string file_url(const std::string &path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(hex[c >> 4]);
      url.push_back(hex[c & 15]);
    }
  }
  return url;
}

}  // namespace

extern "C" int office_start_detached(const char *program, const char *const *arguments) {
  if (!usable(program) || arguments == nullptr) return -1;
  std::vector<std::string> args = {program};
  for (const char *const *a = arguments; *a != nullptr; ++a) args.emplace_back(*a);
  // Note 1.
  const pid_t middle = fork();
  if (middle < 0) return -1;
  if (middle == 0) {
    setsid();
    _exit(spawn(program, args) > 0 ? 0 : 1);
  }
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

extern "C" int office_convert(const char *program, const char *input, const char *filter, const char *extension,
                              const char *out_folder, const char *profile_folder, int timeout_seconds,
                              char *out, size_t capacity) {
  if (!usable(program) || !usable(input) || !usable(filter) || !usable(extension) || !usable(out_folder) ||
      !usable(profile_folder) || out == nullptr || capacity == 0 || timeout_seconds <= 0)
    return -1;
  out[0] = '\0';
  std::string folder = out_folder;
  if (folder.back() != '/') folder += '/';
  std::string base = input;
  base = base.substr(base.rfind('/') + 1);
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  const std::string result = folder + base + "." + extension;
  if (result.size() + 1 > capacity) return -1;
  unlink(result.c_str());
  const std::vector<std::string> args = {program,
                                         "--headless",
                                         "--norestore",
                                         "--nolockcheck",
                                         "-env:UserInstallation=" + file_url(profile_folder),
                                         "--convert-to",
                                         filter,
                                         "--outdir",
                                         folder,
                                         input};
  const pid_t pid = spawn(program, args);
  if (pid < 0) return -1;
  const int status = wait_for(pid, timeout_seconds);
  struct stat st;
  if (status != 0 || stat(result.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;  // note 2
  std::memcpy(out, result.c_str(), result.size() + 1);
  return static_cast<int>(result.size());
}

extern "C" int office_open_writer(const char *program, const char *file) {
  if (!usable(file)) return -1;
  const char *args[] = {"--writer", "--norestore", file, nullptr};
  return office_start_detached(program, args);
}

extern "C" int office_open_calc_text(const char *program, const char *file) {
  if (!usable(file)) return -1;
  const char *args[] = {"--calc", "--infilter=Text - txt - csv (StarCalc):9,34,76,1", file, nullptr};
  return office_start_detached(program, args);
}
