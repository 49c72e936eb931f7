/*
 * regular_file.cpp: opening a file for reading only when it is a regular file (see
 * regular_file.h).
 *
 *   platform_open_regular
 */
#include "platform/win32/regular_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens first, checks the open descriptor afterwards, and hands it to the caller, who must close
// it. On success *reason is left untouched.
extern "C" int platform_open_regular(const char *path, const char **reason) {
  const char *unused = nullptr;
  // A NULL reason is redirected to a local, so the failure paths below can store through why
  // untested.
  const char **why = reason != nullptr ? reason : &unused;
  if (path == nullptr || *path == '\0') {
    errno = ENOENT;
    *why = std::strerror(errno);
    return -1;
  }
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, which strerror and the caller still need.
    const int saved = errno;
    close(fd);
    errno = saved;
    *why = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close for the same reason; a folder opens read-only without error, so it gets here
    // and yields EISDIR, a FIFO EINVAL.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    *why = PLATFORM_NOT_REGULAR_FILE;
    return -1;
  }
  // Clears one bit of the current flags, keeping the others.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    *why = std::strerror(errno);
    return -1;
  }
  return fd;
}
