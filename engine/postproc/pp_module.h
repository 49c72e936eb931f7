/*
 * pp_module.h: the post-processor module, its language sessions and its command interface.
 *
 *   pp_open, pp_close              the module (one per engine session)
 *   pp_session_create, pp_session_destroy   language sessions, at most 8 per module
 *   pp_command                     commands of the engine to a language session
 *   pp_error, pp_nop
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_MODULE_H
#define QUILLORA_ENGINE_POSTPROC_PP_MODULE_H

#include <stdint.h>

#include "engine/interface/pp_binding.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PP_MAX_SESSIONS = 8 };

void *pp_open(PpHostTable *table);
void pp_close(PpHostTable *table);
PpSession *pp_session_create(PpHostTable *table, int language);
void pp_session_destroy(PpSession *session);
int pp_command(PpSession *session, int command, intptr_t value, int spare);
void pp_error(int code);
void pp_nop(void);

#ifdef __cplusplus
}
#endif

#endif
