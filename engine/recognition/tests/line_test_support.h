// Support for the tests of line recognition: line images in the recogniser's reversed word order
// drawn from text art or from rendered print, memory services that can be made to fail, and a
// dictionary of given words.
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_LINE_TEST_SUPPORT_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_LINE_TEST_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imaging/mem_callbacks.h"

struct PpSession;  // the language session whose dictionary HeldWords stands for

namespace linetest {

// A line image: `rows` rows of `words` 32-bit words, each row's words in reverse order (the last
// word holds the leftmost 32 pixels, the leftmost pixel in bit 31).
struct LineImage {
  int rows = 0, words = 0;
  std::vector<uint32_t> bits;

  LineImage() = default;
  LineImage(int r, int w) : rows(r), words(w), bits(static_cast<size_t>(r) * w, 0) {}

  int width() const { return 32 * words; }
  uint32_t *row(int y) { return bits.data() + static_cast<size_t>(y) * words; }
  const uint32_t *row(int y) const { return bits.data() + static_cast<size_t>(y) * words; }
  void set(int x, int y, bool black = true) {
    if (x < 0 || y < 0 || x >= width() || y >= rows) return;
    uint32_t &w = row(y)[words - 1 - x / 32];
    const uint32_t bit = 0x80000000u >> (x % 32);
    w = black ? (w | bit) : (w & ~bit);
  }
  bool get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= rows) return false;
    return (row(y)[words - 1 - x / 32] >> (31 - x % 32)) & 1u;
  }
  void fill(int left, int right, int top, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) set(x, y);
  }

  // '#' (or any character but ' ' and '.') is black; every string is one row.
  static LineImage from_art(const std::vector<std::string> &art, int words = 0) {
    size_t longest = 0;
    for (const auto &s : art) longest = std::max(longest, s.size());
    if (words == 0) words = static_cast<int>((longest + 31) / 32) + 1;
    LineImage im(static_cast<int>(art.size()), words);
    for (size_t y = 0; y < art.size(); ++y)
      for (size_t x = 0; x < art[y].size(); ++x)
        if (art[y][x] != ' ' && art[y][x] != '.') im.set(static_cast<int>(x), static_cast<int>(y));
    return im;
  }

  // A packed bilevel image (leftmost pixel in the most significant bit of each byte).
  static LineImage from_packed(const unsigned char *data, int width, int height, int stride) {
    LineImage im(height, (width + 31) / 32);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (data[static_cast<size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))) im.set(x, y);
    return im;
  }
};

// Memory services over malloc that refuse every request once `allowance` requests were served
// (a negative allowance never refuses). Blocks are plain pointers; lock answers the pointer.
struct TestMemory {
  static int &allowance() {
    static int left = -1;
    return left;
  }
  static int &served() {
    static int n = 0;
    return n;
  }
  static bool grant() {
    ++served();
    if (allowance() < 0) return true;
    if (allowance() == 0) return false;
    --allowance();
    return true;
  }
  static size_t alloc(MemBlock *block, size_t size) {
    if (!grant()) return 0;
    *block = std::malloc(size == 0 ? 1 : size);
    return *block != nullptr ? size : 0;
  }
  static int free(MemBlock *block) {
    std::free(*block);
    *block = nullptr;
    return 0;
  }
  static size_t realloc(MemBlock *block, size_t size) {
    if (!grant()) return 0;
    void *p = std::realloc(*block, size == 0 ? 1 : size);
    if (p == nullptr) return 0;
    *block = p;
    return size;
  }
  static void *lock(MemBlock *block) { return *block; }
  static int unlock(MemBlock *) { return 0; }
  static MemCallbacks callbacks() { return MemCallbacks{alloc, free, realloc, lock, unlock}; }
  // Every request served from now on; counts start again.
  static void reset() {
    allowance() = -1;
    served() = 0;
  }
};

// The dictionary of the word path's look-ups: the words of `held` (as printed).
struct HeldWords {
  static std::set<std::u16string> &held() {
    static std::set<std::u16string> w;
    return w;
  }
  static int ready(PpSession *) { return 1; }
  static int lookup(PpSession *, const uint16_t *word, uint8_t *score) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    const bool held_word = held().count(w) != 0;
    *score = held_word ? 0 : 255;
    return held_word ? static_cast<int>(w.size()) : 0;
  }
  // Held words the word values call rare (lex_lookup_rare_short).
  static std::set<std::u16string> &rare() {
    static std::set<std::u16string> w;
    return w;
  }
  static int rare_short(PpSession *, const uint16_t *word) {
    std::u16string w;
    while (*word != 0) w += static_cast<char16_t>(*word++);
    return rare().count(w) != 0 ? 1 : 0;
  }
};

}  // namespace linetest

#endif
