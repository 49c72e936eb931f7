/*
 * global_mem.h: movable memory blocks that every deliverable can share.
 *
 * A block is named by a handle that stays the same for the block's whole life, while the data
 * behind it may move when the block is resized. Data is reached by locking the handle; each lock
 * is counted and undone by an unlock. Handles are self-describing (the record behind a handle
 * holds a mark, the lock count, the size and the data address), so that a handle made by one
 * deliverable is valid in another even though each links its own copy of this code.
 *
 *   global_alloc      new block of a size, optionally zero-filled
 *   global_realloc    change a block's size (zero-fills the new tail when asked)
 *   global_lock       address of the data; counts a lock
 *   global_unlock     undoes one lock; answers the locks that remain
 *   global_free       frees the block; answers NULL, or the handle when it is not a block
 *   global_size       the block's size in bytes
 *   global_lock_count the block's current lock count
 *   global_is_block   1 when the handle names a live block
 */
#ifndef QUILLORA_PLATFORM_WIN32_GLOBAL_MEM_H
#define QUILLORA_PLATFORM_WIN32_GLOBAL_MEM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GlobalMemBlock *GlobalMem;

enum {
  GLOBAL_MOVABLE = 0x0002,  /* accepted for the callers' sake; every block is movable */
  GLOBAL_ZEROINIT = 0x0040  /* new bytes are zero */
};

GlobalMem global_alloc(uint32_t flags, size_t size);
GlobalMem global_realloc(GlobalMem handle, size_t size, uint32_t flags);
void *global_lock(GlobalMem handle);
int global_unlock(GlobalMem handle);
GlobalMem global_free(GlobalMem handle);
size_t global_size(GlobalMem handle);
int global_lock_count(GlobalMem handle);
int global_is_block(GlobalMem handle);

#ifdef __cplusplus
}
#endif

#endif
