/*
 * resources.cpp: look-up of the compiled-in resources and of those registered at run time.
 *
 *   resource_find, resource_register, resource_unregister
 */
#include "engine/data/resources.h"

#include <strings.h>

#include <list>
#include <string>
#include <vector>

namespace {

// Keeps run-time resources in a process-wide list and searches it before the compiled-in table,
// both from front to back. Registering copies the caller's data into a list element and builds a
// view over that copy; lookups hand out the view's address, so removing or replacing the resource
// ends the life of earlier results.
struct RuntimeResource {
  std::string type, name;
  std::vector<unsigned char> bytes;
  EngineResource view;
};

// A list keeps every element's address stable, so a found resource stays valid until it is
// unregistered.
std::list<RuntimeResource> &runtime_resources() {
  // Built on first use, so registration also works from another file's static initialiser.
  static std::list<RuntimeResource> list;
  return list;
}

bool same(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

}  // namespace

extern "C" const EngineResource *resource_find(const char *type, const char *name) {
  if (type == nullptr || name == nullptr) return nullptr;
  for (const RuntimeResource &r : runtime_resources()) {
    if (same(r.type.c_str(), type) && same(r.name.c_str(), name)) return &r.view;
  }
  size_t count = 0;
  const EngineResource *table = engine_embedded_resources(&count);
  for (size_t i = 0; i < count; ++i) {
    const EngineResource &r = table[i];
    if (same(r.type, type) && same(r.name, name)) return &r;
  }
  return nullptr;
}

extern "C" int resource_register(const char *type, const char *name, const void *data, size_t size) {
  if (type == nullptr || name == nullptr || (data == nullptr && size != 0)) return -1;
  // Removing the old entry first keeps at most one per type and name, which lets
  // resource_unregister stop at its first match. The arguments must not point into the entry being
  // replaced.
  resource_unregister(type, name);
  auto &list = runtime_resources();
  RuntimeResource &r = list.emplace_back();
  r.type = type;
  r.name = name;
  const auto *bytes = static_cast<const unsigned char *>(data);
  r.bytes.assign(bytes, bytes + size);
  // The view is filled last because it points into the element's own strings and bytes, which
  // later assignments could move.
  r.view = EngineResource{r.type.c_str(), r.name.c_str(), r.bytes.data(), r.bytes.size()};
  return 0;
}

extern "C" int resource_unregister(const char *type, const char *name) {
  if (type == nullptr || name == nullptr) return -1;
  auto &list = runtime_resources();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (same(it->type.c_str(), type) && same(it->name.c_str(), name)) {
      list.erase(it);
      return 0;
    }
  }
  return -1;
}
