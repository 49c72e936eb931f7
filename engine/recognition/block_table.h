/*
 * block_table.h: tables of movable blocks with their lock states.
 *
 *   BlockTable, BlockSlot      the table (one movable block) and its slots
 *   blocktable_create          a zeroed table of n slots, left unlocked
 *   blocktable_open, blocktable_close   lock and unlock the table itself
 *   blocktable_slot            slot i of a locked table
 *   blocktable_alloc, blocktable_resize, blocktable_lock, blocktable_unlock, blocktable_free
 *                              the blocks of the slots
 *   blocktable_destroy         every block of the table and the table
 *
 * The shape base keeps all its storage in such tables, so that every block can stay parked
 * (unlocked) between engine calls. Blocks come from the engine's memory services
 * (mem_block_alloc and its kin). A slot is free (state 0), allocated and unlocked (1) or locked
 * (2). Locking a locked block answers its address again and does not count; unlocking,
 * resizing and freeing need the state the operation expects and answer -1 otherwise, reporting
 * nothing. On a failed lock or unlock the block keeps its state.
 *
 * The table is memory of the engine only (never stored in a file): handles and addresses are
 * pointer-sized; sizes are kept as 32-bit numbers.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_BLOCK_TABLE_H
#define QUILLORA_ENGINE_RECOGNITION_BLOCK_TABLE_H

#include <stdint.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum BlockState { BLOCK_FREE = 0, BLOCK_UNLOCKED = 1, BLOCK_LOCKED = 2 };

typedef struct BlockSlot {
  MemBlock handle;  /* the block's handle (NULL when free) */
  void *address;    /* its address while locked */
  uint32_t size;    /* bytes asked for */
  uint16_t state;   /* BlockState */
  uint16_t spare;
} BlockSlot;

/* The table's block: the slot count, then the slots. */
typedef struct BlockTable {
  int32_t count;
  int32_t spare;
} BlockTable;

/* A zeroed table of n slots (n >= 1) into *table, left unlocked. Answers 0, or -1 after reporting
 * (0x1A00, 0xC0, 373) when the block cannot be had or 377 when it cannot be locked. */
int blocktable_create(MemBlock *table, int n);
/* Locks the table and answers its address; NULL when it cannot be had. */
BlockTable *blocktable_open(MemBlock *table);
int blocktable_close(MemBlock *table);

/* Slot i of a locked table, NULL when i is outside it. */
BlockSlot *blocktable_slot(BlockTable *table, int i);
int blocktable_count(const BlockTable *table);

/* A block of size bytes for free slot i (state 1). Answers 0, -1 for a slot that is not free
 * (nothing reported), -1 after reporting 373 when the memory cannot be had. The block is not
 * cleared. */
int blocktable_alloc(BlockTable *table, int i, uint32_t size);
/* A new size for the block of slot i in state 1; its bytes up to the smaller size are kept. */
int blocktable_resize(BlockTable *table, int i, uint32_t size);
/* The address of the block of slot i: state 2 answers the kept address, state 1 locks; NULL for
 * a free slot or a failed lock. */
void *blocktable_lock(BlockTable *table, int i);
int blocktable_unlock(BlockTable *table, int i);
int blocktable_free(BlockTable *table, int i);
/* The size of the block of slot i, 0 when free. */
uint32_t blocktable_size(BlockTable *table, int i);

/* Frees every block of the table (a locked block is unlocked first) and the table; *table
 * becomes NULL. Answers 0, or -1 when *table holds no table. */
int blocktable_destroy(MemBlock *table);

#ifdef __cplusplus
}
#endif

#endif
