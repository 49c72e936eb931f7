/*
 * text_format.cpp: format_text_args.
 *
 * Notes
 *  1. Each conversion is parsed into its parts and rebuilt as a format of one conversion with a
 *     fixed argument type ("%-5lld", "%.3s"), which snprintf then formats into the room left;
 *     snprintf never sees the caller's format text itself.
 *  2. Widths and precisions above 512 are copied literally: no interface text needs them, and
 *     they would only pad the buffer.
 */
#include "app/foundation/text_format.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Out {
  char *p;
  size_t cap;
  size_t len;
  void put(const char *s, size_t n) {
    if (cap == 0) return;
    size_t room = cap - 1 - len;
    if (n > room) n = room;
    std::memcpy(p + len, s, n);
    len += n;
    p[len] = '\0';
  }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int format_text_args(char *out, size_t capacity, const char *format, const TextArg *args,
                                size_t count) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = '\0';
  if (format == nullptr) return 0;
  Out o{out, capacity, 0};
  size_t next = 0;
  const char *s = format;
  while (*s != '\0') {
    if (*s != '%') {
      const char *pct = std::strchr(s, '%');
      size_t n = pct == nullptr ? std::strlen(s) : static_cast<size_t>(pct - s);
      o.put(s, n);
      s += n;
      continue;
    }
    const char *start = s++;
    if (*s == '%') {
      o.put("%", 1);
      ++s;
      continue;
    }
    std::string conversion = "%";
    while (*s != '\0' && std::strchr("-+ #0", *s) != nullptr) conversion += *s++;
    int width = 0, precision = -1;
    bool too_wide = false;
    while (is_digit(*s)) {
      width = width * 10 + (*s++ - '0');
      if (width > 512) too_wide = true, width = 512;
    }
    if (*s == '.') {
      ++s;
      precision = 0;
      while (is_digit(*s)) {
        precision = precision * 10 + (*s++ - '0');
        if (precision > 512) too_wide = true, precision = 512;
      }
    }
    while (*s != '\0' && std::strchr("hlzjt", *s) != nullptr) ++s;
    char conv = *s;
    if (conv != '\0') ++s;
    bool integer = conv != '\0' && std::strchr("diuxXc", conv) != nullptr;
    bool string = conv == 's';
    const TextArg *arg = next < count && args != nullptr ? &args[next] : nullptr;
    bool matches = arg != nullptr && ((integer && arg->kind == TEXT_ARG_INT) ||
                                      (string && arg->kind == TEXT_ARG_STRING));
    if (!matches || too_wide) {
      o.put(start, static_cast<size_t>(s - start));
      continue;
    }
    ++next;
    if (width > 0) conversion += std::to_string(width);
    if (precision >= 0) conversion += "." + std::to_string(precision);
    char piece[1100];
    if (string) {
      const char *str = arg->string != nullptr ? arg->string : "(null)";
      size_t len = std::strlen(str);
      if (precision < 0 && len >= static_cast<size_t>(width)) {  // no padding, no cut: as it is
        o.put(str, len);
        continue;
      }
      conversion += 's';
      std::snprintf(piece, sizeof piece, conversion.c_str(), str);  // at most 512 bytes
    } else if (conv == 'c') {
      conversion += 'c';
      std::snprintf(piece, sizeof piece, conversion.c_str(), static_cast<int>(arg->number));
    } else if (conv == 'd' || conv == 'i') {
      conversion += "lld";
      std::snprintf(piece, sizeof piece, conversion.c_str(), arg->number);
    } else {
      conversion += "ll";
      conversion += conv;
      std::snprintf(piece, sizeof piece, conversion.c_str(), static_cast<unsigned long long>(arg->number));
    }
    o.put(piece, std::strlen(piece));
  }
  return static_cast<int>(o.len);
}
