/*
 * shape_base.cpp: the session's store of shapes.
 *
 *   shapebase_create, shapebase_destroy, shapebase_clear, shapebase_load, shapebase_save,
 *   shape_get, shapebase_count, shape_index_at, shapebase_lock_all, shapebase_unlock_all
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

void *shape_get(int, int *status) {
  if (status != nullptr) *status = -1;
  engine_error(MOD_SHAPES, SEV_ERROR, 685);
  return nullptr;
}

int shapebase_count(int16_t *count) {
  if (count != nullptr) *count = 0;
  return 0;
}

int shape_index_at(int i, int16_t *entry) {
  if (entry != nullptr) *entry = static_cast<int16_t>(i);
  return 0;
}

int shapebase_lock_all(void) { return 0; }

int shapebase_unlock_all(void) { return 0; }

}  // extern "C"
