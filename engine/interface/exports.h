/*
 * exports.h: engine-internal declarations that go with the exported entries.
 *
 *   LYN832_INTERFACE_VERSION   what get_lyn_version answers (0x0801)
 *   shape_settings_defaults    the engine's overrides of the shape base's page settings:
 *                              (key, value) pairs closed by (0, 0); the list holds 16 ints
 */
#ifndef QUILLORA_ENGINE_INTERFACE_EXPORTS_H
#define QUILLORA_ENGINE_INTERFACE_EXPORTS_H

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LYN832_INTERFACE_VERSION = 2049, SHAPE_SETTINGS_LIST_SIZE = 16 };

int shape_settings_defaults(void *context, int *list);

#ifdef __cplusplus
}
#endif

#endif
