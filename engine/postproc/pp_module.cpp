/*
 * pp_module.cpp: the post-processor module and its language sessions.
 *
 *   pp_open, pp_close, pp_session_create, pp_session_destroy, pp_command, pp_error, pp_nop
 *
 * The module is a record in a block of the engine's memory, holding a copy of the host table and
 * the table of up to eight language sessions.
 */
#include "engine/postproc/pp_module.h"

#include <cstring>

#include "engine/interface/engine_error.h"

struct PpModule {
  PpHostTable table;
  MemBlock sessions_block;
  PpSession **sessions;  // PP_MAX_SESSIONS slots
};

struct PpSession {
  MemBlock self;
  PpModule *module;
  int language;
  int slot;
};

namespace {

PpModule *module_of(PpHostTable *table) {
  if (table == nullptr || table->module == nullptr) return nullptr;
  return static_cast<PpModule *>(table->lock(&table->module));
}

// Loads the decision tables of a language into a session. This module has no reader of the
// decision tables, so no language session can be made: the caller reports the failure.
int session_load_tables(PpSession *, PpHostTable *) { return -1; }

}  // namespace

extern "C" {

void pp_error(int code) { engine_error(MOD_POSTPROC, SEV_ERROR, code); }

void pp_nop(void) {}

void *pp_open(PpHostTable *table) {
  if (table == nullptr) {
    pp_error(0x7000);
    return nullptr;
  }
  MemBlock block = nullptr;
  if (table->alloc(&block, sizeof(PpModule)) != sizeof(PpModule)) {
    pp_error(0x7001);
    return nullptr;
  }
  table->module = block;
  auto *module = static_cast<PpModule *>(table->lock(&block));
  if (module == nullptr) {
    table->free(&block);
    table->module = nullptr;
    pp_error(0x7001);
    return nullptr;
  }
  std::memset(static_cast<void *>(module), 0, sizeof *module);
  module->table = *table;
  const size_t bytes = sizeof(PpSession *) * PP_MAX_SESSIONS;
  if (table->alloc(&module->sessions_block, bytes) != bytes ||
      (module->sessions = static_cast<PpSession **>(table->lock(&module->sessions_block))) == nullptr) {
    if (module->sessions_block != nullptr) table->free(&module->sessions_block);
    table->unlock(&block);
    table->free(&block);
    table->module = nullptr;
    pp_error(0x7002);
    return nullptr;
  }
  std::memset(module->sessions, 0, bytes);
  return block;
}

void pp_close(PpHostTable *table) {
  if (table == nullptr) {
    pp_error(0x7000);
    return;
  }
  PpModule *module = module_of(table);
  if (module == nullptr) return;
  for (int i = 0; i < PP_MAX_SESSIONS; ++i) {
    if (module->sessions[i] != nullptr) pp_session_destroy(module->sessions[i]);
  }
  table->unlock(&module->sessions_block);
  table->free(&module->sessions_block);
  MemBlock block = table->module;
  table->unlock(&block);
  table->free(&block);
  table->module = nullptr;
}

PpSession *pp_session_create(PpHostTable *table, int language) {
  PpModule *module = module_of(table);
  if (module == nullptr) return nullptr;
  int slot = -1;
  for (int i = 0; i < PP_MAX_SESSIONS && slot < 0; ++i)
    if (module->sessions[i] == nullptr) slot = i;
  if (slot < 0) {
    pp_error(0x7010);
    return nullptr;
  }
  MemBlock block = nullptr;
  PpSession *session = nullptr;
  if (table->alloc(&block, sizeof(PpSession)) != sizeof(PpSession) ||
      (session = static_cast<PpSession *>(table->lock(&block))) == nullptr) {
    if (block != nullptr) table->free(&block);
    pp_error(0x7011);
    return nullptr;
  }
  *session = PpSession{block, module, language, slot};
  if (session_load_tables(session, &module->table) != 0) {
    table->unlock(&block);
    table->free(&block);
    pp_error(0x7011);
    return nullptr;
  }
  module->sessions[slot] = session;
  return session;
}

void pp_session_destroy(PpSession *session) {
  if (session == nullptr || session->module == nullptr) return;
  PpModule *module = session->module;
  module->sessions[session->slot] = nullptr;
  MemBlock block = session->self;
  module->table.unlock(&block);
  module->table.free(&block);
}

int pp_command(PpSession *session, int command, intptr_t value, int spare) {
  if (session == nullptr || session->module == nullptr) return -1;
  switch (command) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 13: case 14: case 15:
      return 0;
    default:
      pp_error(0x7BAD);
      return -1;
  }
}

}  // extern "C"
