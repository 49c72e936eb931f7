/*
 * shape_base.h: the session's store of shapes.
 *
 *   shapebase_create, shapebase_destroy
 *   shapebase_clear, shapebase_load, shapebase_save   page 0 and the learned-shapes files
 *   shape_get, shapebase_count, shape_index_at, shapebase_lock_all, shapebase_unlock_all
 *                                                     the current base's shapes, by entry
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_BASE_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_BASE_H

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

ShapeBase *shapebase_create(const MemCallbacks *mem);
int shapebase_destroy(const MemCallbacks *mem, ShapeBase *base);
int shapebase_clear(ShapeBase *base);
int shapebase_load(ShapeBase *base, const char *name);
int shapebase_save(ShapeBase *base, const char *name);

/* The current shape base's shapes for the post-processor: the shape record of entry i, locked
 * (NULL and status -1 when it cannot be had), the entry count, the entry id of shape i (i), and
 * locking every record. */
void *shape_get(int entry, int *status);
int shapebase_count(int16_t *count);
int shape_index_at(int i, int16_t *entry);
int shapebase_lock_all(void);
int shapebase_unlock_all(void);

#ifdef __cplusplus
}
#endif

#endif
