/*
 * shape_base.cpp: the session's store of shapes.
 *
 *   shapebase_create, shapebase_destroy, shapebase_clear, shapebase_load, shapebase_save
 *
 * The store keeps no shapes: page 0 is always empty, and learned-shapes files can be neither
 * read nor written.
 */
#include "engine/recognition/shape_base.h"

#include "engine/interface/engine_error.h"

struct ShapeBase {
  MemCallbacks mem;
};

extern "C" {

ShapeBase *shapebase_create(const MemCallbacks *mem) {
  if (mem == nullptr) return nullptr;
  auto *base = static_cast<ShapeBase *>(handle_alloc(mem, sizeof(ShapeBase)));
  if (base == nullptr) {
    engine_error(MOD_SHAPES, SEV_ERROR, 373);
    return nullptr;
  }
  base->mem = *mem;
  return base;
}

int shapebase_destroy(const MemCallbacks *mem, ShapeBase *base) {
  if (mem == nullptr || base == nullptr) return -1;
  handle_free(mem, base);
  return 0;
}

int shapebase_clear(ShapeBase *base) { return base != nullptr ? 0 : -1; }

int shapebase_load(ShapeBase *base, const char *) {
  engine_error(MOD_SHAPES, SEV_ERROR, 705);
  return -1;
}

int shapebase_save(ShapeBase *, const char *) {
  engine_error(MOD_SHAPES, SEV_ERROR, 709);
  return 0;
}

}  // extern "C"
