/*
 * record_pool.h: growable stores of fixed-size records addressed by index, and handle blocks.
 *
 * Every page object of the engine (zones, edges, cells, lines, words, characters, components)
 * lives in a record pool; records refer to each other by index, never by address, so that the
 * storage may move when it grows or when the pool is parked between calls. Records are kept in a
 * doubly linked order through their first two fields (-1 = none) with a free list behind it.
 *
 *   RecordPool (16-bit indexes, at most 32,767 records):
 *     pool_create, pool_destroy, pool_take, pool_unlink, pool_record, pool_first, pool_last,
 *     pool_next, pool_high_water, pool_count, pool_clear, pool_append, pool_park, pool_unpark
 *   RecordPool32 (32-bit indexes):
 *     pool32_create, pool32_destroy, pool32_take, pool32_unlink, pool32_record, pool32_first,
 *     pool32_count, pool32_clear, pool32_append
 *   Handle blocks (a block that keeps its own handle in front of the data):
 *     handle_alloc, handle_realloc, handle_free
 *
 * Contract: every operation answers -1 or NULL on failure and reports nothing; callers report
 * with their own module. An address from pool_record is valid only until the next pool_take.
 * A failed growth leaves the pool unusable (no storage); pool_destroy still releases it.
 */
#ifndef QUILLORA_IMAGING_RECORD_POOL_H
#define QUILLORA_IMAGING_RECORD_POOL_H

#include <stdint.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  POOL_APPEND = -2,  /* pool_take position: at the end of the order */
  POOL_HEAD = -1,    /* pool_take position: at the head of the order */
  POOL_MAX_RECORDS = 32767
};

/* The two links every record begins with. */
typedef struct PoolLinks {
  int16_t prev;
  int16_t next;
} PoolLinks;

typedef struct PoolLinks32 {
  int32_t prev;
  int32_t next;
} PoolLinks32;

typedef struct RecordPool {
  MemBlock self;          /* the header's own block */
  MemBlock storage_block; /* the storage block */
  unsigned char *storage; /* locked storage; NULL when the pool is unusable */
  int16_t record_size;
  int16_t count;
  int16_t high_water;     /* indexes handed out since the pool was last empty */
  int16_t growth;
  int16_t capacity;
  int16_t first, last, free_head;
  MemCallbacks ops;
} RecordPool;

typedef struct RecordPool32 {
  MemBlock self;
  MemBlock storage_block;
  unsigned char *storage;
  int32_t record_size;
  int32_t count;
  int32_t high_water;
  int32_t growth;
  int32_t capacity;
  int32_t first, last, free_head;
  MemCallbacks ops;
} RecordPool32;

RecordPool *pool_create(const MemCallbacks *ops, int growth, int record_size);
int pool_destroy(RecordPool *pool);
int pool_take(RecordPool *pool, int position);
int pool_unlink(RecordPool *pool, int n);
void *pool_record(const RecordPool *pool, int n);
int pool_first(const RecordPool *pool);
int pool_last(const RecordPool *pool);
int pool_next(const RecordPool *pool, int n);
int pool_high_water(const RecordPool *pool);
int pool_count(const RecordPool *pool);
void pool_clear(RecordPool *pool);
int pool_append(RecordPool *pool, int n);
int pool_park(RecordPool *pool, MemBlock *handle);
RecordPool *pool_unpark(const MemCallbacks *ops, MemBlock *handle);

RecordPool32 *pool32_create(const MemCallbacks *ops, int32_t growth, int32_t record_size);
int pool32_destroy(RecordPool32 *pool);
int32_t pool32_take(RecordPool32 *pool, int32_t position);
int pool32_unlink(RecordPool32 *pool, int32_t n);
void *pool32_record(const RecordPool32 *pool, int32_t n);
int32_t pool32_first(const RecordPool32 *pool);
int32_t pool32_next(const RecordPool32 *pool, int32_t n);
int32_t pool32_count(const RecordPool32 *pool);
void pool32_clear(RecordPool32 *pool);
int pool32_append(RecordPool32 *pool, int32_t n);

void *handle_alloc(const MemCallbacks *ops, size_t size);
void *handle_realloc(const MemCallbacks *ops, void *address, size_t size);
int handle_free(const MemCallbacks *ops, void *address);

#ifdef __cplusplus
}
#endif

#endif
