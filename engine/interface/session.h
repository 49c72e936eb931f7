/*
 * session.h: the engine session, the library's process-wide state and the session's stores.
 *
 *   EngineGlobals / engine_globals   process-wide state of the library
 *   EngineSession                    the one session of the process
 *   session_create, session_destroy, session_defaults
 *   Store control: session_create_zone_stores, zone_stores_lock, zone_stores_unlock,
 *     stores_lock_all, stores_unlock_all, content_stores_lock, content_stores_unlock,
 *     stores_reset, zone_stores_destroy
 *
 * The session owns seven record pools, each kept as {block handle while parked, pool while
 * locked, lock state}. Between calls of the interface every existing store is parked, so that
 * nothing holds a record address across calls.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_SESSION_H
#define QUILLORA_ENGINE_INTERFACE_SESSION_H

#include <stdint.h>

#include "engine/interface/host_services.h"
#include "engine/interface/lyn832.h"
#include "imaging/record_pool.h"
#include "imaging/row_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OcrData OcrData;     /* recognition data of a script */
typedef struct PpSession PpSession; /* post-processor language session */
typedef struct ShapeBase ShapeBase; /* the session's store of shapes */

/* The learning callback of the post-processor's learning hooks. */
typedef int (*LearnCallback)(void *learning, int command, void *data);

enum { ALLOWED_TABLE_SIZE = 1280, ALLOWED_EURO_SLOT = 12, CODE_EURO = 8364 };

enum StoreIndex {
  STORE_ZONES = 0,
  STORE_EDGES,
  STORE_CELLS,
  STORE_LINES,
  STORE_WORDS,
  STORE_CHARS,
  STORE_MEMBERS,
  STORE_COUNT
};

enum StoreState { STORE_ABSENT = 0, STORE_LOCKED = 1, STORE_PARKED = 2 };

typedef struct EngineStore {
  MemBlock handle;    /* the pool's header block while parked */
  RecordPool *pool;   /* the pool while locked */
  int16_t state;
} EngineStore;

typedef struct EngineSession {
  MemBlock self;                /* the session's own block */
  MemCallbacks mem;             /* movable blocks of the engine */
  /* raw memory of the host */
  void *(*raw_alloc)(size_t);
  void *(*raw_realloc)(void *, size_t);
  int (*raw_free)(void *);
  /* files of the host */
  int (*file_open)(int kind, int mode, const char *name);
  int (*file_close)(int file);
  long (*file_read)(int file, void *buffer, long count);
  long (*file_write)(int file, const void *buffer, long count);
  int (*file_seek)(int file, long offset, int whence);
  long (*file_tell)(int file);
  long (*decision_read)(void *buffer, long offset, long count, int flag);
  /* image input */
  RowReader row_reader;
  void *row_source;
  int16_t image_kind;           /* 1 grey rows, 3 colour rows, 0 otherwise */
  /* conversion settings */
  uint8_t conversion_mode;      /* 0 adaptive, 1 fixed */
  uint8_t threshold;
  uint8_t converter_option;
  uint8_t scale;                /* 1, or 4 after up-scaling */
  uint8_t upscale;
  int16_t owns_page;            /* 1 when the engine made the page bits and frees them */
  unsigned char *page_bits;
  unsigned char *working_copy;
  int16_t height, width, bytes_per_row, resolution;
  MemBlock pp_module;           /* the post-processor module's block */
  int16_t font_option;
  ShapeBase *shape_base;
  OcrData *ocr_data;
  uint8_t *allowed;             /* points at allowed_table */
  int16_t result_path;          /* 0 engine, 1 outside Asian library, 2 other scripts */
  int16_t pitch_value, pitch_mode;
  int16_t font_type;
  int16_t reserved;             /* always 0, passed on unchanged */
  int16_t pp_value_a, pp_value_b;
  ProgressCallback progress;
  PpSession *language_session;
  int16_t learning_flag, learning_value;
  LearnCallback learn_callback;
  uint16_t **result_holder;     /* where the final code stream of do_ocr is stored */
  int16_t auto_orient;
  int16_t turns_found;          /* quarter turns found by the last do_zones */
  int16_t member_count;
  EngineStore stores[STORE_COUNT];
  uint8_t allowed_table[ALLOWED_TABLE_SIZE];
} EngineSession;

typedef struct EngineGlobals {
  PlatformWindow *owner;        /* owner of the engine's dialog */
  TextCallback text;
  EngineSession *session;
  int session_count;
  int current_language;         /* -2 when none is selected */
  OcrData *ocr_data;            /* recognition data of the current script */
  OcrData *thresholded_data;    /* the script's shapes of thresholded print (language_select.h) */
  int thresholded_tried;        /* 1 once thresholded_data was looked for */
  PpSession *language_session;  /* post-processor session of the current language */
  int asian_active;
  uint8_t reject_byte, euro_byte;
  int learn_message_mode;
  int last_ocr_result;
} EngineGlobals;

EngineGlobals *engine_globals(void);

EngineSession *session_create(const HostServices *services);
int session_destroy(EngineSession *session);
void session_defaults(EngineSession *session);
void session_set_allowed(EngineSession *session, const uint16_t *codes);

int session_create_zone_stores(EngineSession *session);
int zone_stores_lock(EngineSession *session);
int zone_stores_unlock(EngineSession *session);
EngineSession *stores_lock_all(EngineSession *session);
int stores_unlock_all(EngineSession *session);
int content_stores_lock(EngineSession *session);
void content_stores_unlock(EngineSession *session);
int stores_reset(EngineSession *session);
void zone_stores_destroy(EngineSession *session);

/* The locked pool of a store, or NULL when the store is not locked. */
RecordPool *session_store(EngineSession *session, int store);

#ifdef __cplusplus
}
#endif

#endif
