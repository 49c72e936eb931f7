/*
 * host_services.h: the services the engine core runs on, and the engine's wrappers over them.
 *
 * The core calls no operating-system service itself. It receives one table of host services
 * (memory and files) at the first session; the library brings its own built-in set: memory on
 * the heap and a small file layer that serves the engine's data from the library's own
 * resources and from files in the data folder or at a full path.
 *
 * File kinds served by the built-in layer:
 *   5        resource of type "ocr", by script name ("LATIN", "GREEK", ...)
 *   6, 7, 18 resources of type "ctl" named "segment", "decision", "confusns"
 *   10, 12, 13, 25, 26  a file of the data folder, read only, named by a plain file name
 *   19       a file at a full path: mode 0 read, 1 create or truncate, 2 read and write
 *   others   refused without a report (20 is the second shape-file kind)
 * A file number is never 0: 0 means failure.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_HOST_SERVICES_H
#define QUILLORA_ENGINE_INTERFACE_HOST_SERVICES_H

#include <stddef.h>

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum FileKind {
  FILE_OCR_DATA = 5,
  FILE_SEGMENT_CTL = 6,
  FILE_DECISION_CTL = 7,
  FILE_DATA_10 = 10,
  FILE_DATA_12 = 12,
  FILE_DATA_13 = 13,
  FILE_CONFUSIONS_CTL = 18,
  FILE_FULL_PATH = 19,
  FILE_SHAPES_2 = 20,
  FILE_LANGUAGE_DATA = 25,
  FILE_DATA_26 = 26
};

enum { FILE_TABLE_SLOTS = 63, FILE_PATH_ROOM = 260, DATA_FOLDER_ROOM = 78 };

typedef struct HostServices {
  void *(*alloc)(size_t size);
  int (*free)(void *pointer);
  void *(*realloc)(void *pointer, size_t size);
  int (*open)(int kind, int mode, const char *name, void *user);
  int (*close)(int file);
  long (*read)(int file, void *buffer, long count);
  long (*write)(int file, const void *buffer, long count);
  int (*seek)(int file, long offset, int whence);
  long (*tell)(int file);
  void *user;
} HostServices;

/* Installs the services process-wide; answers 0. */
int host_services_install(const HostServices *services);
const HostServices *host_services(void);

/* The built-in set. */
HostServices builtin_host_services(void);
void *builtin_alloc(size_t size);
int builtin_free(void *pointer);
void *builtin_realloc(void *pointer, size_t size);
int builtin_open(int kind, int mode, const char *name, void *user);
int builtin_close(int file);
long builtin_read(int file, void *buffer, long count);
long builtin_write(int file, const void *buffer, long count);
int builtin_seek(int file, long offset, int whence);
long builtin_tell(int file);

/* The data folder that names of the data-folder kinds are taken from (ends in '/' or is empty);
 * set by lyn7_init. Answers -1 when the folder does not fit its room. */
int builtin_set_data_folder(const char *folder);
const char *builtin_data_folder(void);
/* The kind-12 open counter; do_ocr and set_lyn_language start it again. */
void builtin_reset_kind12(void);

/* Memory blocks of the engine: the session's MemCallbacks. A block is a plain heap pointer kept in
 * the caller's variable; lock answers the pointer, unlock does nothing. */
size_t mem_block_alloc(MemBlock *block, size_t size);
int mem_block_free(MemBlock *block);
size_t mem_block_realloc(MemBlock *block, size_t size);
void *mem_block_lock(MemBlock *block);
int mem_block_unlock(MemBlock *block);
MemCallbacks engine_mem_callbacks(void);

/* Raw memory through the installed services. */
void *host_alloc(size_t size);
int host_free(void *pointer);
void *host_realloc(void *pointer, size_t size);

/* Files through the installed services. */
int host_open(int kind, int mode, const char *name);
int host_close(int file);
long host_read(int file, void *buffer, long count);
long host_write(int file, const void *buffer, long count);
int host_seek(int file, long offset, int whence);
long host_tell(int file);
long host_file_read(void *buffer, long count, int file);
int host_file_seek_to(long offset, int file);
/* The bytes an open file reads, when the built-in file layer is installed and serves the file
 * from a resource (*size its size); NULL otherwise. */
const unsigned char *host_file_resource(int file, size_t *size);

/* Shape files: type 1 a file by full path, type 2 the second kind; mode 1 read, 2 write. */
int host_open_shape_file(int type, int mode, const char *name);
long host_read_exact(int file, void *buffer, long count);
long host_write_exact(int file, const void *buffer, long count);
long host_file_tell(int file);
int host_file_rewind(int file);
int host_file_close(int file);

/* Reads count bytes at offset of the decision tables; answers count or -1. */
long decision_ctl_read(void *buffer, long offset, long count, int flag);

#ifdef __cplusplus
}
#endif

#endif
