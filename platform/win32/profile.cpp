/*
 * profile.cpp: reader and writer of the profile INI file.
 *
 *   profile_path
 *   get_profile_string, get_profile_int, write_profile_string
 *   get_private_profile_string, get_private_profile_int, write_private_profile_string,
 *   write_private_profile_string_unsynced
 *
 * Notes
 *  1. A file is parsed into lines that remember their byte ranges, so that a write can rebuild
 *     the text from the untouched ranges of the old one: only the line of the changed key (or
 *     the inserted or removed lines) differ afterwards.
 *  2. Parsed files are cached per path together with the (device, inode, size, modification
 *     time) of the file that was read. Writers replace the file by rename, which gives it a new
 *     inode, so a reader in any process re-parses after every write.
 *  3. A write reads the file afresh while it holds the lock on "<file>.lock" and replaces it by
 *     writing a temporary file in the same folder and renaming it over the old one: readers see
 *     the old or the new file, never a half-written one, and two writers never lose each
 *     other's keys.
 *  4. A file that exists but cannot be read is never replaced by a write (that would lose its
 *     settings); the write fails instead.
 *  5. A settings write is flushed to the disk before the rename, so that a system crash leaves
 *     the old settings or the new ones. A record of a run in progress (the processing status
 *     file, rewritten some ten times a page) is replaced the same way for its readers but not
 *     flushed: each flush waited on the file system's journal (5 to 10 ms a write here, more on
 *     a rotating disk), and after a crash the run the record describes is gone anyway.
 */
#include "platform/win32/profile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/folders.h"

namespace {

constexpr size_t kMaxProfileBytes = 16u << 20;

enum class LineKind { Other, Section, Key };

struct Line {
  size_t begin;       // first byte of the line
  size_t content_end; // end of the line's text, before CR and LF
  size_t next;        // first byte of the following line
  bool has_cr;
  bool has_lf;
  LineKind kind;
  std::string name;   // section or key name, trimmed
  std::string value;  // key value, trimmed and unquoted
  size_t key_begin;   // where the key name starts (after leading blanks)
};

struct ParsedFile {
  std::string text;
  std::vector<Line> lines;
};

struct Signature {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
};

struct CacheEntry {
  Signature sig;
  ParsedFile file;
};

std::mutex g_mutex;
std::map<std::string, CacheEntry> g_cache;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

ParsedFile parse(std::string text) {
  ParsedFile f;
  f.text = std::move(text);
  const std::string &t = f.text;
  size_t pos = 0;
  while (pos < t.size()) {
    Line line{};
    line.begin = pos;
    size_t nl = t.find('\n', pos);
    size_t end = nl == std::string::npos ? t.size() : nl;
    line.has_lf = nl != std::string::npos;
    line.next = line.has_lf ? nl + 1 : t.size();
    line.has_cr = end > pos && t[end - 1] == '\r';
    line.content_end = line.has_cr ? end - 1 : end;
    std::string_view raw(t.data() + pos, line.content_end - pos);
    std::string_view s = trim(raw);
    line.kind = LineKind::Other;
    if (!s.empty() && s[0] == '[') {
      size_t close = s.find(']');
      std::string_view name = close == std::string_view::npos ? s.substr(1) : s.substr(1, close - 1);
      line.kind = LineKind::Section;
      line.name = std::string(trim(name));
    } else if (!s.empty() && s[0] != ';') {
      size_t eq = s.find('=');
      if (eq != std::string_view::npos) {
        line.kind = LineKind::Key;
        line.name = std::string(trim(s.substr(0, eq)));
        std::string_view v = trim(s.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
          v = v.substr(1, v.size() - 2);
        line.value = std::string(v);
        line.key_begin = static_cast<size_t>(s.data() - t.data());
      }
    }
    f.lines.push_back(std::move(line));
    pos = f.lines.back().next;
  }
  return f;
}

/* Reads the whole file through fd; false on a read error or when it is too large. */
bool read_fd(int fd, const struct stat &st, std::string &out) {
  if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxProfileBytes) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > kMaxProfileBytes) return false;
  }
  return true;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult read_file(const std::string &path, std::string &text, Signature *sig) {
  // Only a regular file is read; a FIFO or device is refused without waiting for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 && read_fd(fd, st, text);
  close(fd);
  if (!ok) return ReadResult::Failed;
  if (sig != nullptr) {
    sig->exists = true;
    sig->dev = st.st_dev;
    sig->ino = st.st_ino;
    sig->size = st.st_size;
    sig->mtime = st.st_mtim;
  }
  return ReadResult::Ok;
}

bool same_signature(const Signature &a, const struct stat &st) {
  return a.exists && a.dev == st.st_dev && a.ino == st.st_ino && a.size == st.st_size &&
         a.mtime.tv_sec == st.st_mtim.tv_sec && a.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

/* The parsed file for path, re-read when it changed. Called with g_mutex held. */
const ParsedFile &cached(const std::string &path) {
  CacheEntry &entry = g_cache[path];
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    entry = CacheEntry{};
    return entry.file;
  }
  if (same_signature(entry.sig, st)) return entry.file;
  std::string text;
  Signature sig;
  if (read_file(path, text, &sig) != ReadResult::Ok) {
    static bool warned = false;
    if (!warned) {
      std::fprintf(stderr, "quillora: the settings file %s cannot be read; defaults apply\n",
                   path.c_str());
      warned = true;
    }
    entry = CacheEntry{};
    return entry.file;
  }
  entry.sig = sig;
  entry.file = parse(std::move(text));
  return entry.file;
}

/* Index of the first section line named section, or -1. */
long find_section(const ParsedFile &f, std::string_view section) {
  for (size_t i = 0; i < f.lines.size(); ++i)
    if (f.lines[i].kind == LineKind::Section && same_name(f.lines[i].name, section))
      return static_cast<long>(i);
  return -1;
}

/* Index of the line after the section's last line (the next section header or the end). */
size_t section_end(const ParsedFile &f, size_t header) {
  size_t i = header + 1;
  while (i < f.lines.size() && f.lines[i].kind != LineKind::Section) ++i;
  return i;
}

long find_key(const ParsedFile &f, long header, std::string_view key) {
  if (header < 0) return -1;
  size_t end = section_end(f, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
    if (f.lines[i].kind == LineKind::Key && same_name(f.lines[i].name, key))
      return static_cast<long>(i);
  return -1;
}

bool lookup(const std::string &path, const char *section, const char *key, std::string &value) {
  if (section == nullptr || key == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  const ParsedFile &f = cached(path);
  long k = find_key(f, find_section(f, trim(section)), trim(key));
  if (k < 0) return false;
  value = f.lines[static_cast<size_t>(k)].value;
  return true;
}

int copy_string(const std::string &s, char *out, int capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  size_t n = s.size();
  if (n > static_cast<size_t>(capacity) - 1) n = static_cast<size_t>(capacity) - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
  return static_cast<int>(n);
}

int get_string(const std::string &path, const char *section, const char *key, const char *def,
               char *out, int capacity) {
  std::string value;
  if (!lookup(path, section, key, value)) value = def != nullptr ? def : "";
  return copy_string(value, out, capacity);
}

int get_int(const std::string &path, const char *section, const char *key, int def) {
  std::string value;
  if (!lookup(path, section, key, value) || value.empty()) return def;
  size_t i = 0;
  while (i < value.size() && is_blank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = n * 10 + (value[i] - '0');
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) n = -n;
  if (n > INT_MAX) n = INT_MAX;
  return static_cast<int>(n);
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool valid_section(const char *section) {
  if (section == nullptr) return false;
  std::string_view s = trim(section);
  return !s.empty() && !has_line_break(s) && s.find(']') == std::string_view::npos;
}

bool valid_key(const char *key) {
  std::string_view k = trim(key);
  return !k.empty() && !has_line_break(k) && k.find('=') == std::string_view::npos && k[0] != '[' &&
         k[0] != ';';
}

/* Builds the new text; answers false when nothing changes. */
bool edit(const ParsedFile &f, std::string_view section, const char *key, const char *value,
          std::string &out) {
  const std::string &t = f.text;
  long header = find_section(f, section);
  std::vector<bool> keep(f.lines.size(), true);
  if (key == nullptr) {  // delete every section of that name
    if (header < 0) return false;
    for (size_t i = 0; i < f.lines.size(); ++i) {
      if (f.lines[i].kind != LineKind::Section || !same_name(f.lines[i].name, section)) continue;
      size_t end = section_end(f, i);
      for (size_t j = i; j < end; ++j) keep[j] = false;
    }
  } else if (value == nullptr) {  // delete the key from the first section of that name
    if (header < 0) return false;
    bool any = false;
    size_t end = section_end(f, static_cast<size_t>(header));
    std::string_view k = trim(key);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
      if (f.lines[i].kind == LineKind::Key && same_name(f.lines[i].name, k)) keep[i] = false, any = true;
    if (!any) return false;
  } else {
    std::string_view k = trim(key);
    long at = find_key(f, header, k);
    if (at >= 0) {
      const Line &line = f.lines[static_cast<size_t>(at)];
      out.assign(t, 0, line.key_begin);
      out += line.name;
      out += '=';
      out += value;
      out.append(t, line.content_end, std::string::npos);
      return out != t;
    }
    std::string entry = std::string(k) + "=" + value + "\n";
    if (header >= 0) {
      // After the section's last line that is not blank.
      size_t end = section_end(f, static_cast<size_t>(header));
      size_t last = static_cast<size_t>(header);
      for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i)
        if (!trim(std::string_view(t).substr(f.lines[i].begin, f.lines[i].content_end - f.lines[i].begin)).empty())
          last = i;
      const Line &line = f.lines[last];
      out.assign(t, 0, line.next);
      if (!line.has_lf) out += '\n';
      out += entry;
      out.append(t, line.next, std::string::npos);
      return true;
    }
    out = t;
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "[";
    out += section;
    out += "]\n";
    out += entry;
    return true;
  }
  out.clear();
  for (size_t i = 0; i < f.lines.size(); ++i)
    if (keep[i]) out.append(t, f.lines[i].begin, f.lines[i].next - f.lines[i].begin);
  return true;
}

bool write_all(int fd, const std::string &s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Note 5: `durable` flushes the new file before it replaces the old one.
bool replace_file(const std::string &path, const std::string &text, bool durable) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, 0600) == 0 && write_all(fd, text) && (!durable || fsync(fd) == 0);
  ok = close(fd) == 0 && ok;
  if (ok && rename(tmp.c_str(), path.c_str()) == 0) return true;
  unlink(tmp.c_str());
  return false;
}

int write_entry(const std::string &path, const char *section, const char *key, const char *value,
                bool durable = true) {
  if (!valid_section(section)) return 0;
  if (key != nullptr && !valid_key(key)) return 0;
  if (value != nullptr && has_line_break(value)) return 0;

  std::string lock_path = path + ".lock";
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return 0;
  while (flock(lock_fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(lock_fd);
      return 0;
    }
  }
  int result = 0;
  std::string text;
  ReadResult r = read_file(path, text, nullptr);
  if (r != ReadResult::Failed) {
    if (r == ReadResult::Missing) text.clear();
    ParsedFile f = parse(std::move(text));
    std::string out;
    if (!edit(f, trim(section), key, value, out)) {
      result = 1;
    } else if (replace_file(path, out, durable)) {
      result = 1;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cache.erase(path);
  }
  flock(lock_fd, LOCK_UN);
  close(lock_fd);
  return result;
}

bool default_path(std::string &path) {
  const char *env = std::getenv("QUILLORA_PROFILE");
  if (env != nullptr && env[0] != '\0') {
    path = env;
    return true;
  }
  char folder[4096];
  if (platform_config_folder(folder, sizeof folder) < 0) return false;
  path = std::string(folder) + "win.ini";
  return true;
}

/* The default profile's folder is made private on the first write to it. */
bool prepare_default_folder() {
  const char *env = std::getenv("QUILLORA_PROFILE");
  if (env != nullptr && env[0] != '\0') return true;
  char folder[4096];
  return platform_config_folder(folder, sizeof folder) >= 0 && platform_private_folder(folder) == 0;
}

}  // namespace

extern "C" int profile_path(char *out, size_t capacity) {
  std::string path;
  if (out == nullptr || !default_path(path) || path.size() + 1 > capacity || path.size() > INT_MAX)
    return -1;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return static_cast<int>(path.size());
}

extern "C" int get_profile_string(const char *section, const char *key, const char *def, char *out,
                                  int capacity) {
  std::string path;
  if (!default_path(path)) return copy_string(def != nullptr ? def : "", out, capacity);
  return get_string(path, section, key, def, out, capacity);
}

extern "C" int get_profile_int(const char *section, const char *key, int def) {
  std::string path;
  if (!default_path(path)) return def;
  return get_int(path, section, key, def);
}

extern "C" int write_profile_string(const char *section, const char *key, const char *value) {
  std::string path;
  if (!default_path(path) || !prepare_default_folder()) return 0;
  return write_entry(path, section, key, value);
}

extern "C" int get_private_profile_string(const char *section, const char *key, const char *def,
                                          char *out, int capacity, const char *file) {
  if (file == nullptr || file[0] == '\0') return copy_string(def != nullptr ? def : "", out, capacity);
  return get_string(file, section, key, def, out, capacity);
}

extern "C" int get_private_profile_int(const char *section, const char *key, int def,
                                       const char *file) {
  if (file == nullptr || file[0] == '\0') return def;
  return get_int(file, section, key, def);
}

extern "C" int write_private_profile_string(const char *section, const char *key, const char *value,
                                            const char *file) {
  if (file == nullptr || file[0] == '\0') return 0;
  return write_entry(file, section, key, value);
}

extern "C" int write_private_profile_string_unsynced(const char *section, const char *key,
                                                     const char *value, const char *file) {
  if (file == nullptr || file[0] == '\0') return 0;
  return write_entry(file, section, key, value, false);  // note 5
}
