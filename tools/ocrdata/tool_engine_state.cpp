/*
 * tool_engine_state.cpp: the process state that the recognition core reads from the engine's
 * interface, for make_ocrdata, which runs the core without an engine session.
 *
 *   engine_globals              no session: the allowed characters come from allowed_prepare
 *   engine_embedded_resources   no compiled-in resources: the data is being made
 */
#include <cstddef>

#include "engine/data/resources.h"
#include "engine/interface/session.h"

extern "C" EngineGlobals *engine_globals(void) {
  static EngineGlobals globals{};
  return &globals;
}

extern "C" const EngineResource *engine_embedded_resources(size_t *count) {
  if (count != nullptr) *count = 0;
  return nullptr;
}
