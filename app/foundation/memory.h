/*
 * memory.h: the program's memory services.
 *
 * Every module of the program allocates through these functions. They work on the program's
 * own heap of guarded blocks and check it before they work: a damaged heap (a block whose guard
 * words were overwritten, or a pointer that is not a live block) shows the box "Heap error" and
 * the call goes on.
 *
 *   heap_check          check every live block; the box when one is damaged; 0 or -1
 *   mem_alloc           new zeroed block of max(size, 1) bytes; NULL when memory is short
 *   mem_free            free a block; a NULL block only beeps
 *   mem_realloc         resize a block (no heap check; new bytes not zeroed); NULL on failure,
 *                       the block then unchanged; a NULL block allocates
 *   mem_handle_alloc    as mem_alloc (after one more heap check); the handle
 *   mem_lock            heap check; the handle's address (the handle itself)
 *   mem_unlock          heap check only
 *   mem_handle_realloc  as mem_realloc
 *   mem_handle_free     free a handle; a NULL handle is ignored silently
 *
 *   mem_alloc_cb, mem_free_cb     the allocation pair handed to the image file reader
 *   heap_mem_callbacks            the MemCallbacks table over the runtime heap (component finder,
 *                                 shears): alloc answers the size or (size_t)-1 and does not zero;
 *                                 free, realloc and unlock answer -1 for a NULL block
 *
 * Blocks of mem_alloc and mem_handle_alloc belong to this heap only: they are given back with
 * mem_free or mem_handle_free, never with free(). A pointer that is not a live block of this heap
 * (freed twice, never allocated here) is refused with the "Heap error" box instead of being freed.
 */
#ifndef QUILLORA_APP_FOUNDATION_MEMORY_H
#define QUILLORA_APP_FOUNDATION_MEMORY_H

#include <stddef.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *MemHandle;

int heap_check(void);
void *mem_alloc(size_t size);
void mem_free(void *block);
void *mem_realloc(void *block, size_t size);
MemHandle mem_handle_alloc(size_t size);
void *mem_lock(MemHandle handle);
void mem_unlock(MemHandle handle);
MemHandle mem_handle_realloc(MemHandle handle, size_t size);
void mem_handle_free(MemHandle handle);

void *mem_alloc_cb(size_t size);
int mem_free_cb(void *block);

extern const MemCallbacks heap_mem_callbacks;

#ifdef __cplusplus
}
#endif

#endif
