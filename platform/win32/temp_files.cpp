/*
 * temp_files.cpp: the private temporary folder of the process.
 *
 *   temp_folder, temp_file_name, temp_file_create, temp_file_path, temp_folder_remove,
 *   temp_remove_stale_folders
 *
 * Notes
 *  1. The folder's name comes from mkdtemp, so no other process can guess it or prepare a file
 *     or a link under a name the program will use; inside it, names can follow the page numbers
 *     the program gives them.
 *  2. "owner.lock" is created exclusively and flocked (close-on-exec, so that programs the
 *     process starts do not hold it). A folder whose lock can be taken belongs to a process that
 *     has ended, however it ended. A folder without "owner.lock" may belong to a process that is
 *     just making it, and is left alone. The lock file is made and locked as "owner.lock.new"
 *     and only then renamed to "owner.lock" (the lock stays with the file): a process starting
 *     beside it never finds an "owner.lock" not yet locked and takes the folder for a stale one
 *     (with 8 runs started together, a run's folder was removed under it).
 *  3. Removal walks the tree through directory descriptors and never follows a symbolic link;
 *     the exit handler removes the folder only in the process that made it (not in a child that
 *     was forked and exits). A forked child that uses these functions makes a folder of its own.
 *  4. The folder is known to the signal clean-up, which removes it when SIGTERM, SIGINT or
 *     SIGHUP ends the process (the exit handler does not run then).
 */
#include "platform/win32/temp_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/signal_cleanup.h"

namespace {

std::mutex g_mutex;
std::string g_folder;  // with the final "/"; empty before first use or after removal
int g_lock_fd = -1;
pid_t g_owner_pid = 0;
bool g_exit_handler = false;
unsigned g_next_unique = 0;

std::string temp_root() {
  const char *env = std::getenv("TMPDIR");
  std::string root = (env != nullptr && env[0] == '/') ? env : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

/* Removes entry name of the folder dir_fd, recursively, without following links. */
void remove_at(int dir_fd, const char *name, int depth) {
  struct stat st;
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    unlinkat(dir_fd, name, 0);
    return;
  }
  if (depth > 32) return;
  int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DIR *dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (struct dirent *e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    remove_at(fd, e->d_name, depth + 1);
  }
  closedir(dir);
  unlinkat(dir_fd, name, AT_REMOVEDIR);
}

void remove_path(const std::string &folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return;
  remove_at(parent_fd, path.c_str() + slash + 1, 0);
  close(parent_fd);
}

/* A forked child inherits the parent's state: the folder is the parent's, not its own. */
void forget_if_inherited() {
  if (g_folder.empty() || g_owner_pid == getpid()) return;
  if (g_lock_fd >= 0) close(g_lock_fd);  // the parent's lock stays: it holds its own descriptor
  g_lock_fd = -1;
  g_folder.clear();
}

void remove_locked() {
  forget_if_inherited();
  if (g_folder.empty()) return;
  cleanup_set_folder(nullptr);
  remove_path(g_folder);
  if (g_lock_fd >= 0) close(g_lock_fd);
  g_lock_fd = -1;
  g_folder.clear();
}

void at_exit() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (getpid() == g_owner_pid) remove_locked();
}

bool valid_prefix(const char *prefix, std::string &out) {
  if (prefix == nullptr || prefix[0] == '\0') return false;
  out.clear();
  for (size_t i = 0; prefix[i] != '\0' && i < 3; ++i) {
    char c = prefix[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!ok) return false;
    out += c;
  }
  return true;
}

int copy_out(const std::string &s, char *out, size_t capacity) {
  if (out == nullptr || s.size() + 1 > capacity || s.size() > INT_MAX) return -1;
  std::memcpy(out, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size());
}

/* Makes the folder; called with g_mutex held. */
bool make_folder() {
  forget_if_inherited();
  if (!g_folder.empty()) return true;
  temp_remove_stale_folders();
  std::string tmpl = temp_root() + "/quillora-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::fprintf(stderr, "quillora: cannot make a temporary folder in %s: %s\n", temp_root().c_str(),
                 std::strerror(errno));
    return false;
  }
  // Note 2: locked under another name first, then renamed to the name the sweep looks for.
  const std::string lock = tmpl + "/owner.lock", making = lock + ".new";
  int fd = open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || rename(making.c_str(), lock.c_str()) != 0) {
    if (fd >= 0) close(fd);
    remove_path(tmpl);
    return false;
  }
  g_lock_fd = fd;
  g_folder = tmpl + "/";
  g_owner_pid = getpid();
  cleanup_set_folder(tmpl.c_str());  // note 4
  if (!g_exit_handler) {
    std::atexit(at_exit);
    g_exit_handler = true;
  }
  return true;
}

}  // namespace

extern "C" const char *temp_folder(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!make_folder()) return nullptr;
  return g_folder.c_str();
}

extern "C" int temp_file_name(const char *prefix, unsigned unique, char *out, size_t capacity) {
  std::string p;
  if (!valid_prefix(prefix, p)) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!make_folder()) return -1;
  char number[16];
  std::snprintf(number, sizeof number, "%x", unique);
  return copy_out(g_folder + p + number + ".tmp", out, capacity);
}

extern "C" int temp_file_create(const char *prefix, char *out, size_t capacity) {
  std::string p;
  if (!valid_prefix(prefix, p)) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!make_folder()) return -1;
  // Fresh numbers start high, above the numbers the program gives its pages.
  for (int attempt = 0; attempt < 65536; ++attempt) {
    unsigned n = 0x10000u + (g_next_unique++ & 0xFFFFu);
    char number[16];
    std::snprintf(number, sizeof number, "%x", n);
    std::string name = g_folder + p + number + ".tmp";
    if (name.size() + 1 > capacity) return -1;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return copy_out(name, out, capacity);
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

extern "C" int temp_file_path(const char *name, char *out, size_t capacity) {
  if (name == nullptr || name[0] == '\0' || name[0] == '.' || std::strchr(name, '/') != nullptr)
    return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!make_folder()) return -1;
  return copy_out(g_folder + name, out, capacity);
}

extern "C" void temp_folder_remove(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  remove_locked();
}

extern "C" int temp_remove_stale_folders(void) {
  std::string root = temp_root();
  int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return 0;
  int dup_fd = dup(root_fd);
  DIR *dir = dup_fd >= 0 ? fdopendir(dup_fd) : nullptr;
  if (dir == nullptr) {
    if (dup_fd >= 0) close(dup_fd);
    close(root_fd);
    return 0;
  }
  int removed = 0;
  while (struct dirent *e = readdir(dir)) {
    if (std::strncmp(e->d_name, "quillora-", 9) != 0 || std::strlen(e->d_name) != 15) continue;
    struct stat st;
    if (fstatat(root_fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    int fd = openat(root_fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    int lock_fd = openat(fd, "owner.lock", O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    if (lock_fd < 0) continue;
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      remove_at(root_fd, e->d_name, 0);
      ++removed;
    }
    close(lock_fd);
  }
  closedir(dir);
  close(root_fd);
  return removed;
}
