/*
 * library_load.h: shared libraries loaded at run time by file name from a known folder.
 *
 *   platform_module_folder        the folder of the loaded module (program or library) holding an address
 *   platform_library_open_beside  loads a library from the folder of the module holding an address
 *   platform_library_open_in      loads a library from a given absolute folder
 *   platform_library_symbol       an entry point of a loaded library by name
 *   platform_library_close        unloads it
 *
 * A library is only ever loaded by its absolute path: never through the loader's search path and
 * never from the working folder, so that nothing placed there can take its place. File names are
 * plain names: one with a '/' or that is "." or ".." is refused.
 */
#ifndef QUILLORA_PLATFORM_WIN32_LIBRARY_LOAD_H
#define QUILLORA_PLATFORM_WIN32_LIBRARY_LOAD_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the folder (ending in '/') of the module that holds `address`; answers its length, or -1
 * when the module or its folder cannot be found or the folder does not fit. */
int platform_module_folder(const void *address, char *out, size_t capacity);

/* Loads `file` from the folder of the module holding `address`; NULL when it cannot be loaded. */
void *platform_library_open_beside(const void *address, const char *file);

/* Loads `file` from `folder` (absolute, with or without a final '/'); NULL when it cannot be loaded. */
void *platform_library_open_in(const char *folder, const char *file);

/* The entry point `name` of a loaded library, or NULL. */
void *platform_library_symbol(void *library, const char *name);

/* Unloads a library; 0, or -1 for NULL or a failure. */
int platform_library_close(void *library);

#ifdef __cplusplus
}
#endif

#endif
