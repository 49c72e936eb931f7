/*
 * message_library.cpp: reader of the message library files.
 *
 *   msglib_open, msglib_find, msglib_count, msglib_close
 *
 * Notes
 *  1. The file is read once, checked whole and decoded into a sorted table of (number, text);
 *     nothing of a refused file is kept, so a library is either complete or absent.
 *  2. UTF-8 is checked strictly (no overlong forms, no surrogates, nothing above U+10FFFF), so
 *     that a text cut at a character boundary is still valid UTF-8.
 */
#include "platform/msglib/message_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Turns a text file of numbered messages into a table that can be searched by number. msglib_open
// reads the file into memory, checks its UTF-8, then splits it into lines of number, tab and
// escaped text, and sorts the result. msglib_find relies on that order for its binary search and
// copies a text into the caller's buffer. The functions here leave the table unchanged once it is
// open, and the caller owns it until msglib_close.
struct MessageLibrary {
  std::vector<std::pair<unsigned, std::string>> texts;  // sorted by number
};

namespace {

const char kHeader[] = "#quillora-messages 1";

void set_error(char *error, size_t capacity, size_t line, const char *what) {
  if (error == nullptr || capacity == 0) return;
  if (line > 0)
    std::snprintf(error, capacity, "line %zu: %s", line, what);
  else
    std::snprintf(error, capacity, "%s", what);
}

bool read_whole(const char *path, std::string &out, const char **why) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = errno == ENOENT ? "no such file" : "cannot be opened";
    return false;
  }
  struct stat st;
  // Asking the open descriptor, not the path, means the file checked is the one that is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *why = "not a regular file";
    return false;
  }
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      *why = "read error";
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    // Checking after each chunk keeps memory bounded: at most one buffer is held beyond the limit.
    if (out.size() > MSGLIB_MAX_BYTES) {
      close(fd);
      *why = "file larger than 1 MiB";
      return false;
    }
  }
  close(fd);
  return true;
}

/* Length of the UTF-8 sequence at s[i], or 0 when it is not valid. */
size_t utf8_length(const std::string &s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n;
  unsigned min;
  unsigned cp;
  // The lead byte gives the length, and min is the smallest code point that needs it. C0 80
  // decodes to 0, which is below 0x80, so it is refused as overlong.
  if ((c & 0xE0) == 0xC0) n = 2, min = 0x80, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, min = 0x800, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, min = 0x10000, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool valid_utf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = utf8_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

/* Decodes the escapes of one text; false on an unknown escape or a control character. */
bool unescape(const std::string &raw, std::string &out) {
  out.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '\\') {
      // A backslash at the very end has nothing to escape, so the text is refused.
      if (i + 1 >= raw.size()) return false;
      char e = raw[++i];
      if (e == 'n') out += '\n';
      else if (e == 't') out += '\t';
      else if (e == '\\') out += '\\';
      else return false;
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      return false;
    } else {
      out += c;
    }
  }
  return true;
}

}  // namespace

extern "C" MessageLibrary *msglib_open(const char *path, char *error, size_t error_capacity) {
  if (path == nullptr || path[0] == '\0') {
    set_error(error, error_capacity, 0, "no file name");
    return nullptr;
  }
  std::string data;
  const char *why = nullptr;
  if (!read_whole(path, data, &why)) {
    set_error(error, error_capacity, 0, why);
    return nullptr;
  }
  if (!valid_utf8(data)) {
    set_error(error, error_capacity, 0, "not UTF-8 text");
    return nullptr;
  }
  auto *lib = new MessageLibrary;
  size_t pos = 0, line_no = 0;
  const char *fault = nullptr;
  while (pos < data.size() && fault == nullptr) {
    size_t nl = data.find('\n', pos);
    size_t end = nl == std::string::npos ? data.size() : nl;
    std::string line = data.substr(pos, end - pos);
    pos = nl == std::string::npos ? data.size() : nl + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line_no == 1) {
      if (line != kHeader) fault = "missing header \"#quillora-messages 1\"";
      continue;
    }
    // Blank lines are skipped after being counted, so reported line numbers match the file.
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    // One to five characters before the tab keep id at 99999 or less, so the sum below cannot
    // overflow; 65536 and up are refused afterwards.
    if (tab == std::string::npos || tab == 0 || tab > 5) {
      fault = "expected a text number and a tab";
      break;
    }
    unsigned id = 0;
    for (size_t i = 0; i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9') {
        fault = "the text number is not decimal";
        // This leaves only the digit loop; the test after it ends the parsing.
        break;
      }
      id = id * 10 + static_cast<unsigned>(line[i] - '0');
    }
    if (fault != nullptr) break;
    if (id > 0xFFFF) {
      fault = "text number above 65535";
      break;
    }
    std::string text;
    if (!unescape(line.substr(tab + 1), text)) {
      fault = "bad escape or control character in the text";
      break;
    }
    lib->texts.emplace_back(id, std::move(text));
  }
  if (fault == nullptr && line_no == 0) fault = "empty file";
  if (fault == nullptr) {
    std::stable_sort(lib->texts.begin(), lib->texts.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    // Sorting has put equal numbers side by side, so comparing neighbours finds every duplicate,
    // including 7 and 007.
    for (size_t i = 1; i < lib->texts.size(); ++i)
      if (lib->texts[i].first == lib->texts[i - 1].first) {
        fault = "a text number is given twice";
        // By now line_no is the last line read, not that of the duplicate, so it is cleared to
        // keep a wrong line out of the message.
        line_no = 0;
        break;
      }
  }
  if (fault != nullptr) {
    set_error(error, error_capacity, line_no, fault);
    delete lib;
    return nullptr;
  }
  return lib;
}

// Returns the bytes copied without the terminator, so 0 is an empty text or one whose first
// character did not fit, and -1 an unknown number or unusable argument.
extern "C" int msglib_find(const MessageLibrary *library, unsigned id, char *out, size_t capacity) {
  if (library == nullptr || out == nullptr || capacity == 0) return -1;
  auto it = std::lower_bound(library->texts.begin(), library->texts.end(), id,
                             [](const auto &entry, unsigned v) { return entry.first < v; });
  if (it == library->texts.end() || it->first != id) return -1;
  const std::string &s = it->second;
  size_t n = 0;
  while (n < s.size()) {
    size_t step = utf8_length(s, n);
    // One byte is kept for the terminator. With capacity 7, four letters and a three-byte
    // character would need 7 of the 6 usable bytes, so only the four letters are copied.
    if (step == 0 || n + step > capacity - 1) break;
    n += step;
  }
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

extern "C" size_t msglib_count(const MessageLibrary *library) {
  return library == nullptr ? 0 : library->texts.size();
}

extern "C" void msglib_close(MessageLibrary *library) { delete library; }
