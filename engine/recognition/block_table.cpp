/*
 * block_table.cpp: tables of movable blocks with their lock states.
 *
 *   blocktable_create, blocktable_open, blocktable_close, blocktable_slot, blocktable_count,
 *   blocktable_alloc, blocktable_resize, blocktable_lock, blocktable_unlock, blocktable_free,
 *   blocktable_size, blocktable_destroy
 */
#include "engine/recognition/block_table.h"

#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/interface/host_services.h"

namespace {

// Caps a table at 1,048,576 slots, so table_bytes stays far below the range of size_t; a larger n
// is refused before any memory is asked for.
constexpr int kMaxSlots = 1 << 20;

// The slots start directly behind the BlockTable header in the same block, so table + 1 is the
// address of slot 0.
BlockSlot *slots_of(BlockTable *table) { return reinterpret_cast<BlockSlot *>(table + 1); }

size_t table_bytes(int n) { return sizeof(BlockTable) + static_cast<size_t>(n) * sizeof(BlockSlot); }

}  // namespace

extern "C" {

int blocktable_create(MemBlock *table, int n) {
  if (table == nullptr || n < 1 || n > kMaxSlots) {
    engine_error(MOD_SHAPES, SEV_ERROR, 373);
    return -1;
  }
  MemBlock block = nullptr;
  const size_t bytes = table_bytes(n);
  // The allocator answers the number of bytes it got, so any count other than the one asked for is
  // taken as a failure.
  if (mem_block_alloc(&block, bytes) != bytes) {
    engine_error(MOD_SHAPES, SEV_ERROR, 373);
    return -1;
  }
  auto *t = static_cast<BlockTable *>(mem_block_lock(&block));
  if (t == nullptr) {
    mem_block_free(&block);
    engine_error(MOD_SHAPES, SEV_ERROR, 377);
    return -1;
  }
  // Zeroing puts each slot in state BLOCK_FREE (0), which blocktable_alloc requires before it
  // fills one.
  std::memset(t, 0, bytes);
  t->count = n;
  // The caller's handle is written only after this point, so each failure above leaves *table as
  // it was.
  mem_block_unlock(&block);
  *table = block;
  return 0;
}

BlockTable *blocktable_open(MemBlock *table) {
  if (table == nullptr || *table == nullptr) return nullptr;
  return static_cast<BlockTable *>(mem_block_lock(table));
}

int blocktable_close(MemBlock *table) {
  if (table == nullptr || *table == nullptr) return -1;
  return mem_block_unlock(table);
}

// The answer points into the table's own block, so it holds only while the table stays locked.
BlockSlot *blocktable_slot(BlockTable *table, int i) {
  if (table == nullptr || i < 0 || i >= table->count) return nullptr;
  return slots_of(table) + i;
}

int blocktable_count(const BlockTable *table) { return table != nullptr ? table->count : 0; }

int blocktable_alloc(BlockTable *table, int i, uint32_t size) {
  BlockSlot *s = blocktable_slot(table, i);
  // Refusing a slot in use keeps its handle from being overwritten, which would lose the block.
  if (s == nullptr || s->state != BLOCK_FREE) return -1;
  MemBlock block = nullptr;
  // A request for 0 bytes still gets a one-byte block, while the slot records size 0;
  // blocktable_size then answers 0 as for a free slot, and only the state tells them apart.
  const size_t bytes = size == 0 ? 1 : size;
  if (mem_block_alloc(&block, bytes) != bytes) {
    engine_error(MOD_SHAPES, SEV_ERROR, 373);
    return -1;
  }
  s->handle = block;
  s->address = nullptr;
  s->size = size;
  s->state = BLOCK_UNLOCKED;
  return 0;
}

int blocktable_resize(BlockTable *table, int i, uint32_t size) {
  BlockSlot *s = blocktable_slot(table, i);
  if (s == nullptr || s->state != BLOCK_UNLOCKED) return -1;
  const size_t bytes = size == 0 ? 1 : size;
  if (mem_block_realloc(&s->handle, bytes) != bytes) return -1;
  s->size = size;
  return 0;
}

void *blocktable_lock(BlockTable *table, int i) {
  BlockSlot *s = blocktable_slot(table, i);
  if (s == nullptr) return nullptr;
  // Locks are not counted: after two locks, one unlock takes the slot to state 1 and a second
  // unlock answers -1.
  if (s->state == BLOCK_LOCKED) return s->address;
  if (s->state != BLOCK_UNLOCKED) return nullptr;
  void *address = mem_block_lock(&s->handle);
  if (address == nullptr) return nullptr;
  s->address = address;
  s->state = BLOCK_LOCKED;
  return address;
}

int blocktable_unlock(BlockTable *table, int i) {
  BlockSlot *s = blocktable_slot(table, i);
  if (s == nullptr || s->state != BLOCK_LOCKED) return -1;
  if (mem_block_unlock(&s->handle) != 0) return -1;
  s->address = nullptr;
  s->state = BLOCK_UNLOCKED;
  return 0;
}

int blocktable_free(BlockTable *table, int i) {
  BlockSlot *s = blocktable_slot(table, i);
  if (s == nullptr || s->state != BLOCK_UNLOCKED) return -1;
  // The slot is cleared only once the block is gone, so a failed free keeps the handle.
  if (mem_block_free(&s->handle) != 0) return -1;
  *s = BlockSlot{};
  return 0;
}

uint32_t blocktable_size(BlockTable *table, int i) {
  const BlockSlot *s = blocktable_slot(table, i);
  return s != nullptr && s->state != BLOCK_FREE ? s->size : 0;
}

int blocktable_destroy(MemBlock *table) {
  BlockTable *t = blocktable_open(table);
  if (t == nullptr) return -1;
  // A block still locked (a page that was never parked again) is released as well: skipping
  // it would lose the block for good.
  for (int i = 0; i < t->count; ++i) {
    BlockSlot *s = slots_of(t) + i;
    // A successful unlock moves the slot from 2 to 1, which the next test reads afresh and frees;
    // a free slot passes both tests untouched.
    if (s->state == BLOCK_LOCKED) blocktable_unlock(t, i);
    if (s->state == BLOCK_UNLOCKED) blocktable_free(t, i);
  }
  mem_block_unlock(table);
  mem_block_free(table);
  *table = nullptr;
  return 0;
}

}  // extern "C"
