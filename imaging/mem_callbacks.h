/*
 * mem_callbacks.h: the table of memory services over movable blocks.
 *
 * Record pools, image filters and writers get their memory through this table instead of calling
 * the heap: the engine hands them its own services (plain heap blocks whose lock answers the
 * pointer itself), the program a set over the platform's movable memory handles.
 *
 * A block is named by the variable that holds its handle; every service takes that variable's
 * address. alloc and realloc answer the size they made (the caller compares it with the size it
 * asked for: anything else is failure), lock answers the data address or NULL.
 */
#ifndef QUILLORA_IMAGING_MEM_CALLBACKS_H
#define QUILLORA_IMAGING_MEM_CALLBACKS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *MemBlock;

typedef struct MemCallbacks {
  size_t (*alloc)(MemBlock *block, size_t size);
  int (*free)(MemBlock *block);
  size_t (*realloc)(MemBlock *block, size_t size);
  void *(*lock)(MemBlock *block);
  int (*unlock)(MemBlock *block);
} MemCallbacks;

#ifdef __cplusplus
}
#endif

#endif
