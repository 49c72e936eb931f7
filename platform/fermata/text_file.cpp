/*
 * text_file.cpp: text-mode file callbacks of the portable writers (see text_file.h).
 *
 *   text_file_open, text_file_bind, text_file_take, text_file_close, text_file_read,
 *   text_file_write, text_file_seek, text_file_tell
 */
#include "platform/fermata/text_file.h"

#include <cstdio>

namespace {

// The file bound for the next open callback: the writers' open takes no path, so the driver
// opens the file first and binds it (single-threaded, one writer at a time).
void *g_bound = nullptr;

FILE *as_file(void *file) { return static_cast<FILE *>(file); }

}  // namespace

extern "C" void *text_file_open(const char *path, int truncate) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  FILE *f = nullptr;
  if (!truncate) f = std::fopen(path, "r+b");
  if (f == nullptr) f = std::fopen(path, "w+b");
  return f;
}

extern "C" void text_file_bind(void *file) { g_bound = file; }

extern "C" void *text_file_take(int, int) {
  void *file = g_bound;
  g_bound = nullptr;
  return file;
}

extern "C" int text_file_close(void *file) {
  if (file == nullptr) return -1;
  return std::fclose(as_file(file)) == 0 ? 0 : -1;
}

extern "C" long text_file_read(void *file, void *buffer, long count) {
  if (file == nullptr || buffer == nullptr || count <= 0) return 0;
  return static_cast<long>(std::fread(buffer, 1, static_cast<size_t>(count), as_file(file)));
}

extern "C" long text_file_write(void *file, const void *bytes, long count) {
  if (file == nullptr || bytes == nullptr || count < 0) return -1;
  // 1. Runs without a line feed go out whole; each line feed becomes CR LF.
  const char *p = static_cast<const char *>(bytes);
  FILE *f = as_file(file);
  long start = 0;
  for (long i = 0; i < count; ++i) {
    if (p[i] != '\n') continue;
    const size_t run = static_cast<size_t>(i - start);
    if (std::fwrite(p + start, 1, run, f) != run) return -1;
    if (std::fwrite("\r\n", 1, 2, f) != 2) return -1;
    start = i + 1;
  }
  const size_t rest = static_cast<size_t>(count - start);
  if (std::fwrite(p + start, 1, rest, f) != rest) return -1;
  return count;
}

extern "C" int text_file_seek(void *file, long offset, int origin) {
  if (file == nullptr) return -1;
  int whence = SEEK_SET;
  if (origin == 1) whence = SEEK_CUR;
  else if (origin == 2) whence = SEEK_END;
  else if (origin != 0) return -1;
  return std::fseek(as_file(file), offset, whence) == 0 ? 0 : -1;
}

extern "C" long text_file_tell(void *file) {
  if (file == nullptr) return -1;
  return std::ftell(as_file(file));
}
