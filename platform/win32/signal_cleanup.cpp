/*
 * signal_cleanup.cpp: removal of a run's temporary files when a signal ends it (see
 * signal_cleanup.h).
 *
 *   Slot, g_slots, g_folder      the names known to the handler
 *   remove_tree                  a folder and what it holds, by system calls alone
 *   on_signal                    the handler
 *   cleanup_path_add, cleanup_path_remove, cleanup_set_folder, cleanup_install_signal_handlers
 *
 * Notes
 *  1. The handler may run on any thread at any moment: it reads only fixed arrays whose "used"
 *     mark is set after the name is complete (a signal fence orders the two), calls only
 *     async-signal-safe functions (unlink, open, getdents64, unlinkat, close, getpid, signal,
 *     raise) and allocates nothing.
 *  2. The folder walk goes at most kDepth folders deep and never follows a symbolic link
 *     (AT_SYMLINK_NOFOLLOW is implied by unlinkat; folders are opened with O_NOFOLLOW).
 *  3. After the clean-up the signal's default action is restored and the signal raised again:
 *     it is delivered when the handler returns, and the process ends as it would have without
 *     the handler.
 */
#include "platform/win32/signal_cleanup.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kSlots = 16;
constexpr int kDepth = 4;

struct Slot {
  char path[PATH_MAX];
  volatile sig_atomic_t used;
};

Slot g_slots[kSlots];
char g_folder[PATH_MAX];
volatile sig_atomic_t g_folder_set = 0;
volatile pid_t g_folder_owner = 0;
std::mutex g_mutex;  // between threads adding names; the handler takes no lock

struct LinuxDirent {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Note 2: removes what folder fd holds; the caller removes the folder itself.
void remove_contents(int fd, int depth) {
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (n <= 0) return;
    bool removed_any = false;
    for (long at = 0; at < n;) {
      const auto *e = reinterpret_cast<const LinuxDirent *>(buffer + at);
      at += e->d_reclen;
      const char *name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (unlinkat(fd, name, 0) == 0) {
        removed_any = true;
        continue;
      }
      if (depth >= kDepth) continue;
      const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      remove_contents(sub, depth + 1);
      close(sub);
      if (unlinkat(fd, name, AT_REMOVEDIR) == 0) removed_any = true;
    }
    // Removing entries while reading may skip some: read the folder again from its start.
    if (removed_any) lseek(fd, 0, SEEK_SET);
  }
}

void on_signal(int sig) {
  const int saved = errno;
  for (Slot &s : g_slots) {
    if (s.used) unlink(s.path);
  }
  if (g_folder_set && g_folder_owner == getpid()) {
    const int fd = open(g_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      remove_contents(fd, 0);
      close(fd);
      rmdir(g_folder);
    }
  }
  errno = saved;
  // Note 3.
  signal(sig, SIG_DFL);
  raise(sig);
}

bool copy_name(char *to, const char *from) {
  const size_t n = std::strlen(from);
  if (n + 1 > PATH_MAX) return false;
  std::memcpy(to, from, n + 1);
  return true;
}

}  // namespace

extern "C" int cleanup_path_add(const char *path) {
  if (path == nullptr || path[0] == '\0') return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].used) continue;
    if (!copy_name(g_slots[i].path, path)) return -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);  // note 1
    g_slots[i].used = 1;
    return i;
  }
  return -1;
}

extern "C" void cleanup_path_remove(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  g_slots[slot].used = 0;
}

extern "C" void cleanup_set_folder(const char *folder) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_folder_set = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (folder == nullptr || folder[0] == '\0' || !copy_name(g_folder, folder)) return;
  g_folder_owner = getpid();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_folder_set = 1;
}

extern "C" void cleanup_install_signal_handlers(void) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
}
