/*
 * folders.cpp: the program's folders.
 *
 *   platform_private_folder, platform_state_folder, platform_handoff_folder,
 *   platform_config_folder, platform_runtime_folder, platform_executable_folder
 *
 * Notes
 *  1. The user's home comes from $HOME, else from the password database; a relative value of any
 *     of the environment variables is ignored (XDG base directories must be absolute).
 *  2. Missing parents are created one by one with mode 0700; only the last folder is checked,
 *     as the parents (the user's ~/.local/state, say) may legitimately be readable by others.
 */
#include "platform/win32/folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns environment variables and the password database into absolute folder paths ending in "/",
// copied to the caller's buffer. Each environment-based function takes the first source that holds
// an absolute value and builds the path in a local string. State and handoff paths must pass
// platform_private_folder before they are copied, so a buffer that is too small answers -1 with
// the folder already created; config and runtime paths are only composed. Nothing is cached, so
// each call reads the environment afresh.
bool absolute_env(const char *name, std::string &out) {
  const char *v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return false;
  out = v;
  return true;
}

bool home_folder(std::string &out) {
  if (absolute_env("HOME", out)) return true;
  // The effective user is looked up, the same identity that platform_private_folder compares with
  // the folder's owner.
  struct passwd *pw = getpwuid(geteuid());
  if (pw == nullptr || pw->pw_dir == nullptr || pw->pw_dir[0] != '/') return false;
  out = pw->pw_dir;
  return true;
}

std::string with_slash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

int copy_out(const std::string &s, char *out, size_t capacity) {
  // The + 1 counts the terminating NUL: a path of 10 characters needs a capacity of 11. On -1
  // nothing is written to out.
  if (out == nullptr || capacity == 0 || s.size() + 1 > capacity || s.size() > INT_MAX) return -1;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size());
}

/* mkdir -p with mode 0700 for every component that is missing. */
bool make_folders(const std::string &path) {
  std::string partial;
  size_t pos = 0;
  while (pos < path.size()) {
    // Searching from pos + 1 steps over the slash at pos, so "/a/b" yields "/a" and then "/a/b".
    size_t next = path.find('/', pos + 1);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    pos = next;
    if (partial.empty() || partial == "/") continue;
    // EEXIST also covers a component that is not a directory; the next mkdir below it then fails,
    // or the caller's check catches it when it is the last.
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

extern "C" int platform_private_folder(const char *path) {
  if (path == nullptr || path[0] != '/') return -1;
  // Trailing slashes are cut because lstat on "link/" would follow the link and hide it from the
  // S_ISLNK test; a lone "/" stays.
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (!make_folders(p)) {
    std::fprintf(stderr, "quillora: cannot create folder %s: %s\n", p.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) {
    std::fprintf(stderr, "quillora: cannot use folder %s: %s\n", p.c_str(), std::strerror(errno));
    return -1;
  }
  // Holds the first reason that applies. An existing folder's mode is tested, not corrected: 0750
  // & 077 leaves 050 and is refused, 0700 leaves 0.
  const char *why = nullptr;
  if (S_ISLNK(st.st_mode)) why = "it is a symbolic link";
  else if (!S_ISDIR(st.st_mode)) why = "it is not a directory";
  else if (st.st_uid != geteuid()) why = "it belongs to another user";
  else if ((st.st_mode & 077) != 0) why = "others have access to it";
  if (why != nullptr) {
    std::fprintf(stderr, "quillora: folder %s is not used: %s\n", p.c_str(), why);
    return -1;
  }
  return 0;
}

extern "C" int platform_state_folder(char *out, size_t capacity) {
  std::string folder;
  // QUILLORA_HOME is taken whole, without a "quillora" component added.
  if (absolute_env("QUILLORA_HOME", folder)) {
  } else if (absolute_env("XDG_STATE_HOME", folder)) {
    folder = with_slash(folder) + "quillora";
  } else if (home_folder(folder)) {
    folder = with_slash(folder) + ".local/state/quillora";
  } else {
    return -1;
  }
  if (platform_private_folder(folder.c_str()) != 0) return -1;
  return copy_out(with_slash(folder), out, capacity);
}

extern "C" int platform_handoff_folder(char *out, size_t capacity) {
  std::string folder;
  if (absolute_env("XDG_CACHE_HOME", folder)) {
    folder = with_slash(folder) + "quillora";
  } else if (home_folder(folder)) {
    folder = with_slash(folder) + ".cache/quillora";
  } else {
    return -1;
  }
  if (platform_private_folder(folder.c_str()) != 0) return -1;
  return copy_out(with_slash(folder), out, capacity);
}

extern "C" int platform_config_folder(char *out, size_t capacity) {
  std::string folder;
  if (absolute_env("XDG_CONFIG_HOME", folder)) {
    folder = with_slash(folder) + "quillora";
  } else if (home_folder(folder)) {
    folder = with_slash(folder) + ".config/quillora";
  } else {
    return -1;
  }
  return copy_out(with_slash(folder), out, capacity);
}

extern "C" int platform_runtime_folder(char *out, size_t capacity) {
  std::string folder;
  if (absolute_env("XDG_RUNTIME_DIR", folder)) {
    folder = with_slash(folder) + "quillora";
  } else {
    if (!absolute_env("TMPDIR", folder)) folder = "/tmp";
    // The user id keeps users apart in a shared folder: id 1000 gives "/tmp/quillora-run-1000/".
    folder = with_slash(folder) + "quillora-run-" + std::to_string(geteuid());
  }
  return copy_out(with_slash(folder), out, capacity);
}

extern "C" int platform_executable_folder(char *out, size_t capacity) {
  // With a null buffer realpath allocates the result, which must be released with free once
  // copied.
  char *real = realpath("/proc/self/exe", nullptr);
  if (real == nullptr) return -1;
  std::string path(real);
  std::free(real);
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return -1;
  // slash + 1 keeps the slash itself, so "/opt/bin/app" gives "/opt/bin/".
  return copy_out(path.substr(0, slash + 1), out, capacity);
}
