/*
 * language_files.cpp: language data file numbers and message library names.
 *
 * Notes
 *  1. Only the first two bytes of a language data file are read, and only from a regular file:
 *     a named pipe in its place would block the dialog.
 *  2. A message library name has ten characters or more; the three characters before its last
 *     "." are the language code, compared without case.
 */
#include "app/shell/dialogs/language_files.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

extern "C" int language_file_language(const char *path) {
  if (path == nullptr) return -1;
  // Note 1.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  unsigned char head[2];
  const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && read(fd, head, 2) == 2;
  close(fd);
  return ok ? head[1] : -1;
}

extern "C" int message_library_language(const char *file_name) {
  if (file_name == nullptr) return -1;
  // Note 2.
  const size_t length = std::strlen(file_name);
  if (length < 10) return -1;
  const char *dot = std::strrchr(file_name, '.');
  if (dot == nullptr || dot - file_name < 3) return -1;
  char code[4];
  std::memcpy(code, dot - 3, 3);
  code[3] = '\0';
  if (std::strcmp(code, "hex") == 0) return 0;
  static const struct {
    const char *code;
    int language;
  } codes[] = {{"frn", 3}, {"dut", 10}, {"grm", 2}, {"itl", 5}, {"ita", 5}, {"spn", 4},
               {"cze", 18}, {"grk", 17}, {"trk", 30}, {"pol", 20}, {"cat", 43}, {"ara", 58},
               {"brz", 12}, {"tch", 57}, {"sch", 56}};
  for (const auto &c : codes) {
    if (strcasecmp(code, c.code) == 0) return c.language;
  }
  return 1;
}
