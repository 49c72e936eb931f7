/*
 * resources.h: data compiled into the program, found by type and by name or number.
 *
 * Resources (code tables "cvt", allowed-character sets "chset", format headers ...) are files
 * made or kept in the source tree and embedded at build time (quillora_add_resource, see
 * app/CMakeLists.txt). Types and names are compared without regard to ASCII case; a resource
 * registered with a decimal number as its name is found by that number.
 *
 *   find_resource       by type and name; NULL when there is none
 *   find_resource_id    by type and number; NULL when there is none
 *   register_resource   add a resource at run time (the record and its data must stay alive);
 *                       it is found before the built-in ones; 0, or -1 for a bad record
 */
#ifndef QUILLORA_APP_FOUNDATION_RESOURCES_H
#define QUILLORA_APP_FOUNDATION_RESOURCES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ProgramResource {
  const char *type;
  const char *name;          /* NULL for a resource known by number */
  int id;                    /* the number, or -1 */
  const unsigned char *data;
  size_t size;
} ProgramResource;

const ProgramResource *find_resource(const char *type, const char *name);
const ProgramResource *find_resource_id(const char *type, int id);
int register_resource(const ProgramResource *resource);

#ifdef __cplusplus
}
#endif

#endif
