/*
 * shape_base.h: the session's store of shapes.
 *
 *   shapebase_create, shapebase_destroy
 *   shapebase_clear, shapebase_load, shapebase_save   page 0 and the learned-shapes files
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

#ifdef __cplusplus
}
#endif

#endif
