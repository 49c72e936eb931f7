/*
 * ocr_blocks.h: the storage helpers of the recognition data and the classifier.
 *
 *   Handle blocks:  hblock_alloc, hblock_alloc_uncleared, hblock_realloc, hblock_free, hblock_relock,
 *                   hblock_unlock, hblock_handle
 *   Record arrays:  VArray, varray_create, varray_add, varray_grow, varray_count, varray_item,
 *                   varray_lock, varray_unlock, varray_free
 *   Code strings:   wstr_len, wstr_copy, wstr_copy_n, wstr_cat, wstr_cmp, wstr_cmp_n
 *
 * A handle block is a movable block of the engine's memory (mem_block_alloc and its companions)
 * that keeps its own handle in front of the data: the caller holds the data address while the
 * block is locked and only the handle while it is parked. Every function answers NULL or -1 on
 * failure and reports nothing; callers report with their own module.
 *
 * A VArray is one handle block: a header {record size, capacity, count, data address} followed by
 * the records. Growing may move the block: varray_grow answers the new address, and the old one
 * is then invalid (on failure the old block stays as it was).
 *
 * Code strings are 0-terminated arrays of 16-bit codes, compared as unsigned values.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_OCR_BLOCKS_H
#define QUILLORA_ENGINE_RECOGNITION_OCR_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handle blocks */
void *hblock_alloc(size_t size);                    /* zero-filled; NULL on failure */
void *hblock_alloc_uncleared(size_t size);          /* the same, for a block written whole before it is read */
void *hblock_realloc(void *address, size_t size);   /* new address, NULL (block unchanged) on failure */
int hblock_free(void *address);                     /* NULL is accepted and does nothing */
MemBlock hblock_handle(const void *address);        /* the handle of a locked block */
void *hblock_relock(MemBlock handle);               /* locks a parked block; its data address */
int hblock_unlock(MemBlock handle);                 /* parks a block; its addresses become invalid */

/* Record arrays */
enum { VARRAY_STEP = 128 };

typedef struct VArray {
  int32_t record_size;
  int32_t capacity;
  int32_t count;
  int32_t reserved;  /* 0; 1 when the records lie outside the block, read-only (varray_refer) */
  uint8_t *data;  /* the first record, just behind this header (or outside it) */
} VArray;

VArray *varray_create(int capacity, int record_size);   /* capacity 0 means VARRAY_STEP */
/* As varray_create, but the records' room is not cleared: for a caller that writes every record
 * whole as it adds it (room never reached costs address space only, no memory). */
VArray *varray_reserve(int capacity, int record_size);
/* An array of `count` records that stay where they are (read-only bytes that outlive the array):
 * the block holds the header alone and the array is full. Growing it moves the records into the
 * block (varray_grow_by); nothing may write to them before. */
VArray *varray_refer(const void *records, int count, int record_size);
int varray_add(VArray *array);                          /* the next free index, -1 when full */
VArray *varray_fit(VArray *array);                      /* capacity cut to the count (at least 1) */
VArray *varray_grow(VArray *array);                     /* VARRAY_STEP more records */
VArray *varray_grow_by(VArray *array, int more);        /* `more` (> 0) more records */
int varray_count(const VArray *array);
void *varray_item(VArray *array, int n);                /* NULL unless 0 <= n < count */
VArray *varray_lock(MemBlock handle);
int varray_unlock(VArray *array);
int varray_free(VArray *array);

/* Code strings */
int wstr_len(const uint16_t *s);                                 /* -1 for NULL */
uint16_t *wstr_copy(uint16_t *destination, const uint16_t *source);
uint16_t *wstr_copy_n(uint16_t *destination, const uint16_t *source, int n);  /* n codes at most, then 0 */
uint16_t *wstr_cat(uint16_t *destination, const uint16_t *tail);
int wstr_cmp(const uint16_t *a, const uint16_t *b);              /* -1, 0, 1; -1 for NULL */
int wstr_cmp_n(const uint16_t *a, const uint16_t *b, int n);

#ifdef __cplusplus
}
#endif

#endif
