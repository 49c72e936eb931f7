// legacy_test_support.h: PseudoCode text written as ASCII for the formatter's and writers' tests.
//
// pseudo_of maps letters, digits, the signs below and blanks to their PseudoCode bytes; "\n" is
// a line end, "~" a rejected character. Escapes are added with esc(). block() makes a
// PseudoTextBlock {16-bit length, text}; buffer() an empty destination of a capacity.
#ifndef QUILLORA_APP_OUTPUT_LEGACY_TESTS_LEGACY_TEST_SUPPORT_H
#define QUILLORA_APP_OUTPUT_LEGACY_TESTS_LEGACY_TEST_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace legacytest {

using Bytes = std::vector<uint8_t>;

inline uint8_t pseudo_byte(char c) {
  static const char kSignsA[] = "`!\"$%&'()+,-./:;=?^_";
  static const char kSignsB[] = "*#<>[\\]{|}~@";
  if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(1 + c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(27 + c - 'a');
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(53 + c - '0');
  if (c == ' ') return 254;
  if (c == '\n') return 0;
  if (c == '~') return 255;
  for (int i = 0; kSignsA[i] != '\0'; ++i) {
    if (kSignsA[i] == c) return static_cast<uint8_t>(63 + i);
  }
  for (int i = 0; kSignsB[i] != '\0'; ++i) {
    if (kSignsB[i] == c) return static_cast<uint8_t>(109 + i);
  }
  return 255;
}

inline Bytes pseudo_of(const std::string &text) {
  Bytes b;
  for (char c : text) b.push_back(pseudo_byte(c));
  return b;
}

inline Bytes esc(uint8_t code, int value = -1) {
  Bytes b{253, code};
  if (value >= 0) b.push_back(static_cast<uint8_t>(value));
  return b;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A block with room for `room` bytes after the text.
inline Bytes block(const Bytes &text, size_t room = 0) {
  Bytes b(2 + text.size() + room, 0);
  b[0] = static_cast<uint8_t>(text.size() & 0xFF);
  b[1] = static_cast<uint8_t>(text.size() >> 8);
  std::memcpy(b.data() + 2, text.data(), text.size());
  return b;
}

inline Bytes buffer(size_t capacity) {
  Bytes b(2 + capacity, 0);
  b[0] = static_cast<uint8_t>(capacity & 0xFF);
  b[1] = static_cast<uint8_t>(capacity >> 8);
  return b;
}

inline Bytes text_of(const Bytes &block) {
  const size_t n = block[0] | block[1] << 8;
  return Bytes(block.begin() + 2, block.begin() + 2 + static_cast<long>(n));
}

}  // namespace legacytest

#endif
