/*
 * pp_services.cpp: the table of what the post-processor uses of the engine's other parts.
 *
 *   pp_services, pp_services_install, pp_engine_services
 *
 * The engine's own table reaches the shape base through its accessors. Parts of the engine that
 * are not linked in yet answer as an empty service: no geometry records, no script rewriting,
 * no character table.
 */
#include "engine/postproc/pp_services.h"

#include "engine/recognition/shape_base.h"

namespace {

int base_count(int *count) {
  if (count == nullptr) return -1;
  int16_t n = 0;
  const int r = shapebase_count(&n);
  *count = n < 0 ? 0 : n;
  return r;
}

int base_index_at(int i, int *entry) {
  if (entry == nullptr) return -1;
  int16_t id = -1;
  const int r = shape_index_at(i, &id);
  *entry = id;
  return r;
}

CandidateList *base_get(int entry) {
  int status = 0;
  return static_cast<CandidateList *>(shape_get(entry, &status));
}

int no_geometry(OcrData *, int *count) {
  if (count != nullptr) *count = 0;
  return 0;
}

const int8_t *no_geometry_record(OcrData *, int) { return nullptr; }

int no_rewrite(int, const uint16_t *, uint16_t *) { return 0; }

int no_char(void *, int) { return -1; }
int no_char_box(void *, int, int16_t *) { return -1; }
int no_char_text(void *, int, uint16_t *, uint16_t *) { return -1; }
int no_char_set_text(void *, int, const uint16_t *, uint16_t) { return -1; }
int no_char_value(void *, int, int16_t *) { return -1; }

PpServices g_services = pp_engine_services();

}  // namespace

extern "C" {

PpServices pp_engine_services(void) {
  PpServices s{};
  s.shapebase_count = base_count;
  s.shape_index_at = base_index_at;
  s.shape_get = base_get;
  s.shapebase_lock_all = shapebase_lock_all;
  s.shapebase_unlock_all = shapebase_unlock_all;
  s.geom_count = no_geometry;
  s.geom_record = no_geometry_record;
  s.to_latin = no_rewrite;
  s.char_shape = no_char;
  s.char_box = no_char_box;
  s.char_text_attr = no_char_text;
  s.char_set_text_attr = no_char_set_text;
  s.char_value = no_char_value;
  s.char_line_value = no_char_value;
  return s;
}

const PpServices *pp_services(void) { return &g_services; }

void pp_services_install(const PpServices *services) {
  g_services = services != nullptr ? *services : pp_engine_services();
}

}  // extern "C"
