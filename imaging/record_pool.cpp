/*
 * record_pool.cpp: record pools with 16-bit and 32-bit indexes, and handle blocks.
 *
 * Notes
 *  1. Both pool widths share one implementation (a template over the header and link types);
 *     they differ only in their limits: the 16-bit pool never grows past 32,767 records, the
 *     32-bit one refuses a take once 0x7FFFFFFF indexes were handed out.
 *  2. The order of records is a doubly linked list through each record's first two fields; a
 *     free record has previous = -1 and chains the free list through its next field. When the
 *     last record is unlinked the free list is dropped and the high-water mark returns to 0, so
 *     that an empty pool hands out indexes from 0 again.
 *  3. A handle block keeps its handle in front of the data. The room kept for it is the size of
 *     a handle rounded up to the strictest alignment, so the caller's data stays aligned.
 */
#include "imaging/record_pool.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace {

template <typename Pool>
struct PoolTraits;

template <>
struct PoolTraits<RecordPool> {
  using Index = int16_t;
  using Links = PoolLinks;
  static constexpr int64_t kMaxHighWater = POOL_MAX_RECORDS;
  static constexpr int64_t kMaxCapacity = POOL_MAX_RECORDS;
};

template <>
struct PoolTraits<RecordPool32> {
  using Index = int32_t;
  using Links = PoolLinks32;
  static constexpr int64_t kMaxHighWater = 0x7FFFFFFF;
  static constexpr int64_t kMaxCapacity = 0x7FFFFFFF;
};

template <typename Pool>
typename PoolTraits<Pool>::Links *links_of(const Pool *pool, int64_t n) {
  return reinterpret_cast<typename PoolTraits<Pool>::Links *>(pool->storage +
                                                             static_cast<size_t>(n) * pool->record_size);
}

template <typename Pool>
Pool *create(const MemCallbacks *ops, int64_t growth, int64_t record_size) {
  using T = PoolTraits<Pool>;
  if (ops == nullptr || growth <= 0 || growth > T::kMaxCapacity ||
      record_size < static_cast<int64_t>(sizeof(typename T::Links)) ||
      record_size > std::numeric_limits<typename T::Index>::max()) {
    return nullptr;
  }
  MemBlock header_block = nullptr;
  if (ops->alloc(&header_block, sizeof(Pool)) != sizeof(Pool)) return nullptr;
  auto *pool = static_cast<Pool *>(ops->lock(&header_block));
  if (pool == nullptr) {
    ops->free(&header_block);
    return nullptr;
  }
  std::memset(static_cast<void *>(pool), 0, sizeof(Pool));
  pool->self = header_block;
  pool->ops = *ops;
  pool->record_size = static_cast<typename T::Index>(record_size);
  pool->count = 0;
  pool->high_water = 0;
  pool->growth = static_cast<typename T::Index>(growth);
  pool->capacity = static_cast<typename T::Index>(growth);
  pool->first = pool->last = pool->free_head = -1;
  const size_t bytes = static_cast<size_t>(growth) * static_cast<size_t>(record_size);
  if (ops->alloc(&pool->storage_block, bytes) != bytes) {
    ops->unlock(&header_block);
    ops->free(&header_block);
    return nullptr;
  }
  pool->storage = static_cast<unsigned char *>(ops->lock(&pool->storage_block));
  if (pool->storage == nullptr) {
    ops->free(&pool->storage_block);
    ops->unlock(&header_block);
    ops->free(&header_block);
    return nullptr;
  }
  return pool;
}

// A pool whose growth failed has no locked storage but still owns its storage block (a failed
// reallocation leaves the block as it was): it is released like any other, so it cannot leak.
template <typename Pool>
int destroy(Pool *pool) {
  if (pool == nullptr) return -1;
  MemCallbacks ops = pool->ops;
  MemBlock header_block = pool->self;
  if (pool->storage != nullptr) ops.unlock(&pool->storage_block);
  if (pool->storage_block != nullptr) ops.free(&pool->storage_block);
  ops.unlock(&header_block);
  ops.free(&header_block);
  return 0;
}

template <typename Pool>
int64_t take(Pool *pool, int64_t position) {
  using T = PoolTraits<Pool>;
  if (pool == nullptr || pool->storage == nullptr) return -1;
  int64_t index;
  if (pool->free_head == -1) {
    if (pool->high_water >= T::kMaxHighWater) return -1;
    if (pool->high_water >= pool->capacity) {
      int64_t capacity = static_cast<int64_t>(pool->capacity) + pool->growth;
      if (capacity > T::kMaxCapacity) capacity = T::kMaxCapacity;
      const size_t bytes = static_cast<size_t>(capacity) * static_cast<size_t>(pool->record_size);
      pool->ops.unlock(&pool->storage_block);
      pool->storage = nullptr;  // unusable until the growth has succeeded
      if (pool->ops.realloc(&pool->storage_block, bytes) != bytes) return -1;
      pool->storage = static_cast<unsigned char *>(pool->ops.lock(&pool->storage_block));
      if (pool->storage == nullptr) return -1;
      pool->capacity = static_cast<typename T::Index>(capacity);
    }
    index = pool->high_water;
    pool->high_water = static_cast<typename T::Index>(pool->high_water + 1);
  } else {
    index = pool->free_head;
    pool->free_head = links_of(pool, index)->next;
  }
  pool->count = static_cast<typename T::Index>(pool->count + 1);
  auto *rec = links_of(pool, index);
  const auto idx = static_cast<typename T::Index>(index);
  if (position == POOL_APPEND) {
    rec->prev = pool->last;
    rec->next = -1;
    if (pool->first == -1) pool->first = idx;
    else links_of(pool, pool->last)->next = idx;
    pool->last = idx;
  } else if (position == POOL_HEAD) {
    rec->prev = -1;
    rec->next = pool->first;
    if (pool->first == -1) pool->last = idx;
    else links_of(pool, pool->first)->prev = idx;
    pool->first = idx;
  } else {
    auto *before = links_of(pool, position);
    const auto prev = before->prev;
    rec->prev = prev;
    rec->next = static_cast<typename T::Index>(position);
    before->prev = idx;
    if (prev == -1) pool->first = idx;
    else links_of(pool, prev)->next = idx;
  }
  return index;
}

template <typename Pool>
int unlink(Pool *pool, int64_t n) {
  using T = PoolTraits<Pool>;
  if (pool == nullptr || pool->storage == nullptr) return -1;
  // Only a record in the order may leave it: one never taken, or already free (its prev is -1
  // without being the first), would corrupt the links and the count.
  if (n < 0 || n >= pool->high_water || pool->count <= 0) return -1;
  auto *rec = links_of(pool, n);
  if (rec->prev == -1 && pool->first != n) return -1;
  const auto p = rec->prev;
  const auto q = rec->next;
  rec->next = pool->free_head;
  rec->prev = -1;
  pool->free_head = static_cast<typename T::Index>(n);
  if (p == -1) pool->first = q;
  else links_of(pool, p)->next = q;
  if (q == -1) pool->last = p;
  else links_of(pool, q)->prev = p;
  pool->count = static_cast<typename T::Index>(pool->count - 1);
  if (pool->count == 0) {
    pool->free_head = -1;
    pool->high_water = 0;
  }
  return 0;
}

template <typename Pool>
void clear(Pool *pool) {
  if (pool == nullptr) return;
  pool->count = 0;
  pool->first = pool->last = -1;
}

template <typename Pool>
int append(Pool *pool, int64_t n) {
  using T = PoolTraits<Pool>;
  if (pool == nullptr || pool->storage == nullptr) return -1;
  auto *rec = links_of(pool, n);
  const auto idx = static_cast<typename T::Index>(n);
  rec->prev = pool->last;
  rec->next = -1;
  if (pool->first == -1) pool->first = idx;
  else links_of(pool, pool->last)->next = idx;
  pool->last = idx;
  pool->count = static_cast<typename T::Index>(pool->count + 1);
  if (n >= pool->high_water) pool->high_water = static_cast<typename T::Index>(n + 1);
  return 0;
}

constexpr size_t kHandleRoom = (sizeof(MemBlock) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);

}  // namespace

extern "C" {

RecordPool *pool_create(const MemCallbacks *ops, int growth, int record_size) {
  return create<RecordPool>(ops, growth, record_size);
}
int pool_destroy(RecordPool *pool) { return destroy(pool); }
int pool_take(RecordPool *pool, int position) { return static_cast<int>(take(pool, position)); }
int pool_unlink(RecordPool *pool, int n) { return unlink(pool, n); }
void *pool_record(const RecordPool *pool, int n) {
  return pool->storage + static_cast<size_t>(n) * pool->record_size;
}
int pool_first(const RecordPool *pool) { return pool->first; }
int pool_last(const RecordPool *pool) { return pool->last; }
int pool_next(const RecordPool *pool, int n) { return links_of(pool, n)->next; }
int pool_high_water(const RecordPool *pool) { return pool->high_water; }
int pool_count(const RecordPool *pool) { return pool->count; }
void pool_clear(RecordPool *pool) { clear(pool); }
int pool_append(RecordPool *pool, int n) { return append(pool, n); }

int pool_park(RecordPool *pool, MemBlock *handle) {
  if (pool == nullptr || pool->storage == nullptr || handle == nullptr) return -1;
  MemCallbacks ops = pool->ops;
  MemBlock header_block = pool->self;
  ops.unlock(&pool->storage_block);
  pool->storage = nullptr;
  *handle = header_block;
  ops.unlock(&header_block);
  return 0;
}

RecordPool *pool_unpark(const MemCallbacks *ops, MemBlock *handle) {
  if (ops == nullptr || handle == nullptr || *handle == nullptr) return nullptr;
  auto *pool = static_cast<RecordPool *>(ops->lock(handle));
  if (pool == nullptr) return nullptr;
  pool->storage = static_cast<unsigned char *>(pool->ops.lock(&pool->storage_block));
  if (pool->storage == nullptr) {
    ops->unlock(handle);
    return nullptr;
  }
  return pool;
}

RecordPool32 *pool32_create(const MemCallbacks *ops, int32_t growth, int32_t record_size) {
  return create<RecordPool32>(ops, growth, record_size);
}
int pool32_destroy(RecordPool32 *pool) { return destroy(pool); }
int32_t pool32_take(RecordPool32 *pool, int32_t position) { return static_cast<int32_t>(take(pool, position)); }
int pool32_unlink(RecordPool32 *pool, int32_t n) { return unlink(pool, n); }
void *pool32_record(const RecordPool32 *pool, int32_t n) {
  return pool->storage + static_cast<size_t>(n) * static_cast<size_t>(pool->record_size);
}
int32_t pool32_first(const RecordPool32 *pool) { return pool->first; }
int32_t pool32_next(const RecordPool32 *pool, int32_t n) { return links_of(pool, n)->next; }
int32_t pool32_count(const RecordPool32 *pool) { return pool->count; }
void pool32_clear(RecordPool32 *pool) { clear(pool); }
int pool32_append(RecordPool32 *pool, int32_t n) { return append(pool, n); }

void *handle_alloc(const MemCallbacks *ops, size_t size) {
  if (ops == nullptr) return nullptr;
  MemBlock block = nullptr;
  if (ops->alloc(&block, size + kHandleRoom) != size + kHandleRoom) return nullptr;
  auto *base = static_cast<unsigned char *>(ops->lock(&block));
  if (base == nullptr) {
    ops->free(&block);
    return nullptr;
  }
  std::memcpy(base, &block, sizeof block);
  return base + kHandleRoom;
}

void *handle_realloc(const MemCallbacks *ops, void *address, size_t size) {
  if (ops == nullptr || address == nullptr) return nullptr;
  MemBlock block;
  std::memcpy(&block, static_cast<unsigned char *>(address) - kHandleRoom, sizeof block);
  ops->unlock(&block);
  if (ops->realloc(&block, size + kHandleRoom) != size + kHandleRoom) {
    ops->lock(&block);  // the old block stays as it was, locked for the caller
    return nullptr;
  }
  auto *base = static_cast<unsigned char *>(ops->lock(&block));
  if (base == nullptr) return nullptr;
  std::memcpy(base, &block, sizeof block);
  return base + kHandleRoom;
}

int handle_free(const MemCallbacks *ops, void *address) {
  if (ops == nullptr || address == nullptr) return -1;
  MemBlock block;
  std::memcpy(&block, static_cast<unsigned char *>(address) - kHandleRoom, sizeof block);
  ops->unlock(&block);
  return ops->free(&block);
}

}  // extern "C"
