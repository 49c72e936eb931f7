/*
 * resources.h: data compiled into the engine library, found by type and name.
 *
 * The library carries its recognition data (type "OCR"), decision tables ("CTL") and code tables
 * ("CVT") as resources. Types and names are matched without regard to case. Resources added at
 * run time (resource_register) are found before the compiled-in ones of the same type and name:
 * tests use this to hand the engine data they make themselves.
 */
#ifndef QUILLORA_ENGINE_DATA_RESOURCES_H
#define QUILLORA_ENGINE_DATA_RESOURCES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EngineResource {
  const char *type;
  const char *name;
  const unsigned char *data;
  size_t size;
} EngineResource;

/* The resource of that type and name, or NULL. */
const EngineResource *resource_find(const char *type, const char *name);

/* Adds (or replaces) a run-time resource; the bytes are copied. Answers 0, -1 on failure. */
int resource_register(const char *type, const char *name, const void *data, size_t size);
/* Removes a run-time resource; answers 0, or -1 when there was none. */
int resource_unregister(const char *type, const char *name);

/* The compiled-in table, written by the build: answers the table and stores its length. */
const EngineResource *engine_embedded_resources(size_t *count);

#ifdef __cplusplus
}
#endif

#endif
