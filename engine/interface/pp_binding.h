/*
 * pp_binding.h: how the engine binds its post-processor module.
 *
 *   PpHostTable        the services table handed to the post-processor
 *   pp_host_table      builds the table from the session's services
 *   pp_module_open, pp_module_close        with the session
 *   pp_language_create, pp_language_free   with the language selection
 *   pp_start_page, pp_end_page, pp_run_page  the page-level command sequences of a run
 */
#ifndef QUILLORA_ENGINE_INTERFACE_PP_BINDING_H
#define QUILLORA_ENGINE_INTERFACE_PP_BINDING_H

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PpHostTable {
  int (*file_open)(int kind, int mode, const char *name);
  int (*file_close)(int file);
  size_t (*alloc)(MemBlock *block, size_t size);
  void *(*lock)(MemBlock *block);
  int (*unlock)(MemBlock *block);
  int (*free)(MemBlock *block);
  size_t (*realloc)(MemBlock *block, size_t size);
  size_t (*realloc_2)(MemBlock *block, size_t size);
  void *(*lock_2)(MemBlock *block);
  int (*unlock_2)(MemBlock *block);
  int (*free_2)(MemBlock *block);
  size_t (*realloc_3)(MemBlock *block, size_t size);
  long (*decision_read)(void *buffer, long offset, long count, int flag);
  ProgressCallback progress;  /* slot 13, installed by the post-processor's command 14 */
  LearnCallback learning;     /* slot 14, installed by its command 13 */
  void *unused;               /* slot 15 */
  long (*file_read)(void *buffer, long count, int file);
  int (*file_seek_to)(long offset, int file);
  MemBlock module;  /* the module's block, filled by pp_open */
} PpHostTable;

/* Post-processor commands the engine sends (value in the third argument of pp_command). */
enum PpCommand {
  PP_OPEN_PAGE = 1,
  PP_CLOSE_PAGE = 2,
  PP_RUN_PAGE = 3,
  PP_LAYOUT_BLOCK = 4,
  PP_OUTPUT_BLOCK = 5,
  PP_OCR_DATA = 6,
  PP_ALLOWED_TABLE = 7,
  PP_ENGINE_SESSION = 8,
  PP_LEARNING_VALUE = 9,
  PP_LEARNING_FLAG = 10,
  PP_LEARN_CALLBACK = 13,
  PP_PROGRESS = 14,
  PP_SESSION_VALUE = 15
};

void pp_host_table(EngineSession *session, PpHostTable *table);
int pp_module_open(EngineSession *session);
int pp_module_close(EngineSession *session);
PpSession *pp_language_create(EngineSession *session, int index);
int pp_language_free(EngineSession *session, PpSession *language);
int pp_start_page(EngineSession *session);
int pp_end_page(EngineSession *session);
int pp_run_page(EngineSession *session, MemBlock *layout_block, MemBlock *output_block);

#ifdef __cplusplus
}
#endif

#endif
