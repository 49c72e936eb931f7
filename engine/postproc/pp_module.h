/*
 * pp_module.h: the post-processor module, its language sessions and its command interface.
 *
 *   pp_open, pp_close                       the module (one per engine session)
 *   pp_session_create, pp_session_create_named, pp_session_destroy
 *                                           language sessions, at most 8 per module
 *   pp_session_add_language                 a further dictionary for a session (at most 7)
 *   pp_command                              commands of the engine to a language session
 *   pp_run_flags                            the flags of a page pass
 *   pp_error, pp_warning, pp_nop
 *
 * Contracts:
 *   pp_open(table) -> the module's header block (also stored in table->module), or NULL after
 *     reporting 0x7000 (no table), 0x7001 (no header block) or 0x7002 (no session table).
 *   pp_close(table): destroys every session of the module named by table->module and frees it.
 *   pp_session_create(table, language) -> a session handle, or NULL after reporting 0x7010 (eight
 *     sessions exist) or 0x7011 (the decision tables did not load); nothing stays allocated.
 *   pp_command(session, command, value, spare) -> 0, -1 (null or free session, unknown command
 *     0x7BAD, command 2 without an open page 0x7B00), or the run's answer for command 3 (0, -1, -2).
 *     Values that are addresses travel in the pointer-sized value.
 * Errors are reported as (0x1000, 0xC0, code) by pp_error and (0x1000, 0, code) by pp_warning.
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
PpSession *pp_session_create_named(PpHostTable *table, const char *name);
void pp_session_destroy(PpSession *session);
void pp_session_add_language(PpSession *session, int language, const char *name);
int pp_command(PpSession *session, int command, intptr_t value, int spare);
void pp_run_flags(PpSession *session);
void pp_error(int code);
void pp_warning(int code);
void pp_nop(void);

#ifdef __cplusplus
}
#endif

#endif
