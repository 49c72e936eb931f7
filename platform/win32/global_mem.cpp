/*
 * global_mem.cpp: movable memory blocks over the C heap.
 *
 *   global_alloc, global_realloc, global_lock, global_unlock, global_free,
 *   global_size, global_lock_count, global_is_block
 *
 * Notes
 *  1. The handle is the address of a small header that never moves; the data is a separate heap
 *     block that a resize may move. A mark in the header lets every entry refuse a handle that
 *     is not a live block (a freed handle has its mark cleared before the header is released).
 *  2. A zero-size block still has a data address, so that lock never answers NULL for a live
 *     block: callers use NULL from lock as their failure signal.
 */
#include "platform/win32/global_mem.h"

#include <cstdlib>
#include <cstring>

struct GlobalMemBlock {
  uint32_t mark;
  int32_t locks;
  size_t size;
  unsigned char *data;
};

namespace {
constexpr uint32_t kLiveMark = 0x4D424C47u;  // "GLBM"

bool live(GlobalMem h) { return h != nullptr && h->mark == kLiveMark; }
}  // namespace

extern "C" GlobalMem global_alloc(uint32_t flags, size_t size) {
  auto *h = static_cast<GlobalMemBlock *>(std::malloc(sizeof(GlobalMemBlock)));
  if (h == nullptr) return nullptr;
  h->data = static_cast<unsigned char *>((flags & GLOBAL_ZEROINIT) ? std::calloc(size ? size : 1, 1)
                                                                   : std::malloc(size ? size : 1));
  if (h->data == nullptr) {
    std::free(h);
    return nullptr;
  }
  h->mark = kLiveMark;
  h->locks = 0;
  h->size = size;
  return h;
}

extern "C" GlobalMem global_realloc(GlobalMem h, size_t size, uint32_t flags) {
  if (!live(h)) return nullptr;
  auto *data = static_cast<unsigned char *>(std::realloc(h->data, size ? size : 1));
  if (data == nullptr) return nullptr;  // the block keeps its old size and data
  if ((flags & GLOBAL_ZEROINIT) && size > h->size) std::memset(data + h->size, 0, size - h->size);
  h->data = data;
  h->size = size;
  return h;
}

extern "C" void *global_lock(GlobalMem h) {
  if (!live(h)) return nullptr;
  ++h->locks;
  return h->data;
}

extern "C" int global_unlock(GlobalMem h) {
  if (!live(h)) return 0;
  if (h->locks > 0) --h->locks;
  return h->locks;
}

extern "C" GlobalMem global_free(GlobalMem h) {
  if (!live(h)) return h;
  h->mark = 0;
  std::free(h->data);
  std::free(h);
  return nullptr;
}

extern "C" size_t global_size(GlobalMem h) { return live(h) ? h->size : 0; }

extern "C" int global_lock_count(GlobalMem h) { return live(h) ? h->locks : 0; }

extern "C" int global_is_block(GlobalMem h) { return live(h) ? 1 : 0; }
