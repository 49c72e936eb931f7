/*
 * memory.cpp: the program's heap of guarded blocks, its check, and the callback sets.
 *
 *   heap_check, mem_alloc, mem_free, mem_realloc, mem_handle_alloc, mem_lock, mem_unlock,
 *   mem_handle_realloc, mem_handle_free, mem_alloc_cb, mem_free_cb, heap_mem_callbacks
 *
 * Notes
 *  1. Each block is laid out as a 32-byte header {guard, size, guard}, the caller's bytes, and a
 *     trailing 8-byte guard. The header keeps the caller's bytes aligned as malloc's are. The set
 *     of live headers is kept beside the heap, so that heap_check can walk every block and a
 *     pointer can be recognised as a live block without reading memory in front of it.
 *  2. heap_check reports the first damaged block it finds; the box is shown after the heap's
 *     lock is released, as the interface layer may itself allocate while it shows a box.
 *  3. A damaged block is still freed or resized on request: the check reports damage, it does
 *     not repair it. A pointer that is not a live block is never passed to free().
 */
#include "app/foundation/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "app/foundation/message_box.h"
#include "platform/win32/platform_window.h"

namespace {

constexpr uint64_t kFrontGuard = 0x51554C4C4D454D31ull;  // "QULLMEM1"
constexpr uint64_t kBackGuard = 0x1D3C5B7A99B8D7F6ull;
constexpr uint64_t kTailGuard = 0xA5C3E1F00F1E3C5Aull;

struct alignas(16) BlockHeader {
  uint64_t front;
  uint64_t size;
  uint64_t back;
  uint64_t pad;
};
static_assert(sizeof(BlockHeader) == 32, "block header keeps the data 16-byte aligned");

constexpr size_t kOverhead = sizeof(BlockHeader) + sizeof(uint64_t);

std::mutex g_mutex;
std::unordered_set<BlockHeader *> *g_blocks = nullptr;  // never destroyed: blocks may outlive main

std::unordered_set<BlockHeader *> &blocks() {
  if (g_blocks == nullptr) g_blocks = new std::unordered_set<BlockHeader *>;
  return *g_blocks;
}

unsigned char *data_of(BlockHeader *h) { return reinterpret_cast<unsigned char *>(h + 1); }
BlockHeader *header_of(void *p) { return reinterpret_cast<BlockHeader *>(p) - 1; }

void seal(BlockHeader *h, size_t size) {
  h->front = kFrontGuard;
  h->size = size;
  h->back = kBackGuard;
  h->pad = 0;
  std::memcpy(data_of(h) + size, &kTailGuard, sizeof kTailGuard);
}

bool intact(const BlockHeader *h) {
  if (h->front != kFrontGuard || h->back != kBackGuard) return false;
  uint64_t tail;
  std::memcpy(&tail, reinterpret_cast<const unsigned char *>(h + 1) + h->size, sizeof tail);
  return tail == kTailGuard;
}

void heap_error_box() { message_box(platform_focus_window(), "Heap error", nullptr, MB_OK); }

/* Called with g_mutex held; true when every block is intact. */
bool heap_intact() {
  for (BlockHeader *h : blocks())
    if (!intact(h)) return false;
  return true;
}

bool checked() {
  bool ok;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    ok = heap_intact();
  }
  if (!ok) heap_error_box();
  return ok;
}

void *allocate(size_t size, bool zero) {
  if (size == 0) size = 1;
  if (size > SIZE_MAX - kOverhead) return nullptr;
  void *raw = zero ? std::calloc(1, size + kOverhead) : std::malloc(size + kOverhead);
  if (raw == nullptr) return nullptr;
  auto *h = static_cast<BlockHeader *>(raw);
  seal(h, size);
  std::lock_guard<std::mutex> lock(g_mutex);
  try {
    blocks().insert(h);
  } catch (...) {
    std::free(raw);
    return nullptr;
  }
  return data_of(h);
}

/* Answers false (and frees nothing) when block is not a live block. */
bool release(void *block) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    BlockHeader *h = header_of(block);
    auto it = blocks().find(h);
    if (it != blocks().end()) {
      blocks().erase(it);
      h->front = 0;
      std::free(h);
      return true;
    }
  }
  heap_error_box();
  return false;
}

void *resize(void *block, size_t size) {
  if (block == nullptr) return allocate(size, false);
  if (size == 0) size = 1;
  if (size > SIZE_MAX - kOverhead) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  BlockHeader *h = header_of(block);
  auto it = blocks().find(h);
  if (it == blocks().end()) return nullptr;
  blocks().erase(it);
  auto *moved = static_cast<BlockHeader *>(std::realloc(h, size + kOverhead));
  if (moved == nullptr) {
    blocks().insert(h);
    return nullptr;
  }
  seal(moved, size);
  blocks().insert(moved);
  return data_of(moved);
}

// The runtime heap's callback set: plain heap blocks, the variable holds the block's address.
size_t heap_cb_alloc(MemBlock *block, size_t size) {
  if (block == nullptr) return static_cast<size_t>(-1);
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return static_cast<size_t>(-1);
  *block = p;
  return size;
}

int heap_cb_free(MemBlock *block) {
  if (block == nullptr || *block == nullptr) return -1;
  std::free(*block);
  *block = nullptr;
  return 0;
}

size_t heap_cb_realloc(MemBlock *block, size_t size) {
  if (block == nullptr || *block == nullptr) return static_cast<size_t>(-1);
  void *p = std::realloc(*block, size == 0 ? 1 : size);
  if (p == nullptr) return static_cast<size_t>(-1);
  *block = p;
  return size;
}

void *heap_cb_lock(MemBlock *block) { return block == nullptr ? nullptr : *block; }

int heap_cb_unlock(MemBlock *block) { return (block == nullptr || *block == nullptr) ? -1 : 0; }

}  // namespace

extern "C" int heap_check(void) { return checked() ? 0 : -1; }

extern "C" void *mem_alloc(size_t size) {
  checked();
  return allocate(size, true);
}

extern "C" void mem_free(void *block) {
  checked();
  if (block == nullptr) {
    message_beep(0);
    return;
  }
  release(block);
}

extern "C" void *mem_realloc(void *block, size_t size) { return resize(block, size); }

extern "C" MemHandle mem_handle_alloc(size_t size) {
  checked();
  return mem_alloc(size);
}

extern "C" void *mem_lock(MemHandle handle) {
  checked();
  return handle;
}

extern "C" void mem_unlock(MemHandle) { checked(); }

extern "C" MemHandle mem_handle_realloc(MemHandle handle, size_t size) { return resize(handle, size); }

extern "C" void mem_handle_free(MemHandle handle) {
  checked();
  if (handle != nullptr) release(handle);
}

extern "C" void *mem_alloc_cb(size_t size) { return mem_alloc(size); }

extern "C" int mem_free_cb(void *block) {
  mem_free(block);
  return 0;
}

extern "C" const MemCallbacks heap_mem_callbacks = {heap_cb_alloc, heap_cb_free, heap_cb_realloc,
                                                   heap_cb_lock, heap_cb_unlock};
