/*
 * session.cpp: the engine session and its stores.
 *
 *   engine_globals, session_create, session_destroy, session_defaults, session_set_allowed,
 *   session_create_zone_stores, zone_stores_lock, zone_stores_unlock, stores_lock_all,
 *   stores_unlock_all, content_stores_lock, content_stores_unlock, stores_reset,
 *   zone_stores_destroy, session_store
 *
 * Notes
 *  1. A store is parked between interface calls: its pool's header and storage are unlocked and
 *     only the header's handle is kept. Locking unparks it (the storage may come back at another
 *     address), parking gives the addresses up again.
 *  2. The zone and edge stores live as long as the session; the cell, line, word, character and
 *     line-member stores are made per page and destroyed by stores_reset.
 */
#include "engine/interface/session.h"

#include <cstring>
#include <initializer_list>

#include "engine/interface/engine_error.h"
#include "engine/interface/pp_binding.h"
#include "engine/interface/zone_store.h"
#include "engine/recognition/shape_base.h"

namespace {

// Built once at static initialisation. All fields start as zero or null except these three;
// current_language needs -2 because that value, not zero, marks that no language is selected.
EngineGlobals g_globals = [] {
  EngineGlobals g{};
  g.current_language = -2;
  g.reject_byte = 126;
  g.euro_byte = 128;
  return g;
}();

// Locking a store that is already locked succeeds without doing anything, while an absent store is
// an error. The state changes only after pool_unpark has delivered a pool, so a failed attempt
// leaves the store marked as parked.
int store_unpark(EngineSession *s, int i) {
  EngineStore &st = s->stores[i];
  if (st.state == STORE_LOCKED) return 0;
  if (st.state != STORE_PARKED) return -1;
  RecordPool *pool = pool_unpark(&s->mem, &st.handle);
  if (pool == nullptr) return -1;
  st.pool = pool;
  st.state = STORE_LOCKED;
  return 0;
}

// The counterpart of store_unpark, equally harmless when repeated. The pool pointer is cleared
// because the address has no meaning once the pool is parked; from then on only the handle leads
// back to it.
int store_park(EngineSession *s, int i) {
  EngineStore &st = s->stores[i];
  if (st.state == STORE_PARKED) return 0;
  if (st.state != STORE_LOCKED) return -1;
  if (pool_park(st.pool, &st.handle) != 0) return -1;
  st.pool = nullptr;
  st.state = STORE_PARKED;
  return 0;
}

// pool_destroy takes a pool address, so a parked store is locked first. An absent store passes
// through both tests untouched and is simply written as absent again, which lets the clean-up
// paths call this without knowing what was made.
void store_destroy(EngineSession *s, int i) {
  EngineStore &st = s->stores[i];
  if (st.state == STORE_PARKED) store_unpark(s, i);
  if (st.state == STORE_LOCKED) pool_destroy(st.pool);
  st = EngineStore{nullptr, nullptr, STORE_ABSENT};
}

// The page stores a zone release works on besides zones and edges; words and characters are not
// opened for it.
constexpr int kContentStores[] = {STORE_CELLS, STORE_LINES, STORE_MEMBERS};

}  // namespace

extern "C" {

EngineGlobals *engine_globals(void) { return &g_globals; }

// The table is cleared first, so a list replaces the earlier selection instead of adding to it.
// Without a list the codes 33 to 126 and 192 to 255 are allowed. A given list ends at its first
// zero code.
void session_set_allowed(EngineSession *session, const uint16_t *codes) {
  if (session == nullptr) return;
  std::memset(session->allowed_table, 0, sizeof session->allowed_table);
  if (codes == nullptr) {
    for (int c = 33; c <= 126; ++c) session->allowed_table[c] = 1;
    for (int c = 192; c <= 255; ++c) session->allowed_table[c] = 1;
    return;
  }
  for (const uint16_t *c = codes; *c != 0; ++c) {
    // The euro code 8364 lies beyond the 1280 entries of the table and would be dropped by the
    // range test below, so it gets slot 12. Other codes from 1280 up are ignored without a report.
    if (*c == CODE_EURO) session->allowed_table[ALLOWED_EURO_SLOT] = 1;
    else if (*c < ALLOWED_TABLE_SIZE) session->allowed_table[*c] = 1;
  }
}

// Only overwrites fields and frees nothing, so page bits or a working copy the session owns must
// be released before. The service pointers, the stores, the shape base and the module block are
// left alone.
void session_defaults(EngineSession *s) {
  s->row_reader = nullptr;
  s->row_source = nullptr;
  s->image_kind = 0;
  s->page_bits = nullptr;
  s->owns_page = 0;
  s->working_copy = nullptr;
  s->conversion_mode = 0;
  s->threshold = 128;
  s->converter_option = 0;
  s->scale = 1;
  s->upscale = 0;
  s->progress = nullptr;
  s->result_holder = nullptr;
  s->pitch_mode = 2;
  s->pitch_value = 0;
  s->resolution = 300;
  s->height = s->width = s->bytes_per_row = 0;
  s->result_path = 0;
  s->pp_value_a = 255;
  s->pp_value_b = 0;
  s->ocr_data = nullptr;
  s->language_session = nullptr;
  s->learning_flag = 0;
  s->learning_value = 0;
  s->learn_callback = nullptr;
  s->font_type = 0;
  s->font_option = 0;
  s->reserved = 0;
  s->auto_orient = 0;
  s->turns_found = 0;
  s->member_count = 0;
  s->allowed = s->allowed_table;
  session_set_allowed(s, nullptr);
}

// The session count is raised only at the very end, so a failed creation leaves it at zero and
// creation can be tried again. Each failing step reports its own code.
EngineSession *session_create(const HostServices *services) {
  if (g_globals.session_count != 0) {
    engine_error(MOD_SESSION, SEV_ERROR, 768);
    return nullptr;
  }
  if (host_services_install(services) != 0) {
    engine_error(MOD_SESSION, SEV_ERROR, 769);
    return nullptr;
  }
  MemCallbacks mem = engine_mem_callbacks();
  MemBlock block = nullptr;
  // The allocator answers the size it obtained; anything but the full size counts as failure.
  if (mem.alloc(&block, sizeof(EngineSession)) != sizeof(EngineSession)) {
    engine_error(MOD_SESSION, SEV_ERROR, 770);
    return nullptr;
  }
  auto *s = static_cast<EngineSession *>(mem.lock(&block));
  if (s == nullptr) {
    mem.free(&block);
    engine_error(MOD_SESSION, SEV_ERROR, 771);
    return nullptr;
  }
  // Zeroing makes every store STORE_ABSENT and the module block null, which the clean-up in fail
  // and in session_destroy relies on.
  std::memset(static_cast<void *>(s), 0, sizeof *s);
  s->self = block;
  session_defaults(s);
  s->mem = mem;
  s->raw_alloc = host_alloc;
  s->raw_realloc = host_realloc;
  s->raw_free = host_free;
  s->file_open = host_open;
  s->file_close = host_close;
  s->file_read = host_read;
  s->file_write = host_write;
  s->file_seek = host_seek;
  s->file_tell = host_tell;
  s->decision_read = decision_ctl_read;

  // Works from the local copies of the callbacks and the block handle, since the session may not
  // be touched once its block is unlocked. It also serves when the zone stores were never made,
  // because destroying an absent store does nothing. Closing the module is left to the step that
  // fails after opening it.
  auto fail = [&](int code) {
    zone_stores_destroy(s);
    mem.unlock(&block);
    mem.free(&block);
    engine_error(MOD_SESSION, SEV_ERROR, code);
    return nullptr;
  };
  if (session_create_zone_stores(s) != 0) return fail(773);
  if (pp_module_open(s) != 0) return fail(774);
  s->shape_base = shapebase_create(&s->mem);
  if (s->shape_base == nullptr) {
    pp_module_close(s);
    return fail(775);
  }
  g_globals.session_count = 1;
  return s;
}

int session_destroy(EngineSession *s) {
  if (s == nullptr) {
    engine_error(MOD_SESSION, SEV_ERROR, 880);
    return -1;
  }
  if (g_globals.session_count == 0) {
    engine_error(MOD_SESSION, SEV_ERROR, 881);
    return -1;
  }
  // Page bits handed in by the host stay the host's; only those the engine made are freed.
  if (s->owns_page && s->page_bits != nullptr) s->raw_free(s->page_bits);
  s->page_bits = nullptr;
  s->owns_page = 0;
  if (s->working_copy != nullptr) s->raw_free(s->working_copy);
  s->working_copy = nullptr;
  if (s->shape_base != nullptr) shapebase_destroy(&s->mem, s->shape_base);
  s->shape_base = nullptr;
  // Must run while the session is intact, as the module is closed through a host table built from
  // the session's fields.
  pp_module_close(s);
  stores_reset(s);
  zone_stores_destroy(s);
  // The callbacks and the handle lie inside the block about to be freed, so they are copied out
  // first.
  MemCallbacks mem = s->mem;
  MemBlock block = s->self;
  mem.unlock(&block);
  mem.free(&block);
  g_globals.session_count = 0;
  return 0;
}

// Makes both pools or neither. They are entered as locked, the state a new pool is in, and then
// parked, so a new session starts in the state stores have between calls.
int session_create_zone_stores(EngineSession *s) {
  RecordPool *zones = pool_create(&s->mem, ZONE_STORE_GROWTH, sizeof(ZoneRecord));
  if (zones == nullptr) return -1;
  RecordPool *edges = pool_create(&s->mem, EDGE_STORE_GROWTH, sizeof(ZoneEdge));
  if (edges == nullptr) {
    pool_destroy(zones);
    return -1;
  }
  s->stores[STORE_ZONES] = EngineStore{nullptr, zones, STORE_LOCKED};
  s->stores[STORE_EDGES] = EngineStore{nullptr, edges, STORE_LOCKED};
  if (zone_stores_unlock(s) != 0) return -1;
  return 0;
}

int zone_stores_lock(EngineSession *s) {
  // Both stores are tested before either is opened, so a missing edge store does not leave the
  // zone store locked.
  if (s->stores[STORE_ZONES].state == STORE_ABSENT || s->stores[STORE_EDGES].state == STORE_ABSENT) return -1;
  if (store_unpark(s, STORE_ZONES) != 0 || store_unpark(s, STORE_EDGES) != 0) return -1;
  return 0;
}

int zone_stores_unlock(EngineSession *s) {
  if (s->stores[STORE_ZONES].state == STORE_ABSENT || s->stores[STORE_EDGES].state == STORE_ABSENT) return -1;
  if (store_park(s, STORE_ZONES) != 0 || store_park(s, STORE_EDGES) != 0) return -1;
  return 0;
}

// Walks the stores in index order and stops at the first that is absent. On a page without cells,
// zones and edges (0 and 1) are locked, then index 2 ends the walk with a null answer although
// those two stay locked.
EngineSession *stores_lock_all(EngineSession *s) {
  for (int i = 0; i < STORE_COUNT; ++i) {
    if (s->stores[i].state == STORE_ABSENT || store_unpark(s, i) != 0) return nullptr;
  }
  return s;
}

// Stops at the same absent store as stores_lock_all, so after a partial lock it parks the stores
// that were locked before it and then answers -1.
int stores_unlock_all(EngineSession *s) {
  for (int i = 0; i < STORE_COUNT; ++i) {
    if (s->stores[i].state == STORE_ABSENT || store_park(s, i) != 0) return -1;
  }
  return 0;
}

// Absent stores are skipped without an error: a page may have no lines or members, and
// session_store then answers null for them.
int content_stores_lock(EngineSession *s) {
  for (int i : kContentStores) {
    if (s->stores[i].state == STORE_PARKED && store_unpark(s, i) != 0) {
      engine_error(MOD_SESSION, SEV_ERROR, 1032);
      return -1;
    }
  }
  return 0;
}

void content_stores_unlock(EngineSession *s) {
  for (int i : kContentStores) {
    if (s->stores[i].state == STORE_LOCKED) store_park(s, i);
  }
}

int stores_reset(EngineSession *s) {
  for (int i : {STORE_CELLS, STORE_LINES, STORE_WORDS, STORE_CHARS, STORE_MEMBERS}) store_destroy(s, i);
  // The zones themselves outlive the page, so their store is opened only to have the content of
  // its records cleared, then parked again.
  if (zone_stores_lock(s) != 0) return -1;
  zones_clear_content(s->stores[STORE_ZONES].pool);
  return zone_stores_unlock(s);
}

void zone_stores_destroy(EngineSession *s) {
  store_destroy(s, STORE_ZONES);
  store_destroy(s, STORE_EDGES);
}

// The pointer is good only until the store is parked; fetch it again after each lock.
RecordPool *session_store(EngineSession *s, int store) {
  if (s == nullptr || store < 0 || store >= STORE_COUNT || s->stores[store].state != STORE_LOCKED) return nullptr;
  return s->stores[store].pool;
}

}  // extern "C"
