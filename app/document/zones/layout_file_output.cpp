/*
 * layout_file_output.cpp: layout files written completely or not at all (see
 * layout_file_output.h).
 *
 *   layout_output_open, layout_output_write, layout_output_commit, layout_output_abandon
 *
 * Notes
 *  1. The temporary file is made in the target's own folder, so that the rename stays inside one
 *     file system and replaces the old file in one step: a reader sees the old file or the new
 *     one, and a failed write leaves the old one (a page's "lyt" file) intact.
 *  2. A file that already exists keeps its permission bits; a new one gets 0644.
 */
#include "app/document/zones/layout_file_output.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct LayoutOutput {
  std::string path;
  std::string temporary;
  int fd;
  bool failed;
};

extern "C" LayoutOutput *layout_output_open(const char *file_name) {
  if (file_name == nullptr || file_name[0] == '\0') return nullptr;
  LayoutOutput *out = new LayoutOutput{file_name, std::string(file_name) + ".XXXXXX", -1, false};
  out->fd = mkostemp(out->temporary.data(), O_CLOEXEC);
  if (out->fd < 0) {
    delete out;
    return nullptr;
  }
  struct stat existing;
  const mode_t mode = stat(file_name, &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  if (fchmod(out->fd, mode) != 0) out->failed = true;
  return out;
}

extern "C" int32_t layout_output_write(LayoutOutput *out, const void *data, size_t size) {
  if (out == nullptr) return -1;
  if (out->failed) return -1;
  const char *bytes = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t written = write(out->fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      out->failed = true;
      return -1;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return 0;
}

extern "C" int32_t layout_output_commit(LayoutOutput *out) {
  if (out == nullptr) return -1;
  bool ok = !out->failed && fsync(out->fd) == 0;
  ok = close(out->fd) == 0 && ok;
  out->fd = -1;
  ok = ok && rename(out->temporary.c_str(), out->path.c_str()) == 0;
  if (!ok) unlink(out->temporary.c_str());
  delete out;
  return ok ? 0 : -1;
}

extern "C" void layout_output_abandon(LayoutOutput *out) {
  if (out == nullptr) return;
  if (out->fd >= 0) close(out->fd);
  unlink(out->temporary.c_str());
  delete out;
}
