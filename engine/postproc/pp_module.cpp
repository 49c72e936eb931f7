/*
 * pp_module.cpp: the post-processor module, its language sessions and its commands.
 *
 *   pp_open, pp_close, pp_session_create, pp_session_create_named, pp_session_destroy,
 *   pp_session_add_language, pp_command, pp_run_flags, pp_error, pp_warning, pp_nop,
 *   pp_record_lock, pp_record_unlock, pp_tables_lock, pp_tables_unlock, pp_block_new,
 *   pp_block_release
 *
 * Notes
 *  1. The module is a header block (kept locked while the module is open) holding a copy of the
 *     caller's host table and the locked table of eight session slots. Every later service call
 *     goes through that copy; commands 13 and 14 install the learning and progress callbacks in it,
 *     so they are module-wide.
 *  2. A session's record is a movable block, parked (unlocked) between commands. Locks of the
 *     record and of its decision tables are counted per session, so that nested operations lock
 *     once and unlock once; between commands 1 and 2 both stay locked.
 *  3. Every block a session owns is freed by pp_session_destroy, whatever state a failure left it
 *     in: a handle is either empty or names a block to free.
 */
#include "engine/postproc/pp_module.h"

#include <cstring>

#include "engine/interface/engine_error.h"
#include "engine/postproc/pp_decision.h"
#include "engine/postproc/pp_language_data.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_session.h"

namespace {

// Goes through the caller's own table, since the header that holds the copy is what has to be
// found. The call takes a further lock on the header block. A null answer covers a missing table,
// a module that is not open and a table without a lock service.
PpModule *module_of(PpHostTable *table) {
  if (table == nullptr || table->module == nullptr || table->lock == nullptr) return nullptr;
  return static_cast<PpModule *>(table->lock(&table->module));
}

// The decision tables of a record, with their handles (note 2).
struct TableRef {
  // Points at the handle and address fields inside the record itself, so a reference is valid only
  // while the record stays locked.
  MemBlock *handle;
  void **address;
};

// Fills at most eight entries: seven fixed ones, plus the pair table when PPF_PAIR_TABLE is set.
// Locking and unlocking both build the list anew from the current flags, so that flag must not
// change while the tables are locked unless the pair table's own lock is settled by hand, as
// session_make does.
int table_refs(PpSessionRecord *r, TableRef *out) {
  int n = 0;
  out[n++] = {&r->form_handle, reinterpret_cast<void **>(&r->form)};
  out[n++] = {&r->codes_handle, reinterpret_cast<void **>(&r->codes)};
  out[n++] = {&r->rules_handle, reinterpret_cast<void **>(&r->rules)};
  out[n++] = {&r->confusion_handle, reinterpret_cast<void **>(&r->confusion_index)};
  out[n++] = {&r->variant_handle, reinterpret_cast<void **>(&r->variant_index)};
  out[n++] = {&r->block3_handle, reinterpret_cast<void **>(&r->block3)};
  out[n++] = {&r->allowed_handle, reinterpret_cast<void **>(&r->allowed)};
  if ((r->flags & PPF_PAIR_TABLE) != 0) out[n++] = {&r->pairs_handle, &r->pairs};
  return n;
}

// Expects a block that is already unlocked. Emptying the handle makes a second call harmless,
// which lets the destroy path run over tables that were never allocated.
void free_block(PpModule *m, MemBlock *handle) {
  if (*handle == nullptr) return;
  m->table.free(handle);
  *handle = nullptr;
}

// Called by command 3 before each pp_run, so counters and scratch left by one run do not reach the
// next. The two pass fields start at -1 because 0 would be an ordinary count.
void run_reset(PpSessionRecord *r) {
  r->progress_calls = 0;
  r->learning_mark = 0;
  std::memset(r->run_scratch, 0, sizeof r->run_scratch);
  r->pass_counter = -1;
  r->pass_companion = -1;
}

// Claims a free slot, builds a locked record, loads the decision tables and the first dictionary,
// then parks everything. Failures after the record exists go through pp_session_destroy, which
// also gives the slot back.
PpSession *session_make(PpHostTable *table, int language, const char *name, bool named) {
  PpModule *m = module_of(table);
  if (m == nullptr) return nullptr;
  PpSession *s = nullptr;
  int slot = 0;
  // A null module pointer marks a free slot; pp_session_destroy restores that state by clearing
  // the whole entry.
  for (; slot < PP_SLOTS; ++slot)
    if (m->sessions->slots[slot].module == nullptr) {
      s = &m->sessions->slots[slot];
      break;
    }
  if (s == nullptr) {
    pp_error(0x7010);
    return nullptr;
  }
  *s = PpSession{};
  // From here the slot counts as taken, and the lock and destroy functions accept the session;
  // they ignore one whose module is null.
  s->module = m;
  s->record = static_cast<PpSessionRecord *>(pp_block_new(m, &s->record_handle, sizeof(PpSessionRecord)));
  if (s->record == nullptr) {
    *s = PpSession{};
    return nullptr;
  }
  // pp_block_new returned the record already locked, so the count starts at 1 to match. The
  // pp_record_unlock at the end then brings it to 0 and really parks the block.
  s->record_locks = 1;
  PpSessionRecord *r = s->record;
  if (named) {
    // The file decides the language and a negative answer means failure. A named session without a
    // name falls back to language 0.
    language = name != nullptr ? pp_language_from_file(m, name) : 0;
    if (language < 0) {
      pp_error(0xAA0F);
      pp_session_destroy(s);
      return nullptr;
    }
  }
  r->slot = slot;
  // Each pair starts at the full range of a byte, 0 to 255.
  for (auto &b : r->bounds) {
    b[0] = 0;
    b[1] = 255;
  }
  r->command11 = 319;
  r->flags = PPF_DEFAULT & ~PPF_TRIGRAMS_LOCKED;
  r->language = static_cast<uint16_t>(language);
  r->learning_mode = 0;
  r->command9 = 0;
  r->dispatch_override = 0;
  r->current_entry = -1;

  int destroyed = 0;
  if (pp_decision_load(s, &destroyed, nullptr) != 0) {
    // The loader reports through this flag whether it has already destroyed the session;
    // destroying it again here is done only when it has not.
    if (destroyed == 0) pp_session_destroy(s);
    pp_error(0x7011);
    return nullptr;
  }
  // A language outside 0 to PP_LANGUAGES - 1 would index past the groups, so it gets group 0.
  r->language_group = language >= 0 && language < PP_LANGUAGES ? r->groups[language] : 0;
  r->highest_group = static_cast<uint16_t>(pp_group_count(r));
  // A missing pair table does not fail the session. Its block is unlocked and freed here and the
  // flag cleared, so that the later pp_tables_unlock no longer lists the pair table and does not
  // unlock it a second time.
  if ((r->flags & PPF_PAIR_TABLE) != 0 && pp_language_pairs_load(s) != 0) {
    if (r->pairs_handle != nullptr) {
      m->table.unlock(&r->pairs_handle);
      free_block(m, &r->pairs_handle);
    }
    r->pairs = nullptr;
    r->pair_count = 0;
    r->flags &= ~PPF_PAIR_TABLE;
  }
  r->dictionary_count = 0;
  // The first dictionary takes the same path as later ones, so it uses up one of the
  // PP_MAX_DICTIONARIES places.
  pp_session_add_language(s, language, named ? name : nullptr);
  // Park the record and its tables until the first command.
  pp_tables_unlock(s);
  pp_record_unlock(s);
  return s;
}

}  // namespace

extern "C" {

void pp_error(int code) { engine_error(MOD_POSTPROC, SEV_ERROR, code); }

void pp_warning(int code) { engine_error(MOD_POSTPROC, 0, code); }

void pp_nop(void) {}

// Returns the block locked and zeroed; the caller owes one unlock before it is freed. The handle
// is overwritten at the start, so it must not still name a block.
void *pp_block_new(PpModule *m, MemBlock *handle, size_t size) {
  if (m == nullptr || handle == nullptr || size == 0) return nullptr;
  *handle = nullptr;
  // Success means the host answers exactly the requested size. With any other answer, a block that
  // was handed out all the same is given back.
  if (m->table.alloc(handle, size) != size) {
    if (*handle != nullptr) free_block(m, handle);
    return nullptr;
  }
  void *address = m->table.lock(handle);
  if (address == nullptr) {
    free_block(m, handle);
    return nullptr;
  }
  std::memset(address, 0, size);
  return address;
}

// For blocks that carry one outstanding lock, as pp_block_new leaves them; a block already parked
// belongs to free_block.
void pp_block_release(PpModule *m, MemBlock *handle) {
  if (m == nullptr || handle == nullptr || *handle == nullptr) return;
  m->table.unlock(handle);
  free_block(m, handle);
}

// Only the step from 0 to 1 calls the host's lock; a nested call just raises the count and returns
// the same address. The block is movable, so an address kept from before the count fell to 0 must
// not be used again.
PpSessionRecord *pp_record_lock(PpSession *s) {
  if (s == nullptr || s->module == nullptr || s->record_handle == nullptr) return nullptr;
  if (s->record_locks == 0) {
    s->record = static_cast<PpSessionRecord *>(s->module->table.lock(&s->record_handle));
    if (s->record == nullptr) return nullptr;
  }
  ++s->record_locks;
  return s->record;
}

void pp_record_unlock(PpSession *s) {
  if (s == nullptr || s->module == nullptr || s->record_locks <= 0) return;
  if (--s->record_locks == 0) {
    s->module->table.unlock(&s->record_handle);
    s->record = nullptr;
  }
}

// The handles live in the record, so the record must be locked first. Only the outermost call
// locks the tables, and empty handles are skipped.
void pp_tables_lock(PpSession *s) {
  if (s == nullptr || s->record == nullptr) return;
  if (s->table_locks++ > 0) return;
  TableRef refs[8];
  const int n = table_refs(s->record, refs);
  for (int i = 0; i < n; ++i)
    if (*refs[i].handle != nullptr) *refs[i].address = s->module->table.lock(refs[i].handle);
}

// Must run before the record's last unlock, since it reads the handles from the record. The
// addresses are cleared so that a parked table cannot be reached through an old pointer.
void pp_tables_unlock(PpSession *s) {
  if (s == nullptr || s->record == nullptr || s->table_locks <= 0) return;
  if (--s->table_locks > 0) return;
  TableRef refs[8];
  const int n = table_refs(s->record, refs);
  for (int i = 0; i < n; ++i) {
    if (*refs[i].handle != nullptr) s->module->table.unlock(refs[i].handle);
    *refs[i].address = nullptr;
  }
}

void *pp_open(PpHostTable *table) {
  if (table == nullptr) {
    pp_error(0x7000);
    return nullptr;
  }
  MemBlock block = nullptr;
  if (table->alloc == nullptr || table->alloc(&block, sizeof(PpModule)) != sizeof(PpModule)) {
    if (block != nullptr) table->free(&block);
    pp_error(0x7001);
    return nullptr;
  }
  auto *m = static_cast<PpModule *>(table->lock(&block));
  if (m == nullptr) {
    table->free(&block);
    pp_error(0x7001);
    return nullptr;
  }
  table->module = block;
  std::memset(static_cast<void *>(m), 0, sizeof *m);
  // The copy is made after table->module is set, so it carries the header's handle, and before
  // pp_block_new, which allocates through it.
  m->table = *table;
  m->sessions = static_cast<PpSessionTable *>(pp_block_new(m, &m->session_table_handle, sizeof(PpSessionTable)));
  if (m->sessions == nullptr) {
    table->unlock(&block);
    table->free(&block);
    table->module = nullptr;
    pp_error(0x7002);
    return nullptr;
  }
  // Slot numbers start at 0, so the zeroed table would name the first slot as current; -1 stands
  // for none.
  m->sessions->current = -1;
  return block;
}

void pp_close(PpHostTable *table) {
  if (table == nullptr) {
    pp_error(0x7000);
    return;
  }
  PpModule *m = module_of(table);
  if (m == nullptr) return;
  table->unlock(&table->module);  // the lock just taken; the header stays locked from open
  for (PpSession &s : m->sessions->slots)
    if (s.module != nullptr) pp_session_destroy(&s);
  // The services are copied to the stack because the header holding them is freed below.
  PpHostTable services = m->table;
  services.unlock(&m->session_table_handle);
  services.free(&m->session_table_handle);
  MemBlock block = table->module;
  services.unlock(&block);
  services.free(&block);
  table->module = nullptr;
}

PpSession *pp_session_create(PpHostTable *table, int language) {
  return session_make(table, language, nullptr, false);
}

PpSession *pp_session_create_named(PpHostTable *table, const char *name) {
  return session_make(table, 0, name, true);
}

void pp_session_destroy(PpSession *s) {
  if (s == nullptr || s->module == nullptr) return;
  PpModule *m = s->module;
  // Raises the count by one whatever it was, so the record can be read even when the session was
  // parked.
  if (s->record_handle != nullptr && pp_record_lock(s) != nullptr) {
    PpSessionRecord *r = s->record;
    pp_language_data_free(s);
    // Tables locked by an open page or a load in progress are unlocked first (note 3).
    if (s->table_locks > 0) {
      // Forces the nesting to its last level so that one unlock releases the tables: a count of 3
      // becomes 1, then 0. With the count left at 3, the call would only lower it to 2 and the
      // tables would be freed while locked.
      s->table_locks = 1;
      pp_tables_unlock(s);
    }
    pp_run_release(s);
    free_block(m, &r->geometry_handle[0]);
    free_block(m, &r->geometry_handle[1]);
    free_block(m, &r->block3_handle);
    free_block(m, &r->confusion_handle);
    free_block(m, &r->variant_handle);
    free_block(m, &r->rules_handle);
    free_block(m, &r->form_handle);
    free_block(m, &r->codes_handle);
    free_block(m, &r->allowed_handle);
    free_block(m, &r->pairs_handle);
    // Unlike the tables above, this block is still locked and needs the unlocking release.
    pp_block_release(m, &r->shape_stats_handle);
    if (m->sessions->current == r->slot) m->sessions->current = -1;
    // The host holds a single lock however high the count is. After a failed creation the count is
    // 2 here, so it is set to 1 to make the next call the one that unlocks the block before it is
    // freed.
    s->record_locks = 1;
    pp_record_unlock(s);
    free_block(m, &s->record_handle);
  }
  *s = PpSession{};
}

// With a name, the language comes from the file and the argument is ignored. When the session
// already has PP_MAX_DICTIONARIES entries the call returns without a report.
void pp_session_add_language(PpSession *s, int language, const char *name) {
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return;
  if (r->dictionary_count >= PP_MAX_DICTIONARIES) {
    pp_record_unlock(s);
    return;
  }
  if (name != nullptr) {
    language = pp_language_from_file(s->module, name);
    if (language < 0) {
      pp_error(0xAA0F);
      pp_record_unlock(s);
      return;
    }
  }
  if (language == 17) r->greek_option = 1;
  // Language 24 and languages 32 to 36 share this option, and they also request the rules rerun
  // even if the dictionary below fails to load.
  if (language == 24 || (language >= 32 && language <= 36)) {
    r->cyrillic_option = 1;
    r->flags |= PPF_RULES_RERUN;
  }
  if (pp_language_dictionary_load(s, language, name) != 0) {
    r->flags &= ~PPF_LEXICON;
    r->flags |= PPF_NO_LEXICON;
  } else {
    r->flags |= PPF_LEXICON | PPF_LEXICON_LOADED | PPF_0080 | PPF_RULES_RERUN;
  }
  // Counts a failed load as well, so the limit applies to attempts.
  ++r->dictionary_count;
  pp_record_unlock(s);
}

void pp_run_flags(PpSession *s) {
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return;
  // A non-zero value from command 12 switches the flag off; setting the value back to 0 does not
  // restore the flag here.
  if (r->dispatch_override != 0) r->flags &= ~PPF_CELL_DISPATCH;
  if (r->language == 0 && (r->flags & PPF_LEXICON) != 0) r->flags &= ~PPF_NO_LEXICON;
  pp_record_unlock(s);
}

// Holds one record lock for the length of the command, so the cases can use r freely; every case
// leaves through the common unlock at the end.
int pp_command(PpSession *s, int command, intptr_t value, int) {
  if (s == nullptr || s->module == nullptr) return -1;
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return -1;
  PpModule *m = s->module;
  int result = 0;
  switch (command) {
    case 1:  // open the page: record and tables stay locked until command 2
      // Sending command 1 again while the page is open takes no second pair of locks, so a single
      // command 2 still balances it; it only makes this session current again.
      if (r->page_open == 0) {
        pp_record_lock(s);
        pp_tables_lock(s);
        r->page_open = 1;
      }
      m->sessions->current = r->slot;
      break;
    case 2:
      if (r->page_open != 0) {
        // The count is 2 at this point, one lock from command 1 and one from this command. It
        // drops to 1 here and to 0 at the end, which parks the record. The tables go first because
        // their handles are in the record.
        r->page_open = 0;
        pp_tables_unlock(s);
        pp_record_unlock(s);
      } else {
        pp_error(0x7B00);
        result = -1;
      }
      break;
    case 3:
      // The locks are counted, so a run works with or without an open page: inside one they only
      // nest, outside one the tables are locked just for the run.
      pp_tables_lock(s);
      pp_geometry_lock(s);
      run_reset(r);
      result = pp_run(s);
      pp_geometry_unlock(s);
      pp_tables_unlock(s);
      break;
    // Keeps the address of the caller's handle, not the handle's value, so that variable must
    // outlive its use by the run.
    case 4: r->input_stream = reinterpret_cast<MemBlock *>(value); break;
    case 5: r->output_block = reinterpret_cast<MemBlock *>(value); break;
    case 6:
      r->ocr_data = reinterpret_cast<OcrData *>(value);
      pp_tables_lock(s);
      // The old geometry is freed before the new one is built from the data just stored. A
      // negative answer becomes -1 and any other becomes 0.
      pp_geometry_free(s);
      result = pp_geometry_build(s) < 0 ? -1 : 0;
      pp_tables_unlock(s);
      break;
    case 7:
      pp_tables_lock(s);
      if (r->allowed != nullptr) {
        // A non-zero value must address at least PP_CODES bytes; zero clears the table. The
        // rebuild follows in both cases, because the bytes it works from have been replaced.
        if (value != 0) std::memcpy(r->allowed, reinterpret_cast<const uint8_t *>(value), PP_CODES);
        else std::memset(r->allowed, 0, PP_CODES);
        pp_allowed_rebuild(r->allowed, r, r->rules);
      }
      pp_tables_unlock(s);
      break;
    case 8:
    case 18: r->result_tables = reinterpret_cast<void *>(value); break;
    // Numeric settings keep only the low 16 bits of the value, so 65536 would be stored as 0.
    case 9: r->command9 = static_cast<uint16_t>(value); break;
    case 10: r->learning_mode = static_cast<uint16_t>(value); break;
    case 11: r->command11 = static_cast<uint16_t>(value); break;
    case 12: r->dispatch_override = static_cast<uint16_t>(value); break;
    // Written to the module's copy; the table the caller passed to pp_open keeps its old entry.
    case 13: m->table.learning = reinterpret_cast<LearnCallback>(value); break;
    case 14: m->table.progress = reinterpret_cast<ProgressCallback>(value); break;
    case 15: r->option15 = static_cast<uint16_t>(value); break;
    case 16: r->option16 = static_cast<uint16_t>(value); break;
    case 17: r->option17 = static_cast<uint16_t>(value); break;
    default:
      pp_error(0x7BAD);
      result = -1;
      break;
  }
  pp_record_unlock(s);
  return result;
}

}  // extern "C"
