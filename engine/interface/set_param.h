/*
 * set_param.h: the argument shapes of the set_param keys, and the page conversion.
 *
 *   param_key_shape   the kinds of the arguments that follow a key ('i' integer, 'p' address),
 *                     which for keys 37 and 40 depend on the first argument
 *   session_convert_page  converts the grey or colour rows of the session into page bits
 */
#ifndef QUILLORA_ENGINE_INTERFACE_SET_PARAM_H
#define QUILLORA_ENGINE_INTERFACE_SET_PARAM_H

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { PARAM_MAX_ARGS = 8 };

/* The argument kinds of a key with its first argument already known ("" for none); NULL for an
 * unknown key. */
const char *param_key_shape(int key, long first_argument);

int session_convert_page(EngineSession *session);

#ifdef __cplusplus
}
#endif

#endif
