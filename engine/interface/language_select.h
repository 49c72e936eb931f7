/*
 * language_select.h: the recognition language of the engine.
 *
 *   set_lyn_language (exported, see lyn832.h) selects the language: its recognition data, the
 *   post-processor's language session and the code table of its script.
 *   language_resources_free releases what belongs to the current language.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LANGUAGE_SELECT_H
#define QUILLORA_ENGINE_INTERFACE_LANGUAGE_SELECT_H

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

void language_resources_free(EngineSession *session);

#ifdef __cplusplus
}
#endif

#endif
