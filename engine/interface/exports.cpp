/*
 * exports.cpp: the thin entries of the engine's interface.
 *
 *   lyn7_init, lyn6_init, lyn7_upset, lyn6_upset, set_external_func, get_lyn_version,
 *   VelaEditDico, lyn_new_shapes, lyn_load_shapes, lyn_save_shapes, lyn_rotate_zones,
 *   shape_settings_defaults
 */
#include "engine/interface/exports.h"

#include "engine/interface/asian_bridge.h"
#include "engine/interface/engine_error.h"
#include "engine/interface/entry_guard.h"
#include "engine/interface/language_select.h"
#include "engine/interface/zone_store.h"
#include "engine/recognition/learn_dialog.h"
#include "engine/recognition/shape_base.h"

extern "C" {

// Keeps one engine session in the shared globals and gives a C host its entries for starting and
// ending it, setting options, handling shapes and turning zones. The init entry creates the
// session or reuses the one already there, so a second init gets the same pointer with its
// callbacks replaced. The upset entry tears that session down and clears the globals, after which
// init can start afresh. The lyn6 names forward to the lyn7 ones. The shape entries work on the
// shape base of the session they are passed, while the option entry first requires the global
// session to exist.
EngineSession *lyn7_init(ProgressCallback progress, const char *data_folder, TextCallback text,
                         ErrorCallback error, PlatformWindow *owner) try {
  EngineGlobals *g = engine_globals();
  g->owner = platform_is_window(owner) ? owner : platform_focus_window();
  // Drops a handler left by an earlier init, so a host that passes no callback now gets the
  // default error box.
  engine_set_error_handler(nullptr);
  g->text = text;
  // The data folder has a fixed room: a longer folder is refused rather than cut.
  if (builtin_set_data_folder(data_folder) != 0) {
    // The host's callback must be in place before the report below, or the refused folder would go
    // to the default box.
    if (error != nullptr) engine_set_error_handler(error);
    engine_error(MOD_SESSION, SEV_ERROR, 1024);
    return nullptr;
  }
  if (error != nullptr) engine_set_error_handler(error);
  if (g->session == nullptr) {
    const HostServices builtin = builtin_host_services();
    g->session = session_create(&builtin);
    if (g->session == nullptr) {
      engine_error(MOD_HOST, 0x80, 0x51);
      return nullptr;
    }
  }
  if (set_param(g->session, PARAM_PROGRESS, progress, PARAM_END) != 0 ||
      set_param(g->session, PARAM_LEARN_CALLBACK, learn_callback, PARAM_END) != 0) {
    // Tears down the global session even when it existed before this call, so pointers from
    // earlier inits are dead after this failure.
    lyn6_upset();
    return nullptr;
  }
  return g->session;
} catch (...) {
  return entry_failed(static_cast<EngineSession *>(nullptr));
}

EngineSession *lyn6_init(ProgressCallback progress, const char *data_folder, TextCallback text,
                         ErrorCallback error, PlatformWindow *owner) {
  return lyn7_init(progress, data_folder, text, error, owner);
}

// With no session it answers 0, so a repeated call does no harm.
int lyn7_upset(void) try {
  EngineGlobals *g = engine_globals();
  if (g->asian_active) asian_close();
  g->asian_active = 0;
  int result = 0;
  if (g->session != nullptr) {
    // Must come before the destroy, since it works through the session.
    language_resources_free(g->session);
    result = session_destroy(g->session);
  }
  g->session = nullptr;
  g->current_language = -2;
  return result;
} catch (...) {
  return entry_failed(-1);
}

int lyn6_upset(void) { return lyn7_upset(); }

// Answers -2 when no global session exists and -1 for an unknown selector. Only selector 5 uses
// the session argument.
int set_external_func(EngineSession *session, int selector, int value) try {
  EngineGlobals *g = engine_globals();
  if (g->session == nullptr) return -2;
  switch (selector) {
    case 4:
      // Only the low byte is kept: 0x141 is stored as 0x41.
      g->reject_byte = static_cast<uint8_t>(value & 0xFF);
      return 0;
    case 5:
      return set_lyn_language(session, value);
    case 6:
      g->learn_message_mode = value;
      return 0;
    default:
      return -1;
  }
} catch (...) {
  return entry_failed(-1);
}

int get_lyn_version(void) { return LYN832_INTERFACE_VERSION; }

int VelaEditDico(void) { return 0; }

int lyn_new_shapes(EngineSession *session) try {
  // The comma discards the handler's answer, so the caller gets -1 whatever the host's callback
  // returns.
  if (session == nullptr) return engine_error(MOD_SESSION, SEV_ERROR, 1024), -1;
  return shapebase_clear(session->shape_base);
} catch (...) {
  return entry_failed(-1);
}

int lyn_load_shapes(EngineSession *session, const char *file) try {
  if (session == nullptr) return engine_error(MOD_SESSION, SEV_ERROR, 1024), -1;
  return shapebase_load(session->shape_base, file);
} catch (...) {
  return entry_failed(-1);
}

int lyn_save_shapes(EngineSession *session, const char *file) try {
  if (session == nullptr) return engine_error(MOD_SESSION, SEV_ERROR, 1024), -1;
  return shapebase_save(session->shape_base, file);
} catch (...) {
  return entry_failed(-1);
}

int lyn_rotate_zones(EngineSession *s, int turns) {
  if (s == nullptr) return engine_error(MOD_SESSION, SEV_ERROR, 1024), -1;
  if (turns == 0) return 0;
  // The range is tested before the lock, so a bad count such as 4 leaves the stores untouched and
  // needs no unlock.
  if (turns < 0 || turns > 3 || zone_stores_lock(s) != 0) return engine_error(MOD_SESSION, SEV_ERROR, 1033), -1;
  RecordPool *zones = session_store(s, STORE_ZONES), *edges = session_store(s, STORE_EDGES);
  // Zones are turned within the page at recognition scale: a height of 1000 at scale 2 is passed
  // as 2000.
  const int height = s->height * s->scale, width = s->width * s->scale;
  int r;
  // The guard is inside the function because the handler has to release the zone stores before
  // answering.
  try {  // the outlines are turned in standard containers (entry_guard.h)
    if (turns == 1) r = zones_rotate_90(&s->mem, zones, edges, height, width);
    else if (turns == 2) r = zones_rotate_180(&s->mem, zones, edges, height, width);
    else r = zones_rotate_270(&s->mem, zones, edges, height, width);
  } catch (...) {
    zone_stores_unlock(s);
    return entry_failed(-1);
  }
  // Unlocks before the result is tested, so success and failure both release the stores.
  zone_stores_unlock(s);
  if (r != 0) return engine_error(MOD_SESSION, SEV_ERROR, 1033), -1;
  return 0;
}

// Copies 16 ints, ending with the pair 0, 0; the list must have room for all of them. The first
// argument is ignored.
int shape_settings_defaults(void *, int *list) {
  static const int pairs[] = {4, 600, 7, 6000, 6, 2000, 5, 500, 17, 1, 19, 9, 20, 2, 0, 0};
  if (list == nullptr) return -1;
  for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; ++i) list[i] = pairs[i];
  return 0;
}

}  // extern "C"
