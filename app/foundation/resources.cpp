/*
 * resources.cpp: lookup of the embedded resources and of those registered at run time.
 *
 *   find_resource, find_resource_id, register_resource
 */
#include "app/foundation/resources.h"

#include <vector>

/* The built-in table, generated at build time; it ends with a record whose type is NULL. */
extern "C" const ProgramResource quillora_builtin_resources[];

namespace {

// Pointers in order of registration; the records are not copied, and no entry is ever taken out.
std::vector<const ProgramResource *> g_registered;

// A null string equals nothing, not even another null, so a record without a name can't match a
// search by name.
bool same(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  // The loop also stops when one string runs out, so both must have ended here: "cvt" against
  // "cvts" leaves '\0' against 's' and fails.
  return *a == *b;
}

template <typename Match>
const ProgramResource *search(Match match) {
  // Newest first, so a later registration hides an earlier one with the same key.
  for (auto it = g_registered.rbegin(); it != g_registered.rend(); ++it)
    if (match(**it)) return *it;
  for (const ProgramResource *r = quillora_builtin_resources; r->type != nullptr; ++r)
    if (match(*r)) return r;
  return nullptr;
}

}  // namespace

extern "C" const ProgramResource *find_resource(const char *type, const char *name) {
  if (type == nullptr || name == nullptr) return nullptr;
  return search([&](const ProgramResource &r) { return same(r.type, type) && same(r.name, name); });
}

extern "C" const ProgramResource *find_resource_id(const char *type, int id) {
  if (type == nullptr || id < 0) return nullptr;
  // A record that has a name is passed over even when its id matches.
  return search([&](const ProgramResource &r) { return same(r.type, type) && r.name == nullptr && r.id == id; });
}

extern "C" int register_resource(const ProgramResource *resource) {
  // Without a name or a non-negative id neither lookup could reach the record; null data passes
  // only with size 0.
  if (resource == nullptr || resource->type == nullptr || (resource->name == nullptr && resource->id < 0) ||
      (resource->data == nullptr && resource->size != 0))
    return -1;
  g_registered.push_back(resource);
  return 0;
}
