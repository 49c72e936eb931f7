/*
 * language_select.cpp: selection of the recognition language.
 *
 *   set_lyn_language, language_resources_free
 *
 * The engine carries no recognition data reader here, so no language can be selected: every
 * selection other than the current one ends with "recognition data not loaded" (-6). Chinese,
 * Japanese and Korean need the outside Asian recognition library, which is not present (-4).
 */
#include "engine/interface/language_select.h"

#include "engine/interface/engine_error.h"
#include "engine/interface/pp_binding.h"

extern "C" void language_resources_free(EngineSession *session) {
  EngineGlobals *g = engine_globals();
  if (g->language_session != nullptr && session != nullptr) pp_language_free(session, g->language_session);
  g->language_session = nullptr;
  g->ocr_data = nullptr;
}

extern "C" int set_lyn_language(EngineSession *, int code) {
  EngineGlobals *g = engine_globals();
  EngineSession *session = g->session;
  if (session == nullptr) return -1;
  if (code == g->current_language) return 0;
  g->asian_active = 0;
  language_resources_free(session);
  g->current_language = -2;
  builtin_reset_kind12();
  if (code == 37 || code == 55 || code == 56 || code == 57) {
    engine_error(MOD_HOST, SEV_ERROR, 51);
    return -4;
  }
  return -6;
}
