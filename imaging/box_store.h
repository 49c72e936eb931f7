/*
 * box_store.h: the box that zone, component, block, line and cell records share.
 *
 *   Box16      a box of four 16-bit values (right and bottom exclusive)
 *   BoxRecord  the head of every record that carries a box: the pool's two links, then the box
 *
 * The turns, shears and corner moves of this library work on any record pool whose records begin
 * this way; the rest of each record belongs to its owner and is left alone.
 */
#ifndef QUILLORA_IMAGING_BOX_STORE_H
#define QUILLORA_IMAGING_BOX_STORE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Box16 {
  int16_t left, right, top, bottom;
} Box16;

typedef struct BoxRecord {
  int16_t prev, next;
  int16_t left, right, top, bottom;
} BoxRecord;

#ifdef __cplusplus
static_assert(sizeof(Box16) == 8, "Box16 is four 16-bit values");
static_assert(sizeof(BoxRecord) == 12, "BoxRecord is two links and a box");
#endif

#ifdef __cplusplus
}
#endif

#endif
