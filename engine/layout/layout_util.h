// layout_util.h: small helpers shared by the layout analysis sources (private).
//
//   rec<T>          a pool record as its type
//   clamp16         an int narrowed to the 16-bit coordinate range
//   gap, signed_gap the distance between two ranges (0 / negative when they overlap)
//   WorkArray<T>    a work array in a handle block of the caller's MemCallbacks
//   pool_free, pool32_free  destroy a pool, also one left without storage by a failed growth
#ifndef QUILLORA_ENGINE_LAYOUT_LAYOUT_UTIL_H
#define QUILLORA_ENGINE_LAYOUT_LAYOUT_UTIL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

namespace layout_internal {

// The record in place, as pool_record finds it (inline: the passes read records in their inner
// loops).
template <typename T>
inline T *rec(const RecordPool *pool, int n) {
  return reinterpret_cast<T *>(pool->storage + static_cast<size_t>(n) * static_cast<size_t>(pool->record_size));
}

inline int16_t clamp16(long v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// Distance between [a0, a1) and [b0, b1): negative when they overlap.
inline int signed_gap(int a0, int a1, int b0, int b1) {
  const int d1 = b0 - a1, d2 = a0 - b1;
  return d1 > d2 ? d1 : d2;
}
// The same, 0 when they overlap.
inline int gap(int a0, int a1, int b0, int b1) {
  const int g = signed_gap(a0, a1, b0, b1);
  return g > 0 ? g : 0;
}

// Destroys a pool of ours (nothing for nullptr); pool_destroy also releases a pool whose growth
// failed and left it without storage.
inline void pool_free(RecordPool *pool) { pool_destroy(pool); }
inline void pool32_free(RecordPool32 *pool) { pool32_destroy(pool); }

// A growable work array in handle blocks of the caller's memory services. ok() is false after an
// allocation failed (the contents then stay as they were).
template <typename T>
class WorkArray {
 public:
  explicit WorkArray(const MemCallbacks *ops) : ops_(ops) {}
  ~WorkArray() { release(); }
  WorkArray(const WorkArray &) = delete;
  WorkArray &operator=(const WorkArray &) = delete;

  bool reserve(size_t n) {
    if (n <= capacity_) return true;
    size_t cap = capacity_ == 0 ? 16 : capacity_;
    while (cap < n) cap *= 2;
    void *p = data_ == nullptr ? handle_alloc(ops_, cap * sizeof(T)) : handle_realloc(ops_, data_, cap * sizeof(T));
    if (p == nullptr) {
      failed_ = true;
      return false;
    }
    data_ = static_cast<T *>(p);
    capacity_ = cap;
    return true;
  }
  // Sets the size to n, new elements zero-filled.
  bool resize(size_t n) {
    if (!reserve(n)) return false;
    if (n > size_) std::memset(static_cast<void *>(data_ + size_), 0, (n - size_) * sizeof(T));
    size_ = n;
    return true;
  }
  bool push(const T &v) {
    if (size_ == capacity_ && !reserve(size_ + 1)) return false;
    data_[size_++] = v;
    return true;
  }
  void clear() { size_ = 0; }
  void swap(WorkArray &o) {
    std::swap(ops_, o.ops_);
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    std::swap(failed_, o.failed_);
  }
  void release() {
    if (data_ != nullptr) handle_free(ops_, data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  size_t size() const { return size_; }
  bool ok() const { return !failed_; }

 private:
  const MemCallbacks *ops_;
  T *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  bool failed_ = false;
};

}  // namespace layout_internal

#endif
