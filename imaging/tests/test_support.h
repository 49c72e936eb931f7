// Helpers shared by the imaging tests: memory services that count blocks and fail on request,
// a recorder for error reports, and a small bilevel bitmap that tests draw into and compare.
#ifndef QUILLORA_IMAGING_TESTS_TEST_SUPPORT_H
#define QUILLORA_IMAGING_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/bilevel.h"
#include "imaging/imaging_error.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

namespace imaging_test {

// MemCallbacks over malloc that count live blocks; allocation number `fail_at` (1-based, counting
// alloc and realloc) and every later one fail while `fail_at` > 0.
struct Heap {
  static inline int live = 0;
  static inline int calls = 0;
  static inline int fail_at = 0;

  static void reset() {
    live = 0;
    calls = 0;
    fail_at = 0;
  }
  static bool should_fail() {
    ++calls;
    return fail_at > 0 && calls >= fail_at;
  }
  static size_t alloc(MemBlock *b, size_t n) {
    if (should_fail()) return 0;
    *b = std::malloc(n == 0 ? 1 : n);
    if (*b == nullptr) return 0;
    ++live;
    return n;
  }
  static int free_(MemBlock *b) {
    std::free(*b);
    *b = nullptr;
    --live;
    return 0;
  }
  static size_t realloc_(MemBlock *b, size_t n) {
    if (should_fail()) return 0;
    void *p = std::realloc(*b, n);
    if (p == nullptr) return 0;
    *b = p;
    return n;
  }
  static void *lock(MemBlock *b) { return *b; }
  static int unlock(MemBlock *) { return 0; }
  static const MemCallbacks *ops() {
    static const MemCallbacks table{alloc, free_, realloc_, lock, unlock};
    return &table;
  }
};

// Records every report made through imaging_error while alive.
class ErrorLog {
 public:
  ErrorLog() {
    entries().clear();
    imaging_set_error_hook(&ErrorLog::hook);
  }
  ~ErrorLog() { imaging_set_error_hook(nullptr); }
  using Triple = std::tuple<int, int, int>;
  static std::vector<Triple> &entries() {
    static std::vector<Triple> e;
    return e;
  }
  std::vector<int> codes() const {
    std::vector<int> c;
    for (const auto &t : entries()) c.push_back(std::get<2>(t));
    return c;
  }

 private:
  static int hook(int module, int severity, int code) {
    entries().emplace_back(module, severity, code);
    return 0;
  }
};

// A bilevel bitmap with a stride that is a multiple of 4 bytes (or a given one).
struct Bitmap {
  int width = 0, height = 0, stride = 0;
  std::vector<unsigned char> bytes;

  Bitmap() = default;
  Bitmap(int w, int h, int s = -1) : width(w), height(h), stride(s >= 0 ? s : (w + 31) / 32 * 4) {
    bytes.assign(static_cast<size_t>(stride) * h, 0);
  }
  // Rows of '#' (black) and '.' (white).
  static Bitmap parse(const std::vector<std::string> &rows) {
    Bitmap b(static_cast<int>(rows.empty() ? 0 : rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) b.set(x, y, rows[y][x] == '#');
    }
    return b;
  }
  unsigned char *row(int y) { return bytes.data() + static_cast<size_t>(y) * stride; }
  const unsigned char *row(int y) const { return bytes.data() + static_cast<size_t>(y) * stride; }
  bool get(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
  void set(int x, int y, bool v = true) {
    unsigned char &c = row(y)[x >> 3];
    const unsigned m = 0x80u >> (x & 7);
    c = static_cast<unsigned char>(v ? (c | m) : (c & ~m));
  }
  void fill_rect(int x0, int y0, int x1, int y1, bool v = true) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) set(x, y, v);
    }
  }
  // Random pixels: each black with probability p, in clusters when `runs` is set.
  void randomize(std::mt19937 &rng, double p) {
    std::bernoulli_distribution d(p);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) set(x, y, d(rng));
    }
  }
  std::vector<std::string> text() const {
    std::vector<std::string> t;
    for (int y = 0; y < height; ++y) {
      std::string s;
      for (int x = 0; x < width; ++x) s += get(x, y) ? '#' : '.';
      t.push_back(s);
    }
    return t;
  }
  bool same_pixels(const Bitmap &o) const {
    if (width != o.width || height != o.height) return false;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (get(x, y) != o.get(x, y)) return false;
      }
    }
    return true;
  }
  int count() const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) n += get(x, y);
    }
    return n;
  }
};

// Takes a record at the end of a pool's order and clears everything but the pool's links.
template <typename T>
T *take_cleared(RecordPool *pool) {
  const int i = pool_take(pool, POOL_APPEND);
  if (i < 0) return nullptr;
  auto *r = static_cast<T *>(pool_record(pool, i));
  const PoolLinks links = *reinterpret_cast<PoolLinks *>(r);
  std::memset(static_cast<void *>(r), 0, sizeof(T));
  *reinterpret_cast<PoolLinks *>(r) = links;
  return r;
}

inline bool pixel_of(const ImageRecord &r, int x, int y) {
  return (r.rows[static_cast<size_t>(y) * r.stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

}  // namespace imaging_test

#endif
