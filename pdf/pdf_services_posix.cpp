/*
 * pdf_services_posix.cpp: the built-in service table over the C library and POSIX.
 *
 *   pdf_services, pdf_set_services, pdf_posix_services
 *
 * Notes
 *  1. A new file is created with O_EXCL under "<target>.<pid>-<n>.tmp" in the target's folder, so
 *     that the later rename replaces the target in one step; when the target exists, its
 *     permission bits are copied to the new file.
 *  2. close with commit flushes the stream, syncs the descriptor and closes it; any failure of the
 *     three (a full disk shows here at the latest) answers -1.
 */
#include "pdf/pdf_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void *posix_open(const char *path, const char *mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return std::fopen(path, mode);
}

void *posix_create_beside(const char *target, char *name, size_t capacity) {
  if (target == nullptr || name == nullptr || capacity == 0) return nullptr;
  static unsigned serial = 0;
  struct stat st {};
  bool exists = ::stat(target, &st) == 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    int n = std::snprintf(name, capacity, "%s.%ld-%u.tmp", target, static_cast<long>(::getpid()),
                          ++serial);
    if (n < 0 || static_cast<size_t>(n) >= capacity) return nullptr;
    int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    if (exists) (void)::fchmod(fd, st.st_mode & 07777);
    FILE *f = ::fdopen(fd, "wb");
    if (f == nullptr) {
      ::close(fd);
      ::unlink(name);
      return nullptr;
    }
    return f;
  }
  return nullptr;
}

size_t posix_read(void *file, void *buffer, size_t size) {
  return std::fread(buffer, 1, size, static_cast<FILE *>(file));
}

size_t posix_write(void *file, const void *data, size_t size) {
  return std::fwrite(data, 1, size, static_cast<FILE *>(file));
}

int posix_seek(void *file, int64_t offset) {
  return ::fseeko(static_cast<FILE *>(file), static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : -1;
}

int64_t posix_size(void *file) {
  struct stat st {};
  if (::fstat(::fileno(static_cast<FILE *>(file)), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int posix_close(void *file, int commit) {
  FILE *f = static_cast<FILE *>(file);
  int failed = 0;
  if (std::fflush(f) != 0 || std::ferror(f)) failed = 1;
  if (commit && !failed && ::fsync(::fileno(f)) != 0) failed = 1;
  if (std::fclose(f) != 0) failed = 1;
  return failed ? -1 : 0;
}

int posix_rename(const char *from, const char *to) { return std::rename(from, to) == 0 ? 0 : -1; }

int posix_remove(const char *path) { return ::unlink(path) == 0 ? 0 : -1; }

int posix_truncate(const char *path, int64_t length) {
  return ::truncate(path, static_cast<off_t>(length)) == 0 ? 0 : -1;
}

int posix_short_path(const char *path, char *out, size_t capacity) {
  char resolved[PATH_MAX];
  if (path == nullptr || ::realpath(path, resolved) == nullptr) return -1;
  size_t n = std::strlen(resolved);
  if (n + 1 > capacity) return -1;
  std::memcpy(out, resolved, n + 1);
  return 0;
}

void posix_local_time(PDFLocalTime *out) {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
  out->year = tm.tm_year + 1900;
  out->month = tm.tm_mon + 1;
  out->day = tm.tm_mday;
  out->hour = tm.tm_hour;
  out->minute = tm.tm_min;
  out->second = tm.tm_sec;
}

const PDFServices kPosixServices = {
    posix_open,   posix_create_beside, posix_read,   posix_write,
    posix_seek,   posix_size,          posix_close,  posix_rename,
    posix_remove, posix_truncate,      posix_short_path, posix_local_time,
};

const PDFServices *g_services = &kPosixServices;

}  // namespace

const PDFServices *pdf_services() { return g_services; }

void pdf_set_services(const PDFServices *services) {
  g_services = services != nullptr ? services : &kPosixServices;
}

const PDFServices *pdf_posix_services() { return &kPosixServices; }
