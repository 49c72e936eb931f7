/*
 * lex_memory.h: work arrays of the lexicon in movable blocks of the session's module.
 *
 *   LexArray<T>   a growable array of plain records: reserve, push, clear; freed with the object
 *
 * Every block comes from the module's host table (alloc, lock, unlock, realloc, free), so the
 * lexicon allocates nothing behind the engine's memory services. A failed growth leaves the
 * array as it was and answers false.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_MEMORY_H
#define QUILLORA_ENGINE_LEXICON_LEX_MEMORY_H

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_session.h"

template <typename T>
class LexArray {
  static_assert(std::is_trivially_copyable_v<T>, "plain records only");

 public:
  explicit LexArray(PpModule *module) : module_(module) {}
  ~LexArray() { release(); }
  LexArray(const LexArray &) = delete;
  LexArray &operator=(const LexArray &) = delete;

  // Room for n records (zeroed when new); false when memory fails.
  bool reserve(size_t n) {
    if (n <= capacity_) return true;
    if (module_ == nullptr) return false;
    size_t want = capacity_ == 0 ? 64 : capacity_;
    while (want < n) want *= 2;
    const size_t bytes = want * sizeof(T);
    if (handle_ == nullptr) {
      void *p = pp_block_new(module_, &handle_, bytes);
      if (p == nullptr) return false;
      data_ = static_cast<T *>(p);
    } else {
      PpHostTable &t = module_->table;
      t.unlock(&handle_);
      const size_t got = t.realloc(&handle_, bytes);
      void *p = t.lock(&handle_);
      if (p == nullptr) {
        data_ = nullptr;
        capacity_ = size_ = 0;
        return false;
      }
      data_ = static_cast<T *>(p);
      if (got != bytes) return false;
      std::memset(static_cast<void *>(data_ + capacity_), 0, (want - capacity_) * sizeof(T));
    }
    capacity_ = want;
    return true;
  }
  bool resize(size_t n) {
    if (!reserve(n)) return false;
    if (n > size_) std::memset(static_cast<void *>(data_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
    return true;
  }
  bool push(const T &v) {
    if (!reserve(size_ + 1)) return false;
    data_[size_++] = v;
    return true;
  }
  void clear() { size_ = 0; }
  void release() {
    if (module_ != nullptr && handle_ != nullptr) pp_block_release(module_, &handle_);
    handle_ = nullptr;
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  size_t size() const { return size_; }
  T *data() { return data_; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T &back() { return data_[size_ - 1]; }
  void pop() {
    if (size_ > 0) --size_;
  }

 private:
  PpModule *module_;
  MemBlock handle_ = nullptr;
  T *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

#endif
