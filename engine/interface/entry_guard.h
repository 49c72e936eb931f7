/*
 * entry_guard.h: no C++ exception leaves the library through an exported entry.
 *
 *   ENGINE_ERROR_NO_MEMORY   the engine's memory error (module 0x1800): the host could not
 *                            allocate
 *   entry_failed             the handler of an entry's function-try-block
 *
 * The entries are called from C. Code below them grows standard containers (the zone store under
 * set_param, the page pipeline under do_ocr and do_zones), whose std::bad_alloc, or any other
 * exception, must not unwind into the caller: each entry that does work is a function-try-block
 *
 *     int entry(...) try { ... } catch (...) { return entry_failed(-1); }
 *
 * and answers what it answers for a failure, after the memory error is reported through the
 * host's error callback.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_ENTRY_GUARD_H
#define QUILLORA_ENGINE_INTERFACE_ENTRY_GUARD_H

#include "engine/interface/engine_error.h"

enum { ENGINE_ERROR_NO_MEMORY = 256 };

template <typename R>
R entry_failed(R failure) noexcept {
  try {
    engine_error(MOD_SESSION, SEV_ERROR, ENGINE_ERROR_NO_MEMORY);
  } catch (...) {
    // A host callback that throws is not followed further.
  }
  return failure;
}

#endif
